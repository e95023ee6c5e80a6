// The field property sheet from the view's side: running it, loading the
// selection into its pages, telling whether the selection agrees on a
// setting, and the category backup that an apply rolls back to.
//
// Index
//   running the sheet      ShowFieldProperties, OnFieldPageApply (the apply: MF_PropApply)
//   loading                FieldPageLoad (selection, field, pages by kind, mode),
//                          LoadFieldPages, GetFieldColumns, GetRectOrder, GetRectAt
//   comparing              CompareItem, IsSameInField, IsSameInFields, IsSameInRects
//   the category backup    SaveCategoryBackup, RestoreCategoryBackup,
//                          RestoreCategoryRec, RestoreRectRec
#include <algorithm>
#include <cstring>
#include <new>

#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/dialogs.h"
#include "Sheetwright/errreport.h"
#include "Sheetwright/msgbox.h"

namespace sheetwright {

namespace {

constexpr uint32_t kErrFieldPages = 0xE0002CA3u;
constexpr uint32_t kLocLoadPages = 1895;
constexpr uint32_t kLocRestore = 1903;
constexpr uint32_t kLocBackup = 1904;

constexpr const char* kTxtMixedKinds = "ﾌｨｰﾙﾄﾞを複数選択するときは、同じﾀｲﾌﾟのﾌｨｰﾙﾄﾞを選択してください。";
constexpr const char* kTxtNotTogether =
    "帳票IDﾌｨｰﾙﾄﾞ、または、ﾃﾞｰﾀﾁｪｯｸを指定した場合、ﾌｨｰﾙﾄﾞを複数選択することはできません。";

void report_fatal(uint16_t subcode, uint32_t location, uint32_t length, uint32_t number = 0) {
  g_ErrBlock.code = kErrFieldPages;
  g_ErrBlock.subcode = subcode;
  if (length > 8) PutErrDetail32(g_ErrBlock, 0, number);
  ReportError(kErrFieldPages, location, &g_ErrBlock, length);
  RequestExit(0xFFFFFFFFu);
}

void stop(const char* text) {
  MessageBoxRequest r{text, MB_OK | MB_ICONSTOP, 0};
  ShowMessageBox(r);
}

// The category a rectangle reads: its first character record's, else the
// field's own.
CTBFMT_CAT* category_of(CTBFMT_FIELD& field, CTBFMT_RECT* rect) {
  if (rect && rect->rect_Get_charfp()) return rect->rect_Get_charfp()->char_Get_Catp();
  return field.fld_Get_Catp();
}

// The selected characters as a text. The buffer is sized by the category's
// own length: voiced kana take two bytes each, so the list can pass 256.
std::string selected_chars(const CTBFMT_CAT& cat) {
  std::string out(cat.cat_Get_catslctlen() + 2, '\0');
  cat.cat_Get_catslctchr(reinterpret_cast<unsigned char*>(out.data()));
  out.resize(std::strlen(out.c_str()));
  return out;
}

void fill_category(FIELD_COMPARE_REC& r, const CTBFMT_CAT& cat) {
  r.flags = cat.cat_Get_catflg();
  r.chars = selected_chars(cat);
  r.length = cat.cat_Get_catslctlen();
}

FIELD_COMPARE_REC rect_record(CTBFMT_FIELD& field, CTBFMT_RECT* rect) {
  FIELD_COMPARE_REC r;
  if (rect) {
    r.type = rect->rect_Get_type() & 0x857F;
    r.font = rect->rect_Get_wtafont() & 6;
  }
  fill_category(r, *category_of(field, rect));
  return r;
}

FIELD_COMPARE_REC field_record(CTBFMT_FIELD& field) {
  FIELD_COMPARE_REC r = rect_record(field, field.fld_Get_rectfp());
  r.chksts = field.fld_Get_postcp() ? field.fld_Get_postcp()->post_Get_chksts() : 0;
  r.id = field.fld_Get_id();
  r.attr = field.fld_Get_attr() & 0x13F;
  if (!field.fld_Get_dcvfcp()) field.fld_dcvf_creat();
  const CTBFMT_DCVF* d = field.fld_Get_dcvfcp();
  r.udic = d->dcvf_Get_udic();
  r.lang = d->dcvf_Get_lang();
  r.lform = d->dcvf_Get_lform();
  r.thres = field.fld_Get_thres();
  return r;
}

void save_table(const CTBFMT_CAT& cat, uint8_t* table) { cat.cat_Get_catslcttbl(table); }

}  // namespace

int CompareItem(int item, const FIELD_COMPARE_REC& a, const FIELD_COMPARE_REC& b) {
  auto flags = [&](uint32_t mask) { return (a.flags & mask) == (b.flags & mask); };
  switch (item) {
    case 0: return flags(4);
    case 1: return flags(8);
    case 2: return flags(0x10);
    case 3: return flags(3);
    case 4: return flags(0x20);
    case 5: return flags(0x8000);
    case 6: case 7: case 8: case 9: case 10: case 11: case 12: return flags(1u << (37 - item));
    case 13: return flags(0x180F00);
    case 14: return a.chars == b.chars && a.length == b.length;
    case 15: return a.type == b.type;
    case 16: return (a.font & 2) == (b.font & 2);
    case 17: return (a.font & 4) == (b.font & 4);
    case 18: return a.attr == b.attr;
    case 19: return a.id == b.id;
    case 20: return a.chksts == b.chksts;
    case 21: return a.udic == b.udic;
    case 22: return a.lang == b.lang;
    case 23: return a.lform == b.lform;
    case 24: return a.thres == b.thres;
    default: return 1;
  }
}

int CSheetwrightView::IsSameInField(int item, CTBFMT_FIELD* field) {
  if (!field || item < 0 || item > 17) return 1;
  CTBFMT_RECT* first = field->fld_Get_rectfp();
  if (!first) return 1;
  const FIELD_COMPARE_REC base = rect_record(*field, first);
  for (CTBFMT_RECT* r = first->rect_Get_np(); r; r = r->rect_Get_np())
    if (!CompareItem(item, base, rect_record(*field, r))) return 0;
  return 1;
}

int CSheetwrightView::IsSameInFields(int item, CTBFMT_FIELD*) {
  bool have = false;
  FIELD_COMPARE_REC base;
  for (const auto& f : m_FieldList) {
    if (f->m_bSelected != 1) continue;
    CTBFMT_FIELD* field = m_Head.head_field_searchNO(f->m_nNo);
    if (!field) continue;
    const FIELD_COMPARE_REC r = field_record(*field);
    if (!IsSameInField(item, field)) return 0;
    if (!have) {
      base = r;
      have = true;
    } else if (!CompareItem(item, base, r)) {
      return 0;
    }
  }
  return 1;
}

int CSheetwrightView::IsSameInRects(int item, CTBFMT_FIELD*) {
  if (item < 0 || item > 17) return 1;
  bool have = false;
  FIELD_COMPARE_REC base;
  for (const auto& a : m_ReadAreaList) {
    if (a->m_bSelected != 1) continue;
    CTBFMT_FIELD* field = m_Head.head_field_searchNO(a->m_nUsedBy);
    CTBFMT_RECT* rect = field ? field->fld_rect_searchNO(a->m_nRectNo) : nullptr;
    if (!rect) continue;
    const FIELD_COMPARE_REC r = rect_record(*field, rect);
    if (!have) {
      base = r;
      have = true;
    } else if (!CompareItem(item, base, r)) {
      return 0;
    }
  }
  return 1;
}

uint32_t CSheetwrightView::GetFieldColumns(const CTBFMT_FIELD& field) {
  uint32_t n = 0;
  for (const CTBFMT_RECT* r = field.fld_Get_rectfp(); r; r = r->rect_Get_np()) n += r->rect_Get_cols();
  return n;
}

uint32_t CSheetwrightView::GetRectOrder(const CTBFMT_FIELD& field, uint32_t no) {
  uint32_t place = 1;
  for (const CTBFMT_RECT* r = field.fld_Get_rectfp(); r; r = r->rect_Get_np(), ++place)
    if (r->rect_Get_no() == no) return place;
  return 0;
}

CTBFMT_RECT* CSheetwrightView::GetRectAt(const CTBFMT_FIELD& field, uint32_t n) {
  if (n == 0) return nullptr;
  CTBFMT_RECT* r = field.fld_Get_rectfp();
  for (uint32_t i = 1; r && i < n; ++i) r = r->rect_Get_np();
  return r;
}

namespace {

// Copies every loaded value into its snapshot.
void snapshot(CHandPropPage1& p) {
  p.m_strOrgName = p.m_strName, p.m_nOrgCols = p.m_nCols, p.m_nOrgOrder = p.m_nOrder;
  p.m_strOrgCatLimit = p.m_strCatLimit;
  p.m_nOrgNum = p.m_nNum, p.m_nOrgAlpha = p.m_nAlpha, p.m_nOrgKana = p.m_nKana, p.m_nOrgSym = p.m_nSym;
  p.m_nOrgCatLimit = p.m_nCatLimit, p.m_nOrgFree = p.m_nFree;
  p.m_nOrgKeyword = p.m_nKeyword, p.m_nOrgIdent = p.m_nIdent, p.m_strOrgIdent = p.m_strIdent;
}
void snapshot(CTypePropPage1& p) {
  p.m_strOrgName = p.m_strName, p.m_nOrgCols = p.m_nCols, p.m_nOrgOrder = p.m_nOrder;
  p.m_strOrgCatLimit = p.m_strCatLimit, p.m_strOrgFont = p.m_strFont;
  p.m_nOrgNum = p.m_nNum, p.m_nOrgAlpha = p.m_nAlpha, p.m_nOrgKana = p.m_nKana, p.m_nOrgSym = p.m_nSym;
  p.m_nOrgCatLimit = p.m_nCatLimit;
  p.m_nOrgKeyword = p.m_nKeyword, p.m_nOrgIdent = p.m_nIdent, p.m_strOrgIdent = p.m_strIdent;
}
void snapshot(CJpnPropPage1& p) {
  p.m_strOrgName = p.m_strName, p.m_nOrgCols = p.m_nCols, p.m_nOrgOrder = p.m_nOrder;
  p.m_strOrgJpnLimit = p.m_strJpnLimit;
  p.m_nOrgNum = p.m_nNum, p.m_nOrgAlpha = p.m_nAlpha, p.m_nOrgKana = p.m_nKana, p.m_nOrgSym = p.m_nSym;
  p.m_nOrgHira = p.m_nHira, p.m_nOrgKanji = p.m_nKanji, p.m_nOrgCatLimit = p.m_nCatLimit, p.m_nOrgFree = p.m_nFree;
  p.m_nOrgKeyword = p.m_nKeyword, p.m_nOrgIdent = p.m_nIdent, p.m_strOrgIdent = p.m_strIdent;
}
void snapshot(CMarkPropPage1& p) {
  p.m_strOrgName = p.m_strName, p.m_nOrgCols = p.m_nCols, p.m_nOrgOrder = p.m_nOrder;
  p.m_strOrgOutChar = p.m_strOutChar, p.m_nOrgMarkCnt = p.m_nMarkCnt, p.m_nOrgNoReject = p.m_nNoReject;
}
void snapshot(CImgPropPage1& p) {
  p.m_strOrgName = p.m_strName, p.m_nOrgOrder = p.m_nOrder, p.m_nOrgErase = p.m_nErase;
}
void snapshot(CTJpnPropPage1& p) {
  p.m_nOrgNum = p.m_nNum, p.m_nOrgAlpha = p.m_nAlpha, p.m_nOrgLower = p.m_nLower, p.m_nOrgKana = p.m_nKana;
  p.m_nOrgSym = p.m_nSym, p.m_nOrgHira = p.m_nHira, p.m_nOrgKanji = p.m_nKanji;
}
void snapshot(CHandPropPage3& p) {
  p.m_bOrgIdField = p.m_bIdField, p.m_bOrgDataCheck = p.m_bDataCheck, p.m_strOrgDataCheck = p.m_strDataCheck;
}
void snapshot(CJpnPropPage3& p) { p.m_bOrgIdField = p.m_bIdField; }
void snapshot(CMarkPropPage3& p) { p.m_bOrgDataCheck = p.m_bDataCheck, p.m_strOrgDataCheck = p.m_strDataCheck; }
void snapshot(CTJpnPropPage3& p) { p.m_nOrgUserDic = p.m_nUserDic, p.m_nOrgLangProc = p.m_nLangProc; }
void snapshot(COptionPage& p) { p.m_strOrgOption = p.m_strOption; }

std::string text_of(const String& s) { return std::string(static_cast<const char*>(s)); }

}  // namespace

namespace {

// Loading the selection into the pages of its kind. The selection is the
// selected field frames, else the selected reading frames of one field;
// the first field's settings fill the pages, and a setting the selection
// disagrees on shows as mixed (2) or empty. Each page keeps a snapshot of
// what it was loaded with, which a refused apply puts back.
class FieldPageLoad {
 public:
  FieldPageLoad(CSheetwrightView& view, int32_t& kind, uint16_t& mode)
      : view_(view), sheet_(view.m_PropSheet), kind_(kind), mode_(mode) {}

  int Run() {
    kind_ = kPropNone;
    mode_ = 0;
    if (!find_selection()) return answer_;
    // Nothing selected: no pages.
    if (field_no_ == 0) return 1;
    if (!find_field()) return answer_;
    if (!fill_pages()) {
      kind_ = kPropNotTogether;
      return 1;
    }
    set_limits_and_mode();
    // The categories, attributes and types the apply may change, so that a
    // refusal can put them back.
    if (k_ == kPropHandAnk || k_ == kPropTypeAnk || k_ == kPropHandJpn || k_ == kPropTypeJpn)
      view_.SaveCategoryBackup(mode_);
    note_knowledge();
    kind_ = k_;
    return 1;
  }

 private:
  // An inconsistency of the lists or the model: reported, the editor
  // closing, and no pages.
  bool fail(uint16_t subcode, uint32_t length = 8, uint32_t number = 0) {
    report_fatal(subcode, kLocLoadPages, length, number);
    kind_ = kPropNone;
    answer_ = 0;
    return false;
  }
  bool mixed() {
    kind_ = kPropMixedKinds;
    answer_ = 1;
    return false;
  }

  // The selected field frames, which must be of one type; without any, the
  // selected reading frames, which must belong to one field (the last one
  // names the rectangle shown).
  bool find_selection() {
    if (view_.IsFrameListEmpty(FL_FIELD)) return fail(1);
    const CFrameRec* first = nullptr;
    for (const auto& f : view_.m_FieldList) {
      if (f->m_bSelected != 1) continue;
      if (!first) first = f.get();
      if (f->m_nType != first->m_nType) return mixed();
      ++count_;
      field_no_ = f->m_nNo;
    }
    return count_ != 0 || find_reading_selection();
  }

  bool find_reading_selection() {
    if (view_.IsFrameListEmpty(FL_READAREA)) return fail(2);
    const CFrameRec* first = nullptr;
    const CFrameRec* last = nullptr;
    for (const auto& a : view_.m_ReadAreaList) {
      if (a->m_bSelected != 1) continue;
      if (!first) first = a.get();
      if (a->m_nUsedBy != first->m_nUsedBy) return mixed();
      ++count_;
      last = a.get();
    }
    if (!last) return true;
    rect_no_ = last->m_nRectNo;
    field_no_ = last->m_nUsedBy;
    reading_ = true;
    if (view_.IsFrameListEmpty(FL_FIELD)) return fail(3);
    bool found = false;
    for (const auto& f : view_.m_FieldList) found = found || f->m_nNo == field_no_;
    return found || fail(4);
  }

  static int32_t page_kind(const CTBFMT_FIELD& field) {
    if (field.fld_Get_type() == tbf::MARK) return kPropMark;
    if (field.fld_Get_type() == tbf::IMAGE) return kPropImage;
    switch (field.fld_Get_attr()) {
      case tbf::HAND_JPN: return kPropHandJpn;
      case tbf::PRINT_ANK_B:
      case tbf::PRINT_ANK_M:
      case tbf::PRINT_ANK_O:
      case tbf::PRINT_ANK_W: return kPropTypeAnk;
      case tbf::PRINT_JPN: return kPropTypeJpn;
      default: return kPropHandAnk;
    }
  }

  // The field, its page kind and the rectangle the pages show, with what
  // the pages read from them. A reading frame of an image field, or of a
  // one-rectangle field that is no mark field, is edited as its field.
  bool find_field() {
    field_ = view_.m_Head.head_field_searchNO(field_no_);
    if (!field_) return fail(5, 24, field_no_);
    k_ = page_kind(*field_);
    if (reading_ && (k_ == kPropImage || (k_ != kPropMark && field_->fld_Get_rectcnt() == 1))) reading_ = false;
    rect_ = field_->fld_Get_rectfp();
    if (reading_) {
      rect_ = field_->fld_rect_searchNO(rect_no_);
      if (!rect_) return fail(6, 24, rect_no_);
    }
    const CTBFMT_CAT& cat = *category_of(*field_, rect_);
    flags_ = cat.cat_Get_catflg();
    chars_ = selected_chars(cat);
    post_ = field_->fld_Get_postcp();
    if (!field_->fld_Get_dcvfcp()) field_->fld_dcvf_creat();
    dcvf_ = field_->fld_Get_dcvfcp();
    // Which column of the tables applies.
    const bool several = count_ > 1;
    one_field_ = !reading_ && !several;
    one_frame_ = reading_ && !several;
    several_fields_ = !reading_ && several;
    sel_mode_ = !several ? 0 : reading_ ? 2 : 1;
    return true;
  }

  // Whether the selection agrees on comparison item `item`.
  bool same(int item) {
    CTBFMT_FIELD* compared = one_frame_ ? nullptr : field_;
    return (view_.*view_.m_pfnSameCheck[sel_mode_])(item, compared) != 0;
  }
  // A class box: on or off as the first field says, 2 when mixed.
  int32_t tri(int item, bool test) { return same(item) ? (test ? 1 : 0) : 2; }
  // Several fields are never edited together when one carries the form ID
  // or an active data check, or they disagree on either.
  bool refuse_id() { return !same(19) || (field_->fld_Get_id() & 1); }
  bool refuse_check() { return !same(20) || (post_ && post_->post_Get_chksts() == 1); }

  std::string name() const { return several_fields_ ? std::string() : text_of(field_->fld_Get_constname()); }
  std::string option() const { return text_of(field_->fld_Get_constopt()); }
  std::string sentence() const { return post_ ? text_of(post_->post_Get_constchk()) : std::string(); }
  int32_t check_state() const { return post_ ? post_->post_Get_chksts() : 0; }
  uint32_t columns() const {
    return one_field_ ? CSheetwrightView::GetFieldColumns(*field_) : one_frame_ ? rect_->rect_Get_cols() : 0;
  }
  uint32_t order() const {
    return one_field_ ? field_->fld_Get_seq()
           : one_frame_ ? CSheetwrightView::GetRectOrder(*field_, rect_->rect_Get_no())
                        : 0;
  }

  // The name, key, ident, columns and output place of the character pages;
  // a field of several rectangles keeps its columns.
  template <class Page>
  void common(Page& p) {
    p.m_strName = name();
    if (several_fields_) {
      p.m_nKeyword = p.m_nIdent = 0;
      p.m_strIdent.clear();
    } else {
      p.m_nKeyword = dcvf_->dcvf_Get_key();
      p.m_nIdent = dcvf_->dcvf_Get_identlen() != 0 ? 1 : 0;
      p.m_strIdent = text_of(dcvf_->dcvf_Get_constident());
    }
    p.m_nCols = columns();
    p.m_nOrder = order();
    if (one_field_ && field_->fld_Get_rectcnt() > 1) mode_ |= kModeColsFixed;
  }

  // What the handwritten and printed ANKS pages share: the option and the
  // form ID and data check (defaults for several fields), the class boxes
  // and the limit characters.
  template <class Page>
  bool ank(Page& p, COptionPage& opt, CHandPropPage3& ext) {
    if (several_fields_ && (refuse_id() || refuse_check())) return false;
    common(p);
    if (one_field_) {
      opt.m_strOption = option();
      ext.m_bIdField = field_->fld_Get_id() & 1;
      ext.m_bDataCheck = check_state();
      ext.m_strDataCheck = sentence();
    } else if (several_fields_) {
      opt.m_strOption = "OUT_CODE=JIS8";
      ext.m_bIdField = ext.m_bDataCheck = 0;
      ext.m_strDataCheck.clear();
    }
    p.m_nNum = tri(0, flags_ & 4);
    p.m_nAlpha = tri(1, flags_ & 8);
    p.m_nKana = tri(2, flags_ & 0x10);
    p.m_nSym = tri(3, flags_ & 3);
    p.m_nCatLimit = tri(14, !chars_.empty());
    p.m_strCatLimit = p.m_nCatLimit == 1 ? chars_ : std::string();
    snapshot(opt);
    snapshot(ext);
    return true;
  }

  // The pages of the kind; false when several fields cannot be edited
  // together.
  bool fill_pages() {
    switch (k_) {
      case kPropHandAnk: return fill_hand();
      case kPropTypeAnk: return fill_type();
      case kPropHandJpn: return fill_jpn();
      case kPropMark: return fill_mark();
      case kPropImage: fill_image(); return true;
      default: return fill_type_jpn();
    }
  }

  bool fill_hand() {
    CHandPropPage1& p = sheet_.m_HandPage1;
    if (!ank(p, sheet_.m_HandPage2, sheet_.m_HandPage3)) return false;
    const uint16_t rect_type = rect_ ? rect_->rect_Get_type() : 0;
    p.m_nFree = same(15) ? ((rect_type & 1) ? 0 : 1) : 2;
    snapshot(p);
    return true;
  }

  // The printed ANKS font: from the field's attribute, the Windows fonts
  // from the frame's font bits; empty where the selection disagrees.
  std::string type_font(const std::string& shown) {
    if (!same(18)) return std::string();
    switch (field_->fld_Get_attr() & 0x3C) {
      case 4: return "OCR-B/K";
      case 8: return "ﾏﾙﾁ";
      case 0x10: return (view_.m_app.m_nTanksFontEdit & 1) ? "ｵﾑﾆ" : "OCR-B";
      case 0x20:
        if (same(16) && same(17)) {
          static const char* const fonts[] = {"", "", "MS明朝", "", "MSｺﾞｼｯｸ", "", "MS明朝/MSｺﾞｼｯｸ"};
          return fonts[rect_ ? rect_->rect_Get_wtafont() & 6 : 0];
        }
        return std::string();
      default: return shown;
    }
  }

  bool fill_type() {
    CTypePropPage1& p = sheet_.m_TypePage1;
    if (!ank(p, sheet_.m_TypePage2, sheet_.m_TypePage3)) return false;
    if (one_frame_) p.m_strFont.clear();
    if (several_fields_) p.m_strFont = "ｵﾑﾆ";
    p.m_strFont = type_font(p.m_strFont);
    snapshot(p);
    return true;
  }

  // The kanji categories: all classes for the kanji bit, else the class
  // boxes and a named limit; "住所" is the list's resting choice.
  void jpn_categories(CJpnPropPage1& p) {
    if (!same(5)) {
      p.m_nNum = p.m_nAlpha = p.m_nKana = p.m_nSym = p.m_nHira = p.m_nKanji = p.m_nCatLimit = 2;
      p.m_strJpnLimit = "住所";
      return;
    }
    if (flags_ & 0x8000) {
      p.m_nNum = p.m_nAlpha = p.m_nKana = p.m_nSym = p.m_nHira = p.m_nKanji = 1;
      p.m_nCatLimit = 0;
      p.m_strJpnLimit = "住所";
      return;
    }
    p.m_nKanji = 0;
    p.m_nNum = tri(0, flags_ & 4);
    p.m_nAlpha = tri(1, flags_ & 8);
    p.m_nKana = tri(2, flags_ & 0x10);
    p.m_nSym = tri(3, flags_ & 3);
    p.m_nHira = tri(4, flags_ & 0x20);
    if (!same(13)) {
      p.m_nCatLimit = 2;
      p.m_strJpnLimit = "住所";
      return;
    }
    struct Known {
      uint32_t bits;
      const char* text;
    };
    static const Known known[] = {{0x100, "名"},       {0x200, "姓"},   {0x300, "姓名"},
                                  {0x400, "都道府県"}, {0x800, "住所"}, {0x80000, "丁目・番地"},
                                  {0x100000, "方書き"}};
    const uint32_t bits = flags_ & 0x180F00;
    if (bits == 0) {
      p.m_nCatLimit = 0;
      p.m_strJpnLimit = "住所";
      return;
    }
    p.m_nCatLimit = 1;
    for (const Known& kn : known)
      if (kn.bits == bits) p.m_strJpnLimit = kn.text;
  }

  bool fill_jpn() {
    CJpnPropPage1& p = sheet_.m_JpnPage1;
    if (several_fields_ && refuse_id()) return false;
    common(p);
    if (one_field_) {
      sheet_.m_JpnPage2.m_strOption = option();
      sheet_.m_JpnPage3.m_bIdField = field_->fld_Get_id() & 1;
    } else if (several_fields_) {
      sheet_.m_JpnPage2.m_strOption = "OUT_CODE=S_JIS";
      sheet_.m_JpnPage3.m_bIdField = 0;
    }
    jpn_categories(p);
    const uint16_t rect_type = rect_ ? rect_->rect_Get_type() : 0;
    p.m_nFree = same(15) ? ((rect_type & 0x10) ? 0 : 1) : 2;
    snapshot(p);
    snapshot(sheet_.m_JpnPage2);
    snapshot(sheet_.m_JpnPage3);
    return true;
  }

  bool fill_mark() {
    CMarkPropPage1& p = sheet_.m_MarkPage1;
    if (several_fields_ && refuse_check()) return false;
    p.m_strName = name();
    p.m_nCols = columns();
    p.m_nOrder = order();
    p.m_strOutChar = one_field_  ? text_of(field_->fld_Get_constmarkon())
                     : one_frame_ ? text_of(rect_->rect_Get_constmarkon())
                                  : std::string("X");
    if (one_field_)
      p.m_nMarkCnt = field_->fld_Get_markcnt();
    else if (count_ > 1)
      p.m_nMarkCnt = 0;
    if (one_field_) {
      sheet_.m_MarkPage2.m_strOption = option();
      sheet_.m_MarkPage3.m_bDataCheck = check_state();
      sheet_.m_MarkPage3.m_strDataCheck = sentence();
    } else if (several_fields_) {
      sheet_.m_MarkPage2.m_strOption = "OUT_CODE=JIS8";
      sheet_.m_MarkPage3.m_bDataCheck = 0;
      sheet_.m_MarkPage3.m_strDataCheck.clear();
    }
    p.m_nNoReject = tri(24, field_->fld_Get_thres() == 0);
    if (count_ <= 1) mode_ |= kModeColsFixed;
    snapshot(p);
    snapshot(sheet_.m_MarkPage2);
    snapshot(sheet_.m_MarkPage3);
    return true;
  }

  void fill_image() {
    CImgPropPage1& p = sheet_.m_ImgPage1;
    if (several_fields_) {
      p.m_strName.clear();
      p.m_nOrder = 0;
      p.m_nErase = 1;
      sheet_.m_ImgPage2.m_strOption.clear();
    } else {
      p.m_strName = text_of(field_->fld_Get_constname());
      p.m_nOrder = field_->fld_Get_seq();
      const CTBFMT_RECT* first = field_->fld_Get_rectfp();
      p.m_nErase = first ? first->rect_Get_pp() & 1 : 0;
      sheet_.m_ImgPage2.m_strOption = option();
    }
    snapshot(p);
    snapshot(sheet_.m_ImgPage2);
  }

  // Printed Japanese: the handwritten Japanese rules, the seven classes
  // from bits 31 to 25 and the reading settings of the imaging record.
  bool fill_type_jpn() {
    CTJpnPropPage1& p = sheet_.m_TJpnPage1;
    if (several_fields_ && refuse_id()) return false;
    common(p);
    p.m_nKanji = tri(6, flags_ & (1u << 31));
    p.m_nNum = tri(7, flags_ & (1u << 30));
    p.m_nAlpha = tri(8, flags_ & (1u << 29));
    p.m_nLower = tri(9, flags_ & (1u << 28));
    p.m_nKana = tri(10, flags_ & (1u << 27));
    p.m_nHira = tri(11, flags_ & (1u << 26));
    p.m_nSym = tri(12, flags_ & (1u << 25));
    CTJpnPropPage3& e = sheet_.m_TJpnPage3;
    e.m_nUserDic = tri(21, dcvf_->dcvf_Get_udic());
    e.m_nLangProc = tri(22, dcvf_->dcvf_Get_lang());
    e.m_nLineDir = same(23) ? dcvf_->dcvf_Get_lform() : 0;
    if (one_field_)
      sheet_.m_TJpnPage2.m_strOption = option();
    else if (several_fields_)
      sheet_.m_TJpnPage2.m_strOption = "OUT_CODE=S_JIS";
    snapshot(p);
    snapshot(e);
    return true;
  }

  // The ranges the pages check and the mode bits the apply reads.
  void set_limits_and_mode() {
    sheet_.m_nColsMax = 136;
    sheet_.m_nColsMin = 1;
    sheet_.m_nOrderMin = 1;
    sheet_.m_nOrderMax = reading_ ? field_->fld_Get_rectcnt() : view_.m_Head.head_Get_fldcnt();
    if (k_ == kPropMark) {
      sheet_.m_nMarkCntMax = static_cast<uint16_t>(field_->fld_Get_rectcnt());
      sheet_.m_nMarkCntMin = 1;
    }
    if (const CTBFMT_FSHT* fsht = view_.m_Head.head_Get_fshtcp(); fsht && fsht->fsht_Get_sidlen() > 0)
      mode_ |= kModeSheetId;
    if (reading_) mode_ |= kModeReading;
    if (count_ > 1) mode_ |= kModeSeveral;
  }

  // A field that knowledge processing uses (any selected one, for fields)
  // marks the mode, so the pages can warn before its settings change.
  void note_knowledge() {
    bool knowledge = (field_->fld_Get_sts() & 1) != 0;
    if (!reading_)
      for (const auto& f : view_.m_FieldList)
        if (f->m_bSelected == 1)
          if (const CTBFMT_FIELD* other = view_.m_Head.head_field_searchNO(f->m_nNo);
              other && (other->fld_Get_sts() & 1))
            knowledge = true;
    if (knowledge) mode_ |= kModeKnowledge;
  }

  CSheetwrightView& view_;
  CFieldPropSheet& sheet_;
  int32_t& kind_;
  uint16_t& mode_;
  int answer_ = 1;

  // The selection.
  uint32_t field_no_ = 0, rect_no_ = 0;
  int count_ = 0;
  bool reading_ = false;
  bool one_field_ = false, one_frame_ = false, several_fields_ = false;
  int sel_mode_ = 0;

  // The field and what the pages read from it.
  int32_t k_ = kPropHandAnk;
  CTBFMT_FIELD* field_ = nullptr;
  CTBFMT_RECT* rect_ = nullptr;
  uint32_t flags_ = 0;
  std::string chars_;
  const CTBFMT_POST* post_ = nullptr;
  const CTBFMT_DCVF* dcvf_ = nullptr;
};

}  // namespace

int CSheetwrightView::LoadFieldPages(int32_t& kind, uint16_t& mode) { return FieldPageLoad(*this, kind, mode).Run(); }

int CSheetwrightView::OnFieldPageApply(int active_tab) {
  m_PropSheet.m_nPage = active_tab;
  return 0;
}

void CSheetwrightView::ShowFieldProperties() {
  // The backup of the categories the apply may change; without memory for
  // it the sheet cannot promise to put a refused field back.
  try {
    m_pCatBackup = std::make_unique<CAT_BACKUP>();
  } catch (const std::bad_alloc&) {
    g_ErrBlock.code = kErrFieldPages;
    g_ErrBlock.subcode = 1;
    PutErrDetail32(g_ErrBlock, 0, kCatBackupBytes);
    ReportError(kErrFieldPages, kLocBackup, &g_ErrBlock, 12);
    return;
  }
  struct FreeBackup {
    std::unique_ptr<CAT_BACKUP>& backup;
    ~FreeBackup() { backup.reset(); }
  } free_backup{m_pCatBackup};
  // The selection's kind and mode, its values in the pages.
  int32_t kind = 0;
  uint16_t mode = 0;
  if (!LoadFieldPages(kind, mode)) return;
  // Mixed selections are refused with their message; printed Japanese
  // fields have no pages to offer.
  if (kind == kPropMixedKinds) stop(kTxtMixedKinds);
  if (kind == kPropNotTogether) stop(kTxtNotTogether);
  if (kind < kPropHandAnk || kind > kPropImage) return;
  // The settings that widen the pages: the font lists and the Japanese ID.
  if (m_app.m_nTanksFontEdit & 1) mode |= kModeOcrFonts;
  if (m_app.m_nTanksFontEdit & 2) mode |= kModeWinFonts;
  if (m_app.m_nJapanID == 1) mode |= kModeJpnId;
  // The pages of the kind, the first in front, the limit list not yet
  // opened.
  CFieldPropSheet& s = m_PropSheet;
  s.SetKindPages(kind, mode);
  s.m_nPage = 0;
  s.m_bLimitClicked = 0;
  // The sheet until it is cancelled or its values apply; a refused apply
  // shows it again at the control to correct. The focus ids are cleared
  // once the sheet has shown them.
  for (;;) {
    const int answer = RunDialog(IDD_FIELDPROP, s, static_cast<uint32_t>(s.m_nFocusId),
                                 static_cast<uint32_t>(s.m_nSelectId));
    s.m_nFocusId = s.m_nSelectId = 0;
    if (answer != IDOK) break;
    if (ApplyFieldPages() == 0) break;
    s.m_bLimitClicked = 0;
  }
  // The backup is freed on leaving.
}

// ---------------------------------------------------------------------------
// The category backup.

void CSheetwrightView::SaveCategoryBackup(uint16_t mode) {
  if (!m_pCatBackup) return;
  CAT_BACKUP& b = *m_pCatBackup;
  b.fields.clear();
  b.chars.clear();
  b.rects.clear();
  auto save_rect = [&](CTBFMT_FIELD& field, CTBFMT_RECT& rect) {
    CAT_BACKUP_RECT r;
    r.field = field.fld_Get_no();
    r.rect = rect.rect_Get_no();
    r.attr = field.fld_Get_attr();
    r.type = rect.rect_Get_type();
    r.font = (r.type & 0x100) ? rect.rect_Get_wtafont() : 0;
    r.filter = rect.rect_Get_filter();
    r.nr = rect.rect_Get_nr();
    r.pp = rect.rect_Get_pp();
    r.cols = rect.rect_Get_cols();
    b.rects.push_back(r);
    for (CTBFMT_CHAR* c = rect.rect_Get_charfp(); c; c = c->char_Get_np()) {
      CAT_BACKUP_CHAR ch;
      ch.field = r.field;
      ch.rect = r.rect;
      ch.chr = c->char_Get_no();
      ch.flags = c->char_Get_constCatp()->cat_Get_catflg();
      save_table(*c->char_Get_constCatp(), ch.table);
      b.chars.push_back(ch);
    }
  };
  if (mode & kModeReading) {
    for (const auto& a : m_ReadAreaList) {
      if (a->m_bSelected != 1) continue;
      CTBFMT_FIELD* field = m_Head.head_field_searchNO(a->m_nUsedBy);
      CTBFMT_RECT* rect = field ? field->fld_rect_searchNO(a->m_nRectNo) : nullptr;
      if (rect) save_rect(*field, *rect);
    }
    return;
  }
  for (const auto& f : m_FieldList) {
    if (f->m_bSelected != 1) continue;
    CTBFMT_FIELD* field = m_Head.head_field_searchNO(f->m_nNo);
    if (!field) continue;
    CAT_BACKUP_FIELD r;
    r.field = field->fld_Get_no();
    r.flags = field->fld_Get_constCatp()->cat_Get_catflg();
    save_table(*field->fld_Get_constCatp(), r.table);
    b.fields.push_back(r);
    for (CTBFMT_RECT* rect = field->fld_Get_rectfp(); rect; rect = rect->rect_Get_np()) save_rect(*field, *rect);
  }
}

namespace {

// An inconsistency found while restoring: the editor closes after it.
int restore_failed(uint16_t subcode, uint32_t length = 24) {
  g_ErrBlock.code = kErrFieldPages;
  g_ErrBlock.subcode = subcode;
  ReportError(kErrFieldPages, kLocRestore, &g_ErrBlock, length);
  RequestExit(0xFFFFFFFFu);
  return 0;
}

}  // namespace

int CSheetwrightView::RestoreCategoryRec(CTBFMT_FIELD& field, CTBFMT_CAT& cat, uint32_t flags, const uint8_t* table,
                                         uint32_t saved_field, uint32_t saved_rect, uint32_t saved_char,
                                         const CTBFMT_RECT* rect, const CTBFMT_CHAR* chr) {
  // The numbers are checked before anything is written, so a backup of
  // another selection changes nothing.
  if (saved_field != field.fld_Get_no()) return restore_failed(3);
  if (rect && saved_rect != rect->rect_Get_no()) return restore_failed(4);
  if (chr && saved_char != chr->char_Get_no()) return restore_failed(5);
  std::string text(600, '\0');
  cat.cat_Get_catchr(table, reinterpret_cast<unsigned char*>(text.data()));
  const uint16_t ftype = field.fld_Get_type(), fattr = field.fld_Get_attr();
  // In the order the apply writes: flags first unless there are none.
  if (flags != 0) {
    if (cat.cat_Put_catflg(flags, ftype, fattr)) return restore_failed(1);
    if (cat.cat_Put_cattbl(text.c_str(), ftype, fattr)) return restore_failed(2, 40);
  } else {
    if (cat.cat_Put_cattbl(text.c_str(), ftype, fattr)) return restore_failed(2, 40);
    if (cat.cat_Put_catflg(flags, ftype, fattr)) return restore_failed(1);
  }
  return 1;
}

int CSheetwrightView::RestoreRectRec(const CAT_BACKUP_RECT& rec, CTBFMT_FIELD& field, CTBFMT_RECT& rect) {
  if (rec.field != field.fld_Get_no()) return restore_failed(3);
  if (rec.rect != rect.rect_Get_no()) return restore_failed(4);
  // Only a changed value is written: an attribute put onto a field without
  // categories takes the registry's defaults, and a type put anew takes
  // the registry's image settings.
  if (field.fld_Get_attr() != rec.attr)
    if (field.fld_Put_attr(rec.attr)) return restore_failed(1);
  if (rect.rect_Get_type() != rec.type) {
    if (rect.rect_Put_type(rec.type)) return restore_failed(2);
    rect.rect_Put_filter(rec.filter);
    rect.rect_Put_nr(rec.nr);
    rect.rect_Put_pp(rec.pp);
  }
  if (rec.type & 0x100)
    if (rect.rect_Get_wtafont() != rec.font && rect.rect_Put_wtafont(rec.font)) return restore_failed(3);
  return 1;
}

int CSheetwrightView::RestoreCategoryBackup(uint16_t mode) {
  if (!m_pCatBackup) return 1;
  const CAT_BACKUP& b = *m_pCatBackup;
  size_t next_field = 0, next_rect = 0, next_char = 0;
  // One rectangle and its characters.
  auto restore_rect = [&](CTBFMT_FIELD& field, CTBFMT_RECT& rect) {
    if (next_rect >= b.rects.size()) return restore_failed(3);
    const CAT_BACKUP_RECT& r = b.rects[next_rect++];
    if (!RestoreRectRec(r, field, rect)) return 0;
    // The saved characters of this rectangle follow in order.
    size_t end = next_char;
    while (end < b.chars.size() && b.chars[end].field == r.field && b.chars[end].rect == r.rect) ++end;
    bool same = rect.rect_Get_charcnt() == end - next_char;
    size_t i = next_char;
    for (CTBFMT_CHAR* c = rect.rect_Get_charfp(); same && c; c = c->char_Get_np(), ++i)
      same = c->char_Get_no() == b.chars[i].chr;
    if (same) {
      i = next_char;
      for (CTBFMT_CHAR* c = rect.rect_Get_charfp(); c; c = c->char_Get_np(), ++i)
        if (!RestoreCategoryRec(field, *c->char_Get_Catp(), b.chars[i].flags, b.chars[i].table, b.chars[i].field,
                                b.chars[i].rect, b.chars[i].chr, &rect, c))
          return 0;
    } else {
      // The apply replaced the characters (a new column count): the saved
      // ones are made again, one per saved record.
      rect.rect_char_ALL_delete();
      if (rect.rect_Get_cols() != r.cols && rect.rect_Put_cols(r.cols)) return restore_failed(2);
      CTBFMT_CAT scratch;
      std::string text(600, '\0');
      for (i = next_char; i < end; ++i) {
        std::fill(text.begin(), text.end(), '\0');
        scratch.cat_Get_catchr(b.chars[i].table, reinterpret_cast<unsigned char*>(text.data()));
        if (rect.rect_char_creat(b.chars[i].flags, text.c_str(), nullptr, nullptr)) return restore_failed(2, 40);
      }
    }
    next_char = end;
    return 1;
  };
  if (mode & kModeReading) {
    for (const auto& a : m_ReadAreaList) {
      if (a->m_bSelected != 1) continue;
      CTBFMT_FIELD* field = m_Head.head_field_searchNO(a->m_nUsedBy);
      CTBFMT_RECT* rect = field ? field->fld_rect_searchNO(a->m_nRectNo) : nullptr;
      if (rect && !restore_rect(*field, *rect)) return 0;
    }
    return 1;
  }
  for (const auto& f : m_FieldList) {
    if (f->m_bSelected != 1) continue;
    CTBFMT_FIELD* field = m_Head.head_field_searchNO(f->m_nNo);
    if (!field) continue;
    if (next_field >= b.fields.size()) return restore_failed(3);
    const CAT_BACKUP_FIELD& r = b.fields[next_field++];
    if (!RestoreCategoryRec(*field, *field->fld_Get_Catp(), r.flags, r.table, r.field, 0, 0, nullptr, nullptr))
      return 0;
    for (CTBFMT_RECT* rect = field->fld_Get_rectfp(); rect; rect = rect->rect_Get_np())
      if (!restore_rect(*field, *rect)) return 0;
  }
  return 1;
}

}  // namespace sheetwright
