// Handwriting-like fields and touching-character masses with ground truth,
// for the segmentation tests and benchmarks.
//
//   testkit::HandPlan p;
//   p.text = U"0123456789"; p.dpi = 200; p.skew_deg = 0.5; p.line_offset = 6;
//   testkit::HandField f = testkit::draw_hand_field(p);
//   f.image.to_word_order();  f.glyphs[3].centre_x;  f.glyphs[3].mask;
//
// Every glyph is rendered from a handwriting-style Debian font with jitter in
// position, scale, slant and stroke width; faults are planted on purpose
// (strokes crossing into the next cell, voiced marks drawn as two dots, a 5
// with its top bar detached, hyphens, specks, frame remnants). Each glyph
// reports its box, its ink centre and its own ink. Deterministic for a plan
// and seed. Part of `testkit_render`.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/bitdraw.h"
#include "testkit/fielddraw.h"
#include "testkit/glyph.h"

namespace testkit {

// What a glyph of the field carries besides its character.
enum class HandFault {
  None,
  CrossRight,    // a stroke that crosses into the next cell by `cross` pixels
  VoicedDots,    // two dots at the upper right (a voiced mark)
  DetachedBar,   // the top bar lifted off (for a 5)
  Hyphen,        // a flat bar instead of a glyph
  Speck,         // a 2 x 2 speck instead of a glyph
};

struct HandSlot {
  char32_t code = U' ';  // U' ' leaves the cell empty
  HandFault fault = HandFault::None;
  int cross = 0;         // pixels beyond the cell border (CrossRight)
};

struct HandPlan {
  Font font = Font::HumorSans;
  int dpi = 240;
  std::u32string text;            // one character per cell (or use slots)
  std::vector<HandSlot> slots;    // overrides text when not empty
  double cell_mm_w = 6.0, cell_mm_h = 8.0;
  double glyph_fill = 0.8;        // glyph em size, share of the cell height
  double skew_deg = 0.0;          // the written line's angle
  int line_offset = 0;            // pixels the written line lies below the nominal centre
  double jitter_pos = 0.10;       // share of the free room in the cell
  double jitter_scale = 0.10;
  double slant_jitter = 0.15;
  double stroke_jitter = 0.5;     // chance of a one-pixel thicker stroke
  bool frame_remnants = false;    // short vertical rule pieces at the cell borders
  int margin_x = 24, margin_y = 0;  // 0: half a cell height
  uint32_t seed = 1;
};

struct HandGlyph {
  char32_t code = 0;
  int cell = 0;
  InkBox box;               // field pixels
  double centre_x = 0, centre_y = 0;  // ink centre
  Bitmap mask;              // the glyph's own ink, at `box`
  bool in_cell = true;      // the ink lies within its cell
  size_t ink = 0;           // black pixels of the mask
};

struct HandField {
  Bitmap image;
  int x = 0, centre = 0, width = 0, height = 0;  // nominal field area
  int cell_width = 0;
  std::vector<int16_t> skew;  // vertical offset per 16-pixel column of the image
  std::vector<HandGlyph> glyphs;  // written glyphs (empty cells have none)
};

HandField draw_hand_field(const HandPlan& plan);

// A mass of touching glyphs.
enum class TouchKind {
  Overlap,       // neighbours overlap by `amount` dots (1-3)
  JoinedBottom,  // neighbours joined by a stroke along their lower edges
};

struct HandMass {
  Bitmap image;
  InkBox box;                 // the mass's box in the image
  std::vector<HandGlyph> glyphs;
};

HandMass draw_touching(const std::u32string& codes, TouchKind kind, int amount, int dpi, uint32_t seed,
                       Font font = Font::HumorSans);

// Ink of `mask` (placed at `box`) that lies inside `region`.
size_t ink_inside(const HandGlyph& g, const InkBox& region);

}  // namespace testkit
