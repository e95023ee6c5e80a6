// Helpers shared by the BASEKIT tests.
#pragma once
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/console.h"

namespace basekit_test {

// Runs `body` on a thread of its own and waits for the thread to end, so
// that its block is made fresh and torn down (log file, event) at the end.
inline void run_in_thread(const std::function<void()>& body) {
  std::thread t(body);
  t.join();
}

// Attaches the trace console with a sink that keeps every line, for the
// lifetime of the object.
class ConsoleCapture {
 public:
  ConsoleCapture() {
    attached_ = plat::console_attach();
    plat::console_set_sink([this](const std::string& text) { lines_.push_back(text); });
  }
  ~ConsoleCapture() {
    plat::console_set_sink(nullptr);
    if (attached_) plat::console_detach();
  }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  const std::vector<std::string>& lines() const { return lines_; }
  std::string all() const {
    std::string s;
    for (const std::string& l : lines_) s += l;
    return s;
  }

 private:
  bool attached_ = false;
  std::vector<std::string> lines_;
};

// Records every event-log report and answers `result` for each.
class EventCapture {
 public:
  explicit EventCapture(uint32_t result = 0) {
    plat::event_set_sink([this, result](const plat::EventRecord& r) {
      events_.push_back(r);
      return result;
    });
  }
  ~EventCapture() { plat::event_set_sink(nullptr); }
  EventCapture(const EventCapture&) = delete;
  EventCapture& operator=(const EventCapture&) = delete;
  const std::vector<plat::EventRecord>& events() const { return events_; }

 private:
  std::vector<plat::EventRecord> events_;
};

}  // namespace basekit_test
