// Per-thread blocks with a thread-exit hook.
//
// Windows libraries make their per-thread blocks at thread attach and free them
// at thread detach. Linux has no attach hook, so a block is made on first use;
// the slot's release function runs when the thread ends, and for the thread
// that unloads the slot (the main thread at process exit) when the slot is
// destroyed.
#pragma once
#include <cstdint>

#include "platform/export.h"

namespace plat {

class PLATFORM_API ThreadSlot {
 public:
  using Release = void (*)(void* value);

  explicit ThreadSlot(Release release);
  // Releases the calling thread's value (if any) and frees the slot.
  ~ThreadSlot();
  ThreadSlot(const ThreadSlot&) = delete;
  ThreadSlot& operator=(const ThreadSlot&) = delete;

  // False when the system had no slot to give (the library then fails its calls).
  bool valid() const { return valid_; }
  void* get() const;
  // Stores `value` for the calling thread; false when the system refuses.
  [[nodiscard]] bool set(void* value);

 private:
  unsigned key_ = 0;
  bool valid_ = false;
  Release release_;
};

// A small number that names the calling thread in traces.
PLATFORM_API uint32_t current_thread_id();

}  // namespace plat
