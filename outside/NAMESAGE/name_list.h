// The name list of NAMESAGE and PERSONSAGE: its text form, reader and
// line writer.
//
// A Shift-JIS text, one entry a line, LF or CR LF:
//   <class> TAB <reading> TAB <written form>
// class "2" a surname, "4" a given name; the reading in half-width
// katakana (0xA1-0xDF, a voiced kana as the kana and its mark); the written
// form in two-byte characters. Lines starting with "#" are comments (the
// data's licence notice travels in them); empty lines are passed over.
//
//   NameList         the entries, their codes in two shared pools
//   parse_name_list  bytes to a list, every line checked
//   read_name_list   a file to a list
//   name_list_line   one entry line, as the builder writes it
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"

namespace sage {

inline constexpr uint8_t kSurname = 2;
inline constexpr uint8_t kGivenName = 4;
inline constexpr size_t kMaxNameChars = 32;     // written form, characters
inline constexpr size_t kMaxReadingBytes = 64;  // reading, half-width bytes
inline constexpr uint64_t kMaxListBytes = uint64_t{64} << 20;

// One reading character: a half-width kana and the sound mark that follows
// it (0 when none). A mark with no kana before it is a character of its own.
struct ReadUnit {
  uint8_t base = 0;
  uint8_t mark = 0;
  bool operator==(const ReadUnit&) const = default;
};

struct NameEntry {
  uint32_t written_at = 0;  // into NameList::codes
  uint32_t reading_at = 0;  // into NameList::units
  uint8_t written_len = 0;
  uint8_t reading_len = 0;  // units
  uint8_t reading_bytes = 0;
  uint8_t word_class = 0;
};

struct NameList {
  std::vector<NameEntry> entries;
  std::vector<uint16_t> codes;  // two-byte codes, first byte high
  std::vector<ReadUnit> units;

  std::span<const uint16_t> written(const NameEntry& e) const { return {codes.data() + e.written_at, e.written_len}; }
  std::span<const ReadUnit> reading(const NameEntry& e) const { return {units.data() + e.reading_at, e.reading_len}; }
};

// Splits a half-width reading into its characters; false when a byte is not
// half-width katakana (0xA1-0xDF).
bool reading_units(std::string_view reading, std::vector<ReadUnit>& out);

// Parses a whole list. Answers 0, or 13 for a damaged list (a line that is
// not an entry or a comment, a class other than 2 and 4, a reading or
// written form that is empty, too long or not of its kind, more than
// kMaxListBytes); `bad_line` (when given) then receives the line, from 1.
// `out` is empty on failure.
uint32_t parse_name_list(const uint8_t* data, size_t size, NameList& out, size_t* bad_line = nullptr);

// Reads and parses a file: 0, the Win32 error of reading it, or 13.
uint32_t read_name_list(const std::string& path, NameList& out);

// "<class>\t<reading>\t<written>\n".
std::string name_list_line(uint8_t word_class, std::string_view reading, std::string_view written);

// Each line of `text` as a comment line ("# ..."), for the licence notice.
std::string list_comment(std::string_view text);

// What the name and postal lists share: a text of lines (CR LF or LF)
// where empty lines and "#" comments are passed over, and every other line
// must be taken by the list's own reader.

// The codes of a text of 1 to `limit` two-byte Shift-JIS characters; false
// for anything else (an empty or too long text, a one-byte character, a
// lead byte without its trail).
bool two_byte_codes(std::string_view text, size_t limit, std::vector<uint16_t>& out);

// Parses list bytes, calling `take(line)` for each line that is neither
// empty nor a comment. Answers 0, or 13 with `out` reset and `bad_line`
// (when given) the line, from 1, at the first line `take` refuses or when
// the bytes pass kMaxListBytes.
template <typename List, typename Take>
uint32_t parse_list_lines(const uint8_t* data, size_t size, List& out, size_t* bad_line, Take take) {
  out = List{};
  if (bad_line != nullptr) *bad_line = 0;
  if (size > kMaxListBytes) return plat::kErrorInvalidData;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (!take(line)) {
      out = List{};
      if (bad_line != nullptr) *bad_line = number;
      return plat::kErrorInvalidData;
    }
  }
  return 0;
}

// Reads a list file (at most kMaxListBytes) and parses it: 0, the Win32
// error of reading it, or 13.
template <typename List>
uint32_t read_list(const std::string& path, List& out,
                   uint32_t (*parse)(const uint8_t*, size_t, List&, size_t*)) {
  out = List{};
  std::vector<uint8_t> bytes;
  if (const uint32_t e = plat::read_file(path, bytes, kMaxListBytes)) return e;
  return parse(bytes.data(), bytes.size(), out, nullptr);
}

}  // namespace sage
