// Reject cuts tightened on unseen-font readings: a wrong reading is
// rejected by the cheaper of a wider margin and a lower threshold when it
// costs fewer right readings than its weight, a cut never loosens, and
// the readings of a font left out of the fit do not move it.
#include <gtest/gtest.h>

#include <vector>

#include "tools/dicbuild/train/unseen.h"

namespace dicbuild {
namespace {

UnseenReading reading(float distance, float gap, bool wrong, int font = 0, size_t row = 0) {
  UnseenReading r;
  r.font = font;
  r.row = row;
  r.kind = 0x04;
  r.distance = distance;
  r.gap = gap;
  r.wrong = wrong;
  return r;
}

TEST(UnseenCuts, AWrongReadingIsRejectedWhenItCostsLessThanItsWeight) {
  // Right readings of the row: distances 400-700, gaps 150-400.
  const std::vector<UnseenReading> rights = {reading(400, 300, false), reading(500, 150, false),
                                             reading(600, 400, false), reading(700, 250, false)};
  struct Case {
    const char* what;
    UnseenReading wrong;
    RejectCut start;
    double weight;
    bool rejected;        // the wrong reading, after
    size_t rights_lost;   // right readings rejected, after
  };
  const Case cases[] = {
      {"nearer its runner-up than any right one: a wider margin", reading(550, 40, true), {900, 10}, 4, true, 0},
      {"farther than any right one: a lower threshold", reading(950, 500, true), {1000, 10}, 4, true, 0},
      {"amid the right ones, worth one right reading", reading(550, 200, true), {1000, 10}, 4, true, 1},
      {"amid the right ones, worth less than one", reading(550, 200, true), {1000, 10}, 0.5, false, 0},
      {"already rejected: the cut stays", reading(550, 5, true), {1000, 10}, 4, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<UnseenReading> v = rights;
    v.push_back(c.wrong);
    const std::vector<RejectCut> after = tighten_cuts(v, {c.start}, c.weight);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(rejected_by(after[0], c.wrong), c.rejected);
    const RejectTally t = tally_cuts(v, after);
    EXPECT_EQ(t.right_rejected, c.rights_lost);
    EXPECT_EQ(t.wrong_accepted, c.rejected ? 0u : 1u);
    // Never looser than where it started.
    EXPECT_LE(after[0].threshold, c.start.threshold);
    EXPECT_GE(after[0].margin, c.start.margin);
  }
}

TEST(UnseenCuts, OnlyTheRowsWithWrongReadingsOfTheFittedFontsMove) {
  // Row 0: a wrong reading of font 1 only; row 1: right readings alone,
  // with no threshold or margin of its own.
  const std::vector<UnseenReading> v = {reading(400, 300, false, 0, 0), reading(500, 200, false, 1, 0),
                                        reading(550, 20, true, 1, 0), reading(9000, 1, false, 0, 1)};
  const std::vector<RejectCut> start = {{1000, 10}, {0, 0}};
  const std::vector<RejectCut> fitted = tighten_cuts(v, start, 4);
  EXPECT_TRUE(rejected_by(fitted[0], v[2]));
  EXPECT_EQ(fitted[1].threshold, 0.0f);
  EXPECT_EQ(fitted[1].margin, 0.0f);
  // Validation on font 1: its readings do not fit the cuts it is measured by.
  const std::vector<RejectCut> without_font_1 = tighten_cuts(v, start, 4, 1);
  EXPECT_EQ(without_font_1[0].threshold, start[0].threshold);
  EXPECT_EQ(without_font_1[0].margin, start[0].margin);
  const RejectTally font_1 = tally_cuts(v, without_font_1, 1);
  EXPECT_EQ(font_1.right + font_1.wrong, 2u);
  EXPECT_EQ(font_1.wrong_accepted, 1u);
}

// A class without wrong readings of its own still takes the margin its
// kind's look-alikes show: the next wrong reading on it is rejected.
TEST(UnseenCuts, AKindsMarginReachesEveryClassItsReadingsFallOn) {
  std::vector<UnseenReading> v;
  for (size_t row = 0; row < 3; ++row)
    for (float gap : {300.0f, 400.0f, 500.0f}) v.push_back(reading(600, gap, false, 0, row));
  v.push_back(reading(600, 50, true, 0, 0));
  v.push_back(reading(600, 60, true, 0, 1));
  const std::vector<RejectCut> start(3, RejectCut{1000, 10});
  const std::vector<RejectCut> pooled = widen_kind_margins(v, start, 2);
  const UnseenReading next = reading(600, 55, true, 1, 2);
  EXPECT_FALSE(rejected_by(start[2], next));
  EXPECT_TRUE(rejected_by(pooled[2], next));
  EXPECT_EQ(tally_cuts(v, pooled).right_rejected, 0u);
  // Another kind's rows keep their margins.
  v.push_back(reading(600, 20, false, 0, 3));
  v.back().kind = 0x10;
  std::vector<RejectCut> four = start;
  four.push_back({1000, 10});
  EXPECT_EQ(widen_kind_margins(v, four, 2)[3].margin, 10.0f);
}

}  // namespace
}  // namespace dicbuild
