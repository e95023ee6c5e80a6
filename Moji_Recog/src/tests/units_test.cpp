// Unit conversions, parameter-row conversion, skew tables, sorts and the
// small checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "Moji_Recog/src/common/param_row.h"
#include "Moji_Recog/src/glyphcore.h"

namespace {

TEST(Units, Conversions) {
  EXPECT_EQ(mm_to_dot(25.4, 400), 400);
  EXPECT_EQ(mm_to_dot(5.08, 200), 40);
  // The same 1 mm at 240 dpi gives 9.45 dots, cut to 9.
  EXPECT_EQ(mm_to_dot(1.0, 240), 9);  // 9.44 truncated
  EXPECT_EQ(mm_to_dot(-1.0, 240), -9);  // toward zero
  EXPECT_EQ(InchitoDot(1.5, 300), 450);
  EXPECT_EQ(inchi_to_dot(3.0, 10.0, 400), 120);
  // This converts 100 dots from the second argument's resolution to the third's: 100 * 400 / 240 =
  // 166.7, truncated to 166.
  EXPECT_EQ(DottoDot(100, 240, 400), 166);
  EXPECT_EQ(dot_to_dot(8, 400), 13);
  // Doubling the dots while halving the resolution gives the same 13 as the line above.
  EXPECT_EQ(dot_to_dot(16, 200), 13);
}

TEST(Units, ZeroDivisorAnswersZeroAndIsRecorded) {
  // The little-endian word at offset 16 grows by 32 for each recorded error, so the buffer is
  // cleared first to make the count start at zero.
  std::memset(logging_buffer, 0, sizeof logging_buffer);
  EXPECT_EQ(DottoDot(100, 0, 400), 0);
  EXPECT_EQ(glyphcore::le32(logging_buffer + 16), 32u);  // one error record
  EXPECT_EQ(inchi_to_dot(3.0, 0.0, 400), 0);
  EXPECT_EQ(glyphcore::le32(logging_buffer + 16), 64u);
}

TEST(Units, SmallChecks) {
  // Bit 0x40 alone gives 130, and with 0x20 also set it gives 129, so 0xFF counts as 129; 0x20
  // alone and 0 both give 0.
  struct { uint8_t in; int out; } marks[] = {{0x60, 129}, {0x40, 130}, {0x20, 0}, {0xFF, 129}, {0, 0}};
  for (auto m : marks) EXPECT_EQ(Check_Mark(m.in), m.out) << int(m.in);
  EXPECT_EQ(check_frame_size(8, 8), 0);
  EXPECT_EQ(check_frame_size(7, 100), 1);
  EXPECT_EQ(check_frame_size(100, -1), 1);
  // 0 means the code is accepted and 1 that it is refused.
  EXPECT_EQ(ck_ebcdic(0xF5), 0);
  EXPECT_EQ(ck_ebcdic(0x1C1), 0);  // only the low byte counts
  EXPECT_EQ(ck_ebcdic(0x81), 0);
  EXPECT_EQ(ck_ebcdic(0xCA), 0);   // a voiced kana
  EXPECT_EQ(ck_ebcdic(0x4A), 1);
  EXPECT_EQ(ck_ebcdic(0x00), 1);
}

TEST(SkewTable, StepsOfTheLine) {
  std::vector<uint16_t> t(400, 0xEEEE);
  // The third argument is the table's size in bytes, twice its entries. 3000 columns in steps of
  // 16 give 187.5, so 188 entries are written, and entry 188 keeps its fill.
  skewt_mk(0, t.data(), static_cast<uint32_t>(t.size() * 2), 3000);
  for (int i = 0; i < 188; ++i) EXPECT_EQ(t[i], 0) << i;
  EXPECT_EQ(t[188], 0xEEEE);
  std::fill(t.begin(), t.end(), 0xEEEE);
  skewt_mk(8192, t.data(), static_cast<uint32_t>(t.size() * 2), 3000);
  EXPECT_EQ(t[187], 0);
  skewt_mk(100, t.data(), static_cast<uint32_t>(t.size() * 2), 3000);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(t[i], 0) << i;
  EXPECT_EQ(t[6], 1);
  // Entry i follows the line: about 16 * i / 100 pixels down.
  for (int i = 0; i < 188; ++i) EXPECT_LE(std::abs(int(t[i]) - 16 * i / 100), 1) << i;
  // A falling line stores negative steps as two's complement in the unsigned table, so they are
  // read back as int16_t.
  skewt_mk(-100, t.data(), static_cast<uint32_t>(t.size() * 2), 3000);
  EXPECT_EQ(static_cast<int16_t>(t[6]), -1);
  // A small table takes only what fits.
  std::vector<uint16_t> small(4, 0xEEEE);
  // 6 bytes hold only 3 entries, so entry 3 keeps its fill.
  skewt_mk(0, small.data(), 6, 3000);
  EXPECT_EQ(small[2], 0);
  EXPECT_EQ(small[3], 0xEEEE);
}

TEST(HeapSort, SortsLikeStdSort) {
  std::mt19937 rng(5);
  for (int n : {1, 2, 3, 10, 257}) {
    std::vector<SORT_ITEM> items(n + 2);
    // Adding bit 31 to some keys checks that keys compare as unsigned 32-bit values, as the
    // std::sort lambda does.
    for (int i = 0; i < n + 2; ++i) items[i] = SORT_ITEM{static_cast<uint32_t>(i), static_cast<uint32_t>(rng() % 50 + (rng() & 0x80000000u))};
    auto expect = items;
    // Only entries 1 to n are sorted; entries 0 and n + 1 act as guards that must not move. Only
    // keys are compared, since equal keys may end in either order.
    heap_sort(1, n, items.data());
    std::sort(expect.begin() + 1, expect.begin() + 1 + n, [](auto a, auto b) { return a.key < b.key; });
    for (int i = 0; i < n + 2; ++i) ASSERT_EQ(items[i].key, expect[i].key) << n << " " << i;
    EXPECT_EQ(items[0].payload, 0u);
    EXPECT_EQ(items[n + 1].payload, static_cast<uint32_t>(n + 1));
  }
  std::vector<SORT_FITEM> f = {{0, 2.5f}, {1, -1.0f}, {2, 0.0f}, {3, -7.25f}};
  // Ascending order: -7.25 (payload 3), -1.0 (1), 0.0 (2), 2.5 (0).
  heap_fsort(0, 3, f.data());
  EXPECT_EQ(f[0].payload, 3u);
  EXPECT_EQ(f[1].payload, 1u);
  EXPECT_EQ(f[3].payload, 0u);
}

TEST(InitParatbl, ConvertsEachRowByAxisAndUnit) {
  using glyphcore::ParamRow;
  const ParamRow rows[] = {
      {0, 0, 0.0, 77, 0},        // as it stands
      {'X', 'm', 5.08, 0, 0},    // 5.08 mm at 400 dpi x
      {'Y', 'd', 0.0, 24, 0},    // 24 dots of 240 dpi at 200 dpi y
      {'H', 'D', 0.0, 9, 0},     // ratio x / y
      {'W', 'D', 0.0, 333, 0},   // ratio y / x
      {'Z', 0, 0.0, 20, 0},      // area
      {'X', 'q', 0.0, 5, 1234},  // unknown unit: result kept
  };
  auto table = glyphcore::make_rows(rows);
  init_paratbl(table.data(), static_cast<uint32_t>(table.size()), 400, 200);
  // Worked rows: 5.08 mm at 400 gives 80, 24 * 200 / 240 gives 20, 9 * 400 / 200 gives 18, and 333
  // * 200 / 400 = 166.5 gives 166.
  const uint16_t expect[] = {77, 80, 20, 18, 166, 27, 1234};
  for (size_t i = 0; i < std::size(expect); ++i)
    EXPECT_EQ(glyphcore::load_row(table.data() + 24 * i).result, expect[i]) << i;

  // A zero resolution copies every input.
  auto plain = glyphcore::make_rows(rows);
  init_paratbl(plain.data(), static_cast<uint32_t>(plain.size()), 0, 200);
  for (size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(glyphcore::load_row(plain.data() + 24 * i).result, rows[i].input) << i;
}

TEST(ByteCopies, ClearAndMove) {
  uint8_t buf[16];
  for (int i = 0; i < 16; ++i) buf[i] = static_cast<uint8_t>(i + 1);
  // The copy overlaps the source, so buf[0..7] must end as the old 5..12.
  data_move(buf + 4, buf, 8);  // destination before the source
  EXPECT_EQ(buf[0], 5);
  EXPECT_EQ(buf[7], 12);
  mem_clear(buf + 1, 3);
  EXPECT_EQ(buf[1], 0);
  EXPECT_EQ(buf[3], 0);
  // Only bytes 1 to 3 are cleared, so byte 4 keeps the 9 from the move.
  EXPECT_EQ(buf[4], 9);
}

}  // namespace
