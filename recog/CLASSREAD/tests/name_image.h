// A name dictionary laid out by hand for the tests: the mode-0 header
// with its 45 kana and one block per list, big-endian as the recogniser
// reads it.
#pragma once
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "recog/CLASSREAD/name/namedic.h"

namespace crtest {

// EBCDIC katakana.
constexpr uint8_t kA = 0x81, kU = 0x83, kKa = 0x86, kSa = 0x8C, kTa = 0x91, kHa = 0x9D, kHo = 0xA3, kMa = 0xA4,
                  kYa = 0xA9, kVoiced = 0xBE, kSemi = 0xBF;

struct Word {
  std::vector<uint8_t> key;
  std::vector<std::vector<uint16_t>> forms;
};

// A mode-0 image: the header's 45 kana, and one block per list given.
struct NameImage {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(classread::kNameIndexEnd, 0);
  NameImage() {
    bytes[0] = 0xF1;
    bytes[2] = 0xDC;
    bytes[3] = 0x03;
    bytes[16] = 1;
    // ｱ .. ﾝ as EBCDIC: the rows' first kana.
    const uint8_t kana[45] = {0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8C, 0x8D, 0x8E, 0x8F, 0x90,
                              0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9D, 0x9E, 0x9F, 0xA2, 0xA3,
                              0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAC, 0xAD, 0xAE, 0xAF, 0xBA, 0xBB, 0xBC, 0xBD};
    std::copy(std::begin(kana), std::end(kana), bytes.begin() + 32);
  }
  static void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
  }
  static void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    put16(b, at, v >> 16);
    put16(b, at + 2, v & 0xFFFF);
  }
  // A list at (row, column); `implicit` the block's key length (0: each key
  // carries its own).
  void list(int row, int column, uint8_t implicit, const std::vector<Word>& words) {
    std::vector<uint8_t> e;
    for (const Word& w : words) {
      std::vector<uint8_t> body;
      if (implicit == 0) body.push_back(static_cast<uint8_t>(w.key.size()));
      body.insert(body.end(), w.key.begin(), w.key.end());
      body.push_back(static_cast<uint8_t>(w.forms.size()));
      for (const auto& f : w.forms) {
        body.push_back(static_cast<uint8_t>(2 * f.size() + 1));
        body.push_back(0);
        for (uint16_t c : f) body.push_back(static_cast<uint8_t>(c >> 8)), body.push_back(static_cast<uint8_t>(c));
      }
      e.push_back(static_cast<uint8_t>(body.size() >> 8));
      e.push_back(static_cast<uint8_t>(body.size()));
      e.insert(e.end(), body.begin(), body.end());
    }
    const size_t at = bytes.size();
    const size_t capacity = (16 + e.size() + 1023) / 1024 * 1024;
    bytes.resize(at + capacity, 0);
    bytes[at] = implicit;
    put16(bytes, at + 2, static_cast<uint32_t>(words.size()));
    put32(bytes, at + 4, static_cast<uint32_t>(capacity));
    put32(bytes, at + 8, static_cast<uint32_t>(16 + e.size()));
    std::copy(e.begin(), e.end(), bytes.begin() + static_cast<long>(at) + 16);
    put32(bytes, 80 + 4 * (12 * static_cast<size_t>(row) + static_cast<size_t>(column)), static_cast<uint32_t>(at));
  }
  classread::NameDic dic() const { return classread::NameDic({bytes.data(), static_cast<uint32_t>(bytes.size())}); }
};

}  // namespace crtest
