// The exports as an outside application reaches them in libwordlore.so.
#include <gtest/gtest.h>

#include <string>

#include "aidic/wordlore/aidic.h"
#include "platform/errors.h"
#include "testkit/sandbox.h"

namespace {

TEST(WordloreShared, OpenAddFlushReopen) {
  testkit::Sandbox sandbox;
  const std::string file = sandbox.make_dir("d") + "/names.dic";
  ASSERT_EQ(0u, AIDIC_OpenDict(file.c_str(), 0));
  EXPECT_EQ(0u, AIDIC_AddPairWord("ﾔﾏﾀﾞ", "山田", 2));
  // A second identical pair answers 16387 and sets the same code as the last error.
  EXPECT_EQ(16387u, AIDIC_AddPairWord("ﾔﾏﾀﾞ", "山田", 2));
  EXPECT_EQ(16387u, plat::GetLastError());
  EXPECT_EQ(0u, AIDIC_FlushDict(file.c_str()));
  EXPECT_EQ(0u, AIDIC_CloseDict());

  ASSERT_EQ(0u, AIDIC_OpenDict(file.c_str(), 0));
  EXPECT_EQ(1u, AIDIC_GetPairWordCount());
  char reading[AIDIC_TEXT_BUFFER], written[AIDIC_TEXT_BUFFER];
  uint16_t word_class = 0;
  // ResetPoint answers 1 here, with a dictionary open.
  EXPECT_EQ(1, AIDIC_ResetPoint());
  ASSERT_EQ(0u, AIDIC_GetPairWord(reading, written, &word_class));
  EXPECT_EQ(std::string("ﾔﾏﾀﾞ"), reading);
  EXPECT_EQ(std::string("山田"), written);
  EXPECT_EQ(2, word_class);
  // After the only pair the next call answers 16388.
  EXPECT_EQ(16388u, AIDIC_GetPairWord(reading, written, &word_class));
  // Two kanji measure 4 bytes, so AIDIC_strlen counts bytes, not characters; the buffer still
  // holds the earlier text.
  EXPECT_EQ(4u, AIDIC_strlen(written));
  EXPECT_EQ(0u, AIDIC_CloseDict());
}

}  // namespace
