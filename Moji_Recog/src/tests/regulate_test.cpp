// Character normalisation: the sampling rule against a model of its own,
// the worked example, the sizes and the refused requests.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "Moji_Recog/src/classify.h"
#include "testkit/bitdraw.h"

namespace {

// Output image of side × side bits held as uint16 words, so the buffer is 2-byte aligned; side 16
// gives 16 words. The 0xAAAA fill tells an untouched image from a cleared one.
struct Work {
  std::vector<uint16_t> words;  // word aligned
  explicit Work(int side) : words(static_cast<size_t>(side) * side / 16, 0xAAAA) {}
  uint8_t* bytes() { return reinterpret_cast<uint8_t*>(words.data()); }
};

// Packs the bitmap in word order with the given stride and copies it into uint16 storage, so the
// source is 2-byte aligned. The extra word covers an odd byte count.
struct Source {
  testkit::PackedImage packed;
  std::vector<uint16_t> words;
  explicit Source(const testkit::Bitmap& b, size_t stride = 0) : packed(b.to_word_order(stride)) {
    words.resize(packed.bits.size() / 2 + 1);
    std::memcpy(words.data(), packed.bits.data(), packed.bits.size());
  }
};

// Value-initialising the request leaves every field not set here, such as scale_x, scale_y and
// black_count, at zero.
RGLT_REQ request(const Source& s, int x, int y, int w, int h, Work& work, int side, int size, int phase) {
  RGLT_REQ r{};
  r.x = static_cast<uint16_t>(x);
  r.y = static_cast<uint16_t>(y);
  r.width = static_cast<uint16_t>(w);
  r.height = static_cast<uint16_t>(h);
  r.row_bytes = static_cast<int32_t>(s.packed.stride);
  r.source = s.words.data();
  r.side = side;
  r.size = size;
  r.phase = phase;
  r.work = work.bytes();
  return r;
}

// The sampling rule written in closed form: output k of a half of `out`
// positions over `span` source positions from `start` takes
// start + floor((phase start + k × span) / out).
std::vector<int> model_axis(int out, int centre, int length, bool middle) {
  std::vector<int> to;
  // With middle set, n/2 is added before dividing, so each position rounds to the nearest source
  // column. Example with out 16, centre 14 and length 16: the first 8 take (4 + 14k) / 8 = 0, 2,
  // 4, 5, 7, 9, 11, 12, and the second 8 take 14 + (4 + 2k) / 8 = 14, 14, 15, 15, 15, 15, 16, 16.
  auto half = [&](int n, int start, int span) {
    for (int k = 0; k < n; ++k) to.push_back(start + ((middle ? n / 2 : 0) + k * span) / n);
  };
  // The first out/2 outputs sample [0, centre) and the rest, one more when out is odd, sample
  // [centre, length), so output out/2 samples the centroid column.
  half(out / 2, 0, centre);
  half(out - out / 2, centre, length - centre);
  return to;
}

testkit::Bitmap model(const testkit::Bitmap& src, int x, int y, int w, int h, int side, int size,
                      bool middle, int px, int py) {
  long count = 0, sx = 0, sy = 0;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      if (src.get(x + i, y + j)) ++count, sx += i, sy += j;
  testkit::Bitmap out(side, side);
  if (count == 0) return out;
  // Rounds the mean to nearest, with halves going up. For the worked example's 4 × 4 square at
  // columns 12..15 and rows 4..7: sx = 216 gives 13 remainder 8, and 8 ≥ 15/2 + 1 = 8, so the
  // result is 14. sy = 88 gives 5 remainder 8, so the result is 6.
  auto round = [&](long sum) { return static_cast<int>(sum / count + (sum % count >= (count - 1) / 2 + 1)); };
  // A percentage of 0 means unscaled; the result is capped at size, so width 10 at 150 percent
  // with size 64 gives 15.
  const int ow = std::min(px ? w * px / 100 : w, size);
  const int oh = std::min(py ? h * py / 100 : h, size);
  const std::vector<int> cols = model_axis(ow, round(sx), w, middle);
  const std::vector<int> rows = model_axis(oh, round(sy), h, middle);
  for (int v = 0; v < oh; ++v)
    for (int u = 0; u < ow; ++u)
      if (cols[u] < w && rows[v] < h && src.get(x + cols[u], y + rows[v])) out.set(u, v);
  return out;
}

TEST(Regulate, WorkedExample) {
  testkit::Bitmap b(16, 16);
  b.fill_rect(12, 4, 15, 7);
  Source s(b);
  Work work(16);
  RGLT_REQ r = request(s, 0, 0, 16, 16, work, 16, 16, 1);
  ASSERT_EQ(regulate(&r), 0u);
  EXPECT_EQ(r.black_count, 16);
  // Columns 12..15 are hit by outputs 7..13 (sampling 12, 14, 14, 15, 15, 15, 15) and rows 4..7 by
  // outputs 5..9 (sampling 4, 5, 5, 6, 7), hence a 7 × 5 box at (7, 5).
  EXPECT_EQ(r.box_x, 7);
  EXPECT_EQ(r.box_y, 5);
  EXPECT_EQ(r.box_width, 7);
  EXPECT_EQ(r.box_height, 5);
  EXPECT_EQ(model_axis(16, 14, 16, true),
            (std::vector<int>{0, 2, 4, 5, 7, 9, 11, 12, 14, 14, 15, 15, 15, 15, 16, 16}));
  const std::vector<int> rows = model_axis(16, 6, 16, true);
  // Eleven rows suffice: output 10 already samples row 9, below the square.
  EXPECT_EQ(std::vector<int>(rows.begin(), rows.begin() + 11),
            (std::vector<int>{0, 1, 2, 2, 3, 4, 5, 5, 6, 7, 9}));
  const testkit::Bitmap got = testkit::Bitmap::from_word_order(work.bytes(), 2, 16, 16);
  EXPECT_EQ(testkit::describe_difference(model(b, 0, 0, 16, 16, 16, 16, true, 0, 0), got), "");
}

TEST(Regulate, EqualsTheModelOnRandomCharacters) {
  std::mt19937 rng(17);
  for (int round = 0; round < 150; ++round) {
    const int w = 1 + static_cast<int>(rng() % 200);
    const int h = 1 + static_cast<int>(rng() % 200);
    const int x = static_cast<int>(rng() % 20);
    const int y = static_cast<int>(rng() % 5);
    const double ink = 0.05 + (rng() % 60) / 100.0;
    // Random ink lies left of, above and 3 columns right of the box, so matching the model also
    // shows that only ink inside the box is read.
    const testkit::Bitmap b = testkit::Bitmap::random(x + w + 3, y + h, ink, rng());
    const int side = 64;
    const int size = 1 + static_cast<int>(rng() % 64);
    const int phase = static_cast<int>(rng() % 2);
    const int px = (round % 3 == 0) ? 40 + static_cast<int>(rng() % 160) : 0;
    const int py = (round % 5 == 0) ? 40 + static_cast<int>(rng() % 160) : 0;
    Source s(b);
    Work work(side);
    RGLT_REQ r = request(s, x, y, w, h, work, side, size, phase);
    r.scale_x = static_cast<int16_t>(px);
    r.scale_y = static_cast<int16_t>(py);
    ASSERT_EQ(regulate(&r), 0u);
    // side / 8 bytes per output row.
    const testkit::Bitmap got = testkit::Bitmap::from_word_order(work.bytes(), side / 8, side, side);
    ASSERT_EQ(testkit::describe_difference(model(b, x, y, w, h, side, size, phase != 0, px, py), got), "")
        << "round " << round << " box " << w << "x" << h << " size " << size << " phase " << phase;
  }
}

TEST(Regulate, Sizes) {
  struct Case {
    const char* what;
    int w, h;  // all black
    int size;
    int16_t px;
    int box_w, box_h;
  };
  // Widths and heights are each capped at size: 100 × 80 at size 32 gives 32 × 32, while 10 × 7 at
  // size 48 keeps its size. Only scale_x is set, so width 10 becomes 15 while height stays 10.
  const Case cases[] = {
      {"larger than s: reduced to s", 100, 80, 32, 0, 32, 32},
      {"smaller keeps its size", 10, 7, 48, 0, 10, 7},
      {"one pixel", 1, 1, 48, 0, 1, 1},
      {"width 10 at 150 percent", 10, 10, 64, 150, 15, 10},
  };
  for (const Case& c : cases) {
    // The box starts at column 3, off a byte boundary; every case still expects its box at (0, 0).
    testkit::Bitmap b(c.w + 16, c.h);
    b.fill_rect(3, 0, 3 + c.w - 1, c.h - 1);
    Source s(b);
    Work work(64);
    RGLT_REQ r = request(s, 3, 0, c.w, c.h, work, 64, c.size, 1);
    r.scale_x = c.px;
    ASSERT_EQ(regulate(&r), 0u) << c.what;
    EXPECT_EQ(r.box_x, 0) << c.what;
    EXPECT_EQ(r.box_y, 0) << c.what;
    EXPECT_EQ(r.box_width, c.box_w) << c.what;
    EXPECT_EQ(r.box_height, c.box_h) << c.what;
  }
  // White: answered with a zero box and count; the work image is cleared.
  testkit::Bitmap white(16, 16);
  Source s(white);
  Work work(16);
  RGLT_REQ r = request(s, 0, 0, 16, 16, work, 16, 16, 0);
  // A nonzero box_x beforehand shows that the white answer overwrites the box with zeros.
  r.box_x = 9;
  ASSERT_EQ(regulate(&r), 0u);
  EXPECT_EQ(r.black_count, 0);
  EXPECT_EQ(r.box_x + r.box_y + r.box_width + r.box_height, 0);
  EXPECT_EQ(work.words[0], 0);
  // A count past 16 bits stores the largest value.
  testkit::Bitmap big(304, 300);
  big.fill_rect(0, 0, 299, 299);
  Source sb(big);
  Work w64(64);
  RGLT_REQ rb = request(sb, 0, 0, 300, 300, w64, 64, 64, 0);
  ASSERT_EQ(regulate(&rb), 0u);
  EXPECT_EQ(rb.black_count, 65535);
}

// Each case spoils one field of an otherwise accepted 32 × 16 request. 0x7002 must come back with
// black_count still 7 and the work image still holding its 0xAAAA fill. Work(80) is large enough
// for the side-80 case.
TEST(Regulate, BadRequestsWriteNothing) {
  testkit::Bitmap b(32, 16);
  b.fill_rect(0, 0, 31, 15);
  Source s(b);  // 4 bytes per row
  struct Case {
    const char* what;
    void (*spoil)(RGLT_REQ&);
  };
  // Both box cases end past the 32 pixels of a 4-byte row: 12 + 24 = 36 and 20 + 13 = 33.
  const Case cases[] = {
      {"odd row size", [](RGLT_REQ& r) { r.row_bytes = 3; }},
      {"odd source", [](RGLT_REQ& r) { r.source = static_cast<const uint8_t*>(r.source) + 1; }},
      {"odd work", [](RGLT_REQ& r) { r.work = static_cast<uint8_t*>(r.work) + 1; }},
      {"side not a multiple of 16", [](RGLT_REQ& r) { r.side = 24; }},
      {"no width", [](RGLT_REQ& r) { r.width = 0; }},
      {"no height", [](RGLT_REQ& r) { r.height = 0; }},
      {"rows too short", [](RGLT_REQ& r) { r.x = 12, r.width = 24; }},
      {"box past the row's end", [](RGLT_REQ& r) { r.x = 20, r.width = 13; }},
      {"size 0", [](RGLT_REQ& r) { r.size = 0; }},
      {"size above 64", [](RGLT_REQ& r) { r.side = 80, r.size = 65; }},
      {"size above the side", [](RGLT_REQ& r) { r.side = 16, r.size = 32; }},
  };
  for (const Case& c : cases) {
    Work work(80);
    RGLT_REQ r = request(s, 0, 0, 32, 16, work, 32, 32, 0);
    c.spoil(r);
    r.black_count = 7;
    EXPECT_EQ(regulate(&r), 0x7002u) << c.what;
    EXPECT_EQ(r.black_count, 7) << c.what;
    EXPECT_EQ(work.words[0], 0xAAAA) << c.what;
  }
  EXPECT_EQ(regulate(nullptr), 0x7002u);
}

}  // namespace
