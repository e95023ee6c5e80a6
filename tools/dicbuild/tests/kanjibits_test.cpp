// The vocabulary bits of the kanji classes from small hand-made sources:
// each character takes exactly the bits of the sources that write it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text.h"
#include "tools/dicbuild/train/kanjibits.h"

namespace dicbuild {
namespace {

std::string sjis(const char* utf8) {
  std::string out;
  EXPECT_TRUE(plat::utf8_to_sjis(utf8, out)) << utf8;
  return out;
}

uint16_t code(const char* utf8) {
  const std::string s = sjis(utf8);
  return s.size() == 2 ? static_cast<uint16_t>(static_cast<uint8_t>(s[0]) << 8 | static_cast<uint8_t>(s[1])) : 0;
}

ipadic::NameEntry name(const char* line) {
  ipadic::NameEntry e;
  EXPECT_TRUE(ipadic::parse_entry(line, e)) << line;
  return e;
}

TEST(KanjiBits, EachCharacterTakesTheBitsOfTheSourcesThatWriteIt) {
  const std::vector<ipadic::NameEntry> names = {
      name("(品詞 (名詞 固有名詞 人名 姓)) ((見出し語 (斉藤 3000)) (読み サイトウ) (発音 サイトー) )"),
      name("(品詞 (名詞 固有名詞 人名 名)) ((見出し語 (花子 3000)) (読み ハナコ) (発音 ハナコ) )"),
      // Neither a surname nor a given name.
      name("(品詞 (名詞 固有名詞 人名 一般)) ((見出し語 (弘法 3000)) (読み コウボウ) (発音 コーボー) )"),
      // A character without a two-byte form leaves the others in.
      name("(品詞 (名詞 固有名詞 人名 姓)) ((見出し語 (𠮷沢 3000)) (読み ヨシイ) (発音 ヨシイ) )"),
  };
  const std::vector<skkzip::ZipEntry> zip = {
      {"0600000", {sjis("北海道札幌市中央区"), sjis("北海道札幌市中央区旭ケ丘")}},
      // No prefecture begins it: nothing of it counts.
      {"9999999", {sjis("鬼界島")}},
  };
  const std::string classes = sjis("％０１　＃一二　！甲");
  const std::string patterns = sjis("％２丁目　町＃４番地　１－％％");

  const KanjiBits bits(names, zip, classes, patterns);
  const uint32_t rest = kRestBit, pref = kPrefectureBit | kAddressBit, place = kPlaceBit | kAddressBit;
  const struct {
    const char* ch;
    uint32_t bits;
  } cases[] = {
      {"斉", rest | kSurnameBit},
      {"藤", rest | kSurnameBit},
      {"沢", rest | kSurnameBit},
      {"花", rest | kGivenNameBit},
      {"子", rest | kGivenNameBit},
      {"弘", rest},
      // Prefecture names, and every prefecture's suffix.
      {"北", rest | pref},
      {"道", rest | pref},
      {"府", rest | pref},
      {"縄", rest | pref},
      // What an address writes after its prefecture.
      {"札", rest | place},
      {"旭", rest | place},
      {"ケ", rest | place},
      {"支", rest | place},
      {"鬼", rest},
      // Class members and literal pattern characters; 町 is a place too.
      {"０", rest | kBlockNumberBit},
      {"甲", rest | kBlockNumberBit},
      {"一", rest | kBlockNumberBit},
      {"丁", rest | kBlockNumberBit},
      {"番", rest | kBlockNumberBit},
      {"－", rest | kBlockNumberBit},
      {"１", rest | kBlockNumberBit},
      {"町", rest | kBlockNumberBit | place},
      // Markers and repeat digits are no characters of a block number.
      {"％", rest},
      {"！", rest},
      {"２", rest},
      {"４", rest},
      // Characters of no source take the rest's bit alone.
      {"猫", rest},
  };
  for (const auto& c : cases) EXPECT_EQ(bits.of(code(c.ch)), c.bits) << c.ch;
}

TEST(KanjiBits, BlockNumberTextsEndAtTheirFirstZero) {
  const std::string classes = sjis("＃一二") + std::string(1, '\0') + sjis("　＄甲");
  const std::string patterns = sjis("＃丁") + std::string(1, '\0') + sjis("番");
  const std::set<uint16_t> want = {code("一"), code("二"), code("丁")};
  EXPECT_EQ(block_number_characters(classes, patterns), want);
  // A lead byte cut off by the end is no character.
  EXPECT_EQ(block_number_characters(sjis("＃一").substr(0, 3), ""), std::set<uint16_t>{});
}

}  // namespace
}  // namespace dicbuild
