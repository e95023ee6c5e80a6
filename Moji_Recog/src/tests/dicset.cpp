// The tests' own dictionary set.
#include "Moji_Recog/src/tests/dicset.h"

namespace gctest {

std::vector<CMP_CODETBL> set_ank_rows() {
  struct Run {
    uint8_t first_code;  // one-byte code
    uint8_t first_ank;
    uint16_t first_jis;
    int count;
    int jis_step;
  };
  // Digits; the letters in their three runs of one-byte codes; a i u e o
  // ka ki ku ke ko (every other JIS code: the small forms lie between).
  const Run runs[] = {{0xF0, '0', 0x2330, 10, 1}, {0xC1, 'A', 0x2341, 9, 1}, {0xD1, 'J', 0x234A, 9, 1},
                      {0xE2, 'S', 0x2353, 8, 1},  {0x81, 0xB1, 0x2522, 5, 2}, {0x86, 0xB6, 0x252B, 5, 2}};
  std::vector<CMP_CODETBL> rows;
  uint32_t offset = 0;
  for (const Run& r : runs)
    for (int i = 0; i < r.count; ++i)
      rows.push_back(dicw::class_row(static_cast<uint8_t>(r.first_code + i),
                                     static_cast<uint8_t>(r.first_ank + i),
                                     static_cast<uint16_t>(r.first_jis + i * r.jis_step), offset += 256));
  return rows;
}

std::vector<CMP_CODETBL> set_kanji_rows(const std::vector<uint16_t>& jis_codes) {
  std::vector<CMP_CODETBL> rows;
  uint32_t offset = 0;
  for (uint16_t jis : jis_codes) {
    CMP_CODETBL r = dicw::class_row(0, 0, jis, offset += 480);
    r.category = 0x8001;
    rows.push_back(r);
  }
  return rows;
}

uint32_t write_set_files(const std::string& folder, const SetOptions& options) {
  return dicw::write_set(folder, options.key, options.title, options.open_flag,
                         dicw::sample_set_members(set_ank_rows(), set_kanji_rows(options.kanji)));
}

}  // namespace gctest
