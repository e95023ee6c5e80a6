// Line extraction, step by step, on label sets written here: each case
// fails when its step is left out or changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "recog/KanjiFP/common/freeknj.h"
#include "recog/KanjiFP/tests/fieldreq.h"

namespace loosehand::test {
namespace {

constexpr uint16_t kTo = 0xC5D4, kDo = 0xC6BB, kFu = 0xC9DC, kKen = 0xB8A9;
constexpr uint16_t kShi = 0xBBD4, kKu = 0xB6E8, kGun = 0xB7B4;

// A row of square labels of side `size` from x, `step` apart.
void row(Field& f, int x, int y, int count, int size = 20, int step = 26) {
  for (int i = 0; i < count; ++i) f.label(x + i * step, y, x + i * step + size, y + size);
}

TEST(Extraction, AFieldOfTwoRowsGivesTwoLinesWithPiecesInOrder) {
  Field f;
  f.writing(0, 0, 999, 299);
  row(f, 10, 20, 5);
  row(f, 10, 120, 4);
  ASSERT_EQ(f.extract_only(), 1);
  const std::vector<LineView> lines = f.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].labels, (std::vector<uint16_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(lines[1].labels, (std::vector<uint16_t>{6, 7, 8, 9}));
  EXPECT_EQ(lines[0].x0, 10);
  EXPECT_EQ(lines[0].x1, 10 + 4 * 26 + 20);
  EXPECT_EQ(lines[0].region, 1);
}

TEST(Extraction, PiecesHaveNumbersCapacityAndTheirBoxTwice) {
  Field f;
  f.writing(0, 0, 999, 299);
  row(f, 10, 20, 8);
  ASSERT_EQ(f.extract_only(), 1);
  const HKANJI_STRHEAD& h = f.result()->head;
  ASSERT_EQ(h.line_count, 1);
  const HKANJI_STR& l = h.lines[0];
  EXPECT_EQ(l.piece_count, 8);
  EXPECT_EQ(l.piece_capacity, 20);  // max(8 + 10, 20)
  EXPECT_EQ(l.order, 0);
  for (int i = 0; i < 8; ++i) {
    const HKANJI_PIECE& p = l.pieces[i];
    EXPECT_EQ(p.number, i + 1);
    EXPECT_EQ(p.label, i + 1);
    EXPECT_EQ(p.x0, p.ox0);
    EXPECT_EQ(p.y1, p.oy1);
  }
  EXPECT_EQ(piece_capacity(4), 14);
  EXPECT_EQ(piece_capacity(100), 250);
  EXPECT_EQ(piece_capacity(60000), 0xFFFF);
}

TEST(Extraction, ADisabledRequestLeavesTheLabelsAlone) {
  Field f;
  f.writing(0, 0, 99, 99);
  f.label(2, 2, 3, 3);
  f.enable = 0;
  EXPECT_EQ(f.extract_only(), 0);
  EXPECT_EQ(f.labels()[0].number, 1);
  EXPECT_EQ(f.result(), nullptr);
}

TEST(Extraction, NoiseScalesWithTheResolution) {
  struct Case {
    int dpi, w, h;
    bool kept;
  };
  // Noise 3 at 240 dpi: 6 at 480, the raw value when the resolution is 0.
  for (const Case& c : {Case{240, 3, 3, false}, Case{240, 4, 3, true}, Case{240, 3, 30, true}, Case{480, 6, 6, false},
                        Case{480, 7, 2, true}, Case{0, 3, 3, false}, Case{0, 4, 4, true}}) {
    Field f;
    f.x_resolution = f.y_resolution = static_cast<uint16_t>(c.dpi);
    f.writing(0, 0, 999, 299);
    row(f, 10, 100, 4);
    const uint16_t speck = f.label(40, 60, 40 + c.w, 60 + c.h);
    f.extract_only();
    EXPECT_EQ(f.labels()[speck - 1].number != 0, c.kept) << c.dpi << " " << c.w << "x" << c.h;
  }
}

TEST(Extraction, SlantedEdgesDecideWhatLiesInsideAWritingArea) {
  // Top edge from (0, 0) to (400, 100); bottom edge from (0, 200) to (400, 300).
  struct Case {
    int x0, y0, x1, y1;
    bool kept;
  };
  for (const Case& c : {Case{300, 20, 320, 40, false},    // above the top edge at both sides
                        Case{300, 80, 320, 100, true},    // below the top edge at its right side
                        Case{20, 220, 40, 240, false},    // below the bottom edge at both sides
                        Case{20, 190, 40, 210, true},     // the bottom edge at or below its top
                        Case{410, 150, 430, 170, false},  // right of both right corners
                        Case{200, 100, 220, 120, true}}) {
    Field f;
    f.region(0, 0, 0, 200, 400, 100, 400, 300, 2);
    const uint16_t n = f.label(c.x0, c.y0, c.x1, c.y1);
    f.extract_only();
    EXPECT_EQ(f.labels()[n - 1].number != 0, c.kept) << c.x0 << "," << c.y0;
  }
  // A region whose left and right x meet is passed over: nothing inside it.
  Field f;
  f.region(50, 0, 50, 100, 50, 0, 50, 100, 1);
  f.label(40, 40, 60, 60);
  EXPECT_EQ(f.extract_only(), 0);
  EXPECT_EQ(f.labels()[0].number, 0);
}

TEST(Extraction, InkCentredInExcludedAndMarkAreasIsDropped) {
  Field f;
  f.writing(0, 0, 999, 299);
  row(f, 10, 100, 3);
  const uint16_t in_excluded = f.label(500, 100, 530, 130);
  const uint16_t in_marks = f.label(700, 100, 730, 130);
  const uint16_t straddling = f.label(880, 100, 930, 130);  // centre 905, outside
  f.excluded(490, 90, 540, 140);
  f.marks(690, 90, 740, 140);
  f.marks(910, 90, 960, 140);
  f.extract_only();
  EXPECT_EQ(f.labels()[in_excluded - 1].number, 0);
  EXPECT_EQ(f.labels()[in_marks - 1].number, 0);
  EXPECT_NE(f.labels()[straddling - 1].number, 0);
}

TEST(Extraction, AGapBelow40BecomesSixty) {
  // Labels of size 10: the gap computes to 10, which becomes 60.
  struct Case {
    int distance;  // between the first label's right and the second's left
    size_t lines;
  };
  for (const Case& c : {Case{55, 1}, Case{60, 1}, Case{61, 2}}) {
    Field f;
    f.writing(0, 0, 999, 299);
    f.label(100, 100, 110, 110);
    f.label(110 + c.distance, 100, 120 + c.distance, 110);
    ASSERT_EQ(f.extract_only(), 1);
    EXPECT_EQ(f.lines().size(), c.lines) << c.distance;
  }
  // A larger mean keeps its own gap: size 50 gives 50.
  Field f;
  f.writing(0, 0, 999, 299);
  f.label(100, 100, 150, 150);
  f.label(205, 100, 255, 150);
  ASSERT_EQ(f.extract_only(), 1);
  EXPECT_EQ(f.lines().size(), 2u);
}

TEST(Extraction, LinkingNeedsTheOverlapRatio) {
  struct Case {
    int y0;  // of the second label; the first spans 100 .. 120
    size_t lines;
  };
  // 0.3 of the lower height 20: an overlap of 6 links, 5 does not.
  for (const Case& c : {Case{114, 1}, Case{115, 2}, Case{100, 1}}) {
    Field f;
    f.param.near_factor = 0;  // keep the near-line merge out
    f.param.band_normal = 1.0f;
    f.writing(0, 0, 999, 299);
    f.label(100, 100, 120, 120);
    f.label(130, c.y0, 150, c.y0 + 20);
    ASSERT_EQ(f.extract_only(), 1);
    EXPECT_EQ(f.lines().size(), c.lines) << c.y0;
  }
}

TEST(Extraction, BandMergesInNormalAndDenseMode) {
  // Line A: labels 100 .. 140 high over x 0 .. 200. Line B: one small label
  // over A. The near merge is switched off to show the band step alone.
  struct Case {
    int b_y0, b_y1;
    uint16_t kind;  // 1 normal, 3 (name) dense
    size_t lines;
  };
  for (const Case& c : {Case{88, 92, 1, 1},     // within e = 12; union 53 < 1.3 x 41
                        Case{84, 92, 1, 2},     // union 57 too high
                        Case{88, 92, 3, 2},     // dense: e = 6 does not reach it
                        Case{95, 97, 3, 1}}) {  // dense: within e, union 46 < 53.3
    Field f;
    f.param.near_factor = 0;
    f.param.min_line_height_ratio = 0;  // keep every line, however low
    f.param.min_line_height = 0;
    f.writing(0, 0, 999, 299, c.kind);
    for (int x = 0; x < 200; x += 50) f.label(x, 100, x + 40, 140);
    f.label(60, c.b_y0, 80, c.b_y1);
    ASSERT_EQ(f.extract_only(), 1);
    EXPECT_EQ(f.lines().size(), c.lines) << c.b_y0 << " kind " << c.kind;
  }
  // Dense fields also merge a union lower than the dense minimum.
  for (uint16_t kind : {1, 3}) {
    Field f;
    f.param.near_factor = 0;
    f.param.min_line_height_ratio = 0;
    f.param.min_line_height = 0;
    f.param.dense_union_height = 30;
    f.writing(0, 0, 999, 299, kind);
    for (int x = 0; x < 100; x += 12) f.label(x, 100, x + 10, 110);
    f.label(20, 111, 30, 116);
    ASSERT_EQ(f.extract_only(), 1);
    EXPECT_EQ(f.lines().size(), kind == 3 ? 1u : 2u) << "kind " << kind;
  }
}

TEST(Extraction, TheSecondSamplingPassSetsTheHeightThatThinLinesAreMeasuredBy) {
  // Short lines of heights 20, 20, 20, 80 and a line of height 9: the first
  // pass gives 29, the second (limits 43 and 14) 20. With a ratio of 0.4 the
  // minimum is 11 after the first pass and 8 after the second.
  Field f;
  f.param.min_line_height_ratio = 0.4f;
  f.param.near_factor = 0;
  f.writing(0, 0, 1999, 999);
  f.label(0, 0, 20, 20);
  f.label(300, 0, 320, 20);
  f.label(600, 0, 620, 20);
  f.label(900, 0, 920, 80);
  f.label(1200, 0, 1220, 9);
  ASSERT_EQ(f.extract_only(), 1);
  EXPECT_EQ(f.lines().size(), 5u);
}

TEST(Extraction, ThinLinesGo) {
  struct Case {
    int w, h, dpi;
    bool kept;
  };
  // Minimum: 6/200 inch (7 at 240 dpi, 12 at 400) or 0.3 H; one pixel wide at least.
  for (const Case& c : {Case{30, 7, 240, true}, Case{30, 6, 240, false}, Case{30, 11, 400, false},
                        Case{30, 12, 400, true}, Case{0, 30, 240, false}}) {
    Field f;
    f.x_resolution = f.y_resolution = static_cast<uint16_t>(c.dpi);
    f.param.min_line_height_ratio = 0;
    f.param.noise_width = f.param.noise_height = 0;
    f.writing(0, 0, 1999, 999);
    f.label(100, 100, 100 + c.w, 100 + c.h);
    EXPECT_EQ(f.extract_only(), c.kept ? 1 : 0) << c.w << "x" << c.h << " at " << c.dpi;
  }
}

TEST(Extraction, LinesOfOneRowGoLeftToRight) {
  Field f;
  f.writing(0, 0, 1999, 999);
  row(f, 600, 100, 3);  // label 1..3: the first line
  row(f, 100, 104, 3);  // wholly left of it, a little lower: same row
  row(f, 100, 300, 3);  // a second row
  ASSERT_EQ(f.extract_only(), 1);
  const std::vector<LineView> lines = f.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].x0, 100);
  EXPECT_EQ(lines[0].y0, 104);
  EXPECT_EQ(lines[1].x0, 600);
  EXPECT_EQ(lines[2].y0, 300);
  // Label numbers follow the lines.
  EXPECT_EQ(lines[0].labels, (std::vector<uint16_t>{4, 5, 6}));
}

TEST(Extraction, GroupsTieTheLinesBeforeThem) {
  // 東京 [都道府県] 港区: the written parts are lines 1 and 2; the group
  // follows line 1.
  Field f;
  f.writing(0, 0, 1999, 299, 2);
  row(f, 10, 100, 2, 40, 46);
  row(f, 500, 100, 2, 40, 46);
  f.marks(150, 95, 450, 145);
  f.group({kTo, kDo, kFu, kKen}, 150, 100, 450, 140);
  ASSERT_EQ(f.extract_only(), 1);
  ASSERT_EQ(f.lines().size(), 2u);
  EXPECT_EQ(f.positions(), (std::vector<uint16_t>{1}));
}

TEST(Extraction, ReadingOrderOfGroupsGivesTiesToTheLaterGroup) {
  // Groups 1 (100 .. 140) and 2 (119 .. 121, a row of its own) share their
  // centre: group 2 is read first, so line 2 goes with it and line 1 with
  // group 1. Read the other way round, both lines would go with group 2.
  Field f;
  f.writing(0, 0, 1999, 299);
  row(f, 0, 100, 2, 20, 30);    // line 1: x 0 .. 50
  row(f, 200, 100, 2, 20, 30);  // line 2: x 200 .. 250
  f.group({kShi, kKu, kGun}, 60, 100, 90, 140);
  f.group({kShi, kKu, kGun}, 300, 119, 330, 121);
  ASSERT_EQ(f.extract_only(), 1);
  ASSERT_EQ(f.lines().size(), 2u);
  EXPECT_EQ(f.positions(), (std::vector<uint16_t>{1, 2}));
}

TEST(Extraction, AGroupWithoutLinesCountsTheLinesBeforeItsCentre) {
  Field f;
  f.writing(0, 0, 1999, 999);
  row(f, 0, 100, 3);
  row(f, 0, 400, 3);
  f.group({kShi, kKu, kGun}, 500, 250, 560, 290);  // between the rows, right of both
  f.group({kShi, kKu, kGun}, 500, 600, 560, 640);  // below everything
  ASSERT_EQ(f.extract_only(), 1);
  EXPECT_EQ(f.positions(), (std::vector<uint16_t>{1, 0}));
}

TEST(Extraction, ALineBeforeThePrefectureMarksGoesFirst) {
  for (bool prefecture : {true, false}) {
    Field f;
    f.writing(0, 0, 1999, 999, 2);
    row(f, 0, 0, 3);      // line 1 at the top
    row(f, 0, 100, 3);    // line 2, followed by the group
    if (prefecture) f.group({kTo, kDo, kFu, kKen}, 200, 100, 400, 120);
    else f.group({kShi, kKu, kGun}, 200, 100, 400, 120);
    ASSERT_EQ(f.extract_only(), 1);
    const std::vector<LineView> lines = f.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].y0, prefecture ? 100 : 0);
    EXPECT_EQ(f.positions(), (std::vector<uint16_t>{static_cast<uint16_t>(prefecture ? 1 : 2)}));
    EXPECT_EQ(lines[0].labels.front(), prefecture ? 4 : 1);
  }
}

TEST(Extraction, EachLineTakesTheRegionItOverlapsMost) {
  Field f;
  f.writing(0, 0, 199, 299);
  f.writing(200, 0, 999, 299);
  row(f, 150, 100, 6);  // x 150 .. 300: mostly in region 2
  ASSERT_EQ(f.extract_only(), 1);
  ASSERT_EQ(f.lines().size(), 1u);
  EXPECT_EQ(f.lines()[0].region, 2);
}

TEST(Extraction, ALineInOneRegionMustHaveItsCentreInTheInnerBox) {
  // Top edge slanted from y 0 to y 40: the inner box starts at y 40.
  for (int y : {10, 50}) {
    Field f;
    f.region(0, 0, 0, 300, 400, 40, 400, 300, 1);
    row(f, 10, y, 2);
    EXPECT_EQ(f.extract_only(), y == 50 ? 1 : 0) << y;
  }
}

TEST(Extraction, RemovingALineLowersTheGroupPositionsAfterIt) {
  Field f;
  f.writing(0, 100, 1999, 999);
  row(f, 0, 0, 3);       // no region: removed
  row(f, 0, 200, 3);     // stays: line 1
  f.group({kShi, kKu, kGun}, 500, 200, 560, 220);
  ASSERT_EQ(f.extract_only(), 1);
  ASSERT_EQ(f.lines().size(), 1u);
  EXPECT_EQ(f.positions(), (std::vector<uint16_t>{1}));
}

TEST(Extraction, TheLinesPast255HoldNoLabels) {
  Field f;
  f.param.near_factor = 0;
  f.writing(0, 0, 9999, 9999);
  for (int i = 0; i < 256; ++i) f.label(100 * (i % 64), 100 * (i / 64), 100 * (i % 64) + 20, 100 * (i / 64) + 20);
  ASSERT_EQ(f.extract_only(), 1);
  EXPECT_EQ(f.lines().size(), 255u);
}

// Every allocation of the extraction and the rebuilding, failed in turn:
// each gives its code, the request keeps no new set, and nothing leaks.
TEST(Extraction, FailedAllocationsGiveTheirCodes) {
  std::set<uint32_t> seen;
  for (long n = 0;; ++n) {
    Field f;
    f.writing(0, 0, 999, 299, 2);
    f.writing(1000, 0, 1999, 299, 2);
    row(f, 10, 100, 3);
    row(f, 700, 100, 3, 20, 26);
    row(f, 1010, 100, 3);
    f.label(40, 70, 50, 80);  // a band merge
    f.marks(400, 95, 600, 145);
    f.group({kTo, kDo, kFu, kKen}, 400, 100, 600, 140);
    freeknj::AllocFault fault;
    fault.fail_alloc = n;
    freeknj::set_alloc_fault(&fault);
    const int r = f.extract();
    freeknj::set_alloc_fault(nullptr);
    if (!fault.hit) {
      EXPECT_EQ(r, 1);
      break;
    }
    const std::vector<uint32_t> trace = f.trace();
    ASSERT_EQ(trace.size(), 1u) << "allocation " << n;
    seen.insert(trace[0]);
    if (trace[0] != kExsNoMemorySet || r == -1) {
      EXPECT_EQ(r, -1) << "allocation " << n;
      EXPECT_EQ(f.result(), nullptr);
    } else {
      // A failed rebuilding keeps the set line extraction made.
      EXPECT_EQ(r, 1);
      EXPECT_NE(f.result(), nullptr);
    }
    ASSERT_LT(n, 200);
  }
  EXPECT_EQ(seen, (std::set<uint32_t>{kExsNoMemoryMain, kExsNoMemoryLink, kExsNoMemoryBand, kExsNoMemoryNear,
                                      kExsNoMemorySet, kExsNoMemoryGroups}));
}

}  // namespace
}  // namespace loosehand::test
