// NW-7 (Codabar) symbols for tests, drawn from the symbology's own rules:
// each character is seven elements (bar, space, bar, space, bar, space,
// bar), each narrow or wide; characters are parted by a gap; the symbol
// starts and ends with one of A, B, C, D and has a quiet zone each side.
//
//   testkit::Nw7Spec s;  s.text = "A0123B";  s.dpi = 300;
//   testkit::Nw7Symbol sym = testkit::draw_nw7(s);   // false `ok`: a character with no pattern
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "testkit/bitdraw.h"

namespace testkit {

// The 20 characters in the symbology's order: 0-9, - $ : / . +, A B C D.
inline constexpr char kNw7Characters[] = "0123456789-$:/.+ABCD";
// The seven elements of a character, first element in bit 6, wide = 1;
// false for a character the symbology does not have.
bool nw7_pattern(char c, uint8_t& pattern);

struct Nw7Spec {
  std::string text = "A0B";     // start and stop included
  int dpi = 300;
  double narrow = 0.33;         // mm
  double ratio = 2.5;           // wide / narrow
  double gap = 0.0;             // between characters (mm); 0: one narrow element
  double quiet = 5.0;           // quiet zone each side (mm)
  double bar_height = 8.0;      // mm
  double margin = 1.0;          // white above and below the bars (mm)
  int growth = 0;               // dots every bar gains (negative: loses); spaces lose as much
  double skew_degrees = 0.0;
  int specks = 0;               // black specks of one or two dots over the field
  // Bands of rows wiped white: (start, height) in mm from the bars' top.
  std::vector<std::pair<double, double>> wiped;
  uint32_t seed = 1;
};

struct Nw7Symbol {
  bool ok = false;
  Bitmap page;
  struct Point {
    int x = 0, y = 0;
  };
  Point corners[4];  // the field: top-left, bottom-left, top-right, bottom-right
};

Nw7Symbol draw_nw7(const Nw7Spec& spec);

}  // namespace testkit
