// The image pre-processing stand-in: cleaning a box of a rendered page in
// place, and nothing outside it.
#include <gtest/gtest.h>

#include "outside/PREPIXEL/prepixel.h"
#include "testkit/bitdraw.h"
#include "testkit/fielddraw.h"

namespace {

using testkit::Bitmap;

// A page of random dots with a white field area; the field holds rendered
// OCR-B digits. Cleaning calls get the field's box.
struct Page {
  // Random dots at density 0.2 with seed 7, so every Page has the same pixels.
  Bitmap page;
  IPP_BOX box{};
  Bitmap field;  // the digits alone, at the box's corner

  // The page is 60 pixels wider and 40 higher than the field, so the box at (30, 20) leaves dotted
  // margins of 30 and 20 pixels around it.
  Page() {
    testkit::FieldStyle s;
    s.font = testkit::Font::OcrB;
    s.points = 11;
    s.dpi = 240;
    field = testkit::draw_field(U"3057169", s).image;
    page = Bitmap::random(field.width() + 60, field.height() + 40, 0.2, 7);
    box = {30, 20, 30 + field.width() - 1, 20 + field.height() - 1};
    // White pixels are copied too, so dots that fell inside the box are wiped and only the digits
    // remain there.
    for (int y = 0; y < field.height(); ++y)
      for (int x = 0; x < field.width(); ++x) page.set(box.left + x, box.top + y, field.get(x, y));
  }
  // Runs `call` on the page in byte order and reads it back.
  template <class Call>
  int run(Call call) {
    // The page is packed before the call and unpacked after it, so changes the entry makes in
    // place show in `page`.
    testkit::PackedImage b = page.to_byte_order();
    TRW_IMAGE img{b.bits.data(), page.width(), page.height(), static_cast<int32_t>(b.stride), 240, 240};
    const int rc = call(&img);
    page = Bitmap::from_byte_order(b.bits.data(), b.stride, page.width(), page.height());
    return rc;
  }
};

TEST(Prepixel, NoiseCutRemovesSpecksUpToItsSizesAndKeepsEveryStroke) {
  Page p;
  const Bitmap before = p.page;
  Bitmap expected = p.page;
  // Specks in the field's white: kept when larger than 3 × 3.
  struct Speck {
    int x, y, w, h;
    bool removed;
  } specks[] = {{2, 2, 1, 1, true}, {5, p.field.height() - 4, 3, 2, true}, {p.field.width() - 6, 3, 3, 3, true},
                {p.field.width() - 6, p.field.height() - 6, 4, 2, false}};
  for (const Speck& s : specks) {
    p.page.fill_rect(p.box.left + s.x, p.box.top + s.y, p.box.left + s.x + s.w - 1, p.box.top + s.y + s.h - 1);
    // `expected` was copied before the specks were drawn, so only the kept ones are added to it.
    if (!s.removed)
      expected.fill_rect(p.box.left + s.x, p.box.top + s.y, p.box.left + s.x + s.w - 1,
                         p.box.top + s.y + s.h - 1);
  }
  // A speck astride the box's edge is not wholly inside it and stays.
  p.page.fill_rect(p.box.left - 1, p.box.top + 10, p.box.left, p.box.top + 11);
  // The walk from the speck's inside column finds a black neighbour past the box, so the component
  // counts as reaching out.
  expected.fill_rect(p.box.left - 1, p.box.top + 10, p.box.left, p.box.top + 11);
  ASSERT_EQ(p.run([&](TRW_IMAGE* img) { return IPP_img_noisecut(img, &p.box, 3, 3); }), 0);
  EXPECT_EQ(p.page, expected) << testkit::describe_difference(expected, p.page);
  // Sizes of 0 remove nothing.
  Page q;
  // An x_size of 0 returns before any pixel is read.
  ASSERT_EQ(q.run([&](TRW_IMAGE* img) { return IPP_img_noisecut(img, &q.box, 0, 3); }), 0);
  // A fresh Page is a valid reference because its dots come from a fixed seed.
  EXPECT_EQ(q.page, Page().page);
  (void)before;
}

TEST(Prepixel, FvlCutRemovesRuleRemnantsAcrossTheFieldAndKeepsTheCharacters) {
  struct Case {
    const char* name;
    double share;  // of the box's side the line spans
    bool across;   // true: horizontal
    bool removed;
  } cases[] = {{"full underline", 1.0, true, true},     {"90 % underline", 0.9, true, true},
               {"85 % underline", 0.85, true, false},   {"full side rule", 1.0, false, true},
               {"half side rule", 0.5, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page p;
    Bitmap expected = p.page;
    const int w = p.box.right - p.box.left + 1, h = p.box.bottom - p.box.top + 1;
    auto draw = [&](Bitmap& b) {
      if (c.across) {
        // Adding 0.999 rounds up: a width of 101 gives 90.9, then 91, and 91 × 10 = 910 ≥ 909,
        // where 90 would fall short.
        const int len = static_cast<int>(w * c.share + 0.999);
        // Each of the two rows is its own run, and both must be cleared for the page to match.
        b.fill_rect(p.box.left, p.box.bottom - 1, p.box.left + len - 1, p.box.bottom);  // two rows thick
      } else {
        const int len = static_cast<int>(h * c.share + 0.999);
        b.fill_rect(p.box.left + 1, p.box.top, p.box.left + 1, p.box.top + len - 1);
      }
    };
    draw(p.page);
    // Lines that must survive are drawn into `expected` too.
    if (!c.removed) draw(expected);
    ASSERT_EQ(p.run([&](TRW_IMAGE* img) { return IPP_img_fvlcut(img, &p.box); }), 0);
    EXPECT_EQ(p.page, expected) << testkit::describe_difference(expected, p.page);
  }
}

TEST(Prepixel, SmoothingModesDoWhatTheHeaderSays) {
  struct Case {
    const char* name;
    uint32_t mode;
    std::vector<std::string> in, out;
    // These are the expected x_size and y_size: 1 for modes 0 and 2, which write them, and 0 for
    // mode 1, which leaves the zeros the block starts with.
    uint32_t sizes;
  } cases[] = {
      {"mode 0: lone pixel and hole",
       0,
       {"........", ".#......", "........", "...###..", "...#.#..", "...###..", "........"},
       {"........", "........", "........", "...###..", "...###..", "...###..", "........"},
       1},
      {"mode 0 keeps two touching pixels",
       0,
       {"......", ".##...", "......"},
       {"......", ".##...", "......"},
       1},
      {"mode 1: majority trims a spur and fills a notch",
       1,
       {"..........", ".#####....", ".#####....", ".######...", ".####.....", ".#####....", ".........."},
       {"..........", "..###.....", ".#####....", ".#####....", ".#####....", "..###.....", ".........."},
       0},
      {"mode 2: speck gone before the majority",
       2,
       {"........", "......#.", ".####...", ".####...", ".####...", "........"},
       {"........", "........", "..##....", ".####...", "..##....", "........"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap in = Bitmap::from_text(c.in);
    testkit::PackedImage b = in.to_byte_order();
    TRW_IMAGE img{b.bits.data(), in.width(), in.height(), static_cast<int32_t>(b.stride), 240, 240};
    // The box is the whole image, so neighbours beyond it are outside the image and read as white;
    // in mode 1 the corner (1, 1) thus counts 3 black neighbours plus itself, 4 < 5, and turns
    // white.
    IPP_BOX box{0, 0, in.width() - 1, in.height() - 1};
    IPP_SMOOTH block{0, c.mode, 0, 0};
    ASSERT_EQ(IPP_img_smooth(&img, &box, &block), 0);
    const Bitmap out = Bitmap::from_byte_order(b.bits.data(), b.stride, in.width(), in.height());
    const Bitmap want = Bitmap::from_text(c.out);
    EXPECT_EQ(out, want) << testkit::describe_difference(want, out);
    EXPECT_EQ(block.x_size, c.sizes);
    EXPECT_EQ(block.y_size, c.sizes);
    // No mode writes the first word.
    EXPECT_EQ(block.value, 0u);
  }
}

TEST(Prepixel, NothingOutsideTheBoxChanges) {
  // Every entry on a box inside a page of random dots: the whole page
  // outside the box is compared.
  for (int entry = 0; entry < 5; ++entry) {
    // Entries 0 to 2 smooth in modes 0, 1 and 2, entry 3 cuts noise up to 6 × 6, and entry 4 cuts
    // lines.
    SCOPED_TRACE(entry);
    Bitmap page = Bitmap::random(90, 50, 0.45, 11 + entry);
    testkit::PackedImage b = page.to_byte_order();
    TRW_IMAGE img{b.bits.data(), page.width(), page.height(), static_cast<int32_t>(b.stride), 240, 240};
    IPP_BOX box{13, 9, 70, 33};
    IPP_SMOOTH block{0, static_cast<uint32_t>(entry % 3), 0, 0};
    const int rc = entry < 3 ? IPP_img_smooth(&img, &box, &block)
                   : entry == 3 ? IPP_img_noisecut(&img, &box, 6, 6)
                                : IPP_img_fvlcut(&img, &box);
    ASSERT_EQ(rc, 0);
    const Bitmap out = Bitmap::from_byte_order(b.bits.data(), b.stride, page.width(), page.height());
    bool inside_changed = false;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x) {
        const bool inside = x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
        if (!inside) {
          ASSERT_EQ(out.get(x, y), page.get(x, y)) << x << "," << y;
        } else if (out.get(x, y) != page.get(x, y)) {
          inside_changed = true;
        }
      }
    // Dots at 0.45 need not form a run of 90 % of the box's 58-pixel width or 25-pixel height, so
    // the line cut is only held to leaving the outside alone.
    if (entry != 4) {
      EXPECT_TRUE(inside_changed);
    }
  }
}

TEST(Prepixel, BadRecordsAndBoxesAnswerMinusOneAndChangeNothing) {
  Bitmap page = Bitmap::random(40, 20, 0.3, 3);
  testkit::PackedImage b = page.to_byte_order();
  // This copy of the packed bits is compared at the end to show that no rejected call wrote
  // anything.
  const testkit::PackedImage kept = b;
  TRW_IMAGE img{b.bits.data(), page.width(), page.height(), static_cast<int32_t>(b.stride), 240, 240};
  IPP_SMOOTH block{0, 0, 0, 0};
  IPP_BOX good{0, 0, 39, 19};
  struct Case {
    const char* name;
    TRW_IMAGE image;
    // In 'rows too short', a stride of 4 bytes is given where 40 one-bit pixels need 5; the last
    // two boxes clip to nothing, for example left 40 against a clipped right of 39.
    IPP_BOX box;
  } cases[] = {
      {"no bits", {nullptr, 40, 20, static_cast<int32_t>(b.stride), 240, 240}, good},
      {"rows too short", {b.bits.data(), 40, 20, 4, 240, 240}, good},
      {"no width", {b.bits.data(), 0, 20, static_cast<int32_t>(b.stride), 240, 240}, good},
      {"reversed box", img, {30, 0, 10, 19}},
      {"box right of the image", img, {40, 0, 60, 19}},
      {"box above the image", img, {0, -9, 39, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // These are copies because the entries take non-const pointers.
    TRW_IMAGE i = c.image;
    IPP_BOX x = c.box;
    EXPECT_EQ(IPP_img_fvlcut(&i, &x), kIppBadRecord);
    EXPECT_EQ(IPP_img_noisecut(&i, &x, 3, 3), kIppBadRecord);
    EXPECT_EQ(IPP_img_smooth(&i, &x, &block), kIppBadRecord);
  }
  EXPECT_EQ(IPP_img_fvlcut(nullptr, &good), kIppBadRecord);
  EXPECT_EQ(IPP_img_noisecut(&img, nullptr, 3, 3), kIppBadRecord);
  EXPECT_EQ(IPP_img_smooth(&img, &good, nullptr), kIppBadRecord);
  block.mode = 3;
  EXPECT_EQ(IPP_img_smooth(&img, &good, &block), kIppBadRecord);
  EXPECT_EQ(b.bits, kept.bits);
  // A box partly outside is clipped to the image.
  IPP_BOX wide{-5, -5, 100, 100};
  block.mode = 0;
  // The box is clipped to 0..39 by 0..19, the whole image, and the call succeeds.
  EXPECT_EQ(IPP_img_smooth(&img, &wide, &block), 0);
}

}  // namespace
