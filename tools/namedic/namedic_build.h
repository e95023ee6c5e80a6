// The name-dictionary builder: a mode-0 knowledge dictionary of surnames
// and given names made from the IPA dictionary's name entries, through the
// knowledge dictionary's own interface (AIDIC_OpenDict, AIDIC_AddPairWord,
// AIDIC_FlushDict, AIDIC_CloseDict).
//
//   halfwidth_reading  a katakana reading as half-width Shift-JIS
//   build              the whole dictionary file
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/ipadic/ipadic_names.h"

namespace namedic {

// A pair word as the dictionary holds it (Shift-JIS).
struct PairWord {
  std::string reading;
  std::string written;
  uint16_t word_class = 0;  // 2 surname, 4 given name
  bool operator<(const PairWord& o) const {
    return word_class != o.word_class ? word_class < o.word_class
           : reading != o.reading     ? reading < o.reading
                                      : written < o.written;
  }
  bool operator==(const PairWord& o) const = default;
};

struct BuildReport {
  std::vector<PairWord> added;  // distinct pair words, in the order they were added
  size_t surnames = 0;          // of `added`
  size_t duplicates = 0;        // pairs already added (16387)
  size_t no_halfwidth = 0;      // readings without a half-width form (ヰ, ヱ, hiragana, ...)
  size_t refused = 0;           // pairs the interface refused (87, 16384, ...)
  size_t entries = 0;           // surname and given-name entries read
};

// The half-width Shift-JIS form of a UTF-8 katakana reading (a voiced kana
// becomes the kana and its mark, ー becomes ｰ); false when a character has
// none.
bool halfwidth_reading(std::string_view utf8, std::string& out);

// Builds the dictionary at `out_path` (replacing any file there only once
// the whole new file is written, so a build that is stopped leaves the old
// one) from the
// entries: surnames as class 2, given names as class 4, each alternative
// reading a pair word of its own. Answers 0 or the code of the open, flush
// or close that failed.
uint32_t build(const std::vector<ipadic::NameEntry>& entries, const std::string& out_path, BuildReport& report);

}  // namespace namedic
