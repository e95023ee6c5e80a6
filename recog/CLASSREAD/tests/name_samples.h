// Names as the name dictionary gives them, for the tests that read names
// drawn from it: each entry's reading folded to one kana code a box, with
// one of its written forms.
#pragma once
#include <cstdint>
#include <vector>

#include "recog/CLASSREAD/name/namedic.h"

namespace crtest {

// A name part: its kana boxes (EBCDIC, voiced kana as one code) and the
// kanji of one written form.
struct NameSample {
  std::vector<uint8_t> kana;
  std::vector<uint16_t> kanji;
};

// Every entry of the surname or given-name lists, plain lists only, with
// 1 to 10 kana boxes and 1 to 6 kanji.
inline std::vector<NameSample> name_samples(const classread::NameDic& dic, bool given) {
  std::vector<NameSample> out;
  std::vector<classread::NameEntry> entries(classread::kLookupLimit);
  for (int row = 0; row < classread::kNameRows; ++row) {
    for (int k = 0; k < 5; ++k) {
      size_t count = 0;
      const int column = (given ? classread::kGivenColumn : classread::kSurnameColumn) + k;
      if (dic.lookup(row, column, 0, entries.data(), &count, entries.size()) <= 0) continue;
      for (size_t i = 0; i < count; ++i) {
        uint8_t folded[classread::kNameKeyBytes];
        const size_t n = classread::fold_marks(entries[i].key, entries[i].length, folded);
        if (n < 1 || n > 10) continue;
        dic.forms(entries[i], [&](const uint16_t* c, int m) {
          if (m < 1 || m > 6) return;
          out.push_back({std::vector<uint8_t>(folded, folded + n), std::vector<uint16_t>(c, c + m)});
        });
      }
    }
  }
  return out;
}

}  // namespace crtest
