// The display engine stand-in: images expanded into handles from BMP and G4
// TIFF files the test drew, the live count, refusals and their last errors.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <tiffio.h>
#include <vector>

#include "outside/SHOWCORE/showcore.h"
#include "platform/bitimage.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "testkit/bitdraw.h"
#include "testkit/imagefiles.h"
#include "testkit/sandbox.h"

namespace {

testkit::Bitmap drawing() {
  testkit::Bitmap b(120, 40);
  b.fill_rect(5, 5, 60, 20);
  b.fill_rect(70, 10, 110, 35);
  return b;
}

// The live set is shared by the whole process, so counts are checked against the number taken
// before, not against zero.
TEST(Showcore, ExpandsBmpAndG4TiffIntoHandlesAndReleasesThem) {
  testkit::Sandbox sandbox;
  const std::string dir = sandbox.make_dir("images");
  const std::string bmp = dir + "/field.bmp";
  const std::string tif = dir + "/field.tif";
  ASSERT_TRUE(testkit::write_bytes(bmp, testkit::bmp_bytes(drawing(), 200, 200, false)));
  ASSERT_TRUE(testkit::write_tiff_file(tif, {testkit::TiffPage{drawing(), 200, 200, COMPRESSION_CCITTFAX4, true, ""}}));
  const int32_t before = ts_live_handles();
  void* a = nullptr;
  void* b = nullptr;
  ASSERT_EQ(ts_start(const_cast<char*>(bmp.c_str()), &a), 0);
  ASSERT_EQ(ts_start(const_cast<char*>(tif.c_str()), &b), 0);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(ts_live_handles(), before + 2);
  EXPECT_EQ(ts_end(a), 0);
  EXPECT_EQ(ts_live_handles(), before + 1);
  // The second release finds the pointer gone from the live set, so ts_end answers -1 before it
  // could delete anything.
  EXPECT_NE(ts_end(a), 0);  // released already
  EXPECT_EQ(ts_end(b), 0);
  EXPECT_EQ(ts_live_handles(), before);
}

// Every case ends in the unreadable path. The text fails the magic check, the empty file is
// shorter than any magic, the truncated TIFF passes its magic but not the reader, and the 8-bit
// BMP has more than one bit per pixel.
TEST(Showcore, RefusesWhatItCannotReadWithANonZeroLastError) {
  testkit::Sandbox sandbox;
  const std::string dir = sandbox.make_dir("images");
  std::vector<uint8_t> tiff;
  const std::string whole = dir + "/whole.tif";
  ASSERT_TRUE(testkit::write_tiff_file(whole, {testkit::TiffPage{drawing(), 200, 200, COMPRESSION_CCITTFAX4, true, ""}}));
  // The whole TIFF is read back so that its first third, header included, can serve as a truncated
  // file that reaches the TIFF reader.
  ASSERT_EQ(plat::read_file(whole, tiff), 0u);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"text.tif", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}},
      {"empty.bmp", {}},
      {"truncated.tif", std::vector<uint8_t>(tiff.begin(), tiff.begin() + static_cast<long>(tiff.size() / 3))},
      {"grey.bmp", testkit::bmp_bytes_deep(16, 16, 8, 200)},
  };
  for (const auto& c : cases) {
    const std::string path = dir + "/" + c.name;
    ASSERT_TRUE(testkit::write_bytes(path, c.bytes));
    // A value no call would give, so the check below shows that ts_start leaves *handle alone when
    // it fails.
    void* handle = reinterpret_cast<void*>(0x1);
    // Cleared first, so the expected error can only have come from ts_start.
    plat::SetLastError(0);
    EXPECT_EQ(ts_start(const_cast<char*>(path.c_str()), &handle), -1) << c.name;
    EXPECT_EQ(plat::GetLastError(), plat::kErrorInvalidData) << c.name;
    EXPECT_EQ(handle, reinterpret_cast<void*>(0x1)) << c.name;
  }
  void* handle = nullptr;
  const std::string missing = dir + "/missing.tif";
  // A missing file makes read_file fail with an error other than memory, which ts_start turns into
  // -1.
  EXPECT_EQ(ts_start(const_cast<char*>(missing.c_str()), &handle), -1);
  EXPECT_EQ(ts_start(nullptr, &handle), -1);
  EXPECT_NE(ts_end(nullptr), 0);
  int other = 0;
  // An address ts_start never gave is not in the live set, so nothing is deleted and the local
  // stays untouched.
  EXPECT_NE(ts_end(&other), 0);
}

}  // namespace

namespace {

// A raster of the test's own, every dot set to `black` first.
struct Raster {
  // Three spare bytes a row make the stride larger than the width needs (64 dots: 8 + 3 = 11), so
  // a painter that derived rows from the width instead of the stride would misplace dots.
  Raster(int w, int h, bool black) : width(w), height(h), stride((static_cast<size_t>(w) + 7) / 8 + 3) {
    bits.assign(stride * static_cast<size_t>(h), black ? 0xFF : 0x00);
  }
  TS_RASTER view() { return TS_RASTER{bits.data(), width, height, stride}; }
  bool get(int x, int y) const { return plat::bits::get_b(bits.data(), stride, x, y); }
  int width;
  int height;
  size_t stride;
  std::vector<uint8_t> bits;
};

// A handle on `page`, written as a G4 TIFF (or a BMP) into the sandbox.
class Expanded {
 public:
  // Each instance gets its own numbered directory, so several images in one sandbox never
  // overwrite each other's file.
  Expanded(const testkit::Sandbox& sandbox, const testkit::Bitmap& page, bool bmp = false, bool min_is_white = true) {
    const std::string dir = sandbox.make_dir("paint" + std::to_string(++count_));
    path_ = dir + (bmp ? "/page.bmp" : "/page.tif");
    if (bmp) {
      // The BMP takes the opposite flag, so both formats are built for each polarity; expansion
      // must turn either into 1 for ink.
      EXPECT_TRUE(testkit::write_bytes(path_, testkit::bmp_bytes(page, 200, 200, !min_is_white)));
    } else {
      EXPECT_TRUE(testkit::write_tiff_file(
          path_, {testkit::TiffPage{page, 200, 200, COMPRESSION_CCITTFAX4, min_is_white, ""}}));
    }
    EXPECT_EQ(ts_start(const_cast<char*>(path_.c_str()), &handle_), 0);
  }
  // Releasing here keeps the live count balanced for the tests that follow.
  ~Expanded() { ts_end(handle_); }
  void* get() const { return handle_; }

 private:
  static inline int count_ = 0;
  std::string path_;
  void* handle_ = nullptr;
};

// ts_prints takes every argument by pointer, so the rectangles and zoom are copied into locals
// first.
int32_t paint(Raster& raster, void* handle, RECT area, RECT bounds, PAINTZOOM zoom) {
  TS_RASTER view = raster.view();
  return ts_prints(nullptr, &view, handle, &area, &bounds, 0, &zoom);
}

// The raster starts all black, so a dot wrongly left unwritten and a dot wrongly written white
// both show.
TEST(ShowcorePaint, AtFullSizeTheRasterShowsTheAreaAtTheBoundsAndNothingElse) {
  testkit::Sandbox sandbox;
  const testkit::Bitmap page = testkit::Bitmap::random(61, 45, 0.4, 17);
  const struct {
    RECT area;
    RECT bounds;
  } cases[] = {
      {{0, 0, 61, 45}, {0, 0, 70, 50}},     // the whole page, white beyond its edge
      {{10, 5, 40, 30}, {3, 7, 33, 32}},    // a part, moved
      {{10, 5, 40, 30}, {3, 7, 20, 15}},    // clipped to the bounds
      {{0, 0, 61, 45}, {-5, -4, 70, 50}},   // bounds partly left of the raster
      {{50, 40, 80, 60}, {0, 0, 30, 20}},   // the area passes the page's edge
  };
  for (bool bmp : {false, true}) {
    for (bool min_is_white : {true, false}) {
      // All four combinations of format and polarity must give the same dots, as the expected
      // value uses only the page.
      Expanded image(sandbox, page, bmp, min_is_white);
      for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.area.left) + "," + std::to_string(c.bounds.left) + (bmp ? " bmp" : " tiff"));
        Raster raster(64, 48, true);
        ASSERT_EQ(paint(raster, image.get(), c.area, c.bounds, {100, 100}), 0);
        for (int y = 0; y < raster.height; ++y) {
          for (int x = 0; x < raster.width; ++x) {
            // At full size the image dot is the area's origin plus the offset from the bounds'
            // origin. In the second case, raster dot (3,7) is image dot (10,5).
            const int ix = c.area.left + x - c.bounds.left;
            const int iy = c.area.top + y - c.bounds.top;
            // Clipping to the raster is implied by the loop. For bounds left at -5, raster x 0 is
            // image x 5, just as ts_prints starts at x0 = 0 and asks covered for 0 + 0 - (-5).
            const bool written = x >= c.bounds.left && x < c.bounds.right && y >= c.bounds.top &&
                                 y < c.bounds.bottom && ix < c.area.right && iy < c.area.bottom;
            // Written dots past the page's edge must be white.
            const bool expected = written ? page.in(ix, iy) && page.get(ix, iy) : true;
            ASSERT_EQ(raster.get(x, y), expected) << x << "," << y;
          }
        }
      }
    }
  }
}

// At these zooms covered yields exact blocks. At 50%, zoomed dot 3 covers image dots 6 and 7; at
// 300%, zoomed dot 4 covers image dot 4 / 3 = 1.
TEST(ShowcorePaint, ZoomsRepeatDotsOrKeepAnyInkTheTwoAxesApart) {
  testkit::Sandbox sandbox;
  const testkit::Bitmap page = testkit::Bitmap::random(40, 30, 0.1, 23);
  Expanded image(sandbox, page);
  const struct {
    PAINTZOOM zoom;
    int fx;  // image dots per target dot (a reduction), or
    int rx;  // target dots per image dot (an enlargement)
    int fy;
    int ry;
  } cases[] = {
      {{200, 200}, 1, 2, 1, 2},
      {{50, 50}, 2, 1, 2, 1},
      {{100, 50}, 1, 1, 2, 1},
      {{300, 25}, 1, 3, 4, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.zoom.x) + "x" + std::to_string(c.zoom.y));
    POINT size{};
    PAINTZOOM z = c.zoom;
    ASSERT_EQ(ts_ScrollRanges(image.get(), &z, &size), 0);
    // Integer division matches ts_ScrollRanges: at 25% the height is 30 / 4 = 7, from 30 * 25 /
    // 100.
    EXPECT_EQ(size.x, 40 * c.rx / c.fx);
    EXPECT_EQ(size.y, 30 * c.ry / c.fy);
    Raster raster(size.x, size.y, false);
    ASSERT_EQ(paint(raster, image.get(), {0, 0, size.x, size.y}, {0, 0, size.x, size.y}, c.zoom), 0);
    for (int y = 0; y < size.y; ++y) {
      for (int x = 0; x < size.x; ++x) {
        bool ink = false;
        for (int iy = y / c.ry * c.fy; iy < (y / c.ry + 1) * c.fy; ++iy)
          for (int ix = x / c.rx * c.fx; ix < (x / c.rx + 1) * c.fx; ++ix) ink = ink || page.get(ix, iy);
        ASSERT_EQ(raster.get(x, y), ink) << x << "," << y;
      }
    }
  }
}

// The line columns include the neighbours 13 and 14 and the page's edges, so lines that fall into
// one zoomed dot or on a border are both checked.
TEST(ShowcorePaint, ThinLinesSurviveEveryReduction) {
  testkit::Sandbox sandbox;
  // One-dot lines on a page of no other ink.
  testkit::Bitmap page(997, 613);
  const int columns[] = {0, 13, 14, 500, 996};
  const int rows[] = {0, 7, 301, 612};
  for (int x : columns) page.fill_rect(x, 0, x, 612);
  for (int y : rows) page.fill_rect(0, y, 996, y);
  Expanded image(sandbox, page);
  const PAINTZOOM zooms[] = {{33, 71}, {7, 7}, {99, 1}, {1, 50}, {17, 13}};
  for (PAINTZOOM zoom : zooms) {
    SCOPED_TRACE(std::to_string(zoom.x) + "x" + std::to_string(zoom.y));
    POINT size{};
    ASSERT_EQ(ts_ScrollRanges(image.get(), &zoom, &size), 0);
    Raster raster(size.x, size.y, false);
    ASSERT_EQ(paint(raster, image.get(), {0, 0, size.x, size.y}, {0, 0, size.x, size.y}, zoom), 0);
    std::vector<bool> line_x(static_cast<size_t>(size.x)), line_y(static_cast<size_t>(size.y));
    for (int x : columns)
      if (x * zoom.x / 100 < size.x) line_x[static_cast<size_t>(x * zoom.x / 100)] = true;
    for (int y : rows)
      if (y * zoom.y / 100 < size.y) line_y[static_cast<size_t>(y * zoom.y / 100)] = true;
    // Each line is whole at its place, and no dot lies off the lines.
    for (int y = 0; y < size.y; ++y) {
      for (int x = 0; x < size.x; ++x) {
        const bool on_line = line_x[static_cast<size_t>(x)] || line_y[static_cast<size_t>(y)];
        if (on_line) {
          ASSERT_TRUE(raster.get(x, y)) << x << "," << y;
        } else if (raster.get(x, y)) {
          // A dot off the nominal place only where a line's dot is shared
          // with the next target dot.
          bool near = false;
          // A zoomed dot's span ends rounded up, so one image dot can lie under two zoomed dots.
          // At 7%, zoomed dots 0 and 1 cover image dots 0 to 14 and 14 to 28, so column 14 inks
          // both.
          for (int cx : columns) near = near || (x - 1) == cx * zoom.x / 100;
          for (int cy : rows) near = near || (y - 1) == cy * zoom.y / 100;
          ASSERT_TRUE(near) << x << "," << y;
        }
      }
    }
  }
}

TEST(ShowcorePaint, ScrollRangesAndRefusals) {
  testkit::Sandbox sandbox;
  // A blank A4-sized page at 300 dots per inch; only its size matters here.
  Expanded image(sandbox, testkit::Bitmap(2481, 3508));
  const struct {
    PAINTZOOM zoom;
    POINT size;
  } cases[] = {
      {{0, 0}, {2481, 3508}},
      {{100, 100}, {2481, 3508}},
      {{50, 200}, {1240, 7016}},
      {{33, 0}, {818, 3508}},
      {{-1, 400}, {2481, 14032}},
  };
  for (const auto& c : cases) {
    PAINTZOOM z = c.zoom;
    // Filled with a value no case expects, so each answer must have been written.
    POINT size{-7, -7};
    // A zoom of 0 or below keeps the natural extent on that axis. At 33%, 2481 * 33 / 100 gives
    // 818.
    ASSERT_EQ(ts_ScrollRanges(image.get(), &z, &size), 0);
    EXPECT_EQ(size.x, c.size.x) << c.zoom.x;
    EXPECT_EQ(size.y, c.size.y) << c.zoom.y;
  }
  PAINTZOOM z{100, 100};
  POINT size{};
  int other = 0;
  EXPECT_EQ(ts_ScrollRanges(&other, &z, &size), -1);
  EXPECT_EQ(ts_ScrollRanges(image.get(), nullptr, &size), -1);
  EXPECT_EQ(ts_ScrollRanges(image.get(), &z, nullptr), -1);

  Raster raster(16, 16, false);
  const RECT area{0, 0, 16, 16};
  EXPECT_EQ(paint(raster, &other, area, area, {100, 100}), -1);
  // ts_prints refuses a zoom of 0 that ts_ScrollRanges accepts.
  EXPECT_EQ(paint(raster, image.get(), area, area, {0, 100}), -1);
  EXPECT_EQ(paint(raster, image.get(), area, area, {100, -5}), -1);
  // Two bytes a row hold 16 dots, less than the width of 64.
  TS_RASTER narrow{raster.bits.data(), 64, 16, 2};  // rows too short for the width
  RECT a = area, b = area;
  PAINTZOOM full{100, 100};
  EXPECT_EQ(ts_prints(nullptr, &narrow, image.get(), &a, &b, 0, &full), -1);
  EXPECT_EQ(ts_prints(nullptr, nullptr, image.get(), &a, &b, 0, &full), -1);
  // An empty area or bounds draws nothing and succeeds.
  EXPECT_EQ(paint(raster, image.get(), {5, 5, 5, 9}, area, {100, 100}), 0);
  // Bounds with right below left give x1 = 3, below x0 = 9.
  EXPECT_EQ(paint(raster, image.get(), area, {9, 9, 3, 3}, {100, 100}), 0);
  // The raster began white, and neither the refused calls nor the empty ones wrote a dot.
  EXPECT_EQ(std::count(raster.bits.begin(), raster.bits.end(), 0), static_cast<long>(raster.bits.size()));
  char buffer[4] = {};
  RECT r{};
  // ts_setbuf answers 0 whatever it is given.
  EXPECT_EQ(ts_setbuf(nullptr, image.get(), &r, buffer, 4), 0);
}

}  // namespace
