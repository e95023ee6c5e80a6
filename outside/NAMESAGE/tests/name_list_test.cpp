// The name list's reader and writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outside/NAMESAGE/name_list.h"

namespace {

// Returns the parsed list even when parsing fails. The code and the failing line are stored only
// through the pointers the caller passes.
sage::NameList parse(const std::string& text, uint32_t* code = nullptr, size_t* line = nullptr) {
  sage::NameList list;
  const uint32_t c = sage::parse_name_list(reinterpret_cast<const uint8_t*>(text.data()), text.size(), list, line);
  if (code != nullptr) *code = c;
  return list;
}

TEST(NameList, ReadsWhatTheWriterWrites) {
  const std::string text = sage::list_comment("Copyright notice\n\nsecond line") +
                           sage::name_list_line(2, "ﾔﾏﾀﾞ", "山田") + sage::name_list_line(4, "ﾊﾟﾝ", "絆");
  // The 37 bytes are 19 for the first comment line, 2 for the empty line written as "#", 14 for
  // the third line, then the first entry's class digit and tab.
  EXPECT_EQ(text.substr(0, 37), "# Copyright notice\n#\n# second line\n2\t");
  uint32_t code = 1;
  const sage::NameList list = parse(text, &code);
  ASSERT_EQ(code, 0u);
  ASSERT_EQ(list.entries.size(), 2u);
  EXPECT_EQ(list.entries[0].word_class, 2);
  EXPECT_EQ(std::vector<uint16_t>(list.written(list.entries[0]).begin(), list.written(list.entries[0]).end()),
            (std::vector<uint16_t>{0x8E52, 0x9363}));
  const auto r = list.reading(list.entries[0]);
  EXPECT_EQ(std::vector<sage::ReadUnit>(r.begin(), r.end()),
            (std::vector<sage::ReadUnit>{{0xD4, 0}, {0xCF, 0}, {0xC0, 0xDE}}));
  const auto p = list.reading(list.entries[1]);
  EXPECT_EQ(std::vector<sage::ReadUnit>(p.begin(), p.end()),
            (std::vector<sage::ReadUnit>{{0xCA, 0xDF}, {0xDD, 0}}));
}

TEST(NameList, ReadingUnits) {
  struct Case {
    std::string reading;
    std::vector<sage::ReadUnit> want;
    bool ok;
  };
  // A mark joins only the kana right before it. A leading mark or a second mark becomes its own
  // unit with mark 0. A byte that is not kana, or an empty reading, fails.
  const Case cases[] = {
      {"ｶﾞｷﾞ", {{0xB6, 0xDE}, {0xB7, 0xDE}}, true},
      {"ﾞｱ", {{0xDE, 0}, {0xB1, 0}}, true},        // a mark with no kana before it
      {"ｱﾞﾞ", {{0xB1, 0xDE}, {0xDE, 0}}, true},    // one mark a kana
      {"ｱA", {}, false},
      {"", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reading);
    std::vector<sage::ReadUnit> units;
    EXPECT_EQ(sage::reading_units(c.reading, units), c.ok);
    if (c.ok) {
      EXPECT_EQ(units, c.want);
    }
  }
}

TEST(NameList, DamagedListsAreRefusedWithTheirLine) {
  struct Case {
    const char* what;
    std::string text;
    size_t line;
  };
  const std::string good = "2\tﾔﾏﾀﾞ\t山田\n";
  const Case cases[] = {
      {"class 3", good + "3\tﾀﾛｳ\t太郎\n", 2},
      {"class of two digits", "22\tﾀﾛｳ\t太郎\n", 1},
      {"no written form", good + "# c\n4\tﾀﾛｳ\n", 3},
      {"empty written form", "4\tﾀﾛｳ\t\n", 1},
      {"empty reading", "4\t\t太郎\n", 1},
      {"full-width reading", "4\tタロウ\t太郎\n", 1},
      {"one-byte written form", "4\tﾀﾛｳ\tTaro\n", 1},
      {"half a character", "4\tﾀﾛｳ\t太\x98\n", 1},
      {"lead byte without its trail", "4\tﾀﾛｳ\t太\x98 \n", 1},
      {"written form too long", "4\tﾀﾛｳ\t" + std::string(66, '\x88') + "\n", 1},
      {"reading too long", "4\t" + std::string(65, '\xB1') + "\t太郎\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t code = 0;
    size_t line = 0;
    const sage::NameList list = parse(c.text, &code, &line);
    EXPECT_EQ(code, 13u);
    EXPECT_EQ(line, c.line);
    EXPECT_TRUE(list.entries.empty());
  }
}

}  // namespace
