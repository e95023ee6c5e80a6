// CFieldText: counting, offsets and indexes of mixed texts, and widening.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OCX/CharEdit/fieldtext.h"

namespace {

TEST(FieldText, OffsetsAndIndexesOfAMixedText) {
  const CFieldText ft("山A田");  // two bytes, one byte, two bytes
  EXPECT_EQ(ft.GetCount(), 3);
  EXPECT_EQ(ft.widened(), "山Ａ田");
  const int offsets[] = {0, 2, 3, 5};
  for (int n = 0; n <= 3; ++n) EXPECT_EQ(ft.GetOffset(n), offsets[n]) << n;
  EXPECT_EQ(ft.GetOffset(4), 0);
  EXPECT_EQ(ft.GetOffset(-1), 0);
  struct Case {
    int byte;
    int index;
  };
  const Case cases[] = {{-3, 0}, {0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 3}, {5, 3}, {6, 0}};
  for (const Case& c : cases) EXPECT_EQ(ft.GetIndex(c.byte), c.index) << c.byte;
}

TEST(FieldText, WidenTable) {
  struct Case {
    std::string in;
    int count;
    std::string out;  // unchanged input when count is -1
  };
  const std::vector<Case> cases = {
      {"", 0, ""},
      {"A", 1, "Ａ"},
      {" ", 1, "\x81\x40"},
      {"\\", 1, "\x81\x8F"},
      {"ｱｲ", 2, "アイ"},
      {"漢a", 2, "漢ａ"},
      {"a\x80", -1, "a\x80"},      // no full-width form
      {"\x01", -1, "\x01"},        // a control byte
      {"a\x82", -1, "a\x82"},      // a lead byte without its trail byte
  };
  for (const Case& c : cases) {
    std::string t = c.in;
    EXPECT_EQ(CFieldText::Widen(t), c.count) << c.in;
    EXPECT_EQ(t, c.out) << c.in;
  }
  EXPECT_EQ(CFieldText::CodeOf("\x8A\xBF"), 0x8ABFu);
}

TEST(FieldText, AnUnwidenableTextCountsNothing) {
  const CFieldText ft("A\x80");
  EXPECT_EQ(ft.GetCount(), 0);
  EXPECT_EQ(ft.text(), "");
  EXPECT_EQ(ft.GetOffset(0), 0);
  EXPECT_EQ(ft.GetIndex(1), 0);
}

}  // namespace
