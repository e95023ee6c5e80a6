// The page library's shared frame helpers: status codes raised as
// exceptions, make-error, stale-code clearing, trace records in area 0 and
// console lines. Used by the exports (control/APIs) and by the page image
// object and image-file steps (this folder).
#pragma once
#include <cstdint>

namespace pgctl {

// A failure raised inside an export or step; caught where the clean-up is owned.
struct Failure {
  uint32_t code;
};
[[noreturn]] inline void raise(uint32_t code) { throw Failure{code}; }

// The thread's last code.
uint32_t last_code();
void set_code(uint32_t code);

// make-error: a code without severity gets severity 3 and is stored as the
// last code; a code with any severity bit set is returned unchanged and not
// stored.
uint32_t make_error(uint32_t code);

// Clears a last code of severity 3; with `turned_info` also the information
// code of a page turned by the previous recognition (0x60002200 under the
// mask 0xF000FFFF).
void clear_stale(bool turned_info);

// A failed export or step: the code made an error and stored, a trace
// record under `module`; answers 0.
int fail(uint32_t module, uint32_t code);

// Trace records in area 0: `module` is the module number (0x101 ...), the
// data the code (and a second word).
void trace(uint32_t module, uint32_t code);
void trace2(uint32_t module, uint32_t code, uint32_t second);

// A line on the trace console (Shift-JIS, printf format).
void print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Milliseconds since `start` (a tick count).
uint32_t elapsed_ms(uint32_t start);
uint32_t tick();

// Codes of the family: 0xC1MM0057 for a module's bad parameter and so on.
constexpr uint32_t module_code(uint32_t module, uint32_t detail) { return (module << 16) | detail; }
constexpr uint32_t error_code(uint32_t module, uint32_t detail) { return 0xC0000000u | (module << 16) | detail; }

}  // namespace pgctl
