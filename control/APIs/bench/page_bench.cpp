// One filled order form at 240 dpi (the recognition sample's page, drawn at
// build time: shifted, turned half a degree over a dark backing) recognised
// end to end through the exports, over the built dictionaries and the seed
// settings, under the whole form's definition of the end-to-end test: its
// sheet ID read by the fixed-pitch reader and matched, the page aligned by
// its sheet edges, the fixed-pitch amounts, the free-pitch total and
// reading, the handwritten digits, four check boxes and four round marks
// read, the post-check run and the document written. Opening and closing
// the page are not timed.
//
// The split: BM_AlignOrderPage times the run's two alignments (the sheet-ID
// pass and the full pass) on their own; the writing's share of
// BM_RecogniseOrderPage is taken between the run's own trace lines that
// bracket the document's writing (counter write_ms); field reading is what
// is left.
#include <benchmark/benchmark.h>

#include <ctime>
#include <string>

#include "Moji_Recog/src/tests/setcontext.h"
#include "control/APIs/pgctl.h"
#include "control/APIs/pgctx.h"
#include "control/match/adjadrs.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "platform/registry.h"

namespace {

// Seconds on the monotonic clock (<chrono> does not build under this
// target's Shift-JIS execution character set).
double now_seconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The library open over the sample's definition in a scratch registry that
// holds the installed dictionary set and the seed settings.
struct OrderLibrary {
  gctest::SetContext set{QUORREL_DICT_DIR};
  PGCTL_LIBRARY* block = nullptr;
  std::string error;
  std::string result;
  OrderLibrary() {
    if (!set.ok()) {
      error = set.error();
      return;
    }
    if (plat::reg_import_file(QUORREL_SEED_SETTINGS) != 0) {
      error = "the seed settings do not import";
      return;
    }
    const char* paths[] = {QUORREL_ORDER_DEF};
    block = Q4vaOpenLibrary(nullptr, 1, paths);
    if (block == nullptr) error = "the library does not open";
    result = set.root() + "/result.txt";
  }
  ~OrderLibrary() {
    if (block != nullptr) Q4vaCloseLibrary(block);
  }
  bool open_page() { return Q4vaOpenPage(block, QUORREL_ORDER_PAGE, nullptr) != 0; }
};

void BM_RecogniseOrderPage(benchmark::State& state) {
  OrderLibrary lib;
  if (!lib.error.empty()) {
    state.SkipWithError(lib.error.c_str());
    return;
  }
  // The writing is bracketed by two trace lines of the run.
  double write_start = 0;
  double write_seconds = 0;
  plat::console_attach();
  plat::console_set_sink([&](const std::string& text) {
    if (text.find("認識結果編集開始") != std::string::npos) write_start = now_seconds();
    if (text.find("認識結果編集終了") != std::string::npos)
      write_seconds += now_seconds() - write_start;
  });
  for (auto _ : state) {
    state.PauseTiming();
    if (!lib.open_page()) {
      state.SkipWithError("the page does not open");
      break;
    }
    state.ResumeTiming();
    const int ok = Q4vaRecogPage(lib.block, lib.result.c_str());
    state.PauseTiming();
    Q4vaClosePage(lib.block);
    if (!ok) {
      state.SkipWithError("the page is not recognised");
      break;
    }
    state.ResumeTiming();
  }
  plat::console_set_sink(nullptr);
  plat::console_detach();
  state.counters["write_ms"] =
      benchmark::Counter(write_seconds * 1000.0, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RecogniseOrderPage)->Unit(benchmark::kMillisecond);

// The run's two alignments of the same page: the sheet-ID pass and the full
// pass, each by the sheet edges, with the working page made afresh.
void BM_AlignOrderPage(benchmark::State& state) {
  OrderLibrary lib;
  if (!lib.error.empty()) {
    state.SkipWithError(lib.error.c_str());
    return;
  }
  if (!lib.open_page()) {
    state.SkipWithError("the page does not open");
    return;
  }
  PGCTL_CONTEXT* ctx = lib.block->context;
  auto fresh = [&] {
    ctx->work_page.reset();
    vm_free(ctx->position_grid);
    ctx->position_grid = nullptr;
  };
  int32_t slot = 0;
  // The first full pass reads the form in full; only the alignment is timed.
  if (!pgctl::adjadrs(ctx, 2, &slot)) {
    state.SkipWithError("the page is not aligned");
    return;
  }
  for (auto _ : state) {
    fresh();
    slot = 0;
    if (!pgctl::adjadrs(ctx, 1, &slot) || (fresh(), !pgctl::adjadrs(ctx, 2, &slot))) {
      state.SkipWithError("the page is not aligned");
      break;
    }
  }
  fresh();
  Q4vaClosePage(lib.block);
}
BENCHMARK(BM_AlignOrderPage)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
