// Shift-JIS helpers and fixed-point arithmetic of the check language.
#include "outside/PROOFRULE/ppr_text.h"

#include "platform/text.h"

namespace proofrule {
namespace {

// Largest magnitude a value may take (scaled): 10^32 - 1, i.e. 26 integer
// digits. Keeping it well inside __int128 lets a*scale and a+b never overflow.
constexpr __int128 kMaxScaled = [] {
  __int128 v = 1;
  for (int i = 0; i < 32; ++i) v *= 10;
  return v - 1;
}();

bool in_range(__int128 v) { return v <= kMaxScaled && v >= -kMaxScaled; }

// The one-byte form of a full-width character, or 0. A caller that hands a
// field's text widened one byte at a time (the result library does) must
// compare equal to one that hands the one-byte text (the page API does).
char folded(uint8_t lead, uint8_t trail) {
  const unsigned narrow = plat::mbctombb(static_cast<unsigned>(lead << 8 | trail));
  return narrow < 0x100 ? static_cast<char>(narrow) : 0;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

size_t char_width(std::string_view text, size_t pos) {
  if (pos + 1 < text.size() && plat::sjis_lead(static_cast<uint8_t>(text[pos]))) return 2;
  return 1;
}

size_t char_count(std::string_view text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size(); i += char_width(text, i)) ++n;
  return n;
}

std::string fold_width(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t w = char_width(text, i);
    char c = w == 2 ? folded(static_cast<uint8_t>(text[i]), static_cast<uint8_t>(text[i + 1])) : 0;
    if (c != 0)
      out.push_back(c);
    else
      out.append(text.substr(i, w));
    i += w;
  }
  return out;
}

size_t fit_chars(std::string_view text, size_t room) {
  size_t used = 0;
  while (used < text.size()) {
    size_t w = char_width(text, used);
    if (used + w > room) break;
    used += w;
  }
  return used;
}

bool read_unsigned_decimal(std::string_view text, size_t& pos, Decimal& out, bool& overflow) {
  overflow = false;
  size_t i = pos;
  auto digit = [&](size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '9'; };
  if (!digit(i)) return false;
  __int128 whole = 0;
  for (; digit(i); ++i) {
    if (whole <= kMaxScaled / Decimal::kScale)
      whole = whole * 10 + (text[i] - '0');
    else
      overflow = true;  // keep reading so the caller can skip the digits
  }
  __int128 frac = 0;
  int places = 0;
  if (i < text.size() && text[i] == '.' && digit(i + 1)) {
    for (++i; digit(i); ++i) {
      if (places < Decimal::kPlaces) {
        frac = frac * 10 + (text[i] - '0');
        ++places;
      }
    }
  }
  for (; places < Decimal::kPlaces; ++places) frac *= 10;
  if (!overflow) {
    __int128 scaled = whole * Decimal::kScale + frac;
    if (!in_range(scaled))
      overflow = true;
    else
      out.scaled = scaled;
  }
  if (overflow) {
    pos = i;
    return false;
  }
  pos = i;
  return true;
}

bool text_to_decimal(std::string_view raw, Decimal& out) {
  std::string text = fold_width(raw);
  size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  Decimal value;
  bool overflow = false;
  if (!read_unsigned_decimal(text, i, value, overflow)) return false;
  while (i < text.size() && is_blank(text[i])) ++i;
  if (i != text.size()) return false;
  out.scaled = negative ? -value.scaled : value.scaled;
  return true;
}

bool text_is_numeric(std::string_view raw) {
  std::string text = fold_width(raw);
  auto digit = [&](size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '9'; };
  size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (!digit(i)) return false;
  while (digit(i)) ++i;
  if (i < text.size() && text[i] == '.' && digit(i + 1)) {
    ++i;
    while (digit(i)) ++i;
  }
  while (i < text.size() && is_blank(text[i])) ++i;
  return i == text.size();
}

bool dec_add(Decimal a, Decimal b, Decimal& out) {
  __int128 r = a.scaled + b.scaled;  // both within 10^32: cannot overflow
  if (!in_range(r)) return false;
  out.scaled = r;
  return true;
}

bool dec_sub(Decimal a, Decimal b, Decimal& out) {
  __int128 r = a.scaled - b.scaled;
  if (!in_range(r)) return false;
  out.scaled = r;
  return true;
}

bool dec_mul(Decimal a, Decimal b, Decimal& out) {
  // An overflowing product is also beyond the range once scaled down.
  __int128 p;
  if (__builtin_mul_overflow(a.scaled, b.scaled, &p)) return false;
  __int128 r = p / Decimal::kScale;
  if (!in_range(r)) return false;
  out.scaled = r;
  return true;
}

bool dec_div(Decimal a, Decimal b, Decimal& out) {
  if (b.scaled == 0) return false;
  __int128 r = a.scaled * Decimal::kScale / b.scaled;  // |a| * 10^6 < 2^127
  if (!in_range(r)) return false;
  out.scaled = r;
  return true;
}

bool dec_neg(Decimal a, Decimal& out) {
  out.scaled = -a.scaled;
  return true;
}

Decimal dec_from_int(int64_t v) {
  Decimal d;
  d.scaled = static_cast<__int128>(v) * Decimal::kScale;
  return d;
}

}  // namespace proofrule
