// Glyphs rendered with FreeType from the system's Debian fonts into Bitmaps.
//
//   testkit::GlyphRenderer ocr(testkit::Font::OcrB);
//   testkit::Glyph g = ocr.render(U'7', 10.0, 240);   // 10 pt at 240 dpi
//   g.bitmap.to_word_order();                          // either bit order
//
// Pixels are black where FreeType's coverage reaches half. The same font
// file and FreeType give the same pixels; the golden feature vectors rest on
// this. Part of the `testkit_render` library, which needs neither the tests
// switch nor GoogleTest.
#pragma once
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "testkit/bitdraw.h"

namespace testkit {

enum class Font {
  DejaVuSans,    // fonts-dejavu-core
  OcrB,          // fonts-ocr-b
  IpaGothic,     // fonts-ipafont-gothic
  IpaexMincho,   // fonts-ipaexfont-mincho
  HumorSans,     // fonts-humor-sans: handwriting-like digits and letters
  TakaoGothic,   // fonts-takao-gothic
  KleeOne,       // fonts-klee (regular)
  KleeOneBold,   // fonts-klee (semibold)
  Seto,          // fonts-seto
  Kiloji,        // fonts-kiloji
  LiberationSans,  // fonts-liberation2
  VlGothic,      // fonts-vlgothic
  DejaVuSansMono,   // fonts-dejavu-core
  LiberationMono,   // fonts-liberation2
  IpaMincho,        // fonts-ipafont-mincho
};

// The font file of a font; empty when it is not installed.
std::string font_path(Font font);

// A glyph's coverage before it is made black and white: 0 none, 255 full.
struct GreyGlyph {
  int width = 0, height = 0;
  std::vector<uint8_t> coverage;  // row by row
  int left = 0, top = 0, advance = 0;
  uint8_t at(int x, int y) const { return coverage[static_cast<size_t>(y) * width + x]; }
};

struct Glyph {
  Bitmap bitmap;  // the glyph's own pixels (may be 0 × 0 for a space)
  int left = 0;   // pen position to the bitmap's left edge, pixels
  int top = 0;    // baseline to the bitmap's top row, pixels (up is positive)
  int advance = 0;
};

class GlyphRenderer {
 public:
  // Throws std::runtime_error when the font cannot be opened.
  explicit GlyphRenderer(Font font);
  ~GlyphRenderer();
  GlyphRenderer(const GlyphRenderer&) = delete;
  GlyphRenderer& operator=(const GlyphRenderer&) = delete;

  // Renders a code point at `points` size and `dpi` resolution; `slant` is
  // the horizontal shear (x += slant × height above the baseline). Throws
  // std::runtime_error when the font has no glyph for it.
  Glyph render(char32_t code, double points, int dpi, double slant = 0.0) const;
  bool has(char32_t code) const;
  // The coverage of the same rendering, moved right by `shift_x` and up by
  // `shift_y` pixels (fractions of a pixel move the sampling grid).
  GreyGlyph render_grey(char32_t code, double points, int dpi, double slant = 0.0, double shift_x = 0.0,
                        double shift_y = 0.0) const;

 private:
  struct Face;
  std::unique_ptr<Face> face_;
};

// Hands `take` each of the digits 0-9 (the digit, its glyph) drawn in `font`
// at every resolution and size, in that order, skipping glyphs without ink
// or more than `max_side` pixels wide or high. Draws nothing when the font
// is not installed.
void for_each_digit(Font font, std::initializer_list<int> dpis, std::initializer_list<double> sizes, int max_side,
                    const std::function<void(int, const Glyph&)>& take);

}  // namespace testkit
