// The image control's start-up work on an A4 page at 400 dpi: loading the
// file, deskewing a page turned by half a degree, and the display bitmap of
// each of the eight zoom steps.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Sheetwright/ImageControl.h"
#include "testkit/formgen.h"
#include "testkit/formscan.h"
#include "testkit/imagefiles.h"

namespace {

// A scratch folder (also the registry store and state folder of the run),
// removed when the program ends.
struct Scratch {
  std::string folder;
  Scratch() {
    char dir[] = "/tmp/sheetwright-bench.XXXXXX";
    if (mkdtemp(dir)) folder = dir;
    setenv("QUORREL_REGISTRY", (folder + "/registry").c_str(), 1);
    setenv("QUORREL_STATE", (folder + "/state").c_str(), 1);
  }
  ~Scratch() {
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
};

const std::string& a4_tiff() {
  static Scratch scratch;
  static const std::string path = [] {
    const std::string p = scratch.folder + "/a4-400.tif";
    testkit::ScanDefects d;
    d.angle_deg = 0.5;
    const testkit::ScannedForm scan = testkit::scan_form(testkit::a4_form(400), d);
    const testkit::Bitmap page = testkit::Bitmap::from_byte_order(scan.page.data().data(), scan.page.stride(),
                                                                  scan.page.width(), scan.page.height());
    testkit::write_tiff_file(p, {{page, 400, 400, COMPRESSION_CCITTFAX4, true, ""}});
    return p;
  }();
  return path;
}

void BM_LoadA4At400(benchmark::State& state) {
  const std::string& path = a4_tiff();
  sheetwright::ImageControl ctl;
  for (auto _ : state)
    if (ctl.LoadImageFile(path.c_str()) != 0) state.SkipWithError("the page did not load");
}
BENCHMARK(BM_LoadA4At400)->Unit(benchmark::kMillisecond);

void BM_DeskewA4At400(benchmark::State& state) {
  const std::string& path = a4_tiff();
  sheetwright::ImageControl ctl;
  for (auto _ : state) {
    state.PauseTiming();
    if (ctl.LoadImageFile(path.c_str()) != 0) state.SkipWithError("the page did not load");
    state.ResumeTiming();
    if (ctl.DeskewImage(nullptr, 0) != 0) state.SkipWithError("deskew failed");
  }
}
BENCHMARK(BM_DeskewA4At400)->Unit(benchmark::kMillisecond);

void BM_ReduceA4At400(benchmark::State& state) {
  const std::string& path = a4_tiff();
  sheetwright::ImageControl ctl;
  if (ctl.LoadImageFile(path.c_str()) != 0) state.SkipWithError("the page did not load");
  ctl.SetZoomStep(static_cast<uint32_t>(state.range(0)));
  for (auto _ : state)
    if (ctl.MakeReducedImage() != 0) state.SkipWithError("no display bitmap");
}
BENCHMARK(BM_ReduceA4At400)->DenseRange(1, 8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
