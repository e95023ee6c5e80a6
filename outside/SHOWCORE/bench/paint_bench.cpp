// Expanding an A4 page at 400 dpi (G4 TIFF) and painting it as the image
// view does: fitted into a window, and a window's worth at 100 %.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "outside/SHOWCORE/showcore.h"
#include "platform/files.h"
#include "testkit/bitdraw.h"
#include "testkit/formgen.h"
#include "testkit/imagefiles.h"

namespace {

// The page file, written once into a folder of its own.
const std::string& a4_page() {
  static const std::string path = [] {
    std::string dir = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/showcore-bench-XXXXXX";
    if (mkdtemp(dir.data()) == nullptr) return std::string();
    testkit::FormCanvas form = testkit::a4_form(400);
    const testkit::Bitmap page =
        testkit::Bitmap::from_byte_order(form.bits(), form.stride(), form.width(), form.height());
    const std::string file = dir + "/a4.tif";
    if (!testkit::write_tiff_file(file, {testkit::TiffPage{page, 400, 400, COMPRESSION_CCITTFAX4, true, ""}})) {
      return std::string();
    }
    std::atexit([] {
      const std::string f = a4_page();
      (void)plat::delete_file(f);
      (void)rmdir(f.substr(0, f.rfind('/')).c_str());
    });
    return file;
  }();
  return path;
}

void* expand() {
  void* handle = nullptr;
  if (ts_start(const_cast<char*>(a4_page().c_str()), &handle) != 0) return nullptr;
  return handle;
}

void BM_ExpandA4(benchmark::State& state) {
  for (auto _ : state) {
    void* handle = expand();
    if (handle == nullptr) state.SkipWithError("expansion failed");
    ts_end(handle);
  }
}
BENCHMARK(BM_ExpandA4)->Unit(benchmark::kMillisecond);

// Paints a window of `w` x `h` dots: fitted (zoom 0) or at the zoom given.
void BM_PaintA4(benchmark::State& state) {
  void* handle = expand();
  if (handle == nullptr) {
    state.SkipWithError("expansion failed");
    return;
  }
  const int32_t w = 800, h = 1000;
  const int32_t percent = static_cast<int32_t>(state.range(0));
  PAINTZOOM natural{0, 0};
  POINT size{};
  ts_ScrollRanges(handle, &natural, &size);
  PAINTZOOM zoom = percent == 0 ? PAINTZOOM{w * 100 / size.x, h * 100 / size.y} : PAINTZOOM{percent, percent};
  std::vector<uint8_t> bits(static_cast<size_t>((w + 7) / 8) * h);
  TS_RASTER raster{bits.data(), w, h, static_cast<size_t>((w + 7) / 8)};
  // The middle of the page, as a scrolled view shows it.
  const int32_t sx = percent == 0 ? 0 : size.x * zoom.x / 200 - w / 2;
  const int32_t sy = percent == 0 ? 0 : size.y * zoom.y / 200 - h / 2;
  RECT area{sx, sy, sx + w, sy + h};
  RECT bounds{0, 0, w, h};
  for (auto _ : state) {
    if (ts_prints(nullptr, &raster, handle, &area, &bounds, 0, &zoom) != 0) state.SkipWithError("painting failed");
    benchmark::DoNotOptimize(bits.data());
  }
  ts_end(handle);
}
BENCHMARK(BM_PaintA4)->Arg(0)->Arg(100)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
