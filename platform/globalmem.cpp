// Global memory blocks: a table of live handles, so that a stale or foreign
// handle is refused instead of followed.
#include "platform/globalmem.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_set>

#include "platform/errors.h"

namespace plat {

// Each block is a heap-allocated GlobalBlock whose own address serves as the handle, and one
// mutex-guarded table records the live handles. Every call checks that table before touching a
// block, so a freed or foreign handle gets last error 6 instead of being followed. The table also
// holds at most one pending injected fault, which the next matching allocation or lock consumes.
struct GlobalBlock {
  void* data = nullptr;
  size_t size = 0;
  uint32_t locks = 0;
};

namespace {

struct Table {
  std::mutex lock;
  std::unordered_set<GlobalBlock*> live;
  GlobalFault fault = GlobalFault::None;
};

Table& table() {
  // The table is never deleted, so blocks freed during a library's unload still find it after
  // static objects are gone.
  static Table* t = new Table;  // outlives every library's exit code
  return *t;
}

// A fault is cleared only by a call of its own kind, so a pending Lock fault survives any number
// of allocations.
bool take_fault(Table& t, GlobalFault kind) {
  if (t.fault != kind) return false;
  t.fault = GlobalFault::None;
  return true;
}

}  // namespace

HGLOBAL GlobalAlloc(uint32_t, size_t size) {
  Table& t = table();
  {
    std::lock_guard<std::mutex> g(t.lock);
    if (take_fault(t, GlobalFault::Alloc)) {
      SetLastError(kErrorNotEnoughMemory);
      return nullptr;
    }
  }
  auto* b = new (std::nothrow) GlobalBlock;
  // At least one byte is asked for, so a size of 0 still gets a real allocation while GlobalSize
  // reports 0.
  void* data = b ? std::calloc(size ? size : 1, 1) : nullptr;
  if (!data) {
    delete b;
    SetLastError(kErrorNotEnoughMemory);
    return nullptr;
  }
  b->data = data;
  b->size = size;
  std::lock_guard<std::mutex> g(t.lock);
  t.live.insert(b);
  return b;
}

void* GlobalLock(HGLOBAL block) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  if (!t.live.count(block)) {
    SetLastError(kErrorInvalidHandle);
    return nullptr;
  }
  if (take_fault(t, GlobalFault::Lock)) {
    SetLastError(kErrorNotEnoughMemory);
    return nullptr;
  }
  ++block->locks;
  return block->data;
}

bool GlobalUnlock(HGLOBAL block) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  if (!t.live.count(block)) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  // Unlocking an unlocked block leaves the count at 0 and answers false with last error 0.
  if (block->locks > 0) --block->locks;
  if (block->locks > 0) return true;
  SetLastError(kErrorSuccess);
  return false;
}

HGLOBAL GlobalFree(HGLOBAL block) {
  Table& t = table();
  {
    std::lock_guard<std::mutex> g(t.lock);
    // The handle leaves the table under the lock, so a second GlobalFree of it finds nothing and
    // returns the handle.
    if (!t.live.erase(block)) {
      SetLastError(kErrorInvalidHandle);
      return block;
    }
  }
  std::free(block->data);
  delete block;
  return nullptr;
}

size_t GlobalSize(HGLOBAL block) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  if (!t.live.count(block)) {
    SetLastError(kErrorInvalidHandle);
    return 0;
  }
  return block->size;
}

void global_fail_next(GlobalFault fault) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  t.fault = fault;
}

}  // namespace plat
