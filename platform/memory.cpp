// vm_alloc / vm_free: zero-filled blocks released by address alone.
//
// A small header in front of each block keeps its size and a mark, so a
// block can be released from any library and a stray pointer is caught
// instead of corrupting the heap.
#include "memory.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr uint64_t kMark = 0x51564D424C4F434Bull;  // "QVMBLOCK"
constexpr size_t kHeader = 64;                     // keeps the block 16-byte aligned and more

struct Header {
  uint64_t mark;
  uint64_t size;
};

Header* header_of(const void* block) {
  return reinterpret_cast<Header*>(static_cast<uint8_t*>(const_cast<void*>(block)) - kHeader);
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
  return base + kHeader;
}

void vm_free(void* block) {
  if (block == nullptr) return;
  Header* h = header_of(block);
  if (h->mark != kMark) std::abort();  // not a block of ours: stop before the heap is damaged
  h->mark = 0;
  std::free(h);
}

size_t vm_size(const void* block) {
  if (block == nullptr) return 0;
  const Header* h = header_of(block);
  return h->mark == kMark ? static_cast<size_t>(h->size) : 0;
}

}  // extern "C"
