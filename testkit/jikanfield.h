// Jikan fields: printed amounts and codes set with their own spacing
// (proportional or monospace fonts, variable gaps, digit pairs kerned until
// they touch), as the jikan segmenter's tests and benchmark read them, with
// the ground truth of every glyph.
//
//   testkit::JikanPlan p;  p.text = U"12,345,678";  p.font = testkit::Font::DejaVuSans;
//   p.dpi = 200;  p.touch = {2};  p.skew_degrees = 0.4;
//   testkit::JikanField f = testkit::draw_jikan_field(p);
//   f.image.to_word_order();  f.glyphs[0].centre_x;  f.glyphs[0].mask;
//
// Deterministic for a plan (XorShift, no library distributions). Part of
// `testkit_render`.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/bitdraw.h"
#include "testkit/fielddraw.h"
#include "testkit/glyph.h"

namespace testkit {

struct JikanPlan {
  std::u32string text;
  Font font = Font::OcrB;
  double points = 10.0;
  int dpi = 240;
  double gap_jitter = 0.3;     // each advance times 1 + up to this share
  std::vector<int> touch;      // glyph indexes i: glyph i + 1 is moved left until it touches i
  std::u32string other_line;   // a second text line, not part of the field's truth
  double other_offset = 0.0;   // its baseline moved by this share of the field height (< 0 above)
  int specks = 0;              // one- and two-pixel specks beside the text
  double skew_degrees = 0.0;   // the line's slope, down to the right
  double field_height = 2.2;   // the field's height, times the digits' height
  int margin = 72;             // white pixels left and right of the text
  uint32_t seed = 1;
};

struct JikanGlyph {
  char32_t ch = 0;
  InkBox box;                   // image pixels
  double centre_x = 0, centre_y = 0;  // ink centre
  Bitmap mask;                  // the glyph's own ink, at `box`
  size_t ink = 0;
};

struct JikanField {
  Bitmap image;
  int left = 0, right = 0;      // the field's expected edges
  int centre = 0;               // the line's centre row at `left`
  int height = 0;               // the field's height
  std::vector<int16_t> skew;    // vertical offset per 16 columns, 0 at `left`
  std::vector<JikanGlyph> glyphs;  // left to right
};

// Throws std::runtime_error for a character the font does not have.
JikanField draw_jikan_field(const JikanPlan& plan);

}  // namespace testkit
