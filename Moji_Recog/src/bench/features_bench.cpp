// Feature extraction per character for each extractor, on rendered
// characters already cut into their CCBs, and the cut plus extraction.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Moji_Recog/src/tests/glyphfeat.h"

namespace {

using glyphfeat::Extractor;
using testkit::Font;

// A benchmark set: the font to render, the characters to read, and the extractor that reads them.
struct Set {
  Font font;
  std::u32string codes;
  Extractor extractor;
};

// Set 0 is OCR-B digits and letters for Tanks, set 1 digits and katakana for Hanks, and any other
// value kanji for Hkanji.
Set set_of(int which) {
  switch (which) {
    case 0: return {Font::OcrB, U"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", Extractor::Tanks};
    case 1: return {Font::DejaVuSans, U"0123456789アイウカキクサシタツ", Extractor::Hanks};
    default: return {Font::IpaGothic, U"日本人大中小山川田木林森上下年月火水金土", Extractor::Hkanji};
  }
}
const char* const kNames[] = {"get_ftr_tanks", "get_ftr_hanks", "get_ftr_hkanji"};

// state.range(0): extractor; range(1): dpi; range(2): image form.
void BM_Features(benchmark::State& state) {
  const Set s = set_of(static_cast<int>(state.range(0)));
  // The Hanks set is rendered in IPA Gothic rather than the DejaVu Sans its Set names;
  // BM_CutAndFeatures makes the same substitution.
  const Font font = s.extractor == Extractor::Hanks ? Font::IpaGothic : s.font;
  testkit::GlyphRenderer renderer(font);
  std::vector<glyphfeat::Character> chars;
  // Rendering and cutting happen before the timed loop at 14 pt, with dpi from range(1) and image
  // form from range(2), so only extraction is timed.
  for (char32_t c : s.codes)
    chars.push_back(glyphfeat::prepare(renderer, c, 14.0, static_cast<int>(state.range(1)),
                                       static_cast<uint16_t>(state.range(2)), s.extractor));
  size_t k = 0;
  for (auto _ : state) {
    int rc = 0;
    benchmark::DoNotOptimize(glyphfeat::features(chars[k], &rc));
    if (rc != 0) state.SkipWithError("extraction failed");
    k = (k + 1) % chars.size();
  }
  state.SetLabel(kNames[state.range(0)]);
  state.SetItemsProcessed(state.iterations());
}
// Three extractors by two resolutions by two image forms, which gives twelve runs.
BENCHMARK(BM_Features)->ArgsProduct({{0, 1, 2}, {200, 400}, {2, 4}})->ArgNames({"ex", "dpi", "form"});

// The cut from the field image (normalised) and the extraction together.
void BM_CutAndFeatures(benchmark::State& state) {
  const Set s = set_of(static_cast<int>(state.range(0)));
  testkit::GlyphRenderer renderer(s.extractor == Extractor::Hanks ? Font::IpaGothic : s.font);
  size_t k = 0;
  for (auto _ : state) {
    // Only choosing the next character is paused, so the time covers rendering, cutting and
    // extraction at 240 dpi and form 4; the return code is not checked here.
    state.PauseTiming();
    const char32_t code = s.codes[k];
    k = (k + 1) % s.codes.size();
    state.ResumeTiming();
    const glyphfeat::Character c = glyphfeat::prepare(renderer, code, 14.0, 240, 4, s.extractor);
    int rc = 0;
    benchmark::DoNotOptimize(glyphfeat::features(c, &rc));
  }
  state.SetLabel(std::string(kNames[state.range(0)]) + " with rendering and cut");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CutAndFeatures)->DenseRange(0, 2)->ArgName("ex");

}  // namespace

BENCHMARK_MAIN();
