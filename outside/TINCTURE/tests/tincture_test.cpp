// The palette stand-in: grey levels from white to black, owned until the
// last end call.
#include <gtest/gtest.h>

#include "outside/TINCTURE/tincture.h"

namespace {

TEST(Tincture, GreyLevelsFromWhiteToBlack) {
  TcStartup();
  HPALETTE two = nullptr, three = nullptr;
  uint8_t work[kTcWorkSize];
  ASSERT_EQ(TcMakeGreyPalette(&two, 2, work), 1u);
  ASSERT_EQ(TcMakeGreyPalette(&three, 3, nullptr), 1u);
  EXPECT_EQ(two->count, 2u);
  EXPECT_EQ(two->entries[0].rgbRed, 255);
  EXPECT_EQ(two->entries[1].rgbRed, 0);
  EXPECT_EQ(three->entries[1].rgbGreen, 128);
  HPALETTE bad = two;
  EXPECT_EQ(TcMakeGreyPalette(&bad, 1, work), 0u);
  EXPECT_EQ(bad, nullptr);
  TcShutdown();
  // Outside a start and its end there are no palettes.
  EXPECT_EQ(TcMakeGreyPalette(&bad, 2, work), 0u);
  TcShutdown();  // an end without a start changes nothing
}

}  // namespace
