// Code conversion between the four code forms the system moves characters
// through:
//   JIS8      one byte per character: the single bytes of code page 932
//             (JIS X 0201 Latin and half-width katakana; the voiced and
//             semi-voiced marks are the separate bytes 0xDE and 0xDF);
//   EBCDIC    the extended EBCDIC katakana bytes of the one-byte recognition
//             kinds, where some codes stand for a kana with its sound mark;
//   Shift-JIS the full-width two-byte form, lead byte first;
//   internal  the two-byte kanji code: JIS X 0208 row and cell with the high
//             bit set on both bytes, except for the code's own additions
//             (0x4040 is its blank) and the characters the exception tables
//             move elsewhere.
//
// Contents:
//   single codes   code_EbcdicToJis8, code_Jis8ToEbcdic, code_EbcdicToHankana,
//                  code_HankanaToEbcdic, code_HankanaPairToEbcdic,
//                  code_EbcdicToZenkaku, code_SjisToKanjiCode,
//                  code_KanjiCodeToSjis, code_HexToWord
//   whole texts    cnv_str_by_kind, cnv_str_append, cnv_zen_to_hankana
//   helpers        codecnv:: (width and sound-mark tests used by the above)
//
// This is a static library linked into the page API, the editor and the
// knowledge dictionary; none of them exports it.
#pragma once
#include <cstdint>

// The EBCDIC-to-JIS8 table entry of `c`; 0 when the code has no character.
unsigned char code_EbcdicToJis8(unsigned char c);

// The first EBCDIC code whose table entry is `c`; 256 (0 in the low byte)
// when the table does not hold `c`.
unsigned short code_Jis8ToEbcdic(unsigned char c);

// One EBCDIC code as half-width text. A code that stands for a kana with its
// sound mark gives (kana << 8) | mark (0xDE or 0xDF); any other code gives
// its table entry in the low byte (0 when it has none) and 0 in the high byte.
unsigned short code_EbcdicToHankana(unsigned char c);

// The EBCDIC code of the JIS8 character at `p` (a NUL-terminated text). A
// 0xDE directly after ｳ, ｶ..ﾄ or ﾊ..ﾎ, or a 0xDF directly after ﾊ..ﾎ, is
// taken into one code; `*two_bytes` (when not null) tells whether it was. A
// byte without EBCDIC code gives 256 (0 in the low byte).
unsigned short code_HankanaToEbcdic(const unsigned char* p, int* two_bytes);

// code_HankanaToEbcdic on the two bytes of `pair` (first byte high); the low
// byte of its result.
unsigned char code_HankanaPairToEbcdic(unsigned short pair);

// The internal code of the full-width form of an EBCDIC code's character (a
// code with its sound mark gives the voiced kana); 0 when there is none.
unsigned short code_EbcdicToZenkaku(unsigned char c);

// A Shift-JIS double-byte code to the internal code; 0xA2AE (the geta mark)
// when it does not convert.
unsigned short code_SjisToKanjiCode(unsigned short sjis);

// An internal code to Shift-JIS; 0 when it does not convert.
unsigned short code_KanjiCodeToSjis(unsigned short code);

// Reads hexadecimal digits (0-9, a-f, A-F) into a 16-bit value; the empty
// text gives 0. Any other character answers -1 and leaves `*word` alone.
int code_HexToWord(const char* text, unsigned short* word);

// Converts a whole NUL-terminated text by kind and ends `dst` with a NUL.
// `dst` must hold twice the source length plus 1.
//   1 JIS8 → EBCDIC          a character without code writes 0, result 0
//   2 JIS8 → internal codes  high byte first; a character without a
//                            full-width code writes 0 0, result 0
//   3 mixed → full-width Shift-JIS (a kana and a following mark combine)
//   4 EBCDIC → JIS8          a code with its mark gives two bytes
//   5 EBCDIC → full-width Shift-JIS
//   6 internal codes → Shift-JIS; a code that does not convert writes 0 0,
//                            and an odd last byte ends the text; result 0
//   7 mixed → JIS8           a full-width character with a one-byte form
//                            becomes it (a voiced kana loses its mark)
//   8 mixed → internal codes single bytes are widened first
// Any other kind writes only the NUL. Result 1, or 0 as listed.
int cnv_str_by_kind(char* dst, const char* src, int kind);

// As cnv_str_by_kind for kinds 1 and 2, writing behind the text already in
// `dst`. Other kinds leave `dst` as it is and answer 1.
int cnv_str_append(char* dst, const char* src, int kind);

// Full-width katakana to half-width. At most 1023 bytes of `src` are read.
// Stray sound marks (a full-width mark, or a half-width one that follows no
// kana that takes it) are written once each, first; a full-width character
// without a one-byte form (hiragana, kanji) is left out and makes the result
// 0; ー becomes '-'; a voiced kana becomes the kana and its mark; blanks are
// dropped and ｰ becomes '-'. `dst` must hold twice the source length plus 3.
int cnv_zen_to_hankana(const char* src, char* dst);

namespace codecnv {

// True when `p` starts a legal double-byte Shift-JIS character (lead byte
// and a trail byte in 0x40..0x7E or 0x80..0xFC).
bool sjis_double(const unsigned char* p);

// True when the half-width kana `b` takes the voiced mark (ｳ, ｶ..ﾄ, ﾊ..ﾎ),
// the semi-voiced mark (ﾊ..ﾎ).
bool takes_voiced(unsigned char b);
bool takes_semivoiced(unsigned char b);

// A full-width Shift-JIS code narrowed to its one-byte form as code page 932
// narrows it; a voiced or semi-voiced katakana narrows to its plain kana and
// `*mark` (when not null) receives 0xDE or 0xDF. A code without a one-byte
// form comes back unchanged, with `*mark` 0.
unsigned narrow(unsigned sjis, unsigned char* mark);

// A one-byte character widened to its full-width code, with a sound mark
// taken into the kana (ｳ with 0xDE gives ヴ). The byte comes back unchanged
// when it has no full-width form; a mark that the kana does not take is
// ignored.
unsigned widen(unsigned char b, unsigned char mark);

}  // namespace codecnv
