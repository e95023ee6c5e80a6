// FreeType glyph rendering into Bitmaps.
#include "testkit/glyph.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <stdexcept>
#include <sys/stat.h>

namespace testkit {

// Maps each font to a fixed path under /usr/share/fonts and returns it only when the file exists,
// otherwise an empty string, which callers take as a missing font.
std::string font_path(Font font) {
  const char* path = nullptr;
  switch (font) {
    case Font::DejaVuSans: path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; break;
    case Font::OcrB: path = "/usr/share/fonts/opentype/ocr-b/OCRB.otf"; break;
    case Font::IpaGothic: path = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"; break;
    case Font::IpaexMincho: path = "/usr/share/fonts/opentype/ipaexfont-mincho/ipaexm.ttf"; break;
    case Font::HumorSans: path = "/usr/share/fonts/truetype/humor-sans/Humor-Sans.ttf"; break;
    case Font::TakaoGothic: path = "/usr/share/fonts/truetype/takao-gothic/TakaoGothic.ttf"; break;
    case Font::KleeOne: path = "/usr/share/fonts/truetype/klee/KleeOne-Regular.ttf"; break;
    case Font::KleeOneBold: path = "/usr/share/fonts/truetype/klee/KleeOne-SemiBold.ttf"; break;
    case Font::Seto: path = "/usr/share/fonts/truetype/seto/setofont.ttf"; break;
    case Font::Kiloji: path = "/usr/share/fonts/truetype/kiloji/kiloji.ttf"; break;
    case Font::LiberationSans: path = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"; break;
    case Font::VlGothic: path = "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf"; break;
    case Font::DejaVuSansMono: path = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"; break;
    case Font::LiberationMono: path = "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf"; break;
    case Font::IpaMincho: path = "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf"; break;
  }
  struct stat st{};
  return (path != nullptr && ::stat(path, &st) == 0) ? path : "";
}

// Owns the FreeType library and face; the face is released before the library that made it.
struct GlyphRenderer::Face {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~Face() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

// If a later step throws, the already built face_ is still destroyed, so a started library is shut
// down.
GlyphRenderer::GlyphRenderer(Font font) : face_(std::make_unique<Face>()) {
  const std::string path = font_path(font);
  if (path.empty()) throw std::runtime_error("font not installed");
  if (FT_Init_FreeType(&face_->library) != 0) throw std::runtime_error("FreeType failed to start");
  if (FT_New_Face(face_->library, path.c_str(), 0, &face_->face) != 0)
    throw std::runtime_error("cannot open font " + path);
}

GlyphRenderer::~GlyphRenderer() = default;

// Glyph index 0 is FreeType's missing glyph, so has is false for any code point the font does not
// map.
bool GlyphRenderer::has(char32_t code) const { return FT_Get_Char_Index(face_->face, code) != 0; }

GreyGlyph GlyphRenderer::render_grey(char32_t code, double points, int dpi, double slant, double shift_x,
                                     double shift_y) const {
  FT_Face f = face_->face;
  if (!has(code)) throw std::runtime_error("font has no glyph for the code point");
  // Character sizes are 26.6 fixed point, so points are multiplied by 64; the same dpi is used
  // horizontally and vertically.
  if (FT_Set_Char_Size(f, 0, static_cast<FT_F26Dot6>(std::lround(points * 64)), static_cast<FT_UInt>(dpi),
                       static_cast<FT_UInt>(dpi)) != 0)
    throw std::runtime_error("bad glyph size");
  // A 16.16 matrix whose xy term shears x by slant times y: a slant of 0.15 becomes 9830. The
  // shift is in 26.6 units.
  FT_Matrix shear{0x10000, static_cast<FT_Fixed>(std::lround(slant * 0x10000)), 0, 0x10000};
  FT_Vector delta{static_cast<FT_Pos>(std::lround(shift_x * 64)), static_cast<FT_Pos>(std::lround(shift_y * 64))};
  FT_Set_Transform(f, &shear, &delta);
  const FT_Error loaded = FT_Load_Char(f, code, FT_LOAD_RENDER | FT_LOAD_NO_BITMAP);
  if (loaded != 0) {
    // The transform is reset on this failure path too, so a later call does not inherit it.
    FT_Set_Transform(f, nullptr, nullptr);
    throw std::runtime_error("glyph failed to render");
  }
  const FT_Bitmap& b = f->glyph->bitmap;
  GreyGlyph g;
  g.width = static_cast<int>(b.width);
  g.height = static_cast<int>(b.rows);
  g.coverage.resize(static_cast<size_t>(g.width) * g.height);
  // Rows are copied through pitch, the buffer's row stride, into a tightly packed width by height
  // array.
  for (unsigned r = 0; r < b.rows; ++r)
    for (unsigned c = 0; c < b.width; ++c)
      g.coverage[static_cast<size_t>(r) * b.width + c] = b.buffer[static_cast<ptrdiff_t>(r) * b.pitch + c];
  g.left = f->glyph->bitmap_left;
  g.top = f->glyph->bitmap_top;
  // The advance is 26.6 fixed point; the shift floors it to whole pixels.
  g.advance = static_cast<int>(f->glyph->advance.x >> 6);
  // The transform belongs to the face, so it is cleared for the next call.
  FT_Set_Transform(f, nullptr, nullptr);
  return g;
}

Glyph GlyphRenderer::render(char32_t code, double points, int dpi, double slant) const {
  const GreyGlyph grey = render_grey(code, points, dpi, slant);
  Glyph g;
  g.bitmap = Bitmap(grey.width, grey.height);
  for (int r = 0; r < grey.height; ++r)
    for (int c = 0; c < grey.width; ++c)
      if (grey.at(c, r) >= 128) g.bitmap.set(c, r);
  g.left = grey.left;
  g.top = grey.top;
  g.advance = grey.advance;
  return g;
}

void for_each_digit(Font font, std::initializer_list<int> dpis, std::initializer_list<double> sizes, int max_side,
                    const std::function<void(int, const Glyph&)>& take) {
  // An absent font skips silently instead of throwing.
  if (font_path(font).empty()) return;
  GlyphRenderer r(font);
  for (int dpi : dpis)
    for (double pt : sizes)
      for (int d = 0; d < 10; ++d) {
        const Glyph g = r.render(static_cast<char32_t>(U'0' + d), pt, dpi);
        // Empty glyphs and those with a side over max_side are skipped; take receives the digit
        // and its glyph for each dpi, then each size, then digits 0 to 9.
        if (g.bitmap.width() == 0 || g.bitmap.width() > max_side || g.bitmap.height() > max_side) continue;
        take(d, g);
      }
}

}  // namespace testkit
