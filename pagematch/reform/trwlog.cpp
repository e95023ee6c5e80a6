// The error trace ring of the matcher (see trwlog.h).
#include "pagematch/reform/trwlog.h"

#include <cstring>

#include "platform/console.h"

namespace trw {
namespace {

struct TraceEntry {
  int32_t line = 0;
  uint32_t code = 0;
  char name[kTraceNameMax + 1] = {};
  char text[kTraceTextMax + 1] = {};
};

// Process-wide, as the interface says: calls into the matcher never overlap.
TraceEntry g_ring[kTraceSlots];
uint32_t g_counter = 0;
int8_t g_debug_level = 0;

const char* after_last(const char* s, char sep) {
  const char* p = std::strrchr(s, sep);
  return p ? p + 1 : s;
}

// Copies at most `max` characters and a zero.
void copy_cut(char* dst, const char* src, size_t max) {
  size_t n = src ? std::strlen(src) : 0;
  if (n > max) n = max;
  if (n) std::memcpy(dst, src, n);
  dst[n] = 0;
}

}  // namespace

void trw_logmsg(const char* source, int32_t line, uint32_t code, const char* text) {
  TraceEntry& e = g_ring[g_counter % kTraceSlots];
  e.line = line;
  e.code = code;
  const char* base = source ? source : "";
  base = after_last(base, '\\');
  base = after_last(base, '/');
  base = after_last(base, ':');
  copy_cut(e.name, base, kTraceNameMax);
  copy_cut(e.text, text, kTraceTextMax);
  // The debugging aid of the matcher: shown where a developer watches.
  if (g_debug_level >= 10) {
    plat::cprintf("SKELD DEBUG: %s LINE %d CODE %d\n%s\n", e.name, static_cast<int>(e.line),
                  static_cast<int>(static_cast<int32_t>(e.code)), e.text);
  }
  ++g_counter;
}

int32_t trw_getlog(int32_t index, char* name, uint32_t name_length, int32_t* line, uint32_t* code,
                   char* text, uint32_t text_length) {
  if (index > 0 || index < -(kTraceSlots - 1)) return -1;
  if (static_cast<int64_t>(g_counter) + index < 1) return -1;
  const uint32_t slot = (g_counter - 1 + static_cast<uint32_t>(index)) % kTraceSlots;
  const TraceEntry& e = g_ring[slot];
  if (name && name_length) copy_cut(name, e.name, name_length - 1);
  if (text && text_length) copy_cut(text, e.text, text_length - 1);
  if (line) *line = e.line;
  if (code) *code = e.code;
  return 0;
}

void trw_set_debug_level(int8_t level) { g_debug_level = level; }
int8_t trw_debug_level() { return g_debug_level; }

void trw_log_reset() {
  for (TraceEntry& e : g_ring) e = TraceEntry{};
  g_counter = 0;
}

}  // namespace trw
