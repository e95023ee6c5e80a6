// The top-left corner from the top edge line and the left edge position.
#pragma once
#include <algorithm>
#include <cstdint>

namespace rimfind {

// The top edge line is y = T + x / c (c dots of run per dot of drift); the
// corner is where it meets the line through (L, 0) perpendicular to it. With
// twice the resolution across as down, the perpendicular's slope is halved.
inline void corner_point(int L, int T, int c, uint16_t dpi_x, uint16_t dpi_y, int* X, int* Y) {
  if (c == 0) {
    *X = L;
    *Y = T;
    return;
  }
  int d = -c;
  if (dpi_y != 0 && dpi_x / dpi_y == 2) {
    d = -(c / 2);
    if (d == 0) d = c >= 0 ? 1 : -1;
  }
  const double denominator = 1.0 / c - d;
  // With the halved slope a slope of 1 or -1 makes the two lines parallel
  // (d = 1 / c): there is no crossing, so the corner stays on the left edge
  // at its y = 0 crossing instead of dividing by zero.
  const double x = denominator != 0.0 ? -(static_cast<double>(L) * d + T) / denominator : L;
  *X = static_cast<int>(std::clamp(x, -2147483647.0, 2147483647.0));
  *Y = *X / c + T;
}

}  // namespace rimfind
