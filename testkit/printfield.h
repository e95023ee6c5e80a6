// Printed fields: a line of machine-printed characters at a fixed pitch in
// one bit image, the way a printed ANK field of a form shows it, with the
// ground truth of every character (its cell and its ink box).
//
//   testkit::PrintStyle s;  s.points = 7.5;  s.dpi = 240;  s.cells = 8;
//   testkit::PrintedField f = testkit::draw_printed_field(U"AB 12", 1, s);
//   f.image.to_word_order();  f.chars[0].cell;  f.skew_table();
//
// Cells are numbered from 0 at the field's start (x_start); a character may
// stand in the two cells before or after the field. A space leaves its cell
// empty. Deterministic for a style and seed (no library random
// distributions). Part of `testkit_render`.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/bitdraw.h"
#include "testkit/fielddraw.h"
#include "testkit/glyph.h"

namespace testkit {

// The generator's random numbers (xorshift): the same on every platform.
struct XorShift {
  uint32_t s;
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  double unit() { return (next() & 0xFFFFFF) / double(0x1000000); }  // [0, 1)
  int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
};

struct PrintStyle {
  Font ank = Font::OcrB;        // digits, capitals, symbols
  Font kana = Font::IpaGothic;  // half-width katakana (U+FF61 .. U+FF9F)
  double points = 7.5;          // size of the ank font
  double kana_points = 7.5;     // size of the kana font
  int dpi = 240;
  double pitch_mm = 2.54;
  int cells = 8;                // positions of the field
  int margin = 8;               // white pixels left and right of the spare cells
  int height = 0;               // image rows; 0: 4.5 × the character height
  double skew_degrees = 0.0;    // the line's slope, down to the right
  int line_offset = 0;          // the line's centre moved down by this many rows
  double size_jitter = 0.0;     // each character's size times 1 ± up to this
                                // (never wider than the pitch: a wider glyph
                                // is drawn at the size that fits its cell)
  int specks = 0;               // single black pixels at random places
  std::vector<int> touching;    // character indexes i: character i + 1 is moved to touch i
  int touch_overlap = 1;        // columns the touching characters share
  uint32_t seed = 1;
};

struct PrintedChar {
  char32_t ch = 0;
  int cell = 0;   // cell number, 0 = the field's first position
  InkBox ink;     // its black pixels in the image
};

struct PrintedField {
  Bitmap image;
  int pitch = 0;        // pixels
  int x_start = 0;      // first pixel of cell 0
  int x_end = 0;        // last pixel of the last cell
  int centre_row = 0;   // the nominal centre row of the line at x_start
  double slope = 0.0;   // rows per column
  std::vector<PrintedChar> chars;
  // One vertical offset per 16-pixel column: the line's drift from x_start.
  std::vector<int16_t> skew_table() const;
};

// Throws std::runtime_error for a character a font does not have.
PrintedField draw_printed_field(const std::u32string& text, int first_cell, const PrintStyle& style);

}  // namespace testkit
