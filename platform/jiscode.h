// The arithmetic between two-byte Shift-JIS values and JIS X 0208 row and
// cell, one copy for every library and tool that turns Shift-JIS text into
// the recognisers' internal codes (JIS with the high bit set on both bytes).
#pragma once
#include <cstdint>

namespace plat {

// The JIS X 0208 row and cell (each 0x21..0x7E, row high) of a two-byte
// Shift-JIS value (lead byte high); 0 for a value outside that set (one-byte
// characters, the user-defined and vendor rows from lead 0xF0).
constexpr uint16_t sjis_to_jis(uint16_t sjis) {
  const unsigned s1 = sjis >> 8, s2 = sjis & 0xFF;
  if (!((s1 >= 0x81 && s1 <= 0x9F) || (s1 >= 0xE0 && s1 <= 0xEF)) || s2 < 0x40 || s2 == 0x7F || s2 > 0xFC)
    return 0;
  unsigned j1 = (s1 <= 0x9F ? s1 - 0x70 : s1 - 0xB0) * 2;
  unsigned j2 = s2 - 0x7E;
  if (s2 < 0x9F) {
    j1 -= 1;
    j2 = s2 - (s2 >= 0x80 ? 0x20 : 0x1F);
  }
  return static_cast<uint16_t>((j1 << 8) | j2);
}

// The internal code: JIS with the high bit of both bytes set; 0 as above.
constexpr uint16_t sjis_to_internal(uint16_t sjis) {
  const uint16_t jis = sjis_to_jis(sjis);
  return jis == 0 ? 0 : static_cast<uint16_t>(jis | 0x8080);
}

static_assert(sjis_to_jis(0x8140) == 0x2121 && sjis_to_jis(0x889F) == 0x3021 && sjis_to_jis(0xEAA4) == 0x7426);
static_assert(sjis_to_internal(0x9373) == 0xC5D4 && sjis_to_internal(0x41) == 0 && sjis_to_internal(0xF040) == 0);

}  // namespace plat
