// Classifier engines: the grouped city-block distance of printed ANK, the
// linear pre-classifier and the modified Bayes discriminant of handwriting.
//
// Every processor level runs the same body: the vector loops sum in double,
// four components at a time into four partial sums added in one fixed
// order, so a value never depends on the level a caller asks for and a
// grouped comparison finds exactly the candidates of a single one.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "Moji_Recog/src/classify.h"
#include "Moji_Recog/src/ctl/workmem.h"
#include "Moji_Recog/src/dicfile.h"
#include "platform/bytes.h"

namespace glyphcore {
namespace {

// The distance answered for any input an engine cannot evaluate (null pointers, a non-positive
// dimension, k outside 0..d, a zero scale or a failed scratch allocation); it has the same value
// as cmp::kNoDistance.
constexpr float kNoDistance = 10000.0f;
// tagen_distance answers 10000 as soon as a running alternative needs a feature block at or past
// this count.
constexpr int kFeatureBlocks = 14;  // 224 bytes of printed-ANK features

// Reinterprets the 32-bit word read at p as a float, bit for bit.
float f32_at(const uint8_t* p) { return std::bit_cast<float>(plat::get_le32(p)); }

// Four partial sums over i < n of term(i), added in one order.
template <class Term>
double sum4(int n, Term term) {
  // For whole groups of four, term i goes to partial sum i mod 4; a tail of fewer than four goes
  // to a. For example, n = 6 puts terms 0, 4 and 5 in a, term 1 in b, term 2 in c and term 3 in d.
  double a = 0, b = 0, c = 0, d = 0;
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    a += term(i);
    b += term(i + 1);
    c += term(i + 2);
    d += term(i + 3);
  }
  for (; i < n; ++i) a += term(i);
  // The pairing is fixed because double addition is not associative, and any other order could
  // change the last bits.
  return (a + b) + (c + d);
}

// Sum of |t - f| over the low 7 bits of the 16 bytes of two blocks.
int block_distance(const uint8_t* t, const uint8_t* f) {
  // Bit 7 is masked off on both sides, so one block adds at most 16 * 127 = 2032.
  int s = 0;
  for (int i = 0; i < 16; ++i) {
    const int a = t[i] & 0x7F;
    const int b = f[i] & 0x7F;
    s += a > b ? a - b : b - a;
  }
  return s;
}

// A template is a chain of groups, and each group lists alternatives that are compared from the
// same feature block; the best alternative's sum is added to the total. For example, with
// alternatives of one block at distances 30 then 20, the first ends with best = 30, the second
// completes with 20 < 30, and the group adds 20.
int32_t tagen_distance(const uint32_t* features, const uint8_t* tmpl, uint32_t limit) {
  const auto* f = reinterpret_cast<const uint8_t*>(features);
  // The template's first 16 bytes are a head; the blocks follow it.
  const uint8_t* block = tmpl + 16;
  int group_start = 0;
  int cursor = 0;
  int64_t total = 0;
  // Starting at the int32 maximum lets the first alternative of each group always run to its end.
  int64_t best = std::numeric_limits<int32_t>::max();
  int64_t sum = 0;
  bool running = true;
  for (;; block += 16) {
    const uint32_t control = plat::get_le32(block);
    if (running) {
      if (cursor >= kFeatureBlocks) return 10000;
      sum += block_distance(block, f + 16 * cursor);
      // Once the sum reaches best, reading stops, but the cursor still advances, so the next group
      // starts at the right block.
      if (sum >= best) running = false;
    }
    ++cursor;
    const bool ends_group = (control & 0x00800000u) != 0;
    // Bit 31 ends an alternative and bit 23 ends the whole group; either one closes the current
    // alternative.
    if ((control & 0x80000000u) != 0 || ends_group) {
      // A pruned alternative never replaces best.
      if (running) best = sum;
      const int after = cursor;
      cursor = group_start;
      sum = 0;
      running = true;
      if (ends_group) {
        total += best;
        if (limit != 0 && total > limit) return 10000;
        // The next group starts after the blocks of the group's last alternative; a limit of 0
        // disables the early 10000 answer.
        group_start = cursor = after;
        best = std::numeric_limits<int32_t>::max();
      }
    }
    // Bit 15 ends the template after this block has been counted.
    if ((control & 0x00008000u) != 0) break;
  }
  return static_cast<int32_t>(total);
}

struct Bayes {
  const float* x;
  const uint8_t* tmpl;
  int d, k, n1, n2;
  double s, t;
  bool words;    // 16-bit eigenvectors
  double scale;  // of 16-bit eigenvectors
};

// Template layout after kBayesHead: d float means, then d float eigenvalues, then the
// eigenvectors.
double mean_at(const Bayes& b, int i) { return f32_at(b.tmpl + kBayesHead + 4 * static_cast<size_t>(i)); }
double lambda_at(const Bayes& b, int i) {
  return f32_at(b.tmpl + kBayesHead + 4 * (static_cast<size_t>(b.d) + i));
}
double phi_at(const Bayes& b, int j, int i) {
  // Eigenvector j starts at component j * d, each component being 2 bytes (signed word) or 4 bytes
  // (float).
  const uint8_t* vectors = b.tmpl + kBayesHead + 8 * static_cast<size_t>(b.d);
  const size_t at = static_cast<size_t>(j) * b.d + i;
  if (b.words) return static_cast<int16_t>(plat::get_le16(vectors + 2 * at));
  return f32_at(vectors + 4 * at);
}

// Sums log(h + lambda_i) for i < k and log(h) for the other d - k components; for example, d = 4
// and k = 2 give log(h+l0) + log(h+l1) + 2 log h.
double log_term(const Bayes& b, double h) {
  return sum4(b.d, [&](int i) { return i < b.k ? std::log(h + lambda_at(b, i)) : std::log(h); });
}

float bayes(const Bayes& b, double* cache) {
  if (b.d <= 0) return kNoDistance;
  // Holds the d differences x - mean, which every one of the k projections reuses.
  WorkArea scratch(sizeof(double) * static_cast<size_t>(b.d));
  if (!scratch) return kNoDistance;
  auto* diff = static_cast<double*>(scratch.get());
  for (int i = 0; i < b.d; ++i) diff[i] = static_cast<double>(b.x[i]) - mean_at(b, i);
  const double dist = sum4(b.d, [&](int i) { return diff[i] * diff[i]; });
  const double d = b.d;
  // When the template's simple bit is set, only the squared distance is used, with a = n1 + n2; no
  // eigenvectors are read and the cache is ignored.
  if ((b.tmpl[0] & kBayesSimple) != 0) {
    const double a = static_cast<double>(b.n1) + b.n2;
    const double v = d * (std::log(1.0 / (1.0 - b.n1 / a)) + std::log(b.t)) +
                     (a + d - 1) * std::log(1.0 + (a - 1) * dist / b.t);
    return static_cast<float>(v);
  }
  // The ratio n1 * s / n2 is rounded to float precision before use.
  const double h = static_cast<float>(b.n1 * b.s / b.n2);
  double l;
  // The log term depends only on the row and on h, so it is kept in the row's work-table slot; a
  // slot holding 0.0 counts as not yet computed.
  if (cache != nullptr && *cache != 0.0) {
    l = *cache;
  } else {
    l = log_term(b, h);
    if (cache != nullptr) *cache = l;
  }
  double projected = 0;
  for (int j = 0; j < b.k; ++j) {
    // Words carry the scale on the difference, component by component.
    const double p = sum4(b.d, [&](int i) {
      return b.words ? phi_at(b, j, i) * (diff[i] / b.scale) : phi_at(b, j, i) * diff[i];
    });
    const double lam = lambda_at(b, j);
    // Each eigenvector j adds lambda_j / (h + lambda_j) times the squared projection of the
    // difference onto it.
    projected += lam / (h + lam) * p * p;
  }
  // The residual dist - projected is scaled by n1 * s.
  const double v = l + (static_cast<double>(b.n2) + b.n1 + d - 1) *
                           std::log(1.0 + (dist - projected) / (b.n1 * b.s));
  return static_cast<float>(v);
}

// Only levels 1 to 4 use the caller's cache; other levels compute the log term on every call.
bool cache_level(int type) { return type >= 1 && type <= 4; }

}  // namespace
}  // namespace glyphcore

extern "C" {

GLYPHCORE_API int32_t comp_tagen(const uint32_t* features, const void* tmpl, uint32_t limit) {
  return comp_tagen_Ver2(features, tmpl, limit, 1);
}

GLYPHCORE_API int32_t comp_tagen_Ver2(const uint32_t* features, const void* tmpl, uint32_t limit,
                                      int /*type*/) {
  // Null input answers the same 10000 as an overrun or a limit break.
  if (features == nullptr || tmpl == nullptr) return 10000;
  return glyphcore::tagen_distance(features, static_cast<const uint8_t*>(tmpl), limit);
}

GLYPHCORE_API float class_bays_F(const float* features, const void* tmpl, int d, double bias) {
  return class_bays_F_Ver2(features, tmpl, d, bias, 1);
}

GLYPHCORE_API float class_bays_F_Ver2(const float* features, const void* tmpl, int d, double bias,
                                      int /*type*/) {
  using namespace glyphcore;
  if (features == nullptr || tmpl == nullptr || d <= 0) return kNoDistance;
  const auto* mean = static_cast<const uint8_t*>(tmpl) + kBayesHead;
  // The linear score is the dot product of the template's first d floats with the features.
  const double dot = sum4(d, [&](int i) {
    return static_cast<double>(f32_at(mean + 4 * static_cast<size_t>(i))) * features[i];
  });
  // The score is negated with the bias, so a higher score gives a smaller distance and sorts
  // nearer.
  return static_cast<float>(-(bias + dot));
}

GLYPHCORE_API float comp_bays_F(const float* features, const void* tmpl, int d, int k, int n1,
                                int n2, double s, double t) {
  return comp_bays_F_Ver2(features, tmpl, d, k, n1, n2, s, t, 1, nullptr);
}

GLYPHCORE_API float comp_bays_F_Ver2(const float* features, const void* tmpl, int d, int k,
                                     int n1, int n2, double s, double t, int type, double* cache) {
  using namespace glyphcore;
  // k = 0 leaves projected at 0 and makes the log term d * log h.
  if (features == nullptr || tmpl == nullptr || k < 0 || k > d) return kNoDistance;
  const Bayes b{features, static_cast<const uint8_t*>(tmpl), d, k, n1, n2, s, t, false, 1.0};
  return bayes(b, cache_level(type) ? cache : nullptr);
}

GLYPHCORE_API float comp_bays_W(const float* features, const void* tmpl, int d, int k, int n1,
                                int n2, double s, double t, double scale) {
  return comp_bays_W_Ver2(features, tmpl, d, k, n1, n2, s, t, scale, 1, nullptr);
}

GLYPHCORE_API float comp_bays_W_Ver2(const float* features, const void* tmpl, int d, int k,
                                     int n1, int n2, double s, double t, double scale, int type,
                                     double* cache) {
  using namespace glyphcore;
  // A zero scale is rejected because each difference is divided by it.
  if (features == nullptr || tmpl == nullptr || k < 0 || k > d || scale == 0.0) return kNoDistance;
  const Bayes b{features, static_cast<const uint8_t*>(tmpl), d, k, n1, n2, s, t, true, scale};
  return bayes(b, cache_level(type) ? cache : nullptr);
}

}  // extern "C"
