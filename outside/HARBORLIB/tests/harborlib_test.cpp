// The image-file stand-in: BMP and TIFF pages read back as the test drew
// them, the status words of bad files, the file header's bytes, the
// write that keeps the later pages of a TIFF and the page-by-page TIFF
// writer's replacement.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <string>
#include <vector>

#include "outside/HARBORLIB/harborlib.h"
#include "outside/HARBORLIB/imfile.h"
#include "platform/files.h"
#include "testkit/golden.h"
#include "testkit/imagefiles.h"
#include "testkit/sandbox.h"

namespace {

// The page a description holds, black = ink, told by its colour table.
testkit::Bitmap to_bitmap(const IM_IMAGE& im) {
  const BITMAPINFOHEADER& h = im.dib->bmiHeader;
  const RGBQUAD& c0 = im.dib->bmiColors[0];
  // Entry 0 black means a 0 bit is ink; a pixel is ink when its bit differs from that.
  const bool zero_is_black = c0.rgbRed == 0 && c0.rgbGreen == 0 && c0.rgbBlue == 0;
  testkit::Bitmap b(h.biWidth, h.biHeight);
  for (int y = 0; y < h.biHeight; ++y) {
    // Rows are stored bottom-up, so drawing row y is stored row height - 1 - y.
    const uint8_t* row = im.bits + static_cast<size_t>(h.biHeight - 1 - y) * im.bytes_per_line;
    // The leftmost pixel is in the most significant bit: x = 9 is byte 1, shifted right by 6.
    for (int x = 0; x < h.biWidth; ++x) b.set(x, y, ((row[x / 8] >> (7 - x % 8)) & 1) != zero_is_black);
  }
  return b;
}

struct Read {
  uint32_t result = 0;
  uint32_t status = 0;
  IM_IMAGE im{};
  testkit::Bitmap page;
  // Runs after failed reads too: their description is zeroed, so ImDestroyImage deletes a null
  // owner.
  ~Read() { ImDestroyImage(&im, nullptr); }
};
void read(const std::string& path, uint32_t type, Read& r) {
  // Mode 2 is the page library's read, which refuses deep pages.
  r.result = ImReadFile(path.c_str(), &r.im, type, 2, &r.status);
  // Converts only a success; a failed read leaves page untouched.
  if (r.result) r.page = to_bitmap(r.im);
}

TEST(Harborlib, ReadsBmpInBothColourOrders) {
  testkit::Sandbox sb;
  const testkit::Bitmap page = testkit::Bitmap::random(77, 41, 0.3, 5);
  // Both colour orders must read back as the same ink.
  for (bool black_first : {false, true}) {
    const std::string path = sb.root() + "/p.bmp";
    ASSERT_TRUE(testkit::write_bytes(path, testkit::bmp_bytes(page, 300, 200, black_first)));
    Read r;
    read(path, kImFormatBmp, r);
    ASSERT_EQ(r.result, kImFormatBmp) << black_first;
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(testkit::describe_difference(page, r.page), "");
    EXPECT_EQ(r.im.x_resolution, 300);
    EXPECT_EQ(r.im.y_resolution, 200);
    // Width 77 needs 3 words a row, which is 12 bytes, and 41 rows give biSizeImage 492.
    EXPECT_EQ(r.im.bytes_per_line, 12u);
    EXPECT_EQ(r.im.dib->bmiHeader.biSizeImage, 12u * 41);
    // The colour table keeps the file's order: entry 0 is black only when the file put black
    // first.
    EXPECT_EQ(r.im.dib->bmiColors[0].rgbRed, black_first ? 0 : 255);
  }
}

TEST(Harborlib, ReadsTiffInEveryCompressionAndMeaning) {
  testkit::Sandbox sb;
  const testkit::Bitmap page = testkit::Bitmap::random(150, 130, 0.2, 9);
  // Four compressions times both photometric meanings; all eight must match the drawing.
  for (int compression : {COMPRESSION_NONE, COMPRESSION_PACKBITS, COMPRESSION_CCITTFAX3, COMPRESSION_CCITTFAX4})
    for (bool min_is_white : {true, false}) {
      const std::string path = sb.root() + "/p.tif";
      ASSERT_TRUE(testkit::write_tiff_file(path, {{page, 400, 300, compression, min_is_white, ""}}));
      Read r;
      read(path, 0, r);  // type 0 tells the format by the file
      ASSERT_EQ(r.result, kImFormatTiff) << compression << " " << min_is_white;
      EXPECT_EQ(testkit::describe_difference(page, r.page), "") << compression << " " << min_is_white;
      EXPECT_EQ(r.im.x_resolution, 400);
      EXPECT_EQ(r.im.y_resolution, 300);
      // 400 dpi in pixels per metre: 4000000 / 254 = 15748 remainder 8, which rounds down.
      EXPECT_EQ(r.im.dib->bmiHeader.biXPelsPerMeter, 15748);
    }
}

TEST(Harborlib, BadFilesAnswerTheirStatusWords) {
  testkit::Sandbox sb;
  const testkit::Bitmap page = testkit::Bitmap::random(64, 20, 0.3, 2);
  std::vector<uint8_t> good = testkit::bmp_bytes(page, 200, 200, false);
  // Dropping the last 5 bytes leaves the bits short, so the read answers kImTruncated (12).
  std::vector<uint8_t> truncated(good.begin(), good.end() - 5);
  // 30 bytes cut the info header after its first 16, which also answers 12.
  std::vector<uint8_t> short_header(good.begin(), good.begin() + 30);
  std::vector<uint8_t> compressed = good;
  // Byte 30 is biCompression, 14 + 16 bytes into the file.
  compressed[30] = 1;  // BI_RLE8
  std::vector<uint8_t> huge = good;
  // Bytes 18 to 20 are the low three bytes of biWidth: 0xFFFFFF = 16777215 is above kMaxSide and
  // answers kImUnsupported (11).
  huge[18] = 0xFF;
  huge[19] = 0xFF;
  huge[20] = 0xFF;  // width 16 million
  const std::string tif = sb.root() + "/grey.tif";
  {
    // An 8-bit grey TIFF written with libtiff, used for the not-two-valued case below.
    TIFF* t = TIFFOpen(tif.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 4u);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 2u);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    uint8_t row[4] = {};
    TIFFWriteScanline(t, row, 0, 0);
    TIFFWriteScanline(t, row, 1, 0);
    TIFFClose(t);
  }
  // Each case's expected detail is the upper 16 bits of the status word.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t type;
    uint32_t detail;
  } cases[] = {
      {"8-bit BMP", testkit::bmp_bytes_deep(16, 4, 8, 200), kImFormatBmp, 4},
      {"24-bit BMP", testkit::bmp_bytes_deep(16, 4, 24, 200), kImFormatBmp, 4},
      {"truncated bits", truncated, kImFormatBmp, 12},
      {"truncated header", short_header, kImFormatBmp, 12},
      {"compressed", compressed, kImFormatBmp, 11},
      {"side too large", huge, kImFormatBmp, 11},
      {"text as BMP", {'h', 'e', 'l', 'l', 'o'}, kImFormatBmp, 11},
      {"BMP as TIFF", good, kImFormatTiff, 11},
      {"empty", {}, 0, 11},
      {"TIFF header only", {'I', 'I', 42, 0, 8, 0, 0, 0}, kImFormatTiff, 10},
  };
  // The same path is rewritten for each case.
  for (const Case& c : cases) {
    const std::string path = sb.root() + "/bad";
    ASSERT_TRUE(testkit::write_bytes(path, c.bytes));
    Read r;
    read(path, c.type, r);
    EXPECT_EQ(r.result, 0u) << c.name;
    EXPECT_EQ(r.status, c.detail << 16) << c.name;
    // A failed read leaves the description zeroed.
    EXPECT_EQ(r.im.bits, nullptr) << c.name;
  }
  Read grey;
  read(tif, kImFormatTiff, grey);
  // One-byte samples answer kImNotTwoValued for the page library's read.
  EXPECT_EQ(grey.status, 4u << 16);
  Read missing;
  read(sb.root() + "/nothing.bmp", 0, missing);
  // A missing file passes through read_status and answers kImCannotRead.
  EXPECT_EQ(missing.status, 14u << 16);
  Read bad_type;
  read(tif, 7, bad_type);
  // Type 7 is none of 0, 0x100 and 0x300.
  EXPECT_EQ(bad_type.status, 1u << 16);
}

TEST(Harborlib, BmpFileHeaderBytes) {
  harbor::BITMAPFILEHEADER h{harbor::kBmpMagic, 0x01020304, 0, 0, 62};
  uint8_t out[14];
  harbor::write_bmp_file_header(h, out);
  // Little-endian: bfSize 0x01020304 is stored as 4, 3, 2, 1 and bfOffBits 62 as 62, 0, 0, 0.
  const uint8_t fixture[14] = {'B', 'M', 4, 3, 2, 1, 0, 0, 0, 0, 62, 0, 0, 0};
  EXPECT_EQ(0, memcmp(out, fixture, 14));
  plat::ByteReader r(fixture, 14);
  harbor::BITMAPFILEHEADER back;
  ASSERT_TRUE(harbor::read_bmp_file_header(r, back));
  EXPECT_EQ(back.bfSize, 0x01020304u);
  EXPECT_EQ(back.bfOffBits, 62u);
}

// What a write puts down reads back the same, in both formats; replacing a
// TIFF of two pages keeps the second with its pixels, resolution and
// description.
TEST(Harborlib, WritesAndKeepsTheLaterPagesOfATiff) {
  testkit::Sandbox sb;
  const testkit::Bitmap first = testkit::Bitmap::random(90, 70, 0.25, 3);
  const testkit::Bitmap second = testkit::Bitmap::random(50, 40, 0.5, 4);
  const testkit::Bitmap replacement = testkit::Bitmap::random(70, 90, 0.25, 6);
  const std::string tif = sb.root() + "/two.tif";
  // The first page is G4 with min_is_white set; the second is PackBits without it and described as
  // two.
  ASSERT_TRUE(testkit::write_tiff_file(tif, {{first, 200, 200, COMPRESSION_CCITTFAX4, true, "one"},
                                             {second, 300, 240, COMPRESSION_PACKBITS, false, "two"}}));
  const std::string bmp = sb.root() + "/new.bmp";
  // The replacement comes from a BMP, read into the description that the write takes.
  ASSERT_TRUE(testkit::write_bytes(bmp, testkit::bmp_bytes(replacement, 240, 300, true)));
  Read src;
  read(bmp, kImFormatBmp, src);
  ASSERT_EQ(src.result, kImFormatBmp);

  IM_WRITE_OPTIONS g4{kImWriteTiffG4, {0, 0, 0}};
  // 240/1 and 300/1 per inch; the hint 20 is ignored.
  IM_RESOLUTION res{240, 1, 300, 1, kImUnitInch, 20};
  uint32_t status = 99;
  ASSERT_EQ(ImWriteFile(tif.c_str(), &src.im, kImFormatTiff, &g4, 0, 0, &res, nullptr, 0, &status), 1u);
  EXPECT_EQ(status, 0u);
  // The new page replaces page 0, and the old page 1 follows it.
  ASSERT_EQ(testkit::tiff_page_count(tif), 2);
  testkit::TiffPage p0, p1;
  ASSERT_TRUE(testkit::read_tiff_page(tif, 0, p0));
  ASSERT_TRUE(testkit::read_tiff_page(tif, 1, p1));
  EXPECT_EQ(testkit::describe_difference(replacement, p0.image), "");
  EXPECT_EQ(p0.x_dpi, 240);
  EXPECT_EQ(p0.y_dpi, 300);
  EXPECT_EQ(testkit::describe_difference(second, p1.image), "");
  EXPECT_EQ(p1.x_dpi, 300);
  EXPECT_EQ(p1.y_dpi, 240);
  EXPECT_EQ(p1.description, "two");
  // The kept page keeps its black-is-0 meaning.
  EXPECT_FALSE(p1.min_is_white);
  // The file's bytes: the new first page, then the kept page's strips and
  // tags as they were.
  std::vector<uint8_t> written;
  ASSERT_EQ(plat::read_file(tif, written), 0u);
  // The whole file's bytes are compared with a golden copy, so any change to the write's layout
  // shows here.
  EXPECT_TRUE(testkit::matches_golden("golden/kept_pages.tif", written));

  IM_WRITE_OPTIONS plain{kImWriteBmp, {0, 0, 0}};
  // Per metre, x_num 9449 and x_den 11811 are the x and y densities: 9449 * 254 = 2400046 gives
  // 240 dpi, and 11811 * 254 = 2999994 rounds up to 300.
  IM_RESOLUTION ppm{9449, 11811, 0, 0, kImUnitMetre, 0};
  const std::string out = sb.root() + "/out.bmp";
  ASSERT_EQ(ImWriteFile(out.c_str(), &src.im, kImFormatBmp, &plain, 0, 0, &ppm, nullptr, 0, &status), 1u);
  Read back;
  read(out, 0, back);
  ASSERT_EQ(back.result, kImFormatBmp);
  EXPECT_EQ(testkit::describe_difference(replacement, back.page), "");
  EXPECT_EQ(back.im.x_resolution, 240);
  EXPECT_EQ(back.im.y_resolution, 300);

  // A format word that does not go with the type is refused, nothing written.
  EXPECT_EQ(ImWriteFile((sb.root() + "/x.tif").c_str(), &src.im, kImFormatTiff, &plain, 0, 0, nullptr, nullptr,
                        0, &status),
            0u);
  EXPECT_EQ(status, 1u << 16);
  // The refused write leaves no file.
  EXPECT_FALSE(plat::file_exists(sb.root() + "/x.tif"));
}

// A TIFF written page by page replaces its target only when finished and
// kept: until then, when dropped, and when finished without keeping, the
// old file stays and no temporary is left beside it.
TEST(TiffFileWriter, ReplacesItsTargetOnlyWhenFinishedAndKept) {
  // Keep finishes keeping the file, Drop finishes without keeping, and Destroy leaves the writer
  // to its destructor.
  enum class End { Keep, Drop, Destroy };
  for (End end : {End::Keep, End::Drop, End::Destroy}) {
    testkit::Sandbox sb;
    const std::string dir = sb.make_dir("pages");
    const std::string path = dir + "/page.tif";
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    // A three-byte file stands at the target before the writer opens.
    ASSERT_TRUE(testkit::write_bytes(path, old));
    {
      harbor::TiffFileWriter w;
      ASSERT_EQ(w.open(path), 0u);
      TIFF* tif = w.tiff();
      ASSERT_NE(tif, nullptr);
      TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8u);
      TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
      TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
      TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
      uint8_t row = 0xA5;
      ASSERT_EQ(TIFFWriteScanline(tif, &row, 0, 0), 1);
      ASSERT_EQ(TIFFWriteDirectory(tif), 1);
      std::vector<uint8_t> meanwhile;
      // Before finish, the target still holds the old bytes even though a page is written.
      ASSERT_EQ(plat::read_file(path, meanwhile), 0u);
      EXPECT_EQ(meanwhile, old);
      if (end != End::Destroy) {
        EXPECT_EQ(w.finish(end == End::Keep), 0u);
        EXPECT_EQ(w.finish(true), 0u);  // a finished writer has nothing left to put in place
      }
    }
    std::vector<uint8_t> after;
    ASSERT_EQ(plat::read_file(path, after), 0u);
    if (end == End::Keep) {
      // A kept write leaves a TIFF of one page; the other endings leave the old bytes.
      EXPECT_EQ(testkit::tiff_page_count(path), 1);
    } else {
      EXPECT_EQ(after, old);
    }
    size_t files = 0;
    // Exactly one regular file is left in the folder: the target, with no temporary beside it.
    for (const auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);
  }
  // Its errors are the replacing writer's; nothing is created.
  testkit::Sandbox sb;
  harbor::TiffFileWriter w;
  // A path under missing folders answers 3 and the sandbox root itself answers 5, both from the
  // replacing writer.
  EXPECT_EQ(w.open(sb.root() + "/no/such/folder/page.tif"), 3u);
  EXPECT_EQ(w.open(sb.root()), 5u);
  // After failed opens there is no libtiff handle.
  EXPECT_EQ(w.tiff(), nullptr);
}

}  // namespace

namespace {

// A 4- or 8-bit BMP whose colour table has two entries (white, black) and
// whose pixels are the indices of the drawing's colours.
std::vector<uint8_t> bmp_two_colour(const testkit::Bitmap& page, int bits) {
  const int w = page.width(), h = page.height();
  // Stride for the given bits per pixel: 53 pixels at 4 bits give (212 + 31) / 32 * 4 = 28 bytes,
  // and at 8 bits 56.
  const size_t stride = (static_cast<size_t>(w) * bits + 31) / 32 * 4;
  // The bits follow the 14-byte file header, the 40-byte info header and two 4-byte colour
  // entries, which makes 62.
  const uint32_t off = 14 + 40 + 8;
  std::vector<uint8_t> b(off + stride * h, 0);
  // Stores v little-endian at byte offset at.
  auto le32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  le32(2, static_cast<uint32_t>(b.size()));
  le32(10, off);
  // Offsets from the file's start: biSize at 14, width at 18, height at 22, planes at 26, bit
  // count at 28.
  le32(14, 40);
  le32(18, static_cast<uint32_t>(w));
  le32(22, static_cast<uint32_t>(h));
  b[26] = 1;
  b[28] = static_cast<uint8_t>(bits);
  // 11811 pixels per metre read back as 300 dpi: 11811 * 254 = 2999994, and the remainder 9994
  // rounds up.
  le32(38, 11811);
  le32(42, 11811);
  // biClrUsed 2 is what makes the editor's read pack the page.
  le32(46, 2);
  // Entry 0 is white and entry 1 is black.
  const uint8_t table[8] = {255, 255, 255, 0, 0, 0, 0, 0};
  std::copy(table, table + 8, b.begin() + 54);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Blank pixels stay index 0, which is white.
      if (!page.get(x, y)) continue;
      uint8_t* row = b.data() + off + static_cast<size_t>(h - 1 - y) * stride;
      if (bits == 8)
        row[x] = 1;
      else
        row[x / 2] |= (x & 1) ? 0x01 : 0x10;
    }
  return b;
}

TEST(HarborlibEditorRead, PacksTwoColourDeepBmpsAndDescribesTheOthers) {
  testkit::Sandbox sb;
  const testkit::Bitmap page = testkit::Bitmap::random(53, 37, 0.3, 9);
  for (int bits : {4, 8}) {
    const std::string path = sb.root() + "/two.bmp";
    ASSERT_TRUE(testkit::write_bytes(path, bmp_two_colour(page, bits)));
    Read r;
    r.result = ImReadFile(path.c_str(), &r.im, 0, kImModeEditor, &r.status);
    // A two-colour 4- or 8-bit page comes back as an ordinary 1-bit page.
    ASSERT_EQ(r.result, kImFormatBmp) << bits;
    EXPECT_EQ(r.im.dib->bmiHeader.biBitCount, 1);
    EXPECT_EQ(r.im.dib->bmiHeader.biClrUsed, 2u);
    EXPECT_EQ(r.im.x_resolution, 300);
    EXPECT_EQ(testkit::describe_difference(page, to_bitmap(r.im)), "");
    // The page library's read still refuses it.
    Read p;
    // The same file goes through the page library's mode 2.
    p.result = ImReadFile(path.c_str(), &p.im, 0, 2, &p.status);
    EXPECT_EQ(p.result, 0u);
    EXPECT_EQ(p.status >> 16, 4u);
  }
  struct Case {
    int bits;
    uint32_t clr_used;
  } deep[] = {{8, 256}, {24, 0}, {4, 16}};
  for (const Case& c : deep) {
    const std::string path = sb.root() + "/deep.bmp";
    ASSERT_TRUE(testkit::write_bytes(path, testkit::bmp_bytes_deep(40, 30, c.bits, 200)));
    IM_IMAGE im{};
    uint32_t status = 0;
    ASSERT_EQ(ImReadFile(path.c_str(), &im, 0, kImModeEditor, &status), kImFormatBmp) << c.bits;
    EXPECT_EQ(im.dib->bmiHeader.biBitCount, c.bits);
    EXPECT_EQ(im.dib->bmiHeader.biClrUsed, c.clr_used);
    // There are no bits but there is an owner, so ImDestroyImage must still answer 1 and free it.
    EXPECT_EQ(im.bits, nullptr);
    EXPECT_EQ(ImDestroyImage(&im, &status), 1u);
    // The description released above is zeroed and reused for the refusing read.
    EXPECT_EQ(ImReadFile(path.c_str(), &im, 0, 2, &status), 0u);
    EXPECT_EQ(status >> 16, 4u);
  }
}

TEST(HarborlibEditorRead, CreateCopiesTheCallersBits) {
  const testkit::Bitmap page = testkit::Bitmap::random(70, 20, 0.4, 3);
  // 70 pixels need 3 words, which is 12 bytes a row.
  std::vector<uint8_t> bits(12 * 20, 0);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 70; ++x)
      if (page.get(x, y)) bits[static_cast<size_t>(19 - y) * 12 + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  // White comes first, so a 0 bit is paper and a 1 bit is ink.
  const RGBQUAD palette[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
  IM_IMAGE im{};
  uint32_t status = 7;
  // kind 1, arg3 2, arg8 and arg9 2, and arg12 1 are passed but not used.
  ASSERT_EQ(ImCreateImage(1, bits.data(), 2, &im, 70, 20, palette, 2, 2, 300, 200, 1, &status), 1u);
  EXPECT_EQ(status, 0u);
  std::fill(bits.begin(), bits.end(), 0xFF);  // the description holds its own copy
  EXPECT_EQ(testkit::describe_difference(page, to_bitmap(im)), "");
  EXPECT_EQ(im.bytes_per_line, 12u);
  EXPECT_EQ(im.x_resolution, 300);
  EXPECT_EQ(im.y_resolution, 200);
  // 300 dpi gives 11811 pixels per metre.
  EXPECT_EQ(im.dib->bmiHeader.biXPelsPerMeter, 11811);
  EXPECT_EQ(ImDestroyImage(&im, &status), 1u);
  // Null bits are a bad parameter, detail 1.
  EXPECT_EQ(ImCreateImage(1, nullptr, 2, &im, 70, 20, palette, 2, 2, 300, 200, 1, &status), 0u);
  EXPECT_EQ(status >> 16, 1u);
  // Zero width is refused as well.
  EXPECT_EQ(ImCreateImage(1, bits.data(), 2, &im, 0, 20, palette, 2, 2, 300, 200, 1, &status), 0u);
}

}  // namespace
