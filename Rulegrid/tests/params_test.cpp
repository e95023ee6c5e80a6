// Extraction parameters, the process-wide line limits and the records.
#include <gtest/gtest.h>

#include "Rulegrid/rulegrid.h"

namespace {

TEST(VctPrmDefault, ReproducesTheWorkedTable) {
  struct Row {
    int dpi, max_width, min_length, dot_width_max, dot_dash_max, dot_gap_max, max_peak_width,
        join_short, join_min, join_gap;
  };
  const Row rows[] = {
      {200, 10, 16, 7, 9, 7, 14, 39, 31, 4},
      {240, 12, 19, 9, 10, 9, 16, 47, 38, 5},
      {300, 15, 24, 10, 13, 11, 20, 59, 47, 6},
      {400, 20, 31, 14, 17, 14, 26, 79, 63, 8},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.dpi);
    VCT_PRM prm;
    EXPECT_EQ(vct_prm_default(&prm, r.dpi), 0);
    EXPECT_EQ(prm.max_width, r.max_width);
    EXPECT_EQ(prm.min_length, r.min_length);
    EXPECT_EQ(prm.dot_width_max, r.dot_width_max);
    EXPECT_EQ(prm.dot_dash_max, r.dot_dash_max);
    EXPECT_EQ(prm.dot_gap_max, r.dot_gap_max);
    EXPECT_EQ(prm.max_peak_width, r.max_peak_width);
    EXPECT_EQ(prm.join_short, r.join_short);
    EXPECT_EQ(prm.merge_gap, r.join_short);
    EXPECT_EQ(prm.join_min, r.join_min);
    EXPECT_EQ(prm.join_gap, r.join_gap);
    EXPECT_EQ(prm.width_diff_max, r.join_gap);
    // The angles are not lengths: exactly the single-precision values of 2
    // and 10 degrees at every resolution.
    EXPECT_EQ(prm.merge_parallel, 0.034906585f);
    EXPECT_EQ(prm.merge_turn, 0.17453292f);
  }
}

TEST(LineLimits, EachSetterReturnsThePreviousValue) {
  struct Setter {
    int (*set)(int);
    int initial;
  };
  const Setter setters[] = {
      {set_max_line_width, 16}, {set_min_line_len, 4},    {set_max_line_kakudo, 3},
      {set_waku_height_min, 12}, {set_waku_width_min, 12}, {set_waku_height_max, 320},
  };
  for (const Setter& s : setters) {
    EXPECT_EQ(s.set(77), s.initial);
    EXPECT_EQ(s.set(-5), 77);  // no check on the value
    EXPECT_EQ(s.set(s.initial), -5);
  }
}

TEST(Records, KeepTheirInterfaceSizes) {
  // Callers size their arrays in records of these lengths.
  EXPECT_EQ(sizeof(VEC_RECT), 8u);
  EXPECT_EQ(sizeof(VEC_LINE), 20u);
  EXPECT_EQ(sizeof(HALFVEC_LINE), 20u);
  EXPECT_EQ(sizeof(HALFVEC_POINT), 6u);
  EXPECT_EQ(sizeof(VEC_FRAME), 17u * 4u);
}

}  // namespace
