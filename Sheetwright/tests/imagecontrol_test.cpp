// The image control on images the tests write, with the shipped outside
// libraries behind it, and with doubles where a library must fail.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <cstring>

#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/profile.h"
#include "Sheetwright/tests/image_helpers.h"
#include "testkit/formgen.h"
#include "testkit/formscan.h"
#include "testkit/imagefiles.h"
#include "testkit/sandbox.h"
#include "testkit/scangen.h"

namespace sheetwright {
namespace {

using testing::ForwardingLibs;
using testing::image_of;
using testing::work_of;

// A drawing with something in every corner, so a mirrored or turned image
// cannot pass.
testkit::Bitmap drawing(int w, int h) {
  // The black marks are 6 x 3 dots at the top left, 9 x 3 dots at the bottom right and a 41 x 2
  // bar near the middle, with fill_rect corners inclusive.
  testkit::Bitmap b(w, h);
  b.fill_rect(0, 0, 5, 2);
  b.fill_rect(w - 9, h - 3, w - 1, h - 1);
  b.fill_rect(w / 3, h / 2, w / 3 + 40, h / 2 + 1);
  // Every seventh row gets one dot, placed 13 columns further on per row modulo the width. The dot
  // pattern therefore depends on the width, and a shifted image fails the comparison.
  for (int y = 0; y < h; y += 7) b.set((y * 13) % w, y);
  return b;
}

// Writes an 8-bit, one-sample, min-is-black TIFF in a single strip, with every pixel 200. It
// returns false if the open fails or any scanline write fails.
bool write_gray_tiff(const std::string& path, int w, int h) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (!t) return false;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(w));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(h));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(h));
  std::vector<uint8_t> row(static_cast<size_t>(w), 200);
  bool ok = true;
  // The loop stops at the first failed write, because TIFFWriteScanline returns -1 on error.
  for (int y = 0; y < h && ok; ++y) ok = TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(y), 0) >= 0;
  TIFFClose(t);
  return ok;
}

struct ImageFixture : ::testing::Test {
  testkit::Sandbox sb;
  // sb is declared before dir, so the sandbox exists when dir's initializer calls make_dir.
  std::string dir = sb.make_dir("images");
  std::string path(const std::string& name) const { return dir + "/" + name; }
};

TEST_F(ImageFixture, InputsLoadOrAreRefused) {
  struct Case {
    std::string name;
    std::function<bool(const std::string&, const testkit::Bitmap&)> write;
    int w, h;
    int result;
  };
  auto bmp = [](bool black_first) {
    return [black_first](const std::string& p, const testkit::Bitmap& b) {
      return testkit::write_bytes(p, testkit::bmp_bytes(b, 300, 300, black_first));
    };
  };
  auto tiff = [](bool min_is_white) {
    return [min_is_white](const std::string& p, const testkit::Bitmap& b) {
      return testkit::write_tiff_file(p, {testkit::TiffPage{b, 300, 300, COMPRESSION_CCITTFAX4, min_is_white, ""}});
    };
  };
  auto deep = [](int bits) {
    return [bits](const std::string& p, const testkit::Bitmap& b) {
      return testkit::write_bytes(p, testkit::bmp_bytes_deep(b.width(), b.height(), bits, 300));
    };
  };
  auto two8 = [](bool black_first) {
    return [black_first](const std::string& p, const testkit::Bitmap& b) {
      return testkit::write_bytes(p, testing::bmp8_two_colour(b, black_first, 11811));
    };
  };
  // The expected codes: 1-bit BMP and TIFF in either colour order and 8-bit two-colour BMPs load.
  // 8- and 24-bit BMPs and the gray TIFF give -4. A width of 128 loads, while a width of 127 and a
  // height of 8193 give -11.
  const std::vector<Case> cases = {
      {"white-first.bmp", bmp(false), 300, 200, 0},
      {"black-first.bmp", bmp(true), 300, 200, 0},
      {"miniswhite.tif", tiff(true), 300, 200, 0},
      {"minisblack.tif", tiff(false), 300, 200, 0},
      {"two-colour-8.bmp", two8(false), 301, 150, 0},
      {"two-colour-8-black-first.bmp", two8(true), 130, 140, 0},
      {"eight.bmp", deep(8), 300, 200, -4},
      {"twentyfour.bmp", deep(24), 300, 200, -4},
      {"gray.tif", [](const std::string& p, const testkit::Bitmap& b) { return write_gray_tiff(p, b.width(), b.height()); },
       300, 200, -4},
      {"w128.bmp", bmp(false), 128, 128, 0},
      {"w127.bmp", bmp(false), 127, 200, -11},
      {"h8193.tif", tiff(true), 200, 8193, -11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testkit::Bitmap page = drawing(c.w, c.h);
    ASSERT_TRUE(c.write(path(c.name), page));
    // Each case gets its own doubles, so frees counts only this case's load. The inner braces end
    // ctl before libs, which ctl uses.
    ForwardingLibs libs;
    {
      ImageControl ctl(libs);
      EXPECT_EQ(ctl.LoadImageFile(path(c.name).c_str()), c.result);
      if (c.result == 0) {
        // Bit 1 is black, and the dots are the drawing's.
        const RGBQUAD& one = ctl.GetInfo()->bmiColors[1];
        EXPECT_EQ(one.rgbRed + one.rgbGreen + one.rgbBlue, 0);
        EXPECT_EQ(image_of(ctl).to_text(), page.to_text());
        EXPECT_FALSE(ctl.GetPalette() == nullptr);
      } else {
        EXPECT_FALSE(ctl.HasImage());
        EXPECT_EQ(libs.frees, 1);  // what was read and refused is released
      }
    }
  }
  // This control is built with no libraries argument.
  ImageControl ctl;
  EXPECT_EQ(ctl.LoadImageFile(path("missing.bmp").c_str()), -5);
}

TEST_F(ImageFixture, DensitiesFromTheTiffRecordAndThePelsPerMetre) {
  const testkit::Bitmap page = drawing(200, 200);
  // The TIFF carries 300 x 200 dpi in its own record, and the BMP carries the same densities as
  // pels per metre.
  ASSERT_TRUE(testkit::write_tiff_file(path("a.tif"), {testkit::TiffPage{page, 300, 200, COMPRESSION_NONE, true, ""}}));
  ASSERT_TRUE(testkit::write_bytes(path("a.bmp"), testkit::bmp_bytes(page, 300, 200, false)));
  ImageControl ctl;
  ASSERT_EQ(ctl.LoadImageFile(path("a.tif").c_str()), 0);
  EXPECT_EQ(ctl.GetFormat(), kImFormatTiff);
  EXPECT_EQ(ctl.GetDpiX(), 300);
  EXPECT_EQ(ctl.GetDpiY(), 200);
  ASSERT_EQ(ctl.LoadImageFile(path("a.bmp").c_str()), 0);
  EXPECT_EQ(ctl.GetDpiX(), 300);
  EXPECT_EQ(ctl.GetDpiY(), 200);
  // The conversion rounds: 11811 pels per metre is 299.999 dpi and gives 300, and 7874 is 199.999
  // and gives 200.
  EXPECT_EQ(DpiFromPelsPerMeter(11811), 300);
  EXPECT_EQ(DpiFromPelsPerMeter(7874), 200);
}

// A read double that hands out a record of 201-byte lines.
struct OddLineLibs : ForwardingLibs {
  std::vector<uint8_t> bits;
  BITMAPINFO_1BIT info{};
  testkit::Bitmap page = drawing(1601, 130);
  uint32_t Read(const char*, IM_IMAGE* rec, uint32_t, uint32_t, uint32_t*) override {
    // 1601 dots need 201 bytes (1600 / 8 = 200, plus one). 201 is not a multiple of 4, so the
    // record's lines are unpadded.
    const uint32_t line = 201;
    bits.assign(static_cast<size_t>(line) * page.height(), 0);
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x)
        if (page.get(x, y)) plat::bits::set_b(bits.data(), line, x, page.height() - 1 - y, true);
    info.bmiHeader.biWidth = page.width();
    info.bmiHeader.biHeight = page.height();
    info.bmiHeader.biBitCount = 1;
    info.bmiHeader.biClrUsed = 2;
    info.bmiColors[0] = RGBQUAD{255, 255, 255, 0};
    info.bmiColors[1] = RGBQUAD{0, 0, 0, 0};
    rec->dib = &info;
    rec->bits = bits.data();
    rec->bytes_per_line = line;
    return kImFormatBmp;
  }
  // The double owns bits and info as members, so Free releases nothing, and the pointers handed
  // out stay valid while the double lives.
  uint32_t Free(IM_IMAGE*, uint32_t*) override { return 1; }
};

TEST_F(ImageFixture, WorkCopyIsTopDownWithPaddedLines) {
  OddLineLibs libs;
  ImageControl ctl(libs);
  ASSERT_EQ(ctl.LoadImageFile("odd"), 0);
  ASSERT_EQ(ctl.MakeWorkImage(), 0);
  // The work copy pads each 201-byte line to 204, the next multiple of 4, and stores lines
  // top-down.
  EXPECT_EQ(ctl.GetWorkLineBytes(), 204u);
  EXPECT_EQ(work_of(ctl).to_text(), libs.page.to_text());
  for (int y = 0; y < ctl.GetWorkSize().cy; ++y)
    for (int i = 201; i < 204; ++i) EXPECT_EQ(ctl.GetWorkBits()[y * 204 + i], 0);
  // Swapping twice restores the copy.
  const std::vector<uint8_t> before(ctl.GetWorkBits(), ctl.GetWorkBits() + 204 * 130);
  ctl.SwapWorkImageBytes();
  // One swap exchanges the bytes within each pair, so byte 0 now holds the former byte 1.
  EXPECT_EQ(ctl.GetWorkBits()[0], before[1]);
  ctl.SwapWorkImageBytes();
  EXPECT_TRUE(std::equal(before.begin(), before.end(), ctl.GetWorkBits()));
}

TEST_F(ImageFixture, EveryZoomStepIsAnOrReduction) {
  const testkit::Bitmap page = drawing(2000, 300);
  ASSERT_TRUE(testkit::write_bytes(path("z.bmp"), testkit::bmp_bytes(page, 200, 200, false)));
  ImageControl ctl;
  ASSERT_EQ(ctl.LoadImageFile(path("z.bmp").c_str()), 0);
  // Index 0 is unused so that a step indexes both tables directly. The codes are the values
  // SetZoomStep returns for steps 1 to 8.
  const int divisors[9] = {0, 1, 2, 4, 8, 16, 24, 32, 48};
  const int codes[9] = {0, 0, 1, 2, 3, 4, 6, 5, 7};
  for (int step = 1; step <= 8; ++step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(ctl.SetZoomStep(step), codes[step]);
    EXPECT_EQ(ctl.GetZoomDivisor(), divisors[step]);
    ASSERT_EQ(ctl.MakeReducedImage(), 0);
    const int d = divisors[step];
    EXPECT_EQ(ctl.GetDispSize(), (CSize{2000 / d, 300 / d}));
    // The raster covers whole bytes of the image's lines: its dots beyond
    // the display size are the lines' white padding.
    const testkit::Bitmap raster = testing::bitmap_of(*ctl.GetDispBitmap());
    ASSERT_GE(raster.width(), 2000 / d);
    ASSERT_EQ(raster.height(), 300 / d);
    const testkit::Bitmap expect = testing::or_reduce(page, d);
    int wrong = 0;
    for (int y = 0; y < raster.height(); ++y)
      for (int x = 0; x < raster.width(); ++x) wrong += raster.get(x, y) != (x < expect.width() && expect.get(x, y));
    EXPECT_EQ(wrong, 0);
  }
  // After step 8 the divisor is 48, so the display is 2000 / 48 = 41 dots wide and 300 / 48 = 6
  // high.
  EXPECT_EQ(ctl.GetDispSize().cx, 41);
  // A partial repaint only inside the display.
  std::vector<CRect> asked;
  auto sink = [&](const CRect& r) { asked.push_back(r); };
  ctl.DrawPart(CRect{1, 1, 40, 5}, sink);
  ctl.DrawPart(CRect{1, 1, 41, 5}, sink);  // right edge at the display width
  ctl.DrawPart(CRect{1, 1, 10, 6}, sink);  // bottom at the display height
  ctl.Draw(sink);
  // The sink sees exactly two rectangles. The first reaches the display's right and bottom edges,
  // {1, 1, 41, 6}, and Draw asks for the whole 41 x 6 display from the origin.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], (CRect{1, 1, 41, 6}));
  EXPECT_EQ(asked[1], (CRect{0, 0, 41, 6}));
  // An unknown step has no reduction.
  ctl.SetZoomStep(9);
  // Step 9 lies outside the divisor table, so the reduction gives -10 and clears the display
  // bitmap.
  EXPECT_EQ(ctl.MakeReducedImage(), -10);
  EXPECT_EQ(ctl.GetDispBitmap(), nullptr);
}

TEST_F(ImageFixture, StoredZoomStepOutsideTheTableTakesTheDefault) {
  // Each control reads the stored step when it is constructed. 0, 9 and 0x10000 all give the
  // default 3, and the valid 5 is kept.
  for (uint32_t stored : {0u, 9u, 0x10000u, 5u}) {
    WriteProfileInt("Image Control", "View Ritsu Cnt", stored);
    ImageControl ctl;
    EXPECT_EQ(ctl.GetZoomStep(), stored == 5 ? 5u : 3u) << stored;
  }
}

TEST_F(ImageFixture, BlackFrameLeavesOnlyTheWorkCopyWithTheRightSettings) {
  testkit::ScanPlan plan;
  plan.dpi_x = plan.dpi_y = 200;
  plan.sheet_w_mm = 100;
  plan.sheet_h_mm = 80;
  plan.corner_x_mm = plan.corner_y_mm = 8;
  // The scan is a 100 x 80 mm sheet at 200 dpi on a black backing, and the assertion below checks
  // that over 90% of the top 20 rows is black.
  const testkit::Scan scan = testkit::render_scan(plan);
  ASSERT_TRUE(testkit::write_bytes(path("scan.bmp"), testkit::bmp_bytes(scan.image, 200, 200, false)));
  // The backing's share of a band along the top.
  auto backing = [](const testkit::Bitmap& b) {
    int black = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < b.width(); ++x) black += b.get(x, y);
    return black;
  };
  const int full = backing(scan.image);
  ASSERT_GT(full, 20 * scan.image.width() * 9 / 10);
  struct Case {
    uint32_t black_frame, blackout;
    bool cleared;
  } cases[] = {{1, 0, true}, {1, 1, false}, {0, 0, false}, {0, 1, false}};
  for (const Case& c : cases) {
    // The trace label is black_frame * 10 + blackout, so it reads 10, 11, 0 or 1.
    SCOPED_TRACE(c.black_frame * 10 + c.blackout);
    CSheetwrightApp app;
    app.m_nBlackFrame = c.black_frame;
    app.m_nBlackout = c.blackout;
    ViewHost host;
    CSheetwrightView view(app, host);
    ASSERT_EQ(view.m_Image.LoadImageFile(path("scan.bmp").c_str()), 0);
    // The callback lets the control ask the view to apply its back-out while the frame is removed.
    ASSERT_EQ(view.m_Image.RemoveBlackFrame(app.m_nBlackFrame, app.m_nBlackout, [&] { view.ApplyBackOut(); }), 0);
    ASSERT_EQ(view.m_Image.MakeReducedImage(), 0);
    const int work = backing(work_of(view.m_Image));
    if (c.cleared)
      EXPECT_LT(work, full / 20);
    else
      EXPECT_EQ(work, full);
    // The loaded image keeps its whole backing in every case, and the display still shows some
    // black.
    EXPECT_EQ(backing(image_of(view.m_Image)), full);
    EXPECT_GT(backing(testing::bitmap_of(*view.m_Image.GetDispBitmap())), 0);
  }
}

// The slope in degrees of the form's longest horizontal line on `page`,
// measured from the centres of its strokes near both ends.
double line_slope(const testkit::Bitmap& page, const testkit::FormLine& line) {
  // Takes the mean y of the black dots in column x within 25 rows of the line, or 0 when that
  // window holds no black dot.
  auto centre = [&](int x) {
    double sum = 0;
    int n = 0;
    for (int y = line.y1 - 25; y <= line.y1 + 25; ++y)
      if (page.in(x, y) && page.get(x, y)) {
        sum += y;
        ++n;
      }
    return n ? sum / n : 0.0;
  };
  // Both sample columns sit 80 dots in from the line's ends.
  const int xa = line.x1 + 80, xb = line.x2 - 80;
  return std::atan2(centre(xb) - centre(xa), xb - xa) * 180.0 / 3.14159265358979323846;
}

TEST_F(ImageFixture, DeskewLevelsATurnedForm) {
  for (int dpi : {200, 300}) {
    const testkit::FormCanvas form = testkit::a4_form(dpi);
    const testkit::FormLine* longest = nullptr;
    for (const auto& l : form.lines())
      if (l.kind == 1 && (!longest || l.x2 - l.x1 > longest->x2 - longest->x1)) longest = &l;
    ASSERT_NE(longest, nullptr);
    for (double angle : {0.7, -0.7}) {
      SCOPED_TRACE(dpi * 10 + angle);
      testkit::ScanDefects d;
      d.angle_deg = angle;
      const testkit::ScannedForm scan = testkit::scan_form(form, d);
      const testkit::Bitmap turned =
          testkit::Bitmap::from_byte_order(scan.page.data().data(), scan.page.stride(), scan.page.width(), scan.page.height());
      // This assertion checks that the 0.7-degree turn really tilted the line before the deskew is
      // judged.
      ASSERT_GT(std::fabs(line_slope(turned, *longest)), 0.5);
      const std::string file = path("turned.tif");
      ASSERT_TRUE(testkit::write_tiff_file(file, {testkit::TiffPage{turned, dpi, dpi, COMPRESSION_CCITTFAX4, true, ""}}));
      ImageControl ctl;
      ASSERT_EQ(ctl.LoadImageFile(file.c_str()), 0);
      ASSERT_EQ(ctl.DeskewImage(nullptr, 0), 0);
      // The deskew must keep the image size while bringing the slope under 0.25 degrees.
      EXPECT_EQ(ctl.GetImageSize(), (CSize{turned.width(), turned.height()}));
      EXPECT_LT(std::fabs(line_slope(image_of(ctl), *longest)), 0.25);
      // One case is also saved as a PNG in the test output directory for viewing; nothing checks
      // that file.
      if (dpi == 300 && angle > 0) image_of(ctl).write_png(std::string(SHEETWRIGHT_TEST_OUTPUT) + "/deskewed-300.png");
    }
    // A straight page keeps every pixel.
    const testkit::Bitmap straight =
        testkit::Bitmap::from_byte_order(form.data().data(), form.stride(), form.width(), form.height());
    ASSERT_TRUE(testkit::write_tiff_file(path("straight.tif"), {testkit::TiffPage{straight, dpi, dpi, COMPRESSION_CCITTFAX4, true, ""}}));
    ImageControl ctl;
    ASSERT_EQ(ctl.LoadImageFile(path("straight.tif").c_str()), 0);
    ASSERT_EQ(ctl.DeskewImage(nullptr, 0), 0);
    // An untilted page must come back dot for dot.
    EXPECT_EQ(image_of(ctl).to_text(), straight.to_text());
  }
}

TEST_F(ImageFixture, CleanUpFailuresKeepOrDropTheImageAsTheyShould) {
  const testkit::Bitmap page = drawing(300, 200);
  ASSERT_TRUE(testkit::write_bytes(path("p.bmp"), testkit::bmp_bytes(page, 200, 200, false)));
  {
    // Not done: -9, the image unchanged.
    ForwardingLibs libs;
    // Reporting "not done" makes DeskewImage return -9 before any Create, so the image is
    // unchanged.
    libs.deskew_override = [](CLEANSCAN_RESULT* r) {
      r->done = 0;
      return 0;
    };
    ImageControl ctl(libs);
    ASSERT_EQ(ctl.LoadImageFile(path("p.bmp").c_str()), 0);
    EXPECT_EQ(ctl.DeskewImage(nullptr, 0), -9);
    EXPECT_EQ(image_of(ctl).to_text(), page.to_text());
    EXPECT_EQ(libs.creates, 0);
  }
  {
    // A result of width 0: 0, the image unchanged.
    ForwardingLibs libs;
    // A result of width 0 returns 0 and keeps the loaded image.
    libs.deskew_override = [](CLEANSCAN_RESULT* r) {
      r->width = 0;
      return 0;
    };
    ImageControl ctl(libs);
    ASSERT_EQ(ctl.LoadImageFile(path("p.bmp").c_str()), 0);
    EXPECT_EQ(ctl.DeskewImage(nullptr, 0), 0);
    EXPECT_EQ(image_of(ctl).to_text(), page.to_text());
  }
  {
    // The create fails after the free: -8 and no image, nothing dangling.
    ForwardingLibs libs;
    libs.fail_create = true;
    ImageControl ctl(libs);
    ASSERT_EQ(ctl.LoadImageFile(path("p.bmp").c_str()), 0);
    // The reduction is made first, so the test can see that a failed Create also drops the display
    // bitmap.
    ASSERT_EQ(ctl.MakeReducedImage(), 0);
    EXPECT_EQ(ctl.DeskewImage(nullptr, 0), -8);
    EXPECT_FALSE(ctl.HasImage());
    EXPECT_EQ(ctl.GetInfo(), nullptr);
    EXPECT_EQ(ctl.GetDispBitmap(), nullptr);
    // After the failure the size falls back to 1 x 1. The status keeps the double's 21 in its high
    // 16 bits.
    EXPECT_EQ(ctl.GetImageSize(), (CSize{1, 1}));
    EXPECT_EQ(*ctl.GetLibStatus() >> 16, 21u);
    // With no image, MakeWorkImage still answers 0, while the reduction refuses with -10.
    EXPECT_EQ(ctl.MakeWorkImage(), 0);
    EXPECT_EQ(ctl.MakeReducedImage(), -10);
  }
}

TEST_F(ImageFixture, DespeckleRemovesSpecksAndKeepsLargerComponents) {
  testkit::Bitmap page(400, 300);
  page.fill_rect(20, 20, 380, 22);   // a rule line
  page.fill_rect(50, 100, 53, 103);  // 4 x 4 dots: above the size at 300 dpi
  const int specks[][2] = {{100, 200}, {150, 50}, {300, 250}};
  // Each speck is 2 x 3 dots, because fill_rect corners are inclusive.
  for (const auto& s : specks) page.fill_rect(s[0], s[1], s[0] + 1, s[1] + 2);  // 2 x 3
  ASSERT_TRUE(testkit::write_bytes(path("s.bmp"), testkit::bmp_bytes(page, 300, 300, false)));
  ImageControl ctl;
  ASSERT_EQ(ctl.LoadImageFile(path("s.bmp").c_str()), 0);
  ASSERT_EQ(ctl.DespeckleImage(nullptr), 0);
  testkit::Bitmap expect = page;
  // Only the three specks are cleared. The rule line and the 4 x 4 block stay.
  for (const auto& s : specks) expect.fill_rect(s[0], s[1], s[0] + 1, s[1] + 2, false);
  EXPECT_EQ(image_of(ctl).to_text(), expect.to_text());
}

TEST_F(ImageFixture, SavedImageReadsBackWithItsDensities) {
  const testkit::Bitmap page = drawing(333, 222);
  // The TIFF is uncompressed and min-is-black at 300 x 200 dpi. The BMP is black-first at 200 x
  // 300 dpi, so each format carries unequal densities in its own way.
  ASSERT_TRUE(testkit::write_tiff_file(path("in.tif"), {testkit::TiffPage{page, 300, 200, COMPRESSION_NONE, false, ""}}));
  ASSERT_TRUE(testkit::write_bytes(path("in.bmp"), testkit::bmp_bytes(page, 200, 300, true)));
  for (const char* name : {"in.tif", "in.bmp"}) {
    SCOPED_TRACE(name);
    ImageControl ctl;
    ASSERT_EQ(ctl.LoadImageFile(path(name).c_str()), 0);
    const uint16_t dx = ctl.GetDpiX(), dy = ctl.GetDpiY();
    const std::string out = path(std::string("out-") + name);
    ASSERT_EQ(ctl.SaveImageFile(out.c_str()), 0);
    ImageControl back;
    ASSERT_EQ(back.LoadImageFile(out.c_str()), 0);
    EXPECT_EQ(back.GetFormat(), ctl.GetFormat());
    EXPECT_EQ(back.GetDpiX(), dx);
    EXPECT_EQ(back.GetDpiY(), dy);
    EXPECT_EQ(image_of(back).to_text(), page.to_text());
  }
  ImageControl ctl;
  ASSERT_EQ(ctl.LoadImageFile(path("in.tif").c_str()), 0);
  // A path through folders that do not exist makes the save fail with -6.
  EXPECT_EQ(ctl.SaveImageFile((dir + "/no/such/folder/x.tif").c_str()), -6);
}

TEST_F(ImageFixture, MillimetresAndTheSelectedFrameAtTheImageDensity) {
  const testkit::Bitmap page = drawing(600, 600);
  ASSERT_TRUE(testkit::write_tiff_file(path("d200.tif"), {testkit::TiffPage{page, 200, 200, COMPRESSION_NONE, true, ""}}));
  ASSERT_TRUE(testkit::write_tiff_file(path("d300.tif"), {testkit::TiffPage{page, 300, 300, COMPRESSION_NONE, true, ""}}));
  CSheetwrightApp app;
  struct Host : ViewHost {
    std::string pane;
    void SetPaneText(int, const std::string& t) override { pane = t; }
  } host;
  CSheetwrightView view(app, host);
  ASSERT_EQ(view.m_Image.LoadImageFile(path("d200.tif").c_str()), 0);
  // At 200 dpi one millimetre is 7.87 dots, and the call gives 7.
  EXPECT_EQ(view.MmToDotsX(1.0), 7);
  EXPECT_NEAR(view.DotsToMmX(8), 1.516, 0.0005);
  EXPECT_EQ(static_cast<int>(view.DotsToMmX(8)), 1);

  ASSERT_EQ(view.m_Image.LoadImageFile(path("d300.tif").c_str()), 0);
  view.AddFrame(0, "", 0, 0, 0, 300, 600, 900, 1200, FL_READAREA, 0, 0, 0);
  EXPECT_EQ(view.ShowSelectedCoords(FL_READAREA), 1);
  // At 300 dpi the shown values match dots * 25.4 / 300 rounded: 600 dots is 50.8 mm and shows 51,
  // and 1200 dots is 101.6 mm and shows 102.
  EXPECT_EQ(host.pane, "( 25, 51 ) - ( 76, 102 )");
  // A stored skew of 0 gives the uncorrected values.
  view.m_Extr = ExtractionValues{0, 0, 0};
  EXPECT_EQ(view.ShowSelectedCoords(FL_READAREA), 1);
  EXPECT_EQ(host.pane, "( 25, 51 ) - ( 76, 102 )");
  view.m_Extr = ExtractionValues{100, 0, 8192};
  view.ShowSelectedCoords(FL_READAREA);
  // Only the x values drop. They match 100 dots (8.47 mm) taken off each x: 300 dots gives 16.9
  // and shows 17, and 900 gives 67.7 and shows 68.
  EXPECT_EQ(host.pane, "( 17, 51 ) - ( 68, 102 )");
}

}  // namespace
}  // namespace sheetwright
