// Test support for the knowledge stand-ins: fields of candidates, their
// data and work buffers laid out byte by byte as the result library lays
// them out, the slots read back, and a stand-in loaded by name.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "control/common/code_cnv.h"
#include "outside/NAMESAGE/namesage.h"
#include "platform/module.h"

namespace sagetest {

// A character's candidates: two-byte codes (first byte high), one-byte
// codes, or (read as one-byte codes) a kana and its mark as two bytes.
using Char = std::vector<uint16_t>;
using Field = std::vector<Char>;

// The half-width bytes of a candidate: a one-byte code as it is, a kana
// and its mark as their two bytes, a full-width code narrowed.
inline std::vector<uint8_t> halfwidth(uint16_t c) {
  if (c < 0x100) return {static_cast<uint8_t>(c)};
  if ((c >> 8) >= 0xA1 && (c >> 8) <= 0xDF) return {static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)};
  unsigned char mark = 0;
  const unsigned one = codecnv::narrow(c, &mark);
  if (one == c || one > 0xFF) return {};
  if (mark != 0) return {static_cast<uint8_t>(one), mark};
  return {static_cast<uint8_t>(one)};
}

inline void put16le(std::vector<uint8_t>& out, size_t at, size_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Written-form data ('S'): the count, then 8 two-byte units per character,
// filled with "＄" up to 2 x characters x 2 x 8 bytes.
inline std::vector<uint8_t> written_data(const Field& f) {
  const size_t count = 2 * f.size() * 2 * 8;
  std::vector<uint8_t> out(2 + count);
  put16le(out, 0, count);
  for (size_t i = 0; i < count / 2; ++i) {
    out[2 + 2 * i] = 0x81;
    out[3 + 2 * i] = 0x90;
  }
  for (size_t s = 0; s < f.size(); ++s)
    for (size_t u = 0; u < f[s].size() && u < 8; ++u) {
      out[2 + s * 16 + 2 * u] = static_cast<uint8_t>(f[s][u] >> 8);
      out[3 + s * 16 + 2 * u] = static_cast<uint8_t>(f[s][u]);
    }
  return out;
}

// Reading data ('A'): the first half-width byte of each candidate, each
// once; the mark of a voiced first candidate in a slot of its own; "$" up
// to 2 x characters x 8 bytes. `units` 1 for a postal code.
inline std::vector<uint8_t> reading_data(const Field& f, size_t units = 8) {
  const size_t count = 2 * f.size() * units;
  std::vector<uint8_t> out(2 + count, '$');
  put16le(out, 0, count);
  size_t slot = 0;
  for (const Char& c : f) {
    std::vector<uint8_t> firsts;
    uint8_t mark = 0;
    for (size_t i = 0; i < c.size(); ++i) {
      const std::vector<uint8_t> h = halfwidth(c[i]);
      if (h.empty()) continue;
      if (i == 0 && h.size() == 2) mark = h[1];
      bool seen = false;
      for (const uint8_t b : firsts) seen = seen || b == h[0];
      if (!seen && firsts.size() < units) firsts.push_back(h[0]);
    }
    for (size_t u = 0; u < firsts.size(); ++u) out[2 + slot * units + u] = firsts[u];
    ++slot;
    if (mark != 0) out[2 + slot++ * units] = mark;
  }
  return out;
}

// Header, reading data, written-form data.
inline std::vector<uint8_t> work_buffer(const std::vector<uint8_t>& reading, const std::vector<uint8_t>& written) {
  std::vector<uint8_t> out(4 + reading.size() + written.size(), 0);
  put16le(out, 1, (reading.size() - 2) + (written.size() - 2) + 5);
  std::copy(reading.begin(), reading.end(), out.begin() + 4);
  std::copy(written.begin(), written.end(), out.begin() + 4 + static_cast<std::ptrdiff_t>(reading.size()));
  return out;
}

// The codes of each slot of a part after a call, fillers left out.
inline std::vector<Char> slots(const std::vector<uint8_t>& work, bool written_part) {
  const size_t rc = work[4] | (work[5] << 8);
  const size_t at = written_part ? 8 + rc : 6;
  const size_t count = written_part ? (work[6 + rc] | (work[7 + rc] << 8)) : rc;
  const size_t width = written_part ? 2 : 1;
  std::vector<Char> out;
  for (size_t s = 0; s + 8 * width <= count; s += 8 * width) {
    Char c;
    for (size_t u = 0; u < 8; ++u) {
      const uint16_t v = width == 2 ? static_cast<uint16_t>((work[at + s + 2 * u] << 8) | work[at + s + 2 * u + 1])
                                    : work[at + s + u];
      if (v != 0 && v != (width == 2 ? 0x8190 : '$')) c.push_back(v);
    }
    out.push_back(c);
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

// The first candidates of a part as text (one byte or two per unit).
inline std::string firsts(const std::vector<uint8_t>& work, bool written_part) {
  std::string out;
  for (const Char& c : slots(work, written_part)) {
    if (c.empty()) continue;
    if (c[0] > 0xFF) out += static_cast<char>(c[0] >> 8);
    out += static_cast<char>(c[0]);
  }
  return out;
}

// A stand-in loaded by name from the system's library folder; unloaded at
// the end, so each test starts with a fresh load.
class Library {
 public:
  Library(const char* name, const char* entry) : module_(plat::load_library(name)) {
    if (module_ != nullptr) entry_ = reinterpret_cast<SAGE_PROC>(plat::get_proc(module_, entry));
  }
  ~Library() {
    if (module_ != nullptr) plat::free_library(module_);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  bool ok() const { return entry_ != nullptr; }
  int32_t call(std::vector<uint8_t>& block, uint8_t command, std::vector<uint8_t>* work = nullptr,
               unsigned char* output = nullptr) {
    block[2] = command;
    return entry_(block.data(), work != nullptr ? work->data() : nullptr, output);
  }

 private:
  plat::Module module_ = nullptr;
  SAGE_PROC entry_ = nullptr;
};

inline uint16_t word(const std::vector<uint8_t>& block) { return static_cast<uint16_t>(block[0] | (block[1] << 8)); }

}  // namespace sagetest

namespace sagetest {

// The codes of a Shift-JIS text, one a character.
inline Char codes(std::string_view sjis) {
  Char out;
  for (size_t i = 0; i < sjis.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(sjis[i]);
    const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    if (lead && i + 1 < sjis.size()) {
      out.push_back(static_cast<uint16_t>((c << 8) | static_cast<uint8_t>(sjis[++i])));
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// A field from one candidate text per character.
inline Field field(std::initializer_list<std::string_view> chars) {
  Field f;
  for (const std::string_view c : chars) f.push_back(codes(c));
  return f;
}

// A name or personal block for a process call: the bytes the result
// library sets (3, '?', '$', the mode, '#' and "＃").
inline std::vector<uint8_t> name_block(uint8_t mode, size_t size = 80) {
  std::vector<uint8_t> b(size, 0);
  b[3] = 3;
  b[4] = '?';
  b[5] = '$';
  b[6] = mode;
  b[16] = size == 80 ? 0 : 1;
  b[17] = '#';
  b[18] = 0x81;
  b[19] = 0x94;
  return b;
}

}  // namespace sagetest
