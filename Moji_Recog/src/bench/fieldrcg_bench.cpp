// The field driver's speed per field, over the built dictionary set: a
// 20-digit printed OCR-B field at 300 dpi (cut by the handwritten cutter,
// read by the printed classifier), the same at 240 dpi through the own
// printed cutter, and a 10-digit handwriting-style field at 240 dpi.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "Moji_Recog/src/fieldrcg.h"
#include "Moji_Recog/src/tests/fieldpage.h"
#include "Moji_Recog/src/tests/setcontext.h"

namespace {

gctest::SetContext& set() {
  static gctest::SetContext s(QUORREL_DICT_DIR);
  return s;
}

gctest::PageField printed(const char* attribute, const char* type) {
  gctest::PageField f;
  f.text = U"31415926535897932384";
  f.record.attribute = attribute;
  f.record.rect_type = type;
  f.skew_degrees = 0.3;
  f.specks = 4;
  f.seed = 11;
  return f;
}

void read_field(benchmark::State& state, const gctest::PageField& field, int dpi) {
  if (!set().ok()) {
    state.SkipWithError(set().error().c_str());
    return;
  }
  auto page = gctest::make_page({field}, dpi);
  uint32_t answer = 0;
  for (auto _ : state) {
    state.PauseTiming();
    page->reset();
    state.ResumeTiming();
    answer = field_rcg_cntl(page->list.data(), set().dic(), page->ccbs.get(), page->results(), page->result_bytes,
                            nullptr);
    benchmark::DoNotOptimize(answer);
  }
  state.counters["answer"] = answer;
  state.SetLabel(page->read(0).text);
}

void BM_PrintedDigits300(benchmark::State& state) {
  gctest::PageField f = printed("PRINT_ANK_O", "FREE_PRINT_ANK");
  f.points = 9;
  read_field(state, f, 300);
}
BENCHMARK(BM_PrintedDigits300)->Unit(benchmark::kMillisecond);

void BM_PrintedDigits240OwnCutter(benchmark::State& state) {
  read_field(state, printed("PRINT_ANK_B", "FIX_PRINT_ANK"), 240);
}
BENCHMARK(BM_PrintedDigits240OwnCutter)->Unit(benchmark::kMillisecond);

void BM_HandwrittenDigits240(benchmark::State& state) {
  gctest::PageField f;
  f.writer = gctest::Writer::Handwritten;
  f.text = U"8675309214";
  f.record.attribute = "HAND_ANK";
  f.record.rect_type = "FIX_HAND_ANK";
  f.seed = 5;
  read_field(state, f, 240);
}
BENCHMARK(BM_HandwrittenDigits240)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
