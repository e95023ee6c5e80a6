// The page image object: checks at construction, resolution rules, byte
// order swaps and turns against a naive reference.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "control/image/cimage.h"
#include "control/image/pgframe.h"
#include "control/image/pimg.h"
#include "platform/bitimage.h"
#include "platform/memory.h"
#include "testkit/bitdraw.h"

namespace {

namespace pb = plat::bits;

// A page in a vm block from a Bitmap, rows of whole 32-bit words.
CImage make_page(const testkit::Bitmap& b, uint32_t xdpi, uint32_t ydpi, uint32_t rotation = 0) {
  // Rows are rounded up to whole 32-bit words: width 70 needs 3 words, so 12 bytes.
  const size_t stride = pb::dword_aligned_stride(b.width());
  const testkit::PackedImage p = b.to_byte_order(stride);
  // The bits go in a vm block, the same kind of block pimg_ReadImageFile hands to a page.
  auto* bits = static_cast<uint8_t*>(vm_alloc(p.bits.size()));
  std::memcpy(bits, p.bits.data(), p.bits.size());
  return CImage(bits, static_cast<uint32_t>(b.width()), static_cast<uint32_t>(stride),
                static_cast<uint32_t>(b.height()), xdpi, ydpi, 0, 0, rotation, 1);
}

testkit::Bitmap pixels(const CImage& page) {
  return testkit::Bitmap::from_byte_order(page.GetBits(), page.GetBytesPerLine(),
                                          static_cast<int>(page.GetWidth()), static_cast<int>(page.GetHeight()));
}

TEST(CImage, ConstructionChecksItsFields) {
  uint8_t* bits = static_cast<uint8_t*>(vm_alloc(64));
  struct Case {
    const char* name;
    uint8_t* bits;
    uint32_t w, bpl, h, xr, yr, xd, yd, bpp;
  } bad[] = {
      {"no bits", nullptr, 8, 4, 4, 200, 200, 0, 0, 1},   {"no width", bits, 0, 4, 4, 200, 200, 0, 0, 1},
      {"no height", bits, 8, 4, 0, 200, 200, 0, 0, 1},    {"row too short", bits, 33, 4, 4, 200, 200, 0, 0, 1},
      {"row not words", bits, 8, 6, 4, 200, 200, 0, 0, 1}, {"no x", bits, 8, 4, 4, 0, 200, 0, 0, 1},
      {"no y", bits, 8, 4, 4, 200, 0, 0, 0, 1},           {"two bits", bits, 8, 4, 4, 200, 200, 0, 0, 2},
  };
  for (const Case& c : bad) {
    try {
      CImage page(c.bits, c.w, c.bpl, c.h, c.xr, c.yr, c.xd, c.yd, 0, c.bpp);
      // Reaching this line means the constructor accepted a bad field set.
      ADD_FAILURE() << c.name;
    } catch (const pgctl::Failure& f) {
      EXPECT_EQ(f.code, 0x01900057u) << c.name;
    }
  }
  // Densities stand in for resolutions.
  CImage page(bits, 32, 4, 16, 0, 0, 7874, 11811, 0, 1);
  uint32_t x = 0, y = 0;
  page.GetDpi(&x, &y);
  EXPECT_EQ(x, 200u);
  EXPECT_EQ(y, 300u);
  EXPECT_EQ(page.GetDensityX(), 7874u);
  EXPECT_EQ(page.GetByteOrder(), 1u);
  EXPECT_EQ(page.SetSourceName(nullptr), 0);
  // A null source name is refused with the plain number 87, not a module code.
  EXPECT_EQ(pgctl::last_code(), 87u);
}

TEST(CImage, FromAMatcherRecordAndCopied) {
  const testkit::Bitmap b = testkit::Bitmap::random(40, 12, 0.3, 4);
  // 40 dots fill 2 words, so the stride is 8.
  testkit::PackedImage p = b.to_byte_order(8);
  TRW_IMAGE rec{p.bits.data(), 40, 12, 8, 300, 200};
  CImage page(&rec, 2, 1);
  EXPECT_NE(page.GetBits(), p.bits.data());  // the bits are copied
  EXPECT_EQ(pixels(page), b);
  EXPECT_EQ(page.GetRotation(), 2u);
  const CImage copy(page);
  EXPECT_NE(copy.GetBits(), page.GetBits());
  EXPECT_EQ(pixels(copy), b);
  TRW_IMAGE back{};
  ASSERT_EQ(pimg_SetTrwImage(&copy, &back), 1);
  EXPECT_EQ(back.bits, copy.GetBits());
  EXPECT_EQ(back.width, 40);
  EXPECT_EQ(back.bytes, 8);
  EXPECT_EQ(back.xdpi, 300u);
  EXPECT_EQ(back.ydpi, 200u);
  // The loop runs twice: once with a null record and once with a record whose xdpi is 0. Both must
  // raise 0x01910057.
  for (const TRW_IMAGE* bad : {static_cast<const TRW_IMAGE*>(nullptr), static_cast<const TRW_IMAGE*>(&back)}) {
    TRW_IMAGE broken = back;
    broken.xdpi = 0;
    try {
      CImage none(bad ? &broken : nullptr, 0, 1);
      ADD_FAILURE();
    } catch (const pgctl::Failure& f) {
      EXPECT_EQ(f.code, 0x01910057u);
    }
  }
}

TEST(CImage, ResolutionRulesRoundHalfUp) {
  struct Case {
    uint32_t dpi, density_from_dpi;
  } cases[] = {{200, 7874}, {300, 11811}, {400, 15748}, {600, 23622}, {120, 4724}};
  for (const Case& c : cases) {
    CImage page = make_page(testkit::Bitmap(8, 8), c.dpi, c.dpi);
    EXPECT_EQ(page.GetDensityX(), c.density_from_dpi) << c.dpi;
  }
  // 11811 dots per metre: 299.9994 dpi, which rounds to 300; 5905 gives 149.987.
  uint8_t* bits = static_cast<uint8_t*>(vm_alloc(32));
  CImage page(bits, 8, 4, 8, 0, 0, 11811, 5905, 0, 1);
  uint32_t x = 0, y = 0;
  page.GetDpi(&x, &y);
  EXPECT_EQ(x, 300u);
  EXPECT_EQ(y, 150u);
}

TEST(CImage, SwapThroughEveryOrderGivesBackTheBytes) {
  const testkit::Bitmap b = testkit::Bitmap::random(70, 9, 0.4, 11);
  CImage page = make_page(b, 200, 200);
  const std::vector<uint8_t> original(page.GetBits(), page.GetBits() + page.GetBitsSize());
  // The path goes between every pair of orders, including a swap to the order the page already has
  // (2,2 and 4,4). It ends at 1, the starting order, so the final memcmp can compare the bytes
  // with the original.
  const uint32_t path[] = {2, 4, 1, 4, 2, 1, 2, 2, 4, 4, 1};
  for (uint32_t order : path) {
    ASSERT_EQ(page.Swap(order), 1);
    EXPECT_EQ(page.GetByteOrder(), order);
    for (int y = 0; y < b.height(); ++y)
      for (int x = 0; x < b.width(); ++x) {
        // Each order is read with its own accessor, so the pixels must agree with the Bitmap in
        // every order.
        const bool v = order == 1   ? pb::get_b(page.GetBits(), page.GetBytesPerLine(), x, y)
                       : order == 2 ? pb::get_d(page.GetBits(), page.GetBytesPerLine(), x, y)
                                    : pb::get_w(page.GetBits(), page.GetBytesPerLine(), x, y);
        ASSERT_EQ(v, b.get(x, y)) << order << " " << x << "," << y;
      }
  }
  EXPECT_EQ(0, std::memcmp(original.data(), page.GetBits(), original.size()));
  // 3 is not a byte order, and Swap answers 0 for it.
  EXPECT_EQ(page.Swap(3), 0);
}

TEST(CImage, TurnsMatchTheReference) {
  // The sizes sit around the 32-bit word edge (31, 32, 33), where the row padding changes.
  for (int w : {1, 31, 32, 33, 100})
    for (int h : {1, 31, 32, 33, 100})
      for (uint32_t n : {1u, 2u, 3u}) {
        // The seed depends on size and turn, so each case gets a different image that is the same
        // on every run.
        const testkit::Bitmap b = testkit::Bitmap::random(w, h, 0.35, static_cast<uint32_t>(w * 131 + h * 7 + n));
        CImage page = make_page(b, 200, 400, 1);
        page.Swap(4);  // the turn restores the order it found
        ASSERT_EQ(page.Rotate(n), 1);
        EXPECT_EQ(page.GetByteOrder(), 4u);
        page.Swap(1);
        const testkit::Bitmap want = testkit::turned_clockwise(b, static_cast<int>(n));
        ASSERT_EQ(testkit::describe_difference(want, pixels(page)), "") << w << "x" << h << " n=" << n;
        // Rotation accumulates modulo 4: starting at 1, a turn of n = 3 gives 0.
        EXPECT_EQ(page.GetRotation(), (1 + n) % 4);
        EXPECT_EQ(page.GetBytesPerLine(), pb::dword_aligned_stride(want.width()));
        uint32_t x = 0, y = 0;
        page.GetDpi(&x, &y);
        // The page is 200 × 400 dpi; a quarter turn either way swaps the two, while a half turn
        // keeps them.
        EXPECT_EQ(x, n == 2 ? 200u : 400u);
        EXPECT_EQ(y, n == 2 ? 400u : 200u);
      }
}

TEST(CImage, HalfTurnKeepsTheUnusedBitsAtTheRowEnd) {
  testkit::Bitmap b(33, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 33; ++x) b.set(x, y);
  CImage page = make_page(b, 200, 200);
  ASSERT_EQ(page.Rotate(2), 1);
  for (uint32_t y = 0; y < 3; ++y) {
    const uint8_t* row = page.GetBits() + y * page.GetBytesPerLine();
    // Dot 32 is the first bit of byte 4, so after the half turn it must still be there, with the
    // padding still after it.
    EXPECT_EQ(row[4], 0x80) << y;  // pixel 32 black, the 31 unused bits after it white
    EXPECT_EQ(row[5] | row[6] | row[7], 0) << y;
  }
  // A turn of 4 is refused with 0, while a turn of 0 is accepted with 1.
  EXPECT_EQ(page.Rotate(4), 0);
  EXPECT_EQ(page.Rotate(0), 1);
}

}  // namespace
