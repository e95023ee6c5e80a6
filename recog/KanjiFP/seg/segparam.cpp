/*
 * Converts a segmentation parameter set between its stored little-endian bytes, the native
 * SEG_PARAM record and a `name = value` text. Each of these is generated from
 * LOOSEHAND_SEG_PARAM_FIELDS, so a field's name, offset and type are written in one place. The
 * reader and the writer expand the list into one 4-byte get or put per field. The text parser
 * builds a map from field names to setter lambdas and requires every name exactly once. The
 * multi-set parser cuts a text into `[set N]` sections and parses each one.
 */
#include "recog/KanjiFP/seg/segparam.h"

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <type_traits>

#include "platform/bytes.h"

namespace {

template <class T>
T get(const uint8_t* p) {
  // Every field takes 4 bytes. A float takes its bit pattern unchanged through bit_cast, while an
  // integer is converted.
  const uint32_t v = plat::get_le32(p);
  if constexpr (std::is_same_v<T, float>) return std::bit_cast<float>(v);
  else return static_cast<T>(v);
}
template <class T>
void put(uint8_t* p, T v) {
  if constexpr (std::is_same_v<T, float>) plat::put_le32(p, std::bit_cast<uint32_t>(v));
  else plat::put_le32(p, static_cast<uint32_t>(v));
}

// Checks at compile time that each field is 4-byte aligned, ends inside the set and has a 4-byte
// type.
#define LOOSEHAND_SEG_PARAM_CHECK(name, offset, type) \
  static_assert((offset) % 4 == 0 && (offset) + 4 <= loosehand::kSegParamSize && sizeof(type) == 4);
LOOSEHAND_SEG_PARAM_FIELDS(LOOSEHAND_SEG_PARAM_CHECK)
#undef LOOSEHAND_SEG_PARAM_CHECK

std::string trim(const std::string& s) {
  // Trims spaces, tabs and the carriage return that CRLF text leaves behind. A line of blanks only
  // becomes empty.
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  const size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

}  // namespace

extern "C" {

void seg_param_read(const uint8_t* set, SEG_PARAM* out) {
#define LOOSEHAND_SEG_PARAM_READ(name, offset, type) out->name = get<type>(set + (offset));
  LOOSEHAND_SEG_PARAM_FIELDS(LOOSEHAND_SEG_PARAM_READ)
#undef LOOSEHAND_SEG_PARAM_READ
}

void seg_param_write(const SEG_PARAM* param, uint8_t* set) {
  // The memset leaves every byte that no field names as zero, such as offsets 0..3 and 276..283.
  std::memset(set, 0, loosehand::kSegParamSize);
#define LOOSEHAND_SEG_PARAM_WRITE(name, offset, type) put<type>(set + (offset), param->name);
  LOOSEHAND_SEG_PARAM_FIELDS(LOOSEHAND_SEG_PARAM_WRITE)
#undef LOOSEHAND_SEG_PARAM_WRITE
}

}  // extern "C"

namespace loosehand {

bool seg_param_from_text(const std::string& text, SEG_PARAM& out, std::string* error) {
  using Setter = bool (*)(SEG_PARAM&, const std::string&);
  std::map<std::string, Setter> setters;
// A setter parses with strtof or with base-10 strtol, and succeeds only when errno stays 0, some
// text was read and nothing follows it. "12x" fails at the x, and an empty value fails because
// nothing was read.
#define LOOSEHAND_SEG_PARAM_SETTER(name, offset, type)                                          \
  setters[#name] = [](SEG_PARAM& p, const std::string& v) {                                     \
    char* end = nullptr;                                                                        \
    errno = 0;                                                                                  \
    if constexpr (std::is_same_v<type, float>) p.name = std::strtof(v.c_str(), &end);           \
    else {                                                                                      \
      const long n = std::strtol(v.c_str(), &end, 10);                                          \
      if (n < INT32_MIN || n > INT32_MAX) return false;                                         \
      p.name = static_cast<type>(n);                                                            \
    }                                                                                           \
    return errno == 0 && end != v.c_str() && *end == '\0';                                      \
  };
  LOOSEHAND_SEG_PARAM_FIELDS(LOOSEHAND_SEG_PARAM_SETTER)
#undef LOOSEHAND_SEG_PARAM_SETTER
  const auto fail = [&](int line, const std::string& what) {
    if (error != nullptr) *error = "line " + std::to_string(line) + ": " + what;
    return false;
  };
  // Results are gathered in a local record, so `out` changes only when the whole text is accepted.
  SEG_PARAM result;
  std::map<std::string, bool> seen;
  std::istringstream in(text);
  std::string raw;
  int number = 0;
  while (std::getline(in, raw)) {
    ++number;
    // Everything from `#` on is dropped before trimming.
    const size_t hash = raw.find('#');
    const std::string line = trim(hash == std::string::npos ? raw : raw.substr(0, hash));
    if (line.empty()) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return fail(number, "no '='");
    const std::string name = trim(line.substr(0, eq));
    const std::string value = trim(line.substr(eq + 1));
    const auto it = setters.find(name);
    if (it == setters.end()) return fail(number, "unknown name " + name);
    if (seen[name]) return fail(number, "repeated name " + name);
    seen[name] = true;
    if (!it->second(result, value)) return fail(number, "bad value for " + name);
  }
  // A missing name is reported with the number of the text's last line.
  for (const auto& [name, setter] : setters)
    if (!seen[name]) return fail(number, "missing name " + name);
  out = result;
  return true;
}

bool seg_params_from_text(const std::string& text, SEG_PARAM (&out)[kSegParamSets], std::string* error) {
  std::string sections[kSegParamSets];
  int first_line[kSegParamSets] = {};
  bool seen[kSegParamSets] = {};
  int current = -1, number = 0;
  std::istringstream in(text);
  std::string raw;
  while (std::getline(in, raw)) {
    ++number;
    const std::string line = trim(raw.substr(0, raw.find('#')));
    // A header is exactly `[set N]` with one digit below kSegParamSets. `[set 4]` is not a header,
    // so it lands in the current section and fails there with "no '='".
    if (line.rfind("[set ", 0) == 0 && line.size() == 7 && line[6] == ']' && line[5] >= '0' &&
        line[5] < '0' + kSegParamSets) {
      current = line[5] - '0';
      if (seen[current]) {
        if (error != nullptr) *error = "line " + std::to_string(number) + ": repeated " + line;
        return false;
      }
      seen[current] = true;
      first_line[current] = number;
      continue;
    }
    // Blank and comment-only lines before the first header are skipped.
    if (current < 0) {
      if (line.empty()) continue;
      if (error != nullptr) *error = "line " + std::to_string(number) + ": value before the first [set N]";
      return false;
    }
    sections[current] += raw + "\n";
  }
  SEG_PARAM sets[kSegParamSets];
  for (int i = 0; i < kSegParamSets; ++i) {
    std::string e;
    if (!seen[i]) {
      if (error != nullptr) *error = "missing [set " + std::to_string(i) + "]";
      return false;
    }
    if (!seg_param_from_text(sections[i], sets[i], &e)) {
      if (error != nullptr) *error = "[set " + std::to_string(i) + "] (from line " + std::to_string(first_line[i]) + ") " + e;
      return false;
    }
  }
  // `out` is written only after all four sets have parsed.
  for (int i = 0; i < kSegParamSets; ++i) out[i] = sets[i];
  return true;
}

}  // namespace loosehand
