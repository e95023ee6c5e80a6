// The classes each member is trained on, as Shift-JIS codes (one-byte codes
// as 0x00XX, a half-width kana with its mark as its two bytes).
#pragma once
#include <cstdint>
#include <vector>

namespace dicbuild {

enum class Scope {
  kDigits,   // the digit classes only: the reduced run
  kDefault,  // ANK in full, about 500 kanji frequent on forms
  kFull,     // ANK in full, JIS X 0208 level 1
};

// The small half-width kana (JIS X 0201 0xA7 to 0xAF): in a cut character
// image they differ from their large forms only in size and place, which
// the cut normalises away. Handwriting has no classes of them (the field
// result edit makes them from the large forms); printed ANK has, drawn as
// the fonts print them, and the recogniser leaves the choice between a
// small kana and its large form to their size and place in the field.
bool small_kana(uint16_t sjis);

// Handwritten or printed ANK: digits, capitals, katakana (with the voiced
// kana for handwriting, the small kana for print) and the symbols of forms.
std::vector<uint16_t> ank_classes(Scope scope, bool handwritten);
// Kanji member classes: the kanji of the scope, hiragana, katakana,
// full-width digits and capitals, and the usual form symbols.
std::vector<uint16_t> kanji_classes(Scope scope);

}  // namespace dicbuild
