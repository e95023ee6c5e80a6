// Shift-JIS text helpers and the fixed-point numbers of the check language.
//
// Values in checks are Shift-JIS texts (a field's data, a text literal) or
// decimal numbers kept as integers scaled by 10^6, so that 0.1 + 0.2 = 0.3
// holds as a form's author expects.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace proofrule {

// Width of the character that starts at `pos`: 2 for a lead byte followed by a
// byte, else 1 (a lead byte at the end of the text counts as one byte).
size_t char_width(std::string_view text, size_t pos);

// Number of characters (a two-byte character is one).
size_t char_count(std::string_view text);

// Folds the full-width forms of the one-byte characters (0x20..0x7E and the
// half-width katakana, as code page 932 widens them one byte at a time) to
// their one-byte forms; every other character is copied.
std::string fold_width(std::string_view text);

// Bytes of `text` that fit in `room` bytes without splitting a two-byte
// character.
size_t fit_chars(std::string_view text, size_t room);

struct Decimal {
  static constexpr int kPlaces = 6;
  static constexpr __int128 kScale = 1000000;
  __int128 scaled = 0;

  friend bool operator==(const Decimal&, const Decimal&) = default;
  friend auto operator<=>(const Decimal&, const Decimal&) = default;
};

// Reads "digits [. digits]" starting at `pos`; advances `pos` past what it
// read. False (pos unchanged) when no digit starts there, or when the value is
// out of range (then `overflow` is set and pos is past the digits).
bool read_unsigned_decimal(std::string_view text, size_t& pos, Decimal& out, bool& overflow);

// The numeric value of a text: blanks, [sign], digits [. digits], blanks.
// The text is folded first. False when it is not such a number or too large.
bool text_to_decimal(std::string_view text, Decimal& out);

// Whether a text has the shape of a number (blanks, [sign], digits
// [. digits], blanks, after folding), however many digits it has.
bool text_is_numeric(std::string_view text);

// Checked arithmetic: false on overflow or division by zero.
bool dec_add(Decimal a, Decimal b, Decimal& out);
bool dec_sub(Decimal a, Decimal b, Decimal& out);
bool dec_mul(Decimal a, Decimal b, Decimal& out);
bool dec_div(Decimal a, Decimal b, Decimal& out);
bool dec_neg(Decimal a, Decimal& out);
Decimal dec_from_int(int64_t v);

}  // namespace proofrule
