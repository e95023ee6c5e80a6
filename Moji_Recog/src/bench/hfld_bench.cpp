// The handwritten field cutter's speed: a 20-position field at 240 dpi, in
// cell mode and in free mode.
#include <benchmark/benchmark.h>

#include "hfset.h"

namespace {

// A fixed seed and plan, so both benchmarks cut the same drawn 20-digit field.
testkit::HandField field() {
  testkit::HandPlan p;
  p.seed = 2024;
  p.dpi = 240;
  p.text = U"31415926535897932384";
  p.skew_deg = 0.4;
  return testkit::draw_hand_field(p);
}

void cut(benchmark::State& state, bool free_mode) {
  // Static, so the field is drawn once for both modes.
  static const testkit::HandField f = field();
  auto s = gctest::make_setup(f, 20, gctest::HfCase{.categories = 0x04, .free_mode = free_mode,
                                                    .flags = kHfSplitTouching},
                              240);
  for (auto _ : state) {
    // Rebuilding the CCBs inside the timed loop gives each cut fresh input; its cost is included
    // in the time.
    gctest::build_ccbs(s->ccbs.get(), s->field);
    benchmark::DoNotOptimize(s->run());
  }
}

void BM_CellMode20(benchmark::State& state) { cut(state, false); }
void BM_FreeMode20(benchmark::State& state) { cut(state, true); }
BENCHMARK(BM_CellMode20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeMode20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
