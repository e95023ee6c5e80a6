// Bayes dictionary training.
#include "tools/dicbuild/train/bayes.h"

#include <algorithm>
#include <cmath>

namespace dicbuild {
namespace {

// The eigen pairs of one class's covariance in the projected space: from
// the d × d covariance when the class has more samples than dimensions,
// else from the samples' Gram matrix (same non-zero eigenvalues).
void class_eigen(const Matrix& y, size_t kmax, BayesClass& out, double& trace) {
  const size_t n = y.rows, d = y.cols;
  std::vector<double> mean(d, 0);
  for (size_t r = 0; r < n; ++r)
    for (size_t c = 0; c < d; ++c) mean[c] += y.at(r, c);
  // n is at least 1 here, since train_bayes skips classes without samples before calling, so this
  // division and the ones by n below are defined.
  for (double& m : mean) m /= static_cast<double>(n);
  out.mean.assign(mean.begin(), mean.end());
  Matrix centred(n, d);
  trace = 0;
  for (size_t r = 0; r < n; ++r)
    for (size_t c = 0; c < d; ++c) {
      centred.at(r, c) = y.at(r, c) - mean[c];
      trace += centred.at(r, c) * centred.at(r, c);
    }
  // trace is now the class's total variance, the mean squared distance from its mean, which
  // train_bayes splits into what the kept eigenvalues explain and the residual.
  trace /= static_cast<double>(n);
  // Every class gets exactly kmax value and vector slots, and any slot left unfilled below stays
  // zero.
  out.values.assign(kmax, 0.0f);
  out.vectors.assign(kmax, std::vector<float>(d, 0.0f));
  // With fewer than three samples a class keeps only its mean and the zero eigen pairs.
  out.simple = n < 3;
  if (out.simple) return;
  std::vector<double> values;
  Matrix vectors;
  // With more samples than dimensions the d × d problem is the smaller one. Negative eigenvalues
  // left by rounding are clamped to 0.
  if (n > d) {
    std::vector<double> m2;
    symmetric_eigen(covariance(y, m2), values, vectors);
    for (size_t j = 0; j < kmax && j < d; ++j) {
      out.values[j] = static_cast<float>(std::max(values[j], 0.0));
      for (size_t c = 0; c < d; ++c) out.vectors[j][c] = static_cast<float>(vectors.at(j, c));
    }
    return;
  }
  // Otherwise the n × n Gram matrix is used, scaled by 1/n like the covariance. It is symmetric,
  // so only the upper half is summed and then mirrored.
  Matrix gram(n, n);
  for (size_t a = 0; a < n; ++a)
    for (size_t b = a; b < n; ++b) {
      double s = 0;
      for (size_t c = 0; c < d; ++c) s += centred.at(a, c) * centred.at(b, c);
      gram.at(a, b) = gram.at(b, a) = s / static_cast<double>(n);
    }
  symmetric_eigen(gram, values, vectors);
  for (size_t j = 0; j < kmax && j < n; ++j) {
    // A near-zero eigenvalue has no covariance eigenvector behind it, so the loop stops and the
    // later slots stay zero.
    if (values[j] <= 1e-12) break;
    // φ = Yᵀu / sqrt(n λ)
    std::vector<double> phi(d, 0);
    for (size_t a = 0; a < n; ++a)
      for (size_t c = 0; c < d; ++c) phi[c] += centred.at(a, c) * vectors.at(j, a);
    double norm = 0;
    for (double v : phi) norm += v * v;
    norm = std::sqrt(norm);
    // The explicit norm stands in for the sqrt(n λ) factor. A zero norm ends the loop like a zero
    // eigenvalue.
    if (norm <= 0) break;
    out.values[j] = static_cast<float>(values[j]);
    for (size_t c = 0; c < d; ++c) out.vectors[j][c] = static_cast<float>(phi[c] / norm);
  }
}

}  // namespace

float pre_constant(const BayesClass& c) {
  double m2 = 0;
  for (float v : c.mean) m2 += static_cast<double>(v) * v;
  // For example, a mean of (3, 4) gives -12.5.
  return static_cast<float>(-m2 / 2);
}

Matrix projection_rows(const Matrix& x, const std::vector<int>& label, int classes,
                       const BayesSettings& settings) {
  const size_t d = static_cast<size_t>(settings.d);
  // Only LDA uses the labels, the class count and the ridge.
  return settings.method == Projection::Pca ? pca_rows(x, d) : lda_rows(x, label, classes, d, settings.lda_ridge);
}

BayesDictionary train_bayes(const Matrix& x, const std::vector<int>& label, int classes, int raw,
                            const Matrix& p, const BayesSettings& settings) {
  BayesDictionary dic;
  dic.raw = raw;
  dic.d = settings.d;
  dic.kmax = settings.kmax;
  dic.method = settings.method;
  const size_t d = static_cast<size_t>(settings.d);
  dic.projection.resize(d * static_cast<size_t>(raw));
  for (size_t i = 0; i < d * static_cast<size_t>(raw); ++i) dic.projection[i] = static_cast<float>(p.v[i]);
  // Projected rows, with the projection as stored (floats), as the
  // extractor will apply it.
  Matrix y(x.rows, d);
  for (size_t r = 0; r < x.rows; ++r)
    for (size_t i = 0; i < d; ++i) {
      double s = 0;
      const float* row = &dic.projection[i * static_cast<size_t>(raw)];
      for (size_t c = 0; c < static_cast<size_t>(raw); ++c) s += static_cast<double>(row[c]) * static_cast<float>(x.at(r, c));
      y.at(r, i) = static_cast<float>(s);
    }
  std::vector<std::vector<size_t>> members(static_cast<size_t>(classes));
  // Each label must lie in 0 .. classes - 1, because it indexes members directly.
  for (size_t r = 0; r < x.rows; ++r) members[static_cast<size_t>(label[r])].push_back(r);
  dic.classes.resize(static_cast<size_t>(classes));
  double residual = 0, total = 0;
  int counted = 0;
  std::vector<size_t> sizes;
  const size_t k = std::min<size_t>(static_cast<size_t>(settings.kmax), d);
  for (size_t c = 0; c < members.size(); ++c) {
    Matrix yc(members[c].size(), d);
    for (size_t a = 0; a < members[c].size(); ++a)
      for (size_t i = 0; i < d; ++i) yc.at(a, i) = y.at(members[c][a], i);
    // A class without samples gets a zero mean and a simple flag, and it adds nothing to sizes,
    // residual or total.
    if (yc.rows == 0) {
      dic.classes[c].mean.assign(d, 0.0f);
      dic.classes[c].values.assign(k, 0.0f);
      dic.classes[c].vectors.assign(k, std::vector<float>(d, 0.0f));
      dic.classes[c].simple = true;
      continue;
    }
    double trace = 0;
    class_eigen(yc, k, dic.classes[c], trace);
    sizes.push_back(yc.rows);
    double lead = 0;
    for (float v : dic.classes[c].values) lead += v;
    // The divisor is the number of dimensions beyond the kept ones, and min(k, d - 1) keeps it at
    // least 1. For example, d = 60 and k = 16 divide by 44, while k = d = 5 divides by 1.
    residual += std::max(trace - lead, 0.0) / static_cast<double>(d - std::min(k, d - 1));
    total += trace / static_cast<double>(d);
    ++counted;
  }
  std::sort(sizes.begin(), sizes.end());
  // sizes[size / 2] is the upper median, so sizes {3, 5, 8, 10} give 8. With no non-empty class N
  // is 1, and it never exceeds 1000.
  const uint16_t n = static_cast<uint16_t>(std::clamp<size_t>(sizes.empty() ? 1 : sizes[sizes.size() / 2], 1, 1000));
  // The shipped k is capped at 8, even though up to k eigen pairs are stored per class.
  dic.params.k = static_cast<uint16_t>(std::min<size_t>(k, 8));
  dic.params.n1 = n;
  dic.params.n2 = n;
  dic.params.pre_count = static_cast<uint16_t>(std::min(classes, 30));
  // Classes thinner than k leave no variance beyond their eigenvectors; a
  // tenth of the mean variance keeps s away from 0 for them.
  const double t_mean = std::max(total / std::max(counted, 1), 1e-6);
  // If no class had samples, counted is 0, so t falls to 1e-6 and s to 1e-7, and both stay
  // positive.
  dic.params.s = static_cast<float>(std::max(residual / std::max(counted, 1), 0.1 * t_mean));
  dic.params.t = static_cast<float>(t_mean);
  return dic;
}

}  // namespace dicbuild
