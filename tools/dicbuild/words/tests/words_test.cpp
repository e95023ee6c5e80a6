// The word dictionary's text-made parts: the word list from the postal
// data (a small fixture whose rules show, and the whole file against the
// test's own walk of it), the analyser's lexicon, and F4's key and word
// entries. Literals are Shift-JIS.
#include "tools/dicbuild/words/words.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "Moji_Recog/src/dicfile.h"
#include "platform/bytes.h"
#include "platform/files.h"

namespace dicbuild {
namespace {

constexpr const char* kPrefectureNames[47] = {
    "北海道", "青森県", "岩手県", "宮城県", "秋田県", "山形県", "福島県", "茨城県", "栃木県", "群馬県",
    "埼玉県", "千葉県", "東京都", "神奈川県", "新潟県", "富山県", "石川県", "福井県", "山梨県", "長野県",
    "岐阜県", "静岡県", "愛知県", "三重県", "滋賀県", "京都府", "大阪府", "兵庫県", "奈良県", "和歌山県",
    "鳥取県", "島根県", "岡山県", "広島県", "山口県", "徳島県", "香川県", "愛媛県", "高知県", "福岡県",
    "佐賀県", "長崎県", "熊本県", "大分県", "宮崎県", "鹿児島県", "沖縄県"};

// Internal codes back to Shift-JIS, for reading entries as text.
std::string sjis_of(uint16_t internal) {
  const int j1 = (internal >> 8) & 0x7F, j2 = internal & 0x7F;
  int s1 = (j1 + 1) / 2 + (j1 <= 0x5E ? 0x70 : 0xB0);
  int s2 = (j1 & 1) != 0 ? j2 + (j2 >= 0x60 ? 0x20 : 0x1F) : j2 + 0x7E;
  return std::string{static_cast<char>(s1), static_cast<char>(s2)};
}

std::string name_of(const dicw::WordEntry& e) {
  std::string out;
  for (uint16_t c : e.codes) out += sjis_of(c);
  return out;
}

const char* suffix_of(const dicw::WordEntry& e) {
  if (e.kind == 0) return e.id == 1 ? "道" : e.id == 13 ? "都" : (e.id == 26 || e.id == 27) ? "府" : "県";
  const char* suffixes[6] = {"", "市", "区", "郡", "町", "村"};
  return suffixes[e.kind];
}

// The full name an entry spells walked up by its parents.
std::string spelled(const std::vector<dicw::WordEntry>& list, size_t i) {
  const dicw::WordEntry& e = list[i];
  const std::string own = name_of(e) + suffix_of(e);
  if (e.kind == 0) return own;
  // A parent is a prefecture's number or an entry's position + 1: either
  // way the entry at parent - 1.
  return spelled(list, e.parent - 1u) + own;
}

std::vector<skkzip::ZipEntry> zip_of(const std::vector<std::pair<const char*, const char*>>& lines) {
  std::vector<skkzip::ZipEntry> out;
  for (const auto& [code, address] : lines) out.push_back({code, {address}});
  return out;
}

TEST(Words, InternalCodesAreJisWithTheHighBits) {
  const std::pair<uint16_t, uint16_t> cases[] = {
      {0x9373, 0xC5D4},  // 都
      {0x93B9, 0xC6BB},  // 道
      {0x957B, 0xC9DC},  // 府
      {0x8CA7, 0xB8A9},  // 県
      {0x8E73, 0xBBD4},  // 市
      {0x82A0, 0xA4A2},  // あ
      {0x8341, 0xA5A2},  // ア
      {0x8396, 0xA5F6},  // ヶ
      {0xE056, 0xDFB7},  // a lead byte above the gap: 澤
      {0xE0A0, 0xE0A2},  // and its second row: 燿
      {0x0041, 0},       // a one-byte code
      {0x8120, 0},       // no trail byte
  };
  for (const auto& [sjis, internal] : cases) EXPECT_EQ(internal_code(sjis), internal) << std::hex << sjis;
}

// Towns areas that end like municipalities, a city whose town area ends in
// 区, designated wards, a special ward, a district town and an island town
// without district.
TEST(Words, MunicipalitiesAreTheAddressesNoShorterOneBegins) {
  const AddressWords w = address_words(zip_of({
      {"0010000", "北海道札幌市北区"},
      {"0010045", "北海道札幌市北区麻生町"},
      {"0600000", "北海道札幌市中央区"},
      {"0691300", "北海道夕張郡長沼町"},
      {"0691301", "北海道夕張郡長沼町東町"},
      {"0100000", "秋田県秋田市"},
      {"0100001", "秋田県秋田市大町"},
      {"6200000", "京都府福知山市"},
      {"6200999", "京都府福知山市東区"},
      {"1000000", "東京都千代田区"},
      {"1000100", "東京都大島町"},
      {"0100002", "秋田県秋田市"},  // an address given twice counts once
      {"9999999", "どこか"},
      {"0691400", "北海道夕張郡由仁町"},
      {"0490000", "北海道上磯郡知内村"},
  }));
  EXPECT_EQ(w.addresses, 14u);
  EXPECT_TRUE(w.refused.empty());
  struct Want {
    uint16_t kind;
    const char* spelled;
  };
  // Entry order: cities (those with wards last), wards, districts, towns,
  // villages, each in the order the data first names it.
  const Want want[] = {
      {1, "秋田県秋田市"}, {1, "京都府福知山市"}, {1, "北海道札幌市"},
      {2, "北海道札幌市北区"}, {2, "北海道札幌市中央区"}, {2, "東京都千代田区"},
      {3, "北海道夕張郡"}, {3, "北海道上磯郡"},
      {4, "北海道夕張郡長沼町"}, {4, "東京都大島町"}, {4, "北海道夕張郡由仁町"},
      {5, "北海道上磯郡知内村"},
  };
  ASSERT_EQ(w.entries.size(), 47u + std::size(want));
  for (size_t p = 0; p < 47; ++p) {
    EXPECT_EQ(w.entries[p].id, p + 1);
    EXPECT_EQ(w.entries[p].parent, 0u);
    EXPECT_EQ(spelled(w.entries, p), kPrefectureNames[p]);
  }
  std::set<uint16_t> parents;
  for (size_t i = 0; i < std::size(want); ++i) {
    const size_t at = 47 + i;
    SCOPED_TRACE(want[i].spelled);
    EXPECT_EQ(w.entries[at].kind, want[i].kind);
    EXPECT_EQ(w.entries[at].id, at + 2);
    EXPECT_EQ(spelled(w.entries, at), want[i].spelled);
    parents.insert(w.entries[at].parent);
  }
  // Position 47's parent value would read as prefecture 1: nobody has it.
  EXPECT_EQ(parents.count(48), 0u);
  EXPECT_EQ(w.entries[47 + 3].parent, 47u + 2 + 1);  // 札幌市's position + 1
  EXPECT_EQ(w.entries[47 + 5].parent, 13u);           // 千代田区 under Tokyo
  EXPECT_EQ(w.kinds[1], 3u);
  EXPECT_EQ(w.kinds[5], 1u);
  // The codes of 札幌, without the suffix.
  EXPECT_EQ(w.entries[49].codes, (std::vector<uint16_t>{internal_code(0x8E44), internal_code(0x9679)}));

  const std::vector<uint8_t> bytes = dicw::word_list_bytes(w.entries);
  ASSERT_EQ(bytes.size(), (w.entries.size() + 1) * 64);
  EXPECT_EQ(glyphcore::dic_validate_payload(glyphcore::DicContent::WordList, bytes.data(), bytes.size()), 0u);
}

// The whole postal data of skkdic-extra: the list spells every
// municipality once, and every address of the file begins with one of them.
TEST(Words, TheListSpellsEveryMunicipalityOfThePostalDataOnce) {
  std::vector<skkzip::ZipEntry> zip;
  ASSERT_EQ(skkzip::read_zipcodes(QUORREL_SKK_ZIPCODE, zip), 0u)
      << QUORREL_SKK_ZIPCODE << " is missing: scripts/setup installs skkdic-extra";
  const AddressWords w = address_words(zip);
  EXPECT_TRUE(w.refused.empty());
  // About 2,300 entries, and room for the terminator in the 4,001 a scan reads.
  EXPECT_GT(w.entries.size(), 2000u);
  EXPECT_LT(w.entries.size(), 4000u);

  std::unordered_set<std::string> addresses;
  for (const skkzip::ZipEntry& z : zip)
    for (const std::string& a : z.addresses) addresses.insert(a);
  std::vector<bool> is_parent(w.entries.size(), false);
  for (const dicw::WordEntry& e : w.entries)
    if (e.kind != 0 && e.parent > 47) is_parent[e.parent - 1u] = true;
  std::unordered_set<std::string> municipalities;
  uint16_t last_kind = 0;
  std::set<uint16_t> ids;
  for (size_t i = 0; i < w.entries.size(); ++i) {
    const dicw::WordEntry& e = w.entries[i];
    EXPECT_GE(e.kind, last_kind) << i;  // entries of one kind stand together
    last_kind = e.kind;
    EXPECT_TRUE(ids.insert(e.id).second) << i;
    EXPECT_LE(e.codes.size(), 10u);
    if (e.kind == 0 || e.kind == 3 || is_parent[i]) continue;  // prefectures, districts, cities with wards
    const std::string name = spelled(w.entries, i);
    EXPECT_TRUE(addresses.count(name) != 0) << i;
    EXPECT_TRUE(municipalities.insert(name).second) << i;
  }
  EXPECT_FALSE(is_parent[47]);
  // Every address lies in a municipality: one of its beginnings is one.
  size_t outside = 0;
  for (const std::string& a : addresses) {
    bool found = false;
    for (size_t n = 2; n <= a.size() && !found; n += 2) found = municipalities.count(a.substr(0, n)) != 0;
    outside += found ? 0 : 1;
  }
  EXPECT_EQ(outside, 0u);
  // The list as stored holds its form, and is the same on a second run.
  const std::vector<uint8_t> bytes = dicw::word_list_bytes(w.entries);
  EXPECT_EQ(glyphcore::dic_validate_payload(glyphcore::DicContent::WordList, bytes.data(), bytes.size()), 0u);
  EXPECT_EQ(dicw::word_list_bytes(address_words(zip).entries), bytes);
}

TEST(Words, TheLexiconIsShiftJisWordsOfTwoByteCharacters) {
  std::string out, error;
  ASSERT_TRUE(lexicon_bytes("# building words\n\xE3\x83\x93\xE3\x83\xAB\r\n\n  \xE8\x8D\x98  # a hall\n", out, &error));
  EXPECT_EQ(out, "ビル\n荘\n");
  std::string long_word;
  for (int i = 0; i < 33; ++i) long_word += "\xE8\x8D\x98";
  const std::pair<std::string, const char*> faults[] = {
      {"\xE3\x83\x93\xE3\x83\xAB\nRoom\n", "line 2: not a word of at most 32 two-byte characters"},
      {long_word,
       "line 1: not a word of at most 32 two-byte characters"},
      {"\xF0\x9F\x98\x80\n", "line 1: not a word of at most 32 two-byte characters"},
  };
  for (const auto& [text, message] : faults) {
    EXPECT_FALSE(lexicon_bytes(text, out, &error));
    EXPECT_EQ(error, message);
  }
  std::vector<uint8_t> committed;
  ASSERT_EQ(plat::read_file(QUORREL_ADDRESS_LEXICON, committed), 0u);
  EXPECT_TRUE(lexicon_bytes(std::string(committed.begin(), committed.end()), out, &error)) << error;
  EXPECT_NE(out.find("号室\n"), std::string::npos);
}

TEST(Words, KeyAndWordEntriesComeFromTheirText) {
  std::vector<uint8_t> committed;
  ASSERT_EQ(plat::read_file(QUORREL_FREE_PITCH_WORDS, committed), 0u);
  WordParams p;
  std::string error;
  ASSERT_TRUE(word_params_from_text(std::string(committed.begin(), committed.end()), p, &error)) << error;
  ASSERT_EQ(p.key_classes.size(), 9u);
  EXPECT_EQ(p.key_classes[0], 0xC5D4);  // 都
  EXPECT_EQ(p.key_classes[8], 0xC2BC);  // 村
  EXPECT_GT(p.dmax1, 0);

  // Entry 3: the text's classes, then the others up to 398; from word 401
  // the parameter words as 100 times their value.
  std::vector<uint16_t> more = {0xC5D4, 0};
  for (uint16_t c = 0xB0A1; more.size() < 500; ++c) more.push_back(c);
  const std::vector<uint8_t> e3 = key_entry_bytes(p, more);
  ASSERT_EQ(e3.size(), 1000u);
  EXPECT_EQ(plat::get_le16(&e3[0]), 398u);
  EXPECT_EQ(plat::get_le16(&e3[2 * 1]), 0xC5D4u);
  EXPECT_EQ(plat::get_le16(&e3[2 * 10]), 0xB0A1u);  // the repeat and the 0 are skipped
  EXPECT_EQ(plat::get_le16(&e3[2 * 398]), 0xB0A1u + 388);
  EXPECT_EQ(plat::get_le16(&e3[2 * 399]), 0u);
  EXPECT_EQ(plat::get_le16(&e3[2 * (401 + 9)]), 20000u);  // reference_dpi 200
  EXPECT_EQ(plat::get_le16(&e3[2 * (401 + 1)]), 30u);     // ratio_low 0.3

  const std::string keys = "key_classes = \xE9\x83\xBD\xE9\x81\x93\xE5\xBA\x9C\xE7\x9C\x8C\xE5\xB8\x82\xE9\x83\xA1"
                           "\xE5\x8C\xBA\xE7\x94\xBA\xE6\x9D\x91\n";
  const std::string limits = "dmax1 = 5\nmmin = 1\ndmax2 = 3\n";
  const std::pair<std::string, const char*> faults[] = {
      {keys + limits + "w98 = 1\nw99 = 1\n", "line 6: unknown name w99"},
      {keys + limits + "key_gap = 656\n", "line 5: key_gap outside 0 to 655.35"},
      {keys + limits + "key_gap = -1\n", "line 5: key_gap outside 0 to 655.35"},
      {keys + limits + "key_gap = 1\nw20 = 2\n", "line 6: w20 given twice"},
      {keys + limits + "dmax1 = 2\n", "line 5: dmax1 given twice"},
      {keys + "dmax1 = 5\nmmin = 1\n", "line 3: dmax2 missing"},
      {keys + limits + "mmin 4\n", "line 5: no '='"},
      {keys + "dmax1 = 1.5\n", "line 2: dmax1 not a 32-bit integer"},
      {"key_classes = \xE9\x83\xBD\n" + limits, "line 4: key_classes must name the nine keys"},
      {"key_classes = A\xE9\x83\xBD\n" + limits, "line 1: key_classes holds a one-byte character"},
  };
  for (const auto& [text, message] : faults) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(word_params_from_text(text, p, &error));
    EXPECT_EQ(error, message);
  }
  ASSERT_TRUE(word_params_from_text(keys + limits + "w20 = 655.35\n", p, &error)) << error;
  EXPECT_EQ(plat::get_le16(&key_entry_bytes(p, {})[2 * (401 + 20)]), 65535u);
}

}  // namespace
}  // namespace dicbuild
