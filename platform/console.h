// The trace console and the event log.
//
// The trace console is what the libraries print progress and timing lines to
// (console printing of the original system). It is process-wide and starts
// closed: lines printed while it is closed go nowhere. When open, lines go to
// standard error, or to a file named with console_set_file; never to standard
// output, which tools and pipes use. Text is Shift-JIS inside and is shown as
// UTF-8.
//
// The event log is syslog under the source's name. Tests replace either
// output with a sink of their own.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/export.h"

namespace plat {

// Opens the console for the process; false when it is open already (the
// caller then shares it).
PLATFORM_API bool console_attach();
PLATFORM_API void console_detach();
PLATFORM_API bool console_is_open();
// Sends console lines to a file (appended) instead of standard error; empty
// restores standard error.
PLATFORM_API void console_set_file(const std::string& path);
// Size of the console's buffer, kept so that it can be stored and restored.
PLATFORM_API void console_set_size(int columns, int rows);
PLATFORM_API void console_get_size(int* columns, int* rows);

// Console printing: formats and writes when the console is open.
PLATFORM_API void cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
PLATFORM_API void vcprintf(const char* format, va_list args);

// Test hook: receives the Shift-JIS text of every console write while the
// console is open (replaces the standard output of lines); null restores it.
using ConsoleSink = std::function<void(const std::string& sjis_text)>;
PLATFORM_API void console_set_sink(ConsoleSink sink);

// Event types as the event log knows them.
inline constexpr uint16_t kEventError = 1;
inline constexpr uint16_t kEventWarning = 2;
inline constexpr uint16_t kEventInformation = 4;

struct EventRecord {
  std::string source;
  uint16_t type = 0;
  uint16_t category = 0;
  uint32_t event_id = 0;
};
// Reports one event; answers 0 or a Win32 error number.
[[nodiscard]] PLATFORM_API uint32_t report_event(const char* source, uint16_t type, uint16_t category,
                                   uint32_t event_id);
// Test hook: receives every event instead of syslog and answers its result;
// null restores syslog.
using EventSink = std::function<uint32_t(const EventRecord&)>;
PLATFORM_API void event_set_sink(EventSink sink);

}  // namespace plat
