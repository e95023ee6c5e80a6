// Page-level records (title, image and dictionary names, sheet
// identification, extraction values, page keyword) and the user-program,
// command and error records.
#include <cstdlib>
#include <cstring>
#include <string>

#include "templex/tbinternal.h"

using templex::code;
using templex::copy_text;
using templex::is_lead;
using templex::nz;
using templex::put_text;


// ---- CTBFMT_BODY ------------------------------------------------------------

CTBFMT_BODY::CTBFMT_BODY() : title_(32u), titlelen_(0), headp_(nullptr) { title_ = ""; }

// Returns the finding 0x80001118 (through code) for a null title or for any single byte that is a
// control code below 0x20 or one of ! " $ < = > [ ] `. A lead byte followed by a nonzero byte is
// skipped as a pair, so a second byte that matches a refused character does not count. A lead byte
// right before the terminator is tested as a single byte. An empty title passes.
int32_t CTBFMT_BODY::body_Chk_title(const char* title) const {
  if (!title) return code(0x80001118u);
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(title); *p;) {
    if (is_lead(*p) && p[1]) {
      p += 2;
      continue;
    }
    const unsigned char c = *p;
    if (c < 0x20 || c == '!' || c == '"' || c == '$' || c == '<' || c == '=' || c == '>' ||
        c == '[' || c == ']' || c == '`')
      return code(0x80001118u);
    ++p;
  }
  return 0;
}

int32_t CTBFMT_BODY::body_Put_title(const char* title) {
  // The check runs first; on a finding nothing is stored and the earlier title stays.
  if (int32_t rc = body_Chk_title(title)) return rc;
  title_ = title;
  titlelen_ = static_cast<uint16_t>(title_.GetLength());
  return 0;
}

// Cleans the caller's buffer in place, without a check and without a result code. It drops tab,
// '"', '$' and every byte below 0x1F, but keeps 0x1F itself. Double-byte pairs are copied
// untouched. A null title stores an empty one.
void CTBFMT_BODY::body_Put_title_For_Docuvane(char* title) {
  if (!title) {
    title_ = "";
    titlelen_ = 0;
    return;
  }
  unsigned char* src = reinterpret_cast<unsigned char*>(title);
  unsigned char* dst = src;
  // dst never gets ahead of src, so each byte is read before its place can be overwritten; the
  // caller's text ends up shortened by the dropped bytes.
  while (*src) {
    if (is_lead(*src) && src[1]) {
      *dst++ = *src++;
      *dst++ = *src++;
      continue;
    }
    const unsigned char c = *src++;
    if (c == '\t' || c == '"' || c == '$' || c < 0x1F) continue;
    *dst++ = c;
  }
  *dst = 0;
  // Stores the cleaned buffer, so the caller's title and the stored one match afterwards.
  title_ = title;
  titlelen_ = static_cast<uint16_t>(title_.GetLength());
}

void CTBFMT_BODY::body_Get_title(unsigned char* out) const { copy_text(title_, out); }

// ---- CTBFMT_MODEL, CTBFMT_FTR --------------------------------------------

namespace {
// Accepts 1 to 260 bytes that path_chars_refused does not reject. A null or empty path fails.
bool file_name_ok(const char* path) {
  if (!path) return false;
  const size_t n = std::strlen(path);
  return n >= 1 && n <= 260 && !templex::path_chars_refused(path);
}
}  // namespace

CTBFMT_MODEL::CTBFMT_MODEL() : srclen_(0), src_(260u), headp_(nullptr) { src_ = ""; }

// Validates and then stores through the flagged overload with flag 0. A refused path returns
// 0x80003018 and leaves src_ as it was.
int32_t CTBFMT_MODEL::model_Put_basic(const char* path) {
  if (!file_name_ok(path)) return code(0x80003018u);
  model_Put_basic(path, 0);
  return 0;
}

void CTBFMT_MODEL::model_Put_basic(const char* path, uint16_t flag) {
  // A nonzero flag stores nothing.
  if (flag) return;
  put_text(src_, srclen_, path);
}

void CTBFMT_MODEL::model_Get_src(unsigned char* out) const { copy_text(src_, out); }

CTBFMT_FTR::CTBFMT_FTR() : srclen_(0), src_(260u), headp_(nullptr) { src_ = ""; }

int32_t CTBFMT_FTR::ftr_Put_basic(const char* path) {
  // Same rule as CTBFMT_MODEL::model_Put_basic, with the finding 0x80004018.
  if (!file_name_ok(path)) return code(0x80004018u);
  ftr_Put_basic(path, 0);
  return 0;
}

void CTBFMT_FTR::ftr_Put_basic(const char* path, uint16_t flag) {
  if (flag) return;
  put_text(src_, srclen_, path);
}

void CTBFMT_FTR::ftr_Get_src(unsigned char* out) const { copy_text(src_, out); }

// ---- CTBFMT_FSHT ------------------------------------------------------------

CTBFMT_FSHT::CTBFMT_FSHT()
    : idrcg_(0), pagercg_(0), idast_(0), pageast_(0), sid_(12u), sidlen_(0), sidcnt_(0),
      headp_(nullptr) {
  sid_ = "";
}

// Each recognition method needs a matching bit in pagercg: 1 needs bit 0, 2 needs bit 0 or 1, and
// 4 needs bit 0 or 2. Any other idrcg accepts every pagercg. For example, idrcg 4 with pagercg 2
// gives 2 & 5 = 0, which is refused with 0x800012E2 (through code).
int32_t CTBFMT_FSHT::fsht_Chk_rcg(uint16_t idrcg, uint16_t pagercg) const {
  bool ok = true;
  if (idrcg == 1) ok = (pagercg & 1) != 0;
  else if (idrcg == 2) ok = (pagercg & 3) != 0;
  else if (idrcg == 4) ok = (pagercg & 5) != 0;
  return ok ? 0 : code(0x800012E1u);
}

namespace {
// Method 1 allows only assist 0, method 2 allows any assist, and method 4 needs bit 1 clear. Every
// other method, 0 included, is refused.
bool assist_ok(uint16_t method, uint8_t assist) {
  switch (method) {
    case 1: return assist == 0;
    case 2: return true;
    case 4: return (assist & 2) == 0;
    default: return false;
  }
}
}  // namespace

int32_t CTBFMT_FSHT::fsht_Chk_assist(uint8_t idast, uint8_t pageast) const {
  // Compares against the stored idrcg_ and pagercg_, not against arguments, so fsht_Put_rcg must
  // come first. With the constructor's zeros, every assist fails with 0x800012E2.
  if (!assist_ok(idrcg_, idast)) return code(0x800012E2u);
  if (!assist_ok(pagercg_, pageast)) return code(0x800012E3u);
  return 0;
}

int32_t CTBFMT_FSHT::fsht_Chk_sid(const char* sid) const {
  const char* s = nz(sid);
  // Both settings are read on every call; by default double-byte characters are refused and
  // character category 4 applies.
  const uint32_t sidflg = templex::reg_dword("Def_SIDFLG", 0);
  const uint32_t sidcat = templex::reg_dword("Def_SIDCAT", 4);
  // The double-byte test comes before the length test. A 13-character text containing a
  // double-byte character therefore reports 0x80001259, not 0x8000125A.
  if (sidflg == 0 && *s && templex::has_double(s)) return code(0x80001259u);
  if (templex::char_count(s) > 12) return code(0x8000125Au);
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p;) {
    if (is_lead(*p) && p[1]) {
      p += 2;
      continue;
    }
    // Only single bytes are held against the category table; double-byte pairs were allowed or
    // refused by the test above.
    if (!templex::in_category_table(sidcat & 0x1F, *p)) return code(0x80001259u);
    ++p;
  }
  return 0;
}

int32_t CTBFMT_FSHT::fsht_Put_rcg(uint16_t idrcg, uint16_t pagercg) {
  if (int32_t rc = fsht_Chk_rcg(idrcg, pagercg)) return rc;
  idrcg_ = idrcg;
  pagercg_ = pagercg;
  return 0;
}

int32_t CTBFMT_FSHT::fsht_Put_assist(uint8_t idast, uint8_t pageast) {
  if (int32_t rc = fsht_Chk_assist(idast, pageast)) return rc;
  idast_ = idast;
  pageast_ = pageast;
  return 0;
}

int32_t CTBFMT_FSHT::fsht_Put_sid(const char* sid) {
  if (int32_t rc = fsht_Chk_sid(sid)) return rc;
  put_text(sid_, sidlen_, sid);
  // sidcnt_ counts characters, so a double-byte character adds one while sidlen_ grows by two
  // bytes.
  sidcnt_ = static_cast<uint16_t>(templex::char_count(sid_));
  return 0;
}

void CTBFMT_FSHT::fsht_Rst_sid() {
  // Also resets the ID on the head's SID field, when both the head and that field exist.
  if (headp_) {
    if (CTBFMT_FIELD* f = headp_->head_Get_SIDfieldcp()) f->fld_Rst_sid();
  }
  sid_ = "";
  sidlen_ = 0;
  sidcnt_ = 0;
}

void CTBFMT_FSHT::fsht_Get_sid(unsigned char* out) const { copy_text(sid_, out); }

// ---- CTBFMT_EXTR ------------------------------------------------------------

CTBFMT_EXTR::CTBFMT_EXTR()
    : sx_(0), sy_(0), skew_(32767), cnvsx_(0), cnvsy_(0), swdth_(0), shigh_(0), markw_(0),
      markh_(0), lrdist_(0), ubdist_(0), crtx_(0), crty_(0), layout_(1), cntl_(1), chkwdth_(0),
      chkhigh_(0), headp_(nullptr) {}

// Densities come from the owning head; without a head they are 0.
uint16_t CTBFMT_EXTR::dpi_x() const { return headp_ ? headp_->head_Get_dnstx() : 0; }
uint16_t CTBFMT_EXTR::dpi_y() const { return headp_ ? headp_->head_Get_dnsty() : 0; }

void CTBFMT_EXTR::extr_Get_MaxPixel(uint32_t* x, uint32_t* y) const {
  *x = templex::reg_dword("Def_PIXELX_MAX", 8192);
  *y = templex::reg_dword("Def_PIXELY_MAX", 8192);
}

void CTBFMT_EXTR::extr_Get_ChkSHTsize(uint32_t* wmax, uint32_t* wmin, uint32_t* hmax,
                                      uint32_t* hmin) const {
  *wmax = templex::mm_to_dots(templex::reg_mm("Def_SWDTH_MAX", 310.0), dpi_x());
  *wmin = templex::mm_to_dots(templex::reg_mm("Def_SWDTH_MIN", 47.07), dpi_x());
  *hmax = templex::mm_to_dots(templex::reg_mm("Def_SHIGH_MAX", 425.0), dpi_y());
  *hmin = templex::mm_to_dots(templex::reg_mm("Def_SHIGH_MIN", 68.91), dpi_y());
}

void CTBFMT_EXTR::extr_Get_ChkMARKsize(uint32_t* wmax, uint32_t* wmin, uint32_t* hmax,
                                       uint32_t* hmin) const {
  *wmax = templex::mm_to_dots(templex::reg_mm("Def_MARKW_MAX", 10.56), dpi_x());
  *wmin = templex::mm_to_dots(templex::reg_mm("Def_MARKW_MIN", 4.68), dpi_x());
  *hmax = templex::mm_to_dots(templex::reg_mm("Def_MARKH_MAX", 10.98), dpi_y());
  *hmin = templex::mm_to_dots(templex::reg_mm("Def_MARKH_MIN", 0.66), dpi_y());
}

void CTBFMT_EXTR::extr_Get_ChkSizeFlg(uint32_t* hmax, uint32_t* hmin, uint32_t* wmax,
                                      uint32_t* wmin) const {
  *hmax = templex::reg_dword("Def_SHMAXCHK", 1);
  *hmin = templex::reg_dword("Def_SHMINCHK", 1);
  *wmax = templex::reg_dword("Def_SWMAXCHK", 1);
  *wmin = templex::reg_dword("Def_SWMINCHK", 1);
}

void CTBFMT_EXTR::extr_Get_ChkDistFlg(uint32_t* lrmax, uint32_t* lrmin, uint32_t* ubmax,
                                      uint32_t* ubmin) const {
  *lrmax = templex::reg_dword("Def_LRMAXCHK", 1);
  *lrmin = templex::reg_dword("Def_LRMINCHK", 0);
  *ubmax = templex::reg_dword("Def_UBMAXCHK", 1);
  *ubmin = templex::reg_dword("Def_UBMINCHK", 0);
}

int32_t CTBFMT_EXTR::chk_position(int16_t sx, int16_t sy, int16_t skew, uint16_t cnvsx,
                                  uint16_t cnvsy) const {
  uint32_t maxx = 0, maxy = 0;
  extr_Get_MaxPixel(&maxx, &maxy);
  // Widening to int64 lets abs take -32768 and compares against the unsigned maximum without
  // wrapping.
  if (std::abs(static_cast<int64_t>(sx)) > maxx) return code(0x80001514u);
  if (std::abs(static_cast<int64_t>(sy)) > maxy) return code(0x8000151Cu);
  // A skew of 0 is refused; the constructor's default skew_ is 32767.
  if (skew == 0) return code(0x80001528u);
  if (cnvsx == 0 || cnvsx > maxx) return code(0x80001534u);
  if (cnvsy == 0 || cnvsy > maxy) return code(0x8000153Cu);
  return 0;
}

int32_t CTBFMT_EXTR::extr_Chk_edge(int16_t sx, int16_t sy, int16_t skew, uint16_t cnvsx,
                                   uint16_t cnvsy, uint16_t swdth, uint16_t shigh,
                                   uint16_t /*lrdist*/) const {
  if (int32_t rc = chk_position(sx, sy, skew, cnvsx, cnvsy)) return rc;
  uint32_t maxx = 0, maxy = 0;
  extr_Get_MaxPixel(&maxx, &maxy);
  // The sheet must also fit after its offset: with maxx 8192, cnvsx 8000 and swdth 300, the sum is
  // 8300, so the width is refused with 0x80001544 (through code).
  if (swdth == 0 || swdth > maxx || static_cast<uint32_t>(cnvsx) + swdth > maxx)
    return code(0x80001544u);
  if (shigh == 0 || shigh > maxy || static_cast<uint32_t>(cnvsy) + shigh > maxy)
    return code(0x8000154Cu);
  uint32_t wmax, wmin, hmax, hmin;
  extr_Get_ChkSHTsize(&wmax, &wmin, &hmax, &hmin);
  uint32_t sh_max, sh_min, sw_max, sw_min;
  extr_Get_ChkSizeFlg(&sh_max, &sh_min, &sw_max, &sw_min);
  // An upright sheet is held against the width and height limits; a turned
  // one has its width held against the height limits and the other way round.
  const bool upright = shigh > swdth;
  // For example, shigh 4000 and swdth 2800 is upright, so swdth is held against wmax and wmin.
  // Equal sides count as turned.
  const uint32_t w_hi = upright ? wmax : hmax, w_lo = upright ? wmin : hmin;
  const uint32_t h_hi = upright ? hmax : wmax, h_lo = upright ? hmin : wmin;
  if ((sw_max == 1 && swdth > w_hi) || (sw_min == 1 && swdth < w_lo)) return code(0x80001544u);
  if ((sh_max == 1 && shigh > h_hi) || (sh_min == 1 && shigh < h_lo)) return code(0x8000154Cu);
  return 0;
}

int32_t CTBFMT_EXTR::extr_Chk_basemark(int16_t sx, int16_t sy, int16_t skew, uint16_t cnvsx,
                                       uint16_t cnvsy, uint16_t markw, uint16_t markh,
                                       uint16_t lrdist, uint16_t ubdist) const {
  if (int32_t rc = chk_position(sx, sy, skew, cnvsx, cnvsy)) return rc;
  uint32_t mwmax, mwmin, mhmax, mhmin;
  extr_Get_ChkMARKsize(&mwmax, &mwmin, &mhmax, &mhmin);
  // The mark size is always checked at both ends; no setting switches these tests off.
  if (markw < mwmin || markw > mwmax) return code(0x80001554u);
  if (markh < mhmin || markh > mhmax) return code(0x8000155Cu);
  // A zero lrdist is refused before any distance limit is read.
  if (lrdist == 0) return code(0x80001564u);
  uint32_t wmax, wmin, hmax, hmin;
  extr_Get_ChkSHTsize(&wmax, &wmin, &hmax, &hmin);
  uint32_t lrmaxf, lrminf, ubmaxf, ubminf;
  extr_Get_ChkDistFlg(&lrmaxf, &lrminf, &ubmaxf, &ubminf);
  // For example, lrdist 2000 and markw 100 give lr 2200, which is then held against the sheet
  // limits.
  const uint32_t lr = static_cast<uint32_t>(lrdist) + 2u * markw;
  const uint32_t ub = static_cast<uint32_t>(ubdist) + 2u * markh;
  // Three layouts are handled. When ubdist is above lrdist, lr is held to the width limits and ub
  // to the height limits. When ubdist is 0, only the maximum of lr against hmax is tested.
  // Otherwise lr is held to the height limits and ub to the width limits.
  if (ubdist > lrdist) {
    if (lrmaxf == 1 && lr > wmax) return code(0x80001564u);
    if (lrminf == 1 && lr < wmin) return code(0x80001564u);
    if (ubmaxf == 1 && ub > hmax) return code(0x8000156Cu);
    if (ubminf == 1 && ub < hmin) return code(0x8000156Cu);
  } else if (ubdist == 0) {
    if (lrmaxf == 1 && lr > hmax) return code(0x80001564u);
  } else {
    if (lrmaxf == 1 && lr > hmax) return code(0x80001564u);
    if (lrminf == 1 && lr < hmin) return code(0x80001564u);
    // Either ub flag set to 1 turns on the full two-sided width range for ub.
    if ((ubmaxf == 1 && (ub < wmin || ub > wmax)) || (ubminf == 1 && (ub < wmin || ub > wmax)))
      return code(0x8000156Cu);
  }
  return 0;
}

int32_t CTBFMT_EXTR::extr_Put_edge(int16_t sx, int16_t sy, int16_t skew, uint16_t cnvsx,
                                   uint16_t cnvsy, uint16_t swdth, uint16_t shigh,
                                   uint16_t lrdist) {
  if (int32_t rc = extr_Chk_edge(sx, sy, skew, cnvsx, cnvsy, swdth, shigh, lrdist)) return rc;
  sx_ = sx, sy_ = sy, skew_ = skew, cnvsx_ = cnvsx, cnvsy_ = cnvsy;
  swdth_ = swdth, shigh_ = shigh, lrdist_ = lrdist;
  // Edge values and base-mark values exclude each other: storing one form zeroes the other form's
  // sizes.
  markw_ = markh_ = ubdist_ = 0;
  return 0;
}

int32_t CTBFMT_EXTR::extr_Put_basemark(int16_t sx, int16_t sy, int16_t skew, uint16_t cnvsx,
                                       uint16_t cnvsy, uint16_t markw, uint16_t markh,
                                       uint16_t lrdist, uint16_t ubdist) {
  if (int32_t rc = extr_Chk_basemark(sx, sy, skew, cnvsx, cnvsy, markw, markh, lrdist, ubdist))
    return rc;
  sx_ = sx, sy_ = sy, skew_ = skew, cnvsx_ = cnvsx, cnvsy_ = cnvsy;
  markw_ = markw, markh_ = markh, lrdist_ = lrdist, ubdist_ = ubdist;
  // The counterpart of extr_Put_edge: the edge sizes are zeroed.
  swdth_ = shigh_ = 0;
  return 0;
}

// Accepts every value. extr_Put_crt does not call it either.
int32_t CTBFMT_EXTR::extr_Chk_crt(uint8_t, uint8_t) const { return 0; }

int32_t CTBFMT_EXTR::extr_Put_crt(uint8_t x, uint8_t y) {
  crtx_ = x;
  crty_ = y;
  return 0;
}

int32_t CTBFMT_EXTR::extr_Chk_layout(uint16_t d) const {
  // Only the four single-bit values are allowed; the constructor starts layout_ at 1.
  return (d == 1 || d == 2 || d == 4 || d == 8) ? 0 : code(0x80001584u);
}

int32_t CTBFMT_EXTR::extr_Put_layout(uint16_t d) {
  if (int32_t rc = extr_Chk_layout(d)) return rc;
  layout_ = d;
  return 0;
}

int32_t CTBFMT_EXTR::extr_Put_cntl(uint16_t r) {
  // Stored without a check.
  cntl_ = r;
  return 0;
}

int CTBFMT_EXTR::extr_Chk_chksize(uint16_t w, uint16_t h) const {
  // Without a head no density is known, so every size fails.
  if (!headp_) return -1;
  const uint32_t wmax = templex::mm_to_dots(templex::reg_mm("Def_SCHKW_MAX", 3.0), dpi_x());
  const uint32_t hmax = templex::mm_to_dots(templex::reg_mm("Def_SCHKH_MAX", 3.0), dpi_y());
  return (w > wmax || h > hmax) ? -1 : 0;
}

int32_t CTBFMT_EXTR::extr_Put_chksize(uint16_t w, uint16_t h) {
  // A failing size is not reported: both sizes become 0 and the result is still 0.
  if (extr_Chk_chksize(w, h) == 0) {
    chkwdth_ = w, chkhigh_ = h;
  } else {
    chkwdth_ = chkhigh_ = 0;
  }
  return 0;
}

// ---- CTBFMT_DCVP ------------------------------------------------------------

CTBFMT_DCVP::CTBFMT_DCVP() : keyword_(32u), keywordlen_(0), headp_(nullptr) { keyword_ = ""; }

int32_t CTBFMT_DCVP::dcvp_Chk_keyword(const char* text) const {
  const char* s = nz(text);
  // The length is counted in bytes, so 17 double-byte characters (34 bytes) fail with 0x8000161A
  // before any character is looked at.
  if (std::strlen(s) > 32) return code(0x8000161Au);
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p;) {
    if (is_lead(*p) && p[1]) {
      p += 2;
      continue;
    }
    // A single byte that is '"', '$' or a control code is refused with 0x80001618; double-byte
    // pairs are skipped.
    if (*p == '"' || *p == '$' || *p < 0x20) return code(0x80001618u);
    ++p;
  }
  return 0;
}

int32_t CTBFMT_DCVP::dcvp_Put_keyword(const char* text) {
  if (int32_t rc = dcvp_Chk_keyword(text)) return rc;
  put_text(keyword_, keywordlen_, text);
  return 0;
}

void CTBFMT_DCVP::dcvp_Get_keyword(unsigned char* out) const { copy_text(keyword_, out); }

// ---- CTBFMT_USRPRG ----------------------------------------------------------

CTBFMT_USRPRG::CTBFMT_USRPRG() : headp_(nullptr) {
  // Each of the three slots gets a 32-byte String, and then an empty text.
  for (int i = 0; i < 3; ++i) {
    func_[i] = String(32u);
    func_[i] = "";
    arg_[i] = String(32u);
    arg_[i] = "";
    funclen_[i] = arglen_[i] = 0;
  }
}

// Returns -1 when the function fails its inspection and -2 when the argument fails. A null or
// empty argument is not inspected.
int CTBFMT_USRPRG::usrprg_Chk_funcANDarg(const char* function, const char* argument) const {
  if (CTBFMT_HEAD::head_INSPECTION_Single_Chr(function) != 0) return -1;
  if (!argument || !*argument) return 0;
  if (CTBFMT_HEAD::head_INSPECTION_Wide_Chr(argument) != 0) return -2;
  return 0;
}

int32_t CTBFMT_USRPRG::put_func(int i, const char* function, const char* argument, int32_t c) {
  const int chk = usrprg_Chk_funcANDarg(function, argument);
  // A bad function stores nothing, neither function nor argument, and returns the slot's finding.
  if (chk == -1) return c;
  func_[i] = function;
  funclen_[i] = static_cast<uint16_t>(func_[i].GetLength());
  // A null argument keeps the slot's earlier argument.
  if (argument) {
    // A bad argument is dropped; the caller's buffer is not written.
    arg_[i] = chk == -2 ? "" : argument;
    arglen_[i] = static_cast<uint16_t>(arg_[i].GetLength());
  }
  return 0;
}

int32_t CTBFMT_USRPRG::usrprg_Put_func1(const char* f, const char* a) {
  // Slots 0, 1 and 2 report 0x80001318, 0x80001328 and 0x80001338 respectively.
  return put_func(0, f, a, code(0x80001318u));
}
int32_t CTBFMT_USRPRG::usrprg_Put_func2(const char* f, const char* a) {
  return put_func(1, f, a, code(0x80001328u));
}
int32_t CTBFMT_USRPRG::usrprg_Put_func3(const char* f, const char* a) {
  return put_func(2, f, a, code(0x80001338u));
}
void CTBFMT_USRPRG::usrprg_Get_func1(unsigned char* out) const { copy_text(func_[0], out); }
void CTBFMT_USRPRG::usrprg_Get_func2(unsigned char* out) const { copy_text(func_[1], out); }
void CTBFMT_USRPRG::usrprg_Get_func3(unsigned char* out) const { copy_text(func_[2], out); }
void CTBFMT_USRPRG::usrprg_Get_arg1(unsigned char* out) const { copy_text(arg_[0], out); }
void CTBFMT_USRPRG::usrprg_Get_arg2(unsigned char* out) const { copy_text(arg_[1], out); }
void CTBFMT_USRPRG::usrprg_Get_arg3(unsigned char* out) const { copy_text(arg_[2], out); }

// ---- CTBFMT_CMND, CTBFMT_ERR ----------------------------------------------

CTBFMT_CMND::CTBFMT_CMND()
    : no_(0), order_(32u), orderlen_(0), headp_(nullptr), bp_(nullptr), np_(nullptr) {
  order_ = "";
}

int32_t CTBFMT_CMND::cmnd_Chk_order(const char* text) const {
  // Any nonzero result of the wide-character inspection becomes 0x80001418.
  return CTBFMT_HEAD::head_INSPECTION_Wide_Chr(text) != 0 ? code(0x80001418u) : 0;
}

int32_t CTBFMT_CMND::cmnd_Put_order(const char* text) {
  if (int32_t rc = cmnd_Chk_order(text)) return rc;
  order_ = text;
  orderlen_ = static_cast<uint16_t>(order_.GetLength());
  return 0;
}

void CTBFMT_CMND::cmnd_Get_order(unsigned char* out) const { copy_text(order_, out); }

CTBFMT_ERR::CTBFMT_ERR()
    : code_(0), name_(32u), namelen_(0), line_(0), bp_(nullptr), np_(nullptr) {
  name_ = "";
}

// Stored without a check.
void CTBFMT_ERR::err_Put_name(const char* text) {
  put_text(name_, namelen_, text);
}

void CTBFMT_ERR::err_Get_name(unsigned char* out) const { copy_text(name_, out); }
