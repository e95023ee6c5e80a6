// The contour matcher's speed per character: Kiloji digits at 240 dpi,
// each asked with a confusable digit at an equal score, against models of
// the digits drawn in three other fonts, with the parameters the
// dictionary builder chooses.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Moji_Recog/src/dicwrite.h"
#include "Moji_Recog/src/taiou/dpmain.h"
#include "testkit/glyph.h"

namespace {

using namespace glyphcore;

// Eight parameters that go both to dp_analyse for the models and into each request; only element 4
// is also passed to dp_describe.
constexpr uint8_t kParams[8] = {150, 6, 8, 3, 4, 20, 0, 4};

struct Drawn {
  uint8_t code;
  int w, h;
  std::vector<uint8_t> bits;
};

Drawn draw(testkit::Font font, int digit, int dpi, double size) {
  testkit::GlyphRenderer r(font);
  const testkit::Glyph g = r.render(static_cast<char32_t>(U'0' + digit), size, dpi);
  // The code is the EBCDIC digit 0xF0 + digit, and the image buffer is a fixed 512 zeroed bytes,
  // the image_size every request announces, so the copy below truncates any larger packed glyph.
  Drawn d{static_cast<uint8_t>(0xF0 + digit), g.bitmap.width(), g.bitmap.height(), std::vector<uint8_t>(512, 0)};
  const testkit::PackedImage p = g.bitmap.to_word_order(6);
  std::memcpy(d.bits.data(), p.bits.data(), std::min<size_t>(p.bits.size(), d.bits.size()));
  return d;
}

void BM_DpMainDigit(benchmark::State& state) {
  auto work = std::make_unique<DpWork>();
  std::vector<dicw::DpModel> models;
  // Thirty candidate models (three fonts by ten digits at 200 dpi, 13 pt), but only the drawings
  // dp_analyse accepts become models.
  for (testkit::Font f : {testkit::Font::Seto, testkit::Font::DejaVuSans, testkit::Font::IpaGothic})
    for (int d = 0; d < 10; ++d) {
      const Drawn x = draw(f, d, 200, 13.0);
      if (dp_analyse(x.bits.data(), 6, 0, 0, x.w, x.h, kParams, work.get()))
        models.push_back(dp_describe(*work, x.code, kParams[4]));
    }
  const std::vector<uint8_t> a6 = dicw::dp_models_bytes(models);
  std::vector<Drawn> chars;
  for (int d = 0; d < 10; ++d) chars.push_back(draw(testkit::Font::Kiloji, d, 240, 11.0));
  // With no model written there is nothing to match against, so the run is skipped rather than
  // timed.
  if (a6.empty() || chars.empty()) {
    state.SkipWithError("the fonts are not installed");
    return;
  }
  // The confusable partner of each digit: for 3 the partner is 8, so the request lists 0xF8 beside
  // 0xF3.
  constexpr int kOther[10] = {6, 7, 3, 8, 9, 6, 5, 1, 0, 8};
  size_t i = 0;
  for (auto _ : state) {
    const Drawn& c = chars[i++ % chars.size()];
    DpRequest r;
    r.work_size = kDpWorkAnnounced;
    r.work = work.get();
    r.models = a6.data();
    r.models_size = a6.size();
    r.image = c.bits.data();
    r.row_bytes = 6;
    r.image_size = 512;
    // The partner comes first and the true digit second, both at score 100, so neither order nor
    // score settles the answer and the matcher must decide.
    r.codes[0] = static_cast<uint8_t>(0xF0 + kOther[c.code - 0xF0]);
    r.codes[1] = c.code;
    r.scores[0] = r.scores[1] = 100;
    // Glyph sizes are cast to uint8_t, so a box wider or taller than 255 pixels would wrap.
    r.box[0] = static_cast<uint8_t>(c.w);
    r.box[1] = static_cast<uint8_t>(c.h);
    std::memcpy(r.params, kParams, sizeof kParams);
    benchmark::DoNotOptimize(dp_main(&r));
  }
}
BENCHMARK(BM_DpMainDigit)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
