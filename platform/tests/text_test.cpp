// CP932 conversion.
#include <gtest/gtest.h>

#include "platform/text.h"

namespace {

TEST(Text, Cp932KeepsBackslashAndTilde) {
  // CP932, unlike SHIFT_JIS, keeps 0x5C a backslash and 0x7E a tilde.
  EXPECT_EQ("a\\b~", plat::sjis_to_utf8("a\\b~"));
  std::string sjis;
  ASSERT_TRUE(plat::utf8_to_sjis(reinterpret_cast<const char*>(u8"C:\\書式～"), sjis));
  EXPECT_EQ("C:\\\x8F\x91\x8E\xAE\x81\x60", sjis);
  EXPECT_EQ(reinterpret_cast<const char*>(u8"C:\\書式～"), plat::sjis_to_utf8(sjis));
}

TEST(Text, OtherCharacterSetsToShiftJis) {
  struct Case {
    const char* what;
    std::string in;
    const char* charset;
    bool ok;
    std::string out;
  };
  const Case cases[] = {
      // 北海道 in EUC-JIS-2004 (SKK's postal dictionary), and ASCII through it.
      {"EUC-JIS-2004", "0010000 /\xCB\xCC\xB3\xA4\xC6\xBB/", "EUC-JISX0213", true,
       "0010000 /\x96\x6B\x8A\x43\x93\xB9/"},
      // A JIS X 0213 character that code page 932 lacks.
      {"no CP932 form", "\xAE\xA2", "EUC-JISX0213", false, ""},
      {"an unknown set", "abc", "NO-SUCH-SET", false, ""},
      {"no set", "abc", nullptr, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    EXPECT_EQ(plat::charset_to_sjis(c.in, c.charset, out), c.ok);
    if (c.ok) {
      EXPECT_EQ(out, c.out);
    }
  }
}

TEST(Text, HalfWidthKatakanaAndBadBytes) {
  EXPECT_EQ(reinterpret_cast<const char*>(u8"ｶﾅ"), plat::sjis_to_utf8("\xB6\xC5"));
  // A lone lead byte is shown as a replacement character, not dropped silently.
  EXPECT_EQ(reinterpret_cast<const char*>(u8"a\uFFFD"), plat::sjis_to_utf8("a\x81"));
  // A stray lead byte never takes a following line break or digit with it;
  // an unassigned two-byte code is one replacement character.
  struct Case {
    const char* sjis;
    const char8_t* utf8;
  } cases[] = {
      {"\x81" "1", u8"\uFFFD" "1"},
      {"\x81\n", u8"\uFFFD\n"},
      {"\x9F\x7F" "A", u8"\uFFFD\x7F" "A"},
      {"\x85\x40" "A", u8"\uFFFD" "A"},
      {"\x80\xFF", u8"\uFFFD\uFFFD"},
      {"\x95\\" "1", u8"表1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(reinterpret_cast<const char*>(c.utf8), plat::sjis_to_utf8(c.sjis)) << c.sjis;
  std::string out;
  EXPECT_FALSE(plat::utf8_to_sjis(reinterpret_cast<const char*>(u8"\U0001F600"), out));
}

TEST(Text, Utf16RoundTrip) {
  const uint16_t wide[] = {0x66F8, 0x5F0F, 0x0041, 0};  // 書式A
  std::string sjis;
  ASSERT_TRUE(plat::utf16_to_sjis(wide, sjis));
  EXPECT_EQ("\x8F\x91\x8E\xAE" "A", sjis);
  std::u16string back;
  ASSERT_TRUE(plat::sjis_to_utf16(sjis, back));
  EXPECT_EQ(std::u16string(u"書式A"), back);
  const uint16_t emoji[] = {0xD83D, 0xDE00, 0};
  EXPECT_FALSE(plat::utf16_to_sjis(emoji, sjis));
}

}  // namespace

namespace {

TEST(Text, WidthConversionsAreInverse) {
  // Every one-byte character with a full-width form narrows back to itself,
  // and the full-width form is what iconv calls the same character.
  for (unsigned c = 0x20; c <= 0xDF; ++c) {
    if (c > 0x7E && c < 0xA1) {
      EXPECT_EQ(c, plat::mbbtombc(c));
      continue;
    }
    const unsigned wide = plat::mbbtombc(c);
    ASSERT_GE(wide, 0x8140u) << std::hex << c;
    EXPECT_EQ(c, plat::mbctombb(wide)) << std::hex << c;
  }
  EXPECT_EQ(0x8260u, plat::mbbtombc('A'));
  EXPECT_EQ(0x818Fu, plat::mbbtombc('\\'));  // the yen sign's full-width form
  EXPECT_EQ(0x8392u, plat::mbbtombc(0xA6));  // ｦ → ヲ
  EXPECT_EQ(0x8A7Eu, plat::mbctombb(0x8A7E));  // a kanji has no one-byte form
  EXPECT_EQ(0x0Au, plat::mbbtombc(0x0A));
}

}  // namespace
