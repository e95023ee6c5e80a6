// The name dictionary (kind 0xDC03, the knowledge dictionary's mode-0 file)
// as the name recogniser reads it: the row of a reading's first kana, the
// entries of one list of the reading index, the written forms an entry
// pairs with its reading, and the folding of sound marks into the kana
// before them.
//
// Index
//   layout    kNameIndexEnd, kNameRows, column numbers, kLookupLimit
//   entries   NameEntry (a key and the image offsets of its pairs)
//   reader    NameDic (row_of, lookup, forms)
//   folding   fold_marks
//
// The index and every block are read in place; every block offset, entry
// length, key length, pair count and pair length is checked against the
// image and its block before use, and a failing check fails that lookup.
#pragma once
#include <cstddef>
#include <cstdint>

#include "recog/CLASSREAD/core/core.h"

namespace classread {

inline constexpr uint32_t kNameIndexEnd = 12288;  // blocks start here
inline constexpr int kNameRows = 45;              // rows read: a kana each
inline constexpr int kNameColumns = 12;
// Columns of the reading index: keys of 2 to 5 kana, then keys that carry
// their own length byte, for the surname and the given name.
inline constexpr int kSurnameColumn = 0, kSurnameOtherColumn = 4, kGivenColumn = 5, kGivenOtherColumn = 9;
// Entries one lookup may give.
inline constexpr size_t kLookupLimit = 2000;
inline constexpr size_t kNameKeyBytes = 12;

// A reading found in a list: its key (EBCDIC katakana, 0-padded), and where
// its pairs lie in the image (the pair count's offset and the entry's end).
struct NameEntry {
  uint8_t key[kNameKeyBytes];
  uint8_t length;
  uint32_t pairs;
  uint32_t end;
};

class NameDic {
 public:
  explicit NameDic(const DicImage& image);
  // The image is a name dictionary that reaches the end of its index.
  bool ok() const { return data_ != nullptr; }
  // The row of readings that start with EBCDIC kana `code` (0 .. 44), or
  // -1 for a code the header does not list.
  int row_of(uint8_t code) const;
  // The entries of list (row, column) whose key is `length` bytes (any
  // length when 0; keys longer than a NameEntry holds are passed over),
  // appended to `out` from `*count` on, at most `limit` in all. Answers
  // the entries this list gave, -1 for a damaged list, -2 when the list
  // holds more than kLookupLimit entries, -3 when `out` would pass `limit`.
  int lookup(int row, int column, size_t length, NameEntry* out, size_t* count, size_t limit) const;
  // Calls `f(codes, chars)` for each written form of an entry, as internal
  // codes high byte first; false for a damaged entry (nothing is called
  // past the fault).
  template <class F>
  bool forms(const NameEntry& e, F&& f) const {
    if (e.pairs >= e.end || e.end > size_) return false;
    const uint8_t* p = data_ + e.pairs;
    const uint8_t* end = data_ + e.end;
    const unsigned n = *p++;
    for (unsigned i = 0; i < n; ++i) {
      if (end - p < 2) return false;
      const unsigned text = p[0];
      if (text == 0 || static_cast<size_t>(end - p) < 2 + text - 1) return false;
      const unsigned bytes = text - 1;
      if (bytes % 2 == 0 && bytes / 2 <= kMaxFormChars) {
        uint16_t codes[kMaxFormChars];
        for (unsigned k = 0; k < bytes / 2; ++k)
          codes[k] = static_cast<uint16_t>((p[2 + 2 * k] << 8) | p[3 + 2 * k]);
        f(static_cast<const uint16_t*>(codes), static_cast<int>(bytes / 2));
      }
      p += 2 + bytes;
    }
    return true;
  }
  static constexpr unsigned kMaxFormChars = 16;

 private:
  const uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
};

// Folds the voiced mark (0xBE) and the semi-voiced mark (0xBF) of an
// EBCDIC reading into the kana before them; a mark no kana takes is
// dropped. ｳ with the voiced mark is ヴ (0xCF). Answers the folded length
// (at most n), written to `out`.
size_t fold_marks(const uint8_t* key, size_t n, uint8_t* out);

}  // namespace classread
