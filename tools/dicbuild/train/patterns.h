// The printed-ANK pattern dictionaries (TB, TM): 16 × 26 templates of the
// printed characters rendered from the Debian fonts, with the masks of the
// pixels that keep their value under small shifts, scales and stroke-width
// changes, the confusable codes of each pattern and the base threshold
// measured on jittered renderings.
//
//   dicbuild::PatternSpec tb = dicbuild::tb_spec(240);
//   dicw::PatternDictionary d = dicbuild::make_patterns(tb, &report);
//
// The same spec gives the same bytes on every run.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Moji_Recog/src/dicwrite.h"
#include "testkit/glyph.h"

namespace dicbuild {

// One pattern set: the font of digits, capitals and symbols, and the font of
// the half-width katakana and voiced marks. A set whose kana font is the
// previous set's shares that set's katakana patterns.
struct PatternFonts {
  testkit::Font ank;
  testkit::Font kana;
};
struct PatternSpec {
  int dpi = 240;
  uint16_t class_word = 0;  // 0: every set
  std::vector<PatternFonts> sets;
};
// LEXDICTB.dic: OCR-B with IPA Gothic katakana, one set.
PatternSpec tb_spec(int dpi);
// LEXDICTM.dic: DejaVu Sans Mono and Liberation Mono, each with IPA Gothic
// katakana; the class word selects both.
PatternSpec tm_spec(int dpi);

// The point size at which a font's characters are printed (and its
// templates made) at a resolution: the largest that keeps every character
// within the 16 × 26 window with room for the one-dot trials.
double pattern_points(testkit::Font font, int dpi);

// The unicode character of an EBCDIC-kana code (0 when it has none).
char32_t pattern_char(uint8_t ebcdic);

// The dictionary; the text report (templates, masks, confusable pairs) goes
// to `report` when given. Throws std::runtime_error when a font is missing
// or the dictionary cannot hold the patterns.
dicw::PatternDictionary make_patterns(const PatternSpec& spec, std::string* report = nullptr);

}  // namespace dicbuild
