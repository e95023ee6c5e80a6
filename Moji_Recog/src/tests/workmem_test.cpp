// The work-memory test hook: counting and failing chosen requests.
#include "Moji_Recog/src/ctl/workmem.h"

#include <gtest/gtest.h>

#include "Moji_Recog/src/glyphcore.h"

namespace {

using glyphcore::WorkArea;
using glyphcore::WorkMemWatch;

TEST(WorkMemWatch, CountsTakenAndGivenBackInEveryOrigin) {
  // Each key chooses where work memory comes from, and the counts must match in every case.
  for (uint32_t key : {0u, glyphcore::kKeyScopedWork, glyphcore::kKeyPrivateHeap}) {
    SCOPED_TRACE(key);
    Vesk_Moji_Recog_Key = key;
    WorkMemWatch watch;
    void* loose = glyphcore::work_alloc(10, false);
    {
      WorkArea held(20);
      ASSERT_TRUE(held);
      // Both the loose request and the scoped area are counted while held.
      EXPECT_EQ(watch.outstanding(), 2u);
    }
    EXPECT_EQ(watch.outstanding(), 1u);
    Moji_Recog_Memory_Delete(loose);
    EXPECT_EQ(watch.requests(), 2u);
    EXPECT_EQ(watch.taken(), 2u);
    EXPECT_EQ(watch.given_back(), 2u);
  }
  // The key is global, so it is reset to 0 to leave later tests the default origin.
  Vesk_Moji_Recog_Key = 0;
}

TEST(WorkMemWatch, FailsOnlyTheChosenRequest) {
  // The watch fails its second request; failed requests still count as requests but not as taken.
  WorkMemWatch watch(2);
  WorkArea first(8);
  WorkArea second(8);
  WorkArea third(8);
  EXPECT_TRUE(first);
  EXPECT_FALSE(second);
  EXPECT_TRUE(third);
  EXPECT_EQ(watch.requests(), 3u);
  EXPECT_EQ(watch.taken(), 2u);
  // Three requests have been made, so the next one is the fourth and fails.
  watch.fail_at(4);
  EXPECT_EQ(glyphcore::work_alloc(8, false), nullptr);
}

TEST(WorkMemWatch, NothingIsCountedOrFailedWithoutAWatch) {
  { WorkMemWatch watch(1); }
  WorkArea area(8);
  EXPECT_TRUE(area);
}

}  // namespace
