// CTBFMT_FIELD: one field of a form, its checks and setters, its rectangle
// list and its post-check record.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "templex/codetbl.h"
#include "templex/tbinternal.h"

using templex::code;
using templex::copy_text;
using templex::is_lead;
using templex::nz;
using templex::put_text;
using templex::TraceScope;

namespace {

// Lists the bytes a field name may not hold: control bytes, the space and the listed signs.
bool bad_field_name_byte(unsigned char c) {
  return c < 0x20 || c == ' ' || c == '!' || c == '"' || c == '$' || c == '.' || c == '<' ||
         c == '=' || c == '>' || c == '[' || c == ']' || c == '`';
}

// The category set of each column of a field: rectangles in order; a
// rectangle's character records one column each, or, without records, as
// many columns as it has with the field's own set.
std::vector<const CTBFMT_CAT*> field_columns(const CTBFMT_FIELD* f) {
  // A rectangle with three character records followed by a 2-column rectangle without records
  // gives five entries, the last two being the field's own set.
  std::vector<const CTBFMT_CAT*> cols;
  for (const CTBFMT_RECT* r = f->fld_Get_rectfp(); r; r = r->rect_Get_np()) {
    if (r->rect_Get_charfp()) {
      for (const CTBFMT_CHAR* c = r->rect_Get_charfp(); c; c = c->char_Get_np())
        cols.push_back(c->char_Get_constCatp());
    } else {
      for (uint16_t i = 0; i < r->rect_Get_cols(); ++i) cols.push_back(f->fld_Get_constCatp());
    }
  }
  return cols;
}

// Every single-byte character of `sid`, paired in order with the columns
// (double-byte characters use no column), must lie in its column's set.
bool sid_fits_columns(const unsigned char* sid, const std::vector<const CTBFMT_CAT*>& cols) {
  size_t col = 0;
  for (const unsigned char* p = sid; *p;) {
    // Double-byte characters are stepped over without using a column; once the columns run out,
    // the rest of the SID passes unchecked.
    if (is_lead(*p) && p[1]) {
      p += 2;
      continue;
    }
    if (col >= cols.size()) break;
    if (!cols[col]->cat_Has(*p)) return false;
    ++col;
    ++p;
  }
  return true;
}

}  // namespace

// koho_ 10 and thres_ 5 match the registry defaults that fld_Put_attr reads; the embedded link
// values get a pointer back to this field.
CTBFMT_FIELD::CTBFMT_FIELD()
    : no_(0), name_(32u), namelen_(0), sts_(0), base_(0), seq_(0), type_(0), opt_(32u),
      optlen_(0), attr_(0), id_(0), koho_(10), thres_(5), markmode_(0), markcnt_(0),
      markon_(32u), markonlen_(0), markform1_(0), markform2_(0), allcols_(0), dcvftag_(0),
      aino_(0), rectcnt_(0), rectserial_(0), headp_(nullptr), postcp_(nullptr),
      rectfp_(nullptr), rectap_(nullptr), rectlp_(nullptr), bp_(nullptr), np_(nullptr) {
  name_ = "";
  opt_ = "";
  markon_ = "";
  dcvf_.dcvf_Put_FIELD_p(this);
}

// Rectangles are removed through fld_rect_ALL_delete so that the header's column total drops as
// well.
CTBFMT_FIELD::~CTBFMT_FIELD() {
  delete postcp_;
  postcp_ = nullptr;
  if (rectfp_) fld_rect_ALL_delete();
}

// delta may be negative; both this field's total and the header's move by it, so removing a
// 3-column rectangle subtracts 3 from each.
void CTBFMT_FIELD::adjust_cols(int delta) {
  allcols_ = static_cast<uint16_t>(static_cast<int>(allcols_) + delta);
  if (headp_)
    headp_->head_Put_allcols(static_cast<uint32_t>(static_cast<int64_t>(headp_->head_Get_allcols()) + delta));
}

// ---- checks ---------------------------------------------------------------

int32_t CTBFMT_FIELD::fld_Chk_name(const char* name) const {
  // Duplicates are searched in both directions along the list, starting at the neighbours so this
  // field is never compared with itself.
  if (!name || !*name) return code(0x80006018u);
  for (const CTBFMT_FIELD* f = bp_; f; f = f->bp_) {
    if (std::strcmp(f->name_, name) == 0) return code(0x800060E4u);
  }
  for (const CTBFMT_FIELD* f = np_; f; f = f->np_) {
    if (std::strcmp(f->name_, name) == 0) return code(0x800060E4u);
  }
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p;) {
    if (is_lead(*p)) {
      if (!p[1]) break;
      // The double-byte space 0x81 0x40 is refused like the single-byte one; a lead byte at the
      // very end stops the scan and passes.
      if (p[0] == 0x81 && p[1] == 0x40) return code(0x80006018u);
      p += 2;
      continue;
    }
    if (bad_field_name_byte(*p)) return code(0x80006018u);
    ++p;
  }
  return 0;
}

// Checks only emptiness and duplicates from first onward, with no byte rules; this field itself is
// compared if it lies in that list.
int32_t CTBFMT_FIELD::fld_Chk_name_toLast(const CTBFMT_FIELD* first, const char* name) const {
  if (!name || !*name) return code(0x80006018u);
  for (const CTBFMT_FIELD* f = first; f; f = f->np_) {
    if (std::strcmp(f->name_, name) == 0) return code(0x800060E4u);
  }
  return 0;
}

int CTBFMT_FIELD::fld_Chk_rename(const char* name) const {
  return std::strcmp(name_, nz(name)) != 0 ? 1 : 0;
}

// Fails when any field from first onward already holds seq, this one included.
int32_t CTBFMT_FIELD::fld_Chk_seq(const CTBFMT_FIELD* first, uint32_t seq) const {
  for (const CTBFMT_FIELD* f = first; f; f = f->np_) {
    if (f->seq_ == seq) return code(0x8000602Au);
  }
  return 0;
}

int32_t CTBFMT_FIELD::fld_Chk_type(uint16_t type) const {
  // The low nibble must be exactly one of 1, 2, 4 or 8; higher bits are ignored.
  switch (type & 0xF) {
    case 1: case 2: case 4: case 8: return 0;
    default: return code(0x80006038u);
  }
}

int32_t CTBFMT_FIELD::fld_Chk_opt(const char* text) const {
  if (!text || !*text) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  // Colons separate parts: none at either end and no two in a row, so 'A:B' passes while 'A::B'
  // and 'A:' fail. A double-byte character between two colons resets the run.
  if (*p == ':') return code(0x80006048u);
  bool prev_colon = false;
  bool last_colon = false;
  while (*p) {
    if (is_lead(*p)) {
      if (!p[1]) break;
      prev_colon = last_colon = false;
      p += 2;
      continue;
    }
    const unsigned char c = *p;
    if (c < 0x20 || c == ' ' || c == '"' || c == '$' || c == '[' || c == ']')
      return code(0x80006048u);
    if (c == ':') {
      if (prev_colon) return code(0x80006048u);
      prev_colon = last_colon = true;
    } else {
      prev_colon = last_colon = false;
    }
    ++p;
  }
  return last_colon ? code(0x80006048u) : 0;
}

int32_t CTBFMT_FIELD::fld_Chk_attr(uint16_t attr) const {
  // The attribute is judged against the field's current type, not against a type passed in.
  switch (type_) {
    case 0:
      return code(0x80006038u);
    case tbf::RECOG:
      switch (attr & 0x13F) {
        case 1: case 2: case 4: case 8: case 0x10: case 0x20: case 0x100: return 0;
        default: return code(0x80006058u);
      }
    case tbf::MARK:
      switch (attr & 7) {
        case 1: case 2: case 4: return 0;
        default: return code(0x80006098u);
      }
    case tbf::IMAGE:
      switch (attr & 0xF) {
        case 1: case 2: case 4: case 8: return 0;
        default: return code(0x800060C8u);
      }
    default:
      return code(0x80006038u);
  }
}

// id 0 passes at once. Otherwise no other field may share an id bit, the field must be RECOG,
// HAND_JPN and PRINT_JPN need Def_SIDFLG, the sheet must carry a SID, and the SID count must match
// the columns.
int32_t CTBFMT_FIELD::fld_Chk_id(uint16_t id) const {
  if (id == 0) return 0;
  if (headp_) {
    for (const CTBFMT_FIELD* f = headp_->head_Get_fieldfcp(); f; f = f->np_) {
      if (f != this && (f->id_ & id)) return code(0x800060E6u);
    }
  }
  if (type_ != tbf::RECOG) return code(0x800060EAu);
  if ((attr_ == tbf::HAND_JPN || attr_ == tbf::PRINT_JPN) &&
      templex::reg_dword("Def_SIDFLG", 0) == 0)
    return code(0x800060EAu);
  const CTBFMT_FSHT* fsht = headp_ ? headp_->head_Get_fshtcp() : nullptr;
  if (!fsht || fsht->fsht_Get_sidlen() == 0) return code(0x800060E8u);
  return fld_Chk_idcnt();
}

int32_t CTBFMT_FIELD::fld_Chk_idcnt() const {
  // A field with no columns yet passes; otherwise the sheet's SID count must equal allcols_, with
  // a missing sheet counting as 0.
  if (allcols_ == 0) return 0;
  const CTBFMT_FSHT* fsht = headp_ ? headp_->head_Get_fshtcp() : nullptr;
  const uint16_t cnt = fsht ? fsht->fsht_Get_sidcnt() : 0;
  return cnt == allcols_ ? 0 : code(0x800060E9u);
}

int32_t CTBFMT_FIELD::fld_Chk_idCAT(uint16_t /*id*/) const {
  const CTBFMT_FSHT* fsht = headp_ ? headp_->head_Get_fshtcp() : nullptr;
  if (!fsht || fsht->fsht_Get_sidlen() == 0) return code(0x800060E8u);
  const unsigned char* sid = fsht->fsht_Get_constsid();
  // The id argument is not used; the sheet SID is matched against the column sets as they now
  // stand.
  return sid_fits_columns(sid, field_columns(this)) ? 0 : code(0x80001259u);
}

// Tests the set as it would be after the new flags and text, on a scratch set so this field stays
// untouched. Only fields with an id and a sheet SID are checked. Unlike fld_Chk_idCAT, every
// single-byte SID character must lie in that one set.
int32_t CTBFMT_FIELD::fld_Chk_idcatBeforeSet(uint32_t flags, const char* text) const {
  const CTBFMT_FSHT* fsht = headp_ ? headp_->head_Get_fshtcp() : nullptr;
  if (id_ == 0 || !fsht || fsht->fsht_Get_sidlen() == 0) return 0;
  if (flags == 0 && (!text || !*text)) return 0;
  CTBFMT_CAT scratch;
  if (flags) {
    if (int32_t rc = scratch.cat_Put_catflg(flags, type_, attr_)) return rc;
  }
  if (text && *text) {
    if (int32_t rc = scratch.cat_Put_cattbl(text, type_, attr_)) return rc;
  }
  for (const unsigned char* p = fsht->fsht_Get_constsid(); *p;) {
    if (is_lead(*p) && p[1]) {
      p += 2;
      continue;
    }
    if (!scratch.cat_Has(*p)) return code(0x80001259u);
    ++p;
  }
  return 0;
}

// Each recognition attribute accepts certain bits of its mask. For HAND_ANK, t & 0x403 must be 1,
// 2 or 0x400, so 0x3 fails; PRINT_ANK_B and PRINT_ANK_M take any bit of 0x404. Image fields with
// attr 1, 2, 4 or 8 need 0x8000 or 0x400. All other fields pass.
int32_t CTBFMT_FIELD::fld_Chk_cut(uint16_t t) const {
  const int32_t bad = code(0x800070E2u);
  if (type_ == tbf::RECOG) {
    switch (attr_) {
      case tbf::HAND_ANK: {
        const uint16_t m = t & 0x403;
        return (m == 1 || m == 2 || m == 0x400) ? 0 : bad;
      }
      case tbf::HAND_JPN: {
        const uint16_t m = t & 0x430;
        return (m == 0x10 || m == 0x20 || m == 0x400) ? 0 : bad;
      }
      case tbf::PRINT_ANK_B:
      case tbf::PRINT_ANK_M:
        return (t & 0x404) ? 0 : bad;
      case tbf::PRINT_ANK_O: {
        const uint16_t m = t & 0x40C;
        return (m == 4 || m == 8 || m == 0x400) ? 0 : bad;
      }
      case tbf::PRINT_ANK_W: {
        const uint16_t m = t & 0x500;
        return (m == 0x100 || m == 0x400) ? 0 : bad;
      }
      default:
        return 0;
    }
  }
  if (type_ == tbf::IMAGE && (attr_ == 1 || attr_ == 2 || attr_ == 4 || attr_ == 8))
    return (t & 0x8400) ? 0 : bad;
  return 0;
}

int32_t CTBFMT_FIELD::fld_Chk_markcnt(uint16_t count) const {
  // Only mark-type fields with rectangles are checked, and format version 1 skips the check; 3
  // rectangles, for example, allow counts 1 to 3.
  if (!(type_ & tbf::MARK) || rectcnt_ == 0) return 0;
  if (headp_ && headp_->head_Get_fmtver() == 1) return 0;
  return (count >= 1 && count <= rectcnt_) ? 0 : code(0x800060A8u);
}

int32_t CTBFMT_FIELD::fld_Chk_markon(const char* text) const {
  const unsigned int n = templex::char_count(text);
  // The limit is one character by default, and Def_MARKON_CNT raises it. Tabs, spaces, the listed
  // signs and the double-byte space are refused.
  if (n < 1 || n > templex::reg_dword("Def_MARKON_CNT", 1)) return code(0x800060B8u);
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
    if (is_lead(*p)) {
      if (!p[1]) break;
      if (p[0] == 0x81 && p[1] == 0x40) return code(0x800060B8u);
      p += 2;
      continue;
    }
    if (*p == '\t' || *p == ' ' || *p == '"' || *p == '$' || *p == '[' || *p == ']')
      return code(0x800060B8u);
    ++p;
  }
  return 0;
}

int32_t CTBFMT_FIELD::fld_Chk_cols(uint16_t cols) const {
  // A field may hold at most 136 columns once cols is added.
  return (static_cast<uint32_t>(allcols_) + cols > 136) ? code(0x800070A8u) : 0;
}

int32_t CTBFMT_FIELD::fld_Chk_postchk(uint16_t mode) const {
  if (!headp_) return 0;
  // Only a hit (-1) from the sentence walk, run with mode 0 and scope 1, is refused, with a code
  // chosen by mode.
  if (headp_->head_ChkOrSet_postchk_sentence(name_, 0, 1) != -1) return 0;
  if (mode == 0) return code(0x8000611Cu);
  if (mode == 1) return code(0x8000611Bu);
  return code(0x8000611Fu);
}

// Answers -1 when text does not fit the field's columns and 0 otherwise. A missing holder, mark
// and image fields, the attribute's registry skip bit and a null index all pass.
int CTBFMT_FIELD::fld_Chk_outerchr(const char* text) const {
  const CMoji_Recog* holder = headp_ ? headp_->head_Get_CMojiRecogcp() : nullptr;
  if (!holder) return 0;
  if (type_ == tbf::MARK || type_ == tbf::IMAGE) return 0;
  const uint32_t flg = templex::reg_dword("Def_DCVFCDFLG", 0);
  const bool wide_flag = (flg & 0x8000) != 0;
  uint32_t skip_bit = 0;
  bool wide = false;
  const void* index = nullptr;
  if (type_ == tbf::RECOG) {
    switch (attr_) {
      case tbf::HAND_ANK:
        skip_bit = 0x1, wide = wide_flag, index = wide ? holder->a4_s : holder->a4_a;
        break;
      case tbf::PRINT_ANK_B: case tbf::PRINT_ANK_M: case tbf::PRINT_ANK_O: case tbf::PRINT_ANK_W:
        skip_bit = attr_ == tbf::PRINT_ANK_B ? 0x2 : attr_ == tbf::PRINT_ANK_M ? 0x4
                 : attr_ == tbf::PRINT_ANK_O ? 0x8 : 0x10;
        wide = wide_flag, index = wide ? holder->t2_s : holder->t2_a;
        break;
      case tbf::HAND_JPN:
        skip_bit = 0x20, wide = true, index = holder->k2_s;
        break;
      case tbf::PRINT_JPN:
        skip_bit = 0x40, wide = true, index = holder->n2_s;
        break;
      default:
        return 0;
    }
  } else if (type_ == tbf::BAR_CODE) {
    skip_bit = 0x80, wide = false, index = holder->a4_a;
  } else {
    return 0;
  }
  // Def_DCVFCDFLG bits 0x1 to 0x80 switch the check off per attribute; 0x20, for example, covers
  // HAND_JPN.
  if (flg & skip_bit) return 0;
  if (!index) return 0;
  const std::vector<const CTBFMT_CAT*> cols = field_columns(this);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(nz(text));
  size_t col = 0;
  if (wide) {
    // Two bytes at a time; the code needs a row in the class table, and the
    // row's category word must share a bit with the column's category flags.
    while (p[0] && p[1] && col < cols.size()) {
      const unsigned int sjis = (static_cast<unsigned int>(p[0]) << 8) | p[1];
      uint32_t category = 0;
      if (!templex::codetbl_index_category(index, sjis, &category)) return -1;
      if ((category & cols[col]->cat_Get_catflg()) == 0) return -1;
      p += 2;
      ++col;
    }
    return 0;
  }
  // Each column takes one character, parsed by that column's set into a one-code table that must
  // lie inside the column's full bitmap. Text past the last column is not checked.
  while (*p && col < cols.size()) {
    unsigned char bits[32] = {};
    // One character (a kana with its mark counts as one) as the set marks it.
    const unsigned char two[3] = {p[0], p[0] ? p[1] : static_cast<unsigned char>(0), 0};
    const int n = cols[col]->cat_Get_outchrTOouttbl(reinterpret_cast<const char*>(two), 0, 1, bits);
    if (n < 0) return -1;
    unsigned char allowed[32];
    cols[col]->cat_Get_catalltbl(allowed);
    if (cols[col]->cat_Chk_cattblCMPouttbl(allowed, bits) != 0) return -1;
    // Steps the way next_char does, so 0xB6 0xDE moves two bytes.
    int width = 1;
    if (templex::char_class(p[0]) == 2 &&
        (p[1] == 0xDE || (p[1] == 0xDF && p[0] >= 0xCA && p[0] <= 0xCE)))
      width = 2;
    p += width;
    ++col;
  }
  return 0;
}

// ---- setters --------------------------------------------------------------

int32_t CTBFMT_FIELD::fld_Put_name(const char* name) {
  if (!name || !*name) return code(0x80006018u);
  // Only a name that passes the byte and duplicate checks is stored.
  if (int32_t rc = fld_Chk_name(name)) return rc;
  fld_Put_name(name, 0);
  return 0;
}

void CTBFMT_FIELD::fld_Put_name(const char* name, uint16_t flag) {
  if (flag) return;
  put_text(name_, namelen_, name);
}

int32_t CTBFMT_FIELD::fld_Put_type(uint16_t type) {
  if (int32_t rc = fld_Chk_type(type)) return rc;
  type_ = type;
  return 0;
}

void CTBFMT_FIELD::fld_Put_type(uint16_t type, uint16_t /*flag*/) { type_ = type; }

int32_t CTBFMT_FIELD::fld_Put_opt(const char* text) {
  if (int32_t rc = fld_Chk_opt(text)) return rc;
  put_text(opt_, optlen_, text);
  return 0;
}

int32_t CTBFMT_FIELD::fld_Put_attr(uint16_t attr) {
  if (int32_t rc = fld_Chk_attr(attr)) return rc;
  attr_ = attr;
  // Defaults are installed only while the set has no flags and no chosen characters, so a set
  // already chosen survives an attribute change.
  if (type_ == tbf::RECOG) {
    unsigned char chosen[32];
    cat_.cat_Get_catslcttbl(chosen);
    bool empty = cat_.cat_Get_catflg() == 0;
    for (unsigned char b : chosen) empty = empty && b == 0;
    if (empty) {
      uint32_t cats = 0;
      const char* out = "OUT_CODE=JIS8";
      switch (attr) {
        case tbf::HAND_ANK: case tbf::PRINT_ANK_B: cats = 0x1F; break;
        case tbf::PRINT_ANK_M: case tbf::PRINT_ANK_O: case tbf::PRINT_ANK_W: cats = 0x05; break;
        case tbf::HAND_JPN: cats = 0x8000, out = "OUT_CODE=S_JIS"; break;
        case tbf::PRINT_JPN: cats = 0xFE000000u, out = "OUT_CODE=S_JIS"; break;
        default: break;
      }
      cat_.cat_Put_catflg(cats, type_, attr_);
      fld_Put_opt(out);
      const uint32_t koho = templex::reg_dword("Def_KOHO", 10);
      // A Def_KOHO of 0 is refused, but the attribute, categories and option set above stay in
      // place.
      if (koho == 0) return code(0x80006069u);
      // Registry values are capped, candidates at 20 and the threshold at 10; a Def_KOHO of 25,
      // for example, gives 20.
      koho_ = static_cast<uint16_t>(koho > 20 ? 20 : koho);
      const uint32_t thres = templex::reg_dword("Def_THRES", 5);
      thres_ = static_cast<uint16_t>(thres > 10 ? 10 : thres);
    }
  } else if (type_ == tbf::MARK) {
    // Mark fields get the registry's default mark text, of which at most 272 bytes are read.
    fld_Put_markon(templex::reg_text("Def_MARK_ON", "X", 272).c_str());
    fld_Put_opt("OUT_CODE=JIS8");
  }
  return 0;
}

void CTBFMT_FIELD::fld_Put_attr(uint16_t attr, uint16_t flag) {
  if (!flag) attr_ = attr;
}

int32_t CTBFMT_FIELD::fld_Put_id(uint16_t id) {
  // id 0 returns at once and leaves id_ as it was.
  if (id == 0) return 0;
  int32_t rc = fld_Chk_id(id);
  if (!rc && headp_ && headp_->head_Get_aifcp() &&
      headp_->head_Get_aifcp()->ai_Chk_overlap(no_) != 0)
    rc = code(0x800050E7u);
  if (!rc) rc = fld_Chk_idCAT(id);
  // On any refusal fld_Rst_sid runs before the code is answered.
  if (rc) {
    fld_Rst_sid();
    return rc;
  }
  id_ = id;
  return 0;
}

void CTBFMT_FIELD::fld_Put_id(uint16_t id, uint16_t flag) {
  if (!flag) id_ = id;
}

int32_t CTBFMT_FIELD::fld_Put_koho(uint16_t n) {
  if (n == 0) return code(0x80006069u);
  // 0 is refused, and values above 20 are cut to 20.
  koho_ = n > 20 ? 20 : n;
  return 0;
}

int32_t CTBFMT_FIELD::fld_Put_thres(uint16_t n) {
  thres_ = n > 10 ? 10 : n;
  return 0;
}

int32_t CTBFMT_FIELD::fld_Put_cattbl(const char* text) {
  // Only the set's empty and bad-character codes become field codes; any other answer gives 0.
  const int32_t rc = cat_.cat_Put_cattbl(text, type_, attr_);
  if (rc == code(0x80009000u)) return code(0x80006088u);
  if (rc == code(0x80009004u)) return code(0x8000608Cu);
  return 0;
}

int32_t CTBFMT_FIELD::fld_Put_catflg(uint32_t flags) {
  // The set's 0x80009002 gets its own field code; every other refusal becomes 0x80006088.
  const int32_t rc = cat_.cat_Put_catflg(flags, type_, attr_);
  if (rc == code(0x80009002u)) return code(0x8000608Au);
  return rc ? code(0x80006088u) : 0;
}

int32_t CTBFMT_FIELD::fld_Put_markcnt(uint16_t n) {
  if (int32_t rc = fld_Chk_markcnt(n)) return rc;
  markcnt_ = n;
  return 0;
}

int32_t CTBFMT_FIELD::fld_Put_markon(const char* text) {
  if (int32_t rc = fld_Chk_markon(text)) return rc;
  put_text(markon_, markonlen_, text);
  return 0;
}

int32_t CTBFMT_FIELD::fld_Put_postchk_MUKO(uint16_t /*mode*/) {
  if (headp_) headp_->head_ChkOrSet_postchk_sentence(name_, 1, 1);
  return 0;
}

// Counts rectangles without the RECT_INVALID bit; fld_Get_Invalid_rectcnt counts the rest, so the
// two always add up to the list's length.
uint32_t CTBFMT_FIELD::fld_Get_Valid_rectcnt() const {
  uint32_t n = 0;
  for (const CTBFMT_RECT* r = rectfp_; r; r = r->rect_Get_np())
    n += (r->rect_Get_type() & tbf::RECT_INVALID) ? 0 : 1;
  return n;
}

uint32_t CTBFMT_FIELD::fld_Get_Invalid_rectcnt() const {
  uint32_t n = 0;
  for (const CTBFMT_RECT* r = rectfp_; r; r = r->rect_Get_np())
    n += (r->rect_Get_type() & tbf::RECT_INVALID) ? 1 : 0;
  return n;
}

void CTBFMT_FIELD::fld_Get_name(unsigned char* out) const { copy_text(name_, out); }
void CTBFMT_FIELD::fld_Get_opt(unsigned char* out) const { copy_text(opt_, out); }
void CTBFMT_FIELD::fld_Get_markon(unsigned char* out) const { copy_text(markon_, out); }

// ---- rectangles -----------------------------------------------------------

int32_t CTBFMT_FIELD::fld_rect_creat(const RECT_POINT* points, uint16_t type, uint16_t fldtype,
                                     uint16_t fldattr, CTBFMT_RECT** out, uint32_t* no) {
  // Every check runs before the rectangle is linked, so a refusal leaves the list and the column
  // totals as they were.
  TraceScope trace(0x400, 0);
  CTBFMT_RECT* r = templex::make_record<CTBFMT_RECT>();
  if (!r) return trace.exit(code(0x800070FFu));
  r->rect_Put_fieldp(this);
  // A rectangle whose type has 0x8000 or 0x400 takes no column; any other takes one.
  const uint16_t c = (type & 0x8400) ? 0 : 1;
  int32_t rc = r->rect_Chk_rect(points);
  if (!rc) rc = r->rect_Chk_type(type);
  if (!rc) rc = r->rect_Chk_typeCmb(fldtype, fldattr, type);
  if (!rc) rc = fld_Chk_cols(c);
  if (!rc && headp_) rc = headp_->head_Chk_allcols(c);
  if (rc) {
    delete r;
    return trace.exit(rc);
  }
  fld_rect_ListAdd(rectlp_, r, nullptr);
  ++rectcnt_;
  // rectserial_ only grows, even across deletes, so numbers stay unique within the field.
  ++rectserial_;
  r->rect_Put_basic(rectserial_, points, type);
  adjust_cols(c);
  if (c == 0) r->rect_Put_cols(0, 0);
  if (out) *out = r;
  if (no) *no = rectserial_;
  return trace.exit(0);
}

CTBFMT_RECT* CTBFMT_FIELD::fld_rect_searchNO(uint32_t no) const {
  for (CTBFMT_RECT* r = rectfp_; r; r = r->rect_Get_np()) {
    if (r->rect_Get_no() == no) return r;
  }
  return nullptr;
}

int32_t CTBFMT_FIELD::fld_rect_delete(uint32_t no) {
  TraceScope trace(0x401, no);
  CTBFMT_RECT* r = fld_rect_searchNO(no);
  if (!r) return trace.exit(code(0x800070E4u));
  // The rectangle is unlinked and its columns are taken off the field and header totals before it
  // is freed.
  r->rect_char_ALL_delete();
  fld_rect_ListDlt(r);
  if (rectap_ == r) rectap_ = nullptr;
  adjust_cols(-static_cast<int>(r->rect_Get_cols()));
  delete r;
  --rectcnt_;
  return trace.exit(0);
}

void CTBFMT_FIELD::fld_rect_ALL_delete() {
  TraceScope trace(0x402, 0);
  // The header total drops by all of the field's columns first, while allcols_ still holds them.
  adjust_cols(-static_cast<int>(allcols_));
  for (CTBFMT_RECT* r = rectfp_; r;) {
    CTBFMT_RECT* next = r->rect_Get_np();
    delete r;
    r = next;
  }
  rectfp_ = rectap_ = rectlp_ = nullptr;
  rectcnt_ = 0;
  trace.exit(0);
}

// Moves rect to just after after, or to the front when after is null. The neighbour is read after
// rect is unlinked, so moving B after A in A B C leaves the list unchanged.
void CTBFMT_FIELD::fld_rect_reorder(CTBFMT_RECT* after, CTBFMT_RECT* rect) {
  TraceScope trace(0x403, templex::trace_ptr(rect));
  // Only members of this field's list are moved.
  if (rect && rect != after && rect->rect_Get_fieldp() == this &&
      (!after || after->rect_Get_fieldp() == this)) {
    fld_rect_ListDlt(rect);
    fld_rect_ListAdd(after, rect, after ? after->rect_Get_np() : rectfp_);
  }
  trace.exit(0);
}

// Updates only the neighbours and the list ends; rect keeps its own links until ListAdd sets them.
void CTBFMT_FIELD::fld_rect_ListDlt(CTBFMT_RECT* rect) {
  TraceScope trace(0x405, templex::trace_ptr(rect));
  CTBFMT_RECT* prev = rect->rect_Get_bp();
  CTBFMT_RECT* next = rect->rect_Get_np();
  if (prev) {
    prev->rect_Put_np(next);
  } else {
    rectfp_ = next;
  }
  if (next) {
    next->rect_Put_bp(prev);
  } else {
    rectlp_ = prev;
  }
  trace.exit(0);
}

// A null prev makes rect the first entry, and a null next makes it the last.
void CTBFMT_FIELD::fld_rect_ListAdd(CTBFMT_RECT* prev, CTBFMT_RECT* rect, CTBFMT_RECT* next) {
  rect->rect_Put_bp(prev);
  rect->rect_Put_np(next);
  if (prev) {
    prev->rect_Put_np(rect);
  } else {
    rectfp_ = rect;
  }
  if (next) {
    next->rect_Put_bp(rect);
  } else {
    rectlp_ = rect;
  }
}

void CTBFMT_FIELD::fld_rect_swap(CTBFMT_RECT* a, CTBFMT_RECT* b) {
  if (!a || !b || a == b) return;
  a->swap_contents(*b);
}

// ---- post-check -----------------------------------------------------------

int32_t CTBFMT_FIELD::build_post(const char* chk, const char* edit, const char* calc,
                                 const char* func, CTBFMT_POST** out) {
  // A field holds a single post-check record; a second build is refused before anything is made.
  if (postcp_) return code(0x800061E0u);
  CTBFMT_POST* post = templex::make_record<CTBFMT_POST>();
  if (!post) return code(0x800061FFu);
  post->post_Put_fieldp(this);
  int32_t rc = 0;
  // The pre-checks turn control codes into spaces; they work on copies so
  // that the caller's texts stay as given.
  if (chk) {
    std::string text = chk;
    rc = post->post_PreChk_chk(text.data());
    if (!rc) post->post_Put_chk(text.c_str());
  }
  if (!rc && edit) {
    std::string text = edit;
    rc = post->post_PreChk_edit(text.data());
    if (!rc) post->post_Put_edit(text.c_str());
  }
  if (!rc && calc) {
    // calc and func are checked and stored as given, without copies.
    rc = post->post_PreChk_calc(calc);
    if (!rc) post->post_Put_calc(calc);
  }
  if (!rc && func) {
    rc = post->post_PreChk_func(func);
    if (!rc) post->post_Put_func(func);
  }
  // Any refusal frees the half-built record, and out is written only on success.
  if (rc) {
    delete post;
    return rc;
  }
  *out = post;
  return 0;
}

// Builds the record and attaches it to the field; certinfo is not used.
int32_t CTBFMT_FIELD::fld_post_creat(const char* chk, const char* edit, const char* calc,
                                     const char* func, CTBFMT_POST** out,
                                     PPR_CERTINFO* /*certinfo*/) {
  CTBFMT_POST* post = nullptr;
  if (int32_t rc = build_post(chk, edit, calc, func, &post)) return rc;
  postcp_ = post;
  if (out) *out = post;
  return 0;
}

// Builds without attaching: the caller owns the record through out, and with out null the build is
// only a check and the record is freed at once.
int32_t CTBFMT_FIELD::fld_post_creat(const char* chk, const char* edit, const char* calc,
                                     const char* func, CTBFMT_POST** out) {
  CTBFMT_POST* post = nullptr;
  if (int32_t rc = build_post(chk, edit, calc, func, &post)) return rc;
  if (out) {
    *out = post;
  } else {
    delete post;
  }
  return 0;
}

void CTBFMT_FIELD::fld_post_delete() {
  delete postcp_;
  postcp_ = nullptr;
}

// Copies the recognition and mark settings but not the name, seq, id, columns or rectangles.
void CTBFMT_FIELD::fld_Cpy_field(const CTBFMT_FIELD* s) {
  if (!s || s == this) return;
  base_ = s->base_;
  type_ = s->type_;
  opt_ = s->opt_;
  optlen_ = s->optlen_;
  attr_ = s->attr_;
  koho_ = s->koho_;
  thres_ = s->thres_;
  const uint32_t flags = s->cat_.cat_Get_catflg();
  // Sized to the length of the chosen text plus the terminator.
  std::string chosen(s->cat_.cat_Get_catslctlen() + 1, '\0');
  s->cat_.cat_Get_catslctchr(reinterpret_cast<unsigned char*>(chosen.data()));
  // cat_Put_cattbl rebuilds the full bitmap from whatever flags are present when it runs, so the
  // flags go in first. With no flags, the chosen characters go in first and the old flags are
  // cleared afterwards, which the set accepts only when some character was chosen.
  if (flags) {
    cat_.cat_Put_catflg(flags, type_, attr_);
    cat_.cat_Init_catslcttbl();
    cat_.cat_Put_cattbl(chosen.c_str(), type_, attr_);
  } else {
    cat_.cat_Init_catslcttbl();
    cat_.cat_Put_cattbl(chosen.c_str(), type_, attr_);
    cat_.cat_Put_catflg(0, type_, attr_);
  }
  markmode_ = s->markmode_;
  markcnt_ = s->markcnt_;
  markon_ = s->markon_;
  markonlen_ = s->markonlen_;
}
