// The robust line fit.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pagematch/reform/lsqfit.h"

namespace {

using trw::LSQ_POINT;

TEST(LineFit, ExactLine) {
  std::vector<LSQ_POINT> pts;
  for (int x = 100; x < 120; ++x) pts.push_back({x, 3 * x - 7});
  double a = 0, b = 0;
  ASSERT_EQ(trw::lsq_line_fit(pts.data(), static_cast<int32_t>(pts.size()), &a, &b, 0.05), 0);
  EXPECT_NEAR(a, 3.0, 1e-9);
  EXPECT_NEAR(b, -7.0, 1e-6);
}

TEST(LineFit, RejectsPlantedOutliers) {
  // A gentle edge of a mark across a page, with stray points planted.
  for (int planted : {1, 2, 3}) {
    std::vector<LSQ_POINT> pts;
    for (int x = 0; x < 60; ++x) pts.push_back({4000 + 5 * x, 2000 + x / 2});  // slope 0.1, steps of 1/2
    for (int k = 0; k < planted; ++k) pts[static_cast<size_t>(10 + 20 * k)].y += 40 + 15 * k;
    double a = 0, b = 0;
    ASSERT_EQ(trw::lsq_line_fit(pts.data(), static_cast<int32_t>(pts.size()), &a, &b, 0.05), 0);
    EXPECT_NEAR(a, 0.1, 0.01) << planted;
    EXPECT_NEAR(a * 4150 + b, 2015, 1.0) << planted;
  }
  // A single far outlier among collinear points: the second fit is exact.
  std::vector<LSQ_POINT> pts;
  for (int x = 0; x < 30; ++x) pts.push_back({x, 2 * x + 1});
  pts[7].y += 500;
  double a = 0, b = 0;
  ASSERT_EQ(trw::lsq_line_fit(pts.data(), 30, &a, &b, 0.05), 0);
  EXPECT_NEAR(a, 2.0, 1e-9);
  EXPECT_NEAR(b, 1.0, 1e-9);
}

TEST(LineFit, DegenerateAndSmallSets) {
  std::vector<LSQ_POINT> vertical = {{5, 1}, {5, 2}, {5, 9}};
  double a = 42, b = 42;
  EXPECT_EQ(trw::lsq_line_fit(vertical.data(), 3, &a, &b, 0.05), -3);
  EXPECT_EQ(a, 42);
  EXPECT_EQ(trw::lsq_line_fit(vertical.data(), 0, &a, &b, 0.05), -3);

  // Scattered points, too few to drop from: the loop ends, a fit is returned.
  std::vector<LSQ_POINT> few = {{0, 0}, {1, 5}, {2, -3}, {3, 4}, {4, -1}, {5, 6}};
  ASSERT_EQ(trw::lsq_line_fit(few.data(), 6, &a, &b, 0.05), 0);
  EXPECT_TRUE(std::isfinite(a));

  // One outlier dropped leaves five scattered points whose residual is still
  // above the threshold: the loop ends there with the five-point fit
  // (slope -1/86, intercept 37/86) instead of dropping further.
  std::vector<LSQ_POINT> five = {{0, 0}, {1, 1}, {2, 60}, {3, 0}, {4, 1}, {5, 0}};
  ASSERT_EQ(trw::lsq_line_fit(five.data(), 6, &a, &b, 0.05), 0);
  EXPECT_NEAR(a, -1.0 / 86, 1e-12);
  EXPECT_NEAR(b, 37.0 / 86, 1e-12);

  double v = 0;
  EXPECT_EQ(trw::lsq_from_sums(0, 0, 0, 0, 0, 0, 0, 0, &a, &b, &v), -1);
  // Two points relative to (10, 20): (0, 0) and (2, 4): slope 2, intercept 0.
  ASSERT_EQ(trw::lsq_from_sums(2, 10, 20, 2, 4, 4, 16, 8, &a, &b, &v), 0);
  EXPECT_DOUBLE_EQ(a, 2.0);
  EXPECT_DOUBLE_EQ(b, 0.0);
  EXPECT_DOUBLE_EQ(v, 0.0);
}

}  // namespace
