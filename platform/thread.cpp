// Per-thread slots over POSIX thread-specific data.
#include "platform/thread.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace plat {

ThreadSlot::ThreadSlot(Release release) : release_(release) {
  pthread_key_t key;
  valid_ = pthread_key_create(&key, release) == 0;
  key_ = valid_ ? static_cast<unsigned>(key) : 0;
}

ThreadSlot::~ThreadSlot() {
  if (!valid_) return;
  // Thread-exit hooks never run for the thread that unloads the slot (the
  // main thread at exit), so its value is released here.
  void* value = pthread_getspecific(static_cast<pthread_key_t>(key_));
  if (value != nullptr) {
    pthread_setspecific(static_cast<pthread_key_t>(key_), nullptr);
    if (release_ != nullptr) release_(value);
  }
  pthread_key_delete(static_cast<pthread_key_t>(key_));
}

void* ThreadSlot::get() const {
  return valid_ ? pthread_getspecific(static_cast<pthread_key_t>(key_)) : nullptr;
}

bool ThreadSlot::set(void* value) {
  return valid_ && pthread_setspecific(static_cast<pthread_key_t>(key_), value) == 0;
}

uint32_t current_thread_id() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

}  // namespace plat
