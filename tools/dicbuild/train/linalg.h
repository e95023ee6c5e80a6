// Small dense linear algebra for training: symmetric eigen decomposition
// (Householder reduction and implicit QL, deterministic), covariance and scatter matrices, and the
// two projections the builder chooses between (principal components and
// discriminant analysis).
//
// Index
//   Matrix               row-major doubles
//   symmetric_eigen      eigenvalues and vectors of a symmetric matrix
//   covariance           of a set of row vectors about their mean
//   pca_rows, lda_rows   the first d projection rows of each method
#pragma once
#include <cstddef>
#include <vector>

namespace dicbuild {

struct Matrix {
  size_t rows = 0, cols = 0;
  std::vector<double> v;
  Matrix() = default;
  Matrix(size_t r, size_t c) : rows(r), cols(c), v(r * c, 0.0) {}
  double& at(size_t r, size_t c) { return v[r * cols + c]; }
  double at(size_t r, size_t c) const { return v[r * cols + c]; }
};

// Eigenvalues in descending order and the matching unit eigenvectors (one per
// row of `vectors`) of the symmetric matrix `a`. Deterministic: the same
// matrix gives the same bits.
void symmetric_eigen(const Matrix& a, std::vector<double>& values, Matrix& vectors);

// Covariance (divided by the count) of the rows of `x` about their mean,
// which goes to `mean`.
Matrix covariance(const Matrix& x, std::vector<double>& mean);

// The first `d` principal axes of the rows of `x`, one per row (d × cols).
Matrix pca_rows(const Matrix& x, size_t d);

// The first `d` discriminant axes of the rows of `x` labelled `label`
// (0 .. classes - 1): within-class scatter whitened (with a ridge of
// `ridge` × its mean eigenvalue), then the principal axes of the whitened
// class means; fewer discriminant axes than d are completed with the
// leading principal axes of the whitened within-class scatter.
Matrix lda_rows(const Matrix& x, const std::vector<int>& label, int classes, size_t d,
                double ridge);

}  // namespace dicbuild
