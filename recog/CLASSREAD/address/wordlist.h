// The address dictionary (kind 0xDC02) as the address recogniser reads it,
// and the word lists it builds from it for each level of a hypothesis, the
// expanded block-number patterns, and the distinct codes at a position.
//
// Index
//   codes        internal and Shift-JIS values of the fixed words
//   tables       kUnitWords, kSubAreaWords, kDesignatedCities, kUnitChars
//   word list    WordList, word_list_in, kWordEntries, kWordUnits
//   reader       AddressDic (checks every offset against the mapping)
//   builders     Hypothesis, build_word_list, expand_patterns
//   positions    distinct_codes
//
// Results of the builders: the greatest word length in bytes (0 when there
// are no words), -1 when the list would overflow, -2 for a malformed record
// or a word over 30 characters, -3 for an argument out of range. A failed
// build leaves an empty list.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/jiscode.h"
#include "recog/CLASSREAD/core/core.h"

namespace classread {

// ---------------------------------------------------------------------------
// Codes. Dictionary words hold internal codes (JIS X 0208 row and cell, each
// byte with its high bit set, high byte first); patterns hold Shift-JIS
// values (lead byte high).
// ---------------------------------------------------------------------------
constexpr uint16_t sjis_value(const char (&s)[3]) {
  return static_cast<uint16_t>((static_cast<uint8_t>(s[0]) << 8) | static_cast<uint8_t>(s[1]));
}
constexpr uint16_t internal_of_sjis(uint16_t sjis) { return plat::sjis_to_internal(sjis); }
constexpr uint16_t internal_of(const char (&s)[3]) { return internal_of_sjis(sjis_value(s)); }

// ---------------------------------------------------------------------------
// Fixed tables.
// ---------------------------------------------------------------------------
// Administrative-unit words by index (0 the empty word), at most two codes.
inline constexpr int kUnitTo = 1, kUnitDo = 2, kUnitFu = 3, kUnitKen = 4, kUnitShi = 5, kUnitGun = 6,
                     kUnitKu = 7, kUnitShicho = 8, kUnitMachi = 9, kUnitMura = 10;
struct FixedWord {
  uint16_t codes[3];  // 0-terminated
};
extern const FixedWord kUnitWords[11];
// Sub-area words: 字, 小字, 大字.
extern const FixedWord kSubAreaWords[3];
// The designated cities of the start hypotheses as (prefecture, municipality),
// ended by (0, 0).
struct CityRef {
  uint16_t prefecture, municipality;
};
extern const CityRef kDesignatedCities[13];
// The unit characters of the overmark checks, as Shift-JIS values, 0-ended.
extern const uint16_t kUnitChars[10];

// ---------------------------------------------------------------------------
// The word list: entries of a header and up to 31 codes, ended by an entry
// whose header is 0. It lives in the call's work area.
// ---------------------------------------------------------------------------
inline constexpr size_t kWordEntries = 5120;
inline constexpr size_t kWordUnits = 32;
inline constexpr uint16_t kNoWord = 0xFFFF;
inline constexpr uint16_t kSubAreaHeader = 0xF000;
inline constexpr uint16_t kPendingHeader = 0xFF00;
struct WordList {
  uint16_t entry[kWordEntries][kWordUnits];
  uint16_t kind;
  uint16_t mode;  // 0 dictionary words, 1 patterns
  uint32_t count; // entries before the terminator
};
// The list at the start of a work area, or null when the area is too small.
WordList* word_list_in(void* work, size_t size);

// ---------------------------------------------------------------------------
// The reader: the directory's sections and the prefecture table, each
// checked against the image's mapped size before use.
// ---------------------------------------------------------------------------
class AddressDic {
 public:
  explicit AddressDic(const DicImage& image) : data_(image.data), size_(image.data != nullptr ? image.size : 0) {}
  // Byte offset of directory section k (0 .. 18), or -1 when the directory
  // or the offset lies outside the image.
  int64_t section(int k) const;
  // The 40-byte entry of prefecture p (1 .. 47), or null.
  const uint8_t* prefecture(int p) const;
  const uint8_t* data() const { return data_; }
  uint32_t size() const { return size_; }
  bool contains(uint64_t at, uint64_t n) const { return at <= size_ && n <= size_ - at; }

 private:
  const uint8_t* data_;
  uint32_t size_;
};

// What a hypothesis has read so far.
struct Hypothesis {
  int level = 1;           // 1 .. 5
  int prefecture = 0;      // 1 .. 47
  int municipality = 0;    // across the prefecture's groups, 1-based
  int child = 0;           // word number at level 3
  int grandchild = 0;      // word number at level 4
  int consumed1 = 0;       // characters read at level 1
  int consumed2 = 0;       // characters read at level 2
};

// The word list of a hypothesis's next level. The prefecture masks are the
// call's (both 0 allow every prefecture).
int build_word_list(const AddressDic& dic, const Hypothesis& h, uint32_t mask_a, uint32_t mask_b, WordList& out);
// The block-number patterns of `patterns` (RegDic2) with the classes of
// `classes` (RegDic1), each text read as 16-bit Shift-JIS units up to a 0
// unit or its size.
int expand_patterns(const char* classes, size_t classes_size, const char* patterns, size_t patterns_size,
                    WordList& out);
// The distinct codes at `position` (1 .. 30; above 30 counts as 30; 0 all
// positions; negative none) of the list's words, in first-seen order, at
// most 5,119, 0-terminated in `out` (room for 5,120). Answers their number.
size_t distinct_codes(const WordList& list, int position, uint16_t* out);

}  // namespace classread
