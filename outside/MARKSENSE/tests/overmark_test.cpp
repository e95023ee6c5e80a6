// The overmark entry of the mark library stand-in: groups of field records
// over a drawn page.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Moji_Recog/src/fldfmt.h"
#include "outside/MARKSENSE/marksense.h"
#include "platform/bitimage.h"

namespace {

// A byte-order page with `fields` boxes of `positions` cells each, one
// field under another, and the group's records over it.
struct Group {
  int width = 400, height = 300;
  std::vector<uint8_t> bits;
  TRW_IMAGE view{};
  std::vector<FLDFMT> fields;
  std::vector<TRW_OVMKBLK> blocks;
  std::vector<std::vector<uint16_t>> codes;

  Group(int count, int positions) : bits(static_cast<size_t>(width / 8) * height, 0), fields(count), blocks(count), codes(count) {
    view = TRW_IMAGE{bits.data(), width, height, width / 8, 240, 240};
    for (int f = 0; f < count; ++f) {
      FLDFMT& r = fields[f];
      std::memset(&r, 0, sizeof r);
      r.positions = static_cast<uint16_t>(positions);
      r.overmark_group = 7;
      r.group_pos = static_cast<uint16_t>(f + 1);
      const uint16_t x0 = 20, x1 = static_cast<uint16_t>(20 + 40 * positions), y0 = static_cast<uint16_t>(20 + 60 * f),
                     y1 = static_cast<uint16_t>(y0 + 40);
      r.corners[0] = {x0, y0};
      r.corners[1] = {x0, y1};
      r.corners[2] = {x1, y0};
      r.corners[3] = {x1, y1};
      for (int i = 0; i < positions; ++i) codes[f].push_back(static_cast<uint16_t>(0xF0 + 10 * f + i));
      r.ccb_values = codes[f].data();
      blocks[f] = TRW_OVMKBLK{};
      blocks[f].work_image = &view;
      blocks[f].thres = 5;
      r.overmark_block = &blocks[f];
      if (f > 0) fields[f - 1].next = &r;
    }
  }
  // Ink over `percent` of the rows of cell i of field f (full width).
  void ink(int f, int i, int percent) {
    const FLDFMT& r = fields[f];
    const int x0 = r.corners[0].x + 40 * i, y0 = r.corners[0].y;
    const int rows = 40 * percent / 100;
    for (int y = y0 + 20 - rows / 2; y < y0 + 20 - rows / 2 + rows; ++y)
      for (int x = x0; x < x0 + 40; ++x) plat::bits::set_b(bits.data(), static_cast<size_t>(width / 8), x, y, true);
  }
  std::vector<uint32_t> run(uint32_t* status = nullptr) {
    size_t n = 0;
    for (const FLDFMT& f : fields) n += f.positions;
    std::vector<uint32_t> out(n, 0xDEADBEEF);
    const uint32_t s = Vesk_overmark_main(&fields[0], out.data(), static_cast<uint32_t>(n));
    if (status != nullptr) *status = s;
    return out;
  }
};

TEST(Overmark, EachCellGivesItsCodeNothingOrDoubt) {
  // Shares inside the inset: a full cell, none, and 5 rows of 28.
  Group g(3, 2);
  g.ink(0, 1, 100);
  g.ink(2, 0, 13);
  uint32_t status = 1;
  const std::vector<uint32_t> r = g.run(&status);
  EXPECT_EQ(status, 0u);
  const std::vector<uint32_t> want = {0, 0xF1, 0, 0, kOvermarkDoubtful, 0};
  EXPECT_EQ(r, want);
}

TEST(Overmark, TheThresholdMovesBothShares) {
  const struct {
    uint16_t thres;
    uint32_t want;
  } cases[] = {{5, kOvermarkDoubtful}, {0, 0xF0}, {10, 0}};
  for (const auto& c : cases) {
    // 5 rows of the 28 inside the inset are black (18 %).
    Group g(1, 1);
    g.ink(0, 0, 13);
    g.blocks[0].thres = c.thres;
    EXPECT_EQ(g.run()[0], c.want) << c.thres;
  }
}

TEST(Overmark, MoreMarksThanTheCountAllowsAreAllDoubtful) {
  for (const uint16_t count : {uint16_t{0}, uint16_t{1}, uint16_t{2}}) {
    Group g(3, 1);
    g.ink(0, 0, 100);
    g.ink(2, 0, 100);
    g.blocks[0].markcnt = count;
    const std::vector<uint32_t> r = g.run();
    const bool over = count == 1;
    EXPECT_EQ(r[0], over ? kOvermarkDoubtful : 0xF0u) << count;
    EXPECT_EQ(r[1], 0u) << count;
    EXPECT_EQ(r[2], over ? kOvermarkDoubtful : 0x104u) << count;
  }
}

TEST(Overmark, TheGroupEndsWhereTheNumberChangesAndTheArrayEnds) {
  Group g(3, 1);
  g.fields[2].overmark_group = 8;
  for (int f = 0; f < 3; ++f) g.ink(f, 0, 100);
  std::vector<uint32_t> out(3, 0xDEADBEEF);
  EXPECT_EQ(Vesk_overmark_main(&g.fields[0], out.data(), 3), 0u);
  EXPECT_EQ(out, (std::vector<uint32_t>{0xF0, 0xFA, 0xDEADBEEF}));
  std::vector<uint32_t> one(1, 0);
  EXPECT_EQ(Vesk_overmark_main(&g.fields[0], one.data(), 1), 0u);
  EXPECT_EQ(one[0], 0xF0u);
  // No page view: nothing can be measured.
  g.blocks[0].work_image = nullptr;
  EXPECT_EQ(Vesk_overmark_main(&g.fields[0], one.data(), 1), 0u);
  EXPECT_EQ(one[0], kOvermarkDoubtful);
}

}  // namespace
