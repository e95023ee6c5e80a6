// Speed of line matching on the A4 application form at 200 dpi: making the
// form's line dictionary (the editor pays it on save) and matching a filled
// scan, turned by 1 degree and shifted, against it (the page API pays it per
// page when the form is matched by its lines).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "pagematch/tests/linefixture.h"

namespace {

using namespace pmtest;

void BM_MakeLineDic(benchmark::State& state) {
  const testkit::FormCanvas& form = app_form_200().canvas;
  const TRW_PARAM p = default_param();
  for (auto _ : state) {
    PageImage img = PageImage::of(form);
    TRW_LINEDIC ld{};
    if (TRW_mk_linedic(&img.rec, &ld, 2, 200, 0.02, 0.01, &p) != 0) state.SkipWithError("dictionary refused");
    state.counters["lines"] = ld.line_count;
    state.counters["labels"] = ld.label_count;
    trw::linedic_free(&ld);
  }
}
BENCHMARK(BM_MakeLineDic)->Unit(benchmark::kMillisecond);

void BM_LineMatchSkewedScan(benchmark::State& state) {
  LineDict d;
  make_dict(app_form_200().canvas, &d);
  if (d.status != 0) std::abort();
  const testkit::Scan s = scan_of(filled_200(), {"skew", 3, -2, 1.0, 1, 1, 0.001});
  const PageImage page = PageImage::of(s);
  const TRW_PARAM p = default_param();
  for (auto _ : state) {
    PageImage work = page;
    PTPAIR_LIST r{};
    if (trw::TRW_linematch(&work.rec, d.view(), &r, 2, 200, nullptr, &p) != 0) state.SkipWithError("rejected");
    state.counters["pairs"] = r.count;
  }
}
BENCHMARK(BM_LineMatchSkewedScan)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
