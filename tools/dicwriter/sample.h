// The sample dictionary set of `dicwriter sample`: generated class tables
// (digits, capital letters, the katakana a .. ko and a few kanji) with the
// members the library reads beside them, written through the dictionary
// writer's library.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Moji_Recog/src/dicwrite.h"

namespace dicw {

// The generated sample tables: digits, capital letters and the katakana
// a .. ko with their one-byte, ANK, JIS and Shift-JIS codes; and a few
// kanji by JIS code.
std::vector<CMP_CODETBL> sample_ank_rows();
std::vector<CMP_CODETBL> sample_kanji_rows(std::span<const uint16_t> jis_codes);
// The JIS codes of the default kanji sample (one, middle, mountain, river,
// rice field).
std::vector<uint16_t> sample_kanji_codes();

struct SampleOptions {
  std::string key = "Sample";
  std::string title = "Sample dictionaries";
  long open_flag = 1;
  std::vector<uint16_t> kanji = sample_kanji_codes();
};
// Writes an install list and the members B1, A3, A4, A5, T1, T2, K1, K2,
// K3 and N2 built from the sample tables (small real dictionaries of every
// form, dicwrite's sample_set_members); 0 or a Windows error (87, with nothing
// written, for a key or title that cannot stand in an install list).
uint32_t write_sample_set(const std::string& folder, const SampleOptions& options);

}  // namespace dicw
