// The PBM codec of trw-image: a hand-written file, a round trip and refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/trw-image/pbm.h"

namespace {

// The header has a comment line between magic and size. Each 9-pixel row is 2 bytes in the file
// and is stored as 4, so `bits` holds 2 × 4 bytes. The second byte of each row keeps only its top
// bit, pixel 8: 0x80 stays and 0x7f becomes 0.
TEST(Pbm, ReadsAHandWrittenFile) {
  const std::string file = std::string("P4\n# made by hand\n9 2\n") + "\xff\x80\x55\x7f";
  trwimage::Pbm pbm;
  std::string error;
  ASSERT_TRUE(trwimage::parse_pbm(reinterpret_cast<const uint8_t*>(file.data()), file.size(), pbm, error)) << error;
  EXPECT_EQ(pbm.width, 9);
  EXPECT_EQ(pbm.height, 2);
  EXPECT_EQ(pbm.bytes, 4);
  const std::vector<uint8_t> want = {0xff, 0x80, 0, 0, 0x55, 0x00, 0, 0};  // bits past the width cleared
  EXPECT_EQ(pbm.bits, want);

  // Encoding writes each row back as its 2 file bytes, without the padding and without the
  // comment.
  const auto bytes = trwimage::encode_pbm(pbm.bits.data(), pbm.width, pbm.height, pbm.bytes);
  const std::string expected = std::string("P4\n9 2\n") + "\xff\x80\x55" + std::string(1, '\0');
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
}

TEST(Pbm, RefusesWhatItCannotRead) {
  // Refused inputs: a plain P1 file, a zero width, a width of 9000, too few data bytes, a cut-off
  // header and a non-numeric size. Each must also set an error.
  const char* bad[] = {"P1\n2 2\n0101", "P4\n0 5\n", "P4\n9000 1\n", "P4\n8 2\n\x01", "P4\n8", "P4 x 2\n"};
  for (const char* b : bad) {
    trwimage::Pbm pbm;
    std::string error;
    EXPECT_FALSE(trwimage::parse_pbm(reinterpret_cast<const uint8_t*>(b), std::string(b).size(), pbm, error)) << b;
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
