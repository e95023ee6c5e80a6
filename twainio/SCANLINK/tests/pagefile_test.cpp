// Page files read back through libtiff and the system's BMP reader, the DIB
// check, the page counter in file names and the numbering string.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "outside/HARBORLIB/imfile.h"
#include "platform/files.h"
#include "testkit/golden.h"
#include "testkit/sandbox.h"
#include "twainio/SCANLINK/tests/pagekit.h"
#include "twainio/SCANLINK/twint.h"
#include "twainio/SCANLINK/twpage.h"

namespace {

using testkit::Bitmap;
namespace fs = std::filesystem;

// The library's records set as a scan leaves them for its pages.
struct Settings {
  // Each Settings object resets the library's global records. Threshold 128 and the product name
  // "Virtual Scanner" are what the TIFF tags echo back as TH=128 and the model tag.
  testkit::Sandbox sb;
  std::string dir = sb.make_dir("pages");
  Settings() {
    scanlink::property() = TwainProperty{};
    scanlink::property().Threshold = 128;
    scanlink::spec() = TwainSpec{};
    scanlink::session().ds = TW_IDENTITY{};
    std::strcpy(scanlink::session().ds.ProductName, "Virtual Scanner");
  }
  // Closes any multi-page run still open before clearing the property record, so an early test
  // exit leaves no run for the next test.
  ~Settings() {
    scanlink::close_multipage();
    scanlink::property() = TwainProperty{};
  }
};

// A locked, checked and completed view of a block, unlocked and freed when
// it goes.
struct Locked {
  // The header is completed with 200 x 200 dpi only when the check passes, so ok must be tested
  // before view is used.
  plat::HGLOBAL block;
  scanlink::DibView view;
  bool ok = false;
  explicit Locked(plat::HGLOBAL b) : block(b) {
    auto* p = static_cast<uint8_t*>(plat::GlobalLock(block));
    ok = scanlink::dib_check(p, plat::GlobalSize(block), view);
    if (ok) scanlink::dib_complete(view, 200, 200);
  }
  // Unlocks and frees even when the check failed. A Locked therefore owns its block, and nothing
  // else may free it.
  ~Locked() {
    plat::GlobalUnlock(block);
    plat::GlobalFree(block);
  }
};

// The read's result is ignored. A missing file compares as the vector's contents, which start
// empty.
std::vector<uint8_t> file_bytes(const std::string& path) {
  std::vector<uint8_t> out;
  (void)plat::read_file(path, out);
  return out;
}

// Returns "" both when the tag is absent and when its text is null, so a missing description
// compares equal to "".
std::string tag_text(TIFF* tif, uint32_t tag) {
  char* text = nullptr;
  return TIFFGetField(tif, tag, &text) == 1 && text ? text : "";
}

template <class T>
T tag_value(TIFF* tif, uint32_t tag) {
  // A value-initialised T is returned if TIFFGetField does not write v.
  T v{};
  TIFFGetField(tif, tag, &v);
  return v;
}

// The page of the current directory, black where the bits say 1
// (photometric 0), rows top first.
Bitmap tiff_page(TIFF* tif) {
  // Reads every row in order and sets each pixel from bit x of the row, sample 0. With
  // minimum-is-white data, a 1 bit lands in the bitmap as a 1.
  const uint32_t w = tag_value<uint32_t>(tif, TIFFTAG_IMAGEWIDTH), h = tag_value<uint32_t>(tif, TIFFTAG_IMAGELENGTH);
  Bitmap b(static_cast<int>(w), static_cast<int>(h));
  std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(tif)));
  for (uint32_t y = 0; y < h; ++y) {
    EXPECT_EQ(TIFFReadScanline(tif, row.data(), y, 0), 1);
    for (uint32_t x = 0; x < w; ++x) b.set(static_cast<int>(x), static_cast<int>(y), plat::bits::get_b(row.data(), 0, x, 0));
  }
  return b;
}

TEST(PageFiles, ATiffPageCarriesTheScanInItsTags) {
  Settings s;
  TwainProperty& p = scanlink::property();
  p.PageCount = 2;
  p.Duplex = 1;
  p.NumberingMode = 1;
  std::strcpy(p.NumberingData, "INV-00007");
  // The width of 203 is not a multiple of 8. The comparison therefore also checks that the row's
  // padding bits do not reach the bitmap.
  const Bitmap page = Bitmap::random(203, 61, 0.3, 4);
  Locked dib(twtest::dib_from(page, 200));
  ASSERT_TRUE(dib.ok);
  const std::string path = s.dir + "/page.tif";
  ASSERT_EQ(scanlink::write_tiff_file(path.c_str(), dib.view, 200, 300), 0);
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  EXPECT_EQ(tag_value<uint16_t>(tif, TIFFTAG_COMPRESSION), COMPRESSION_CCITTFAX4);
  EXPECT_EQ(tag_value<uint16_t>(tif, TIFFTAG_PHOTOMETRIC), PHOTOMETRIC_MINISWHITE);
  // One strip of all rows: a rows-per-strip value of 0xFFFFFFFF with exactly one strip.
  EXPECT_EQ(tag_value<uint32_t>(tif, TIFFTAG_ROWSPERSTRIP), 0xFFFFFFFFu);
  EXPECT_EQ(TIFFNumberOfStrips(tif), 1u);
  EXPECT_EQ(tag_value<float>(tif, TIFFTAG_XRESOLUTION), 200.0f);
  EXPECT_EQ(tag_value<float>(tif, TIFFTAG_YRESOLUTION), 300.0f);
  EXPECT_EQ(tag_value<uint16_t>(tif, TIFFTAG_RESOLUTIONUNIT), RESUNIT_INCH);
  EXPECT_EQ(tag_text(tif, TIFFTAG_SOFTWARE), "Korvant Opalith ScanLib");
  EXPECT_EQ(tag_text(tif, TIFFTAG_MODEL), "Virtual Scanner");
  // The page name packs the settings. PG is PageCount plus one (2 gives 3), and DP follows Duplex.
  EXPECT_EQ(tag_text(tif, TIFFTAG_PAGENAME), "UI=0;BF=0;TH=128;ST=0;PG=3;DP=1");
  // Numbering mode 1 puts the numbering data into the description behind "OPALITH#".
  EXPECT_EQ(tag_text(tif, TIFFTAG_IMAGEDESCRIPTION), "OPALITH#INV-00007");
  EXPECT_TRUE(std::regex_match(tag_text(tif, TIFFTAG_DATETIME), std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)")));
  EXPECT_EQ(tiff_page(tif), page);
  TIFFClose(tif);
}

// Pixels and colour tables of the deeper formats: an 8-bit grey ramp, a
// 4-bit palette, and their rows.
struct Deep {
  // The members are a 256-entry grey palette and a 16-entry colour palette, both as 4-byte entries
  // with the 4th byte zero. The pixel rows are 16 grey bytes, 4 bytes of 4-bit pairs (8 pixels)
  // and 24 bytes of 3-byte pixels (8 pixels), three rows each. The rgb products wrap modulo 256.
  std::vector<uint8_t> ramp, colours;
  std::vector<uint8_t> grey = std::vector<uint8_t>(16 * 3), nibbles = std::vector<uint8_t>(4 * 3),
                       rgb = std::vector<uint8_t>(24 * 3);
  Deep() {
    for (int j = 0; j < 256; ++j) ramp.insert(ramp.end(), {uint8_t(j), uint8_t(j), uint8_t(j), 0});
    for (int j = 0; j < 16; ++j) colours.insert(colours.end(), {uint8_t(j * 3), uint8_t(j * 5), uint8_t(j * 11), 0});
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i * 5);
    for (size_t i = 0; i < nibbles.size(); ++i) nibbles[i] = static_cast<uint8_t>(i * 17);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 9);
  }
};

// The cases cover these rules: for 1-bit pages, compression 1, 2 and 3 give CCITT G3, PackBits and
// none. For deeper pages, 0 gives PackBits and 3 gives none. Photometric is minimum-is-white for
// 1-bit and grey, palette (3) for 4-bit and RGB (2) with three samples for 24-bit.
TEST(PageFiles, CompressionAndPhotometricFollowThePixelFormat) {
  const Deep d;
  const auto &ramp = d.ramp, &colours = d.colours, &grey = d.grey, &nibbles = d.nibbles, &rgb = d.rgb;
  struct Case {
    const char* name;
    int bits;
    int16_t compression;
    uint16_t want_compression, want_photometric, want_samples;
  } cases[] = {
      {"t4", 1, 1, COMPRESSION_CCITTFAX3, 0, 1}, {"packbits", 1, 2, COMPRESSION_PACKBITS, 0, 1},
      {"plain", 1, 3, COMPRESSION_NONE, 0, 1},   {"grey", 8, 0, COMPRESSION_PACKBITS, 0, 1},
      {"grey3", 8, 3, COMPRESSION_NONE, 0, 1},   {"palette", 4, 0, COMPRESSION_PACKBITS, 3, 1},
      {"rgb", 24, 0, COMPRESSION_PACKBITS, 2, 3},
  };
  for (const Case& c : cases) {
    Settings s;
    scanlink::property().Compression = c.compression;
    // Only the 1-bit page comes from a Bitmap. The deeper DIBs are built raw from the Deep
    // palettes and rows, with no palette for 24-bit.
    plat::HGLOBAL block = c.bits == 1   ? twtest::dib_from(Bitmap::random(16, 3, 0.5, 1))
                          : c.bits == 8 ? twtest::dib_raw(16, 3, 8, ramp, grey)
                          : c.bits == 4 ? twtest::dib_raw(8, 3, 4, colours, nibbles)
                                        : twtest::dib_raw(8, 3, 24, {}, rgb);
    Locked dib(block);
    ASSERT_TRUE(dib.ok);
    const std::string path = s.dir + "/" + c.name + ".tif";
    ASSERT_EQ(scanlink::write_tiff_file(path.c_str(), dib.view, 0, 0), 0) << c.name;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    EXPECT_EQ(tag_value<uint16_t>(tif, TIFFTAG_COMPRESSION), c.want_compression) << c.name;
    EXPECT_EQ(tag_value<uint16_t>(tif, TIFFTAG_PHOTOMETRIC), c.want_photometric) << c.name;
    EXPECT_EQ(tag_value<uint16_t>(tif, TIFFTAG_SAMPLESPERPIXEL), c.want_samples) << c.name;
    // Resolution from the header when the transfer gives none.
    EXPECT_NEAR(tag_value<float>(tif, TIFFTAG_XRESOLUTION), 200.0, 0.01) << c.name;
    // Settings leaves numbering mode 0, so no description tag is written. The XRESOLUTION check
    // above is near, not exact, because 7874 per metre is 199.9996 dpi.
    EXPECT_EQ(tag_text(tif, TIFFTAG_IMAGEDESCRIPTION), "") << c.name;
    std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(tif)));
    // Rows in order: the CCITT codings read only forwards.
    ASSERT_EQ(TIFFReadScanline(tif, row.data(), 0, 0), 1);
    ASSERT_EQ(TIFFReadScanline(tif, row.data(), 1, 0), 1);
    // Worked value: grey[16] is 80, which is stored as 175.
    if (c.bits == 8) {
      // An ascending ramp is stored with 0 as white.
      for (int x = 0; x < 16; ++x) EXPECT_EQ(row[x], 255 - grey[16 + x]) << x;
    } else if (c.bits == 24) {
      // The DIB pixel holds blue, green, red and the TIFF pixel holds red, green, blue. The first
      // and third bytes therefore swap.
      for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(row[3 * x], rgb[24 + 3 * x + 2]);
        EXPECT_EQ(row[3 * x + 2], rgb[24 + 3 * x]);
      }
    } else if (c.bits == 4) {
      // libtiff keeps 16-bit colour map entries, hence the factor of 257. Entry 5 of colours holds
      // the bytes 15, 25, 55, laid out as blue, green, red, reserved. That is why red is 55 and
      // blue is 15.
      uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
      ASSERT_EQ(TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b), 1);
      EXPECT_EQ(r[5], 55 * 257);
      EXPECT_EQ(g[5], 25 * 257);
      EXPECT_EQ(b[5], 15 * 257);
      // TIFF row 1 starts with nibbles[4], the first byte of the second 4-byte DIB row. Pairs of
      // 4-bit pixels are copied byte for byte.
      EXPECT_EQ(row[0], nibbles[4]);
    }
    // Uncompressed and PackBits pages are split into libtiff's default strips rather than one
    // strip.
    if (c.want_compression == COMPRESSION_PACKBITS || c.want_compression == COMPRESSION_NONE) {
      uint32_t rows = 0;
      TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rows);
      EXPECT_EQ(rows, TIFFDefaultStripSize(tif, 0xFFFFFFFFu)) << c.name;
    }
    TIFFClose(tif);
  }
}

// The bytes of a run's file of every pixel kind and of a page file of its
// own, against golden files; the time of writing is the one part that
// differs from run to run, and is set to a fixed time of the same length.
TEST(PageFiles, TheFilesBytesStayAsTheyWere) {
  const Deep d;
  const auto &ramp = d.ramp, &colours = d.colours, &grey = d.grey, &nibbles = d.nibbles, &rgb = d.rgb;
  // Replaces every date-time match in the file's bytes, taken as text, with a fixed time.
  const auto fixed_time = [](std::vector<uint8_t> bytes) {
    std::string text(bytes.begin(), bytes.end());
    text = std::regex_replace(text, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)"), "2000/01/02 03:04:05");
    return text;
  };
  Settings s;
  TwainProperty& p = scanlink::property();
  p.NumberingMode = 1;
  std::strcpy(p.NumberingData, "INV-00007");
  const std::string run = s.dir + "/run.tif";
  // The run holds four pages of different pixel kinds, each written with its own PageCount. The
  // file bytes are read only after close_multipage finishes the run.
  const plat::HGLOBAL blocks[] = {twtest::dib_from(Bitmap::random(203, 61, 0.3, 4), 200),
                                  twtest::dib_raw(16, 3, 8, ramp, grey), twtest::dib_raw(8, 3, 4, colours, nibbles),
                                  twtest::dib_raw(8, 3, 24, {}, rgb)};
  for (int i = 0; i < 4; ++i) {
    Locked dib(blocks[i]);
    ASSERT_TRUE(dib.ok);
    p.PageCount = static_cast<int16_t>(i);
    ASSERT_EQ(scanlink::write_multipage_page(run.c_str(), dib.view, 200, 300), 0) << i;
  }
  scanlink::close_multipage();
  EXPECT_TRUE(testkit::matches_golden("golden/run.tif", fixed_time(file_bytes(run))));

  // For the page file of its own, mode 0 drops the description and compression 1 selects G3 for
  // the 1-bit page.
  p.NumberingMode = 0;
  p.Compression = 1;
  Locked page(twtest::dib_from(Bitmap::random(40, 20, 0.3, 9)));
  const std::string own = s.dir + "/own.tif";
  ASSERT_EQ(scanlink::write_tiff_file(own.c_str(), page.view, 0, 0), 0);
  EXPECT_TRUE(testkit::matches_golden("golden/own.tif", fixed_time(file_bytes(own))));
}

TEST(PageFiles, AnUnwritableBitCountFailsAndLeavesNoFile) {
  Settings s;
  std::vector<uint8_t> rows(32 * 2, 0x5A);
  Locked dib(twtest::dib_raw(16, 2, 16, {}, rows));
  // A 16-bit DIB needs 2^16 palette entries after completion: it does not
  // fit its block, so the check refuses it before any writer sees it.
  EXPECT_FALSE(dib.ok);
  Locked good(twtest::dib_from(Bitmap::random(16, 2, 0.5, 1)));
  // The header is changed after the check has passed, so the writer itself must refuse 32 bits and
  // remove its partial file. The empty directory shows that no temporary is left either.
  good.view.h.biBitCount = 32;
  const std::string path = s.dir + "/deep.tif";
  EXPECT_EQ(scanlink::write_tiff_file(path.c_str(), good.view, 200, 200), TWST_SYSTEM);
  EXPECT_FALSE(plat::file_exists(path));
  EXPECT_EQ(fs::directory_iterator(s.dir), fs::directory_iterator());
}

// The page widths 40, 41 and 42 differ, so each directory can only match its own page.
TEST(PageFiles, TheMultiPageFileKeepsThePagesBeforeAFailure) {
  Settings s;
  const std::string path = s.dir + "/run.tif";
  std::vector<Bitmap> pages;
  for (int i = 0; i < 3; ++i) {
    pages.push_back(Bitmap::random(40 + i, 20, 0.3, static_cast<uint32_t>(i)));
    Locked dib(twtest::dib_from(pages.back()));
    scanlink::property().PageCount = static_cast<int16_t>(i);
    ASSERT_EQ(scanlink::write_multipage_page(path.c_str(), dib.view, 200, 200), 0);
    EXPECT_NE(scanlink::property().MultiPageTiff, nullptr);
  }
  // Nothing is at the path while the run writes.
  EXPECT_FALSE(plat::file_exists(path));
  Locked bad(twtest::dib_from(Bitmap::random(16, 2, 0.5, 1)));
  bad.view.h.biBitCount = 32;
  EXPECT_EQ(scanlink::write_multipage_page(path.c_str(), bad.view, 200, 200), TWST_SYSTEM);
  // A failed page ends the run. The pages already written are then found at the path with PG 1 to
  // 3.
  EXPECT_EQ(scanlink::property().MultiPageTiff, nullptr);
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  EXPECT_EQ(TIFFNumberOfDirectories(tif), 3);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(TIFFSetDirectory(tif, static_cast<uint16_t>(i)), 1);
    EXPECT_EQ(tiff_page(tif), pages[static_cast<size_t>(i)]);
    EXPECT_EQ(tag_text(tif, TIFFTAG_PAGENAME), "UI=0;BF=0;TH=128;ST=0;PG=" + std::to_string(i + 1) + ";DP=0");
  }
  TIFFClose(tif);
}

// A scan killed after its second page leaves whatever file was at the path
// as it was, and the next run's writer removes the dead run's temporary.
// Finished pages get the permissions the umask gives every written file.
TEST(PageFiles, AKilledRunLeavesTheOldFileAndTheNextRunNoTemporary) {
  Settings s;
  const std::string path = s.dir + "/run.tif";
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  ASSERT_EQ(plat::write_file_atomic(path, old.data(), old.size()), 0u);
  ::chmod(path.c_str(), 0640);
  // The child writes two pages and is killed without closing the run. _exit avoids running the
  // test framework's exit handlers in the child.
  const pid_t pid = fork();
  if (pid == 0) {
    for (int i = 0; i < 2; ++i) {
      Locked dib(twtest::dib_from(Bitmap::random(40, 20, 0.3, static_cast<uint32_t>(i))));
      if (scanlink::write_multipage_page(path.c_str(), dib.view, 200, 200) != 0) _exit(1);
    }
    raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  // The old bytes are still at the path: finished pages stay out of it until the run closes.
  EXPECT_EQ(file_bytes(path), old);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(s.dir)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  ASSERT_EQ(left.size(), 2u);
  // After sorting, the temporary's leading '.' places it before "run.tif". Its name starts with
  // ".quorrel-tmp." and the dead child's pid.
  EXPECT_EQ(left[0].rfind(".quorrel-tmp." + std::to_string(pid) + ".", 0), 0u) << left[0];

  // The next run replaces the file, keeping its permissions, and leaves
  // nothing else.
  Locked dib(twtest::dib_from(Bitmap::random(40, 20, 0.3, 9)));
  // This write runs in the parent, whose pid differs, and it still removes the dead child's
  // temporary.
  ASSERT_EQ(scanlink::write_multipage_page(path.c_str(), dib.view, 200, 200), 0);
  scanlink::close_multipage();
  left.clear();
  for (const auto& e : fs::directory_iterator(s.dir)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"run.tif"});
  EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  EXPECT_EQ(TIFFNumberOfDirectories(tif), 1);
  TIFFClose(tif);

  // A new page file, single or the run's, gets 0666 less the umask.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  // The mask was found by setting the umask and setting it back, since that is the only way to
  // read it.
  const std::string single = s.dir + "/single.tif", run = s.dir + "/new-run.tif";
  ASSERT_EQ(scanlink::write_tiff_file(single.c_str(), dib.view, 200, 200), 0);
  ASSERT_EQ(scanlink::write_multipage_page(run.c_str(), dib.view, 200, 200), 0);
  scanlink::close_multipage();
  for (const std::string& made : {single, run})
    EXPECT_EQ(fs::status(made).permissions(), fs::perms(0666 & ~mask)) << made;
}

TEST(PageFiles, BmpFileHeaderAndBytesAgainstAHandMadeFile) {
  Settings s;
  // 8 x 2 pixels, completed: 40 + 8 + 8 bytes.
  Locked dib(twtest::dib_from(Bitmap::from_text({"#......#", ".######."}), 200));
  const std::string path = s.dir + "/p.bmp";
  ASSERT_EQ(scanlink::write_bmp_file(path.c_str(), dib.view), 0);
  // Worked sizes: the file is 14 + 40 + 8 + 8 = 70 bytes, with pixels at 62. 0x1EC2 is 7874, which
  // is 200 dpi. The palette has white at entry 0 and black at 1. The row "#......#" becomes 0x81
  // and ".######." becomes 0x7E, each padded to 4 bytes.
  const std::vector<uint8_t> want = {
      'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0,  // file header
      40, 0, 0, 0, 8, 0, 0, 0, 2, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 8, 0, 0, 0,
      0xC2, 0x1E, 0, 0, 0xC2, 0x1E, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,  // info header, 7 874 per metre
      0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0,                             // white, black
      0x7E, 0, 0, 0, 0x81, 0, 0, 0,                                // bottom row first
  };
  EXPECT_EQ(file_bytes(path), want);
}

TEST(PageFiles, SaveBmpSizesAnUncompletedDibByTheCompletionRule) {
  Settings s;
  const Bitmap page = Bitmap::random(37, 9, 0.4, 6);
  // The DIB's header fields are left zero, so it is not completed first.
  plat::HGLOBAL block = twtest::dib_from(page, 200, false, /*leave_zero=*/true);
  const auto before = twtest::block_bytes(block);
  const std::string path = s.dir + "/raw.bmp";
  ASSERT_EQ(TW_SaveBMP(path.c_str(), block), 1);
  // The DIB is written as it is, and the header counts its palette and rows.
  EXPECT_EQ(twtest::block_bytes(block), before);
  const std::vector<uint8_t> file = file_bytes(path);
  // The file is the 14-byte file header followed by the block unchanged. The pixel offset still
  // counts a 2-entry palette, the 8 bytes, although biClrUsed is zero.
  ASSERT_EQ(file.size(), 14 + before.size());
  EXPECT_EQ(plat::get_le32(file.data() + 2), file.size());
  EXPECT_EQ(plat::get_le32(file.data() + 10), 14u + 40 + 8);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), file.begin() + 14));
  harbor::DibPage read;
  ASSERT_EQ(harbor::read_bmp(file, read), harbor::kImOk);
  EXPECT_EQ(Bitmap::from_byte_order(read.bits.data(), harbor::dib_stride(37), 37, 9).width(), 37);
  plat::GlobalFree(block);
}

TEST(PageFiles, SaveBmpRefusals) {
  Settings s;
  plat::HGLOBAL good = twtest::dib_from(Bitmap::random(8, 8, 0.5, 1));
  plat::HGLOBAL short_block = plat::GlobalAlloc(plat::GHND, 40);
  auto* p = static_cast<uint8_t*>(plat::GlobalLock(short_block));
  BITMAPINFOHEADER h;
  h.biSize = 40;
  h.biWidth = 100;
  h.biHeight = 100;
  h.biBitCount = 1;
  plat::write_bitmap_info_header(h, p);
  plat::GlobalUnlock(short_block);
  struct Case {
    std::string path;
    plat::HGLOBAL block;
    uint16_t status;
  } cases[] = {
      {"", nullptr, TWST_BADARG},
      {s.dir + "/a.bmp", short_block, TWST_BADARG},      // promises rows it lacks
      {s.dir + "/none/a.bmp", good, TWST_FILE},          // no such folder
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TW_SaveBMP(c.path.empty() ? nullptr : c.path.c_str(), c.block), 0) << c.path;
    uint16_t st = 0;
    TW_GetErrorCode(&st, nullptr);
    EXPECT_EQ(st, c.status) << c.path;
  }
  // No refusal leaves a file behind.
  EXPECT_EQ(fs::directory_iterator(s.dir), fs::directory_iterator());
  plat::GlobalFree(good);
  plat::GlobalFree(short_block);
}

TEST(Dib, TheCheckHoldsEveryPartInsideTheBlock) {
  struct Case {
    const char* name;
    uint32_t size_field;
    int32_t width, height;
    uint16_t bits;
    uint32_t compression, colours, image;
    size_t block;
    bool ok;
  } cases[] = {
      {"fits", 40, 32, 4, 1, 0, 0, 0, 40 + 8 + 16, true},
      {"one byte short", 40, 32, 4, 1, 0, 0, 0, 40 + 8 + 15, false},
      {"small header", 12, 32, 4, 1, 0, 0, 0, 200, false},
      {"header past the block", 400, 32, 4, 1, 0, 0, 0, 200, false},
      {"zero width", 40, 0, 4, 1, 0, 0, 0, 200, false},
      {"top-down", 40, 32, -4, 1, 0, 0, 0, 200, false},
      {"compressed", 40, 32, 4, 1, 1, 0, 0, 200, false},
      {"two bits", 40, 32, 4, 2, 0, 0, 0, 200, false},
      {"palette read past", 40, 4, 1, 8, 0, 2, 0, 40 + 8 + 4, false},
      {"image size past", 40, 32, 4, 1, 0, 0, 4000, 200, false},
      {"huge colours", 40, 32, 4, 1, 0, 0x40000000, 0, 200, false},
      {"rgb", 40, 3, 2, 24, 0, 0, 0, 40 + 24, true},
      {"wide", 40, 0x7FFFFFFF, 0x7FFFFFFF, 24, 0, 0, 0, 200, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> block(c.block, 0);
    BITMAPINFOHEADER h;
    h.biSize = c.size_field;
    h.biWidth = c.width;
    h.biHeight = c.height;
    h.biBitCount = c.bits;
    h.biCompression = c.compression;
    h.biClrUsed = c.colours;
    h.biSizeImage = c.image;
    // The guard keeps the header write inside the block.
    if (block.size() >= 40) plat::write_bitmap_info_header(h, block.data());
    scanlink::DibView view;
    EXPECT_EQ(scanlink::dib_check(block.data(), block.size(), view), c.ok) << c.name;
  }
}

TEST(Dib, CompletionAndNormalisation) {
  // White as 1 with entry 1 white: the bits are inverted and the entries
  // swapped, so 1 is black.
  const Bitmap page = Bitmap::from_text({"##....", "..##.."});
  Locked dib(twtest::dib_from(page, 200, true, true));
  ASSERT_TRUE(dib.ok);
  // Completion fills in two colours, 8 image bytes (two 4-byte rows) and 7874 per metre for 200
  // dpi.
  EXPECT_EQ(dib.view.h.biClrUsed, 2u);
  EXPECT_EQ(dib.view.h.biSizeImage, 8u);
  EXPECT_EQ(dib.view.h.biXPelsPerMeter, 7874);
  scanlink::dib_normalise(dib.view);
  // After normalisation, entry 0 is white and entry 1, at byte 4, is black.
  EXPECT_EQ(dib.view.palette()[0], 0xFF);
  EXPECT_EQ(dib.view.palette()[4], 0x00);
  EXPECT_EQ(twtest::page_of(dib.block), page);
  // bits()[4] is the second stored row. The top row "##" sets the two high bits.
  EXPECT_EQ(dib.view.bits()[4] & 0xFC, 0xC0);  // top row, stored last
}

// The cases show these rules: four digits just before the extension count up, and 9999 wraps to
// 0000. Otherwise "0001" is inserted there, including after the two digits of "12". The extension
// is the last dot of the final path part, after '/' or '\\'.
TEST(FileNames, TheCounterBeforeTheEndingAdvances) {
  struct Case {
    const char* from;
    const char* to;
  } cases[] = {
      {"a.tif", "a0001.tif"},
      {"scan0123.bmp", "scan0124.bmp"},
      {"img9999.tif", "img0000.tif"},
      {"x", "x0001"},
      {"abc", "abc0001"},
      {"12.tif", "120001.tif"},
      {"out.d/page", "out.d/page0001"},
      {"out.d\\page0009", "out.d\\page0010"},
      {"/tmp/s.v/p0041.bmp", "/tmp/s.v/p0042.bmp"},
      {"a.b.tif", "a.b0001.tif"},
  };
  for (const Case& c : cases) EXPECT_EQ(scanlink::advance_file_name(c.from), c.to) << c.from;
}

// The last five bytes must be digits: "No.1234x" loses "1234x" and takes "00001". A string of five
// bytes or fewer becomes "00001", while "ABC" has "00001" appended. A value of 65536 becomes
// 00000.
TEST(Numbering, TheStringEndsInACounterOfAtMost65535) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"ABC", "ABC00001"},   {"ABCDE", "00001"},       {"INV-12345", "INV-12345"}, {"INV-65536", "INV-00000"},
      {"", "00001"},          {"No.1234x", "No.00001"}, {"\x82\xA0" "ABCD", "00001"},
      // The last five start on a trail byte: its lead byte goes too.
      {"A\x82\xA0" "CDEF", "A00001"},
      // Lead bytes of the upper range, to the last one code page 932 has.
      {"A\xED\x40" "CDEF", "A00001"}, {"A\xFA\x40" "CDEF", "A00001"}, {"A\xFC\x4B" "CDEF", "A00001"},
  };
  for (const Case& c : cases) {
    // The buffer holds 20 bytes and a zero, and strncpy copies at most 20 bytes into it.
    char data[21] = {};
    std::strncpy(data, c.in, 20);
    scanlink::ensure_counter(data);
    EXPECT_STREQ(data, c.out) << c.in;
  }
  // advance_counter wraps 65535 to 00000 and then counts on from there.
  char data[21] = "INV-65535";
  scanlink::advance_counter(data);
  EXPECT_STREQ(data, "INV-00000");
  scanlink::advance_counter(data);
  EXPECT_STREQ(data, "INV-00001");
}

TEST(Numbering, TheExports) {
  Settings s;
  // The text is cut to 20 bytes, "INVOICE-NUMBER-TOO-L", and then its last five bytes are
  // replaced: 15 bytes of "INVOICE-NUMBER-" and "00001".
  EXPECT_EQ(TW_SetNumberingData("INVOICE-NUMBER-TOO-LONG-FOR-IT"), 1);
  EXPECT_STREQ(scanlink::property().NumberingData, "INVOICE-NUMBER-00001");
  EXPECT_EQ(TW_SetNumberingMode(2), 1);
  EXPECT_EQ(scanlink::property().NumberingMode, 1);  // no endorser
  EXPECT_EQ(TW_SetNumberingMode(3), 0);
  char out[8];
  // An 8-byte buffer receives 7 bytes and a zero.
  EXPECT_EQ(TW_GetNowNumberingData(out, sizeof out), 1);
  EXPECT_STREQ(out, "INVOICE");
  // A buffer size of zero is refused with TWST_BADARG.
  EXPECT_EQ(TW_GetNowNumberingData(out, 0), 0);
  uint16_t st = 0;
  TW_GetErrorCode(&st, nullptr);
  EXPECT_EQ(st, TWST_BADARG);
  // A null text is accepted and clears both the data and the mode.
  EXPECT_EQ(TW_SetNumberingData(nullptr), 1);
  EXPECT_EQ(scanlink::property().NumberingMode, 0);
  EXPECT_STREQ(scanlink::property().NumberingData, "");
  EXPECT_EQ(TW_SetNumberingPosition(10), 0);  // no endorser
  scanlink::spec().EndorserSupported = 1;
  // Once an endorser is reported, 420 is refused and 100 is accepted. The getter then returns 100
  // and writes the position to mm.
  EXPECT_EQ(TW_SetNumberingPosition(420), 0);
  EXPECT_EQ(TW_SetNumberingPosition(100), 1);
  double mm = 0;
  EXPECT_EQ(TW_GetNowNumberingPosition(&mm), 100);
}

}  // namespace
