// Symmetric eigen decomposition and the training projections.
#include "tools/dicbuild/train/linalg.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace dicbuild {

void symmetric_eigen(const Matrix& in, std::vector<double>& values, Matrix& vectors) {
  const size_t n = in.rows;
  Matrix a = in;
  Matrix v(n, n);
  for (size_t i = 0; i < n; ++i) v.at(i, i) = 1.0;
  double total = 0;
  for (double x : a.v) total += x * x;
  for (int sweep = 0; sweep < 60; ++sweep) {
    double off = 0;
    for (size_t p = 0; p < n; ++p)
      for (size_t q = p + 1; q < n; ++q) off += a.at(p, q) * a.at(p, q);
    if (off <= 1e-22 * total || off == 0) break;
    for (size_t p = 0; p < n; ++p) {
      for (size_t q = p + 1; q < n; ++q) {
        const double apq = a.at(p, q);
        if (std::fabs(apq) < 1e-300) continue;
        const double theta = (a.at(q, q) - a.at(p, p)) / (2 * apq);
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1);
        const double s = t * c;
        for (size_t k = 0; k < n; ++k) {  // columns p and q
          const double akp = a.at(k, p), akq = a.at(k, q);
          a.at(k, p) = c * akp - s * akq;
          a.at(k, q) = s * akp + c * akq;
        }
        for (size_t k = 0; k < n; ++k) {  // rows p and q
          const double apk = a.at(p, k), aqk = a.at(q, k);
          a.at(p, k) = c * apk - s * aqk;
          a.at(q, k) = s * apk + c * aqk;
        }
        for (size_t k = 0; k < n; ++k) {
          const double vkp = v.at(k, p), vkq = v.at(k, q);
          v.at(k, p) = c * vkp - s * vkq;
          v.at(k, q) = s * vkp + c * vkq;
        }
      }
    }
  }
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t x, size_t y) { return a.at(x, x) > a.at(y, y); });
  values.assign(n, 0);
  vectors = Matrix(n, n);
  for (size_t i = 0; i < n; ++i) {
    values[i] = a.at(order[i], order[i]);
    for (size_t k = 0; k < n; ++k) vectors.at(i, k) = v.at(k, order[i]);
  }
}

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

Matrix pca_rows(const Matrix& x, size_t d) {
  std::vector<double> mean, values;
  Matrix vectors;
  symmetric_eigen(covariance(x, mean), values, vectors);
  Matrix out(d, x.cols);
  for (size_t i = 0; i < d && i < vectors.rows; ++i)
    for (size_t k = 0; k < x.cols; ++k) out.at(i, k) = vectors.at(i, k);
  return out;
}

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
  for (size_t k = 0; k < static_cast<size_t>(classes); ++k)
    for (size_t i = 0; i < dim; ++i) gm[i] += wm.at(k, i) * static_cast<double>(count[k]) / static_cast<double>(n);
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
  const size_t disc = std::min<size_t>(d, static_cast<size_t>(std::max(classes - 1, 1)));
  for (size_t r = 0; r < disc; ++r)
    for (size_t c = 0; c < dim; ++c) {
      double s = 0;
      for (size_t i = 0; i < dim; ++i) s += bvec.at(r, i) * white.at(i, c);
      out.at(r, c) = s;
    }
  for (size_t r = disc; r < d; ++r)
    for (size_t c = 0; c < dim; ++c) out.at(r, c) = white.at(r - disc, c);
  return out;
}

}  // namespace dicbuild
