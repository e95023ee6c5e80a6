// Fields of characters drawn into one bit image, the way a filled-in form
// shows them: each character centred in its box, optionally slanted and
// elastically distorted like handwriting, with the ink box of every
// character reported in field pixels.
//
//   testkit::FieldStyle s;
//   s.font = testkit::Font::IpaGothic; s.points = 12; s.dpi = 200;
//   s.slant = 0.2; s.elastic = 1.5; s.seed = 7;
//   testkit::DrawnField f = testkit::draw_field(U"アイウ", s);
//   f.image.to_word_order();   f.ink[1];   // the second character's ink box
//
// Deterministic for a given style and seed on every platform (no library
// random distributions). Part of `testkit_render`.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/bitdraw.h"
#include "testkit/glyph.h"

namespace testkit {

struct InkBox {
  int x = 0, y = 0, width = 0, height = 0;  // width 0: no ink
  bool operator==(const InkBox&) const = default;
};

struct FieldStyle {
  Font font = Font::OcrB;
  double points = 10.0;
  int dpi = 240;
  int cell_width = 0;    // pixels; 0: 1.25 × the font's size in pixels
  int cell_height = 0;   // pixels; 0: likewise
  int margin = 4;        // white pixels around the row of cells
  double slant = 0.0;    // shear of every character
  double slant_jitter = 0.0;  // plus a random shear in ± this per character
  double elastic = 0.0;  // largest displacement of the elastic distortion, pixels
  uint32_t seed = 1;
};

struct DrawnField {
  Bitmap image;
  std::vector<InkBox> cells;  // the box of each character
  std::vector<InkBox> ink;    // the black pixels of each character
};

// Throws std::runtime_error for a character the font does not have.
DrawnField draw_field(const std::u32string& text, const FieldStyle& style);

// One glyph, distorted as the style says (slant and elastic), trimmed to its
// ink: what draw_field places in a cell.
Bitmap draw_character(const GlyphRenderer& renderer, char32_t code, const FieldStyle& style,
                      uint32_t seed);

// Smooth random displacement of every pixel by up to `amplitude` pixels
// (bilinear between random offsets on a coarse grid), with a white border
// wide enough to hold the moved ink.
Bitmap distort(const Bitmap& b, double amplitude, uint32_t seed);

// The box of the black pixels of a bitmap (width 0 when none).
InkBox ink_box(const Bitmap& b);
// The part of a bitmap inside a box.
Bitmap crop(const Bitmap& b, const InkBox& box);

}  // namespace testkit
