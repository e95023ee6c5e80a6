// Speed of a scanned page's way to its file: the post-processing of an A4
// form at 400 dpi turned by 2 degrees and specked (deskew and speck
// removal, each alone and together), and the write of a G4 TIFF page.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/globalmem.h"
#include "testkit/pagedefects.h"
#include "twainio/SCANLINK/tests/pagekit.h"
#include "twainio/SCANLINK/tests/pages.h"
#include "twainio/SCANLINK/twint.h"
#include "twainio/SCANLINK/twpage.h"

namespace {

const testkit::Bitmap& a4_page() {
  // The turned and specked form is built once, on first use, and shared by every benchmark.
  static const testkit::Bitmap page = [] {
    testkit::Bitmap p = twtest::rendered_form_page(2.0, 400);
    testkit::add_specks(p, 2000, {testkit::SpeckShape::Dot1, testkit::SpeckShape::Dot2}, 5);
    return p;
  }();
  return page;
}

// The page's DIB block, made once and copied for each run.
const std::vector<uint8_t>& a4_block() {
  static const std::vector<uint8_t> bytes = [] {
    plat::HGLOBAL dib = twtest::dib_from(a4_page(), 400);
    std::vector<uint8_t> out = twtest::block_bytes(dib);
    // The temporary DIB is freed once its bytes are copied, so only the vector remains.
    plat::GlobalFree(dib);
    return out;
  }();
  return bytes;
}

// Each run gets its own movable, zero-filled copy, because post-processing may change or replace
// the DIB. The caller frees it.
plat::HGLOBAL fresh_block() {
  const auto& bytes = a4_block();
  plat::HGLOBAL h = plat::GlobalAlloc(plat::GHND, bytes.size());
  std::memcpy(plat::GlobalLock(h), bytes.data(), bytes.size());
  plat::GlobalUnlock(h);
  return h;
}

void post_process(benchmark::State& state, bool deskew, int despeckle) {
  // The records are local and zeroed, so the three post-processing benchmarks differ only in
  // deskew and speck level.
  TwainProperty prop{};
  TwainSpec spec{};
  prop.Deskew = deskew;
  prop.Despeckle = static_cast<int16_t>(despeckle);
  spec.DespeckleSupported = 1;
  TW_IMAGELAYOUT layout{};
  TW_IMAGEINFO info{};
  for (auto _ : state) {
    // Making and freeing the block are kept out of the timing, so only post_process is measured.
    state.PauseTiming();
    TwainTransfer t{fresh_block(), &layout, &info, 0};
    uint32_t page_state = 0;
    state.ResumeTiming();
    benchmark::DoNotOptimize(scanlink::post_process(t, prop, spec, page_state));
    state.PauseTiming();
    // Frees t.hDib rather than the original handle, since post-processing may have replaced it.
    plat::GlobalFree(t.hDib);
    state.ResumeTiming();
  }
}

void BM_PostProcessA4At400Dpi(benchmark::State& state) { post_process(state, true, 2); }
void BM_DeskewA4At400Dpi(benchmark::State& state) { post_process(state, true, 0); }
void BM_SpeckRemovalA4At400Dpi(benchmark::State& state) { post_process(state, false, 2); }

void BM_G4TiffPageA4At400Dpi(benchmark::State& state) {
  plat::HGLOBAL block = fresh_block();
  auto* p = static_cast<uint8_t*>(plat::GlobalLock(block));
  scanlink::DibView dib;
  // The DIB is checked once, outside the loop; every run then writes the same view to the same
  // path.
  if (!scanlink::dib_check(p, plat::GlobalSize(block), dib)) {
    state.SkipWithError("page does not fit its block");
    return;
  }
  const std::string path = plat::state_folder() + "/bench-page.tif";
  // The shared properties are reset to zero, so the TIFF writer sees no settings left from
  // elsewhere.
  scanlink::property() = TwainProperty{};
  for (auto _ : state) benchmark::DoNotOptimize(scanlink::write_tiff_file(path.c_str(), dib, 400, 400));
  (void)plat::delete_file(path);
  plat::GlobalUnlock(block);
  plat::GlobalFree(block);
}

BENCHMARK(BM_PostProcessA4At400Dpi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeskewA4At400Dpi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpeckRemovalA4At400Dpi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G4TiffPageA4At400Dpi)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
