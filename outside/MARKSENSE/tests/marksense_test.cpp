// The mark library stand-in: its records and its judging of mark boxes.
#include <gtest/gtest.h>

#include "outside/MARKSENSE/marksense.h"

namespace {

TEST(Marksense, RecordsKeepTheirFieldOrder) {
  TRW_MRKRECT rect{};
  EXPECT_EQ(reinterpret_cast<uint8_t*>(&rect.value) - reinterpret_cast<uint8_t*>(&rect), 26);
  TRW_MRKINFO info{};
  EXPECT_EQ(info.result, 0u);
  EXPECT_LT(offsetof(TRW_MRKINFO, rects), offsetof(TRW_MRKINFO, markform1));
}

TEST(Marksense, AnEmptyListIsRefused) {
  EXPECT_TRUE(TRW_FAILED(trw_chkovrmrks(nullptr, nullptr, nullptr, nullptr, 0)));
}

}  // namespace
