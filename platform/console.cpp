// The trace console and the event log.
#include "platform/console.h"

#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/text.h"

namespace plat {
namespace {

// Shared by every console call and guarded by lock; columns and rows are only stored and handed
// back by console_get_size, and printing never uses them.
struct ConsoleState {
  std::mutex lock;
  bool open = false;
  std::string file;
  ConsoleSink sink;
  int columns = 80;
  int rows = 30;
};

ConsoleState& console() {
  static ConsoleState* s = new ConsoleState;  // outlives every library's unload
  return *s;
}

struct EventState {
  std::mutex lock;
  EventSink sink;
};

EventState& events() {
  static EventState* s = new EventState;
  return *s;
}

}  // namespace

bool console_attach() {
  ConsoleState& c = console();
  std::lock_guard<std::mutex> g(c.lock);
  // Open is a flag, not a count: one console_detach closes the console for every caller that
  // shared it.
  if (c.open) return false;
  c.open = true;
  return true;
}

void console_detach() {
  ConsoleState& c = console();
  std::lock_guard<std::mutex> g(c.lock);
  c.open = false;
}

bool console_is_open() {
  ConsoleState& c = console();
  std::lock_guard<std::mutex> g(c.lock);
  return c.open;
}

void console_set_file(const std::string& path) {
  ConsoleState& c = console();
  std::lock_guard<std::mutex> g(c.lock);
  c.file = path;
}

void console_set_size(int columns, int rows) {
  ConsoleState& c = console();
  std::lock_guard<std::mutex> g(c.lock);
  c.columns = columns;
  c.rows = rows;
}

void console_get_size(int* columns, int* rows) {
  ConsoleState& c = console();
  std::lock_guard<std::mutex> g(c.lock);
  if (columns) *columns = c.columns;
  if (rows) *rows = c.rows;
}

void console_set_sink(ConsoleSink sink) {
  ConsoleState& c = console();
  std::lock_guard<std::mutex> g(c.lock);
  c.sink = std::move(sink);
}

void vcprintf(const char* format, va_list args) {
  if (format == nullptr) return;
  ConsoleState& c = console();
  {
    std::lock_guard<std::mutex> g(c.lock);
    // This first check skips formatting while the console is closed; the lock is then let go so
    // that formatting runs unlocked.
    if (!c.open) return;
  }
  va_list copy;
  // vsnprintf uses up a va_list, so the first pass works on a copy and args stays whole for the
  // second pass that long text needs.
  va_copy(copy, args);
  char small[512];
  const int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return;
  std::string text;
  // The small buffer holds at most 511 characters plus the terminator; for example, n = 600 fails
  // this test and the text is formatted again into 601 bytes.
  if (static_cast<size_t>(n) < sizeof small) {
    text.assign(small, static_cast<size_t>(n));
  } else {
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, args);
    text.assign(big.data(), static_cast<size_t>(n));
  }

  std::lock_guard<std::mutex> g(c.lock);
  // Checked again because another thread may have detached the console while the text was being
  // formatted.
  if (!c.open) return;
  // The sink gets the Shift-JIS text before any conversion; only the file and standard error get
  // UTF-8.
  if (c.sink) {
    c.sink(text);
    return;
  }
  const std::string shown = sjis_to_utf8(text);
  if (!c.file.empty()) {
    // The file is opened and closed for each line; when it cannot be opened the line is dropped,
    // with no fallback to standard error.
    if (FILE* f = std::fopen(c.file.c_str(), "a")) {
      std::fwrite(shown.data(), 1, shown.size(), f);
      std::fclose(f);
    }
    return;
  }
  size_t done = 0;
  while (done < shown.size()) {
    const ssize_t w = ::write(STDERR_FILENO, shown.data() + done, shown.size() - done);
    // Partial writes are continued; an error or a zero-byte write drops the rest of the line.
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
}

void cprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vcprintf(format, args);
  va_end(args);
}

uint32_t report_event(const char* source, uint16_t type, uint16_t category, uint32_t event_id) {
  // A null source is stored as an empty name.
  EventRecord rec{source ? source : "", type, category, event_id};
  EventSink sink;
  {
    EventState& e = events();
    std::lock_guard<std::mutex> g(e.lock);
    // The sink is copied out under the lock and called without it, so a sink may itself call
    // event_set_sink.
    sink = e.sink;
  }
  if (sink) return sink(rec);
  int priority = LOG_INFO;
  // kEventInformation and every other type are logged at LOG_INFO.
  if (type == kEventError) priority = LOG_ERR;
  else if (type == kEventWarning) priority = LOG_WARNING;
  // The identity given to openlog is process-wide: two threads reporting
  // for different sources at once would file one event under the other's name.
  static std::mutex* syslog_lock = new std::mutex;
  std::lock_guard<std::mutex> g(*syslog_lock);
  openlog(rec.source.c_str(), LOG_PID, LOG_USER);
  syslog(priority, "event %u category %u code 0x%08x", static_cast<unsigned>(type),
         static_cast<unsigned>(category), event_id);
  closelog();
  // The syslog path answers 0 in every case.
  return 0;
}

void event_set_sink(EventSink sink) {
  EventState& e = events();
  std::lock_guard<std::mutex> g(e.lock);
  e.sink = std::move(sink);
}

}  // namespace plat
