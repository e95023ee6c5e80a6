// Little- and big-endian field access with bounds.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/bytes.h"

namespace {

// put_le32 stores 0x11223344 low byte first (44 33 22 11) and put_be16 stores 0xA1B2 high byte
// first (A1 B2). Reading the same bytes in the other order gives 0x44332211, and bytes 2 and 3 (22
// 11) read little-endian give 0x1122.
TEST(Bytes, RawFormsRoundTripAgainstFixture) {
  uint8_t b[8] = {};
  plat::put_le32(b, 0x11223344);
  plat::put_be16(b + 4, 0xA1B2);
  const uint8_t fixture[8] = {0x44, 0x33, 0x22, 0x11, 0xA1, 0xB2, 0, 0};
  EXPECT_EQ(0, std::memcmp(b, fixture, 8));
  EXPECT_EQ(0x11223344u, plat::get_le32(b));
  EXPECT_EQ(0x1122u, plat::get_le16(b + 2));
  EXPECT_EQ(0xA1B2u, plat::get_be16(b + 4));
  EXPECT_EQ(0x44332211u, plat::get_be32(b));
}

TEST(Bytes, ReaderStopsAtTheEnd) {
  const uint8_t data[5] = {1, 0, 2, 0, 0xFF};
  plat::ByteReader r(data, sizeof data);
  uint16_t a = 0, b = 0;
  uint32_t c = 7;
  EXPECT_TRUE(r.le16(a));
  EXPECT_TRUE(r.le16(b));
  // The two le16 reads took four of the five bytes, so le32 finds one left, fails, and leaves c at
  // 7.
  EXPECT_FALSE(r.le32(c));  // one byte left
  EXPECT_EQ(7u, c);
  EXPECT_FALSE(r.ok());
  uint8_t d = 0;
  EXPECT_FALSE(r.u8(d));  // a failed reader stays failed
  EXPECT_EQ(1, a);
  EXPECT_EQ(2, b);
  plat::ByteReader s(data, sizeof data);
  // Seeking to 5, the end itself, is allowed; 6 is past it.
  EXPECT_FALSE(s.seek(6));
  EXPECT_TRUE(plat::ByteReader(data, 5).seek(5));
}

TEST(Bytes, WriterAppendsAndAligns) {
  plat::ByteWriter w;
  w.u8(1);
  w.be32(0x01020304);
  // Five bytes are written so far, so align(8) pads three zeros and le16 lands at offset 8 as EF
  // BE.
  w.align(8);
  w.le16(0xBEEF);
  const std::vector<uint8_t> want = {1, 1, 2, 3, 4, 0, 0, 0, 0xEF, 0xBE};
  EXPECT_EQ(want, w.bytes());
}

}  // namespace
