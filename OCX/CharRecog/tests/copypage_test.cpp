// The page image for the engine: pages written with libtiff in the
// compressions and photometric interpretations a scanner leaves, copied
// through PHRASEBANK and read back with libtiff.
#include "OCX/CharRecog/copypage.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OCX/CharRecog/tests/readpanel_fixtures.h"
#include "outside/PHRASEBANK/phrasebank.h"
#include "platform/files.h"
#include "testkit/sandbox.h"

namespace readpanel {
namespace {

using readpanel_test::read_tiff;
using readpanel_test::TiffPage;
using readpanel_test::write_tiff;

// Each test gets its own sandbox folder, and every Copy call rewrites source.tif there, so a test
// that reads the source back sees the pages of its latest Copy.
class CopyPageTest : public ::testing::Test {
 protected:
  // Copies page `index` (from 0) of `pages` and answers CopyPage's result.
  uint32_t Copy(const std::vector<TiffPage>& pages, int index, const std::string& target) {
    const std::string source = dir_ + "/source.tif";
    EXPECT_TRUE(write_tiff(source, pages));
    PbTiff* in = pb_open(source.c_str(), "r");
    EXPECT_NE(in, nullptr);
    if (in == nullptr) return 0xFFFFFFFF;
    // Page 0 is current after opening, so index 2 takes two calls to make the third page current,
    // and each call must answer 1.
    for (int i = 0; i < index; ++i) EXPECT_EQ(pb_next_page(in), 1);
    PbTiff* out = pb_open(target.c_str(), "w");
    EXPECT_NE(out, nullptr);
    const uint32_t result = CopyPage(in, out);
    // Both handles are closed before returning, so the caller reads a target that no handle still
    // holds.
    pb_close(out);
    pb_close(in);
    return result;
  }
  // sandbox_ is declared before dir_ because members are built in declaration order, and dir_'s
  // initializer calls sandbox_.make_dir.
  testkit::Sandbox sandbox_;
  std::string dir_ = sandbox_.make_dir("pages");
};

// Takes the rows by value and flips every bit, padding included, which gives what a black-is-zero
// source should look like once it is written as white-is-zero.
std::vector<uint8_t> inverted(std::vector<uint8_t> rows) {
  for (uint8_t& b : rows) b = static_cast<uint8_t>(~b);
  return rows;
}

TEST_F(CopyPageTest, BilevelPagesBecomeGroup4WhiteIsZero) {
  struct Case {
    const char* name;
    uint16_t compression;
    uint16_t photometric;
  };
  const Case cases[] = {
      {"G4 white is zero", COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE},
      {"G4 black is zero", COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISBLACK},
      {"G3 white is zero", COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE},
      {"uncompressed black is zero", COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK},
      {"uncompressed white is zero", COMPRESSION_NONE, PHOTOMETRIC_MINISWHITE},
  };
  for (const Case& c : cases) {
    TiffPage page;
    page.compression = c.compression;
    page.photometric = c.photometric;
    // 77 pixels need 10 bytes a row (77 / 8 = 9.625), so the last byte holds 5 pixels and 3
    // padding bits.
    page.width = 77;  // a row that ends inside its last byte
    page.height = 9;
    const std::string target = dir_ + "/copy.tif";
    ASSERT_EQ(Copy({page}, 0, target), 0u) << c.name;
    const readpanel_test::ReadPage got = read_tiff(target);
    ASSERT_TRUE(got.ok) << c.name;
    EXPECT_EQ(got.compression, COMPRESSION_CCITTFAX4) << c.name;
    EXPECT_EQ(got.photometric, PHOTOMETRIC_MINISWHITE) << c.name;
    EXPECT_EQ(got.width, 77u) << c.name;
    EXPECT_EQ(got.height, 9u) << c.name;
    // The source as libtiff reads it, inverted when black was zero; the
    // padding bits of a row go through the inversion too.
    const readpanel_test::ReadPage source = read_tiff(dir_ + "/source.tif");
    // Only black-is-zero sources are expected inverted; white-is-zero ones must come through with
    // the same bits.
    const std::vector<uint8_t> want =
        c.photometric == PHOTOMETRIC_MINISBLACK ? inverted(source.rows) : source.rows;
    ASSERT_EQ(got.rows.size(), want.size()) << c.name;
    for (size_t y = 0; y < 9; ++y) {
      for (size_t x = 0; x < 77; ++x) {
        // With 10 bytes a row, pixel x = 76 on row y = 2 is in byte 2 * 10 + 9 = 29, at bit 7 - 4
        // = 3. Only the 77 pixel bits of each row are compared, never the padding.
        const size_t byte = y * 10 + x / 8;
        const int bit = 7 - static_cast<int>(x % 8);
        ASSERT_EQ((got.rows[byte] >> bit) & 1, (want[byte] >> bit) & 1) << c.name << " " << x << "," << y;
      }
    }
  }
}

// Besides the name, description and resolution set on the source, the copy must state inch units,
// most-significant-bit-first fill order and one bit a sample.
TEST_F(CopyPageTest, TagsOfTheTableAreCarriedOver) {
  TiffPage page;
  page.page_name = "PAGE-2";
  page.description = "OPALITH#000123";
  page.resolution = 300;
  ASSERT_EQ(Copy({page}, 0, dir_ + "/copy.tif"), 0u);
  const readpanel_test::ReadPage got = read_tiff(dir_ + "/copy.tif");
  ASSERT_TRUE(got.ok);
  EXPECT_EQ(got.page_name, "PAGE-2");
  EXPECT_EQ(got.description, "OPALITH#000123");
  EXPECT_FLOAT_EQ(got.xres, 300);
  EXPECT_FLOAT_EQ(got.yres, 300);
  EXPECT_EQ(got.unit, RESUNIT_INCH);
  EXPECT_EQ(got.fill, FILLORDER_MSB2LSB);
  EXPECT_EQ(got.bits, 1);

  // A default page carries neither a name nor a description, and the copy must not invent them: it
  // has no page-name tag and an empty description.
  TiffPage plain;
  ASSERT_EQ(Copy({plain}, 0, dir_ + "/plain.tif"), 0u);
  const readpanel_test::ReadPage bare = read_tiff(dir_ + "/plain.tif");
  ASSERT_TRUE(bare.ok);
  EXPECT_FALSE(bare.has_page_name);
  EXPECT_EQ(bare.description, "");
}

// Distinct seeds give each page different pixels, so a copy of the wrong page would fail the row
// comparison as well as the name check.
TEST_F(CopyPageTest, TheCurrentPageOfAMultiPageFileIsCopied) {
  std::vector<TiffPage> pages(3);
  for (int i = 0; i < 3; ++i) {
    pages[i].seed = static_cast<uint8_t>(10 + i);
    pages[i].page_name = "P" + std::to_string(i + 1);
  }
  ASSERT_EQ(Copy(pages, 2, dir_ + "/third.tif"), 0u);
  const readpanel_test::ReadPage got = read_tiff(dir_ + "/third.tif");
  ASSERT_TRUE(got.ok);
  EXPECT_EQ(got.page_name, "P3");
  EXPECT_EQ(got.rows, pages[2].pixels());
}

TEST_F(CopyPageTest, GreyPageIsRefusedWithNothingWritten) {
  TiffPage grey;
  grey.bits = 8;
  grey.compression = COMPRESSION_NONE;
  grey.photometric = PHOTOMETRIC_MINISBLACK;
  const std::string target = dir_ + "/grey.tif";
  // The target was opened for writing before CopyPage refused, yet reading it back must fail with
  // no width, so no page was written to it.
  EXPECT_EQ(Copy({grey}, 0, target), 87u);
  const readpanel_test::ReadPage got = read_tiff(target);
  EXPECT_FALSE(got.ok);
  EXPECT_EQ(got.width, 0u);
}

}  // namespace
}  // namespace readpanel
