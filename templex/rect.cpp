// CTBFMT_RECT and CTBFMT_CHAR: reading rectangles of a field and the
// per-column character records of a rectangle. Column counts change only
// through rect_Put_cols, which keeps the field's and the header's totals.
#include <cstring>
#include <string>

#include "templex/tbinternal.h"

using templex::code;
using templex::copy_text;
using templex::nz;
using templex::TraceScope;

namespace {

// Byte offset just after the first n characters of a text.
size_t offset_after_chars(const std::string& text, unsigned int n) {
  // Walks whole characters, so a lead byte and its trail byte count as one character. A lead byte
  // in the last position counts alone. If n exceeds the number of characters, the full size is
  // returned.
  size_t i = 0;
  for (unsigned int k = 0; k < n && i < text.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Example: for the text "A", then a two-byte character, then "B", with n = 2, i goes 0, then
    // 1, then 3. The cut therefore keeps three bytes.
    i += (templex::is_lead(c) && i + 1 < text.size()) ? 2 : 1;
  }
  return i;
}

// The mark-output rule shared by the check and the setter; it may cut `text`
// when Def_RECTCNTL allows it.
int32_t markon_rule(std::string& text) {
  // Counts characters, not bytes. An empty text is refused.
  const unsigned int n = templex::char_count(text.c_str());
  if (n < 1) return code(0x800070C8u);
  const uint32_t limit = templex::reg_dword("Def_MARKON_CNT", 1);
  // A text longer than Def_MARKON_CNT characters (default 1) is refused unless bit 0 of
  // Def_RECTCNTL is set. In that case it is cut to that many whole characters. Example: with limit
  // 3 and five single-byte characters, the first three are kept and then checked.
  if (n > limit) {
    if (!(templex::reg_dword("Def_RECTCNTL", 0) & 1)) return code(0x800070C8u);
    text.resize(offset_after_chars(text, limit));
  }
  // The scan runs on the cut text, so characters dropped by the cut are never checked. Two-byte
  // characters are stepped over whole, and only the one pair tested below is refused among them.
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (templex::is_lead(c) && i + 1 < text.size()) {
      if (c == 0x81 && static_cast<unsigned char>(text[i + 1]) == 0x40) return code(0x800070C8u);
      ++i;
      continue;
    }
    if (c == '\t' || c == ' ' || c == '"' || c == '$' || c == '[' || c == ']')
      return code(0x800070C8u);
  }
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
CTBFMT_RECT::CTBFMT_RECT()
    : no_(0), leftx_(0), lefty_(0), rightx_(0), righty_(0), pp_(1), filter_(0), nr_(5),
      type_(0), rows_(1), cols_(1), wtafont_(6), markon_(32u), markonlen_(0), markinf1_(0),
      markinf2_(0), charcnt_(0), charserial_(0), fieldp_(nullptr), charfp_(nullptr),
      charlp_(nullptr), bp_(nullptr), np_(nullptr) {
  // Leaves the mark text empty, matching markonlen_ of 0.
  markon_ = "";
}

CTBFMT_RECT::~CTBFMT_RECT() {
  // Frees the character records this rectangle owns. A rectangle without records skips the trace
  // that rect_char_ALL_delete writes.
  if (charfp_) rect_char_ALL_delete();
}

int32_t CTBFMT_RECT::rect_Chk_rect(const RECT_POINT* pt) const {
  if (!pt) return code(0x80007050u);
  // The limits (8192 each by default) are read at each call. The 64-bit compares keep the unsigned
  // registry values from wrapping.
  const int64_t maxx = templex::reg_dword("Def_PIXELX_MAX", 8192);
  const int64_t maxy = templex::reg_dword("Def_PIXELY_MAX", 8192);
  if (pt->leftx > maxx || pt->rightx > maxx || pt->lefty > maxy || pt->righty > maxy)
    return code(0x80007050u);
  // Width and height must be positive. Equal corners, such as leftx 10 and rightx 10, are refused.
  if (pt->leftx >= pt->rightx || pt->lefty >= pt->righty) return code(0x80007050u);
  // Corners are stored in 16 bits: a corner outside 0..65535 cannot be kept.
  if (pt->leftx < 0 || pt->lefty < 0 || pt->rightx > 0xFFFF || pt->righty > 0xFFFF)
    return code(0x80007050u);
  return 0;
}

int32_t CTBFMT_RECT::rect_Chk_type(uint16_t type) const {
  // The mask drops bits 7, 9 and 11 to 14, and what remains must be exactly one listed bit.
  // Example: 0x0201 masks to 0x0001 and passes, while 0x0003 holds two bits and is refused.
  switch (type & 0x857F) {
    case 1: case 2: case 4: case 8: case 0x10: case 0x20: case 0x40: case 0x100: case 0x400:
    case 0x8000:
      return 0;
    default:
      return code(0x80007089u);
  }
}

int32_t CTBFMT_RECT::rect_Chk_typeCmb(uint16_t fldtype, uint16_t fldattr, uint16_t type) const {
  // need lists the rectangle types that suit the field's type and reading kind, and a combination
  // not listed (need 0) accepts any type. Example: a recognition field read as HAND_ANK needs
  // FIX_HAND_ANK, FREE_HAND_ANK or RECT_INVALID, so type 0x40 is refused.
  uint16_t need = 0;
  if (fldtype == tbf::RECOG) {
    switch (fldattr) {
      case tbf::HAND_ANK: need = 0x403; break;
      case tbf::HAND_JPN: need = 0x430; break;
      case tbf::PRINT_ANK_B: case tbf::PRINT_ANK_M: need = 0x404; break;
      case tbf::PRINT_ANK_O: need = 0x40C; break;
      case tbf::PRINT_ANK_W: need = 0x508; break;
      case tbf::PRINT_JPN: need = 0x440; break;
      default: break;
    }
  } else if (fldtype == tbf::IMAGE) {
    if (fldattr == 1 || fldattr == 2 || fldattr == 4 || fldattr == 8) need = 0x8400;
  }
  if (need && !(type & need)) return code(0x800070E2u);
  return 0;
}

int32_t CTBFMT_RECT::rect_Chk_cols(uint16_t cols) const {
  // Zero columns are allowed only when type_ holds RECT_INVALID or RECT_IMAGE. 136 is the most for
  // one rectangle and for its field's total.
  if (cols == 0 && !(type_ & 0x8400)) return code(0x800070A9u);
  if (cols > 136) return code(0x800070A8u);
  if (fieldp_) {
    // Totals are projected by swapping this rectangle's current count for the new one. Example:
    // with a field total of 130 and cols_ of 4, asking for 10 gives 136 and passes, but 11 gives
    // 137 and is refused. The header's total over all fields may reach 4000.
    const int64_t field_total = static_cast<int64_t>(fieldp_->fld_Get_allcols()) - cols_ + cols;
    if (field_total > 136) return code(0x800070A8u);
    if (CTBFMT_HEAD* head = fieldp_->fld_Get_headp()) {
      const int64_t all = static_cast<int64_t>(head->head_Get_allcols()) - cols_ + cols;
      if (all > 4000) return code(0x800060E2u);
    }
  }
  return 0;
}

int32_t CTBFMT_RECT::rect_Chk_idcols(uint16_t cols) const {
  // Applies only to a field whose ID is 1 and whose header has a sheet record. The field's
  // projected total must then equal the sheet's sidcnt exactly, so both growing and shrinking can
  // be refused.
  if (!fieldp_ || fieldp_->fld_Get_id() != 1) return 0;
  CTBFMT_HEAD* head = fieldp_->fld_Get_headp();
  if (!head || !head->head_Get_fshtcp()) return 0;
  const int64_t total = static_cast<int64_t>(fieldp_->fld_Get_allcols()) - cols_ + cols;
  if (head->head_Get_fshtcp()->fsht_Get_sidcnt() != total) return code(0x800060E9u);
  return 0;
}

int32_t CTBFMT_RECT::rect_Chk_markon(const char* text) const {
  // Checks a copy, since the rule may cut the text it is given.
  std::string copy = nz(text);
  return markon_rule(copy);
}

int32_t CTBFMT_RECT::rect_Chk_markcols() const {
  // Holds after rect_Put_markon, which sets cols_ to the mark text's character count. A later
  // column change can break it.
  if (templex::char_count(markon_) != cols_) return code(0x800070C8u);
  return 0;
}

int32_t CTBFMT_RECT::rect_Chk_wtafont(uint16_t font) const {
  // Accepts a font value with bit 1 or bit 2 set; other bits are ignored.
  return (font & 6) ? 0 : code(0x80007A18u);
}

void CTBFMT_RECT::take_image_settings(uint16_t type) {
  // Picks registry value names from the owning field's type and the rectangle type, then reads
  // them. A recognition field with an unlisted rectangle type, a bar-code field, or no field at
  // all keeps the HA names and Def_PP_ETC.
  const uint16_t ft = fieldp_ ? fieldp_->fld_Get_type() : 0;
  const char* filter = "Def_FILTER_HA";
  const char* nr = "Def_NR_HA";
  const char* pp = "Def_PP_ETC";
  if (ft == tbf::RECOG) {
    if (type == 4 || type == 8) {
      filter = "Def_FILTER_PA", nr = "Def_NR_PA";
    } else if (type == 0x10 || type == 0x20) {
      filter = "Def_FILTER_HJ", nr = "Def_NR_HJ";
    } else if (type == 0x40) {
      filter = "Def_FILTER_TJ", nr = "Def_NR_TJ";
    } else if (type == 0x100) {
      filter = "Def_FILTER_WT", nr = "Def_NR_WT";
    }
  } else if (ft == tbf::MARK) {
    filter = "Def_FILTER_MK", nr = "Def_NR_MK";
  } else if (ft == tbf::IMAGE) {
    filter = "Def_FILTER_IMG", nr = "Def_NR_IMG", pp = "Def_PP_IMG";
  }
  filter_ = static_cast<uint16_t>(templex::reg_dword(filter, 0));
  // Example: Def_NR_PA of 30 with Def_NR_MAX of 20 stores 20.
  const uint32_t nrmax = templex::reg_dword("Def_NR_MAX", 20);
  const uint32_t n = templex::reg_dword(nr, 5);
  nr_ = static_cast<uint16_t>(n > nrmax ? nrmax : n);
  pp_ = static_cast<uint16_t>(templex::reg_dword(pp, 1));
}

int32_t CTBFMT_RECT::rect_Put_basic(uint32_t no, const RECT_POINT* pt, uint16_t type) {
  // Both checks run before anything is stored, so a refused rectangle or type leaves the record
  // unchanged. The storing overload is then called with flag 0 so that it stores.
  int32_t rc = rect_Chk_rect(pt);
  if (rc) return rc;
  if ((rc = rect_Chk_type(type))) return rc;
  rect_Put_basic(no, pt, type, 0);
  // Filter, noise-reduction and pp values are reloaded for the new type, overwriting earlier
  // settings.
  take_image_settings(type);
  return 0;
}

void CTBFMT_RECT::rect_Put_basic(uint32_t no, const RECT_POINT* pt, uint16_t type, uint16_t flag) {
  // A nonzero flag or a null point stores nothing. Corners are narrowed to 16 bits, and on the
  // checked path rect_Chk_rect has already kept them within 0..65535.
  if (flag || !pt) return;
  no_ = no;
  leftx_ = static_cast<uint16_t>(pt->leftx);
  lefty_ = static_cast<uint16_t>(pt->lefty);
  rightx_ = static_cast<uint16_t>(pt->rightx);
  righty_ = static_cast<uint16_t>(pt->righty);
  type_ = type;
}

int32_t CTBFMT_RECT::rect_Put_type(uint16_t type) {
  if (fieldp_) {
    // The owning field vets the type change first, and its refusal is returned as it is.
    if (int32_t rc = fieldp_->fld_Chk_cut(type)) return rc;
  }
  if (type & tbf::RECT_INVALID) {
    // Refuses to mark the last valid rectangle invalid, and also refuses when there is no field or
    // its rectangle count is 0. Example: with three rectangles of which the two others are already
    // invalid, invalid_others is 2, which equals count - 1, so the call is refused.
    uint32_t invalid_others = 0;
    uint32_t count = 0;
    if (fieldp_) {
      count = fieldp_->fld_Get_rectcnt();
      for (CTBFMT_RECT* r = fieldp_->fld_Get_rectfp(); r; r = r->np_) {
        if (r != this && (r->type_ & tbf::RECT_INVALID)) ++invalid_others;
      }
    }
    if (count == 0 || invalid_others == count - 1) return code(0x8000708Au);
    // type_ is set before the columns drop to 0 because rect_Chk_cols allows zero columns only
    // when type_ already holds RECT_INVALID. The character records are deleted along with the
    // columns.
    type_ = type;
    rect_Put_cols(0);
    rect_char_ALL_delete();
    return 0;
  }
  // An unchanged type keeps the current filter, noise-reduction and pp values. Only a real change
  // reloads them from the registry.
  if (type == type_) {
    type_ = type;
    return 0;
  }
  take_image_settings(type);
  type_ = type;
  return 0;
}

int32_t CTBFMT_RECT::rect_Put_nr(uint16_t n) {
  const uint32_t nrmax = templex::reg_dword("Def_NR_MAX", 20);
  // Larger values are capped at Def_NR_MAX (default 20) rather than refused.
  nr_ = static_cast<uint16_t>(n > nrmax ? nrmax : n);
  return 0;
}

int32_t CTBFMT_RECT::rect_Put_rows(uint16_t n) {
  // Up to 80 rows; 0 is accepted.
  if (n > 80) return code(0x80007098u);
  rows_ = n;
  return 0;
}

int32_t CTBFMT_RECT::rect_Put_cols(uint16_t n) {
  // Checks the projected totals, then moves the owning field's total by the difference. Example:
  // setting cols_ from 4 to 10 adds 6 to the field.
  if (int32_t rc = rect_Chk_cols(n)) return rc;
  if (fieldp_) fieldp_->adjust_cols(static_cast<int>(n) - static_cast<int>(cols_));
  cols_ = n;
  return 0;
}

void CTBFMT_RECT::rect_Put_cols(uint16_t n, uint16_t flag) {
  // Stores without any check and does not change the owning field's total.
  if (!flag) cols_ = n;
}

int32_t CTBFMT_RECT::rect_Put_wtafont(uint16_t font) {
  if (int32_t rc = rect_Chk_wtafont(font)) return rc;
  wtafont_ = font;
  return 0;
}

int32_t CTBFMT_RECT::rect_Put_markon(const char* text) {
  // The rule may cut the text; the caller's text itself is never written.
  std::string copy = nz(text);
  if (int32_t rc = markon_rule(copy)) return rc;
  // The column count becomes the character count of the text after any cut. If that count is
  // refused, markon_ stays as it was.
  if (int32_t rc = rect_Put_cols(static_cast<uint16_t>(templex::char_count(copy.c_str()))))
    return rc;
  // Stored before the loop below, which reads every rectangle's mark text, including this one's
  // new value.
  markon_ = copy.c_str();
  markonlen_ = static_cast<uint16_t>(markon_.GetLength());
  if (fieldp_) {
    bool wide = false;
    for (CTBFMT_RECT* r = fieldp_->fld_Get_rectfp(); r; r = r->np_) {
      if (templex::has_double(r->markon_)) wide = true;
    }
    // If any rectangle of the field has a two-byte character in its mark text, the option is
    // S_JIS; otherwise it is JIS8. The option is written on every successful call.
    fieldp_->fld_Put_opt(wide ? "OUT_CODE=S_JIS" : "OUT_CODE=JIS8");
  }
  return 0;
}

int32_t CTBFMT_RECT::rect_char_creat(uint32_t flags, const char* text, CTBFMT_CHAR** out,
                                     uint32_t* no) {
  TraceScope trace(0x441, 0);
  // One record per column: creation is refused once charcnt_ reaches cols_, so a rectangle with
  // zero columns takes none.
  if (charcnt_ >= cols_) return trace.exit(code(0x800070E5u));
  const uint16_t ft = fieldp_ ? fieldp_->fld_Get_type() : 0;
  const uint16_t fa = fieldp_ ? fieldp_->fld_Get_attr() : 0;
  CTBFMT_CHAR* c = templex::make_record<CTBFMT_CHAR>();
  if (!c) return trace.exit(code(0x800080FFu));
  // The owner is set before the category set is filled. Both the flags and the table are applied,
  // whatever the flags return.
  c->char_Put_rectp(this);
  const int32_t frc = c->char_Get_Catp()->cat_Put_catflg(flags, ft, fa);
  const int32_t trc = c->char_Get_Catp()->cat_Put_cattbl(text, ft, fa);
  int32_t rc = 0;
  if (frc == code(0x80009002u)) {
    rc = code(0x8000801Au);
  } else if (frc == code(0x80009003u)) {
    rc = code(0x8000801Bu);
  } else if (frc == 0 || frc == code(0x80009000u)) {
    if (trc == code(0x80009004u)) {
      rc = code(0x8000801Cu);
    } else if (trc) {
      rc = code(0x80008010u);
    }
  }
  // A refused record is deleted before it is linked, so the list and counters stay as they were.
  if (rc) {
    delete c;
    return trace.exit(rc);
  }
  // Appended at the tail: the old tail becomes its back link, and in an empty list the record also
  // becomes the head.
  c->char_Put_bp(charlp_);
  if (charlp_) {
    charlp_->char_Put_np(c);
  } else {
    charfp_ = c;
  }
  charlp_ = c;
  ++charcnt_;
  // Numbers come from charserial_, which rect_char_ALL_delete does not reset. Example: after
  // creating records 1, 2 and 3 and deleting all of them, the next record gets 4.
  ++charserial_;
  c->char_Put_basic(charserial_, ft, fa);
  // Both out and no are optional.
  if (out) *out = c;
  if (no) *no = charserial_;
  return trace.exit(0);
}

CTBFMT_CHAR* CTBFMT_RECT::rect_char_searchNO(uint32_t no) const {
  // Linear search by serial number, not by position; returns null when the number is absent.
  for (CTBFMT_CHAR* c = charfp_; c; c = c->char_Get_np()) {
    if (c->char_Get_no() == no) return c;
  }
  return nullptr;
}

void CTBFMT_RECT::rect_char_ALL_delete() {
  TraceScope trace(0x440, 0);
  // The next link is read before each delete.
  for (CTBFMT_CHAR* c = charfp_; c;) {
    CTBFMT_CHAR* next = c->char_Get_np();
    delete c;
    c = next;
  }
  // Only the list and the count are reset; charserial_ keeps counting.
  charfp_ = charlp_ = nullptr;
  charcnt_ = 0;
  trace.exit(0);
}

void CTBFMT_RECT::rect_Cpy_rect(const CTBFMT_RECT* s) {
  // Copies the reading settings and the mark text, but not the number or the corners.
  if (!s || s == this) return;
  pp_ = s->pp_;
  filter_ = s->filter_;
  nr_ = s->nr_;
  type_ = s->type_;
  rows_ = s->rows_;
  wtafont_ = s->wtafont_;
  markon_ = s->markon_;
  markonlen_ = s->markonlen_;
  // Goes through the checked setter so the owning field's total moves with the count. A refused
  // count leaves cols_ as it was.
  rect_Put_cols(s->cols_);
}

void CTBFMT_RECT::rect_Cpy_ALL_rect(const CTBFMT_RECT* s) {
  if (!s || s == this) return;
  no_ = s->no_;
  leftx_ = s->leftx_, lefty_ = s->lefty_, rightx_ = s->rightx_, righty_ = s->righty_;
  rect_Cpy_rect(s);
  markinf1_ = s->markinf1_;
  markinf2_ = s->markinf2_;
  // The owner and the character list stay: two rectangles holding one list
  // would free it twice, and a rectangle naming a field that does not list
  // it would move that field's column totals.
}

void CTBFMT_RECT::swap_contents(CTBFMT_RECT& o) {
  // Column counts are saved before the swap so that each field's total can move by the difference
  // afterwards.
  const uint16_t my_cols = cols_;
  const uint16_t other_cols = o.cols_;
  std::swap(no_, o.no_);
  std::swap(leftx_, o.leftx_);
  std::swap(lefty_, o.lefty_);
  std::swap(rightx_, o.rightx_);
  std::swap(righty_, o.righty_);
  std::swap(pp_, o.pp_);
  std::swap(filter_, o.filter_);
  std::swap(nr_, o.nr_);
  std::swap(type_, o.type_);
  std::swap(rows_, o.rows_);
  std::swap(cols_, o.cols_);
  std::swap(wtafont_, o.wtafont_);
  String text = markon_;
  markon_ = o.markon_;
  o.markon_ = text;
  std::swap(markonlen_, o.markonlen_);
  std::swap(markinf1_, o.markinf1_);
  std::swap(markinf2_, o.markinf2_);
  std::swap(charcnt_, o.charcnt_);
  std::swap(charserial_, o.charserial_);
  std::swap(charcat_, o.charcat_);
  std::swap(charfp_, o.charfp_);
  std::swap(charlp_, o.charlp_);
  // Swapping the list heads moves the records, so each record's owner link must follow or it would
  // still name the other rectangle.
  for (CTBFMT_CHAR* c = charfp_; c; c = c->char_Get_np()) c->char_Put_rectp(this);
  for (CTBFMT_CHAR* c = o.charfp_; c; c = c->char_Get_np()) c->char_Put_rectp(&o);
  // Each list position keeps its owner; columns move with the contents.
  if (fieldp_ != o.fieldp_) {
    if (fieldp_) fieldp_->adjust_cols(static_cast<int>(other_cols) - my_cols);
    if (o.fieldp_) o.fieldp_->adjust_cols(static_cast<int>(my_cols) - other_cols);
  }
}

void CTBFMT_RECT::rect_Get_rect(RECT_POINT* out) const {
  // out must not be null.
  out->leftx = leftx_;
  out->lefty = lefty_;
  out->rightx = rightx_;
  out->righty = righty_;
}

// out needs room for the mark text and its NUL.
void CTBFMT_RECT::rect_Get_markon(unsigned char* out) const { copy_text(markon_, out); }

// ---------------------------------------------------------------------------
CTBFMT_CHAR::CTBFMT_CHAR()
    : no_(0), fldtype_(0), fldattr_(0), rectp_(nullptr), bp_(nullptr), np_(nullptr) {}

void CTBFMT_CHAR::char_Put_basic(uint32_t no, uint16_t fldtype, uint16_t fldattr) {
  no_ = no;
  fldtype_ = fldtype;
  fldattr_ = fldattr;
}

// A table refusal of 0x80009004 becomes 0x8000801C, and every other failure becomes 0x80008010.
int32_t CTBFMT_CHAR::char_Put_cattbl(const char* text) {
  const int32_t rc = cat_.cat_Put_cattbl(text, fldtype_, fldattr_);
  if (rc == code(0x80009004u)) return code(0x8000801Cu);
  return rc ? code(0x80008010u) : 0;
}

// Unlike in rect_char_creat, a flag result of 0x80009000 or 0x80009003 counts as a failure here
// and becomes 0x80008010.
int32_t CTBFMT_CHAR::char_Put_catflg(uint32_t flags) {
  const int32_t rc = cat_.cat_Put_catflg(flags, fldtype_, fldattr_);
  if (rc == code(0x80009002u)) return code(0x8000801Au);
  return rc ? code(0x80008010u) : 0;
}

int32_t CTBFMT_CHAR::char_Chk_idcatBeforeSet(uint32_t flags, const char* text) {
  // Fields with ID 0, and calls setting neither flags nor text, pass. The new values are tried on
  // a scratch set, so this record is untouched and any category error is returned as it stands.
  CTBFMT_FIELD* field = rectp_ ? rectp_->rect_Get_fieldp() : nullptr;
  if (!field || field->fld_Get_id() == 0) return 0;
  if (flags == 0 && (!text || !*text)) return 0;
  CTBFMT_CAT scratch;
  if (flags) {
    if (int32_t rc = scratch.cat_Put_catflg(flags, fldtype_, fldattr_)) return rc;
  }
  if (text && *text) {
    if (int32_t rc = scratch.cat_Put_cattbl(text, fldtype_, fldattr_)) return rc;
  }
  CTBFMT_HEAD* head = field->fld_Get_headp();
  CTBFMT_FSHT* fsht = head ? head->head_Get_fshtcp() : nullptr;
  if (!fsht) return 0;
  // Column position of this record over the field's rectangles.
  uint32_t p = 0;
  bool found = false;
  // Example: a first rectangle of 4 columns with no records, then this record second in the next
  // rectangle's list, gives p = 6.
  for (CTBFMT_RECT* r = field->fld_Get_rectfp(); r && !found; r = r->rect_Get_np()) {
    if (!r->rect_Get_charfp()) {
      p += r->rect_Get_cols();
      continue;
    }
    for (CTBFMT_CHAR* c = r->rect_Get_charfp(); c; c = c->char_Get_np()) {
      ++p;
      if (c == this) {
        found = true;
        break;
      }
    }
  }
  if (!found) return 0;
  const uint32_t sidcnt = fsht->fsht_Get_sidcnt();
  // No sheet ID, or a position past its end, needs no check.
  if (sidcnt == 0 || p > sidcnt) return 0;
  // A double-byte character of the sheet ID occupies two positions.
  const unsigned char* s = fsht->fsht_Get_constsid();
  // Positions count from 1. Example: for an ID of "A" followed by one two-byte character, p = 1
  // requires the scratch set to hold 'A', while p = 2 or 3 falls on the two-byte character and
  // passes unchecked.
  uint32_t pos = 1;
  while (*s) {
    const bool wide = templex::is_lead(*s) && s[1];
    const uint32_t width = wide ? 2 : 1;
    if (p < pos + width) {
      if (wide) return 0;
      return scratch.cat_Has(*s) ? 0 : code(0x80001259u);
    }
    pos += width;
    s += width;
  }
  return 0;
}

void CTBFMT_CHAR::char_Cpy_char(const CTBFMT_CHAR* s) {
  if (!s || s == this) return;
  fldtype_ = s->fldtype_;
  fldattr_ = s->fldattr_;
  // The source's chosen characters are read out as text, with room for their byte length plus the
  // NUL. They are then replayed under the copied field type and reading kind.
  const uint32_t flags = s->cat_.cat_Get_catflg();
  std::string chosen(s->cat_.cat_Get_catslctlen() + 1, '\0');
  s->cat_.cat_Get_catslctchr(reinterpret_cast<unsigned char*>(chosen.data()));
  // With flags, the flags are set before the table is rebuilt. Without flags, the table is rebuilt
  // first and the flags are cleared to 0 last. No result is checked.
  if (flags) {
    cat_.cat_Put_catflg(flags, fldtype_, fldattr_);
    cat_.cat_Init_catslcttbl();
    cat_.cat_Put_cattbl(chosen.c_str(), fldtype_, fldattr_);
  } else {
    cat_.cat_Init_catslcttbl();
    cat_.cat_Put_cattbl(chosen.c_str(), fldtype_, fldattr_);
    cat_.cat_Put_catflg(0, fldtype_, fldattr_);
  }
}
