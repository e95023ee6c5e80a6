// Speed of the page-sized image operations on an A4 form at 200 dpi: a grid
// of frame lines with text-like specks, the kind of page the matcher turns,
// reduces and cleans.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "pagematch/reform/imgfilter.h"
#include "platform/bitimage.h"
#include "platform/memory.h"
#include "pagematch/trw.h"

namespace {

// rec.bits points into buf, so a copied Page must be pointed at its own buffer again.
struct Page {
  std::vector<uint8_t> buf;
  TRW_IMAGE rec{};
};

// Draws 18 lines along x (y = 100 to 2140, every 120 rows) and 5 along y (x = 100 to 1300, every
// 300 columns). It then sets 200000 random pixels from a fixed seed, so every run gets the same
// page.
Page make_page() {
  Page p;
  const int w = 1654, h = 2339;
  const size_t stride = plat::bits::dword_aligned_stride(w);
  p.buf.assign(stride * h, 0);
  for (int y = 100; y < h - 100; y += 120)
    for (int x = 100; x < w - 100; ++x) plat::bits::set_b(p.buf.data(), stride, x, y, true);
  for (int x = 100; x < w - 100; x += 300)
    for (int y = 100; y < h - 100; ++y) plat::bits::set_b(p.buf.data(), stride, x, y, true);
  std::mt19937 rng(5);
  for (int i = 0; i < 200000; ++i) plat::bits::set_b(p.buf.data(), stride, static_cast<int>(rng() % w), static_cast<int>(rng() % h), true);
  p.rec = TRW_IMAGE{p.buf.data(), w, h, static_cast<int32_t>(stride), 200, 200};
  return p;
}

void BM_Rot90(benchmark::State& state) {
  Page p = make_page();
  for (auto _ : state) {
    TRW_IMAGE out{};
    TRW_image_rot90(&p.rec, &out, static_cast<int32_t>(state.range(0)));
    vm_free(out.bits);
  }
}
// The argument is the number of quarter turns.
BENCHMARK(BM_Rot90)->Arg(1)->Arg(2)->Arg(3);

void BM_RedOr(benchmark::State& state) {
  Page p = make_page();
  for (auto _ : state) {
    TRW_IMAGE out{};
    TRW_ImgRedOr(&out, &p.rec, static_cast<int32_t>(state.range(0)));
    std::free(out.bits);
  }
}
// The argument is the reduction factor.
BENCHMARK(BM_RedOr)->Arg(2)->Arg(4);

void BM_NoiseCut(benchmark::State& state) {
  Page p = make_page();
  for (auto _ : state) {
    // Each timed pass gets a fresh copy, and the copying itself is left out of the time.
    state.PauseTiming();
    Page copy = p;
    // Without this line the copy's record would still point at p's buffer.
    copy.rec.bits = copy.buf.data();
    state.ResumeTiming();
    TRW_noisecut_xy(&copy.rec, nullptr, 3, 3);
  }
}
BENCHMARK(BM_NoiseCut);

void BM_Smooth(benchmark::State& state) {
  Page p = make_page();
  // Every pass runs on the same record, so its results carry over from one pass to the next.
  for (auto _ : state) TRW_smooth(&p.rec, nullptr);
}
BENCHMARK(BM_Smooth);

}  // namespace

BENCHMARK_MAIN();
