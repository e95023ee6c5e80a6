// A whole extraction with automatic fields on the test kit's A4 form at
// 300 dpi: halftone removal, rule lines, frames, reading areas and the
// character fields made from them.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/msgbox.h"
#include "testkit/formgen.h"
#include "testkit/imagefiles.h"

namespace {

// Makes a unique folder with mkdtemp and points QUORREL_REGISTRY and QUORREL_STATE inside it, so
// the run keeps its registry and state there; the destructor removes it unless mkdtemp failed.
struct Scratch {
  std::string folder;
  Scratch() {
    char dir[] = "/tmp/sheetwright-extract-bench.XXXXXX";
    if (mkdtemp(dir)) folder = dir;
    setenv("QUORREL_REGISTRY", (folder + "/registry").c_str(), 1);
    setenv("QUORREL_STATE", (folder + "/state").c_str(), 1);
  }
  ~Scratch() {
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
};

void BM_WholeExtractionA4At300Dpi(benchmark::State& state) {
  // Static, so the folder is made once and removed when the program ends.
  static Scratch scratch;
  testkit::FormCanvas form = testkit::a4_form(300);
  const testkit::Bitmap page =
      testkit::Bitmap::from_byte_order(form.bits(), form.stride(), form.width(), form.height());
  testkit::write_tiff_file(scratch.folder + "/bench.tif", {{page, 300, 300, COMPRESSION_CCITTFAX4, true, ""}});
  // The handler answers IDOK to every message box, so none waits for a person.
  plat::SetMessageBoxHandler([](const plat::MessageBoxRequest&) { return sheetwright::IDOK; });
  sheetwright::CSheetwrightApp app;
  app.m_CommandArgs = {"-new", scratch.folder + "/bench.tif", scratch.folder + "/bench.lyt",
                       scratch.folder + "/bench.skl"};
  sheetwright::ViewHost host;
  sheetwright::CSheetwrightView view(app, host);
  view.OnInitialUpdate();
  view.m_AutoFrame.setSize = 1;
  view.m_AutoFrame.setAuto = 0;
  view.m_AutoFrame.setFld = 0;
  const sheetwright::CSize size = view.m_Image.GetImageSize();
  size_t fields = 0;
  for (auto _ : state) {
    // Untimed reset: every field and frame, reading area and name counter goes, then one
    // FL_EXTRACT frame is added over the whole image, 0,0 to cx-1,cy-1, so each round extracts
    // from the same start.
    state.PauseTiming();
    view.SelectAllFieldFrames();
    view.DeleteSelectedFields(0);
    view.DeleteSelectedFieldFrames();
    view.m_ReadAreaList.clear();
    view.ResetNameCounters();
    view.AddFrame(0, "", 0, 0, 0, 0, 0, size.cx - 1, size.cy - 1, sheetwright::FL_EXTRACT, 0, 0, 0);
    state.ResumeTiming();
    view.ExtractRegionLines();
    fields = view.m_FieldList.size();
  }
  // fields holds the last round's count; zero means the extraction made nothing.
  if (fields == 0) state.SkipWithError("no field was made");
  state.counters["fields"] = static_cast<double>(fields);
}
BENCHMARK(BM_WholeExtractionA4At300Dpi)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
