// The page library's frame helpers over BASEKIT's per-thread block.
#include "control/image/pgframe.h"

#include <cstdarg>

#include "common/VeskShare/basekit.h"
#include "platform/clock.h"
#include "platform/console.h"

namespace pgctl {

uint32_t last_code() { return Q4vaGetError(); }
void set_code(uint32_t code) { Q4vaSetError(code); }

uint32_t make_error(uint32_t code) {
  // A code with either of the top two bits set is returned unchanged and is not stored. A code
  // without them gets both bits and is stored: 0x01920057 becomes 0xC1920057.
  if ((code & 0xC0000000u) != 0) return code;
  code |= 0xC0000000u;
  set_code(code);
  return code;
}

void clear_stale(bool turned_info) {
  const uint32_t code = last_code();
  // A shift of 30 leaves the two top bits, so 3 means both are set. The information code is
  // cleared only when the caller asks for it.
  if ((code >> 30) == 3 || (turned_info && (code & 0xF000FFFFu) == 0x60002200u)) set_code(0);
}

int fail(uint32_t module, uint32_t code) {
  code = make_error(code);
  // This store is needed because make_error does not store a code that already carries severity
  // bits.
  set_code(code);
  trace(module, code);
  return 0;
}

// The module number goes into the upper 16 bits of the record's id.
void trace(uint32_t module, uint32_t code) { common_log(module << 16, &code, sizeof code, 0); }

void trace2(uint32_t module, uint32_t code, uint32_t second) {
  const uint32_t data[2] = {code, second};
  common_log(module << 16, data, sizeof data, 0);
}

void print(const char* format, ...) {
  // The thread's block opens the trace console when the setting asks for it.
  GetVeskTLS();
  va_list args;
  va_start(args, format);
  plat::vcprintf(format, args);
  va_end(args);
}

uint32_t tick() { return plat::GetTickCount(); }
// The subtraction is unsigned, so it still gives the right difference after the tick count wraps
// past 2^32.
uint32_t elapsed_ms(uint32_t start) { return plat::GetTickCount() - start; }

}  // namespace pgctl
