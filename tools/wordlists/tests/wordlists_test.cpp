// The word-list builder on a few entries of each source.
#include "tools/wordlists/wordlists_build.h"

#include <gtest/gtest.h>

namespace {

// A line that does not parse is recorded as a test failure, and the default entry is still
// returned.
ipadic::NameEntry entry(const char* line) {
  ipadic::NameEntry e;
  EXPECT_TRUE(ipadic::parse_entry(line, e)) << line;
  return e;
}

// The IPA lines are UTF-8, as the dictionary file is; this file's narrow
// literals are Shift-JIS, so the lines are written as u8 literals.
std::string u8s(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// Six entries: the one of kind 一般 is skipped, which leaves 5 read. ヰ has no half-width form and 𠮷
// no CP932 form. The two 前田 entries give readings マエダ/マエタ and マエダ again, which merge into 2 lines,
// so 3 are written in all. Class 2 sorts before 4, and ﾏｴﾀ sorts before ﾏｴﾀﾞ because it is its
// prefix.
TEST(Wordlists, NameListFromIpaEntries) {
  const std::vector<ipadic::NameEntry> entries = {
      entry(reinterpret_cast<const char*>(u8"(品詞 (名詞 固有名詞 人名 名)) ((見出し語 (太郎 3000)) (読み タロウ) )")),
      entry(reinterpret_cast<const char*>(u8"(品詞 (名詞 固有名詞 人名 姓)) ((見出し語 (前田 1902)) (読み {マエダ/マエタ}) )")),
      entry(reinterpret_cast<const char*>(u8"(品詞 (名詞 固有名詞 人名 姓)) ((見出し語 (前田 1902)) (読み マエダ) )")),
      entry(reinterpret_cast<const char*>(u8"(品詞 (名詞 固有名詞 人名 一般)) ((見出し語 (山田花子 3000)) (読み ヤマダハナコ) )")),
      entry(reinterpret_cast<const char*>(u8"(品詞 (名詞 固有名詞 人名 名)) ((見出し語 (井 3000)) (読み ヰ) )")),
      entry(reinterpret_cast<const char*>(u8"(品詞 (名詞 固有名詞 人名 姓)) ((見出し語 (𠮷田 3000)) (読み ヨシダ) )")),
  };
  wordlists::NameReport r;
  const std::string text = wordlists::name_list(entries, "Notice", r);
  EXPECT_EQ(text,
            "# Notice\n"
            "2\tﾏｴﾀ\t前田\n"
            "2\tﾏｴﾀﾞ\t前田\n"
            "4\tﾀﾛｳ\t太郎\n");
  EXPECT_EQ(r.entries, 5u);
  EXPECT_EQ(r.distinct, 3u);
  EXPECT_EQ(r.surnames, 2u);
  EXPECT_EQ(r.no_halfwidth, 1u);
  EXPECT_EQ(r.refused, 1u);
}

// 1000001 appears twice; its repeated address is kept once, giving 2 addresses. 0200000 keeps
// nothing, because Iwate is one-byte and refused, so it is not written. That leaves 2 codes and 4
// addresses.
TEST(Wordlists, PostalListKeepsCodesInOrderAndAddressesOnce) {
  const std::vector<skkzip::ZipEntry> entries = {
      {"1000001", {"東京都千代田区千代田"}},
      {"0100101", {"秋田県潟上市天王", "秋田県潟上市天王追分"}},
      {"1000001", {"東京都千代田区千代田", "東京都千代田区"}},
      {"0200000", {"Iwate"}},
  };
  wordlists::PostalReport r;
  EXPECT_EQ(wordlists::postal_list(entries, "Public domain", r),
            "# Public domain\n"
            "0100101\t秋田県潟上市天王\t秋田県潟上市天王追分\n"
            "1000001\t東京都千代田区千代田\t東京都千代田区\n");
  EXPECT_EQ(r.codes, 2u);
  EXPECT_EQ(r.addresses, 4u);
  EXPECT_EQ(r.refused, 1u);
}

// Only the second stanza's Files line names the file, so that stanza is returned without the blank
// line that ends it.
TEST(Wordlists, LicenceStanzaAndNotice) {
  const std::string copyright =
      "Format: x\n\nFiles: *\nLicense: other\n\nFiles: zipcode/SKK-JISYO.zipcode zipcode/words\n"
      "Copyright: JAPAN POST\nLicense: public-domain\n\nFiles: debian/*\n";
  EXPECT_EQ(wordlists::licence_stanza(copyright, "SKK-JISYO.zipcode"),
            "Files: zipcode/SKK-JISYO.zipcode zipcode/words\nCopyright: JAPAN POST\nLicense: public-domain");
  EXPECT_EQ(wordlists::licence_stanza(copyright, "none"), "");
  // A character without a CP932 form becomes "?".
  EXPECT_EQ(wordlists::notice(u8s(u8"a\u00e9b 山\n\nc")), "# a?b 山\n#\n# c\n");
}

}  // namespace
