// The printed segmenter inside one black frame: a 10-character OCR-B field
// at 240 dpi read through kurowaku_rcg (pre-pass, frame search, erasure,
// final pass and both classification rounds). A decider that reads the
// CCB's box stands in for the dictionaries, so the figure is the cutting's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Moji_Recog/src/toku/toku.h"
#include "bfset.h"

namespace {

using namespace glyphcore;

uint32_t decide(const TK_CHAR_ARGS& a, int) {
  for (int k = 0; k < a.characters; ++k) {
    CCB& c = a.ccbs[k];
    if (tk_route(c) <= 0) continue;
    c.state |= kCcbDecided;
    c.decided[0] = {0xF0, 100};
    c.decided[1] = {0x40, 900};
    c.decided_count = 2;
  }
  return 0;
}

std::unique_ptr<gctest::BfSetup> field(uint16_t spacing) {
  testkit::FramePlan p;
  p.layout = testkit::FrameLayout::OneFrame;
  p.font = testkit::Font::OcrB;
  p.dpi = 240;
  p.boxes = 10;
  p.box_mm_w = 2.6;
  p.box_mm_h = 5.0;
  p.glyph_fill = 0.6;
  p.seed = 2026;
  for (int i = 0; i < 10; ++i) p.slots.push_back(testkit::FrameSlot{static_cast<char32_t>(U'0' + (7 * i + 3) % 10)});
  gctest::BfCase bc;
  bc.kind = 0x62;
  bc.cut_state = 0x80;
  bc.positions = 10;
  auto s = gctest::make_bf_setup(testkit::draw_frame_field(p), bc, 240);
  gctest::set_nominal_size(*s);
  for (int k = 0; k < s->count; ++k) {
    CCB& c = s->ccbs[static_cast<size_t>(k)];
    c.cut_flags = static_cast<uint16_t>((c.cut_flags & ~0x9Fu) | 1u | spacing);
    if (spacing == 0x1C) c.mode |= kModeDictionary;
  }
  return s;
}

void BM_Framed10At240(benchmark::State& state) {
  set_tk_classify(decide);
  const auto spacing = static_cast<uint16_t>(state.range(0));
  auto s = field(spacing);
  const std::vector<uint8_t> original = s->packed.bits;
  const std::unique_ptr<CCB[]> ccbs(new CCB[static_cast<size_t>(s->count)]);
  std::copy(s->ccbs.get(), s->ccbs.get() + s->count, ccbs.get());
  for (auto _ : state) {
    state.PauseTiming();
    s->packed.bits = original;
    s->desc.bits = reinterpret_cast<uint16_t*>(s->packed.bits.data());
    std::copy(ccbs.get(), ccbs.get() + s->count, s->ccbs.get());
    state.ResumeTiming();
    benchmark::DoNotOptimize(s->run());
  }
  set_tk_classify(nullptr);
}
// Spacing 0 (route 1, one kind per round) and 0x1C (route 3, two kinds).
BENCHMARK(BM_Framed10At240)->Arg(0)->Arg(0x1C)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
