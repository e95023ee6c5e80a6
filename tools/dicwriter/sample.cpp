// The sample dictionary set.
#include "tools/dicwriter/sample.h"

namespace dicw {

// Each class gets the next 256-byte template slot, the first at 256 since offset is raised before
// use: digits take 256 to 2560, letters 2816 to 9216, katakana 9472 to 11776, 46 rows in all.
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
  // Letter i takes letter_codes[i] first, 'A' + i second and JIS 0x2341 + i, e.g. 'C' takes 0xC3
  // and 0x2343.
  for (int i = 0; i < 26; ++i)
    rows.push_back(class_row(letter_codes[i], static_cast<uint8_t>('A' + i),
                             static_cast<uint16_t>(0x2341 + i), offset += 256));
  // a i u e o ka ki ku ke ko
  const uint16_t kana_jis[10] = {0x2522, 0x2524, 0x2526, 0x2528, 0x252A,
                                 0x252B, 0x252D, 0x252F, 0x2531, 0x2533};
  // Katakana take 0x81 + i and 0xB1 + i for their one-byte codes and their JIS code from kana_jis.
  for (int i = 0; i < 10; ++i)
    rows.push_back(class_row(static_cast<uint8_t>(0x81 + i), static_cast<uint8_t>(0xB1 + i),
                             kana_jis[i], offset += 256));
  return rows;
}

std::vector<uint16_t> sample_kanji_codes() { return {0x306C, 0x4366, 0x3B33, 0x406E, 0x4544}; }

// Kanji rows carry only their JIS code and category 0x8001, with 480-byte slots from 480: the five
// default codes get 480 to 2400; an empty span gives an empty table.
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

// The ANK rows are fixed; only the kanji rows follow the options, and write_set does all the
// writing.
uint32_t write_sample_set(const std::string& folder, const SampleOptions& options) {
  return write_set(folder, options.key, options.title, options.open_flag,
                   sample_set_members(sample_ank_rows(), sample_kanji_rows(options.kanji)));
}

}  // namespace dicw
