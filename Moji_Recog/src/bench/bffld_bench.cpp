// The black-frame reader's speed: a 10-box comb of handwriting-style digits
// at 240 dpi, some crossing the lines, read through kurowaku_rcg (frame
// search, boxes and the erasure of the crossed frames).
#include <benchmark/benchmark.h>

#include <vector>

#include "bfset.h"

namespace {

testkit::FrameField comb() {
  testkit::FramePlan p;
  p.boxes = 10;
  p.dpi = 240;
  p.skew_deg = 0.4;
  p.seed = 2024;
  for (int i = 0; i < 10; ++i) {
    testkit::FrameSlot s{static_cast<char32_t>(U'0' + (3 * i + 1) % 10)};
    if (i % 3 == 1) s.cross = testkit::kSideBottom;
    p.slots.push_back(s);
  }
  return testkit::draw_frame_field(p);
}

void BM_Comb10At240(benchmark::State& state) {
  static const testkit::FrameField f = comb();
  auto s = gctest::make_bf_setup(f, gctest::BfCase{}, 240);
  const std::vector<uint8_t> original = s->packed.bits;
  for (auto _ : state) {
    state.PauseTiming();
    s->packed.bits = original;
    s->desc.bits = reinterpret_cast<uint16_t*>(s->packed.bits.data());
    state.ResumeTiming();
    benchmark::DoNotOptimize(s->run());
  }
}
BENCHMARK(BM_Comb10At240)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
