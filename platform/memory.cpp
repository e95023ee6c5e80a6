// vm_alloc / vm_free: zero-filled blocks released by address alone.
//
// A small header in front of each block keeps its size and a mark, and the
// addresses handed out are kept in a set, so a block can be released from
// any library and an address that is not one of ours is refused before
// anything is read or freed through it.
#include "platform/memory.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_set>

#include "platform/console.h"
#include "platform/errors.h"

namespace {

constexpr uint64_t kMark = 0x51564D424C4F434Bull;  // "QVMBLOCK"
constexpr size_t kHeader = 64;                     // keeps the block 16-byte aligned and more
// The event a refused release reports (its number is the error it answers).
constexpr const char* kEventSource = "Quorrel";

struct Header {
  uint64_t mark;
  uint64_t size;
};

Header* header_of(const void* block) {
  return reinterpret_cast<Header*>(static_cast<uint8_t*>(const_cast<void*>(block)) - kHeader);
}

// The blocks handed out and not yet released. Never destroyed: libraries
// release blocks from their own unload, after static objects may be gone.
struct Live {
  std::mutex lock;
  std::unordered_set<const void*> blocks;
};
Live& live() {
  static Live* l = new Live;
  return *l;
}

bool is_live(const void* block) {
  Live& l = live();
  std::lock_guard<std::mutex> g(l.lock);
  return l.blocks.count(block) != 0;
}

}  // namespace

extern "C" {

void* vm_alloc(size_t size) {
  if (size == 0 || size > SIZE_MAX - kHeader) return nullptr;
  auto* base = static_cast<uint8_t*>(std::calloc(1, size + kHeader));
  if (base == nullptr) return nullptr;
  auto* h = reinterpret_cast<Header*>(base);
  h->mark = kMark;
  h->size = size;
  Live& l = live();
  try {
    std::lock_guard<std::mutex> g(l.lock);
    l.blocks.insert(base + kHeader);
  } catch (const std::bad_alloc&) {
    std::free(base);
    return nullptr;
  }
  return base + kHeader;
}

void vm_free(void* block) {
  if (block == nullptr) return;
  Live& l = live();
  {
    std::lock_guard<std::mutex> g(l.lock);
    if (l.blocks.erase(block) == 0) {
      // Not a block of ours (or one released already): freeing it would
      // damage the heap, so the caller hears of it and the event log keeps
      // a record, and the process goes on.
      plat::SetLastError(plat::kErrorInvalidParameter);
      (void)plat::report_event(kEventSource, plat::kEventError, 0, plat::kErrorInvalidParameter);
      return;
    }
  }
  Header* h = header_of(block);
  h->mark = 0;
  std::free(h);
}

size_t vm_size(const void* block) {
  if (block == nullptr || !is_live(block)) return 0;
  const Header* h = header_of(block);
  return h->mark == kMark ? static_cast<size_t>(h->size) : 0;
}

}  // extern "C"
