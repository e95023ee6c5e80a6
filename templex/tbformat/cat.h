// The definition model: the character-category set (CTBFMT_CAT).
//
// One record group of the model; templex/tbformat.h includes them all.
#pragma once
#include "templex/tbformat/base.h"

// Character-category set: category flags plus two bitmaps over the 256
// single-byte codes (code c is bit 0x80 >> (c % 8) of byte c / 8). Voiced kana
// are held as pseudo-codes 0x83, 0x86-0x9E. Layout is fixed: flags, full
// bitmap, chosen bitmap.
class TEMPLEX_API CTBFMT_CAT {
 public:
  CTBFMT_CAT();
  CTBFMT_CAT(const CTBFMT_CAT& other);
  CTBFMT_CAT& operator=(const CTBFMT_CAT& other);
  ~CTBFMT_CAT() = default;
  CTBFMT_CAT operator|(const CTBFMT_CAT& other) const;
  CTBFMT_CAT& operator|=(const CTBFMT_CAT& other);

  uint32_t cat_Get_catflg() const { return catflg_; }
  void cat_Get_catalltbl(unsigned char* out) const;
  void cat_Get_catslcttbl(unsigned char* out) const;
  // Byte length of the characters written out (two per voiced pseudo-code).
  uint32_t cat_Get_catalllen() const;
  uint32_t cat_Get_catslctlen() const;
  uint32_t cat_Get_catlen(const unsigned char* bitmap) const;
  uint32_t cat_Get_catcnt(const unsigned char* bitmap) const;
  // Characters of a bitmap as a NUL-terminated half-width text; room for the
  // byte length plus one.
  void cat_Get_catallchr(unsigned char* out) const;
  void cat_Get_catslctchr(unsigned char* out) const;
  void cat_Get_catchr(const unsigned char* bitmap, unsigned char* out) const;
  // Sets in `out` (cleared by the caller) the bits of characters skip+1 ..
  // skip+count of `text`; the number of bits set, -1 for a forbidden character.
  int cat_Get_outchrTOouttbl(const char* text, int skip, int count, unsigned char* out) const;

  // 0, 0x80009000, 0x80009002 or 0x80009003.
  int32_t cat_Chk_catflg(uint32_t flags, uint16_t type, uint16_t attr) const;
  int32_t cat_Chk_catALL(uint32_t flags, const unsigned char* bitmap) const;
  // -1 when `wanted` holds a bit that `allowed` lacks.
  int cat_Chk_cattblCMPouttbl(const unsigned char* allowed, const unsigned char* wanted) const;

  int32_t cat_Put_catflg(uint32_t flags, uint16_t type, uint16_t attr);
  int32_t cat_Put_cattbl(const char* text, uint16_t type, uint16_t attr);
  void cat_Init_catslcttbl();

  // Whether single-byte code c lies in the full bitmap.
  bool cat_Has(unsigned char c) const;

 private:
  uint32_t catflg_;
  unsigned char catalltbl_[32];
  unsigned char catslcttbl_[32];
};
