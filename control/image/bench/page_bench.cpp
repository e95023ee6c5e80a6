// Opening a G4 TIFF of an A4 page at 400 dpi into a page image, and turning
// that page by a quarter turn.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "control/image/cimage.h"
#include "control/image/pimg.h"
#include "testkit/bitdraw.h"
#include "testkit/formgen.h"
#include "testkit/imagefiles.h"

namespace {

// A scratch folder removed when the program ends.
struct Scratch {
  std::string folder;
  Scratch() {
    char dir[] = "/tmp/pageimage-bench.XXXXXX";
    if (mkdtemp(dir)) folder = dir;
  }
  ~Scratch() {
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
};

// The A4 form drawn once, written as a G4 TIFF in the scratch folder.
const std::string& a4_tiff() {
  static Scratch scratch;
  static const std::string path = [] {
    const std::string p = scratch.folder + "/a4-400.tif";
    testkit::FormCanvas form = testkit::a4_form(400);
    const testkit::Bitmap page =
        testkit::Bitmap::from_byte_order(form.bits(), form.stride(), form.width(), form.height());
    testkit::write_tiff_file(p, {{page, 400, 400, COMPRESSION_CCITTFAX4, true, ""}});
    return p;
  }();
  return path;
}

void BM_OpenG4A4At400(benchmark::State& state) {
  const std::string& path = a4_tiff();
  for (auto _ : state) {
    CImage* page = nullptr;
    if (!pimg_ReadImageFile(path.c_str(), "", &page)) state.SkipWithError("the page did not open");
    benchmark::DoNotOptimize(page);
    delete page;
  }
}
BENCHMARK(BM_OpenG4A4At400)->Unit(benchmark::kMillisecond);

void BM_QuarterTurnA4At400(benchmark::State& state) {
  CImage* loaded = nullptr;
  if (!pimg_ReadImageFile(a4_tiff().c_str(), "", &loaded)) {
    state.SkipWithError("the page did not open");
    return;
  }
  std::unique_ptr<CImage> page(loaded);
  for (auto _ : state) {
    if (!page->Rotate(1)) state.SkipWithError("no memory");
  }
}
BENCHMARK(BM_QuarterTurnA4At400)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
