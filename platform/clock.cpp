// Tick counts and wall time.
#include "platform/clock.h"

#include <sched.h>
#include <time.h>

#include <cerrno>

namespace plat {

uint32_t GetTickCount() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // The count is built in 64 bits and then cut to 32, so the tick wraps every 2^32 ms (about 49.7
  // days).
  const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

uint32_t unix_time32() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<uint32_t>(ts.tv_sec);
}

void Sleep(uint32_t milliseconds) {
  timespec req{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  // nanosleep writes the time still left back into req, so an interrupted sleep resumes for only
  // the remainder; any other error ends the sleep early.
  while (nanosleep(&req, &req) != 0 && errno == EINTR) {
  }
}

void yield_thread() { sched_yield(); }

}  // namespace plat
