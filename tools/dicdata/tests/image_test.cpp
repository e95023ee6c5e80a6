// Character image readers: PNG (through libpng) and the Netpbm forms.
#include "tools/dicdata/image.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "testkit/bitdraw.h"
#include "testkit/sandbox.h"

namespace {

using namespace std::string_literals;

// Views the string's bytes without copying; each Case outlives the parse_image call that uses this
// span.
std::span<const uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(Image, ReadsAPngThatTestkitWrote) {
  testkit::Sandbox sb;
  const std::string path = sb.make_dir("png") + "/seven.png";
  // '#' marks ink; the three rows draw a seven.
  const testkit::Bitmap b = testkit::Bitmap::from_text({"###", "..#", ".#."});
  ASSERT_TRUE(b.write_png(path));
  dicdata::InkImage img;
  std::string error;
  ASSERT_TRUE(dicdata::read_image(path, img, error)) << error;
  ASSERT_EQ(img.width, 3);
  ASSERT_EQ(img.height, 3);
  // Ink pixels read back as 255 and paper as 0.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(img.at(x, y), b.get(x, y) ? 255 : 0) << x << "," << y;
}

// The expected values show pixels blended onto white paper: half-transparent black gives 128, a
// fully transparent pixel gives 0 whatever its colour, opaque mid-grey gives 127.
TEST(Image, TransparentPixelsArePaper) {
  dicdata::InkImage img;
  std::string error;
  ASSERT_TRUE(dicdata::read_image("data/grey-alpha.png", img, error)) << error;
  ASSERT_EQ(img.width, 3);
  // Row 0: black opaque, white opaque, black half transparent.
  EXPECT_EQ(img.at(0, 0), 255);
  EXPECT_EQ(img.at(1, 0), 0);
  EXPECT_EQ(img.at(2, 0), 128);
  // Row 1: white transparent, black opaque, mid-grey opaque.
  EXPECT_EQ(img.at(0, 1), 0);
  EXPECT_EQ(img.at(1, 1), 255);
  EXPECT_EQ(img.at(2, 1), 127);
}

// P1 digits may run together ("1001") and 1 is ink; P4 packs bits from the top bit, so 0x80 and
// 0x40 ink (0,0) and (1,1); grey forms are inverted against their maximum, 0 of 4 giving 255; a
// 16-bit sample of 0x8000 of 65535 gives 127.
TEST(Image, ReadsEveryNetpbmForm) {
  struct Case {
    std::string text;
    std::vector<uint8_t> ink;
  };
  const Case cases[] = {
      {"P1\n# a comment\n2 2\n1 0\n0 1\n", {255, 0, 0, 255}},
      {"P1 2 2 1001", {255, 0, 0, 255}},
      {"P4\n2 2\n\x80\x40"s, {255, 0, 0, 255}},
      {"P2\n2 1\n4\n0 4\n", {255, 0}},
      {"P5 2 1 255\n\x00\xff"s, {255, 0}},
      {"P5 1 1 65535\n\x80\x00"s, {127}},
  };
  for (const Case& c : cases) {
    dicdata::InkImage img;
    std::string why;
    ASSERT_TRUE(dicdata::parse_image(bytes_of(c.text), img, why)) << c.text << why;
    EXPECT_EQ(img.ink, c.ink) << c.text;
  }
}

// Refused inputs cover colour and empty data, too few raster bytes or values, zero or oversized
// dimensions (20000 by 20000 included), a grey maximum of 0 or above 65535, a header not ended by
// whitespace, a non-number, and PNG bytes.
TEST(Image, DamagedFilesAreRefused) {
  struct Case {
    std::string text;
    const char* says;
  };
  const Case cases[] = {
      {"P6 1 1 255\n\x01\x02\x03", "not a PBM or PGM"},
      {"", "not a PBM or PGM"},
      {"P5 2 2 255\n\x01", "shorter"},
      {"P4 9 2\n\x01\x02\x03", "shorter"},
      {"P2 2 1 4 0", "missing"},
      {"P2 2 1 4 0 5", "bad or missing"},
      {"P1 2 1 1 2", "ends early"},
      {"P5 0 1 255\n", "out of range"},
      {"P5 99999999 99999999 255\n", "out of range"},
      {"P5 20000 20000 255\n", "out of range"},
      {"P5 1 1 0\n\x00"s, "grey maximum"},
      {"P5 1 1 70000\n\x00\x00"s, "grey maximum"},
      {"P5 1 1 255\x00"s, "header end"},
      {"P5 1 x 255\n\x00"s, "bad header"},
      {"\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR"s, "PNG"},
  };
  for (const Case& c : cases) {
    dicdata::InkImage img;
    std::string why;
    EXPECT_FALSE(dicdata::parse_image(bytes_of(c.text), img, why)) << c.text;
    EXPECT_NE(why.find(c.says), std::string::npos) << c.text << ": " << why;
    // A refusal must leave the image empty: width 0 and no ink.
    EXPECT_EQ(img.width, 0);
    EXPECT_TRUE(img.ink.empty());
  }
}

TEST(Image, ATruncatedPngIsRefusedNamingTheFile) {
  testkit::Sandbox sb;
  const std::string path = sb.make_dir("png") + "/cut.png";
  std::vector<uint8_t> good;
  ASSERT_EQ(plat::read_file("data/grey-alpha.png", good), 0u);
  // Losing the last 20 bytes damages the PNG's tail; read_image must fail with the path as the
  // message's prefix.
  good.resize(good.size() - 20);
  ASSERT_EQ(plat::write_file_atomic(path, good.data(), good.size(), false), 0u);
  dicdata::InkImage img;
  std::string error;
  EXPECT_FALSE(dicdata::read_image(path, img, error));
  EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
}

}  // namespace
