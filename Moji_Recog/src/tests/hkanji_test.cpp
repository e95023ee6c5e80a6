// Kanji features: refused requests, failed extractions and where a simple
// stroke's energy lies.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Moji_Recog/src/classify.h"
#include "Moji_Recog/src/tests/ftrimage.h"
#include "testkit/bitdraw.h"

namespace {

struct Kanji : FeatureImage {
  explicit Kanji(const testkit::Bitmap& b) : FeatureImage(b, 8, 392, 120) {}
};

TEST(KanjiFeatures, RefusedAndFailedRequests) {
  testkit::Bitmap b(64, 64);
  b.fill_rect(10, 10, 40, 40);
  // The lone pixel at (60, 60) lies outside the 50 by 50 box the other cases read; only the
  // one-pixel case points its box at it.
  b.set(60, 60);
  Kanji k(b);
  struct Case {
    const char* what;
    void (*spoil)(FTR_REQ&);
    int code;
  };
  const Case cases[] = {
      {"raw 391", [](FTR_REQ& r) { r.raw_dimension = 391; }, 3},
      {"output 121", [](FTR_REQ& r) { r.out_dimension = 121; }, 3},
      {"9 bytes per row", [](FTR_REQ& r) { r.row_bytes = 9; }, 3},
      {"box past the right edge", [](FTR_REQ& r) { r.x = 40, r.width = 25; }, 3},
      {"box past the bottom", [](FTR_REQ& r) { r.y = 60, r.height = 5; }, 3},
      {"one pixel", [](FTR_REQ& r) { r.x = 60, r.y = 60, r.width = 1, r.height = 1; }, 5},
  };
  for (const Case& c : cases) {
    // A fresh request each round, so each case spoils just one field of a request that would
    // otherwise be accepted.
    FTR_REQ r = k.request(0, 0, 50, 50);
    c.spoil(r);
    EXPECT_EQ(get_ftr_hkanji(&r), c.code) << c.what;
    // Only a refused request (code 3) is checked to have set the first output to -1.
    if (c.code == 3) {
      EXPECT_EQ(k.out[0], -1.0f) << c.what;
    }
  }
  FTR_REQ ok = k.request(0, 0, 50, 50);
  ASSERT_EQ(get_ftr_hkanji(&ok), 0);
  EXPECT_EQ(ok.out_length, 480);
}

// A horizontal bar's contour runs right and left only: after folding, its
// energy lies in directions 0 and 4.
TEST(KanjiFeatures, HorizontalBarLiesInDirectionsZeroAndFour) {
  testkit::Bitmap b(64, 64);
  b.fill_rect(8, 30, 55, 30);
  Kanji k(b);
  FTR_REQ r = k.request(0, 0, 64, 64);
  r.out_dimension = 120;
  std::vector<float> raw(392);
  std::vector<float> all(392 * 392, 0.0f);
  // An identity matrix makes each output equal to one raw feature.
  for (int i = 0; i < 392; ++i) all[i * 392 + i] = 1.0f;
  r.matrix = all.data();
  r.output = raw.data();
  // The full identity needs 392 outputs: take them in four views.
  float energy[8] = {};
  for (int part = 0; part < 4; ++part) {
    std::vector<float> out(120, 0.0f);
    FTR_REQ p = r;
    // View `part` starts at identity row part*98, so out[i] holds raw feature part*98 + i.
    p.matrix = all.data() + static_cast<size_t>(part) * 98 * 392;
    p.out_dimension = 98;
    p.output = out.data();
    ASSERT_EQ(get_ftr_hkanji(&p), 0);
    // The 392 raw features fall into eight runs of 49, one run per direction. For example, part 1
    // with i 2 is raw feature 100, which adds to direction 100 / 49 = 2.
    for (int i = 0; i < 98; ++i) energy[(part * 98 + i) / 49] += out[i];
  }
  EXPECT_GT(energy[0], 0.0f);
  EXPECT_GT(energy[4], 0.0f);
  for (int d : {1, 2, 3, 5, 6, 7}) EXPECT_EQ(energy[d], 0.0f) << d;
}

}  // namespace
