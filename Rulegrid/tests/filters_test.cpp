// Line filters and the endpoint index.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "Rulegrid/tests/line_helpers.h"

namespace {

using namespace rulegrid_test;
using ::testing::ElementsAre;

TEST(VecDelshort, RemovesShortLinesAndClearsOldMarks) {
  LineList list{H(0, 5, 49, 5), V(7, 0, 7, 4), H(0, 9, 30, 9)};
  list.v[1].mark = -1;  // a long line marked earlier survives
  EXPECT_EQ(vec_delshort(list.data(), &list.count, 10), 1);
  EXPECT_THAT(texts(list), ElementsAre("H(0,5)-(49,5)", "H(0,9)-(30,9)"));
  EXPECT_EQ(list[1].mark, 0);
}

TEST(VecDelete, RemovesOnlyMarkedRecordsInOrder) {
  LineList list{H(0, 1, 9, 1), H(0, 2, 9, 2), H(0, 3, 9, 3)};
  EXPECT_EQ(vec_delete(list.data(), &list.count), 0);
  EXPECT_EQ(list.count, 3);
  list.v[2].mark = -1;
  EXPECT_EQ(vec_delete(list.data(), &list.count), 1);
  EXPECT_THAT(texts(list), ElementsAre("H(0,1)-(9,1)", "H(0,3)-(9,3)"));
}

TEST(ZeroDelete, RemovesPoints) {
  LineList list{H(4, 4, 4, 4), V(3, 0, 3, 9)};
  EXPECT_EQ(zero_delete(list.data(), &list.count), 1);
  EXPECT_THAT(texts(list), ElementsAre("V(3,0)-(3,9)"));
}

TEST(SkewDelete, MarksSlantedLinesAndPoints) {
  struct Case {
    VEC_LINE line;
    int limit;
    bool kept;
  };
  const Case cases[] = {
      {H(0, 0, 0, 7), 0, true},        // dx 0: kept whatever its kind
      {H(5, 5, 5, 5), 100, false},     // a point
      {H(0, 0, 100, 1), 0, false},     // slope 10
      {H(0, 0, 2000, 1), 0, true},     // slope 0
      {V(0, 0, 1, 100), 10, true},     // slope 10, not above the limit
      {V(0, 0, 2, 100), 10, false},    // slope 20
  };
  for (const Case& c : cases) {
    LineList list{c.line};
    SCOPED_TRACE(text(c.line));
    EXPECT_EQ(skew_delete(list.data(), &list.count, c.limit), c.kept ? 0 : 1);
  }
}

TEST(DoubleDelete, KeepsTheFirstOfDuplicatedSegments) {
  LineList list{H(0, 10, 50, 10), V(5, 0, 5, 30), H(50, 10, 0, 10), H(0, 10, 50, 10)};
  Index idx;
  ASSERT_EQ(idx.build(list), 0u);
  EXPECT_EQ(double_delete(list.data(), &list.count, idx.buckets.data(), idx.entries.data()), 2);
  EXPECT_THAT(texts(list), ElementsAre("H(0,10)-(50,10)", "V(5,0)-(5,30)"));
}

TEST(SdoubleDelete, RemovesTheOverlapOfCollinearLines) {
  {
    LineList list{H(0, 10, 50, 10), H(0, 10, 20, 10)};
    Index idx;
    ASSERT_EQ(idx.build(list), 0u);
    EXPECT_EQ(sdouble_delete(list.data(), &list.count, idx.buckets.data(), idx.entries.data()), 0);
    EXPECT_THAT(texts(list), ElementsAre("H(20,10)-(50,10)", "H(0,10)-(20,10)"));
  }
  {
    LineList list{V(3, 0, 3, 40), V(3, 0, 3, 40)};
    Index idx;
    ASSERT_EQ(idx.build(list), 0u);
    EXPECT_EQ(sdouble_delete(list.data(), &list.count, idx.buckets.data(), idx.entries.data()), 1);
    EXPECT_THAT(texts(list), ElementsAre("V(3,0)-(3,40)"));
  }
  {
    // Lines of different kinds, or not collinear, are left alone.
    LineList list{H(0, 10, 50, 10), V(0, 10, 0, 60), H(0, 10, 30, 14)};
    Index idx;
    ASSERT_EQ(idx.build(list), 0u);
    EXPECT_EQ(sdouble_delete(list.data(), &list.count, idx.buckets.data(), idx.entries.data()), 0);
    EXPECT_THAT(texts(list), ElementsAre("H(0,10)-(50,10)", "V(0,10)-(0,60)", "H(0,10)-(30,14)"));
  }
}

TEST(SdoubleDelete, LeavesEndsThatWereCutBackAlone) {
  // Three lines from one point: the longest is cut back to the middle one's
  // end, and that cut end is no candidate any more, so the shortest cuts the
  // middle one and the three end up side by side.
  LineList list{H(0, 10, 50, 10), H(0, 10, 20, 10), H(0, 10, 30, 10)};
  Index idx;
  ASSERT_EQ(idx.build(list), 0u);
  EXPECT_EQ(sdouble_delete(list.data(), &list.count, idx.buckets.data(), idx.entries.data()), 0);
  EXPECT_THAT(texts(list), ElementsAre("H(30,10)-(50,10)", "H(0,10)-(20,10)", "H(20,10)-(30,10)"));
  EXPECT_EQ(list[1].start_state, -9);
  EXPECT_EQ(list[3].start_state, -9);
}

TEST(EndpointIndex, GroupsEndsByXAndSortsThemByY) {
  LineList list{H(5, 9, 20, 9), V(5, 2, 5, 9), H(0, 4, 5, 4)};
  Index idx;
  ASSERT_EQ(idx.build(list), 0u);
  const VEC_BUCKET b = idx.buckets[5];
  ASSERT_NE(b.first, 0);
  std::vector<std::pair<int, int>> at5;
  for (int e = b.first; e <= b.last; ++e) at5.emplace_back(idx.entries[e].key, idx.entries[e].ref);
  // y 2 (line 2 starts), y 4 (line 3 ends), y 9 (lines 1 and 2, either order).
  ASSERT_EQ(at5.size(), 4u);
  EXPECT_EQ(at5[0], std::make_pair(2, -2));
  EXPECT_EQ(at5[1], std::make_pair(4, 3));
  EXPECT_EQ(at5[2].first, 9);
  EXPECT_EQ(at5[3].first, 9);
  EXPECT_EQ(idx.buckets[1].first, 0);
}

TEST(EndpointIndex, RefusesWhatDoesNotFit) {
  Index idx;
  LineList wide{H(8000, 5, 8192, 5)};
  EXPECT_EQ(idx.build(wide), RULEGRID_BAD_ARGUMENT);
  LineList negative{H(-1, 5, 10, 5)};
  EXPECT_EQ(idx.build(negative), RULEGRID_BAD_ARGUMENT);
  LineList many({}, 32001);
  for (int k = 1; k <= 32001; ++k) many.v[static_cast<size_t>(k)] = H(0, k % 100, 9, k % 100);
  many.count = 32001;
  EXPECT_EQ(idx.build(many), RULEGRID_BAD_ARGUMENT);
  many.count = 32000;
  EXPECT_EQ(idx.build(many), 0u);
}

}  // namespace
