// Symmetric eigen decomposition and the training projections.
#include "tools/dicbuild/train/linalg.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace dicbuild {

namespace {

// Householder reduction of the symmetric matrix `a` to tridiagonal form:
// `a` becomes the orthogonal matrix of the reduction, `d` the diagonal and
// `e` the sub-diagonal (e[0] = 0).
void tridiagonalise(Matrix& a, std::vector<double>& d, std::vector<double>& e) {
  // The rows are reduced from last to first. Each row's part left of the diagonal is scaled by its
  // absolute sum before squaring, which keeps h from overflowing or underflowing.
  const int n = static_cast<int>(a.rows);
  auto A = [&](int r, int c) -> double& { return a.v[static_cast<size_t>(r) * a.cols + static_cast<size_t>(c)]; };
  d.assign(static_cast<size_t>(n), 0.0);
  e.assign(static_cast<size_t>(n), 0.0);
  for (int i = n - 1; i > 0; --i) {
    const int l = i - 1;
    double h = 0.0;
    if (l > 0) {
      double scale = 0.0;
      for (int k = 0; k <= l; ++k) scale += std::fabs(A(i, k));
      // A zero row left of the sub-diagonal needs no reflection. h stays 0, and d[i] = 0 tells the
      // second pass there is no transform to apply.
      if (scale == 0.0) {
        e[static_cast<size_t>(i)] = A(i, l);
      } else {
        for (int k = 0; k <= l; ++k) {
          A(i, k) /= scale;
          h += A(i, k) * A(i, k);
        }
        double f = A(i, l);
        // g takes the sign opposite to f, so f - g adds magnitudes rather than cancelling them.
        double g = f >= 0 ? -std::sqrt(h) : std::sqrt(h);
        e[static_cast<size_t>(i)] = scale * g;
        h -= f * g;
        A(i, l) = f - g;
        f = 0.0;
        for (int j = 0; j <= l; ++j) {
          // The reflection vector divided by h is stored in column i above the diagonal, where the
          // second pass reads it back.
          A(j, i) = A(i, j) / h;
          g = 0.0;
          for (int k = 0; k <= j; ++k) g += A(j, k) * A(i, k);
          for (int k = j + 1; k <= l; ++k) g += A(k, j) * A(i, k);
          e[static_cast<size_t>(j)] = g / h;
          f += e[static_cast<size_t>(j)] * A(i, j);
        }
        const double hh = f / (h + h);
        for (int j = 0; j <= l; ++j) {
          f = A(i, j);
          g = e[static_cast<size_t>(j)] - hh * f;
          e[static_cast<size_t>(j)] = g;
          for (int k = 0; k <= j; ++k) A(j, k) -= f * e[static_cast<size_t>(k)] + g * A(i, k);
        }
      }
    } else {
      e[static_cast<size_t>(i)] = A(i, l);
    }
    // d[i] holds the reflection's h only until the second pass, which tests it for zero and then
    // overwrites it with the diagonal.
    d[static_cast<size_t>(i)] = h;
  }
  d[0] = 0.0;
  e[0] = 0.0;
  // The stored reflections are applied in turn to build the orthogonal matrix in `a`. Each row and
  // column past the finished block is reset to the identity.
  for (int i = 0; i < n; ++i) {
    const int l = i - 1;
    if (d[static_cast<size_t>(i)] != 0.0) {
      for (int j = 0; j <= l; ++j) {
        double g = 0.0;
        for (int k = 0; k <= l; ++k) g += A(i, k) * A(k, j);
        for (int k = 0; k <= l; ++k) A(k, j) -= g * A(k, i);
      }
    }
    d[static_cast<size_t>(i)] = A(i, i);
    A(i, i) = 1.0;
    for (int j = 0; j <= l; ++j) A(j, i) = A(i, j) = 0.0;
  }
}

// The implicit QL iteration on the tridiagonal form: `d` becomes the
// eigenvalues and the columns of `z` (the reduction's matrix on entry) the
// eigenvectors.
void ql_implicit(std::vector<double>& d, std::vector<double>& e, Matrix& z) {
  const int n = static_cast<int>(d.size());
  auto Z = [&](int r, int c) -> double& { return z.v[static_cast<size_t>(r) * z.cols + static_cast<size_t>(c)]; };
  auto D = [&](int i) -> double& { return d[static_cast<size_t>(i)]; };
  auto E = [&](int i) -> double& { return e[static_cast<size_t>(i)]; };
  // The sub-diagonal is shifted down so that E(i) couples i and i+1; the last entry is 0.
  for (int i = 1; i < n; ++i) E(i - 1) = E(i);
  if (n > 0) E(n - 1) = 0.0;
  const double eps = std::numeric_limits<double>::epsilon();
  for (int l = 0; l < n; ++l) {
    int iter = 0;
    int m;
    do {
      // m is the first index from l whose coupling is negligible beside its two diagonals. When m
      // == l, eigenvalue l has converged.
      for (m = l; m < n - 1; ++m) {
        const double dd = std::fabs(D(m)) + std::fabs(D(m + 1));
        if (std::fabs(E(m)) <= eps * dd) break;
      }
      if (m != l) {
        // After 60 sweeps on one l the search gives up, and that eigenvalue is left as it stands.
        if (iter++ == 60) break;
        // The shift comes from the leading 2×2 block at l. Its sign choice below avoids
        // cancellation in the denominator.
        double g = (D(l + 1) - D(l)) / (2.0 * E(l));
        double r = std::hypot(g, 1.0);
        g = D(m) - D(l) + E(l) / (g + (g >= 0 ? std::fabs(r) : -std::fabs(r)));
        double s = 1.0, c = 1.0, p = 0.0;
        int i;
        for (i = m - 1; i >= l; --i) {
          double f = s * E(i);
          const double b = c * E(i);
          r = std::hypot(f, g);
          E(i + 1) = r;
          // A zero rotation length splits the block. The loop restarts through continue, which
          // re-tests the do-while condition.
          if (r == 0.0) {
            D(i + 1) -= p;
            E(m) = 0.0;
            break;
          }
          s = f / r;
          c = g / r;
          g = D(i + 1) - p;
          r = (D(i) - g) * s + 2.0 * c * b;
          p = s * r;
          D(i + 1) = g + p;
          g = c * r - b;
          // Each plane rotation is applied to columns i and i+1 of z, so z accumulates the
          // eigenvectors.
          for (int k = 0; k < n; ++k) {
            f = Z(k, i + 1);
            Z(k, i + 1) = s * Z(k, i) + c * f;
            Z(k, i) = c * Z(k, i) - s * f;
          }
        }
        if (r == 0.0 && i >= l) continue;
        D(l) -= p;
        E(l) = g;
        E(m) = 0.0;
      }
    } while (m != l);
  }
}

}  // namespace

// The eigenvalues are returned in descending order, with eigenvector i as row i of `vectors`.
// stable_sort keeps equal eigenvalues in the QL order, so a given input gives a fixed ordering.
void symmetric_eigen(const Matrix& in, std::vector<double>& values, Matrix& vectors) {
  const size_t n = in.rows;
  Matrix z = in;
  std::vector<double> d, e;
  tridiagonalise(z, d, e);
  ql_implicit(d, e, z);
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return d[x] > d[y]; });
  values.assign(n, 0);
  vectors = Matrix(n, n);
  for (size_t i = 0; i < n; ++i) {
    values[i] = d[order[i]];
    // The sign of each vector fixed (largest component positive), so that
    // the same matrix gives the same vectors whatever the rounding path.
    size_t big = 0;
    // The strict comparison keeps the first of equally large components.
    for (size_t k = 0; k < n; ++k)
      if (std::fabs(z.at(k, order[i])) > std::fabs(z.at(big, order[i]))) big = k;
    const double sign = z.at(big, order[i]) < 0 ? -1.0 : 1.0;
    for (size_t k = 0; k < n; ++k) vectors.at(i, k) = sign * z.at(k, order[i]);
  }
}

// The divisor is n, not n - 1. With no rows both the mean and the matrix come out as zeros. Only
// the upper triangle is summed, and rows equal to the mean are skipped, before the upper triangle
// is mirrored.
Matrix covariance(const Matrix& x, std::vector<double>& mean) {
  const size_t n = x.rows, d = x.cols;
  mean.assign(d, 0);
  for (size_t r = 0; r < n; ++r)
    for (size_t c = 0; c < d; ++c) mean[c] += x.at(r, c);
  for (double& m : mean) m /= std::max<size_t>(n, 1);
  Matrix cov(d, d);
  std::vector<double> diff(d);
  for (size_t r = 0; r < n; ++r) {
    for (size_t c = 0; c < d; ++c) diff[c] = x.at(r, c) - mean[c];
    for (size_t i = 0; i < d; ++i) {
      const double di = diff[i];
      if (di == 0) continue;
      double* row = &cov.v[i * d];
      for (size_t j = i; j < d; ++j) row[j] += di * diff[j];
    }
  }
  for (size_t i = 0; i < d; ++i)
    for (size_t j = i; j < d; ++j) {
      cov.at(i, j) /= std::max<size_t>(n, 1);
      cov.at(j, i) = cov.at(i, j);
    }
  return cov;
}

// The result is the leading d eigenvectors of the covariance, as rows. The mean is not kept. When
// d exceeds the column count, the rows past it are not written.
Matrix pca_rows(const Matrix& x, size_t d) {
  std::vector<double> mean, values;
  Matrix vectors;
  symmetric_eigen(covariance(x, mean), values, vectors);
  Matrix out(d, x.cols);
  for (size_t i = 0; i < d && i < vectors.rows; ++i)
    for (size_t k = 0; k < x.cols; ++k) out.at(i, k) = vectors.at(i, k);
  return out;
}

// Labels must lie in [0, classes). A class with no samples gets a zero mean, since its count
// divides as 1.
Matrix lda_rows(const Matrix& x, const std::vector<int>& label, int classes, size_t d,
                double ridge) {
  const size_t n = x.rows, dim = x.cols;
  Matrix means(static_cast<size_t>(classes), dim);
  std::vector<size_t> count(static_cast<size_t>(classes), 0);
  for (size_t r = 0; r < n; ++r) {
    ++count[static_cast<size_t>(label[r])];
    for (size_t c = 0; c < dim; ++c) means.at(static_cast<size_t>(label[r]), c) += x.at(r, c);
  }
  for (size_t k = 0; k < static_cast<size_t>(classes); ++k)
    for (size_t c = 0; c < dim; ++c) means.at(k, c) /= std::max<size_t>(count[k], 1);
  // Within-class scatter from the samples less their class means.
  Matrix centred(n, dim);
  for (size_t r = 0; r < n; ++r)
    for (size_t c = 0; c < dim; ++c) centred.at(r, c) = x.at(r, c) - means.at(static_cast<size_t>(label[r]), c);
  std::vector<double> zero;
  Matrix sw = covariance(centred, zero);
  std::vector<double> wval;
  Matrix wvec;
  symmetric_eigen(sw, wval, wvec);
  // The ridge is scaled by the average eigenvalue, so it is relative to the scatter's size. The
  // 1e-12 keeps a zero eigenvalue with ridge 0 from dividing by zero. For example, eigenvalue 4,
  // average 2 and ridge 0.5 give a scale of 1/sqrt(5) ≈ 0.447.
  const double avg = std::accumulate(wval.begin(), wval.end(), 0.0) / static_cast<double>(dim);
  // Whitening rows: eigenvector / sqrt(eigenvalue + ridge).
  Matrix white(dim, dim);
  for (size_t i = 0; i < dim; ++i) {
    const double scale = 1 / std::sqrt(std::max(wval[i], 0.0) + ridge * avg + 1e-12);
    for (size_t k = 0; k < dim; ++k) white.at(i, k) = wvec.at(i, k) * scale;
  }
  // Class means in the whitened space, weighted by their counts.
  Matrix wm(static_cast<size_t>(classes), dim);
  for (size_t k = 0; k < static_cast<size_t>(classes); ++k)
    for (size_t i = 0; i < dim; ++i) {
      double s = 0;
      for (size_t c = 0; c < dim; ++c) s += white.at(i, c) * means.at(k, c);
      wm.at(k, i) = s;
    }
  std::vector<double> gm(dim, 0);
  // gm is the whitened overall mean: each class mean weighted by its share of the samples.
  for (size_t k = 0; k < static_cast<size_t>(classes); ++k)
    for (size_t i = 0; i < dim; ++i) gm[i] += wm.at(k, i) * static_cast<double>(count[k]) / static_cast<double>(n);
  // The between-class scatter in the whitened space, each class weighted by its share of the
  // samples.
  Matrix sb(dim, dim);
  for (size_t k = 0; k < static_cast<size_t>(classes); ++k) {
    const double w = static_cast<double>(count[k]) / static_cast<double>(n);
    for (size_t i = 0; i < dim; ++i)
      for (size_t j = 0; j < dim; ++j) sb.at(i, j) += w * (wm.at(k, i) - gm[i]) * (wm.at(k, j) - gm[j]);
  }
  std::vector<double> bval;
  Matrix bvec;
  symmetric_eigen(sb, bval, bvec);
  // Discriminant axes (at most classes - 1), then whitened principal axes
  // (the leading eigenvectors of the within-class scatter) for the rest.
  Matrix out(d, dim);
  // At most classes - 1 axes are discriminant, with at least one. With 500 classes and d = 120,
  // all 120 are discriminant. With 10 classes, 9 are discriminant, and rows 9 to 119 copy
  // whitening rows 0 to 110, which are the within-class scatter's largest axes.
  const size_t disc = std::min<size_t>(d, static_cast<size_t>(std::max(classes - 1, 1)));
  for (size_t r = 0; r < disc; ++r)
    for (size_t c = 0; c < dim; ++c) {
      double s = 0;
      // The between-class eigenvector is carried back through the whitening, so an output row
      // dotted with a raw vector gives the whitened discriminant coordinate.
      for (size_t i = 0; i < dim; ++i) s += bvec.at(r, i) * white.at(i, c);
      out.at(r, c) = s;
    }
  for (size_t r = disc; r < d; ++r)
    for (size_t c = 0; c < dim; ++c) out.at(r, c) = white.at(r - disc, c);
  return out;
}

}  // namespace dicbuild
