// The DP matcher's arithmetic against plain implementations: the banded
// cost against a full table masked to the band, the arctangent and the
// direction against the C library.
#include "Moji_Recog/src/taiou/dpcost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using namespace glyphcore;

// The recurrence over the whole table, cells outside the band held at the
// no-match value.
double plain_cost(const std::vector<double>& a, const std::vector<double>& b) {
  const long m = static_cast<long>(a.size()), n = static_cast<long>(b.size());
  if (m * n > 3839) return kDpNoMatch;
  const long longer = std::max(m, n), shorter = std::min(m, n);
  const long half = std::max(longer / shorter, longer <= 6 ? 2L : 3L);
  auto in_band = [&](long i, long j) {
    const long centre = n * (i + 1) / m - 1;
    return j >= centre - half && j <= centre + half;
  };
  auto corner = [](double v) { return std::fabs(v) > 34.37748; };
  std::vector<std::vector<double>> t(m, std::vector<double>(n, kDpNoMatch));
  for (long i = 0; i < m; ++i)
    for (long j = 0; j < n; ++j) {
      if (!in_band(i, j)) continue;
      const double d = std::fabs(a[i] - b[j]);
      if (i == 0 && j == 0) t[i][j] = 2 * d;
      else if (i == 0) t[i][j] = t[i][j - 1] + d;
      else if (j == 0) t[i][j] = t[i - 1][j] + d;
      else {
        double w = 1;
        if (corner(a[i]) && !corner(b[j])) w = std::fabs(a[i]) * 0.05235986;
        if (!corner(a[i]) && corner(b[j])) w = std::fabs(b[j]) * 0.05235986;
        if (corner(a[i]) && corner(b[j]) && (a[i] > 0) != (b[j] > 0)) w = std::fabs(a[i]) * 0.10471972;
        t[i][j] = d * std::max(1.0, w) + std::min({t[i][j - 1], t[i - 1][j], t[i - 1][j - 1]});
      }
    }
  return t[m - 1][n - 1] / static_cast<double>(m + n);
}

TEST(DpCost, BandedCostEqualsThePlainRecurrence) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> angle(-120.0, 120.0);
  for (int trial = 0; trial < 400; ++trial) {
    std::vector<double> a(1 + rng() % 79), b(1 + rng() % 47);
    for (double& v : a) v = angle(rng);
    for (double& v : b) v = angle(rng);
    const double want = plain_cost(a, b);
    const double got = dp_cost(a.data(), a.size(), b.data(), b.size());
    EXPECT_NEAR(got, want, std::fabs(want) * 1e-9) << a.size() << " x " << b.size();
  }
}

// Tables far longer one way than the other, up to the cell limit: the cost
// is filled along the shorter side in fixed buffers, and must not depend on
// which side that is.
TEST(DpCost, LongNarrowTablesEqualThePlainRecurrence) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> angle(-120.0, 120.0);
  const size_t shapes[][2] = {{1, 3839}, {3839, 1}, {2, 1919}, {1919, 2}, {61, 62}, {62, 61},
                              {61, 61},  {7, 548},  {548, 7},  {3, 6},    {6, 3},   {1, 1}};
  for (const auto& s : shapes) {
    std::vector<double> a(s[0]), b(s[1]);
    for (double& v : a) v = angle(rng);
    for (double& v : b) v = angle(rng);
    const double want = plain_cost(a, b);
    const double got = dp_cost(a.data(), a.size(), b.data(), b.size());
    EXPECT_NEAR(got, want, std::fabs(want) * 1e-9) << s[0] << " x " << s[1];
  }
}

TEST(DpCost, LimitsAndSmallCases) {
  const std::vector<double> a80(80, 10.0), b48(48, 10.0), a79(79, 10.0);
  EXPECT_EQ(dp_cost(a80.data(), 80, b48.data(), 48), kDpNoMatch) << "3840 cells";
  EXPECT_EQ(dp_cost(a79.data(), 79, b48.data(), 48), 0.0) << "3792 cells of equal angles";
  const double one[1] = {5.0}, other[1] = {2.0};
  EXPECT_DOUBLE_EQ(dp_cost(one, 1, other, 1), 2 * 3.0 / 2) << "the first cell counts twice";
  // A corner against a plain point: |50 - 10| × 50 × 3° in radians, then /4.
  const double c[2] = {0.0, 50.0}, p[2] = {0.0, 10.0};
  EXPECT_NEAR(dp_cost(c, 2, p, 2), 40.0 * 50.0 * 0.05235986 / 4.0, 1e-9);
  // Corners of opposite senses: the character's turn × 6° in radians.
  const double up[2] = {0.0, 60.0}, down[2] = {0.0, -40.0};
  EXPECT_NEAR(dp_cost(up, 2, down, 2), 100.0 * 60.0 * 0.10471972 / 4.0, 1e-9);
}

TEST(DpAngles, ArctangentAndDirection) {
  for (double x = -30.0; x <= 30.0; x += 0.37) EXPECT_NEAR(dp_atan(x), std::atan(x), 1e-12) << x;
  for (double t = -3.1; t <= 3.1; t += 0.1) {
    const double dx = 7.0 * std::cos(t), dy = 7.0 * std::sin(t);
    EXPECT_NEAR(dp_direction(dx, dy), std::atan2(dy, dx), 1e-12) << t;
  }
  EXPECT_NEAR(dp_direction(0, 3), 1.5707963267948966, 1e-12);
  EXPECT_NEAR(dp_direction(-2, 0), 3.141592653589793, 1e-12);
  EXPECT_EQ(dp_direction(0, 0), 0.0);
}

}  // namespace
