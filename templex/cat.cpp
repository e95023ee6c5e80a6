// CTBFMT_CAT: the character-category set. Flags name categories; the full
// bitmap holds every single-byte code the set allows (the basic categories'
// tables plus the chosen characters); the chosen bitmap the characters chosen
// one by one. Voiced kana are single pseudo-codes: 0x83, 0x86-0x94, 0x9A-0x9E
// stand for kana + 0xDE (kana = code + 0x30), 0x95-0x99 for kana + 0xDF
// (kana = code + 0x35).
#include <cstring>

#include "templex/tbinternal.h"

using templex::char_class;
using templex::code;

namespace {

// Only the low five flag bits reach the table lookup, so only the basic categories fill the full
// bitmap; higher flag bits never add codes here.
constexpr uint32_t kBasicMask = 0x1F;  // KAT, ALP, NUM, SYM, HYP

// Bits run from the high end of each byte: code 9 is in byte 1 under mask 0x40, and 256 codes fill
// 32 bytes.
inline bool bit(const unsigned char* map, unsigned c) { return map[c / 8] & (0x80u >> (c % 8)); }
inline void set_bit(unsigned char* map, unsigned c) {
  map[c / 8] = static_cast<unsigned char>(map[c / 8] | (0x80u >> (c % 8)));
}
inline void clear_bit(unsigned char* map, unsigned c) {
  map[c / 8] = static_cast<unsigned char>(map[c / 8] & ~(0x80u >> (c % 8)));
}
// These codes are spelled back as two bytes, a kana and its mark, so cat_Get_catlen counts each of
// them as 2.
inline bool two_byte_code(unsigned c) { return c == 0x83 || (c >= 0x86 && c <= 0x9E); }

void add_tables(unsigned char* map, uint32_t flags) {
  for (unsigned c = 0; c < 256; ++c) {
    if (templex::in_category_table(flags & kBasicMask, static_cast<unsigned char>(c)))
      set_bit(map, c);
  }
}

// Clears every code the basic tables of flags hold, including a code that a chosen character also
// set, so callers must put chosen bits back afterwards.
void remove_tables(unsigned char* map, uint32_t flags) {
  for (unsigned c = 0; c < 256; ++c) {
    if (templex::in_category_table(flags & kBasicMask, static_cast<unsigned char>(c)))
      clear_bit(map, c);
  }
}

// One character of a chosen-character text: its code (a voiced kana with its
// mark gives the pseudo-code) and the bytes it takes; class 0 gives -1.
int next_char(const unsigned char* p, int* taken) {
  const int cls = char_class(p[0]);
  if (cls == 0) return -1;
  // A class-2 byte followed by 0xDE folds into one code 0x30 lower and takes two bytes; for
  // example, 0xB6 0xDE gives 0x86.
  if (cls == 2 && p[1] == 0xDE) {
    *taken = 2;
    return p[0] - 0x30;
  }
  // Only 0xCA to 0xCE join with 0xDF, so 0xCA 0xDF gives 0x95; before 0xDF, any other class-2 byte
  // stays a single code and the mark is read on its own next.
  if (cls == 2 && p[0] >= 0xCA && p[0] <= 0xCE && p[1] == 0xDF) {
    *taken = 2;
    return p[0] - 0x35;
  }
  *taken = 1;
  return p[0];
}

// True only when type has bit 0 set and attr shares a bit with the low half of TPCHRCHK; with the
// default 0 it never applies.
bool tpchrchk_applies(uint16_t type, uint16_t attr) {
  const uint32_t tp = templex::reg_dword("TPCHRCHK", 0);
  return (type & 1) && (attr & tp & 0xFFFF);
}

}  // namespace

// Starts with no flags and both bitmaps empty, a state that cat_Chk_catflg refuses for flags 0.
CTBFMT_CAT::CTBFMT_CAT() : catflg_(0) {
  std::memset(catalltbl_, 0, sizeof(catalltbl_));
  std::memset(catslcttbl_, 0, sizeof(catslcttbl_));
}

CTBFMT_CAT::CTBFMT_CAT(const CTBFMT_CAT& other) : catflg_(other.catflg_) {
  std::memcpy(catalltbl_, other.catalltbl_, sizeof(catalltbl_));
  std::memcpy(catslcttbl_, other.catslcttbl_, sizeof(catslcttbl_));
}

CTBFMT_CAT& CTBFMT_CAT::operator=(const CTBFMT_CAT& other) {
  catflg_ = other.catflg_;
  std::memcpy(catalltbl_, other.catalltbl_, sizeof(catalltbl_));
  std::memcpy(catslcttbl_, other.catslcttbl_, sizeof(catslcttbl_));
  return *this;
}

CTBFMT_CAT CTBFMT_CAT::operator|(const CTBFMT_CAT& other) const {
  CTBFMT_CAT r(*this);
  r |= other;
  return r;
}

// Unions the flags and both bitmaps; each side's full bitmap already holds its chosen bits, so the
// result keeps that rule.
CTBFMT_CAT& CTBFMT_CAT::operator|=(const CTBFMT_CAT& other) {
  catflg_ |= other.catflg_;
  for (int i = 0; i < 32; ++i) {
    catalltbl_[i] = static_cast<unsigned char>(catalltbl_[i] | other.catalltbl_[i]);
    catslcttbl_[i] = static_cast<unsigned char>(catslcttbl_[i] | other.catslcttbl_[i]);
  }
  return *this;
}

void CTBFMT_CAT::cat_Get_catalltbl(unsigned char* out) const { std::memcpy(out, catalltbl_, 32); }
void CTBFMT_CAT::cat_Get_catslcttbl(unsigned char* out) const { std::memcpy(out, catslcttbl_, 32); }
uint32_t CTBFMT_CAT::cat_Get_catalllen() const { return cat_Get_catlen(catalltbl_); }
uint32_t CTBFMT_CAT::cat_Get_catslctlen() const { return cat_Get_catlen(catslcttbl_); }
bool CTBFMT_CAT::cat_Has(unsigned char c) const { return bit(catalltbl_, c); }

// Counts the bytes needed to spell out the set, without the terminator; 'A' and 0x86 give 1 + 2 =
// 3.
uint32_t CTBFMT_CAT::cat_Get_catlen(const unsigned char* bitmap) const {
  uint32_t n = 0;
  for (unsigned c = 0; c < 256; ++c) {
    if (bit(bitmap, c)) n += two_byte_code(c) ? 2 : 1;
  }
  return n;
}

// Counts the codes in the bitmap, one each whatever its written width.
uint32_t CTBFMT_CAT::cat_Get_catcnt(const unsigned char* bitmap) const {
  uint32_t n = 0;
  for (unsigned c = 0; c < 256; ++c) n += bit(bitmap, c) ? 1 : 0;
  return n;
}

void CTBFMT_CAT::cat_Get_catallchr(unsigned char* out) const { cat_Get_catchr(catalltbl_, out); }
void CTBFMT_CAT::cat_Get_catslctchr(unsigned char* out) const { cat_Get_catchr(catslcttbl_, out); }

void CTBFMT_CAT::cat_Get_catchr(const unsigned char* bitmap, unsigned char* out) const {
  // The marks come first so that a text read back sets them on their own
  // rather than joining them to a kana before them.
  unsigned char* o = out;
  if (bit(bitmap, 0xDE)) *o++ = 0xDE;
  if (bit(bitmap, 0xDF)) *o++ = 0xDF;
  // Code 0 is never written, because it would end the text early; the two marks were already
  // written above and are skipped here.
  for (unsigned c = 1; c < 256; ++c) {
    if (!bit(bitmap, c) || c == 0xDE || c == 0xDF) continue;
    // Pseudo-codes are spelled back out: 0x95 becomes 0xCA 0xDF, and 0x86 becomes 0xB6 0xDE.
    if (c >= 0x83 && c <= 0x9E) {
      if (c >= 0x95 && c <= 0x99) {
        *o++ = static_cast<unsigned char>(c + 0x35);
        *o++ = 0xDF;
      } else {
        *o++ = static_cast<unsigned char>(c + 0x30);
        *o++ = 0xDE;
      }
    } else {
      *o++ = static_cast<unsigned char>(c);
    }
  }
  *o = 0;
}

// Marks in out the codes of up to count characters after the first skip ones and answers how many
// it marked. out is only ORed into, so the caller clears it. A null or empty text gives 0, and a
// class-0 byte met before the stop gives -1, even among the skipped characters.
int CTBFMT_CAT::cat_Get_outchrTOouttbl(const char* text, int skip, int count,
                                       unsigned char* out) const {
  if (!text || !*text) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  int index = 0;
  int set = 0;
  while (*p) {
    // The first character met after `count` bits were set ends the walk.
    if (set >= count && index >= skip) break;
    int taken = 1;
    const int c = next_char(p, &taken);
    if (c < 0) return -1;
    if (index >= skip) {
      set_bit(out, static_cast<unsigned>(c));
      ++set;
    }
    ++index;
    p += taken;
  }
  return set;
}

// Flags 0 pass only if some character was chosen. For type nibble 1 and masked attr 1 to 16: attr
// 2 allows at most one bit of 0x180F00 (0x300 excepted), so 0x500 fails; attr 4, 8 and 16 allow no
// bit of 0x188F00. Every other case passes.
int32_t CTBFMT_CAT::cat_Chk_catflg(uint32_t flags, uint16_t type, uint16_t attr) const {
  if (flags == 0) {
    for (unsigned char b : catslcttbl_) {
      if (b) return 0;
    }
    return code(0x80009000u);
  }
  const uint16_t a = attr & 0x13F;
  if ((type & 0xF) == 1 && a >= 1 && a <= 16) {
    if (a == 2) {
      const uint32_t an = flags & 0x180F00;
      if (an != 0 && an != 0x100 && an != 0x200 && an != 0x300 && an != 0x400 && an != 0x800 &&
          an != 0x80000 && an != 0x100000)
        return code(0x80009003u);
    } else if (a == 4 || a == 8 || a == 0x10) {
      if (flags & 0x188F00) return code(0x80009002u);
    }
  }
  return 0;
}

// Passes when flags are nonzero or the bitmap holds any code; only both empty gives the error.
int32_t CTBFMT_CAT::cat_Chk_catALL(uint32_t flags, const unsigned char* bitmap) const {
  if (flags) return 0;
  for (int i = 0; i < 32; ++i) {
    if (bitmap[i]) return 0;
  }
  return code(0x80009000u);
}

// Answers -1 when wanted holds any code that allowed lacks, and 0 otherwise.
int CTBFMT_CAT::cat_Chk_cattblCMPouttbl(const unsigned char* allowed,
                                        const unsigned char* wanted) const {
  for (int i = 0; i < 32; ++i) {
    if (wanted[i] & ~allowed[i]) return -1;
  }
  return 0;
}

// When cat_Chk_catflg refuses the final flags, the call returns before any flag or bitmap changes.
int32_t CTBFMT_CAT::cat_Put_catflg(uint32_t flags, uint16_t type, uint16_t attr) {
  const uint32_t shwt = templex::reg_dword("SHWTPRODUCT", 0);
  const uint32_t catcntl = templex::reg_dword("Def_CATCNTL", 0);
  // Under TPCHRCHK only bits 1 and 4 survive, and this happens before the folding and the check.
  if (tpchrchk_applies(type, attr)) flags &= 5;
  if ((shwt & 1) && (catcntl & 1)) {
    // Extended categories fold onto their basic ones and stay set themselves.
    if (flags & 0x40000000) flags |= 0x04;  // INM -> NUM
    if (flags & 0x20000000) flags |= 0x08;  // ILA -> ALP
    if (flags & 0x10000000) flags |= 0x02;  // ISA -> SYM
    if (flags & 0x08000000) flags |= 0x10;  // IKT -> KAT
    if (flags & 0x04000000) flags |= 0x20;  // IHR -> HIR
    if (flags & 0x02000000) flags |= 0x01;  // ISM -> HYP
  }
  const int32_t rc = cat_Chk_catflg(flags, type, attr);
  if (rc) return rc;
  // The old flags' tables come out before the new ones go in. The OR with the chosen bitmap then
  // restores chosen codes that the removal cleared because the old tables also held them.
  remove_tables(catalltbl_, catflg_);
  catflg_ = flags;
  add_tables(catalltbl_, catflg_);
  for (int i = 0; i < 32; ++i) catalltbl_[i] = static_cast<unsigned char>(catalltbl_[i] | catslcttbl_[i]);
  return 0;
}

// Replaces the chosen characters: both bitmaps are rebuilt from the current flags' tables plus the
// codes read from text.
int32_t CTBFMT_CAT::cat_Put_cattbl(const char* text, uint16_t type, uint16_t attr) {
  const bool tp = tpchrchk_applies(type, attr);
  std::memset(catalltbl_, 0, sizeof(catalltbl_));
  std::memset(catslcttbl_, 0, sizeof(catslcttbl_));
  add_tables(catalltbl_, catflg_);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(templex::nz(text));
  // Under TPCHRCHK the whole text must be digits and '-' before anything is marked.
  if (tp) {
    for (const unsigned char* q = p; *q; ++q) {
      if (!((*q >= '0' && *q <= '9') || *q == '-')) return code(0x80009004u);
    }
  }
  // A null or empty text is accepted only while flags are set.
  if (!*p) return catflg_ ? 0 : code(0x80009000u);
  while (*p) {
    int taken = 1;
    const int c = next_char(p, &taken);
    // A bad character stops the walk; codes marked before it stay set in both bitmaps.
    if (c < 0) return code(0x80009004u);
    set_bit(catalltbl_, static_cast<unsigned>(c));
    set_bit(catslcttbl_, static_cast<unsigned>(c));
    p += taken;
  }
  return 0;
}

// Clears only the chosen bitmap; the full bitmap keeps those codes until cat_Put_cattbl rebuilds
// it, since cat_Put_catflg removes only table codes.
void CTBFMT_CAT::cat_Init_catslcttbl() { std::memset(catslcttbl_, 0, sizeof(catslcttbl_)); }
