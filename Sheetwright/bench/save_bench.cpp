// Saving an A4 edge-method form at 300 dpi: the sheet edges searched on the
// work copy, the definition checked and written, the dictionary's
// placeholder written, and the temporaries renamed over the final files.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/msgbox.h"
#include "Sheetwright/profile.h"
#include "testkit/formgen.h"
#include "testkit/imagefiles.h"
#include "testkit/scangen.h"

namespace {

// A scratch folder (also the registry store and state folder of the run),
// removed when the program ends.
struct Scratch {
  std::string folder;
  Scratch() {
    char dir[] = "/tmp/sheetwright-save-bench.XXXXXX";
    if (mkdtemp(dir)) folder = dir;
    setenv("QUORREL_REGISTRY", (folder + "/registry").c_str(), 1);
    setenv("QUORREL_STATE", (folder + "/state").c_str(), 1);
  }
  ~Scratch() {
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
};

void BM_SaveA4EdgeFormAt300(benchmark::State& state) {
  static Scratch scratch;
  const std::string tif = scratch.folder + "/a4.tif";
  // The printed A4 form on a sheet turned by a third of a degree over a
  // dark backing.
  testkit::FormCanvas form = testkit::a4_form(300);
  testkit::ScanPlan plan;
  testkit::set_content(plan, form.bits(), form.stride(), form.width(), form.height(), 300);
  plan.dpi_x = plan.dpi_y = 300;
  plan.corner_x_mm = plan.corner_y_mm = 8;
  plan.image_w_mm = 226;
  plan.image_h_mm = 313;
  plan.backing = true;
  plan.angle_deg = 0.3;
  const testkit::Scan scan = testkit::render_scan(plan);
  testkit::write_tiff_file(tif, {{scan.image, 300, 300, COMPRESSION_CCITTFAX4, true, ""}});

  plat::SetMessageBoxHandler([](const plat::MessageBoxRequest&) { return sheetwright::IDYES; });
  sheetwright::WriteProfileInt("Image Control", "Katamuki", 0);
  sheetwright::CSheetwrightApp app;
  app.m_CommandArgs = {"-new", tif, scratch.folder + "/a4.lyt", scratch.folder + "/a4.skl"};
  sheetwright::ViewHost host;
  sheetwright::CSheetwrightView view(app, host);
  view.OnInitialUpdate();
  CTBFMT_FSHT* fsht = nullptr;
  CTBFMT_FIELD* field = nullptr;
  uint32_t no = 0;
  const RECT_POINT rect{600, 900, 1400, 1000};
  if (view.m_Head.head_fsht_creat(2, 2, &fsht) != 0 || view.m_Head.head_field_creat("F1", 0, 1, 1, &field, &no) != 0 ||
      field->fld_Put_attr(1) != 0 || field->fld_rect_creat(&rect, 1, 1, 1, nullptr, nullptr) != 0) {
    state.SkipWithError("the model refused the form");
    return;
  }
  // Every later save is of an existing definition: the image is written
  // once.
  if (view.SaveDefinition(1) != 1) {
    state.SkipWithError("the first save failed");
    return;
  }
  app.m_bExisting = 1;
  for (auto _ : state) {
    // A stored edge record would be reused: each save searches again.
    view.m_Head.head_extr_delete();
    if (view.SaveDefinition(1) != 1) {
      state.SkipWithError("the save failed");
      break;
    }
  }
  view.Shutdown();
  plat::SetMessageBoxHandler(nullptr);
}
BENCHMARK(BM_SaveA4EdgeFormAt300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
