// Labelling and the rebuilt line set of a three-line address field at
// 300 dpi (generated in the test font, groups of suffix marks at the end of
// each line).
#include <benchmark/benchmark.h>

#include <vector>

#include "recog/KanjiFP/label/label.h"
#include "recog/KanjiFP/seg/remake.h"
#include "recog/KanjiFP/tests/fieldreq.h"
#include "testkit/freefield.h"

namespace {

testkit::FreeField address_field() {
  // A seed whose layout has three written lines, each ending in a group.
  for (uint32_t seed = 1;; ++seed) {
    testkit::FreePlan p;
    p.dpi = 300;
    p.layout = testkit::FreeLayout::GroupAtEnd;
    p.seed = seed;
    testkit::FreeField f = testkit::draw_free_field(p);
    if (f.lines.size() == 3) return f;
  }
}

void BM_LabelAndRebuildLines(benchmark::State& state) {
  const testkit::FreeField g = address_field();
  const testkit::PackedImage packed = g.image.to_word_order();
  const int w = g.image.width(), h = g.image.height();
  std::vector<uint16_t> cells(static_cast<size_t>(w) * h);
  std::vector<HKANJI_LABEL> table(65535);
  std::vector<uint8_t> scratch(32768);
  loosehand::test::Field f;
  f.param = loosehand::test::committed_param();
  f.take(g);  // regions and groups as the control builds them
  for (auto _ : state) {
    HKANJI_LABELREQ r{packed.bits.data(), static_cast<uint32_t>(packed.stride / 2), cells.data(), scratch.data(),
                      scratch.size(), 0, 0, static_cast<uint16_t>(w), static_cast<uint16_t>(h), 65535, table.data()};
    const int n = freeknj_label(&r);
    f.labels().assign(table.begin(), table.begin() + n);
    EXS_REQUEST& req = f.request();
    benchmark::DoNotOptimize(Seg_remake_main(&req));
    if (f.lines().size() != 3) state.SkipWithError("the field did not give its three lines");
  }
  state.SetLabel(std::to_string(w) + "x" + std::to_string(h));
}
BENCHMARK(BM_LabelAndRebuildLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
