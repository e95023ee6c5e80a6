// The packed-image routines of the recognition library on a field of
// handwriting size: labelling, shifted copy, turns, the black-pixel box and
// the in-place quarter turn.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "Moji_Recog/src/glyphcore.h"
#include "testkit/bitdraw.h"

namespace {

constexpr int kWidth = 1600;  // a field of twenty characters at 400 dpi
constexpr int kHeight = 160;

// Character-like strokes: per cell a few bars and a box outline, with some
// noise dots between them.
testkit::Bitmap field_image() {
  testkit::Bitmap bm(kWidth, kHeight);
  // A fixed seed makes every benchmark draw the same image.
  std::mt19937 rng(7);
  // Twenty cells of 80 pixels, each with four horizontal and four vertical bars at random spots
  // (rows from 20 to about 120) and an L-shaped mark near the bottom between rows 130 and 150.
  for (int cell = 0; cell < kWidth / 80; ++cell) {
    const int x = cell * 80 + 8;
    for (int k = 0; k < 4; ++k) {
      const int y = 20 + static_cast<int>(rng() % 100);
      const int len = 20 + static_cast<int>(rng() % 40);
      bm.fill_rect(x + static_cast<int>(rng() % 20), y, x + static_cast<int>(rng() % 20) + len, y + 3);
      const int cx = x + static_cast<int>(rng() % 60);
      bm.fill_rect(cx, 20, cx + 3, 20 + len + 40);
    }
    bm.fill_rect(x + 10, 130, x + 50, 133);
    bm.fill_rect(x + 10, 130, x + 13, 150);
  }
  // 400 single noise pixels scattered anywhere in the image.
  for (int i = 0; i < 400; ++i) bm.set(static_cast<int>(rng() % kWidth), static_cast<int>(rng() % kHeight));
  return bm;
}

void BM_Labelling(benchmark::State& state) {
  const testkit::PackedImage img = field_image().to_word_order();
  // One item slot per possible label, matching label_limit.
  std::vector<LABEL_ITEM> items(255);
  // One map byte per pixel of the labelled area, (1600 - 3) by 160.
  std::vector<uint8_t> map(static_cast<size_t>(kWidth - 3) * kHeight);
  std::vector<uint8_t> rows(4 * (kWidth + 16));
  for (auto _ : state) {
    FR_LBLNG_REQ r{};
    r.image = img.bits.data();
    // The stride is in bytes and the request counts 16-bit words, so it is halved.
    r.words_per_row = static_cast<uint32_t>(img.stride / 2);
    r.label_map = map.data();
    r.row_buffer = rows.data();
    r.row_buffer_size = static_cast<uint32_t>(rows.size());
    // The area starts at column 3 and is 3 pixels narrower, so it ends at the image's right edge.
    r.x0 = 3;
    r.y0 = 0;
    r.width = kWidth - 3;
    r.height = kHeight;
    r.label_limit = 255;
    r.items = items.data();
    benchmark::DoNotOptimize(fr_lblng(&r));
  }
}
BENCHMARK(BM_Labelling)->Unit(benchmark::kMicrosecond);

void BM_ShiftedCopy(benchmark::State& state) {
  const testkit::PackedImage img = field_image().to_word_order();
  std::vector<uint8_t> out(img.bits.size());
  for (auto _ : state) {
    LR_SHIFT_REQ r{};
    r.mode = 1;
    r.source = img.bits.data();
    // The pitch is given in bits: a stride of 200 bytes is 1600 bits.
    r.source_pitch = static_cast<uint16_t>(img.stride * 8);
    r.width = kWidth - 16;
    r.height = kHeight;
    r.destination = out.data();
    r.destination_pitch = static_cast<uint16_t>(img.stride * 8);
    r.bit_offset = static_cast<uint16_t>(state.range(0));
    benchmark::DoNotOptimize(lr_shift(&r));
    benchmark::ClobberMemory();
  }
}
// Offset 0 is the word-aligned case and 5 the case that needs bit shifting.
BENCHMARK(BM_ShiftedCopy)->Arg(0)->Arg(5)->Unit(benchmark::kMicrosecond);

void BM_QuarterTurn(benchmark::State& state) {
  const testkit::PackedImage img = field_image().to_word_order();
  // Each output row holds one source column of 160 pixels, rounded up to whole 16-bit words: 10
  // words, 20 bytes, with one output row per column.
  const size_t out_stride = (kHeight + 15) / 16 * 2;
  std::vector<uint8_t> out(out_stride * kWidth);
  for (auto _ : state) {
    LR_ROTATE_REQ r{};
    r.mode = 0;
    r.source = img.bits.data();
    r.source_pitch = static_cast<uint16_t>(img.stride * 8);
    r.width = kWidth - 16;
    r.height = kHeight;
    r.bit_offset = 5;
    r.destination = out.data();
    r.destination_pitch = static_cast<uint16_t>(out_stride * 8);
    benchmark::DoNotOptimize(lr_rotate(&r));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_QuarterTurn)->Unit(benchmark::kMicrosecond);

// The box of one character cell, searched from the cell's whole rectangle.
void BM_BlackBox(benchmark::State& state) {
  const testkit::PackedImage img = field_image().to_word_order();
  for (auto _ : state) {
    int found = 0;
    for (int cell = 0; cell < kWidth / 80; ++cell) {
      uint16_t x0 = static_cast<uint16_t>(cell * 80), y0 = 0;
      uint16_t x1 = static_cast<uint16_t>(cell * 80 + 79), y1 = kHeight - 1;
      found += moji_kukei(img.bits.data(), static_cast<uint32_t>(img.stride), &x0, &y0, &x1, &y1);
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_BlackBox)->Unit(benchmark::kMicrosecond);

void BM_InPlaceQuarterTurn(benchmark::State& state) {
  const testkit::PackedImage img = field_image().to_word_order();
  std::vector<uint8_t> work(img.bits.size());
  for (auto _ : state) {
    // The quarter turn works in place, so the source is copied back inside the timed loop and the
    // copy is included in the time.
    std::memcpy(work.data(), img.bits.data(), work.size());
    LR_RTTCRU_REQ r{};
    r.image = work.data();
    r.width = kWidth;
    r.height = kHeight;
    benchmark::DoNotOptimize(lr_rttcru(&r));
  }
}
BENCHMARK(BM_InPlaceQuarterTurn)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
