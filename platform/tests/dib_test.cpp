// The 40-byte bitmap info header: its stored bytes and the round trip.
#include <gtest/gtest.h>

#include <vector>

#include "platform/dib.h"

namespace {

// The image is 1654 one-bit pixels wide, which is 52 32-bit groups or 208 bytes a row, so
// biSizeImage is 208 × 2339 = 486512. The negative biYPelsPerMeter checks that a signed field
// survives the round trip.
BITMAPINFOHEADER sample_header() {
  BITMAPINFOHEADER h;
  h.biSize = 40;
  h.biWidth = 1654;
  h.biHeight = 2339;
  h.biPlanes = 1;
  h.biBitCount = 1;
  h.biSizeImage = 208 * 2339;
  h.biXPelsPerMeter = 7874;
  h.biYPelsPerMeter = -2;
  h.biClrUsed = 2;
  h.biClrImportant = 0;
  return h;
}

TEST(BitmapInfoHeader, StoredBytesMatchTheFixture) {
  // Each field is little-endian: 1654 is 76 06, 2339 is 23 09, 486512 is 70 6C 07, 7874 is C2 1E,
  // and -2 is FE FF FF FF.
  const std::vector<uint8_t> fixture = {
      0x28, 0, 0, 0,  0x76, 0x06, 0, 0,  0x23, 0x09, 0, 0,  1, 0,  1, 0,  0, 0, 0, 0,
      0x70, 0x6C, 0x07, 0,  0xC2, 0x1E, 0, 0,  0xFE, 0xFF, 0xFF, 0xFF,  2, 0, 0, 0,  0, 0, 0, 0};
  ASSERT_EQ(fixture.size(), plat::kBitmapInfoHeaderSize);
  // The buffer is prefilled with 0xAA, so any byte the writer skips shows up as a mismatch.
  std::vector<uint8_t> out(40, 0xAA);
  plat::write_bitmap_info_header(sample_header(), out.data());
  EXPECT_EQ(fixture, out);

  plat::ByteReader r(fixture.data(), fixture.size());
  BITMAPINFOHEADER back;
  ASSERT_TRUE(plat::read_bitmap_info_header(r, back));
  EXPECT_EQ(r.pos(), 40u);
  std::vector<uint8_t> again(40);
  plat::write_bitmap_info_header(back, again.data());
  EXPECT_EQ(fixture, again);
  EXPECT_EQ(back.biYPelsPerMeter, -2);
}

TEST(BitmapInfoHeader, ShortInputLeavesTheHeaderAlone) {
  // The 39 bytes are one short of the header, so the read fails and h keeps its old width instead
  // of being partly filled.
  std::vector<uint8_t> bytes(39, 1);
  plat::ByteReader r(bytes.data(), bytes.size());
  BITMAPINFOHEADER h = sample_header();
  EXPECT_FALSE(plat::read_bitmap_info_header(r, h));
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(h.biWidth, 1654);
}

}  // namespace
