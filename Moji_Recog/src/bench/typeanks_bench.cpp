// The printed ANK reader's speed: a 20-character OCR-B field at 240 dpi,
// cut and read against the TB pattern dictionary.
#include <benchmark/benchmark.h>

#include "tafield.h"

namespace {

void BM_Ocrb20(benchmark::State& state) {
  testkit::PrintStyle s = gctest::tb_style(240);
  s.cells = 20;
  s.skew_degrees = 0.3;
  s.specks = 2;
  const testkit::PrintedField f = testkit::draw_printed_field(U"AB12CD34EF56GH78-9.0", 0, s);
  auto t = gctest::make_ta_field(f, 20, gctest::tb_payload(240), gctest::TaCase{0, 0}, 240);
  for (auto _ : state) {
    state.PauseTiming();
    uint16_t extra = 0;
    setup_ccb(t->ccbs.get(), &t->field, nullptr, 0, &extra);
    state.ResumeTiming();
    benchmark::DoNotOptimize(t->run());
  }
}
BENCHMARK(BM_Ocrb20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
