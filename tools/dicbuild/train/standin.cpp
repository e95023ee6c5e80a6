// Stand-in samples drawn with testkit's renderer.
#include "tools/dicbuild/train/standin.h"

#include <memory>

#include "platform/text.h"
#include "testkit/fielddraw.h"
#include "testkit/glyph.h"

namespace dicbuild {
namespace {

// A small generator of its own (no library distributions: the same values
// on every platform).
struct Rng {
  uint64_t s;
  explicit Rng(uint64_t seed) : s(0x9E3779B97F4A7C15ull ^ (seed * 0xD1B54A32D192ED03ull)) {}
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    // Each step shifts and XORs the 64-bit state, then returns its bits 11 to 42.
    return static_cast<uint32_t>(s >> 11);
  }
  // next() % 2001 runs from 0 to 2000, so the result runs from -1.0 to 1.0 in steps of 0.001; 1500
  // gives 0.5.
  double unit() { return (next() % 2001) / 1000.0 - 1.0; }
};

// The bitmap grown by one pixel to the right and below: a wider pen.
testkit::Bitmap thicken(const testkit::Bitmap& b) {
  // Each ink pixel becomes a 2×2 block, and the extra column and row keep x + 1 and y + 1 inside
  // the bitmap.
  testkit::Bitmap out(b.width() + 1, b.height() + 1);
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x)
      if (b.get(x, y)) out.set(x, y), out.set(x + 1, y), out.set(x, y + 1), out.set(x + 1, y + 1);
  return out;
}

}  // namespace

char32_t code_point(uint16_t sjis) {
  std::string text;
  if (sjis > 0xFF) text.push_back(static_cast<char>(sjis >> 8));
  text.push_back(static_cast<char>(sjis & 0xFF));
  std::u16string u;
  // Two-byte codes go high byte first, and 0x00XX becomes one byte; only a single UTF-16 unit
  // counts, so characters beyond the Basic Multilingual Plane also give 0.
  if (!plat::sjis_to_utf16(text, u) || u.size() != 1) return 0;
  return u[0];
}

std::vector<Sample> standin_samples(const SampleRequest& request) {
  using testkit::Font;
  const bool printed = request.kind == SampleKind::kPrintedAnk;
  // Training and validation fonts, then the held-out font.
  const std::vector<Font> fonts = printed ? std::vector<Font>{Font::OcrB, Font::DejaVuSans, Font::IpaGothic}
                                          : std::vector<Font>{Font::DejaVuSans, Font::IpaGothic};
  const Font held_out = Font::IpaexMincho;
  std::vector<std::unique_ptr<testkit::GlyphRenderer>> renderers;
  for (Font f : fonts) renderers.push_back(std::make_unique<testkit::GlyphRenderer>(f));
  testkit::GlyphRenderer held(held_out);
  std::vector<Sample> out;
  Rng rng(request.seed);
  for (uint16_t cls : request.classes) {
    const char32_t cp = code_point(cls);
    if (cp == 0) continue;
    for (int dpi : request.dpis) {
      for (int split = 0; split < 3; ++split) {
        // Training gets per_class drawings, and validation and held-out get half of that but at
        // least one: per_class 5 gives 5, 2 and 2.
        const int n = split == 0 ? request.per_class : std::max(1, request.per_class / 2);
        for (int i = 0; i < n; ++i) {
          // Training and validation cycle through the fonts by i; the held-out split always uses
          // the held-out font, so a class that font lacks gets no held-out samples.
          const testkit::GlyphRenderer* r = split == 2 ? &held : renderers[static_cast<size_t>(i) % renderers.size()].get();
          if (!r->has(cp)) continue;
          testkit::FieldStyle st;
          st.dpi = dpi;
          // Character heights of forms: about 3 to 6 mm.
          st.points = (request.kind == SampleKind::kKanji ? 12.0 : 10.0) + 3.0 * rng.unit();
          // Sizes are 12 ± 3 points for kanji and 10 ± 3 otherwise; handwriting elasticity scales
          // with dpi, so at 300 dpi it spans 0.75 to 2.25.
          if (!printed) {
            st.slant = 0.25 * rng.unit();
            st.elastic = (1.0 + 0.5 * rng.unit()) * dpi / 200.0;
          } else {
            st.elastic = 0.3 * (1.0 + rng.unit());
          }
          testkit::Bitmap b = testkit::draw_character(*r, cp, st, rng.next());
          if (!printed && rng.next() % 2 == 0) b = thicken(b);
          // A drawing with no ink is dropped, so a split can end with fewer than n samples.
          if (testkit::ink_box(b).width == 0) continue;
          Sample s;
          s.sjis = cls;
          s.kind = request.kind;
          // The loop index becomes the split, so 0, 1 and 2 must be Split's training, validation
          // and held-out values.
          s.split = static_cast<Split>(split);
          s.source = split == 2 ? "standin-heldout" : "standin";
          s.dpi = dpi;
          s.image = std::move(b);
          out.push_back(std::move(s));
        }
      }
    }
  }
  return out;
}

}  // namespace dicbuild
