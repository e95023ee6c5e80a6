// Speed of image search on the A4 text-only form and the A4 application
// form at 200 and 400 dpi: making the image-search section from the inputs
// dictionary making gives it (the editor pays it on save), and searching a
// filled scan, turned by 1 degree and shifted, against the restored
// dictionary (the page API pays it per page).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "pagematch/tests/isfixture.h"

namespace {

using namespace pmtest;

IsKind kind_of(const benchmark::State& state) { return state.range(0) == 0 ? IsKind::text : IsKind::app; }

void BM_MakeImageSearchSection(benchmark::State& state) {
  const IsForm& f = is_form(kind_of(state), static_cast<int>(state.range(1)));
  if (f.windows == nullptr) {
    state.SkipWithError("no windows");
    return;
  }
  const FTR_WORK* ftr = f.made->features.ftr();
  for (auto _ : state) {
    TRW_ISDIC is{};
    const TRW_STATUS st =
        trw::TRW_mkisdic(&ftr->image_a, &is, ftr->classes, ftr->cols, ftr->rows, f.windows, &f.made->param);
    if (TRW_FAILED(st)) state.SkipWithError("section refused");
    state.counters["anchors"] = is.anchor_count;
    state.counters["triangles"] = is.tri_count;
    trw::isdic_free(&is);
  }
}
BENCHMARK(BM_MakeImageSearchSection)
    ->ArgNames({"app", "dpi"})
    ->Args({0, 200})
    ->Args({1, 200})
    ->Args({0, 400})
    ->Args({1, 400})
    ->Unit(benchmark::kMillisecond);

void BM_ImageSearchSkewedScan(benchmark::State& state) {
  const IsForm& f = is_form(kind_of(state), static_cast<int>(state.range(1)));
  RestoredBlock r(f.blob);
  if (r.status != 0) {
    state.SkipWithError("no dictionary");
    return;
  }
  const testkit::Scan s = is_scan(f, {"skew", 3, -2, 1.0, 1, 1, 0.001});
  const PageImage page = PageImage::of(s);
  TRW_PARAM p = f.made->param;
  for (auto _ : state) {
    PageImage work = page;
    PTPAIR_LIST res{};
    if (trw::TRW_isearch(&work.rec, r.dict, &res, &p) != 0) state.SkipWithError("rejected");
    state.counters["pairs"] = res.count;
  }
}
BENCHMARK(BM_ImageSearchSkewedScan)
    ->ArgNames({"app", "dpi"})
    ->Args({0, 200})
    ->Args({1, 200})
    ->Args({0, 400})
    ->Args({1, 400})
    ->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
