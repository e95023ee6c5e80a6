// Whole-text conversions over the single-code routines of code_cnv.cpp:
//   convert_kind        one kind's walk over a text, shared by
//                       cnv_str_by_kind and cnv_str_append
//   cnv_zen_to_hankana  full-width to half-width katakana, in two passes
#include <cstring>

#include "control/common/code_cnv.h"

namespace codecnv {
namespace {

using u8 = unsigned char;

// Writes a one- or two-byte code, lead byte first.
u8* put_code(u8* d, unsigned code) {
  if (code > 0xFF) *d++ = static_cast<u8>(code >> 8);
  *d++ = static_cast<u8>(code);
  return d;
}

u8* put_word(u8* d, unsigned short code) {
  *d++ = static_cast<u8>(code >> 8);
  *d++ = static_cast<u8>(code);
  return d;
}

// Converts `s` by kind into `d`, ends it with a NUL; 1, or 0 as the header
// lists per kind.
int convert_kind(u8* d, const u8* s, int kind) {
  int result = 1;
  switch (kind) {
    case 1:  // JIS8 → EBCDIC
    case 2:  // JIS8 → internal codes
      while (*s != 0) {
        int two = 0;
        const unsigned short e = code_HankanaToEbcdic(s, &two);
        s += two ? 2 : 1;
        if (kind == 1) {
          if ((e & 0xFF) == 0 && e != 0) result = 0;
          *d++ = static_cast<u8>(e);
        } else {
          const unsigned short z = (e & 0xFF00) != 0 ? 0 : code_EbcdicToZenkaku(static_cast<u8>(e));
          if (z == 0) result = 0;
          d = put_word(d, z);
        }
      }
      break;
    case 3:  // mixed → full-width Shift-JIS
      while (*s != 0) {
        if (sjis_double(s)) {
          *d++ = *s++;
          *d++ = *s++;
          continue;
        }
        const u8 b = *s++;
        u8 mark = 0;
        if ((*s == 0xDE && takes_voiced(b)) || (*s == 0xDF && takes_semivoiced(b))) mark = *s;
        const unsigned wide = widen(b, mark);
        if (wide != b && mark != 0) ++s;
        d = put_code(d, wide);
      }
      break;
    case 4:  // EBCDIC → JIS8
      for (; *s != 0; ++s) d = put_code(d, code_EbcdicToHankana(*s));
      break;
    case 5:  // EBCDIC → full-width Shift-JIS
      for (; *s != 0; ++s) {
        const unsigned short h = code_EbcdicToHankana(*s);
        const u8 kana = (h >> 8) != 0 ? static_cast<u8>(h >> 8) : static_cast<u8>(h);
        const u8 mark = (h >> 8) != 0 ? static_cast<u8>(h) : 0;
        d = put_code(d, widen(kana, mark));
      }
      break;
    case 6:  // internal codes → Shift-JIS
      while (*s != 0) {
        if (s[1] == 0) {  // an odd last byte is half a code
          result = 0;
          break;
        }
        const unsigned short c = code_KanjiCodeToSjis(static_cast<unsigned short>((s[0] << 8) | s[1]));
        if (c == 0) result = 0;
        d = put_word(d, c);
        s += 2;
      }
      break;
    case 7:  // mixed → JIS8
      while (*s != 0) {
        if (sjis_double(s)) {
          d = put_code(d, narrow(static_cast<unsigned>((s[0] << 8) | s[1]), nullptr));
          s += 2;
        } else {
          *d++ = *s++;
        }
      }
      break;
    case 8:  // mixed → internal codes
      while (*s != 0) {
        unsigned sjis;
        if (sjis_double(s)) {
          sjis = static_cast<unsigned>((s[0] << 8) | s[1]);
          s += 2;
        } else {
          sjis = widen(*s++, 0);
        }
        d = put_word(d, code_SjisToKanjiCode(static_cast<unsigned short>(sjis)));
      }
      break;
    default:
      break;
  }
  *d = 0;
  return result;
}

}  // namespace
}  // namespace codecnv

using codecnv::u8;

int cnv_str_by_kind(char* dst, const char* src, int kind) {
  return codecnv::convert_kind(reinterpret_cast<u8*>(dst), reinterpret_cast<const u8*>(src), kind);
}

int cnv_str_append(char* dst, const char* src, int kind) {
  if (kind != 1 && kind != 2) return 1;
  return codecnv::convert_kind(reinterpret_cast<u8*>(dst + std::strlen(dst)), reinterpret_cast<const u8*>(src),
                               kind);
}

int cnv_zen_to_hankana(const char* src, char* dst) {
  using namespace codecnv;
  u8 copy[1024];
  const size_t n = strnlen(src, sizeof copy - 1);
  std::memcpy(copy, src, n);
  copy[n] = 0;
  u8* d = reinterpret_cast<u8*>(dst);

  // Stray marks: each kind is written once, before the text.
  bool voiced_out = false, semi_out = false;
  u8 prev = 0;  // the previous one-byte character, 0 after a double-byte one
  for (size_t i = 0; i < n;) {
    if (sjis_double(copy + i)) {
      const unsigned c = static_cast<unsigned>((copy[i] << 8) | copy[i + 1]);
      if (c == 0x814A && !voiced_out) *d++ = 0xDE, voiced_out = true;
      if (c == 0x814B && !semi_out) *d++ = 0xDF, semi_out = true;
      prev = 0;
      i += 2;
      continue;
    }
    const u8 b = copy[i];
    if ((b == 0xDE && !takes_voiced(prev)) || (b == 0xDF && !takes_semivoiced(prev))) {
      bool& out = b == 0xDE ? voiced_out : semi_out;
      if (!out) *d++ = b, out = true;
      copy[i] = ' ';
    }
    prev = copy[i];
    ++i;
  }

  int result = 1;
  for (size_t i = 0; i < n;) {
    if (sjis_double(copy + i)) {
      unsigned c = static_cast<unsigned>((copy[i] << 8) | copy[i + 1]);
      i += 2;
      if (c == 0x814A || c == 0x814B) continue;
      if (c == 0x815B) c = 0x817C;  // the long-vowel mark reads as a minus sign
      u8 mark = 0;
      const bool hiragana = c >= 0x829F && c <= 0x82F1;
      const unsigned one = hiragana ? c : narrow(c, &mark);
      if (one > 0xFF) {
        result = 0;
        continue;
      }
      *d++ = static_cast<u8>(one);
      if (mark != 0) *d++ = mark;
      continue;
    }
    const u8 b = copy[i++];
    if (b == ' ') continue;
    *d++ = b == 0xB0 ? '-' : b;
  }
  *d = 0;
  return result;
}
