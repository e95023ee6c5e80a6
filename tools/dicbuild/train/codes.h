// The codes of the classes: which one-byte codes a handwritten or printed
// ANK field can output (rows of A4 and T2), the output code of every row,
// the Shift-JIS and JIS forms of kanji classes and their category bits.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/dicbuild/train/model.h"

namespace dicbuild {

// Every one-byte code with kind bits in the handwritten (or printed) table
// of the built-in character-code table, in code order.
std::vector<uint8_t> ank_output_codes(bool handwritten);

// The output code of a one-byte class: the internal code of its full-width
// form (a fixed code when the conversion has none), its Shift-JIS code, its
// one-byte and JIS X 0201 codes.
OutputCode ank_code(uint8_t ebcdic);

// The one-byte code of a sample class (Shift-JIS one-byte code, a
// half-width kana with its mark as two bytes, or the full-width voiced
// kana); 0 when it has none.
uint8_t ebcdic_of(uint16_t sjis);

// The one-byte code of a voiced or semi-voiced kana's plain form (ｶ for
// ｶﾞ); 0 for any other code.
uint8_t plain_kana_of(uint8_t ebcdic);

// Shift-JIS double-byte code to JIS X 0208 (without high bits); 0 when it
// is not a double-byte code.
uint16_t sjis_to_jis(uint16_t sjis);

// The category bits of a two-byte class (K2 +16): 0x8000 and the kind bit
// of its kind of character (digit 0x4, capital 0x8, symbol 0x2,
// katakana 0x10, hiragana 0x20; none for kanji).
uint32_t kanji_category(uint16_t jis);

// The output code of a two-byte class: +0 JIS + 0x8080, +2 Shift-JIS,
// +16 its category bits.
OutputCode kanji_code(uint16_t sjis);

}  // namespace dicbuild
