// Test support: a word list written by the test, laid out as the word
// recogniser reads it in place (64-byte entries, a zero terminator row).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "recog/KanjiFP/word/word.h"

namespace loosehand::test {

// A word list: 47 prefectures, then the entries the test adds, then the
// terminator row.
class Words {
 public:
  Words() {
    for (uint16_t p = 1; p <= 47; ++p) add(p, 0, 0, {static_cast<uint16_t>(0xB0A0 + p)});
  }
  // Appends an entry; answers its position.
  size_t add(uint16_t id, uint16_t kind, uint16_t parent, std::vector<uint16_t> codes) {
    std::vector<uint8_t> e(kWordEntryBytes, 0);
    auto put = [&](size_t at, uint16_t v) {
      e[at] = static_cast<uint8_t>(v);
      e[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    put(0, id);
    put(36, kind);
    put(38, parent);
    for (size_t k = 0; k < codes.size() && k < 10; ++k) put(44 + 2 * k, codes[k]);
    bytes_.insert(bytes_.end() - static_cast<std::ptrdiff_t>(terminator_), e.begin(), e.end());
    if (terminator_ == 0) {
      bytes_.insert(bytes_.end(), kWordEntryBytes, 0);
      terminator_ = kWordEntryBytes;
    }
    return bytes_.size() / kWordEntryBytes - 2;
  }
  WordList list() const { return WordList(bytes_.data(), bytes_.size()); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t terminator_ = 0;
};

}  // namespace loosehand::test
