// Parameter rows and little-endian fields of stored blocks (internal).
//
// A parameter row is 24 stored bytes:
//   +0 u8 axis letter ('H', 'W', 'X', 'Y', 'Z' or 0)
//   +1 u8 unit letter ('D', 'd', 'm')
//   +2 6 bytes zero
//   +8 f64 value in millimetres
//   +16 u16 input value
//   +18 u16 result
//   +20 4 bytes zero
// ParamRow is its native form; load_row/store_row are its one serializer.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/bytes.h"

namespace glyphcore {

inline constexpr size_t kParamRowSize = 24;

struct ParamRow {
  char axis = 0;
  char unit = 0;
  double value = 0.0;
  uint16_t input = 0;
  uint16_t result = 0;
};

// Stored fields are read and written by the platform's helpers, under the
// short names this library's serializers use.
inline constexpr auto& le16 = plat::get_le16;
inline constexpr auto& le32 = plat::get_le32;
inline constexpr auto& le64 = plat::get_le64;
inline constexpr auto& put16 = plat::put_le16;
inline constexpr auto& put32 = plat::put_le32;
inline constexpr auto& put64 = plat::put_le64;
inline constexpr auto& load_f64 = plat::get_le_f64;
inline constexpr auto& store_f64 = plat::put_le_f64;

constexpr ParamRow load_row(const uint8_t* p) {
  ParamRow r;
  r.axis = static_cast<char>(p[0]);
  r.unit = static_cast<char>(p[1]);
  r.value = load_f64(p + 8);
  r.input = le16(p + 16);
  r.result = le16(p + 18);
  return r;
}
// Writes every byte of the row (the spare bytes as zero).
constexpr void store_row(uint8_t* p, const ParamRow& r) {
  for (size_t i = 0; i < kParamRowSize; ++i) p[i] = 0;
  p[0] = static_cast<uint8_t>(r.axis);
  p[1] = static_cast<uint8_t>(r.unit);
  store_f64(p + 8, r.value);
  put16(p + 16, r.input);
  put16(p + 18, r.result);
}
// Writes only the result of a row in place (the conversion's one output).
constexpr void store_row_result(uint8_t* p, uint16_t result) { put16(p + 18, result); }

// A stored table of N rows built from native rows.
template <size_t N>
constexpr std::array<uint8_t, N * kParamRowSize> make_rows(const ParamRow (&rows)[N]) {
  std::array<uint8_t, N * kParamRowSize> out{};
  for (size_t i = 0; i < N; ++i) store_row(out.data() + i * kParamRowSize, rows[i]);
  return out;
}

// Row shorthands for the default tables.
constexpr ParamRow plain(uint16_t v) { return ParamRow{0, 0, 0.0, v, 0}; }
constexpr ParamRow mm(char axis, double v) { return ParamRow{axis, 'm', v, 0, 0}; }
constexpr ParamRow dots240(char axis, uint16_t v) { return ParamRow{axis, 'd', 0.0, v, 0}; }
constexpr ParamRow ratio(char axis, uint16_t v) { return ParamRow{axis, 'D', 0.0, v, 0}; }
constexpr ParamRow area240(uint16_t v) { return ParamRow{'Z', 0, 0.0, v, 0}; }

}  // namespace glyphcore
