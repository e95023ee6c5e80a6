// Alphanumeric features: refused and failed requests, the byte vector's
// range, the resampling table and where simple strokes put their energy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Moji_Recog/src/classify.h"
#include "Moji_Recog/src/ctl/workmem.h"
#include "Moji_Recog/src/ftr_hank/ankfeat.h"
#include "Moji_Recog/src/tests/ftrimage.h"
#include "testkit/bitdraw.h"

namespace {

// Ank is a FeatureImage set up with 6, 176 and 90. Its byte vector is the printed path's output:
// 224 bytes preset to 0xEE, so that a test can see whether a request wrote anything.
struct Ank : FeatureImage {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(224, 0xEE);
  explicit Ank(const testkit::Bitmap& b) : FeatureImage(b, 6, 176, 90) {}
  // A printed request has its output redirected to the byte vector; a handwritten one keeps the
  // output FeatureImage::request set, read back through out.
  FTR_REQ request(int x, int y, int w, int h, bool printed) {
    FTR_REQ r = FeatureImage::request(x, y, w, h);
    if (printed) r.output = bytes.data();
    return r;
  }
};

TEST(AnkFeatures, RefusedAndFailedRequests) {
  testkit::Bitmap b(48, 48);
  b.fill_rect(10, 10, 30, 40);
  Ank a(b);
  struct Case {
    const char* what;
    void (*spoil)(FTR_REQ&);
    int hanks, tanks;
  };
  // Each case spoils one field of a good request and gives the code expected from get_ftr_hanks
  // and from get_ftr_tanks. A raw dimension of 175 or an output of 91 is refused by the
  // handwritten path (3) only, while the printed path answers 0. A box with no ink answers 5 on
  // both.
  const Case cases[] = {
      {"raw 175", [](FTR_REQ& r) { r.raw_dimension = 175; }, 3, 0},
      {"output 91", [](FTR_REQ& r) { r.out_dimension = 91; }, 3, 0},
      {"8 bytes per row", [](FTR_REQ& r) { r.row_bytes = 8; }, 3, 3},
      {"box past the right edge", [](FTR_REQ& r) { r.x = 40, r.width = 9; }, 3, 3},
      {"box past the bottom", [](FTR_REQ& r) { r.y = 45, r.height = 4; }, 3, 3},
      {"empty box", [](FTR_REQ& r) { r.width = 0; }, 3, 3},
      {"no ink", [](FTR_REQ& r) { r.x = 0, r.y = 0, r.width = 8, r.height = 8; }, 5, 5},
  };
  for (const Case& c : cases) {
    for (bool printed : {false, true}) {
      // Both outputs are reset before every request, so a refusal can be shown to have written
      // nothing.
      std::fill(a.out.begin(), a.out.end(), -1.0f);
      std::fill(a.bytes.begin(), a.bytes.end(), 0xEE);
      FTR_REQ r = a.request(5, 5, 40, 40, printed);
      c.spoil(r);
      const int code = printed ? get_ftr_tanks(&r) : get_ftr_hanks(&r);
      EXPECT_EQ(code, printed ? c.tanks : c.hanks) << c.what << " printed " << printed;
      // A refusal leaves the first float at -1, the first byte at 0xEE and out_length at 0.
      if (code == 3) {
        EXPECT_EQ(a.out[0], -1.0f) << c.what;
        EXPECT_EQ(a.bytes[0], 0xEE) << c.what;
        EXPECT_EQ(r.out_length, 0) << c.what;
      }
    }
  }
  // The unspoiled request succeeds on both paths, with 360 as the handwritten out_length and 224
  // as the printed one.
  FTR_REQ h = a.request(5, 5, 40, 40, false);
  ASSERT_EQ(get_ftr_hanks(&h), 0);
  EXPECT_EQ(h.out_length, 360);
  FTR_REQ t = a.request(5, 5, 40, 40, true);
  ASSERT_EQ(get_ftr_tanks(&t), 0);
  EXPECT_EQ(t.out_length, 224);
}

TEST(AnkFeatures, NoWorkMemoryAnswersOne) {
  testkit::Bitmap b(48, 48);
  b.fill_rect(10, 10, 30, 40);
  Ank a(b);
  // The watch is given 1 here, and the printed request answers 1 without touching the bytes. All
  // work memory it took must be back.
  glyphcore::WorkMemWatch watch(1);
  FTR_REQ r = a.request(0, 0, 48, 48, true);
  EXPECT_EQ(get_ftr_tanks(&r), 1);
  EXPECT_EQ(a.bytes[0], 0xEE);
  EXPECT_EQ(watch.outstanding(), 0u);
}

TEST(AnkFeatures, ResamplingTableRows) {
  const auto& t = glyphcore::ank::resampling();
  // Entry [n][p] is p × n / 48, truncated. Row 0 is all zeros, row 48 is p itself and row 12 is p
  // / 4, so 47 gives 11.
  for (int p = 0; p < 48; ++p) {
    EXPECT_EQ(t.entry[0][p], 0);
    EXPECT_EQ(t.entry[48][p], p);
    EXPECT_EQ(t.entry[12][p], p / 4);
  }
  // 47 × 5 / 48 = 235 / 48, which truncates to 4.
  EXPECT_EQ(t.entry[5][47], 4);
  EXPECT_EQ(t.entry[5][10], 1);  // 10 × 5 / 48
}

// Random ink never lifts a byte above 126, and memory always goes back.
TEST(AnkFeatures, PrintedBytesNeverPass126) {
  // The fixed seed makes the 200 rounds the same on every run.
  std::mt19937 rng(17);
  glyphcore::WorkMemWatch watch;
  for (int round = 0; round < 200; ++round) {
    testkit::Bitmap b(48, 48);
    const int density = static_cast<int>(rng() % 100);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 48; ++x)
        if (static_cast<int>(rng() % 100) < density) b.set(x, y);
    // A two-column stroke down the full height ensures ink even when the density draws 0.
    b.fill_rect(20, 0, 21, 47);  // at least one stroke
    Ank a(b);
    // The origin falls in 0..19 and the box runs to the bitmap's edge, so every box stays inside
    // the image.
    const int x = static_cast<int>(rng() % 20), y = static_cast<int>(rng() % 20);
    FTR_REQ r = a.request(x, y, 48 - x, 48 - y, true);
    ASSERT_EQ(get_ftr_tanks(&r), 0);
    for (int i = 0; i < 224; ++i) ASSERT_LE(a.bytes[i], 126) << i;
    // The same box is read again on the handwritten path, and its 90 floats must all be finite.
    FTR_REQ h = a.request(x, y, 48 - x, 48 - y, false);
    ASSERT_EQ(get_ftr_hanks(&h), 0);
    for (int i = 0; i < 90; ++i) ASSERT_TRUE(std::isfinite(a.out[i]));
  }
  // One watch spans all the rounds, so a single area kept in any round fails the test.
  EXPECT_EQ(watch.outstanding(), 0u);
}

// A horizontal bar has right-neighbour outline relations and no diagonal
// ones; a vertical bar the lower-neighbour relations.
TEST(AnkFeatures, BarsFeedTheirOwnRelations) {
  struct Case {
    int x0, y0, x1, y1;
    int strong, weak;  // relation blocks of the byte vector's mesh
  };
  // A 38 × 5 horizontal bar and the same bar transposed, each with its own pair of relation
  // blocks.
  const Case cases[] = {{5, 20, 42, 24, 0, 1}, {20, 5, 24, 42, 1, 0}};
  for (const Case& c : cases) {
    testkit::Bitmap b(48, 48);
    b.fill_rect(c.x0, c.y0, c.x1, c.y1);
    Ank a(b);
    FTR_REQ r = a.request(c.x0, c.y0, c.x1 - c.x0 + 1, c.y1 - c.y0 + 1, true);
    ASSERT_EQ(get_ftr_tanks(&r), 0);
    int sum[4] = {};
    for (int rel = 0; rel < 4; ++rel)
      for (int i = 0; i < 32; ++i) sum[rel] += a.bytes[96 + rel * 32 + i];
    EXPECT_GT(sum[c.strong], 2 * sum[c.weak]) << c.x0;
  }
}

}  // namespace
