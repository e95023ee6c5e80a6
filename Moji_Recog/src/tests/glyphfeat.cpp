// Rendered characters through the image cut and the extractors.
#include "Moji_Recog/src/tests/glyphfeat.h"

#include <array>
#include <cstring>
#include <stdexcept>

#include "Moji_Recog/src/hfld/chrcut.h"
#include "testkit/fielddraw.h"

namespace glyphfeat {
namespace {

struct Shape {
  uint16_t kind;
  uint16_t side;
  int raw;
  int out;
};
// Maps an extractor to the CCB kind and engine value its cut uses and to the raw and output
// dimensions of its projection; any value other than Tanks or Hanks, Hkanji included, gets the
// 0x90 shape.
Shape shape(Extractor e) {
  switch (e) {
    case Extractor::Tanks: return {0x60, 48, 0, 224};
    case Extractor::Hanks: return {0xA0, 48, 176, 90};
    default: return {0x90, 64, 392, 120};
  }
}

}  // namespace

const std::vector<float>& projection(Extractor e) {
  // Built once, on the first call; the loop starts at 1, so the Tanks entry stays empty.
  static const std::array<std::vector<float>, 3> matrices = [] {
    std::array<std::vector<float>, 3> m;
    for (int k = 1; k < 3; ++k) {
      const Shape s = shape(static_cast<Extractor>(k));
      uint64_t state = 0x2545F4914F6CDD1Dull + static_cast<uint64_t>(k);
      m[k].resize(static_cast<size_t>(s.raw) * s.out);
      for (float& v : m[k]) {
        // One xorshift step per value; each matrix starts from its own seed, so every run gets the
        // same values.
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        // The remainder lies in 0..2048, so each value is a multiple of 1/1024 from -1 to 1; a
        // remainder of 1536 gives 512/1024 = 0.5.
        v = static_cast<float>(static_cast<int>(state % 2049) - 1024) / 1024.0f;
      }
    }
    return m;
  }();
  return matrices[static_cast<int>(e)];
}

Character prepare(const testkit::GlyphRenderer& renderer, char32_t code, double points, int dpi,
                  uint16_t form, Extractor extractor) {
  testkit::FieldStyle style;
  style.points = points;
  style.dpi = dpi;
  const testkit::Bitmap glyph = testkit::draw_character(renderer, code, style, 1);
  // The glyph in a field image with a margin, as segmentation leaves it.
  const int margin = 5;
  // The glyph is placed at column margin + 3 and row margin. A 30 x 40 glyph gives a 43 x 50 field
  // with ink in columns 8..37, leaving three extra blank columns on the left.
  testkit::Bitmap field(glyph.width() + 2 * margin + 3, glyph.height() + 2 * margin);
  for (int y = 0; y < glyph.height(); ++y)
    for (int x = 0; x < glyph.width(); ++x)
      if (glyph.get(x, y)) field.set(x + margin + 3, y + margin);
  return cut(field, margin + 3, margin, glyph.width(), glyph.height(), form, extractor);
}

Character cut(const testkit::Bitmap& field, int x, int y, int width, int height, uint16_t form,
              Extractor extractor) {
  const testkit::PackedImage packed = field.to_word_order();
  const Shape s = shape(extractor);
  Character c{std::make_unique<CCB>(), extractor};
  // Zeroing first means every CCB field the cut does not set starts at zero.
  std::memset(c.ccb.get(), 0, sizeof(CCB));
  c.ccb->kind = s.kind;
  c.ccb->engine = s.side;
  c.ccb->ink[0] = static_cast<uint16_t>(x);
  c.ccb->ink[1] = static_cast<uint16_t>(y);
  c.ccb->ink[2] = static_cast<uint16_t>(width);
  c.ccb->ink[3] = static_cast<uint16_t>(height);
  CHR_CUT q{c.ccb.get(), packed.bits.data(), static_cast<uint16_t>(packed.stride), form,
            static_cast<uint16_t>(packed.height)};
  if (chr_imgnml(&q) != 0) throw std::runtime_error("character cut failed");
  return c;
}

std::vector<double> features(const Character& c, int* code) {
  const Shape s = shape(c.extractor);
  FTR_REQ r{};
  // Reads the normalised box and image that chr_imgnml left in the CCB, so the character must come
  // from cut or prepare.
  r.x = c.ccb->norm_box[0];
  r.y = c.ccb->norm_box[1];
  r.width = c.ccb->norm_box[2];
  r.height = c.ccb->norm_box[3];
  r.image = c.ccb->image;
  r.row_bytes = c.ccb->image_row_bytes;
  r.raw_dimension = static_cast<uint16_t>(s.raw);
  r.out_dimension = static_cast<uint16_t>(s.out);
  r.matrix = projection(c.extractor).data();
  std::vector<double> v;
  if (c.extractor == Extractor::Tanks) {
    uint8_t bytes[224];
    r.output = bytes;
    *code = get_ftr_tanks(&r);
    // On a nonzero answer the returned vector stays empty.
    if (*code == 0) v.assign(bytes, bytes + 224);
  } else {
    std::vector<float> out(static_cast<size_t>(s.out));
    r.output = out.data();
    *code = c.extractor == Extractor::Hanks ? get_ftr_hanks(&r) : get_ftr_hkanji(&r);
    if (*code == 0) v.assign(out.begin(), out.end());
  }
  return v;
}

}  // namespace glyphfeat
