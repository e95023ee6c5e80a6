// The TIFF helpers: cuts of every bit phase against the page the test drew
// (read back through libtiff itself), the numbering identifier read and
// rewritten, and the refusals that leave files as they were.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <tiffio.h>

#include <string>
#include <vector>

#include "OCX/RRMan/tiffop.h"
#include "OCX/RRMan/tiffop_entries.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "testkit/bitdraw.h"
#include "testkit/imagefiles.h"
#include "testkit/sandbox.h"

namespace {

// Builds the expected cut from the drawn page. RECT edges are inclusive, so {3,0,4,0} gives a
// bitmap 2 wide and 1 high, and each pixel moves by (left, top).
testkit::Bitmap crop(const testkit::Bitmap& b, const RECT& r) {
  testkit::Bitmap out(r.right - r.left + 1, r.bottom - r.top + 1);
  for (int y = r.top; y <= r.bottom; ++y)
    for (int x = r.left; x <= r.right; ++x) out.set(x - r.left, y - r.top, b.get(x, y));
  return out;
}

// Tags read back from a written page. Any field stays 0 when the file cannot be opened or the tag
// is absent, so a bad file fails the checks instead of crashing.
struct Tags {
  uint16_t compression = 0;
  uint16_t photometric = 0;
  uint16_t unit = 0;
  float xres = 0;
  float yres = 0;
};

// Opens the file with libtiff directly, not through the phrasebank under test, so the tags are
// judged by an independent reader.
Tags tags_of(const std::string& path) {
  Tags t;
  TIFF* f = TIFFOpen(path.c_str(), "r");
  if (f == nullptr) return t;
  TIFFGetField(f, TIFFTAG_COMPRESSION, &t.compression);
  TIFFGetField(f, TIFFTAG_PHOTOMETRIC, &t.photometric);
  TIFFGetField(f, TIFFTAG_RESOLUTIONUNIT, &t.unit);
  TIFFGetField(f, TIFFTAG_XRESOLUTION, &t.xres);
  TIFFGetField(f, TIFFTAG_YRESOLUTION, &t.yres);
  TIFFClose(f);
  return t;
}

// Uses EXPECT rather than ASSERT, so a failed read records the failure and returns an empty
// vector; the before/after byte comparisons then fail on their own.
std::vector<uint8_t> bytes_of(const std::string& path) {
  std::vector<uint8_t> b;
  EXPECT_EQ(plat::read_file(path, b), 0u);
  return b;
}

// Lists a directory with only "." and ".." left out, so a leftover temporary shows up next to the
// page.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      // Temporaries start with a dot: they are listed too.
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.emplace_back(e->d_name);
    }
    closedir(d);
  }
  // readdir gives no fixed order; sorting lets the result be compared with literal vectors, and
  // dot-named temporaries sort before "page.tif".
  std::sort(names.begin(), names.end());
  return names;
}

// An 8-bit grey page, written through libtiff.
bool write_grey(const std::string& path) {
  // 8 bits per sample fails the bilevel check (one sample of one bit), so both the cut and the
  // rewrite refuse this page with 87.
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (t == nullptr) return false;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 16u);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 4u);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_IMAGEDESCRIPTION, "OPALITH#GREY");
  std::vector<uint8_t> row(16, 0x80);
  bool ok = true;
  // The && stops writing after the first failed scanline, and ok stays false.
  for (uint32_t y = 0; y < 4; ++y) ok = ok && TIFFWriteScanline(t, row.data(), y, 0) == 1;
  TIFFClose(t);
  return ok;
}

// Widths 1, 7, 8 and 9 sit around byte boundaries, 2481 leaves one bit in its last byte, and each
// width is cut from an uncompressed page and from a G4 page.
TEST(TiffCut, RectanglesOfEveryBitPhaseEqualTheSourceWithItsTags) {
  testkit::Sandbox sandbox;
  const std::string dir = sandbox.make_dir("cut");
  const int widths[] = {1, 7, 8, 9, 100, 2481};
  const int compressions[] = {COMPRESSION_NONE, COMPRESSION_CCITTFAX4};
  // The seed is raised once per page, so every page differs; the same value also picks the right
  // edges.
  uint32_t seed = 11;
  for (int width : widths) {
    for (int compression : compressions) {
      SCOPED_TRACE("width " + std::to_string(width) + " compression " + std::to_string(compression));
      const int height = 23;
      const testkit::Bitmap page = testkit::Bitmap::random(width, height, 0.4, ++seed);
      const std::string source = dir + "/page.tif";
      // Resolution 300 by 200 and the description must come through the cut unchanged. The flag's
      // photometric, min-is-white uncompressed and min-is-black for G4, must also survive the
      // copied tags.
      ASSERT_TRUE(testkit::write_tiff_file(
          source, {testkit::TiffPage{page, 300, 200, compression, compression == COMPRESSION_NONE, "OPALITH#0042"}}));
      // Every left phase the width allows, with a right edge of its own.
      std::vector<RECT> rects;
      // Left edges 0 to 15 hit every bit offset within a byte twice when the width allows it;
      // narrower pages get fewer.
      for (int left = 0; left < std::min(width, 16); ++left) {
        // The right edge is left plus 0 to 39, clipped to the page. For example, with seed 12,
        // left 3 and width 9: (84 + 39) % 40 = 3, so right = min(8, 6) = 6.
        const int right = std::min(width - 1, left + static_cast<int>((seed * 7 + static_cast<uint32_t>(left) * 13) % 40));
        // left never exceeds 15 and height is 23, so top equals left; bottom adds left % 5 and is
        // clipped to the last row.
        const int top = left % height;
        rects.push_back(RECT{left, top, right, std::min(height - 1, top + left % 5)});
      }
      // The single bottom-right pixel makes the shift read the slack bytes past the row's end.
      rects.push_back(RECT{width - 1, height - 1, width - 1, height - 1});
      for (RECT r : rects) {
        SCOPED_TRACE(std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
                     std::to_string(r.bottom));
        const std::string target = dir + "/cut.tif";
        // r goes by pointer. If it is all zeros, for example left 0 with a zero offset or any
        // width-1 page, the cut widens it to the whole page, so crop below uses the rectangle as
        // the call left it.
        ASSERT_EQ(TIFFop_CutRect(source.c_str(), target.c_str(), &r), 0u);
        testkit::TiffPage cut;
        ASSERT_TRUE(testkit::read_tiff_page(target, 0, cut));
        // Pixels are read back through the test kit and compared with the drawn page, not with
        // another output of the code under test.
        EXPECT_TRUE(cut.image == crop(page, r));
        // The description is copied from the source after the rows.
        EXPECT_EQ(cut.description, "OPALITH#0042");
        const Tags t = tags_of(target);
        // Compression, photometric, resolution unit and both resolutions are the tags the cut
        // copies from the source.
        EXPECT_EQ(t.compression, compression);
        EXPECT_EQ(t.photometric, compression == COMPRESSION_NONE ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
        EXPECT_EQ(t.unit, RESUNIT_INCH);
        EXPECT_FLOAT_EQ(t.xres, 300.0f);
        EXPECT_FLOAT_EQ(t.yres, 200.0f);
      }
    }
  }
}

// Each row case traces shift_row. For {0x18,0x00} cut at bits 3 to 4: 0x18 << 3 = 0xC0, and the
// two-bit mask 0xFF00 >> 2 leaves 0xC0. For {0xFF,0xFF} at bits 1 to 3: (0xFF << 1 | 0xFF >> 7) &
// 0xE0 = 0xE0.
TEST(TiffCut, TheWholePageRectangleBecomesThePageAndBytesShiftAsTheRowShiftSays) {
  testkit::Sandbox sandbox;
  const std::string dir = sandbox.make_dir("cut");
  // One row of two bytes, stored as drawn (white is 0).
  const struct {
    uint8_t row[2];
    RECT rect;
    uint8_t expected;
  } cases[] = {
      {{0x00, 0xA5}, {8, 0, 15, 0}, 0xA5},
      {{0x18, 0x00}, {3, 0, 4, 0}, 0xC0},
      {{0x0F, 0xF0}, {4, 0, 11, 0}, 0xFF},
      {{0xFF, 0xFF}, {1, 0, 3, 0}, 0xE0},
  };
  for (const auto& c : cases) {
    const std::string source = dir + "/row.tif";
    const testkit::Bitmap page = testkit::Bitmap::from_byte_order(c.row, 2, 16, 1);
    ASSERT_TRUE(testkit::write_tiff_file(source, {testkit::TiffPage{page, 200, 200, COMPRESSION_NONE, true, ""}}));
    RECT r = c.rect;
    const std::string target = dir + "/cut.tif";
    ASSERT_EQ(TIFFop_CutRect(source.c_str(), target.c_str(), &r), 0u);
    TIFF* t = TIFFOpen(target.c_str(), "r");
    ASSERT_NE(t, nullptr);
    // The cut row is one byte wide; the rest of the zeroed buffer only gives libtiff room.
    uint8_t out[8] = {};
    ASSERT_EQ(TIFFReadScanline(t, out, 0, 0), 1);
    EXPECT_EQ(out[0], c.expected) << std::hex << int(c.row[0]) << " " << int(c.row[1]);
    char* text = nullptr;
    // The cut sets a description only when the source has one, and TIFFGetField returns 0 for an
    // absent tag.
    EXPECT_EQ(TIFFGetField(t, TIFFTAG_IMAGEDESCRIPTION, &text), 0);  // the source had none
    TIFFClose(t);
  }

  const std::string source = dir + "/page.tif";
  const testkit::Bitmap page = testkit::Bitmap::random(77, 31, 0.5, 5);
  ASSERT_TRUE(testkit::write_tiff_file(source, {testkit::TiffPage{page, 200, 200, COMPRESSION_CCITTFAX4, true, ""}}));
  // An all-zero rectangle means the whole page, and the cut writes the bounds it used back through
  // the pointer: 77 by 31 gives right 76 and bottom 30.
  RECT whole{0, 0, 0, 0};
  ASSERT_EQ(TIFFop_CutRect(source.c_str(), (dir + "/whole.tif").c_str(), &whole), 0u);
  EXPECT_EQ(whole.right, 76);
  EXPECT_EQ(whole.bottom, 30);
  testkit::TiffPage cut;
  ASSERT_TRUE(testkit::read_tiff_page(dir + "/whole.tif", 0, cut));
  EXPECT_TRUE(cut.image == page);
}

// Each refusal happens while only the source is open, so the target must not exist afterwards.
TEST(TiffCut, RectanglesOutsideThePageAndDeepPagesAreRefusedWithoutWriting) {
  testkit::Sandbox sandbox;
  const std::string dir = sandbox.make_dir("cut");
  const std::string source = dir + "/page.tif";
  ASSERT_TRUE(testkit::write_tiff_file(
      source, {testkit::TiffPage{testkit::Bitmap::random(40, 10, 0.5, 9), 200, 200, COMPRESSION_NONE, true, ""}}));
  // The grey page is refused before its rectangle is looked at, so even the whole-page rectangle
  // {0,0,0,0} gets 87.
  ASSERT_TRUE(write_grey(dir + "/grey.tif"));
  const struct {
    const char* source;
    RECT rect;
    uint32_t result;
  } cases[] = {
      {"page.tif", {0, 0, 40, 9}, 87},    // right edge equal to the width
      {"page.tif", {0, 0, 39, 10}, 87},   // bottom edge equal to the height
      {"page.tif", {-1, 0, 5, 5}, 87},
      {"page.tif", {0, -1, 5, 5}, 87},
      {"page.tif", {6, 0, 5, 5}, 87},     // empty
      {"page.tif", {0, 6, 5, 5}, 87},
      {"grey.tif", {0, 0, 0, 0}, 87},     // not bilevel
      {"grey.tif", {0, 0, 3, 3}, 87},
      {"missing.tif", {0, 0, 3, 3}, plat::kErrorFileNotFound},
  };
  for (const auto& c : cases) {
    RECT r = c.rect;
    const std::string target = dir + "/cut.tif";
    // The missing source fails at open, and its error comes back as the thread's last error.
    EXPECT_EQ(TIFFop_CutRect((dir + "/" + c.source).c_str(), target.c_str(), &r), c.result) << c.source;
    EXPECT_FALSE(plat::file_exists(target)) << c.source;
  }
  // A null rectangle is refused before either file is opened.
  EXPECT_EQ(TIFFop_CutRect(source.c_str(), (dir + "/cut.tif").c_str(), nullptr), 87u);
  // A target that cannot be made.
  RECT r{0, 0, 3, 3};
  // The source passes every check; only opening the target fails, because its directory does not
  // exist.
  EXPECT_EQ(TIFFop_CutRect(source.c_str(), (dir + "/no/such/cut.tif").c_str(), &r), plat::kErrorFileNotFound);
}

// The identifier is whatever follows the first marker, wherever it sits, cut to size - 1
// characters. Size 21 holds all 20 digits plus the terminator, and size 5 keeps "1234".
TEST(TiffNumbering, ReadsWhatFollowsTheMarker) {
  testkit::Sandbox sandbox;
  const std::string dir = sandbox.make_dir("numbering");
  const struct {
    std::string description;
    uint32_t size;
    std::string expected;
  } cases[] = {
      {"OPALITH#ABC-0001", 32, "ABC-0001"},
      {"scanned 2026/12/14 OPALITH#X12", 32, "X12"},
      {"OPALITH#12345678901234567890", 32, "12345678901234567890"},
      {"OPALITH#12345678901234567890", 21, "12345678901234567890"},
      {"OPALITH#12345678901234567890", 5, "1234"},
      {"OPALITH#", 32, ""},
      {"no marker here", 32, ""},
      {"", 32, ""},
  };
  for (const auto& c : cases) {
    const std::string path = dir + "/page.tif";
    ASSERT_TRUE(testkit::write_tiff_file(
        path, {testkit::TiffPage{testkit::Bitmap(8, 2), 200, 200, COMPRESSION_NONE, true, c.description}}));
    // The buffer is filled with 'x' so that a missing terminator or an unwritten empty result
    // shows. The empty cases pass only because buffer[0] is cleared first.
    std::vector<char> buffer(c.size, 'x');
    EXPECT_EQ(TIFFop_GetNumbering(path.c_str(), buffer.data(), c.size), 0u) << c.description;
    EXPECT_EQ(std::string(buffer.data()), c.expected) << c.description;
  }
  // buffer[0] is cleared before the open is tried, so even a missing file leaves an empty string.
  char buffer[8] = "x";
  EXPECT_EQ(TIFFop_GetNumbering((dir + "/missing.tif").c_str(), buffer, sizeof buffer), plat::kErrorFileNotFound);
  EXPECT_EQ(buffer[0], '\0');
  // A zero size or a null buffer is refused before the file is opened.
  EXPECT_EQ(TIFFop_GetNumbering((dir + "/page.tif").c_str(), buffer, 0), 87u);
  EXPECT_EQ(TIFFop_GetNumbering((dir + "/page.tif").c_str(), nullptr, 8), 87u);
}

// The rewrite replaces the whole description with the marker and the identifier, so "scanner " is
// dropped. Pixels, compression and resolution come through the copied tags and rows.
TEST(TiffNumbering, RewritingKeepsEveryPixelAndTagAndLeavesNoTemporaryFile) {
  testkit::Sandbox sandbox;
  const std::string dir = sandbox.make_dir("numbering");
  const int compressions[] = {COMPRESSION_NONE, COMPRESSION_CCITTFAX4};
  for (int compression : compressions) {
    const std::string path = dir + "/page.tif";
    const testkit::Bitmap page = testkit::Bitmap::random(2481, 40, 0.2, 21);
    ASSERT_TRUE(testkit::write_tiff_file(
        path, {testkit::TiffPage{page, 400, 400, compression, true, "scanner OPALITH#OLD-00001"}}));
    ASSERT_EQ(TIFFop_SetNumbering(path.c_str(), "12345678901234567890"), 0u);
    char id[32];
    ASSERT_EQ(TIFFop_GetNumbering(path.c_str(), id, sizeof id), 0u);
    EXPECT_STREQ(id, "12345678901234567890");
    testkit::TiffPage seen;
    ASSERT_TRUE(testkit::read_tiff_page(path, 0, seen));
    EXPECT_TRUE(seen.image == page);
    EXPECT_EQ(seen.description, "OPALITH#12345678901234567890");
    const Tags t = tags_of(path);
    EXPECT_EQ(t.compression, compression);
    EXPECT_FLOAT_EQ(t.xres, 400.0f);
    // After the commit only the page is left; the replacing writer's temporary is gone.
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"page.tif"});
  }
}

// A G4 page numbered "OPALITH#KEEP", the page the rewrites start from.
bool write_numbered_page(const std::string& path) {
  // G4 at 100 by 50 gives the failing and killed rewrites more rows than the 25 they are allowed.
  return testkit::write_tiff_file(
      path, {testkit::TiffPage{testkit::Bitmap::random(100, 50, 0.3, 4), 200, 200, COMPRESSION_CCITTFAX4, true,
                               "OPALITH#KEEP"}});
}

TEST(TiffNumbering, AFailedRewriteLeavesTheFileByteIdentical) {
  testkit::Sandbox sandbox;
  const std::string dir = sandbox.make_dir("numbering");
  const std::string path = dir + "/page.tif";
  ASSERT_TRUE(write_numbered_page(path));
  const std::vector<uint8_t> before = bytes_of(path);

  // A library whose row writes fail half-way down the page, as a full disk
  // would make them.
  static int rows_left;
  tiffop::Phrasebank failing = tiffop::linked_phrasebank();
  failing.write_row = [](PbTiff* t, void* buffer, uint32_t row, uint16_t sample) -> int32_t {
    // The test decrements after comparing, so with 25, rows 0 to 24 are written and the 26th call
    // fails. Setting disk-full first makes the rewrite report it rather than invalid data.
    if (rows_left-- <= 0) {
      plat::SetLastError(plat::kErrorDiskFull);
      return -1;
    }
    return pb_write_row(t, buffer, row, sample);
  };
  rows_left = 25;
  // The failed row makes the rewrite abort the replacing writer, so the old file keeps its bytes
  // and no temporary remains.
  EXPECT_EQ(tiffop::set_numbering(failing, path.c_str(), "NEW"), plat::kErrorDiskFull);
  EXPECT_EQ(bytes_of(path), before);
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"page.tif"});

  // Deep pages are refused before anything is written.
  ASSERT_TRUE(write_grey(dir + "/grey.tif"));
  const std::vector<uint8_t> grey = bytes_of(dir + "/grey.tif");
  // The grey page fails the bilevel check before the replacing writer is opened, so neither the
  // file nor the directory changes.
  EXPECT_EQ(TIFFop_SetNumbering((dir + "/grey.tif").c_str(), "NEW"), 87u);
  EXPECT_EQ(bytes_of(dir + "/grey.tif"), grey);
  EXPECT_EQ(TIFFop_SetNumbering((dir + "/missing.tif").c_str(), "NEW"), plat::kErrorFileNotFound);
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"grey.tif", "page.tif"}));
}

// A rewrite whose process is killed half-way down the page leaves the old
// page as it was and a temporary that the next rewrite removes.
TEST(TiffNumbering, AKilledRewriteLeavesTheOldPageAndTheNextRewriteNoTemporary) {
  testkit::Sandbox sandbox;
  const std::string dir = sandbox.make_dir("numbering");
  const std::string path = dir + "/page.tif";
  ASSERT_TRUE(write_numbered_page(path));
  const std::vector<uint8_t> before = bytes_of(path);
  static int rows_left;
  tiffop::Phrasebank dying = tiffop::linked_phrasebank();
  dying.write_row = [](PbTiff* t, void* buffer, uint32_t row, uint16_t sample) -> int32_t {
    if (rows_left-- <= 0) raise(SIGKILL);
    return pb_write_row(t, buffer, row, sample);
  };
  rows_left = 25;
  // Only the child is killed; _exit skips the test framework's teardown in the unlikely case the
  // rewrite returns.
  const pid_t pid = fork();
  if (pid == 0) {
    tiffop::set_numbering(dying, path.c_str(), "NEW");
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // The child must have died from the signal. A normal exit would mean the rewrite never reached
  // its 26th row.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_EQ(bytes_of(path), before);
  // The page's temporary, and the one the tag library writes it through:
  // both are the killed process's.
  const std::vector<std::string> left = names_in(dir);
  // Both temporaries begin with a dot followed by the child's pid, so they sort before "page.tif",
  // which must come last.
  ASSERT_GE(left.size(), 2u);
  EXPECT_EQ(left.back(), "page.tif");
  for (size_t i = 0; i + 1 < left.size(); ++i)
    EXPECT_EQ(left[i].rfind(".quorrel-tmp." + std::to_string(pid) + ".", 0), 0u) << left[i];

  // The next rewrite of the page clears the killed process's temporaries before committing its
  // own.
  ASSERT_EQ(TIFFop_SetNumbering(path.c_str(), "NEW"), 0u);
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"page.tif"});
  char id[16];
  ASSERT_EQ(TIFFop_GetNumbering(path.c_str(), id, sizeof id), 0u);
  EXPECT_STREQ(id, "NEW");
}

TEST(TiffCut, RowShiftTable) {
  // Bytes past the row's last bit hold ink that must not leak into the cut.
  const uint8_t row[] = {0b10110011, 0b01011100, 0b11111111, 0xFF};
  const struct {
    int64_t left;
    int64_t bits;
    std::vector<uint8_t> expected;
  } cases[] = {
      {0, 8, {0b10110011}},
      {0, 3, {0b10100000}},
      {1, 8, {0b01100110}},
      {7, 9, {0b10101110, 0b00000000}},
      {5, 11, {0b01101011, 0b10000000}},
      {8, 8, {0b01011100}},
  };
  for (const auto& c : cases) {
    // The buffer is prefilled with 0xEE so that any byte the shift leaves unwritten or unmasked
    // shows.
    std::vector<uint8_t> out(c.expected.size(), 0xEE);
    tiffop::shift_row(row, c.left, c.bits, out.data());
    EXPECT_EQ(out, c.expected) << c.left << " " << c.bits;
  }
}

}  // namespace
