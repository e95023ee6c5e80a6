// The word dictionary's data that comes from text rather than from
// training: the word list of every municipality of the postal data (member
// F2), the address-rest analyser's lexicon (F5), and the key-search and
// word-recognition parameters (entries 3 and 4 of F4).
//
// Index
//   word list    AddressWords, address_words, internal_code
//   lexicon      lexicon_bytes
//   parameters   WordParams, word_params_from_text, key_entry_bytes
//
// Addresses are Shift-JIS (code page 932), as skkzip reads them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Moji_Recog/src/dicwrite.h"
#include "tools/skkzip/skkzip.h"

namespace dicbuild {

// Shift-JIS double-byte code to the recogniser's internal code (JIS X 0208
// with the high bit set on both bytes); 0 for a code that is none.
uint16_t internal_code(uint16_t sjis);

// The word list in entry order and what the postal data held.
//
// A municipality is an address of the postal data that reads as a
// prefecture and one of: a district and a town or village (X郡Y町), a
// designated city and its ward (X市Y区), a city (X市), a special ward of
// Tokyo (X区), a town or village without district (Y町); and that no
// shorter address of the data begins. The data lists every municipality by
// its own name once (the code of "everywhere else in it"), so a town area
// such as 秋田市大町 is never taken for a town: 秋田市 begins it.
//
// Entries: the 47 prefectures (identifiers 1 to 47 in JIS X 0401 order),
// then cities (kind 1; the cities with wards last, so that the entry at
// position 47 is nobody's parent), wards (2), districts (3), towns (4) and
// villages (5), each kind in the order the data first names it. Every other
// entry's identifier is its position + 2 (49 and up). A parent is the
// prefecture's number, or the parent entry's position + 1. Names are
// stored without their suffix.
struct AddressWords {
  std::vector<dicw::WordEntry> entries;
  size_t addresses = 0;                 // distinct addresses read
  size_t kinds[6] = {};                 // entries of each kind
  std::vector<std::string> refused;     // municipalities whose name the list cannot hold
  // How often each internal code stands in the data's addresses, for the
  // key-search class list; indexed by internal code.
  std::vector<uint32_t> frequency;
};
AddressWords address_words(const std::vector<skkzip::ZipEntry>& zip);

// The characters the postal data writes place names with, as Shift-JIS
// double-byte codes: those of the 47 prefecture names with their suffixes,
// and those an address writes after its prefecture (the municipality and
// the town area). An address that begins with no prefecture adds nothing.
struct PlaceCharacters {
  std::set<uint16_t> prefectures;
  std::set<uint16_t> places;
};
PlaceCharacters place_characters(const std::vector<skkzip::ZipEntry>& zip);

// The analyser's lexicon from its committed UTF-8 list (one word a line,
// `#` comments): Shift-JIS lines ending in LF, comments and blanks dropped.
// False with the line at fault in `error` (a character without a two-byte
// CP932 form, more than 32 characters).
bool lexicon_bytes(std::string_view utf8, std::string& out, std::string* error = nullptr);

// Entries 3 and 4 of F4 from their committed text: one `name = value` a
// line (`#` comments); `key_classes` the nine keys and any more classes in
// UTF-8, the parameter words by their names (word N of the entry as `wN`
// or its name), Dmax1, Mmin and Dmax2.
struct WordParams {
  std::vector<uint16_t> key_classes;   // internal codes, the nine keys first
  std::vector<double> words;           // 99 parameter words, as their values
  int32_t dmax1 = 0, mmin = 0, dmax2 = 0;
};
bool word_params_from_text(std::string_view utf8, WordParams& out, std::string* error = nullptr);

// Entry 3's bytes: the class count, the classes, and from word 401 the
// parameter words as 100 times their value. `more` are appended to the
// text's classes (skipping repeats) while the list holds fewer than 398.
// Empty when a value does not fit its 16-bit word.
std::vector<uint8_t> key_entry_bytes(const WordParams& params, const std::vector<uint16_t>& more);

}  // namespace dicbuild
