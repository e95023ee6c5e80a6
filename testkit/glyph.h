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
#include <memory>
#include <string>

#include "testkit/bitdraw.h"

namespace testkit {

enum class Font {
  DejaVuSans,    // fonts-dejavu-core
  OcrB,          // fonts-ocr-b
  IpaGothic,     // fonts-ipafont-gothic
  IpaexMincho,   // fonts-ipaexfont-mincho
  HumorSans,     // fonts-humor-sans: handwriting-like digits and letters
  Klee,          // fonts-klee: handwriting-like kana
};

// The font file of a font; empty when it is not installed.
std::string font_path(Font font);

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

 private:
  struct Face;
  std::unique_ptr<Face> face_;
};

}  // namespace testkit
