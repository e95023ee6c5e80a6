// Pages from files and from memory: pixels and page fields, the codes of
// bad inputs, turns, write-back and black-frame clearing.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "common/VeskShare/basekit.h"
#include "control/APIs/tests/pgtest.h"
#include "control/image/pimg.h"
#include "platform/bitimage.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "testkit/imagefiles.h"
#include "testkit/scangen.h"

namespace {

using pgtest::code;

// Each test gets its own library block opened with no definition files, and TearDown checks that
// closing it still succeeds after whatever the test did to the block.
struct Pages : ::testing::Test {
  pgtest::Env env;
  PGCTL_LIBRARY* block = nullptr;
  void SetUp() override {
    block = Q4vaOpenLibrary(nullptr, 0, nullptr);
    ASSERT_NE(block, nullptr);
  }
  void TearDown() override { EXPECT_EQ(Q4vaCloseLibrary(block), 1); }
  // Compares the block's page fields and pixels with the expected bitmap. `what` labels failures,
  // so one call inside a loop shows which file and resolution broke. Every page opened from a file
  // is expected as 1 bit per pixel, unturned, with rows padded to a multiple of four bytes.
  void expect_page(const testkit::Bitmap& want, int xdpi, int ydpi, const std::string& what) {
    EXPECT_EQ(block->width, static_cast<uint32_t>(want.width())) << what;
    EXPECT_EQ(block->height, static_cast<uint32_t>(want.height())) << what;
    EXPECT_EQ(block->bytes_per_line, plat::bits::dword_aligned_stride(want.width())) << what;
    EXPECT_EQ(block->x_resolution, static_cast<uint32_t>(xdpi)) << what;
    EXPECT_EQ(block->y_resolution, static_cast<uint32_t>(ydpi)) << what;
    EXPECT_EQ(block->bits_per_pixel, 1u) << what;
    EXPECT_EQ(block->rotation, 0u) << what;
    EXPECT_EQ(testkit::describe_difference(want, pgtest::block_page(*block)), "") << what;
  }
};

// Each resolution gets eleven files: two BMPs, a two-page TIFF and eight single-page TIFFs (four
// compressions, each with both values of the flag). All must open to the same pixels.
TEST_F(Pages, DrawnPagesOpenFromEveryFileKind) {
  for (int dpi : {200, 300, 600}) {
    const testkit::Bitmap page = pgtest::drawn_page(dpi);
    struct File {
      std::string name;
      std::function<bool(const std::string&)> write;
    };
    // The two BMPs differ in the last flag passed to bmp_bytes, and one has an upper-case
    // extension. In the TIFF the wanted page comes first and a random second page follows; only
    // the first is expected back.
    std::vector<File> files = {
        {"white-first.bmp", [&](const std::string& p) { return testkit::write_bytes(p, testkit::bmp_bytes(page, dpi, dpi, false)); }},
        {"black-first.BMP", [&](const std::string& p) { return testkit::write_bytes(p, testkit::bmp_bytes(page, dpi, dpi, true)); }},
        {"two-page.tif", [&](const std::string& p) {
           return testkit::write_tiff_file(p, {{page, dpi, dpi, COMPRESSION_CCITTFAX4, true, ""},
                                               {testkit::Bitmap::random(40, 30, 0.5, 1), 200, 200, 1, true, ""}});
         }}};
    // The loop lambdas capture by value, because `comp` and `white` go out of scope before `write`
    // is called.
    for (int comp : {COMPRESSION_NONE, COMPRESSION_PACKBITS, COMPRESSION_CCITTFAX3, COMPRESSION_CCITTFAX4})
      for (bool white : {true, false})
        files.push_back({"c" + std::to_string(comp) + (white ? "w" : "b") + ".tiff", [=](const std::string& p) {
                           return testkit::write_tiff_file(p, {{page, dpi, dpi, comp, white, ""}});
                         }});
    // Pages are opened one after another with no close between them; only the last one is closed.
    for (const File& f : files) {
      const std::string path = env.path(f.name);
      ASSERT_TRUE(f.write(path)) << f.name;
      ASSERT_EQ(Q4vaOpenPage(block, path.c_str(), "ScannerA"), 1) << f.name << " " << std::hex << code();
      expect_page(page, dpi, dpi, f.name + " at " + std::to_string(dpi));
      EXPECT_EQ(block->context->page_flags, kPageFromFile);
      EXPECT_STREQ(block->context->source_name, "ScannerA");
      EXPECT_STREQ(block->context->page->GetSourceName(), "ScannerA");
    }
    // Closing clears the block's bits, width and stored image path, so no pointer into the freed
    // page is left behind.
    ASSERT_EQ(Q4vaClosePage(block), 1);
    EXPECT_EQ(block->bits, nullptr);
    EXPECT_EQ(block->width, 0u);
    EXPECT_STREQ(block->context->image_path, "");
  }
}

// A full A4 form is much larger than the drawn test page, so this checks that large G4 and BMP
// pages decode to the same pixels.
TEST_F(Pages, AnA4FormOpensFromG4AndBmp) {
  const testkit::Bitmap page = pgtest::a4_page(200);
  const std::string tif = env.path("a4.tif"), bmp = env.path("a4.bmp");
  ASSERT_TRUE(testkit::write_tiff_file(tif, {{page, 200, 200, COMPRESSION_CCITTFAX4, true, ""}}));
  ASSERT_TRUE(testkit::write_bytes(bmp, testkit::bmp_bytes(page, 200, 200, true)));
  for (const std::string& path : {tif, bmp}) {
    ASSERT_EQ(Q4vaOpenPage(block, path.c_str(), nullptr), 1) << path;
    expect_page(page, 200, 200, path);
  }
  EXPECT_EQ(Q4vaClosePage(block), 1);
}

TEST_F(Pages, BadInputsGiveTheirCodes) {
  // A 30 by 20 mm page keeps every bad-input file small.
  const testkit::Bitmap page = pgtest::drawn_page(200, 30, 20);
  std::vector<uint8_t> coloured = testkit::bmp_bytes(page, 200, 200, false);
  // 14 bytes of file header plus 40 of info header reach the palette. Then +4 skips entry 0, and
  // +2 is the red byte of entry 1's blue-green-red-reserved quad.
  coloured[14 + 40 + 4 + 2] = 0x80;  // entry 1 dark red instead of black
  std::vector<uint8_t> good = testkit::bmp_bytes(page, 200, 200, false);
  // Dropping the last 100 bytes cuts off part of the pixel rows but keeps the headers intact.
  std::vector<uint8_t> truncated(good.begin(), good.end() - 100);
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    uint32_t code;
  } cases[] = {
      {"scan.png", good, 0xE1942236u},
      {"scan", good, 0xE1942236u},
      {"at100.bmp", testkit::bmp_bytes(page, 100, 100, false), 0xE1942236u},
      {"at700.bmp", testkit::bmp_bytes(page, 700, 200, false), 0xE1942236u},
      {"grey.bmp", testkit::bmp_bytes_deep(32, 8, 8, 200), 0xE1922237u},
      {"coloured.bmp", coloured, 0xC198000Du},
      {"truncated.bmp", truncated, 0xE1922235u},
      {"tiff-named.bmp", {'I', 'I', 42, 0, 8, 0, 0, 0}, 0xE1922236u},
  };
  // A refused file must leave no page and no stored path behind, not just return 0.
  for (const Case& c : cases) {
    ASSERT_TRUE(testkit::write_bytes(env.path(c.name), c.bytes));
    EXPECT_EQ(Q4vaOpenPage(block, env.path(c.name).c_str(), nullptr), 0) << c.name;
    EXPECT_EQ(code(), c.code) << c.name;
    EXPECT_EQ(block->context->page, nullptr) << c.name;
    EXPECT_STREQ(block->context->image_path, "") << c.name;
  }
  // A file that does not exist has its own code, separate from the format errors above.
  EXPECT_EQ(Q4vaOpenPage(block, env.path("missing.bmp").c_str(), nullptr), 0);
  EXPECT_EQ(code(), 0xE1922230u);
  // A FIFO without a writer fails at once instead of waiting for one.
  ASSERT_EQ(::mkfifo(env.path("fifo.bmp").c_str(), 0600), 0);
  // Only a non-zero code is required here, not a particular one.
  EXPECT_EQ(Q4vaOpenPage(block, env.path("fifo.bmp").c_str(), nullptr), 0);
  EXPECT_NE(code(), 0u);
  EXPECT_EQ(block->context->page, nullptr);
  // Names that do not fit the context are refused, never cut.
  const std::string long_path = env.dir + "/" + std::string(260, 'p') + ".bmp";
  EXPECT_EQ(Q4vaOpenPage(block, long_path.c_str(), nullptr), 0);
  EXPECT_EQ(code(), 0xC1050057u);
  ASSERT_TRUE(testkit::write_bytes(env.path("ok.bmp"), good));
  // A 64-character source name is refused and 63 is accepted, so the name field holds at most 63
  // characters plus the terminator.
  EXPECT_EQ(Q4vaOpenPage(block, env.path("ok.bmp").c_str(), std::string(64, 's').c_str()), 0);
  EXPECT_EQ(code(), 0xC1050057u);
  EXPECT_EQ(Q4vaOpenPage(block, env.path("ok.bmp").c_str(), std::string(63, 's').c_str()), 1);
}

// A double of the image-file library that answers every read with one status.
uint32_t g_status = 0;
// The status goes into the upper 16 bits of the status word, and the read always fails, so only
// the mapping from that word to a library code is tested.
uint32_t fail_read(const char*, IM_IMAGE*, uint32_t, uint32_t, uint32_t* status) {
  *status = g_status << 16;
  return 0;
}
uint32_t no_write(const char*, const IM_IMAGE*, uint32_t, const IM_WRITE_OPTIONS*, uint32_t, uint32_t,
                  const IM_RESOLUTION*, void*, uint32_t, uint32_t*) {
  return 0;
}
uint32_t destroy(IM_IMAGE*, uint32_t*) { return 1; }

// Every read is routed through the doubles above, so the file's three bytes are never parsed.
// Statuses 2 and 99 are not singled out and give the same code as status 1.
TEST_F(Pages, EveryHarborStatusWordGivesItsCode) {
  const HarborEntries entries{fail_read, no_write, destroy};
  pimg_SetHarborForTest(&entries);
  ASSERT_TRUE(testkit::write_bytes(env.path("p.tif"), {1, 2, 3}));
  const std::pair<uint32_t, uint32_t> table[] = {
      {1, 0xC1920057u},  {4, 0xE1922237u},  {10, 0xE1922235u}, {12, 0xE1922235u}, {17, 0xE1922235u},
      {11, 0xE1922236u}, {14, 0xE1922232u}, {15, 0xE1922232u}, {16, 0xE1922233u}, {21, 0xC1920008u},
      {2, 0xC1920057u},  {99, 0xC1920057u}};
  for (const auto& [status, want] : table) {
    g_status = status;
    EXPECT_EQ(Q4vaOpenPage(block, env.path("p.tif").c_str(), nullptr), 0) << status;
    EXPECT_EQ(code(), want) << status;
  }
  // Resetting to nullptr returns later tests to the real image-file library.
  pimg_SetHarborForTest(nullptr);
}

// 125 cases in all: sizes just below, at and above one 32-bit word, each with rotations 0 to 4.
// The seed is built from size and rotation, so every case gets its own reproducible page.
TEST_F(Pages, SetPageTurnsUprightLikeTheReference) {
  for (int w : {1, 31, 32, 33, 100})
    for (int h : {1, 31, 32, 33, 100})
      for (uint32_t rotation = 0; rotation <= 4; ++rotation) {
        const testkit::Bitmap page = testkit::Bitmap::random(w, h, 0.4, static_cast<uint32_t>(w * 1000 + h * 10 + rotation));
        // The extra four bytes show the library honours the given row length instead of computing
        // one from the width.
        const size_t stride = plat::bits::dword_aligned_stride(w) + 4;  // a wider row than needed
        testkit::PackedImage bytes = page.to_byte_order(stride);
        block->bits = bytes.bits.data();
        block->width = static_cast<uint32_t>(w);
        block->height = static_cast<uint32_t>(h);
        block->bytes_per_line = static_cast<uint32_t>(stride);
        block->rotation = rotation;
        block->x_resolution = 200;
        block->y_resolution = 400;
        block->bits_per_pixel = 1;
        std::strcpy(block->source_name, "mem");
        ASSERT_EQ(Q4vaSetPage(block), 1) << std::hex << code();
        const CImage& got = *block->context->page;
        // Turning back by (4 - rotation) % 4 quarter turns brings the page upright. For example,
        // rotation 1 expects three clockwise turns, and rotation 4 expects none.
        const testkit::Bitmap want = testkit::turned_clockwise(page, (4 - static_cast<int>(rotation)) % 4);
        const testkit::Bitmap have = testkit::Bitmap::from_byte_order(
            got.GetBits(), got.GetBytesPerLine(), static_cast<int>(got.GetWidth()), static_cast<int>(got.GetHeight()));
        ASSERT_EQ(testkit::describe_difference(want, have), "") << w << "x" << h << " rotation " << rotation;
        // Rotation 4 is kept on the page while 0 to 3 are cleared once the page is upright.
        EXPECT_EQ(got.GetRotation(), rotation == 4 ? 4u : 0u);
        const bool quarter = rotation % 2 == 1;
        // After a quarter turn the old height becomes the width, so the row length is recomputed
        // from h. Otherwise the caller's padded stride is kept.
        EXPECT_EQ(got.GetBytesPerLine(), quarter ? plat::bits::dword_aligned_stride(h) : stride);
        uint32_t x = 0, y = 0;
        got.GetDpi(&x, &y);
        EXPECT_EQ(x, quarter ? 400u : 200u);
        EXPECT_EQ(y, quarter ? 200u : 400u);
        EXPECT_EQ(block->context->page_flags, kPageSet);
        // The block still describes the caller's page; closing leaves it so.
        EXPECT_EQ(block->bits, bytes.bits.data());
        ASSERT_EQ(Q4vaClosePage(block), 1);
        EXPECT_EQ(code(), 0u);
        EXPECT_EQ(block->bits, bytes.bits.data());
        EXPECT_EQ(block->width, static_cast<uint32_t>(w));
      }
}

TEST_F(Pages, SetPageOfTheExampleAndBadBlocks) {
  // Rows of 16 bytes hold 100 pixels, which needs 13 bytes rounded up to a multiple of four.
  std::vector<uint8_t> bits(16 * 200, 0);
  block->bits = bits.data();
  block->width = 100;
  block->height = 200;
  block->bytes_per_line = 16;
  block->rotation = 1;
  block->x_resolution = block->y_resolution = 300;
  block->bits_per_pixel = 1;
  block->source_name[0] = 0;
  ASSERT_EQ(Q4vaSetPage(block), 1);
  // Rotation 1 swaps the sides to 200 by 100. The new row is 200 bits, which is 25 bytes, padded
  // to 28.
  EXPECT_EQ(block->context->page->GetWidth(), 200u);
  EXPECT_EQ(block->context->page->GetHeight(), 100u);
  EXPECT_EQ(block->context->page->GetBytesPerLine(), 28u);
  EXPECT_EQ(block->context->page->GetRotation(), 0u);

  struct Case {
    const char* name;
    std::function<void(PGCTL_LIBRARY&)> spoil;
    uint32_t code;
  } cases[] = {
      {"no bits", [](PGCTL_LIBRARY& b) { b.bits = nullptr; }, 0xC1070057u},
      {"rotation 5", [](PGCTL_LIBRARY& b) { b.rotation = 5; }, 0xC1070057u},
      {"row not words", [](PGCTL_LIBRARY& b) { b.bytes_per_line = 14; }, 0xC1070057u},
      {"no y resolution", [](PGCTL_LIBRARY& b) { b.y_resolution = 0; }, 0xC1070057u},
      {"two bits", [](PGCTL_LIBRARY& b) { b.bits_per_pixel = 2; }, 0xC1070057u},
      {"unterminated source", [](PGCTL_LIBRARY& b) { std::memset(b.source_name, 'x', 64); }, 0xC1070057u},
      {"row too short", [](PGCTL_LIBRARY& b) { b.bytes_per_line = 8; }, 0xC1900057u},
  };
  // Each case spoils a copy of the good block, so every call sees exactly one fault. A short row
  // (8 bytes for 100 pixels) is the only fault with a different code from the rest.
  for (const Case& c : cases) {
    PGCTL_LIBRARY spoilt = *block;
    c.spoil(spoilt);
    EXPECT_EQ(Q4vaSetPage(&spoilt), 0) << c.name;
    EXPECT_EQ(code(), c.code) << c.name;
  }
}

// The three files cover G4 TIFF, a two-page TIFF whose second page must survive, and BMP. All
// start at 200 by 300 dpi, so the swap after a turn can be seen.
TEST_F(Pages, TurnedPagesAreWrittenBackAndReopenTurned) {
  const testkit::Bitmap page = pgtest::drawn_page(200, 60, 40);
  const testkit::Bitmap second = testkit::Bitmap::random(50, 30, 0.5, 8);
  const std::string g4 = env.path("g4.tif"), two = env.path("two.tif"), bmp = env.path("page.bmp");
  ASSERT_TRUE(testkit::write_tiff_file(g4, {{page, 200, 300, COMPRESSION_CCITTFAX4, true, ""}}));
  ASSERT_TRUE(testkit::write_tiff_file(two, {{page, 200, 300, COMPRESSION_NONE, false, ""},
                                             {second, 240, 240, COMPRESSION_PACKBITS, true, "second"}}));
  ASSERT_TRUE(testkit::write_bytes(bmp, testkit::bmp_bytes(page, 200, 300, true)));
  for (const std::string& path : {g4, two, bmp}) {
    ASSERT_EQ(Q4vaOpenPage(block, path.c_str(), nullptr), 1) << path;
    // As alignment does when it found the page turned.
    ASSERT_EQ(block->context->page->Rotate(1), 1);
    // SetParam refreshes the block from the turned page before it is marked and closed.
    pimg_SetParam(block->context->page.get(), block);
    pgctl::mark_page_for_write_back(block->context);
    ASSERT_EQ(Q4vaClosePage(block), 1) << path << " " << std::hex << code();
    // A successful write-back clears its flag.
    EXPECT_EQ(block->context->page_flags & kPageWriteBack, 0u);
    ASSERT_EQ(Q4vaOpenPage(block, path.c_str(), nullptr), 1) << path;
    // Reopening gives the page turned once clockwise, with the resolutions swapped to 300 by 200.
    expect_page(testkit::turned_clockwise(page, 1), 300, 200, path);
    ASSERT_EQ(Q4vaClosePage(block), 1);
  }
  // Rewriting the first page must keep the second page's pixels, resolution and description.
  ASSERT_EQ(testkit::tiff_page_count(two), 2);
  testkit::TiffPage kept;
  ASSERT_TRUE(testkit::read_tiff_page(two, 1, kept));
  EXPECT_EQ(testkit::describe_difference(second, kept.image), "");
  EXPECT_EQ(kept.x_dpi, 240);
  EXPECT_EQ(kept.description, "second");

  // A page set from memory is never written, even when flagged.
  std::vector<uint8_t> bits(8 * 10, 0xFF);
  block->bits = bits.data();
  block->width = 60;
  block->height = 10;
  block->bytes_per_line = 8;
  block->rotation = 0;
  block->x_resolution = block->y_resolution = 200;
  block->bits_per_pixel = 1;
  ASSERT_EQ(Q4vaSetPage(block), 1);
  pgctl::mark_page_for_write_back(block->context);
  const auto before = std::filesystem::directory_iterator(env.dir);
  ASSERT_EQ(Q4vaClosePage(block), 1);
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(env.dir)) files += e.is_regular_file();
  // Only the three files written above may exist. Closing a page that was set from memory and
  // flagged must not create a file.
  EXPECT_EQ(files, 3u);
  (void)before;
}

// Deleting the file and its folder makes the write-back fail. The page must then stay open, so
// that a later close can retry once the folder is back.
TEST_F(Pages, FailedWriteBackKeepsThePage) {
  const testkit::Bitmap page = pgtest::drawn_page(200, 30, 20);
  const std::string folder = env.sb.make_dir("locked");
  const std::string path = folder + "/p.bmp";
  ASSERT_TRUE(testkit::write_bytes(path, testkit::bmp_bytes(page, 200, 200, false)));
  ASSERT_EQ(Q4vaOpenPage(block, path.c_str(), nullptr), 1);
  pgctl::mark_page_for_write_back(block->context);
  ASSERT_EQ(plat::delete_file(path), 0u);
  ASSERT_EQ(::rmdir(folder.c_str()), 0);
  EXPECT_EQ(Q4vaClosePage(block), 0);
  EXPECT_EQ(code(), 0xE1932231u);
  EXPECT_NE(block->context->page, nullptr);
  ASSERT_EQ(plat::make_dirs(folder), 0u);
  // The retry succeeds and writes the file again.
  EXPECT_EQ(Q4vaClosePage(block), 1);
  EXPECT_TRUE(plat::file_exists(path));
}

// A sheet over a dark backing, its content kept clear of the margins.
struct BlackFrames : ::testing::Test {
  pgtest::Env env;
  testkit::Scan scan;
  const std::string scanner = "SOFTWARE\\Korvant\\Quorrel\\Scanner";
  void SetUp() override {
    testkit::ScanPlan plan;
    plan.dpi_x = plan.dpi_y = 200;
    plan.sheet_w_mm = 120;
    plan.sheet_h_mm = 90;
    plan.corner_x_mm = 8;
    plan.corner_y_mm = 12;
    plan.marks = {{10, 4, 30, 6, 0}, {40, 40, 25, 20, 1}, {90, 70, 15, 8, 0}};
    scan = testkit::render_scan(plan);
  }
  // The scan is copied into vm_alloc memory with word-padded rows and wrapped in a 200 dpi page
  // named ScannerA, the source name the settings tests use.
  std::unique_ptr<CImage> page() {
    const testkit::PackedImage p = scan.image.to_byte_order(plat::bits::dword_aligned_stride(scan.image.width()));
    auto* bits = static_cast<uint8_t*>(vm_alloc(p.bits.size()));
    std::memcpy(bits, p.bits.data(), p.bits.size());
    auto img = std::make_unique<CImage>(bits, p.width, static_cast<uint32_t>(p.stride), p.height, 200, 200, 0, 0, 0, 1);
    img->SetSourceName("ScannerA");
    return img;
  }
  static testkit::Bitmap pixels(const CImage& c) {
    return testkit::Bitmap::from_byte_order(c.GetBits(), c.GetBytesPerLine(), static_cast<int>(c.GetWidth()),
                                            static_cast<int>(c.GetHeight()));
  }
  // Black pixels outside the sheet (a dot of slack on each side).
  size_t black_outside(const testkit::Bitmap& b) const {
    const testkit::PointD c = scan.corner();
    // One dot of slack on each side keeps the edge rounding of the corner and sheet size from
    // counting as frame.
    const int x0 = static_cast<int>(c.x) - 1, y0 = static_cast<int>(c.y) - 1;
    const int x1 = static_cast<int>(c.x + scan.sheet_width_dots()) + 1;
    const int y1 = static_cast<int>(c.y + scan.sheet_height_dots()) + 1;
    size_t n = 0;
    for (int y = 0; y < b.height(); ++y)
      for (int x = 0; x < b.width(); ++x)
        if (b.get(x, y) && (x < x0 || x > x1 || y < y0 || y > y1)) ++n;
    return n;
  }
  // Whether the sheet's inside, `inset` dots from its edges, is as drawn.
  bool inside_unchanged(const testkit::Bitmap& b, int inset) const {
    const testkit::PointD c = scan.corner();
    // Only pixels more than `inset` dots inside the sheet are compared with the original scan, so
    // clearing near the edges is allowed.
    for (int y = static_cast<int>(c.y) + inset; y < static_cast<int>(c.y + scan.sheet_height_dots()) - inset; ++y)
      for (int x = static_cast<int>(c.x) + inset; x < static_cast<int>(c.x + scan.sheet_width_dots()) - inset; ++x)
        if (b.get(x, y) != scan.image.get(x, y)) return false;
    return true;
  }
};

TEST_F(BlackFrames, ClearedWithoutSettings) {
  auto img = page();
  // More than 1000 black dots outside the sheet proves there is a frame to clear before the call.
  ASSERT_GT(black_outside(pixels(*img)), 1000u);
  ASSERT_EQ(pimg_BGclear(img.get()), 1);
  const testkit::Bitmap after = pixels(*img);
  EXPECT_EQ(black_outside(after), 0u);
  EXPECT_TRUE(inside_unchanged(after, 12));
  after.write_png(env.path("cleared.png"));
}

// The source key's 0 overrides the scanner-wide 1, so clearing is off and the page must come back
// unchanged.
TEST_F(BlackFrames, ZeroUnderTheSourceWinsOverScanner) {
  env.sb.set_dword(HKEY_LOCAL_MACHINE, scanner, "BlackFrame", 1);
  env.sb.set_dword(HKEY_LOCAL_MACHINE, scanner + "\\ScannerA", "BlackFrame", 0);
  auto img = page();
  ASSERT_EQ(pimg_BGclear(img.get()), 1);
  EXPECT_EQ(testkit::describe_difference(scan.image, pixels(*img)), "");
}

TEST_F(BlackFrames, MarginsComeFromTheSourceFirst) {
  // The source's top margin reaches into the sheet's first mark; the
  // scanner-wide one would not.
  const int mark_bottom = static_cast<int>(scan.page_point(10, 10).y);
  env.sb.set_dword(HKEY_LOCAL_MACHINE, scanner, "TopDisableLines", 5);
  env.sb.set_dword(HKEY_LOCAL_MACHINE, scanner + "\\ScannerA", "TopDisableLines",
                   static_cast<uint32_t>(mark_bottom + 2));
  auto img = page();
  ASSERT_EQ(pimg_BGclear(img.get()), 1);
  const testkit::Bitmap after = pixels(*img);
  EXPECT_EQ(black_outside(after), 0u);
  const testkit::PointD in_mark = scan.page_point(20, 7);
  EXPECT_TRUE(scan.image.get(static_cast<int>(in_mark.x), static_cast<int>(in_mark.y)));
  // A point inside the first mark was black before and is white after, so the source's larger
  // margin was the one used.
  EXPECT_FALSE(after.get(static_cast<int>(in_mark.x), static_cast<int>(in_mark.y)));
  // Below the margin the sheet is as drawn.
  const testkit::PointD low = scan.page_point(50, 50);
  EXPECT_EQ(after.get(static_cast<int>(low.x), static_cast<int>(low.y)),
            scan.image.get(static_cast<int>(low.x), static_cast<int>(low.y)));
}

}  // namespace
