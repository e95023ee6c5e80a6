// Bad and odd input: random images, odd row sizes and random line lists are
// answered with results or status codes, never with a fault (the tests run
// under the address and undefined-behaviour sanitizers).
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "Rulegrid/tests/line_helpers.h"
#include "platform/bitimage.h"
#include "platform/memory.h"
#include "testkit/formgen.h"

namespace {

using namespace rulegrid_test;

TEST(Robustness, RandomImagesAndAreas) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 40; ++round) {
    const int width = 1 + static_cast<int>(rng() % 300);
    const int height = 1 + static_cast<int>(rng() % 200);
    // Row size is the least byte count for the width plus 0 to 4 bytes of padding.
    const int stride = static_cast<int>(plat::bits::bytes_per_row(width)) + static_cast<int>(rng() % 5);
    std::vector<uint8_t> bits(static_cast<size_t>(stride) * height);
    const unsigned density = rng() % 4;
    // Density 0 makes every byte random; otherwise about one byte in density * 3 is random and the
    // rest are zero.
    for (auto& b : bits) b = static_cast<uint8_t>(density == 0 ? rng() : (rng() % (density * 3) == 0 ? rng() : 0));
    VEC_IMAGE img{bits.data(), width, height, stride, static_cast<uint32_t>(200 + 100 * (rng() % 3)), 200};
    VCT_PRM prm;
    vct_prm_default(&prm, static_cast<int>(img.xdpi));
    prm.merge_lines = static_cast<uint8_t>(rng() % 2);
    prm.dilate_rounds = static_cast<int>(rng() % 3);
    // Area corners may start up to 10 pixels before the image and end beyond it, testing the
    // clipping and refusal paths.
    VEC_RECT area{static_cast<int16_t>(rng() % 320 - 10), static_cast<int16_t>(rng() % 220 - 10),
                  static_cast<int16_t>(rng() % 320), static_cast<int16_t>(rng() % 220)};
    const int room = static_cast<int>(rng() % 50);
    std::vector<VEC_LINE> lines(static_cast<size_t>(room) + 1);
    // Starting at -1 lets the checks below prove the count is written on every return, failures
    // included.
    int count = -1;
    // Lines are written from entry 1, the layout that ext_form1 and ext_form2 read next; every
    // third round passes a null area.
    const uint32_t rc = ext_wakusenEx(&img, (round % 3) ? &area : nullptr, lines.data() + 1, &count, room, &prm);
    EXPECT_TRUE(rc == 0 || rc == RULEGRID_BAD_ARGUMENT || rc == RULEGRID_NO_MEMORY) << std::hex << rc;
    ASSERT_GE(count, 0);
    ASSERT_LE(count, room);
    // A failing status must leave no lines counted.
    if (rc != 0) {
      EXPECT_EQ(count, 0);
    }
    // Whatever came out can be cleaned and framed.
    const int cleaned = ext_form1(lines.data(), &count, room);
    EXPECT_TRUE(cleaned == 0 || cleaned == -1);
    // Both arrays are one entry larger than the room passed below, besides entry 0.
    std::vector<VEC_FRAME> frames(static_cast<size_t>(count) + 2);
    std::vector<int32_t> refs(8 * static_cast<size_t>(count) + 2);
    int nf = 0, nr = 0;
    EXPECT_EQ(ext_form2(lines.data(), count, frames.data(), &nf, count + 1, refs.data(), &nr, 8 * count + 1), 0);
    // Only the absence of a fault is checked here; the skew is measured on the image after
    // halftone removal, with the area on odd rounds only.
    ami_delete(bits.data(), stride, height);
    double skew = 0;
    IMG_getskew(&img, (round % 2) ? &area : nullptr, &skew);
  }
}

TEST(Robustness, RandomLineLists) {
  std::mt19937 rng(777);
  for (int round = 0; round < 100; ++round) {
    const int n = static_cast<int>(rng() % 40);
    LineList list({}, 400);
    // One round in four spans 9,000 columns, past the 8192 columns the endpoint index holds, and
    // one in seven moves x up to 20 below zero.
    const int span = (round % 4 == 0) ? 9000 : 200;
    for (int k = 1; k <= n; ++k) {
      const int x = static_cast<int>(rng() % span) - (round % 7 == 0 ? 20 : 0);
      const int y = static_cast<int>(rng() % 200);
      // Lengths from -5 to 114 give reversed lines and points, and widths reach 23.
      const int len = static_cast<int>(rng() % 120) - 5;
      VEC_LINE l = (rng() % 2) ? H(x, y, x + len, y + static_cast<int>(rng() % 3) - 1, static_cast<int>(rng() % 24))
                               : V(x, y, x + static_cast<int>(rng() % 3) - 1, y + len, static_cast<int>(rng() % 24));
      l.mark = (rng() % 10 == 0) ? -1 : 0;
      list.v[static_cast<size_t>(k)] = l;
    }
    list.count = n;
    // The copy keeps the uncleaned list for the single-step deletions below.
    LineList copy = list;
    const int rc = ext_form1(list.data(), &list.count, list.room());
    EXPECT_TRUE(rc == 0 || rc == -1);
    ASSERT_GE(list.count, 0);
    ASSERT_LE(list.count, list.room());
    std::vector<VEC_FRAME> frames(static_cast<size_t>(list.count) + 2);
    std::vector<int32_t> refs(8 * static_cast<size_t>(list.count) + 2);
    int nf = 0, nr = 0;
    const int rc2 = ext_form2(list.data(), list.count, frames.data(), &nf, list.count + 1, refs.data(), &nr,
                              8 * list.count + 1);
    EXPECT_TRUE(rc2 == 0 || rc2 == -1);

    Index idx;
    if (idx.build(copy) == 0) {
      double_delete(copy.data(), &copy.count, idx.buckets.data(), idx.entries.data());
      // The index is rebuilt because its entries hold line numbers, and double_delete's removals
      // shift them.
      if (idx.build(copy) == 0) sdouble_delete(copy.data(), &copy.count, idx.buckets.data(), idx.entries.data());
    }
    skew_delete(copy.data(), &copy.count, static_cast<int>(rng() % 100));
    double skew = 0;
    // VEC_getskew takes the lines from entry 0, hence the + 1; its third argument stays within 1
    // to 8192.
    VEC_getskew(copy.data() + 1, copy.count, 1 + static_cast<int>(rng() % 8192), 0.2, &skew);
  }
}

TEST(Robustness, ExtremeParameterValues) {
  // Every length of the parameters at both ends of its range: an answer,
  // never an overflow. The grid's lines stay found when a limit is merely
  // huge where huge means "no limit".
  testkit::FormCanvas form(40, 30, 200);
  form.grid(5, 5, {10, 10}, {8, 8}, 2);
  form.halftone(28, 5, 8, 8, 8);
  VEC_IMAGE img{form.bits(), form.width(), form.height(), static_cast<int32_t>(form.stride()), 200, 200};
  // Member pointers let one loop set each of the 18 integer fields in turn, starting from the
  // 200-dpi defaults.
  int32_t VCT_PRM::*const fields[] = {
      &VCT_PRM::max_width,      &VCT_PRM::min_length,     &VCT_PRM::dot_width_max,  &VCT_PRM::dot_dash_max,
      &VCT_PRM::dot_gap_max,    &VCT_PRM::dilate_rows,    &VCT_PRM::dilate_cols,    &VCT_PRM::dilate_rounds,
      &VCT_PRM::max_peak_width, &VCT_PRM::edge_step,      &VCT_PRM::min_aspect,     &VCT_PRM::join_short,
      &VCT_PRM::join_min,       &VCT_PRM::join_gap,       &VCT_PRM::width_diff_max, &VCT_PRM::merge_gap,
      &VCT_PRM::chain_min_setting, &VCT_PRM::seed_setting};
  for (size_t f = 0; f < std::size(fields); ++f) {
    for (int value : {INT_MAX, INT_MIN}) {
      SCOPED_TRACE(std::to_string(f) + " " + std::to_string(value));
      VCT_PRM prm;
      vct_prm_default(&prm, 200);
      prm.*fields[f] = value;
      prm.merge_lines = 1;
      std::vector<VEC_LINE> lines(2000);
      int count = -1;
      const uint32_t rc = ext_wakusenEx(&img, nullptr, lines.data(), &count, 2000, &prm);
      // An extreme value may make the run give up for memory but must never be refused as a bad
      // argument.
      EXPECT_TRUE(rc == 0 || rc == RULEGRID_NO_MEMORY) << std::hex << rc;
      EXPECT_GE(count, 0);
      EXPECT_LE(count, 2000);
    }
  }
}

TEST(Robustness, SkewOfAVeryWideImage) {
  // Products of x with the angle table leave 32 bits beyond 4 million pixels.
  const int width = 5000000;
  const size_t stride = plat::bits::dword_aligned_stride(width);
  std::vector<uint8_t> bits(stride * 3, 0);
  // The 40 set pixels lie in row 1, past 4.5 million columns, so the image is three rows of mostly
  // zero bytes.
  for (int x = 4500000; x < 4500040; ++x) plat::bits::set_b(bits.data(), stride, x, 1, true);
  VEC_IMAGE img{bits.data(), width, 3, static_cast<int32_t>(stride), 200, 200};
  double skew = 99;
  EXPECT_LE(IMG_getskew(&img, nullptr, &skew), 1u);
}

TEST(Robustness, RowSizesTooLargeForAWidthAreRefused) {
  std::vector<uint8_t> bits(64, 0);
  std::vector<VEC_LINE> lines(10);
  // A row size far too large for the 64-byte buffer, or a negative one, must yield zero lines
  // rather than reads beyond the buffer.
  for (int bytes : {INT_MAX / 4, INT_MAX, -8}) {
    int count = -1;
    EXPECT_EQ(ext_waku(bits.data(), 0, 0, 10, 10, bytes, lines.data(), &count, 10), 0);
    EXPECT_EQ(count, 0);
  }
}

TEST(Robustness, OddRowSizesAreReadCorrectly) {
  // 7 bytes per row: the strip of columns 48 to 63 reaches past the row.
  const int stride = 7, width = 50, height = 64;
  std::vector<uint8_t> bits(static_cast<size_t>(stride) * height, 0);
  for (int y = 4; y < 60; ++y)
    for (int x = 40; x < 43; ++x) plat::bits::set_b(bits.data(), stride, x, y, true);
  VEC_IMAGE img{bits.data(), width, height, stride, 200, 200};
  VCT_PRM prm;
  vct_prm_default(&prm, 200);
  std::vector<VEC_LINE> lines(10);
  int count = 0;
  ASSERT_EQ(ext_wakusenEx(&img, nullptr, lines.data(), &count, 10, &prm), 0u);
  ASSERT_EQ(count, 1);
  // The stroke covers columns 40 to 42 over rows 4 to 59, so its single vertical line lies on the
  // middle column, 41.
  EXPECT_EQ(lines[0].x1, 41);
  EXPECT_EQ(lines[0].y1, 4);
  EXPECT_EQ(lines[0].y2, 59);
}

}  // namespace
