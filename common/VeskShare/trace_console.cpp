// The trace console: opened from the `TraceConsole` settings, closed by the
// thread that opened it.
#include "common/VeskShare/trace_console.h"

#include <cstdint>
#include <string>

#include "common/VeskShare/basekit.h"
#include "platform/console.h"

namespace {

const std::string& console_key() {
  static const std::string* key = new std::string(std::string(plat::kFamilyKey) + "\\TraceConsole");
  return *key;
}

// A 32-bit setting of the console key; a missing or odd-sized value gives
// `fallback`.
uint32_t read_setting(const char* name, uint32_t fallback) {
  uint32_t v = 0;
  uint32_t size = sizeof v;
  if (SetRegistory(HKEY_LOCAL_MACHINE, console_key().c_str(), name, REG_DWORD, &v, &size, 1) != 0 ||
      size != sizeof v)
    return fallback;
  return v;
}

// The low 16 bits as a signed number, never below `minimum`.
int buffer_extent(uint32_t v, int minimum) {
  const int n = static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFFu));
  return n <= minimum ? minimum : n;
}

void write_setting(const char* name, uint32_t v) {
  uint32_t size = sizeof v;
  SetRegistory(HKEY_LOCAL_MACHINE, console_key().c_str(), name, REG_DWORD, &v, &size, 3);
}

}  // namespace

// A missing `Switch` leaves the console closed; missing sizes take the
// minimums.
bool TraceConsole::Open() {
  if (read_setting("Switch", 0) == 0) return true;
  if (!plat::console_attach()) return true;
  const int columns = buffer_extent(read_setting("BufferX", 0), 80);
  const int rows = buffer_extent(read_setting("BufferY", 0), 30);
  plat::console_set_size(columns, rows);
  owns_ = true;
  return true;
}

void TraceConsole::Close() {
  if (!owns_) return;
  int columns = 0;
  int rows = 0;
  plat::console_get_size(&columns, &rows);
  write_setting("BufferX", static_cast<uint32_t>(columns));
  write_setting("BufferY", static_cast<uint32_t>(rows));
  plat::console_detach();
  owns_ = false;
}
