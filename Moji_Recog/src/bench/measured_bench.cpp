// The mark reader on a 40 x 10 field and the NW-7 reader on a 20-character
// symbol, both at 300 dpi, on images drawn once.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Moji_Recog/src/barcode/barcode.h"
#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/omr/omr.h"
#include "platform/bytes.h"
#include "testkit/marksheet.h"
#include "testkit/nw7.h"

namespace {

// Wraps a packed page in a descriptor without copying: both resolutions take dpi, the sizes and
// stride are narrowed to 16 bits, and bits points into p, so p must outlive the result.
IMGDESC descriptor(const testkit::PackedImage& p, int dpi) {
  IMGDESC d{};
  d.x_resolution = d.y_resolution = static_cast<uint16_t>(dpi);
  d.skew = 8192;
  d.width = static_cast<uint16_t>(p.width);
  d.height = static_cast<uint16_t>(p.height);
  d.row_bytes = static_cast<uint16_t>(p.stride);
  d.bits = reinterpret_cast<uint16_t*>(const_cast<uint8_t*>(p.bits.data()));
  return d;
}

// The sheet is drawn once, outside the timed loop, so each iteration times only omr_main over the
// 40 CCBs, with the field bounded by the sheet's corners.
void BM_MarkField40x10(benchmark::State& state) {
  testkit::MarkSheetSpec s;
  s.dpi = 300;
  s.columns = 40;
  s.rows = 10;
  s.marks.assign(40, std::vector<testkit::MarkStyle>(10, testkit::MarkStyle::None));
  // Column i gets one solid mark in row i % 10, so column 13 is marked in row 3 and each row is
  // used four times.
  for (int i = 0; i < 40; ++i) s.marks[static_cast<size_t>(i)][static_cast<size_t>(i % 10)] = testkit::MarkStyle::Solid;
  const testkit::MarkSheet sheet = testkit::draw_mark_sheet(s);
  const testkit::PackedImage packed = sheet.page.to_word_order();
  const IMGDESC d = descriptor(packed, 300);
  MARKDEF def{};
  def.mark_code = 0x10;
  def.rows = 10;
  auto ccbs = std::make_unique<CCB[]>(40);
  for (auto _ : state) {
    benchmark::DoNotOptimize(glyphcore::omr_main(ccbs.get(), def, d, 40, sheet.corners[0].y, sheet.corners[1].y,
                                                 sheet.corners[0].x, sheet.corners[2].x));
  }
}

void BM_Nw7Symbol20(benchmark::State& state) {
  testkit::Nw7Spec s;
  s.dpi = 300;
  s.text = "A0123456789-$:/.+12B";
  const testkit::Nw7Symbol sym = testkit::draw_nw7(s);
  const testkit::PackedImage packed = sym.page.to_word_order();
  // The table is built by hand: each NW-7 character's pattern byte indexes a code from kBarCodes,
  // the first 16 characters taking entries 4 to 19 and the rest wrapping round from 0, so
  // character 16 takes entry 0.
  std::vector<uint8_t> table(glyphcore::kBarSize, 0);
  for (size_t i = 0; testkit::kNw7Characters[i] != '\0'; ++i) {
    uint8_t pattern = 0;
    testkit::nw7_pattern(testkit::kNw7Characters[i], pattern);
    table[pattern] = glyphcore::kBarCodes[i < 16 ? i + 4 : i - 16];
  }
  plat::put_le16(&table[glyphcore::kBarType], glyphcore::kBarTypeNw7);
  for (size_t i = 0; i < 20; ++i) table[glyphcore::kBarCategories + i] = 0xFF;
  auto ccbs = std::make_unique<CCB[]>(18);
  for (int i = 0; i < 18; ++i) {
    ccbs[i].cut_flags = glyphcore::kBarTypeNw7;
    ccbs[i].category = 0xFF;
  }
  glyphcore::BAR_REQUEST q;
  q.ccbs = ccbs.get();
  q.table = table.data();
  q.bits = reinterpret_cast<const uint16_t*>(packed.bits.data());
  q.row_bytes = static_cast<uint16_t>(packed.stride);
  q.width = static_cast<uint16_t>(packed.width);
  q.height = static_cast<uint16_t>(packed.height);
  q.left_x = sym.corners[0].x;
  q.right_x = sym.corners[2].x;
  // The read row lies midway between corners 0 and 1, and the height counts both end rows: corners
  // at y 100 and 159 give y 129 and height 60.
  q.y = (sym.corners[0].y + sym.corners[1].y) / 2;
  q.char_height = static_cast<uint16_t>(sym.corners[1].y - sym.corners[0].y + 1);
  q.count = 18;
  q.reject = 0x6F;
  q.undecodable = 0x5A;
  // One untimed read checks the setup and skips the benchmark when it fails or the first code is
  // not 0xF0; the timed loop then reruns the same request.
  if (glyphcore::bar_read(q) != 0 || ccbs[0].decided[0].code != 0xF0) state.SkipWithError("symbol not read");
  for (auto _ : state) benchmark::DoNotOptimize(glyphcore::bar_read(q));
}

BENCHMARK(BM_MarkField40x10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Nw7Symbol20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
