// Shift-JIS helpers and fixed-point arithmetic of the check language.
#include "ppr_text.h"

#include <iterator>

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

// Full-width images of the one-byte characters 0x20..0x7E and the half-width
// katakana 0xA1..0xDF, as code page 932 widens them one byte at a time. A
// caller that hands a field's text widened this way (the result library does)
// must compare equal to one that hands the one-byte text (the page API does).
constexpr uint16_t kWideAscii[95] = {
    0x8140, 0x8149, 0x8168, 0x8194, 0x8190, 0x8193, 0x8195, 0x8166, 0x8169, 0x816A, 0x8196, 0x817B,
    0x8143, 0x817C, 0x8144, 0x815E, 0x824F, 0x8250, 0x8251, 0x8252, 0x8253, 0x8254, 0x8255, 0x8256,
    0x8257, 0x8258, 0x8146, 0x8147, 0x8183, 0x8181, 0x8184, 0x8148, 0x8197, 0x8260, 0x8261, 0x8262,
    0x8263, 0x8264, 0x8265, 0x8266, 0x8267, 0x8268, 0x8269, 0x826A, 0x826B, 0x826C, 0x826D, 0x826E,
    0x826F, 0x8270, 0x8271, 0x8272, 0x8273, 0x8274, 0x8275, 0x8276, 0x8277, 0x8278, 0x8279, 0x816D,
    0x818F, 0x816E, 0x814F, 0x8151, 0x814D, 0x8281, 0x8282, 0x8283, 0x8284, 0x8285, 0x8286, 0x8287,
    0x8288, 0x8289, 0x828A, 0x828B, 0x828C, 0x828D, 0x828E, 0x828F, 0x8290, 0x8291, 0x8292, 0x8293,
    0x8294, 0x8295, 0x8296, 0x8297, 0x8298, 0x8299, 0x829A, 0x816F, 0x8162, 0x8170, 0x8150};
constexpr uint16_t kWideKana[63] = {
    0x8142, 0x8175, 0x8176, 0x8141, 0x8145, 0x8392, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348, 0x8383,
    0x8385, 0x8387, 0x8362, 0x815B, 0x8341, 0x8343, 0x8345, 0x8347, 0x8349, 0x834A, 0x834C, 0x834E,
    0x8350, 0x8352, 0x8354, 0x8356, 0x8358, 0x835A, 0x835C, 0x835E, 0x8360, 0x8363, 0x8365, 0x8367,
    0x8369, 0x836A, 0x836B, 0x836C, 0x836D, 0x836E, 0x8371, 0x8374, 0x8377, 0x837A, 0x837D, 0x837E,
    0x8380, 0x8381, 0x8382, 0x8384, 0x8386, 0x8388, 0x8389, 0x838A, 0x838B, 0x838C, 0x838D, 0x838F,
    0x8393, 0x814A, 0x814B};

// The one-byte form of a full-width character, or 0.
char folded(uint8_t lead, uint8_t trail) {
    if (lead != 0x81 && lead != 0x82 && lead != 0x83) return 0;
    const uint16_t code = static_cast<uint16_t>(lead << 8 | trail);
    for (size_t i = 0; i < std::size(kWideAscii); ++i)
        if (kWideAscii[i] == code) return static_cast<char>(0x20 + i);
    for (size_t i = 0; i < std::size(kWideKana); ++i)
        if (kWideKana[i] == code) return static_cast<char>(0xA1 + i);
    return 0;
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
        if (c != 0) out.push_back(c);
        else out.append(text.substr(i, w));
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
        if (whole <= kMaxScaled / Decimal::kScale) whole = whole * 10 + (text[i] - '0');
        else overflow = true;  // keep reading so the caller can skip the digits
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
        if (!in_range(scaled)) overflow = true;
        else out.scaled = scaled;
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
