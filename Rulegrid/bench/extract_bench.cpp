// Extraction of the lines of a full A4 page.
#include <benchmark/benchmark.h>

#include <vector>

#include "Rulegrid/rulegrid.h"
#include "testkit/formgen.h"
#include "testkit/formscan.h"

namespace {

// Times the extraction of every line of `form`, drawn at `dpi`.
void extract_lines(benchmark::State& state, testkit::FormCanvas& form, int dpi) {
  std::vector<VEC_LINE> lines(32000);
  for (auto _ : state) {
    VEC_IMAGE img{form.bits(), form.width(), form.height(), static_cast<int32_t>(form.stride()),
                  static_cast<uint32_t>(dpi), static_cast<uint32_t>(dpi)};
    VCT_PRM prm;
    vct_prm_default(&prm, dpi);
    int count = 0;
    const uint32_t rc = ext_wakusenEx(&img, nullptr, lines.data(), &count, 32000, &prm);
    if (rc != 0) state.SkipWithError("extraction failed");
    benchmark::DoNotOptimize(count);
    state.counters["lines"] = count;
  }
}

void BM_ExtractA4(benchmark::State& state) {
  const int dpi = static_cast<int>(state.range(0));
  testkit::FormCanvas form = testkit::a4_form(dpi);
  extract_lines(state, form, dpi);
}
BENCHMARK(BM_ExtractA4)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);

// The same page as a scanner delivers it: 2 dots in 1,000 flipped, level
// (second argument 0) or turned by 0.6 degrees (6), next to the clean one.
void BM_ExtractScannedA4(benchmark::State& state) {
  const int dpi = static_cast<int>(state.range(0));
  testkit::ScanDefects d;
  d.noise = 0.002;
  d.angle_deg = static_cast<double>(state.range(1)) / 10.0;
  testkit::ScannedForm scan = testkit::scan_form(testkit::a4_form(dpi), d);
  extract_lines(state, scan.page, dpi);
}
BENCHMARK(BM_ExtractScannedA4)->Args({200, 0})->Args({200, 6})->Args({400, 0})->Args({400, 6})
    ->Unit(benchmark::kMillisecond);

// A page dense with text: many pieces per strip for the tracing to search.
void BM_ExtractA4Text(benchmark::State& state) {
  const int dpi = static_cast<int>(state.range(0));
  testkit::FormCanvas form(210.0, 297.0, dpi);
  form.grid(10, 10, {95, 95}, {277}, 3);
  for (int r = 0; r < 50; ++r) form.text_blobs(15, 15 + r * 5.4, 58, static_cast<uint32_t>(r));
  extract_lines(state, form, dpi);
}
BENCHMARK(BM_ExtractA4Text)->Arg(400)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
