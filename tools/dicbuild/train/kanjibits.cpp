// The vocabulary bits of the kanji classes.
#include "tools/dicbuild/train/kanjibits.h"

#include <string>

#include "platform/text.h"
#include "tools/dicbuild/words/words.h"

namespace dicbuild {
namespace {

// Full-width space, which separates the classes and the patterns in the block-number texts.
constexpr uint16_t kWideSpace = 0x8140;

// Shift-JIS double-byte codes of a text, to its first 0 byte; one-byte
// characters are skipped.
std::vector<uint16_t> wide_chars(std::string_view sjis) {
  std::vector<uint16_t> out;
  for (size_t i = 0; i < sjis.size() && sjis[i] != '\0'; ++i) {
    const uint8_t c = static_cast<uint8_t>(sjis[i]);
    if (!plat::sjis_lead(c)) continue;
    // A lead byte at the end or before a 0 byte ends the scan, and its incomplete pair is dropped.
    if (i + 1 >= sjis.size() || sjis[i + 1] == '\0') break;
    // Lead byte high, trail byte low: bytes 0x88 0x9F give 0x889F.
    out.push_back(static_cast<uint16_t>(c << 8 | static_cast<uint8_t>(sjis[i + 1])));
    ++i;
  }
  return out;
}

// Converted one character at a time, so that a character without a code
// page 932 form leaves out itself alone.
std::vector<uint16_t> wide_chars_of_utf8(std::string_view utf8) {
  std::vector<uint16_t> out;
  for (size_t i = 0; i < utf8.size();) {
    size_t n = 1;
    while (i + n < utf8.size() && (static_cast<uint8_t>(utf8[i + n]) & 0xC0) == 0x80) ++n;
    std::string sjis;
    // A character that fails to convert is skipped alone. One whose result is a single byte gives
    // no code, because wide_chars skips one-byte characters.
    if (plat::utf8_to_sjis(utf8.substr(i, n), sjis))
      for (uint16_t c : wide_chars(sjis)) out.push_back(c);
    i += n;
  }
  return out;
}

bool wide_digit(uint16_t c) { return c >= 0x824F && c <= 0x8258; }  // ０ to ９

}  // namespace

// In the classes text, the first character at the start and after each full-width space is a
// marker and the rest are members. So "M a b␣N c" gives markers M and N and members a, b and c. A
// marker enters the result only if it is also a member or a pattern literal.
std::set<uint16_t> block_number_characters(std::string_view classes, std::string_view patterns) {
  std::set<uint16_t> out, markers;
  bool at_marker = true;
  for (uint16_t c : wide_chars(classes)) {
    if (c == kWideSpace) {
      at_marker = true;
    } else if (at_marker) {
      markers.insert(c);
      at_marker = false;
    } else {
      out.insert(c);
    }
  }
  // In a pattern, a marker switches counting on and is never inserted. Full-width digits are
  // skipped only while counting. Any other character is inserted and ends counting. So "X M ３ ４ Y"
  // inserts X and Y, and a digit not after a marker or repeat digit is inserted.
  bool counting = false;  // after a marker or a repeat digit
  for (uint16_t c : wide_chars(patterns)) {
    if (c == kWideSpace) {
      counting = false;
    } else if (markers.count(c) != 0) {
      counting = true;
    } else if (counting && wide_digit(c)) {
      // a repeat digit: the marker's class repeated
    } else {
      counting = false;
      out.insert(c);
    }
  }
  return out;
}

// Only surname and given-name entries give bits; other name kinds are skipped. Since add ORs into
// the map, a character found in several sources keeps every bit it is given. The literal lists add
// prefecture, place and block characters that the data may not hold.
KanjiBits::KanjiBits(const std::vector<ipadic::NameEntry>& names, const std::vector<skkzip::ZipEntry>& zip,
                     std::string_view block_classes, std::string_view block_patterns) {
  for (const ipadic::NameEntry& e : names) {
    const ipadic::NameKind kind = e.kind();
    const uint32_t bit = kind == ipadic::NameKind::kSurname     ? kSurnameBit
                         : kind == ipadic::NameKind::kGivenName ? kGivenNameBit
                                                                : 0;
    if (bit == 0) continue;
    for (uint16_t c : wide_chars_of_utf8(e.written)) add(c, bit);
  }
  const PlaceCharacters places = place_characters(zip);
  for (uint16_t c : places.prefectures) add(c, kPrefectureBit | kAddressBit);
  for (uint16_t c : wide_chars_of_utf8("都道府県")) add(c, kPrefectureBit | kAddressBit);
  for (uint16_t c : places.places) add(c, kPlaceBit | kAddressBit);
  for (uint16_t c : wide_chars_of_utf8("市区郡町村支庁字小大")) add(c, kPlaceBit | kAddressBit);
  for (uint16_t c : block_number_characters(block_classes, block_patterns)) add(c, kBlockNumberBit);
  for (uint16_t c : wide_chars_of_utf8("町")) add(c, kBlockNumberBit);
}

// Every code carries the rest bit, so a code that no source named still gets 0x100000.
uint32_t KanjiBits::of(uint16_t sjis) const {
  const auto it = bits_.find(sjis);
  return kRestBit | (it != bits_.end() ? it->second : 0u);
}

}  // namespace dicbuild
