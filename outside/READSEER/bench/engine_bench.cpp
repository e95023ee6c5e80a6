// Three filled order forms recognised by READSEER over the engine link (the
// engine started once, each page SETSCNR, SETIMG and STARTRCG), against the
// same three pages recognised in process through the page API (one library
// open, each page opened from its file and recognised). Over the trained
// dictionaries; nothing is measured while they are not built.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "OCX/CharRecog/link/enginelink.h"
#include "OCX/CharRecog/tests/trainedset.h"
#include "control/APIs/pgctl.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "testkit/sandbox.h"

namespace {

struct Pages {
  testkit::Sandbox sb;
  std::vector<std::string> pages;
  std::string error;
  Pages() {
    if (!readpanel_test::trained_set_built(QUORREL_DICT_DIR)) {
      error = "the trained dictionaries are not built";
      return;
    }
    error = readpanel_test::install_trained_set(QUORREL_DICT_DIR, SEED_SETTINGS, sb.root());
    const uint32_t product = 2;
    (void)plat::reg_set_value(HKEY_LOCAL_MACHINE, plat::kFamilyKey, "ProductCode", REG_DWORD, &product, 4);
    // The page program prints what it drew; the benchmark's table stays
    // alone on standard output.
    std::fflush(stdout);
    const int kept = dup(1);
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet >= 0) dup2(quiet, 1);
    for (int i = 1; i <= 3 && error.empty(); ++i) {
      const std::string page = sb.root() + "/p" + std::to_string(i) + ".tif";
      uint32_t code = 1;
      if (plat::start_process(PAGE_TOOL, {page, "--page", std::to_string(i)}, true, &code) != 0 || code != 0)
        error = "the pages are not drawn";
      pages.push_back(page);
    }
    if (kept >= 0) {
      dup2(kept, 1);
      close(kept);
    }
    if (quiet >= 0) close(quiet);
  }
};

Pages& pages() {
  static Pages p;
  return p;
}

void ThreePagesThroughTheEngine(benchmark::State& state) {
  Pages& p = pages();
  if (!p.error.empty()) {
    state.SkipWithError(p.error.c_str());
    return;
  }
  readpanel::EngineLink link;
  if (link.Open(READSEER_PATH) != 0 || link.SendFormats(std::vector<std::string>{ORDER_FORM}) != 0) {
    state.SkipWithError("the engine does not start");
    return;
  }
  const std::string result = p.sb.root() + "/engine.NOT";
  for (auto _ : state) {
    for (const std::string& page : p.pages) {
      link.SendImage(page.c_str());
      if (link.StartRecognition(result.c_str()) != 0) state.SkipWithError("a page was not recognised");
    }
  }
  link.Close();
  state.SetItemsProcessed(state.iterations() * 3);
}

void ThreePagesInProcess(benchmark::State& state) {
  Pages& p = pages();
  if (!p.error.empty()) {
    state.SkipWithError(p.error.c_str());
    return;
  }
  const char* form = ORDER_FORM;
  PGCTL_LIBRARY* block = Q4vaOpenLibrary(nullptr, 1, &form);
  if (block == nullptr) {
    state.SkipWithError("the library does not open");
    return;
  }
  const std::string result = p.sb.root() + "/in-process.NOT";
  for (auto _ : state) {
    for (const std::string& page : p.pages) {
      Q4vaOpenPage(block, page.c_str(), nullptr);
      if (!Q4vaRecogPage(block, result.c_str())) state.SkipWithError("a page was not recognised");
      Q4vaClosePage(block);
    }
  }
  Q4vaCloseLibrary(block);
  state.SetItemsProcessed(state.iterations() * 3);
}

BENCHMARK(ThreePagesThroughTheEngine)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ThreePagesInProcess)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
