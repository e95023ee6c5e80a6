// The TIFF tag library stand-in: files written through it read back with
// their tags and rows (and read the same through libtiff's own reader),
// defaults, pages, and the refusals with their last errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tiffio.h>
#include <vector>

#include "outside/PHRASEBANK/phrasebank.h"
#include "outside/SHOWCORE/showcore.h"
#include "platform/bitimage.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "testkit/bitdraw.h"
#include "testkit/golden.h"
#include "testkit/imagefiles.h"
#include "testkit/sandbox.h"

namespace {

// Closes on scope exit, so an ASSERT that returns early still closes the file. Its result is
// dropped; tests that check close release the handle and call pb_close themselves.
struct Closer {
  void operator()(PbTiff* t) const { pb_close(t); }
};
using Handle = std::unique_ptr<PbTiff, Closer>;

// Writes `page` through the stand-in as a one-page bilevel file.
bool write_page(const std::string& path, const testkit::Bitmap& page, int compression, const char* description) {
  Handle t(pb_open(path.c_str(), "w"));
  if (!t) return false;
  // Values are passed in the forms the header's table gives for a set: 32-bit tags as uint32_t,
  // 16-bit tags as int, reals as double. The set results are not checked here.
  pb_set_tag(t.get(), 256, static_cast<uint32_t>(page.width()));
  pb_set_tag(t.get(), 257, static_cast<uint32_t>(page.height()));
  pb_set_tag(t.get(), 258, 1);
  pb_set_tag(t.get(), 277, 1);
  pb_set_tag(t.get(), 262, 0);
  pb_set_tag(t.get(), 259, compression);
  pb_set_tag(t.get(), 296, 2);
  pb_set_tag(t.get(), 282, 400.0);
  pb_set_tag(t.get(), 283, 200.0);
  if (description != nullptr) pb_set_tag(t.get(), 270, description);
  const testkit::PackedImage bits = page.to_byte_order();
  for (int y = 0; y < page.height(); ++y) {
    // Each packed row is copied into its own vector because pb_write_row takes a non-const pointer
    // and bits is const.
    std::vector<uint8_t> row(bits.bits.begin() + static_cast<long>(y * bits.stride),
                             bits.bits.begin() + static_cast<long>((y + 1) * bits.stride));
    if (pb_write_row(t.get(), row.data(), static_cast<uint32_t>(y), 0) != 1) return false;
  }
  // Released first so the Handle does not close the same file a second time.
  return pb_close(t.release()) == 1;
}

TEST(Phrasebank, WrittenPagesReadBackWithTheirTagsAndRows) {
  testkit::Sandbox sandbox;
  const std::string dir = sandbox.make_dir("tiff");
  const struct {
    int width;
    int compression;
  } cases[] = {{1, COMPRESSION_NONE}, {9, COMPRESSION_CCITTFAX4}, {100, COMPRESSION_NONE},
               {2481, COMPRESSION_CCITTFAX4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    // The seed follows the width, so each case draws a different page.
    const testkit::Bitmap page = testkit::Bitmap::random(c.width, 37, 0.3, 7u + static_cast<uint32_t>(c.width));
    // All cases share one path; each write replaces the previous case's file.
    const std::string path = dir + "/page.tif";
    ASSERT_TRUE(write_page(path, page, c.compression, "OPALITH#A-0001"));
    std::vector<uint8_t> bytes;
    ASSERT_EQ(plat::read_file(path, bytes), 0u);
    // The written bytes must equal the stored golden file for this width.
    EXPECT_TRUE(testkit::matches_golden("golden/page_" + std::to_string(c.width) + ".tif", bytes));

    // libtiff's own reader sees the same page.
    testkit::TiffPage seen;
    ASSERT_TRUE(testkit::read_tiff_page(path, 0, seen));
    EXPECT_TRUE(seen.image == page);
    EXPECT_EQ(seen.description, "OPALITH#A-0001");

    Handle t(pb_open(path.c_str(), "r"));
    ASSERT_TRUE(t);
    uint32_t w = 0, h = 0;
    // photo starts at 9 so that a successful read of 0 differs from a value left untouched.
    uint16_t bits = 0, spp = 0, comp = 0, photo = 9, unit = 0, planar = 0;
    float xres = 0, yres = 0;
    char* text = nullptr;
    EXPECT_EQ(pb_get_tag(t.get(), 256, &w), 1);
    EXPECT_EQ(pb_get_tag(t.get(), 257, &h), 1);
    EXPECT_EQ(pb_get_tag(t.get(), 258, &bits), 1);
    EXPECT_EQ(pb_get_tag(t.get(), 277, &spp), 1);
    EXPECT_EQ(pb_get_tag(t.get(), 259, &comp), 1);
    EXPECT_EQ(pb_get_tag(t.get(), 262, &photo), 1);
    EXPECT_EQ(pb_get_tag(t.get(), 296, &unit), 1);
    // write_page never sets 284, so only the defaulted call is sure to answer it.
    EXPECT_EQ(pb_get_tag_defaulted(t.get(), 284, &planar), 1);
    EXPECT_EQ(pb_get_tag(t.get(), 282, &xres), 1);
    EXPECT_EQ(pb_get_tag(t.get(), 283, &yres), 1);
    EXPECT_EQ(pb_get_tag(t.get(), 270, &text), 1);
    EXPECT_EQ(w, static_cast<uint32_t>(c.width));
    EXPECT_EQ(h, 37u);
    EXPECT_EQ(bits, 1);
    EXPECT_EQ(spp, 1);
    EXPECT_EQ(comp, c.compression);
    EXPECT_EQ(photo, 0);
    EXPECT_EQ(unit, 2);
    EXPECT_EQ(planar, 1);
    EXPECT_FLOAT_EQ(xres, 400.0f);
    EXPECT_FLOAT_EQ(yres, 200.0f);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "OPALITH#A-0001");

    const int32_t row_size = pb_row_size(t.get());
    // One bit per pixel: for width 9, (9 + 7) / 8 = 2 bytes.
    EXPECT_EQ(row_size, (c.width + 7) / 8);
    const testkit::PackedImage packed = page.to_byte_order();
    std::vector<uint8_t> row(static_cast<size_t>(row_size));
    for (uint32_t y = 0; y < 37; ++y) {
      ASSERT_EQ(pb_read_row(t.get(), row.data(), y, 0), 1);
      EXPECT_TRUE(std::equal(row.begin(), row.end(), packed.bits.begin() + static_cast<long>(y * packed.stride)))
          << "row " << y;
    }
    // The file has one page, so there is no next one.
    EXPECT_EQ(pb_next_page(t.get()), 0);
  }
}

TEST(Phrasebank, WrittenPagesAreWhatTheDisplayEngineShows) {
  testkit::Sandbox sandbox;
  const std::string dir = sandbox.make_dir("tiff");
  const testkit::Bitmap page = testkit::Bitmap::random(83, 29, 0.3, 31);
  for (int compression : {COMPRESSION_NONE, COMPRESSION_CCITTFAX4}) {
    const std::string path = dir + "/page.tif";
    ASSERT_TRUE(write_page(path, page, compression, nullptr));
    void* handle = nullptr;
    ASSERT_EQ(ts_start(const_cast<char*>(path.c_str()), &handle), 0) << compression;
    // (83 + 7) / 8 = 11 bytes per row of the raster.
    const size_t stride = 11;
    std::vector<uint8_t> bits(stride * 29, 0);
    TS_RASTER raster{bits.data(), 83, 29, stride};
    RECT area{0, 0, 83, 29};
    RECT bounds = area;
    PAINTZOOM zoom{100, 100};
    // The area covers the whole 83 by 29 page at zoom 100, so the raster should equal the page bit
    // for bit.
    ASSERT_EQ(ts_prints(nullptr, &raster, handle, &area, &bounds, 0, &zoom), 0);
    EXPECT_TRUE(testkit::Bitmap::from_byte_order(bits.data(), stride, 83, 29) == page) << compression;
    EXPECT_EQ(ts_end(handle), 0);
  }
}

TEST(Phrasebank, MissingTagsGiveTheirTiffDefaultsOnlyWhenAskedFor) {
  testkit::Sandbox sandbox;
  const std::string path = sandbox.make_dir("tiff") + "/bare.tif";
  {
    // Only what libtiff needs to write rows: no sample layout, no fill
    // order, no resolution unit, no description.
    Handle t(pb_open(path.c_str(), "w"));
    ASSERT_TRUE(t);
    // 16 pixels at one bit give the 2-byte rows below; 258 and 277 are not set, which the
    // defaulted reads further down answer as 1.
    pb_set_tag(t.get(), 256, uint32_t{16});
    pb_set_tag(t.get(), 257, uint32_t{2});
    pb_set_tag(t.get(), 262, 0);
    uint8_t row[2] = {0xA5, 0x5A};
    ASSERT_EQ(pb_write_row(t.get(), row, 0, 0), 1);
    ASSERT_EQ(pb_write_row(t.get(), row, 1, 0), 1);
    ASSERT_EQ(pb_close(t.release()), 1);
  }
  Handle t(pb_open(path.c_str(), "r"));
  ASSERT_TRUE(t);
  const struct {
    uint32_t tag;
    int32_t plain;      // pb_get_tag
    int32_t defaulted;  // pb_get_tag_defaulted
    uint16_t value;     // the default
  } cases[] = {
      {266, 0, 1, 1},  // FillOrder
      {296, 0, 1, 2},  // ResolutionUnit: inch
      {284, 1, 1, 1},  // PlanarConfiguration, which libtiff always writes
  };
  for (const auto& c : cases) {
    uint16_t v = 0;
    EXPECT_EQ(pb_get_tag(t.get(), c.tag, &v) != 0, c.plain != 0) << c.tag;
    v = 0;
    EXPECT_EQ(pb_get_tag_defaulted(t.get(), c.tag, &v) != 0, c.defaulted != 0) << c.tag;
    EXPECT_EQ(v, c.value) << c.tag;
  }
  uint16_t spp = 0, bits = 0;
  EXPECT_NE(pb_get_tag_defaulted(t.get(), 277, &spp), 0);
  EXPECT_NE(pb_get_tag_defaulted(t.get(), 258, &bits), 0);
  EXPECT_EQ(spp, 1);
  EXPECT_EQ(bits, 1);
  // A non-null sentinel shows that a failing get does not write through the pointer.
  char* text = reinterpret_cast<char*>(0x1);
  EXPECT_EQ(pb_get_tag(t.get(), 270, &text), 0);
  EXPECT_EQ(pb_get_tag_defaulted(t.get(), 270, &text), 0);
  EXPECT_EQ(text, reinterpret_cast<char*>(0x1));
  float res = -1;
  EXPECT_EQ(pb_get_tag_defaulted(t.get(), 282, &res), 0);
  // T6Options is not known for an uncompressed page.
  uint32_t options = 7;
  // get_value answers 0 before calling libtiff, because TIFFFindField does not know the tag for
  // this page.
  EXPECT_EQ(pb_get_tag_defaulted(t.get(), 293, &options), 0);
  EXPECT_EQ(options, 7u);
}

// A file opened for writing replaces the one at its path only when it is
// closed: a reader meanwhile sees the old file, and no temporary stays.
TEST(Phrasebank, AWrittenFileReplacesTheOldOneWhenClosed) {
  testkit::Sandbox sandbox;
  const std::string dir = sandbox.make_dir("tiff");
  const std::string path = dir + "/page.tif";
  const testkit::Bitmap old_page = testkit::Bitmap::random(20, 4, 0.5, 1);
  const testkit::Bitmap new_page = testkit::Bitmap::random(30, 5, 0.5, 2);
  ASSERT_TRUE(write_page(path, old_page, COMPRESSION_NONE, "old"));
  // The new file is open for writing while the old one still stands; the read below must still see
  // "old".
  Handle t(pb_open(path.c_str(), "w"));
  ASSERT_TRUE(t);
  testkit::TiffPage seen;
  ASSERT_TRUE(testkit::read_tiff_page(path, 0, seen));
  EXPECT_EQ(seen.description, "old");
  pb_set_tag(t.get(), 256, 30u);
  pb_set_tag(t.get(), 257, 5u);
  pb_set_tag(t.get(), 258, 1);
  pb_set_tag(t.get(), 262, 0);
  pb_set_tag(t.get(), 270, "new");
  testkit::PackedImage bits = new_page.to_byte_order();
  for (uint32_t y = 0; y < 5; ++y) ASSERT_EQ(pb_write_row(t.get(), bits.bits.data() + y * bits.stride, y, 0), 1);
  ASSERT_EQ(pb_close(t.release()), 1);
  ASSERT_TRUE(testkit::read_tiff_page(path, 0, seen));
  EXPECT_EQ(seen.description, "new");
  EXPECT_TRUE(seen.image == new_page);
  size_t files = 0;
  // A single regular file in the folder shows the writer left no temporary behind after the
  // replace.
  for (const auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1u);
}

TEST(Phrasebank, NextPageWalksTheFile) {
  testkit::Sandbox sandbox;
  const std::string path = sandbox.make_dir("tiff") + "/two.tif";
  // Pages of 30 by 5 and 70 by 9; the second has rows of (70 + 7) / 8 = 9 bytes, checked below.
  ASSERT_TRUE(testkit::write_tiff_file(
      path, {testkit::TiffPage{testkit::Bitmap(30, 5), 200, 200, COMPRESSION_CCITTFAX4, true, "first"},
             testkit::TiffPage{testkit::Bitmap(70, 9), 300, 300, COMPRESSION_NONE, true, "second"}}));
  Handle t(pb_open(path.c_str(), "r"));
  ASSERT_TRUE(t);
  uint32_t w = 0;
  ASSERT_EQ(pb_get_tag(t.get(), 256, &w), 1);
  EXPECT_EQ(w, 30u);
  ASSERT_EQ(pb_next_page(t.get()), 1);
  ASSERT_EQ(pb_get_tag(t.get(), 256, &w), 1);
  EXPECT_EQ(w, 70u);
  EXPECT_EQ(pb_row_size(t.get()), 9);
  char* text = nullptr;
  ASSERT_EQ(pb_get_tag(t.get(), 270, &text), 1);
  EXPECT_STREQ(text, "second");
  EXPECT_EQ(pb_next_page(t.get()), 0);
}

TEST(Phrasebank, RefusalsLeaveTheirLastErrorAndNothingOnStandardOutput) {
  testkit::Sandbox sandbox;
  const std::string dir = sandbox.make_dir("tiff");
  ASSERT_TRUE(testkit::write_bytes(dir + "/text.tif", {'h', 'e', 'l', 'l', 'o', '\n'}));
  ASSERT_TRUE(testkit::write_bytes(dir + "/empty.tif", std::vector<uint8_t>{}));
  std::vector<std::string> console;
  // libtiff's complaints are gathered from the trace console through the sink, and standard output
  // is captured to prove none reach it.
  const bool attached = plat::console_attach();
  plat::console_set_sink([&](const std::string& line) { console.push_back(line); });
  testing::internal::CaptureStdout();

  const struct {
    std::string path;
    const char* mode;
    uint32_t error;
  } opens[] = {
      {dir + "/missing.tif", "r", plat::kErrorFileNotFound},
      {dir + "/no/such/folder/new.tif", "w", plat::kErrorFileNotFound},
      {dir + "/text.tif", "r", plat::kErrorInvalidData},
      {dir + "/empty.tif", "r", plat::kErrorInvalidData},
      {dir + "/text.tif", "a", plat::kErrorInvalidParameter},
      {dir, "w", plat::kErrorAccessDenied},
  };
  for (const auto& c : opens) {
    // Reset, so each check sees only the error of this call.
    plat::SetLastError(0);
    EXPECT_EQ(pb_open(c.path.c_str(), c.mode), nullptr) << c.path;
    EXPECT_EQ(plat::GetLastError(), c.error) << c.path;
  }
  EXPECT_EQ(pb_open(nullptr, "r"), nullptr);

  // A tag outside the table is refused without touching its argument.
  const std::string path = dir + "/page.tif";
  ASSERT_TRUE(write_page(path, testkit::Bitmap::random(40, 6, 0.5, 3), COMPRESSION_NONE, nullptr));
  {
    Handle t(pb_open(path.c_str(), "r"));
    ASSERT_TRUE(t);
    uint32_t v = 5;
    plat::SetLastError(0);
    // Tag 320 is not in the table, so it is refused with 87 and v keeps its 5.
    EXPECT_EQ(pb_get_tag(t.get(), 320, &v), 0);
    EXPECT_EQ(plat::GetLastError(), plat::kErrorInvalidParameter);
    EXPECT_EQ(v, 5u);
    // Reading a row of a file opened for reading, then one past the end.
    uint8_t row[8] = {};
    EXPECT_EQ(pb_read_row(t.get(), row, 0, 0), 1);
    plat::SetLastError(0);
    EXPECT_EQ(pb_read_row(t.get(), row, 6, 0), -1);
    EXPECT_EQ(plat::GetLastError(), plat::kErrorInvalidData);
    // Writing to a file opened for reading.
    plat::SetLastError(0);
    EXPECT_EQ(pb_write_row(t.get(), row, 0, 0), -1);
    // Only nonzero is checked: the error comes from errno, or is 13 when errno is 0.
    EXPECT_NE(plat::GetLastError(), 0u);
  }
  {
    // A row written before the page has a width.
    Handle t(pb_open((dir + "/early.tif").c_str(), "w"));
    ASSERT_TRUE(t);
    // Refused before its argument is read, as tag 320 is outside the table.
    EXPECT_EQ(pb_set_tag(t.get(), 320, 1), 0);
    uint8_t row[4] = {};
    plat::SetLastError(0);
    // No width is set yet, so libtiff cannot write a row.
    EXPECT_EQ(pb_write_row(t.get(), row, 0, 0), -1);
    EXPECT_NE(plat::GetLastError(), 0u);
  }

  // Checked before the sink is removed, while the capture still covers every call above.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  plat::console_set_sink(nullptr);
  if (attached) plat::console_detach();
  // libtiff's complaints went to the trace console.
  bool seen = false;
  // At least one line carries the prefix that to_console puts on each libtiff message.
  for (const std::string& line : console) seen = seen || line.find("PHRASEBANK: ") == 0;
  EXPECT_TRUE(seen);
}

}  // namespace
