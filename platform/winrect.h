// The Win32 point and rectangle records, defined once for every library
// that hands them on (the result classes, the display engine, the review
// controls). Plain in-memory records; nothing stores them as bytes.
#pragma once
#include <cstdint>

// The point: x and y as signed 32-bit values.
struct tagPOINT {
  int32_t x;
  int32_t y;
};
typedef tagPOINT POINT;

// The rectangle: four signed 32-bit edges. The review controls hand on a
// result rectangle (XY2) as left = L, top = U, right = R, bottom = D.
struct tagRECT {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};
typedef tagRECT RECT;
