// Text conversion at the edges: Shift-JIS (code page 932) inside, UTF-8 on
// the terminal, UTF-16 from callers that hand wide texts. Uses glibc iconv's
// "CP932" (not "SHIFT_JIS", which maps 0x5C to the yen sign).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/export.h"

namespace plat {

// Converts for display; bytes that are not Shift-JIS come out as U+FFFD.
PLATFORM_API std::string sjis_to_utf8(std::string_view sjis);
// False when a character has no code page 932 form (out is then undefined).
[[nodiscard]] PLATFORM_API bool utf8_to_sjis(std::string_view utf8, std::string& out);
// `wide` is NUL-terminated UTF-16; false when a character has no CP932 form.
[[nodiscard]] PLATFORM_API bool utf16_to_sjis(const uint16_t* wide, std::string& out);
[[nodiscard]] PLATFORM_API bool sjis_to_utf16(std::string_view sjis, std::u16string& out);
// Converts text of another iconv character set (an outside data file's, such
// as "EUC-JISX0213") to Shift-JIS in one pass; false when the set is unknown
// or a character has no code page 932 form (out is then undefined).
[[nodiscard]] PLATFORM_API bool charset_to_sjis(std::string_view in, const char* charset, std::string& out);

// True when `c` is the first byte of a two-byte Shift-JIS character.
inline bool sjis_lead(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
// True when `c` can be the second byte of a two-byte Shift-JIS character.
inline bool sjis_trail(uint8_t c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// Code page 932's one-character width conversions. mbbtombc widens a
// one-byte character (0x20..0x7E, half-width katakana 0xA1..0xDF) to its
// full-width two-byte code; mbctombb narrows such a code back. Each answers
// its argument unchanged when the character has no other form.
PLATFORM_API unsigned mbbtombc(unsigned c);
PLATFORM_API unsigned mbctombb(unsigned c);

}  // namespace plat
