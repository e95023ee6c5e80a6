// Classifier engines against double-precision evaluations of their
// formulas, and the printed-ANK distance's grouping rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Moji_Recog/src/classify.h"
#include "platform/bytes.h"

namespace {

// Serializes a Bayes template into the byte layout the engines read: an 8-byte header whose byte 0
// is the simple-form flag, then d mean floats, d lambda floats, then k eigenvectors of d entries
// each, stored as little-endian int16 words or floats.
struct BayesTemplate {
  int d = 0, k = 0;
  bool simple = false;
  bool words = false;
  std::vector<float> mean, lambda;
  std::vector<std::vector<double>> phi;  // k vectors (words: the stored integers)
  std::vector<uint8_t> bytes() const {
    // Size is header plus two float arrays plus the eigenvectors; for d=7, k=3 in word form that
    // is 8 + 56 + 42 = 106 bytes.
    std::vector<uint8_t> out(8 + 8 * static_cast<size_t>(d) + k * d * (words ? 2 : 4), 0);
    out[0] = simple ? 1 : 0;
    uint8_t* p = out.data() + 8;
    for (float v : mean) plat::put_le32(p, std::bit_cast<uint32_t>(v)), p += 4;
    for (float v : lambda) plat::put_le32(p, std::bit_cast<uint32_t>(v)), p += 4;
    for (const auto& vec : phi)
      for (double v : vec) {
        if (words) {
          // The value is truncated to int16 first so negative entries keep their two's-complement
          // bits in the stored word.
          plat::put_le16(p, static_cast<uint16_t>(static_cast<int16_t>(v)));
          p += 2;
        } else {
          plat::put_le32(p, std::bit_cast<uint32_t>(static_cast<float>(v)));
          p += 4;
        }
      }
    return out;
  }
};

BayesTemplate random_template(std::mt19937& rng, int d, int k, bool words) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  BayesTemplate t;
  t.d = d;
  t.k = k;
  t.words = words;
  for (int i = 0; i < d; ++i) t.mean.push_back(static_cast<float>(u(rng)));
  // Eigenvalues fall in [1, 3], so h + lambda stays positive and every log in the reference is
  // finite.
  for (int i = 0; i < d; ++i) t.lambda.push_back(static_cast<float>(2.0 + u(rng)));
  for (int j = 0; j < k; ++j) {
    std::vector<double> v;
    // Short vectors, so that the projections stay below the distance as
    // they do for orthonormal eigenvectors.
    const double e = 0.5 / std::sqrt(static_cast<double>(d));
    // Word entries are scaled by 2048 and rounded, matching the scale 2048 that the reference
    // divides back out; for d=16, e=0.125, so words stay within ±256.
    for (int i = 0; i < d; ++i) v.push_back(words ? std::round(u(rng) * e * 2048) : u(rng) * e);
    t.phi.push_back(v);
  }
  return t;
}

// The discriminant as written, in double.
double reference(const BayesTemplate& t, const std::vector<float>& x, int n1, int n2, double s,
                 double tv, double scale) {
  const int d = t.d;
  double dist = 0;
  for (int i = 0; i < d; ++i) dist += (x[i] - double(t.mean[i])) * (x[i] - double(t.mean[i]));
  if (t.simple) {
    // a = n1 + n2; with n1=30, n2=10 the first log is log(1/(1 - 0.75)) = log 4.
    const double a = n1 + n2;
    return d * (std::log(1.0 / (1.0 - n1 / a)) + std::log(tv)) + (a + d - 1) * std::log(1 + (a - 1) * dist / tv);
  }
  // h = n1*s/n2 is rounded to float precision; with 30, 0.7, 10 it is about 2.1.
  const double h = static_cast<float>(n1 * s / n2);
  double l = 0;
  // The log-determinant term adds log(h + lambda_i) for the first k axes and log h for the rest.
  for (int i = 0; i < d; ++i) l += std::log(i < t.k ? h + t.lambda[i] : h);
  double proj = 0;
  for (int j = 0; j < t.k; ++j) {
    double p = 0;
    for (int i = 0; i < d; ++i) {
      // Word entries are divided by the scale; float entries are rounded to float as they are
      // stored.
      const double phi = t.words ? t.phi[j][i] / scale : double(static_cast<float>(t.phi[j][i]));
      p += phi * (x[i] - double(t.mean[i]));
    }
    // Each projection is weighted by lambda/(h + lambda) before it is subtracted from the squared
    // distance.
    proj += t.lambda[j] / (h + t.lambda[j]) * p * p;
  }
  return l + (n2 + n1 + d - 1) * std::log(1 + (dist - proj) / (n1 * s));
}

std::vector<float> random_features(std::mt19937& rng, int d) {
  std::uniform_real_distribution<double> u(-1.5, 1.5);
  std::vector<float> x;
  for (int i = 0; i < d; ++i) x.push_back(static_cast<float>(u(rng)));
  return x;
}

TEST(BayesEngines, AgreeWithADoubleEvaluation) {
  std::mt19937 rng(5);
  struct Case {
    int d, k;
    bool simple, words;
  };
  // Cases cover k=0, the simple form, word storage with odd d, and a large d=120.
  const Case cases[] = {{16, 4, false, false}, {16, 0, false, false}, {30, 8, true, false},
                        {7, 3, false, true},   {13, 5, false, true},  {120, 20, false, false}};
  for (const Case& c : cases) {
    BayesTemplate t = random_template(rng, c.d, c.k, c.words);
    // The simple flag is set after generation so that bytes() writes it into the header.
    t.simple = c.simple;
    const std::vector<uint8_t> bytes = t.bytes();
    const std::vector<float> x = random_features(rng, c.d);
    const int n1 = 30, n2 = 10;
    const double s = 0.7, tv = 1.3, scale = 2048.0;
    const double want = reference(t, x, n1, n2, s, tv, scale);
    ASSERT_TRUE(std::isfinite(want));
    const float got = c.words ? comp_bays_W(x.data(), bytes.data(), c.d, c.k, n1, n2, s, tv, scale)
                              : comp_bays_F(x.data(), bytes.data(), c.d, c.k, n1, n2, s, tv);
    // The tolerance is relative because the engines return float.
    EXPECT_NEAR(got, want, std::fabs(want) * 1e-5) << c.d << " " << c.k;
  }
}

TEST(BayesEngines, EveryProcessorLevelGivesTheSameBits) {
  std::mt19937 rng(9);
  for (bool words : {false, true}) {
    const BayesTemplate t = random_template(rng, 37, 6, words);
    const std::vector<uint8_t> bytes = t.bytes();
    const std::vector<float> x = random_features(rng, 37);
    std::vector<uint32_t> bits;
    // Each processor level 0..5 must give bit-identical results, with a fresh cache per level.
    for (int type = 0; type <= 5; ++type) {
      double cache = 0;
      const float v = words ? comp_bays_W_Ver2(x.data(), bytes.data(), 37, 6, 30, 10, 0.7, 1.3, 2048.0, type, &cache)
                            : comp_bays_F_Ver2(x.data(), bytes.data(), 37, 6, 30, 10, 0.7, 1.3, type, &cache);
      bits.push_back(std::bit_cast<uint32_t>(v));
      // A second call through the filled cache answers the same.
      const float again = words ? comp_bays_W_Ver2(x.data(), bytes.data(), 37, 6, 30, 10, 0.7, 1.3, 2048.0, type, &cache)
                                : comp_bays_F_Ver2(x.data(), bytes.data(), 37, 6, 30, 10, 0.7, 1.3, type, &cache);
      EXPECT_EQ(std::bit_cast<uint32_t>(again), bits.back());
      // The pre-classifier must also match its plain version bitwise at every level.
      const float pre = class_bays_F_Ver2(x.data(), bytes.data(), 37, -1.25, type);
      EXPECT_EQ(std::bit_cast<uint32_t>(pre), std::bit_cast<uint32_t>(class_bays_F(x.data(), bytes.data(), 37, -1.25)));
    }
    for (uint32_t b : bits) EXPECT_EQ(b, bits[0]);
  }
}

TEST(BayesEngines, CacheAndForms) {
  std::mt19937 rng(3);
  BayesTemplate t = random_template(rng, 12, 4, false);
  std::vector<float> x = random_features(rng, 12);
  std::vector<uint8_t> bytes = t.bytes();
  // The cache keeps the log term of the first comparison for its row.
  double cache = 0;
  // Type 1 fills the cache with the log term for n1=30, s=0.7.
  comp_bays_F_Ver2(x.data(), bytes.data(), 12, 4, 30, 10, 0.7, 1.3, 1, &cache);
  const double first = cache;
  EXPECT_NE(first, 0.0);
  // Different n1 and s with the filled cache reuse the stale log term, so the result differs from
  // the fresh evaluation below.
  const float later = comp_bays_F_Ver2(x.data(), bytes.data(), 12, 4, 40, 10, 0.9, 1.3, 1, &cache);
  EXPECT_EQ(cache, first);
  const float fresh = comp_bays_F(x.data(), bytes.data(), 12, 4, 40, 10, 0.9, 1.3);
  EXPECT_NE(later, fresh);
  // Type 0 passes the cache by.
  double untouched = 0;
  comp_bays_F_Ver2(x.data(), bytes.data(), 12, 4, 30, 10, 0.7, 1.3, 0, &untouched);
  EXPECT_EQ(untouched, 0.0);
  // The simple form holds whatever k is.
  t.simple = true;
  bytes = t.bytes();
  // The simple form does not depend on k, so k=0 and k=4 must agree exactly.
  EXPECT_EQ(comp_bays_F(x.data(), bytes.data(), 12, 0, 30, 10, 0.7, 1.3),
            comp_bays_F(x.data(), bytes.data(), 12, 4, 30, 10, 0.7, 1.3));
  // The linear pre-classifier.
  double dot = 0;
  for (int i = 0; i < 12; ++i) dot += double(t.mean[i]) * x[i];
  // The pre-classifier returns the negated sum of its offset and the dot product of the means with
  // the features.
  EXPECT_NEAR(class_bays_F(x.data(), bytes.data(), 12, 0.5), -(0.5 + dot), 1e-5);
}

// A printed-ANK template from blocks of 16 values with control bits.
struct Block {
  uint8_t v[16];
  // Flags map to the high bit of bytes 3, 2 and 1 of the block.
  bool ends_alt, ends_group, ends_template;
};
std::vector<uint8_t> tanks_template(const std::vector<Block>& blocks) {
  // The template begins with a 16-byte zeroed header before its blocks.
  std::vector<uint8_t> out(16, 0);
  for (const Block& b : blocks) {
    uint8_t raw[16];
    std::memcpy(raw, b.v, 16);
    if (b.ends_alt) raw[3] |= 0x80;
    if (b.ends_group) raw[2] |= 0x80;
    if (b.ends_template) raw[1] |= 0x80;
    out.insert(out.end(), raw, raw + 16);
  }
  return out;
}

TEST(PrintedDistance, AlternativesGroupsAndLimit) {
  // 56 words are 224 bytes, that is 14 feature blocks of 16 bytes.
  std::vector<uint32_t> features(56, 0);
  auto* f = reinterpret_cast<uint8_t*>(features.data());
  f[0] = 10;   // block 0
  f[16] = 20;  // block 1
  // One group of two alternatives of two blocks each: the first is 3 + 4
  // away, the second 1 + 1.
  const std::vector<uint8_t> t = tanks_template({{{13}, false, false, false},
                                                 {{24}, true, false, false},
                                                 {{11}, false, false, false},
                                                 {{21}, true, true, true}});
  // The best alternative wins: min(3 + 4, 1 + 1) = 2.
  EXPECT_EQ(comp_tagen(features.data(), t.data(), 0), 2);
  // A second group continues at the next feature block.
  const std::vector<uint8_t> two = tanks_template({{{13}, true, true, false}, {{26}, true, true, true}});
  // Two one-block groups add up: |13 - 10| + |26 - 20| = 9.
  EXPECT_EQ(comp_tagen(features.data(), two.data(), 0), 9);
  // A limit of 9 still returns the sum 9 unchanged.
  EXPECT_EQ(comp_tagen(features.data(), two.data(), 9), 9);
  const std::vector<uint8_t> six = tanks_template({{{13}, true, true, false}, {{23}, true, true, true}});
  EXPECT_EQ(comp_tagen(features.data(), six.data(), 0), 6);
  // The sum 6 is above the limit 5, so 10000 comes back instead.
  EXPECT_EQ(comp_tagen(features.data(), six.data(), 5), 10000);
  // The control bits themselves are not distance.
  EXPECT_EQ(comp_tagen_Ver2(features.data(), six.data(), 0, 3), 6);
  // An alternative longer than the feature string cannot be compared.
  std::vector<Block> long_alt(15, Block{{0}, false, false, false});
  long_alt.back() = {{0}, true, true, true};
  // Fifteen blocks exceed the 14 feature blocks, which gives 10000.
  EXPECT_EQ(comp_tagen(features.data(), tanks_template(long_alt).data(), 0), 10000);
}

}  // namespace
