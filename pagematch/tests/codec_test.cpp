// The dictionary codec: Modified Huffman images checked against libtiff's
// own Group 3 decoder, the byte run-length code's worked cases, raw bytes,
// and broken data of each kind.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pagematch/tests/imgtest.h"
#include "pagematch/reform/iml.h"
#include "testkit/formgen.h"
#include "testkit/sandbox.h"

namespace {

using pmtest::OwnedImage;
using testkit::Bitmap;

struct CodeDeleter {
  void operator()(trw::IML_CODE* c) const { trw::iml_free(c); }
};
using Code = std::unique_ptr<trw::IML_CODE, CodeDeleter>;

Code encode(const TRW_IMAGE& img, uint8_t mode, uint32_t* status = nullptr) {
  trw::IML_CODE* out = nullptr;
  const uint32_t st = trw::iml_encode(&img, &out, mode);
  if (status) *status = st;
  return Code(out);
}

// Decodes and hands back the bitmap; the status through `status`.
Bitmap decode(const trw::IML_CODE& code, uint32_t* status, TRW_IMAGE* rec = nullptr) {
  TRW_IMAGE out{};
  *status = trw::iml_decode(&code, &out);
  Bitmap bm;
  if (*status == 0 && out.bits) bm = pmtest::to_bitmap(out);
  if (rec) *rec = out;
  if (*status == 0 && out.bits && !pmtest::padding_clear(out)) ADD_FAILURE() << "padding bits set";
  std::free(out.bits);
  return bm;
}

// A coded record over bytes the test owns.
trw::IML_CODE record(uint32_t width, uint32_t height, uint8_t mode, const std::vector<uint8_t>& data) {
  return trw::IML_CODE{nullptr, width, height, 0, 200, 200, static_cast<uint32_t>(data.size()),
                       static_cast<uint32_t>(data.size()), mode, {}, data.data()};
}

// libtiff reads the same coded data as a Group 3 one-dimensional strip.
Bitmap libtiff_decode(const std::string& dir, const trw::IML_CODE& code) {
  const std::string path = dir + "/mh.tif";
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (t == nullptr) return Bitmap();
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, code.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, code.height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
  TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, 0);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, code.height);
  TIFFWriteRawStrip(t, 0, const_cast<uint8_t*>(code.data), code.length);
  TIFFClose(t);

  t = TIFFOpen(path.c_str(), "r");
  if (t == nullptr) return Bitmap();
  Bitmap bm(static_cast<int>(code.width), static_cast<int>(code.height));
  std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(t)));
  for (uint32_t y = 0; y < code.height; ++y) {
    if (TIFFReadScanline(t, row.data(), y, 0) < 0) {
      TIFFClose(t);
      return Bitmap();
    }
    for (uint32_t x = 0; x < code.width; ++x)
      if (plat::bits::get_b(row.data(), 0, static_cast<int>(x), 0)) bm.set(static_cast<int>(x), static_cast<int>(y));
  }
  TIFFClose(t);
  return bm;
}

// Images mode 242 must carry: the A4 form at 400 dpi with text-like blobs
// and a patch of random pattern drawn in, rows of 8192 black pixels (runs
// past 2623), all-white rows, and narrow widths.
std::vector<std::pair<std::string, Bitmap>> mh_images() {
  std::vector<std::pair<std::string, Bitmap>> out;
  const testkit::FormCanvas page = testkit::a4_form(400);
  Bitmap a4 = Bitmap::from_byte_order(page.data().data(), page.stride(), page.width(), page.height());
  const Bitmap noise = Bitmap::random(300, 200, 0.4, 5);
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width(); ++x)
      if (noise.get(x, y)) a4.set(2500 + x, 4200 + y);
  out.emplace_back("a4 at 400 dpi", a4);
  Bitmap wide(8192, 4);
  wide.fill_rect(0, 0, 8191, 0);            // one black run of 8192
  wide.fill_rect(1, 2, 8191, 2);            // white 1, black 8191
  wide.fill_rect(0, 3, 2623, 3);            // exactly 2624 black, then white 5568
  out.emplace_back("8192 wide", wide);
  out.emplace_back("all white", Bitmap(500, 3));
  for (int w : {1, 31, 33}) out.emplace_back("width " + std::to_string(w), Bitmap::random(w, 9, 0.5, static_cast<uint32_t>(w)));
  Bitmap runs(2700, 64);
  for (int y = 0; y < 64; ++y) runs.fill_rect(0, y, 42 * y, y);  // every run length class
  out.emplace_back("growing runs", runs);
  return out;
}

TEST(Codec, ModifiedHuffmanRoundTripsAndAgreesWithLibtiff) {
  testkit::Sandbox sb;
  const std::string dir = sb.make_dir("tiff");
  for (const auto& [name, bm] : mh_images()) {
    SCOPED_TRACE(name);
    // Source rows with padding bits set: the coder reads the width only.
    const OwnedImage src = OwnedImage::from(bm, 0, true, 400);
    uint32_t st = 0;
    Code code = encode(src.rec, trw::kImlMH, &st);
    ASSERT_EQ(st, 0u);
    EXPECT_EQ(code->length % 4, 0u);
    EXPECT_EQ(code->mode, trw::kImlMH);
    TRW_IMAGE rec{};
    const Bitmap back = decode(*code, &st, &rec);
    ASSERT_EQ(st, 0u);
    EXPECT_EQ(rec.bytes, (bm.width() + 31) / 32 * 4);
    EXPECT_EQ(rec.xdpi, 400u);
    EXPECT_EQ(testkit::describe_difference(bm, back), "");
    EXPECT_EQ(testkit::describe_difference(bm, libtiff_decode(dir, *code)), "");
  }
}

TEST(Codec, ModifiedHuffmanBitsOfSmallRows) {
  // A white row of 3, then black 2 white 1: EOL, white 3 (1000); EOL,
  // white 0 (00110101), black 2 (11), white 1 (000111); six EOLs; then the
  // 32 zero bits that push the last word out.
  const OwnedImage src = OwnedImage::from(Bitmap::from_text({"...", "##."}));
  Code code = encode(src.rec, trw::kImlMH);
  ASSERT_TRUE(code);
  std::string bits;
  auto add = [&](const char* b) { bits += b; };
  add("000000000001");
  add("1000");
  add("000000000001");
  add("00110101");
  add("11");
  add("000111");
  for (int i = 0; i < 6; ++i) add("000000000001");
  bits.resize(bits.size() / 32 * 32 + 32, '0');
  std::vector<uint8_t> want;
  for (size_t i = 0; i < bits.size(); i += 8) want.push_back(static_cast<uint8_t>(std::stoi(bits.substr(i, 8), nullptr, 2)));
  EXPECT_EQ(std::vector<uint8_t>(code->data, code->data + code->length), want);

  // A row of width 0 codes as end-of-line and a white run of 0.
  const uint8_t none = 0;
  const TRW_IMAGE empty_row{const_cast<uint8_t*>(&none), 0, 1, 1, 0, 0};
  Code zero = encode(empty_row, trw::kImlMH);
  ASSERT_TRUE(zero);
  EXPECT_EQ(plat::get_be32(zero->data), 0x00135001u);  // EOL, white 0, EOL ...
}

TEST(Codec, RunLengthWorkedCases) {
  struct Case {
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
  };
  std::vector<uint8_t> same300(300, 0x5A);
  const Case cases[] = {
      {{5, 5, 5, 7, 8, 9, 9}, {0xFE, 5, 0x02, 7, 8, 0xFF, 9}},
      {same300, {0x81, 0x5A, 0x81, 0x5A, 0xD5, 0x5A}},  // 128, 128, 44
      {{4}, {0x01, 4}},
      {{1, 2, 3}, {0x03, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    const TRW_IMAGE row{const_cast<uint8_t*>(c.in.data()), static_cast<int32_t>(c.in.size() * 8), 1,
                        static_cast<int32_t>(c.in.size()), 0, 0};
    Code code = encode(row, trw::kImlRunLength);
    ASSERT_TRUE(code);
    EXPECT_EQ(std::vector<uint8_t>(code->data, code->data + code->length), c.out);
    uint32_t st = 0;
    TRW_IMAGE rec{};
    decode(*code, &st, &rec);
    EXPECT_EQ(st, 0u);
  }
}

TEST(Codec, RunLengthAndRawRoundTrip) {
  // Mode 225 on one-row images (as the dictionary uses it), also rows with
  // long repeats; mode 249 on images of any shape.
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    const int n = static_cast<int>(seed * 37 % 900) + 1;
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    std::mt19937 rng(seed);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = (rng() % 3 == 0) ? static_cast<uint8_t>(rng()) : (i ? bytes[i - 1] : 0);
    const Bitmap one = Bitmap::from_byte_order(bytes.data(), bytes.size(), n * 8, 1);
    const OwnedImage row = OwnedImage::from(one);
    Code code = encode(row.rec, trw::kImlRunLength);
    ASSERT_TRUE(code);
    uint32_t st = 0;
    EXPECT_EQ(decode(*code, &st), one) << seed;
    EXPECT_EQ(st, 0u);

    const Bitmap any = Bitmap::random(static_cast<int>(seed * 13 % 70) + 1, static_cast<int>(seed % 9) + 1, 0.5, seed);
    const OwnedImage src = OwnedImage::from(any, 0, true);
    Code raw = encode(src.rec, trw::kImlRaw);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->length, static_cast<uint32_t>((any.width() + 7) / 8 * any.height()));
    EXPECT_EQ(decode(*raw, &st), any) << seed;
    Code rl = encode(src.rec, trw::kImlRunLength);
    EXPECT_EQ(decode(*rl, &st), any) << "several rows, seed " << seed;
  }
}

TEST(Codec, EmptyImagesAndUnknownModes) {
  // Height 0: a head alone in any mode, and a decode without a buffer.
  for (uint8_t mode : {uint8_t{trw::kImlMH}, uint8_t{trw::kImlRunLength}, uint8_t{trw::kImlRaw}, uint8_t{7}}) {
    const TRW_IMAGE empty{nullptr, 40, 0, 8, 300, 300};
    uint32_t st = 1;
    Code code = encode(empty, mode, &st);
    ASSERT_EQ(st, 0u);
    EXPECT_EQ(code->length, 0u);
    EXPECT_EQ(code->mode, mode);
    EXPECT_EQ(code->width, 40u);
    TRW_IMAGE out{};
    EXPECT_EQ(trw::iml_decode(code.get(), &out), 0u);
    EXPECT_EQ(out.bits, nullptr);
    EXPECT_EQ(out.width, 40);
    EXPECT_EQ(out.bytes, 8);
  }
  const OwnedImage img = OwnedImage::from(Bitmap::random(9, 2, 0.5, 1));
  uint32_t st = 0;
  EXPECT_FALSE(encode(img.rec, 7, &st));
  EXPECT_EQ(st, 0xE0002402u);
  const std::vector<uint8_t> data(8, 0);
  const trw::IML_CODE bad = record(9, 2, 7, data);
  EXPECT_TRUE(decode(bad, &st).width() == 0);
  EXPECT_EQ(st, 0xE0002402u);
}

// Broken data of each kind gives 0xE0002440 and no bits.
TEST(Codec, BrokenDataIsRefused) {
  const OwnedImage src = OwnedImage::from(Bitmap::from_text({"#..##...#", "........."}));
  Code good = encode(src.rec, trw::kImlMH);
  ASSERT_TRUE(good);
  const std::vector<uint8_t> mh(good->data, good->data + good->length);
  std::vector<uint8_t> no_eol = mh;
  no_eol[1] |= 0x40;  // the leading end-of-line code is gone
  std::vector<uint8_t> cut(mh.begin(), mh.begin() + 3);

  struct Case {
    const char* what;
    trw::IML_CODE code;
  };
  const std::vector<uint8_t> rl_past = {0xFD, 1};         // repeat 4 into a row of 3
  const std::vector<uint8_t> rl_128 = {0x80, 1, 2, 3};    // count 128
  const std::vector<uint8_t> rl_short = {0x02, 1, 2};     // literal of 2, row of 3 ends the data
  const std::vector<uint8_t> rl_lit_past = {0x03, 1, 2};  // a literal past the data
  const std::vector<uint8_t> raw = {1, 2, 3, 4, 5};
  const Case cases[] = {
      {"row runs past the width", record(8, 2, trw::kImlMH, mh)},
      {"row stops short", record(10, 2, trw::kImlMH, mh)},
      {"no leading end-of-line", record(9, 2, trw::kImlMH, no_eol)},
      {"data ends inside a row", record(9, 2, trw::kImlMH, cut)},
      {"more rows than codes", record(9, 3, trw::kImlMH, mh)},
      {"repeat past the row", record(24, 1, trw::kImlRunLength, rl_past)},
      {"count 128", record(24, 1, trw::kImlRunLength, rl_128)},
      {"run data ends early", record(24, 1, trw::kImlRunLength, rl_short)},
      {"literal past the data", record(40, 1, trw::kImlRunLength, rl_lit_past)},
      {"raw bytes past capacity", record(24, 2, trw::kImlRaw, raw)},
      {"a huge head over little data", record(8192, 8192, trw::kImlMH, mh)},
  };
  for (const Case& c : cases) {
    uint32_t st = 0;
    TRW_IMAGE out{};
    out.bits = reinterpret_cast<uint8_t*>(1);
    st = trw::iml_decode(&c.code, &out);
    EXPECT_EQ(st, 0xE0002440u) << c.what;
    EXPECT_EQ(out.bits, nullptr) << c.what;
  }
}

TEST(Codec, BitsPutStopsAtTheCapacity) {
  uint8_t buf[4] = {};
  trw::IML_BITS w{buf, 0, 4, 0, 0};
  EXPECT_EQ(trw::bits_put(&w, 0xABCD, 16), 0);
  EXPECT_EQ(trw::bits_put(&w, 0x1234, 16), 0);
  EXPECT_EQ(plat::get_be32(buf), 0xABCD1234u);
  EXPECT_EQ(trw::bits_put(&w, 0x7, 3), 0);  // collected, not yet written
  EXPECT_EQ(trw::bits_put(&w, 0xFFFF, 16), 0);
  EXPECT_EQ(trw::bits_put(&w, 0xFFFF, 16), -1);  // a second word would pass 4 bytes
  EXPECT_EQ(w.length, 4u);

  // A finely detailed image whose code outgrows the uncoded size cannot be
  // stored: a checkerboard of 1-pixel runs over 128000 bytes.
  Bitmap checker(4096, 256);
  for (int y = 0; y < checker.height(); ++y)
    for (int x = (y & 1); x < checker.width(); x += 2) checker.set(x, y);
  const OwnedImage src = OwnedImage::from(checker);
  uint32_t st = 0;
  EXPECT_FALSE(encode(src.rec, trw::kImlMH, &st));
  EXPECT_EQ(st, 0xE0002402u);
}

TEST(Codec, PatternTransposeTwiceIsTheSame) {
  uint8_t p[32];
  std::mt19937 rng(9);
  for (uint8_t& b : p) b = static_cast<uint8_t>(rng());
  uint8_t t[32];
  std::memcpy(t, p, 32);
  trw::pattern_transpose(t);
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c) {
      const bool in = (plat::get_le16(p + 2 * r) >> (15 - c)) & 1;
      const bool out = (plat::get_le16(t + 2 * c) >> (15 - r)) & 1;
      ASSERT_EQ(in, out) << r << "," << c;
    }
  trw::pattern_transpose(t);
  EXPECT_EQ(std::memcmp(t, p, 32), 0);
  EXPECT_EQ(trw::mh_tables_build(), 0);
  trw::mh_tables_free();
}

}  // namespace
