// The per-thread block, the last status code and the library entry.
//
//   GetVeskTLS          the calling thread's block, made whole on first use
//   Q4vaSetError/Get    the thread's last status code
//   entry and exit      the slot is made at load; a thread's block is torn
//                       down (its areas written to the log file) when the
//                       thread ends, the unloading thread's at unload
//
// A block enters the slot only when it is complete: a thread whose block
// cannot be made has none, and its status code lives in a fallback word so
// that setting and reading it never fails.
#include <memory>
#include <new>
#include <string>

#include "common/VeskShare/basekit.h"
#include "platform/errors.h"
#include "platform/thread.h"
#include "common/VeskShare/thread_block.h"
#include "common/VeskShare/trace_console.h"

namespace {

plat::ThreadSlot* g_slot = nullptr;

// The thread's code while it has no block (and the start value of its block).
thread_local uint32_t t_fallback_code = 0;
// Set while this thread builds or tears down its block, so that nothing on
// that road makes a second block.
thread_local bool t_busy = false;
// The block being torn down on this thread (no longer in the slot).
thread_local tagVESKTLS* t_leaving = nullptr;
// Set once the thread's end has begun: no new block is made after that.
thread_local bool t_ending = false;

tagVESKTLS* slot_block() {
  return g_slot != nullptr ? static_cast<tagVESKTLS*>(g_slot->get()) : nullptr;
}

// Frees a block and what it holds. The trace areas are written to the log
// file on the way (the LogSupport's destructor), with the block's code as the
// thread's code.
void tear_down(tagVESKTLS* block) {
  const bool was_busy = t_busy;
  t_busy = true;
  t_leaving = block;
  if (block->console != nullptr) {
    block->console->Close();
    delete block->console;
    block->console = nullptr;
  }
  if (block->log != nullptr) {
    delete block->log;
    block->log = nullptr;
  }
  t_fallback_code = block->last_code;
  t_leaving = nullptr;
  delete block;
  t_busy = was_busy;
}

// The slot's release, at the thread's end: from here on the thread gets no
// new block, so the end's own work cannot start another one.
void release_block(void* value) {
  t_ending = true;
  if (value != nullptr) tear_down(static_cast<tagVESKTLS*>(value));
}

// Builds a complete block, or none. Failure leaves the platform's last error
// at 8 or at the trace areas' code.
tagVESKTLS* build_block() {
  // Each part is owned here until the block is whole, so a failure on the
  // way releases what was made; an opened console is closed on the way out.
  struct CloseConsole {
    void operator()(TraceConsole* c) const {
      c->Close();
      delete c;
    }
  };
  std::unique_ptr<tagVESKTLS> block(new (std::nothrow) tagVESKTLS{nullptr, t_fallback_code, nullptr});
  std::unique_ptr<TraceConsole> made(block ? new (std::nothrow) TraceConsole : nullptr);
  if (made == nullptr) {
    plat::SetLastError(plat::kErrorNotEnoughMemory);
    return nullptr;
  }
  if (!made->Open()) return nullptr;
  std::unique_ptr<TraceConsole, CloseConsole> console(made.release());
  try {
    block->log = new LogSupport;
  } catch (uint32_t code) {
    plat::SetLastError(code);
    return nullptr;
  } catch (const std::bad_alloc&) {
    plat::SetLastError(plat::kErrorNotEnoughMemory);
    return nullptr;
  }
  block->console = console.release();
  return block.release();
}

// A half-made block must not be written out as if the thread had ended:
// its areas are dropped before it goes.
void discard_block(tagVESKTLS* block) {
  if (block->log != nullptr) block->log->FreeAllLogAreas();
  tear_down(block);
}

__attribute__((constructor)) void basekit_load() {
  g_slot = new (std::nothrow) plat::ThreadSlot(release_block);
}

// The unloading thread's block is torn down here (the main thread's at
// process exit, since thread-exit hooks do not run for it). Blocks of threads
// still running stay as they are. The slot is out of reach before the tear
// down starts, so nothing on that road finds it.
__attribute__((destructor)) void basekit_unload() {
  plat::ThreadSlot* slot = g_slot;
  g_slot = nullptr;
  if (slot == nullptr) return;
  void* value = slot->get();
  if (value != nullptr) (void)slot->set(nullptr);  // the slot goes next either way
  delete slot;
  release_block(value);
}

}  // namespace

namespace basekit {

uint32_t current_code() {
  if (tagVESKTLS* b = slot_block()) return b->last_code;
  if (t_leaving != nullptr) return t_leaving->last_code;
  return t_fallback_code;
}

void store_code(uint32_t code) {
  if (tagVESKTLS* b = slot_block()) {
    b->last_code = code;
  } else if (t_leaving != nullptr) {
    t_leaving->last_code = code;
  } else {
    t_fallback_code = code;
  }
}

}  // namespace basekit

tagVESKTLS* GetVeskTLS() {
  if (g_slot == nullptr || !g_slot->valid()) {
    plat::SetLastError(plat::kErrorNotEnoughMemory);
    return nullptr;
  }
  if (tagVESKTLS* b = slot_block()) return b;
  if (t_busy || t_ending) return nullptr;
  t_busy = true;
  tagVESKTLS* block = build_block();
  if (block != nullptr && !g_slot->set(block)) {
    discard_block(block);
    plat::SetLastError(plat::kErrorNotEnoughMemory);
    block = nullptr;
  }
  t_busy = false;
  return block;
}

void Q4vaSetError(unsigned int code) {
  GetVeskTLS();
  basekit::store_code(code);
}

unsigned int Q4vaGetError() {
  GetVeskTLS();
  return basekit::current_code();
}
