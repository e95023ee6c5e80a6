// Conversions of computed doubles into integers that always have a defined
// result: truncation toward zero, saturated at the 32-bit limits (a NaN
// gives 0). Values inside the range come out as plain truncation would give
// them; only a fit that is nearly singular or a coordinate thrown far away
// reaches the limits, where a plain conversion is undefined and differs
// between compilers.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

namespace trw {

inline int32_t trunc_sat32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// A saturated value kept in a 16-bit word wraps as the word's arithmetic does.
inline int16_t wrap16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }
inline int16_t trunc_sat16w(double v) { return wrap16(trunc_sat32(v)); }
// The nearest integer (halves away from zero), saturated and wrapped alike:
// positions computed from a fit, where cutting toward zero would lose a
// whole pixel whenever the fitted scale lies a hair below 1.
inline int16_t round_sat16w(double v) { return wrap16(trunc_sat32(std::round(v))); }

// A 64-bit sum kept below `inf` (the DP and label costs).
inline int64_t sat_below(int64_t v, int64_t inf) { return v >= inf ? inf - 1 : v; }

}  // namespace trw
