// The clean-up stand-in's session rules; what its deskew and despeckle do
// to forms is tested through the editor's image control.
#include <gtest/gtest.h>

#include <vector>

#include "outside/CLEANSCAN/cleanscan.h"

namespace {

TEST(Cleanscan, CallsNeedASessionAndSaneArguments) {
  std::vector<uint8_t> bits(4 * 32, 0);
  CLEANSCAN_RESULT r{};
  EXPECT_EQ(call_DeSpeck(bits.data(), 32, 32, 1, 200, 200, &r, 0), kCsNotStarted);
  ASSERT_EQ(call_init_SF(nullptr), 0);
  EXPECT_EQ(call_DeSpeck(bits.data(), 32, 32, 2, 200, 200, &r, 0), kCsBadArgument);
  EXPECT_EQ(call_DeSkew(bits.data(), 32, 32, 1, 0, 200, &r, 0), kCsBadArgument);
  // A blank page comes back unchanged and done.
  ASSERT_EQ(call_DeSkew(bits.data(), 32, 32, 1, 200, 200, &r, 1), 0);
  EXPECT_EQ(r.done, 1);
  EXPECT_EQ(r.width, 32);
  EXPECT_EQ(r.height, 32);
  ASSERT_NE(r.bits, nullptr);
  EXPECT_NE(r.bits, bits.data());
  for (size_t i = 0; i < bits.size(); ++i) EXPECT_EQ(r.bits[i], 0);
  EXPECT_EQ(call_term_SF(), 0);
}

}  // namespace
