// The name-entry reader on lines of the dictionary's own form.
#include <gtest/gtest.h>

#include "tools/ipadic/ipadic_names.h"

namespace {

// The first sample line has a reading with alternatives {A/B}. Both alternatives must come back as
// separate readings in file order, and the last part-of-speech word 姓 must give kSurname.
TEST(IpadicNames, ParsesAnEntryWithAlternatives) {
  ipadic::NameEntry e;
  ASSERT_TRUE(ipadic::parse_entry(
      "(品詞 (名詞 固有名詞 人名 姓)) ((見出し語 (前田 1902)) (読み {マエダ/マエタ}) (発音 {マエダ/マエタ}) )", e));
  EXPECT_EQ((std::vector<std::string>{"名詞", "固有名詞", "人名", "姓"}), e.part_of_speech);
  EXPECT_EQ("前田", e.written);
  EXPECT_EQ(1902, e.cost);
  EXPECT_EQ((std::vector<std::string>{"マエダ", "マエタ"}), e.readings);
  EXPECT_EQ(ipadic::NameKind::kSurname, e.kind());
}

// Each case pairs a line with whether parse_entry accepts it and, if it does, the kind. A 地域 entry
// parses but is kOther. A missing cost, a cost with trailing letters, a missing reading, an empty
// {} reading and an empty line are all refused.
TEST(IpadicNames, KindsAndBadLines) {
  struct {
    const char* line;
    bool ok;
    ipadic::NameKind kind;
  } const cases[] = {
      {"(品詞 (名詞 固有名詞 人名 名)) ((見出し語 (康弘 2177)) (読み ヤスヒロ) (発音 ヤスヒロ) )", true,
       ipadic::NameKind::kGivenName},
      {"(品詞 (名詞 固有名詞 人名 一般)) ((見出し語 (僧旻 2306)) (読み ソウミン) (発音 ソーミン) )", true,
       ipadic::NameKind::kGeneral},
      {"(品詞 (名詞 固有名詞 地域 一般)) ((見出し語 (前橋 3000)) (読み マエバシ) )", true,
       ipadic::NameKind::kOther},
      {"(品詞 (名詞 固有名詞 人名 姓)) ((見出し語 (前田)) (読み マエダ) )", false, {}},
      {"(品詞 (名詞 固有名詞 人名 姓)) ((見出し語 (前田 12x)) (読み マエダ) )", false, {}},
      {"(品詞 (名詞 固有名詞 人名 姓)) ((見出し語 (前田 12)) )", false, {}},
      {"(品詞 (名詞 固有名詞 人名 姓)) ((見出し語 (前田 12)) (読み {}) )", false, {}},
      {"", false, {}},
  };
  for (const auto& c : cases) {
    ipadic::NameEntry e;
    EXPECT_EQ(c.ok, ipadic::parse_entry(c.line, e)) << c.line;
    // kind is checked only for accepted lines, because the header leaves `out` unspecified after a
    // failure.
    if (c.ok) {
      EXPECT_EQ(c.kind, e.kind()) << c.line;
    }
  }
}

}  // namespace
