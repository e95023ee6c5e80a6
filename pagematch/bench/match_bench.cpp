// Speed of matching on the A4 application form at 200 dpi: the dictionary
// made and restored once, then the filled page scanned with a small skew
// and shift matched upright and turned by two quarter turns (the page
// API's flow for a page fed upside down); and the three stages apart.
#include <benchmark/benchmark.h>

#include "pagematch/tests/matchfixture.h"
#include "testkit/scangen.h"

namespace {

const testkit::Scan& page_scan() {
  static const testkit::Scan s = pmtest::scan_of(pmtest::filled_200(), pmtest::ScanCase{"skew_shift", -2, 3, 0.5, 1, 1, 0});
  return s;
}

void BM_MakeDictionary(benchmark::State& state) {
  const testkit::AppForm& f = pmtest::app_form(200);
  for (auto _ : state) {
    pmtest::MadeDict d(f.canvas, f.fields);
    if (TRW_FAILED(d.make_features()) || TRW_FAILED(d.make_dict())) state.SkipWithError("dictionary failed");
  }
}
BENCHMARK(BM_MakeDictionary)->Unit(benchmark::kMillisecond);

void BM_Restore(benchmark::State& state) {
  const std::vector<uint8_t>& blob = pmtest::app_blob();
  for (auto _ : state) {
    pmtest::RestoredBlock r(blob);
    if (r.status != 0) state.SkipWithError("restore failed");
  }
}
BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond);

// Arg: quarter turns applied to the scan before matching.
void BM_Match(benchmark::State& state) {
  pmtest::RestoredBlock r(pmtest::app_blob());
  if (r.status != 0) state.SkipWithError("restore failed");
  const pmtest::PageImage upright = pmtest::PageImage::of(page_scan());
  TRW_IMAGE given{};
  const int turns = static_cast<int>(state.range(0));
  if (turns && TRW_image_rot90(&upright.rec, &given, turns) != 0) state.SkipWithError("turn failed");
  if (!turns) given = upright.rec;
  TRW_PARAM p = pmtest::default_param();
  p.fullrot_on = 1;
  for (auto _ : state) {
    TRW_IMAGE page = given;
    pmtest::MatchOut m;
    pmtest::run_match(&m, &page, r.dict, &p);
    if (TRW_FAILED(m.status)) state.SkipWithError("match failed");
  }
  if (turns) vm_free(given.bits);
}
BENCHMARK(BM_Match)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

// The whole flow from a blank form: make, restore, match.
void BM_MakeRestoreMatch(benchmark::State& state) {
  const testkit::AppForm& f = pmtest::app_form(200);
  const pmtest::PageImage upright = pmtest::PageImage::of(page_scan());
  TRW_PARAM p = pmtest::default_param();
  p.fullrot_on = 1;
  for (auto _ : state) {
    pmtest::MadeDict d(f.canvas, f.fields);
    d.make_features();
    d.make_dict();
    TRW_DICT* dict = nullptr;
    if (d.blob.p == nullptr || trw_restrdict(d.blob.p, &dict) != 0) state.SkipWithError("restore failed");
    TRW_IMAGE page = upright.rec;
    pmtest::MatchOut m;
    pmtest::run_match(&m, &page, dict, &p);
    if (TRW_FAILED(m.status)) state.SkipWithError("match failed");
    vm_free(dict);
  }
}
BENCHMARK(BM_MakeRestoreMatch)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
