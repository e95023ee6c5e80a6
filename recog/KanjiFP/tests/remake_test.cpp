// The rebuilding of the line set by writing regions and by suffix marks,
// on label sets written here.
#include <gtest/gtest.h>

#include "recog/KanjiFP/common/freeknj.h"
#include "recog/KanjiFP/seg/remake.h"
#include "recog/KanjiFP/tests/fieldreq.h"

namespace loosehand::test {
namespace {

constexpr uint16_t kTo = 0xC5D4, kDo = 0xC6BB, kFu = 0xC9DC, kKen = 0xB8A9;
constexpr uint16_t kShi = 0xBBD4, kKu = 0xB6E8, kGun = 0xB7B4, kMachi = 0xC4AE, kMura = 0xC2BC;

void row(Field& f, int x, int y, int count, int size = 30, int step = 36) {
  for (int i = 0; i < count; ++i) f.label(x + i * step, y, x + i * step + size, y + size);
}

TEST(SuffixTables, AllCodesOfOneTableInTheSixWords) {
  struct Case {
    std::vector<uint16_t> codes;
    uint16_t spare;
    int table;
  };
  for (const Case& c : {Case{{kTo, kDo, kFu, kKen}, 0, 1}, Case{{kKen, kFu, kDo, kTo}, 0, 1},
                        Case{{kShi, kKu, kGun}, 0, 2}, Case{{kKu, kMachi, kMura}, 0, 3},
                        Case{{kShi, kKu, kMachi, kMura}, 0, 3}, Case{{kTo, kDo, kFu}, 0, 0},
                        Case{{kTo, kDo, kFu, 0, 0}, kKen, 1}, Case{{kShi, kGun}, 0, 0}, Case{{}, 0, 0}}) {
    HKANJI_MARKGROUP g{};
    for (size_t i = 0; i < c.codes.size(); ++i) g.codes[i] = c.codes[i];
    g.spare = c.spare;
    EXPECT_EQ(seg_suffix_table(&g), c.table);
  }
}

TEST(Rebuilding, APrefectureGroupInsideALineSplitsIt) {
  // 東 京 [都] 港 区 with the marks close enough for the writing to link
  // across them: one line from extraction, two after the split, the group
  // following the first.
  Field f;
  f.writing(0, 0, 999, 299, 2);
  row(f, 10, 100, 2);     // 東京: x 10 .. 76
  row(f, 130, 100, 2);    // 港区: x 130 .. 196
  f.marks(84, 95, 122, 135);
  f.group({kTo, kDo, kFu, kKen}, 86, 100, 120, 130);
  ASSERT_EQ(f.extract_only(), 1);
  ASSERT_EQ(f.lines().size(), 1u);
  ASSERT_EQ(f.extract(), 1);
  const std::vector<LineView> lines = f.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].labels, (std::vector<uint16_t>{1, 2}));
  EXPECT_EQ(lines[1].labels, (std::vector<uint16_t>{3, 4}));
  EXPECT_EQ(lines[0].x1, 76);
  EXPECT_EQ(lines[1].x0, 130);
  EXPECT_EQ(f.positions(), (std::vector<uint16_t>{1}));
  for (const LineView& l : lines) EXPECT_EQ(l.region, 1);
  EXPECT_EQ(f.result()->head.lines[0].order, 0);
}

TEST(Rebuilding, AGroupNotStrictlyInsideALineDoesNotSplitIt) {
  struct Case {
    int left, right, top;
    size_t lines;
  };
  for (const Case& c : {Case{86, 120, 100, 2},    // inside
                        Case{0, 120, 100, 1},     // reaches past the line's left
                        Case{86, 120, 200, 1}}) { // below the line
    Field f;
    f.writing(0, 0, 999, 299, 2);
    row(f, 10, 100, 2);
    row(f, 130, 100, 2);
    f.group({kShi, kKu, kGun}, c.left, c.top, c.right, c.top + 30);
    ASSERT_EQ(f.extract(), 1);
    EXPECT_EQ(f.lines().size(), c.lines) << c.left << "," << c.top;
  }
}

TEST(Rebuilding, TwoWritingRegionsAlongOneTextLineGiveTwoLines) {
  Field f;
  f.writing(0, 0, 129, 299, 2);
  f.writing(130, 0, 999, 299, 2);
  row(f, 10, 100, 3);   // 10 .. 112
  row(f, 136, 100, 3);  // 136 .. 238
  ASSERT_EQ(f.extract_only(), 1);
  ASSERT_EQ(f.lines().size(), 1u);
  ASSERT_EQ(f.extract(), 1);
  const std::vector<LineView> lines = f.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].region, 1);
  EXPECT_EQ(lines[1].region, 2);
  EXPECT_EQ(lines[0].labels, (std::vector<uint16_t>{1, 2, 3}));
  EXPECT_EQ(lines[1].labels, (std::vector<uint16_t>{4, 5, 6}));
}

// Regions: writing, marks, writing. The group's mark area is region 2, so
// it follows the line of region 1.
TEST(Rebuilding, ByRegionsTheGroupFollowsTheLineOfTheRegionBeforeItsMarks) {
  Field g;
  g.writing(0, 0, 129, 299, 2);
  g.marks(130, 90, 230, 140);
  g.writing(231, 0, 999, 299, 2);
  row(g, 10, 100, 3);
  row(g, 240, 100, 3);
  g.group({kTo, kDo, kFu, kKen}, 132, 95, 228, 135);
  EXS_REQUEST& r = g.request();
  ASSERT_EQ(exs_extstr(&r), 1);
  ASSERT_EQ(Seg_remake_multi(&r), 0);
  const std::vector<LineView> lines = g.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].region, 1);
  EXPECT_EQ(lines[1].region, 3);
  EXPECT_EQ(g.positions(), (std::vector<uint16_t>{1}));
}

TEST(Rebuilding, LinesAreOrderedByTheSuffixGroupTheyPrecede) {
  // 都道府県 printed on its own line below the writing at the left, 市区郡
  // at the right. The upper line stands over the right group, the lower one
  // over the left group: the lower one comes first.
  Field f;
  f.writing(0, 0, 999, 199, 2);
  row(f, 400, 10, 3);   // the upper line, centre x 451
  row(f, 10, 100, 2);   // the lower line, centre x 43
  f.group({kTo, kDo, kFu, kKen}, 0, 220, 150, 250);
  f.group({kShi, kKu, kGun}, 600, 220, 750, 250);
  ASSERT_EQ(f.extract_only(), 1);
  ASSERT_EQ(f.lines()[0].y0, 10);
  ASSERT_EQ(f.extract(), 1);
  const std::vector<LineView> lines = f.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].y0, 100);
  EXPECT_EQ(lines[1].y0, 10);
  // Neither group is followed by a line: the second gets line count + 2.
  EXPECT_EQ(f.positions(), (std::vector<uint16_t>{0, 4}));
}

TEST(Rebuilding, ANonSuffixGroupSplitsButDoesNotReorder) {
  // Same writing, groups that are no suffix tables: the order of extraction
  // stays.
  Field f;
  f.writing(0, 0, 999, 199, 2);
  row(f, 400, 10, 3);
  row(f, 10, 100, 2);
  f.group({0x1234}, 0, 220, 150, 250);
  f.group({0x2345}, 600, 220, 750, 250);
  ASSERT_EQ(f.extract(), 1);
  const std::vector<LineView> lines = f.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].y0, 10);
}

TEST(Rebuilding, TwoGroupsNamingOneLineLeaveItToTheOneOverlappingMore) {
  // A line followed by a group of the same height, then another lower
  // group right after it: both would follow the line; the first overlaps
  // it more.
  Field f;
  f.writing(0, 0, 999, 299, 2);
  row(f, 10, 100, 3);  // y 100 .. 130, x 10 .. 112
  f.group({kShi, kKu, kGun}, 120, 100, 160, 130);
  f.group({kKu, kMachi, kMura}, 170, 110, 210, 140);
  ASSERT_EQ(f.extract(), 1);
  ASSERT_EQ(f.lines().size(), 1u);
  // The second loses and, coming after the first, gets line count + 2.
  EXPECT_EQ(f.positions(), (std::vector<uint16_t>{1, 3}));
}

TEST(Rebuilding, FailedAllocationsKeepTheOldSet) {
  for (bool multi : {false, true}) {
    for (long n = 0;; ++n) {
      Field f;
      f.writing(0, 0, 129, 299, 2);
      if (multi) f.writing(130, 0, 999, 299, 2);
      row(f, 10, 100, 2);
      row(f, 130, 100, 2);
      f.group({kTo, kDo, kFu, kKen}, 86, 100, 120, 130);
      EXS_REQUEST& r = f.request();
      ASSERT_EQ(exs_extstr(&r), 1);
      HKANJI_STRSET* old = r.result;
      freeknj::AllocFault fault;
      fault.fail_alloc = n;
      freeknj::set_alloc_fault(&fault);
      const int result = multi ? Seg_remake_multi(&r) : Seg_remake_single(&r);
      freeknj::set_alloc_fault(nullptr);
      if (!fault.hit) {
        EXPECT_EQ(result, 0);
        break;
      }
      EXPECT_NE(result, 0);
      EXPECT_EQ(r.result, old);
      EXPECT_EQ(f.trace(), (std::vector<uint32_t>{kExsNoMemorySet})) << "allocation " << n;
      ASSERT_LT(n, 50);
    }
  }
}

}  // namespace
}  // namespace loosehand::test
