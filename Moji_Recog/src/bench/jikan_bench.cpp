// The jikan segmenter's speed: a 12-character amount at 240 dpi with one
// touching pair, read through a copy of the driver's loop with the oracle
// in place of the classifier, so that the time is the cutter's own.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "jkset.h"

namespace {

void BM_JikanAmount12At240(benchmark::State& state) {
  testkit::JikanPlan p;
  p.text = U"1,234,567.89";
  p.dpi = 240;
  p.font = testkit::Font::DejaVuSans;
  p.touch = {6};
  static const testkit::JikanField f = testkit::draw_jikan_field(p);
  auto s = gctest::make_jikan(f, 14, 0x07, 240);
  const std::vector<uint8_t> original = s->pristine;
  for (auto _ : state) {
    std::memcpy(s->hf->packed.bits.data(), original.data(), original.size());
    uint16_t carried = 0;
    const int rc = gctest::run_jikan(*s, 0, carried,
                                     [&s](CCB* ccbs, int count) { gctest::oracle_decide(s->field, ccbs, count); });
    benchmark::DoNotOptimize(rc);
  }
}
BENCHMARK(BM_JikanAmount12At240)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
