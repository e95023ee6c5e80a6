// An address dictionary laid out by hand for the tests and benchmarks:
// sections of front-coded name records, the prefecture table and the
// directory, big-endian as the recogniser reads them.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "recog/CLASSREAD/address/wordlist.h"

namespace crtest {

// Internal codes of a Shift-JIS text (two-byte characters only).
inline std::vector<uint16_t> codes(const std::string& sjis) {
  std::vector<uint16_t> out;
  for (size_t i = 0; i + 1 < sjis.size(); i += 2)
    out.push_back(classread::internal_of_sjis(
        static_cast<uint16_t>((static_cast<uint8_t>(sjis[i]) << 8) | static_cast<uint8_t>(sjis[i + 1]))));
  return out;
}

inline void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}
inline void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  put16(b, at, static_cast<uint16_t>(v >> 16));
  put16(b, at + 2, static_cast<uint16_t>(v));
}

// An address dictionary laid out by hand: sections of records, the
// prefecture table, the directory.
struct TestDic {
  std::vector<uint8_t> section[19];
  TestDic() { section[0].assign(47 * 40, 0); }

  // A record; answers its offset in its section. `children` gives the child
  // fields (offset in the child section, count).
  uint32_t record(int s, const std::string& name, int c = 0, int d = 0, char kind = ' ',
                  const std::pair<uint32_t, uint16_t>* children = nullptr) {
    std::vector<uint8_t>& b = section[s];
    const uint32_t at = static_cast<uint32_t>(b.size());
    const std::vector<uint16_t> n = codes(name);
    const size_t head = children != nullptr ? 12 : 6;
    b.resize(at + head + 3 + 2 * n.size(), 0);
    b[at] = static_cast<uint8_t>(kind);
    put32(b, at + 2, static_cast<uint32_t>(head - 6 + 3 + 2 * n.size()));
    if (children != nullptr) {
      put32(b, at + 6, children->first);
      put16(b, at + 10, children->second);
    }
    b[at + head] = static_cast<uint8_t>(c);
    b[at + head + 1] = static_cast<uint8_t>(d);
    b[at + head + 2] = static_cast<uint8_t>(2 * n.size());
    for (size_t k = 0; k < n.size(); ++k) put16(b, at + head + 3 + 2 * k, n[k]);
    return at;
  }
  void prefecture(int p, const std::string& name, int group = 0, uint16_t start = 0, uint16_t count = 0) {
    const size_t at = 40 * static_cast<size_t>(p - 1);
    const std::vector<uint16_t> n = codes(name);
    for (size_t k = 0; k < n.size() && k < 4; ++k) put16(section[0], at + 2 + 2 * k, n[k]);
    if (group != 0) {
      put16(section[0], at + 20 + 4 * (group - 1), start);
      put16(section[0], at + 22 + 4 * (group - 1), count);
    }
  }
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out(16 + 19 * 12, 0);
    out[2] = 0xDC;
    out[3] = 0x02;
    for (int s = 0; s < 19; ++s) {
      put32(out, 16 + 12 * static_cast<size_t>(s), static_cast<uint32_t>(out.size()));
      out.insert(out.end(), section[s].begin(), section[s].end());
    }
    put32(out, 4, static_cast<uint32_t>(out.size()));
    return out;
  }
};

}  // namespace crtest
