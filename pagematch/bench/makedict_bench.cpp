// Speed of dictionary making on the A4 application form at 200 and 400 dpi:
// the feature pass the editor runs when it opens a blank form, and the
// dictionary it makes on every save.
#include <benchmark/benchmark.h>

#include "pagematch/tests/mkfixture.h"

namespace {

pmtest::MadeDict& form(int dpi) {
  static pmtest::MadeDict d200(pmtest::app_form(200).canvas, pmtest::app_form(200).fields);
  static pmtest::MadeDict d400(pmtest::app_form(400).canvas, pmtest::app_form(400).fields);
  return dpi == 400 ? d400 : d200;
}

void BM_MakeFeatures(benchmark::State& state) {
  pmtest::MadeDict& d = form(static_cast<int>(state.range(0)));
  for (auto _ : state)
    if (TRW_FAILED(d.make_features())) state.SkipWithError("feature pass failed");
}
BENCHMARK(BM_MakeFeatures)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);

void BM_MakeDict(benchmark::State& state) {
  pmtest::MadeDict& d = form(static_cast<int>(state.range(0)));
  if (TRW_FAILED(d.make_features())) state.SkipWithError("feature pass failed");
  for (auto _ : state)
    if (TRW_FAILED(d.make_dict())) state.SkipWithError("dictionary failed");
  state.counters["blob_bytes"] = d.blob_size();
}
BENCHMARK(BM_MakeDict)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
