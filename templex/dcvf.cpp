// CTBFMT_DCVF: a field's document-imaging link values (key flag, user
// dictionary, language, line direction and identification code).
#include <cstring>

#include "templex/tbinternal.h"

using templex::code;
using templex::copy_text;
using templex::nz;
using templex::put_text;

// Starts with all flags clear, an empty code and no field; without a field, the key and code
// checks pass.
CTBFMT_DCVF::CTBFMT_DCVF() : flags_(0), ident_(32u), identlen_(0), fieldp_(nullptr) {
  ident_ = "";
}

uint16_t CTBFMT_DCVF::dcvf_Get_lform() const {
  // Only one of 0x08 and 0x10 counts; both set reads as 0, like neither.
  const uint16_t f = flags_ & 0x18;
  return (f == 0x08 || f == 0x10) ? f : 0;
}

// Only switching the key on is limited: it is refused when 8 or more fields in the header are
// already keyed. Turning the key off, or setting it while it is already on, always passes.
int32_t CTBFMT_DCVF::dcvf_Chk_key(int value) const {
  if (value != 1 || (flags_ & 1)) return 0;
  CTBFMT_HEAD* head = fieldp_ ? fieldp_->fld_Get_headp() : nullptr;
  if (!head) return 0;
  int keyed = 0;
  for (CTBFMT_FIELD* f = head->head_Get_fieldfcp(); f; f = f->fld_Get_np()) {
    if (f->fld_Get_dcvf_embedded()->dcvf_Get_key()) ++keyed;
  }
  return keyed >= 8 ? code(0x8000621Au) : 0;
}

int32_t CTBFMT_DCVF::dcvf_Put_key(int value) {
  if (int32_t rc = dcvf_Chk_key(value)) return rc;
  flags_ = value == 1 ? (flags_ | 1) : (flags_ & ~1);
  return 0;
}

void CTBFMT_DCVF::dcvf_Put_udic(int value) { flags_ = value == 1 ? (flags_ | 2) : (flags_ & ~2); }
void CTBFMT_DCVF::dcvf_Put_lang(int value) { flags_ = value == 1 ? (flags_ | 4) : (flags_ & ~4); }

void CTBFMT_DCVF::dcvf_Put_lform(uint16_t value) {
  // Any value other than 0x08 or 0x10 leaves both bits clear.
  flags_ &= static_cast<uint16_t>(~0x18u);
  if (value == 0x08 || value == 0x10) flags_ |= value;
}

namespace {

// A text of double-byte characters the code tables accept, no longer than
// the field's columns.
int32_t wide_ident(const CTBFMT_FIELD* f, const char* text) {
  // Every character must be double-byte, each pair must be accepted by the code tables, and the
  // character count may not exceed the field's columns.
  if (CTBFMT_HEAD::head_INSPECTION_Chk_sentence_Wide_Only(text) != 0) return code(0x80006229u);
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p[0] && p[1]; p += 2) {
    if (!templex::codetbl_accepts(nullptr, (static_cast<unsigned>(p[0]) << 8) | p[1]))
      return code(0x80006229u);
  }
  if (templex::char_count(text) > f->fld_Get_allcols()) return code(0x8000622Au);
  return 0;
}

}  // namespace

int32_t CTBFMT_DCVF::dcvf_PreChk_ident(const char* text) const {
  const CTBFMT_FIELD* f = fieldp_;
  if (!f || f->fld_Get_type() != tbf::RECOG) return 0;
  const char* t = nz(text);
  switch (f->fld_Get_attr()) {
    case tbf::HAND_JPN:
    case tbf::PRINT_JPN:
      return wide_ident(f, t);
    case tbf::HAND_ANK: case tbf::PRINT_ANK_B: case tbf::PRINT_ANK_M: case tbf::PRINT_ANK_O:
    case tbf::PRINT_ANK_W: {
      // Registry bit 0x8000 makes single-byte fields take double-byte codes instead.
      if (templex::reg_dword("Def_DCVFCDFLG", 0) & 0x8000) return wide_ident(f, t);
      if (CTBFMT_HEAD::head_INSPECTION_Chk_sentence(t) != 0) return code(0x80006229u);
      for (const unsigned char* p = reinterpret_cast<const unsigned char*>(t); *p; ++p) {
        if (!templex::codetbl_accepts(nullptr, *p)) return code(0x80006229u);
      }
      unsigned char bits[32] = {};
      // The field's set parses the text, so a kana with its mark counts as one column; 0xB6 0xDE
      // 'A', for example, counts as two.
      const int n = f->fld_Get_constCatp()->cat_Get_outchrTOouttbl(t, 0, 0x7FFFFFFF, bits);
      if (n < 0) return code(0x80006229u);
      if (static_cast<uint32_t>(n) > f->fld_Get_allcols()) return code(0x8000622Au);
      return 0;
    }
    default:
      return 0;
  }
}

int32_t CTBFMT_DCVF::dcvf_Chk_ident(const char* text) const {
  const CTBFMT_FIELD* f = fieldp_;
  if (!f) return 0;
  // Bar-code fields go only through the outer-character check; recognition fields take the
  // pre-check first.
  if (f->fld_Get_type() == tbf::BAR_CODE)
    return f->fld_Chk_outerchr(nz(text)) != 0 ? code(0x80006229u) : 0;
  if (int32_t rc = dcvf_PreChk_ident(text)) return rc;
  if (f->fld_Get_type() == tbf::RECOG && f->fld_Chk_outerchr(nz(text)) != 0)
    return code(0x80006229u);
  return 0;
}

int32_t CTBFMT_DCVF::dcvf_Put_ident(const char* text) {
  if (int32_t rc = dcvf_Chk_ident(text)) return rc;
  dcvf_Put_ident(text, 0);
  return 0;
}

void CTBFMT_DCVF::dcvf_Put_ident(const char* text, uint16_t flag) {
  // A nonzero flag leaves the stored code unchanged.
  if (flag) return;
  put_text(ident_, identlen_, text);
}

void CTBFMT_DCVF::dcvf_Get_ident(unsigned char* out) const {
  copy_text(ident_, out);
}
