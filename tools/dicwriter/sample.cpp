// The sample dictionary set.
#include "tools/dicwriter/sample.h"

namespace dicw {

std::vector<CMP_CODETBL> sample_ank_rows() {
  std::vector<CMP_CODETBL> rows;
  uint32_t offset = 0;
  for (int i = 0; i < 10; ++i)
    rows.push_back(class_row(static_cast<uint8_t>(0xF0 + i), static_cast<uint8_t>('0' + i),
                             static_cast<uint16_t>(0x2330 + i), offset += 256));
  // The letters' one-byte codes come in three runs.
  const uint8_t letter_codes[26] = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9,
                                    0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9,
                                    0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9};
  for (int i = 0; i < 26; ++i)
    rows.push_back(class_row(letter_codes[i], static_cast<uint8_t>('A' + i),
                             static_cast<uint16_t>(0x2341 + i), offset += 256));
  // a i u e o ka ki ku ke ko
  const uint16_t kana_jis[10] = {0x2522, 0x2524, 0x2526, 0x2528, 0x252A,
                                 0x252B, 0x252D, 0x252F, 0x2531, 0x2533};
  for (int i = 0; i < 10; ++i)
    rows.push_back(class_row(static_cast<uint8_t>(0x81 + i), static_cast<uint8_t>(0xB1 + i),
                             kana_jis[i], offset += 256));
  return rows;
}

std::vector<uint16_t> sample_kanji_codes() { return {0x306C, 0x4366, 0x3B33, 0x406E, 0x4544}; }

std::vector<CMP_CODETBL> sample_kanji_rows(std::span<const uint16_t> jis_codes) {
  std::vector<CMP_CODETBL> rows;
  uint32_t offset = 0;
  for (uint16_t jis : jis_codes) {
    CMP_CODETBL r = class_row(0, 0, jis, offset += 480);
    r.category = 0x8001;
    rows.push_back(r);
  }
  return rows;
}

uint32_t write_sample_set(const std::string& folder, const SampleOptions& options) {
  const std::vector<CMP_CODETBL> ank = sample_ank_rows();
  const std::vector<CMP_CODETBL> kanji = sample_kanji_rows(options.kanji);
  uint8_t hand[256] = {};
  uint8_t print[256] = {};
  for (const CMP_CODETBL& r : ank) {
    const uint8_t bits = r.ebcdic >= 0xF0 ? 0x04 : r.ank >= 0xB1 ? 0x10 : 0x08;
    hand[r.ebcdic] = print[r.ebcdic] = bits;
  }
  const MemberSample sample = sample_members(ank, kanji);
  const SetMember members[] = {
      {"LEXDICB1.dic", code_table_bytes(hand, print), "character-code tables"},
      {"LEXDICA3.dic", sample.a3, "handwritten ANK dictionary"},
      {"LEXDICA4.dic", sample.a4, "handwritten ANK class table"},
      {"LEXDICA5.dic", sample.a5, "handwritten ANK class records"},
      {"LEXDICT1.dic", sample.t1, "printed ANK templates"},
      {"LEXDICT2.dic", sample.t2, "printed ANK class table"},
      {"LEXDICK1.dic", sample.k1, "handwritten kanji dictionary"},
      {"LEXDICK2.dic", sample.k2, "handwritten kanji class table"},
      {"LEXDICK3.dic", sample.k3, "handwritten kanji parameters"},
      {"LEXDICN2.dic", sample.k2, ""},
  };
  return write_set(folder, options.key, options.title, options.open_flag, members);
}

}  // namespace dicw
