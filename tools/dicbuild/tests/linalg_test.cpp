// The eigen decomposition the projections rest on: each pair satisfies
// A v = λ v with unit, orthogonal vectors, values in descending order.
#include <gtest/gtest.h>

#include <cmath>

#include "tools/dicbuild/train/linalg.h"

namespace dicbuild {
namespace {

Matrix random_symmetric(size_t n, uint64_t seed) {
  Matrix a(n, n);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i; j < n; ++j) {
      seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
      a.at(i, j) = a.at(j, i) = static_cast<double>(seed % 2001) / 1000.0 - 1.0;
    }
  return a;
}

TEST(SymmetricEigen, PairsSatisfyTheDefinition) {
  for (size_t n : {1u, 2u, 7u, 40u, 176u}) {
    SCOPED_TRACE(n);
    const Matrix a = random_symmetric(n, 0x1234 + n);
    std::vector<double> values;
    Matrix v;
    symmetric_eigen(a, values, v);
    ASSERT_EQ(values.size(), n);
    for (size_t i = 0; i + 1 < n; ++i) EXPECT_GE(values[i], values[i + 1]);
    for (size_t i = 0; i < n; ++i) {
      for (size_t r = 0; r < n; ++r) {
        double av = 0;
        for (size_t c = 0; c < n; ++c) av += a.at(r, c) * v.at(i, c);
        EXPECT_NEAR(av, values[i] * v.at(i, r), 1e-9);
      }
      for (size_t j = 0; j <= i; ++j) {
        double dot = 0;
        for (size_t c = 0; c < n; ++c) dot += v.at(i, c) * v.at(j, c);
        EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-9);
      }
    }
  }
}

// A covariance with one dominant direction: the first principal axis is it.
TEST(PcaRows, FirstAxisFollowsTheLargestVariance) {
  Matrix x(50, 3);
  for (size_t r = 0; r < 50; ++r) {
    // Rows in pairs with equal t and opposite small third components.
    const double t = static_cast<double>(r / 2) - 12.0;
    x.at(r, 0) = t, x.at(r, 1) = t, x.at(r, 2) = (r % 2 == 0 ? 0.1 : -0.1);
  }
  const Matrix p = pca_rows(x, 1);
  EXPECT_NEAR(std::fabs(p.at(0, 0)), std::sqrt(0.5), 1e-9);
  EXPECT_NEAR(std::fabs(p.at(0, 1)), std::sqrt(0.5), 1e-9);
  EXPECT_NEAR(p.at(0, 2), 0.0, 1e-9);
}

}  // namespace
}  // namespace dicbuild
