// The category bits of the kanji class table (K2 +16) that say which
// vocabulary a class belongs to, beside 0x8000 and the kind bits: the
// classes the name and address recognisers' masks and the field categories
// select. They come from word data, never from training:
//
//   0x100     given names   characters of ipadic's given-name entries
//   0x200     surnames      characters of ipadic's surname entries
//   0x400     prefectures   characters of the 47 prefecture names, 都道府県
//   0x800     places        characters of the postal data's municipality and
//                           town names, with 市区郡町村支庁字小大
//   0x200000  addresses     0x400 or 0x800
//   0x80000   block numbers members of the block-number classes and the
//                           literal characters of the block-number patterns,
//                           with 町
//   0x100000  the rest      every class
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "recog/KanjiFP/common/freeknj.h"
#include "tools/ipadic/ipadic_names.h"
#include "tools/skkzip/skkzip.h"

namespace dicbuild {

inline constexpr uint32_t kGivenNameBit = kCatGivenName;
inline constexpr uint32_t kSurnameBit = kCatSurname;
inline constexpr uint32_t kPrefectureBit = kCatPrefecture;
inline constexpr uint32_t kPlaceBit = kCatPlace;
inline constexpr uint32_t kBlockNumberBit = kCatBlock;
inline constexpr uint32_t kRestBit = kCatRest;
inline constexpr uint32_t kAddressBit = kCatAddress;

// The characters of the block-number texts, as Shift-JIS double-byte codes:
// the members of every class of `classes` (classes apart by the full-width
// space, each its marker and then its members) and the characters of
// `patterns` (patterns apart by the full-width space) that are neither a
// class marker nor a repeat digit, a full-width digit after a marker or
// after another repeat digit. Each text ends at a 0 byte or its end.
std::set<uint16_t> block_number_characters(std::string_view classes, std::string_view patterns);

// The bits of each Shift-JIS double-byte code that one of the sources
// gives, 0x100000 aside (every class takes it).
class KanjiBits {
 public:
  KanjiBits() = default;
  KanjiBits(const std::vector<ipadic::NameEntry>& names, const std::vector<skkzip::ZipEntry>& zip,
            std::string_view block_classes, std::string_view block_patterns);
  // The vocabulary bits of a class: its sources' bits and 0x100000.
  uint32_t of(uint16_t sjis) const;

 private:
  void add(uint16_t sjis, uint32_t bits) { bits_[sjis] |= bits; }
  std::map<uint16_t, uint32_t> bits_;
};

}  // namespace dicbuild
