// Three filled order forms in one G4 TIFF recognised through the
// recognition control's rules (CharRecogModel over the engine link and the
// built engine program: each page copied, sent, recognised, parsed,
// numbered and rewritten). The same pages recognised in process through the
// page API are timed by the engine's own benchmark (readseer_bench), which
// is the baseline to compare with. Over the trained dictionaries; nothing
// is measured while they are not built.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "OCX/CharRecog/charrecog_model.h"
#include "OCX/CharRecog/tests/readpanel_fixtures.h"
#include "OCX/CharRecog/tests/trainedset.h"
#include "control/APIs/pgctl.h"
#include "platform/registry.h"
#include "testkit/sandbox.h"

namespace {

using readpanel_test::read_bytes;
using readpanel_test::write_bytes;

struct Pages {
  testkit::Sandbox sb;
  std::string form;
  std::string three;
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
    const std::string dir = sb.make_dir("forms");
    form = dir + "/order.lyt";
    write_bytes(form, read_bytes(ORDER_FORM));
    write_bytes(dir + "/order.skl", "");
    std::vector<readpanel_test::TiffPage> drawn;
    for (int i = 1; i <= 3 && error.empty(); ++i) {
      const std::string page = dir + "/p" + std::to_string(i) + ".tif";
      readpanel_test::TiffPage p;
      if (!readpanel_test::draw_order_page(PAGE_TOOL, page, i, "OPALITH#000" + std::to_string(i), p))
        error = "the pages are not drawn";
      drawn.push_back(p);
      pages.push_back(page);
    }
    three = dir + "/three.tif";
    if (error.empty() && !readpanel_test::write_tiff(three, drawn)) error = "the pages are not written";
  }
};

Pages& pages() {
  static Pages p;
  return p;
}

void ThreePagesThroughCharRecog(benchmark::State& state) {
  Pages& p = pages();
  if (!p.error.empty()) {
    state.SkipWithError(p.error.c_str());
    return;
  }
  readpanel::CharRecogModel model(readpanel::StartEngineLink);
  model.SetAI(0);
  if (model.Init(READSEER_PATH) != 0 || model.SetFormat(p.form.c_str()) != 0) {
    state.SkipWithError("the engine does not start");
    return;
  }
  int fired = 0;
  for (auto _ : state) {
    if (model.Recognize(p.three, 1, 0, [&](int32_t, int32_t, int32_t, int16_t) { ++fired; }) != 0) {
      state.SkipWithError("the pages were not recognised");
    }
  }
  model.Terminate();
  state.SetItemsProcessed(fired);
}

BENCHMARK(ThreePagesThroughCharRecog)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
