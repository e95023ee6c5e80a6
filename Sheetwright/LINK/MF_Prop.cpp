// The field property sheet from the view's side: running it, loading the
// selection into its pages, telling whether the selection agrees on a
// setting, and the category backup that an apply rolls back to.
//
// Index
//   running the sheet      ShowFieldProperties, OnFieldPageApply (the apply: MF_PropApply)
//   loading                LoadFieldPages, GetFieldColumns, GetRectOrder, GetRectAt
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

int CSheetwrightView::LoadFieldPages(int32_t& kind, uint16_t& mode) {
  // 1.
  kind = kPropNone;
  mode = 0;
  auto fail = [&](uint16_t subcode, uint32_t length = 8, uint32_t number = 0) {
    report_fatal(subcode, kLocLoadPages, length, number);
    kind = kPropNone;
    return 0;
  };
  // 2.
  if (IsFrameListEmpty(FL_FIELD)) return fail(1);
  uint32_t field_no = 0, rect_no = 0;
  int count = 0;
  bool reading = false;
  {
    const CFrameRec* first = nullptr;
    for (const auto& f : m_FieldList) {
      if (f->m_bSelected != 1) continue;
      if (!first) first = f.get();
      if (f->m_nType != first->m_nType) return kind = kPropMixedKinds, 1;
      ++count;
      field_no = f->m_nNo;
    }
  }
  // 3.
  if (count == 0) {
    if (IsFrameListEmpty(FL_READAREA)) return fail(2);
    const CFrameRec* first = nullptr;
    const CFrameRec* last = nullptr;
    for (const auto& a : m_ReadAreaList) {
      if (a->m_bSelected != 1) continue;
      if (!first) first = a.get();
      if (a->m_nUsedBy != first->m_nUsedBy) return kind = kPropMixedKinds, 1;
      ++count;
      last = a.get();
    }
    if (last) {
      rect_no = last->m_nRectNo;
      field_no = last->m_nUsedBy;
      reading = true;
      if (IsFrameListEmpty(FL_FIELD)) return fail(3);
      bool found = false;
      for (const auto& f : m_FieldList) found = found || f->m_nNo == field_no;
      if (!found) return fail(4);
    }
  }
  // 4.
  if (field_no == 0) return 1;
  // 5.
  CTBFMT_FIELD* field = m_Head.head_field_searchNO(field_no);
  if (!field) return fail(5, 24, field_no);
  int32_t k = kPropHandAnk;
  if (field->fld_Get_type() == tbf::MARK)
    k = kPropMark;
  else if (field->fld_Get_type() == tbf::IMAGE)
    k = kPropImage;
  else
    switch (field->fld_Get_attr()) {
      case tbf::HAND_JPN: k = kPropHandJpn; break;
      case tbf::PRINT_ANK_B:
      case tbf::PRINT_ANK_M:
      case tbf::PRINT_ANK_O:
      case tbf::PRINT_ANK_W: k = kPropTypeAnk; break;
      case tbf::PRINT_JPN: k = kPropTypeJpn; break;
      default: k = kPropHandAnk; break;
    }
  // 6.
  if (reading && (k == kPropImage || (k != kPropMark && field->fld_Get_rectcnt() == 1))) reading = false;
  // 7.
  CTBFMT_RECT* rect = field->fld_Get_rectfp();
  if (reading) {
    rect = field->fld_rect_searchNO(rect_no);
    if (!rect) return fail(6, 24, rect_no);
  }
  const CTBFMT_CAT& cat = *category_of(*field, rect);
  const uint32_t flags = cat.cat_Get_catflg();
  const std::string chars = selected_chars(cat);
  const CTBFMT_POST* post = field->fld_Get_postcp();
  if (!field->fld_Get_dcvfcp()) field->fld_dcvf_creat();
  const CTBFMT_DCVF* dcvf = field->fld_Get_dcvfcp();

  // 8. Which column of the tables applies.
  const bool several = count > 1;
  const bool one_field = !reading && !several, one_frame = reading && !several;
  const bool several_fields = !reading && several;
  const int sel_mode = !several ? 0 : reading ? 2 : 1;
  CTBFMT_FIELD* compared = one_frame ? nullptr : field;
  auto same = [&](int item) { return (this->*m_pfnSameCheck[sel_mode])(item, compared) != 0; };
  auto tri = [&](int item, bool test) -> int32_t { return same(item) ? (test ? 1 : 0) : 2; };
  const uint16_t rect_type = rect ? rect->rect_Get_type() : 0;
  const std::string name = text_of(field->fld_Get_constname());
  const std::string option = text_of(field->fld_Get_constopt());
  const std::string sentence = post ? text_of(post->post_Get_constchk()) : std::string();
  const int32_t check_state = post ? post->post_Get_chksts() : 0;
  CFieldPropSheet& s = m_PropSheet;

  // Kind 10: several fields that carry the form ID or a data check.
  auto refuse_id = [&] { return !same(19) || (field->fld_Get_id() & 1); };
  auto refuse_check = [&] { return !same(20) || (post && post->post_Get_chksts() == 1); };

  // The values the ANKS and handwritten Japanese pages share.
  auto common = [&](auto& p) {
    p.m_strName = several_fields ? std::string() : name;
    if (several_fields) {
      p.m_nKeyword = p.m_nIdent = 0;
      p.m_strIdent.clear();
    } else {
      p.m_nKeyword = dcvf->dcvf_Get_key();
      p.m_nIdent = dcvf->dcvf_Get_identlen() != 0 ? 1 : 0;
      p.m_strIdent = text_of(dcvf->dcvf_Get_constident());
    }
    p.m_nCols = one_field ? GetFieldColumns(*field) : one_frame ? rect->rect_Get_cols() : 0;
    p.m_nOrder = one_field ? field->fld_Get_seq() : one_frame ? GetRectOrder(*field, rect->rect_Get_no()) : 0;
    if (one_field && field->fld_Get_rectcnt() > 1) mode |= kModeColsFixed;
  };
  auto ank = [&](auto& p, COptionPage& opt, CHandPropPage3& ext) {
    if (several_fields && (refuse_id() || refuse_check())) return false;
    common(p);
    if (one_field) {
      opt.m_strOption = option;
      ext.m_bIdField = field->fld_Get_id() & 1;
      ext.m_bDataCheck = check_state;
      ext.m_strDataCheck = sentence;
    } else if (several_fields) {
      opt.m_strOption = "OUT_CODE=JIS8";
      ext.m_bIdField = ext.m_bDataCheck = 0;
      ext.m_strDataCheck.clear();
    }
    p.m_nNum = tri(0, flags & 4);
    p.m_nAlpha = tri(1, flags & 8);
    p.m_nKana = tri(2, flags & 0x10);
    p.m_nSym = tri(3, flags & 3);
    p.m_nCatLimit = tri(14, !chars.empty());
    p.m_strCatLimit = p.m_nCatLimit == 1 ? chars : std::string();
    snapshot(opt);
    snapshot(ext);
    return true;
  };

  switch (k) {
    case kPropHandAnk: {
      CHandPropPage1& p = s.m_HandPage1;
      if (!ank(p, s.m_HandPage2, s.m_HandPage3)) return kind = kPropNotTogether, 1;
      p.m_nFree = same(15) ? ((rect_type & 1) ? 0 : 1) : 2;
      snapshot(p);
      break;
    }
    case kPropTypeAnk: {
      CTypePropPage1& p = s.m_TypePage1;
      if (!ank(p, s.m_TypePage2, s.m_TypePage3)) return kind = kPropNotTogether, 1;
      if (one_frame) p.m_strFont.clear();
      if (several_fields) p.m_strFont = "ｵﾑﾆ";
      if (!same(18)) {
        p.m_strFont.clear();
      } else {
        switch (field->fld_Get_attr() & 0x3C) {
          case 4: p.m_strFont = "OCR-B/K"; break;
          case 8: p.m_strFont = "ﾏﾙﾁ"; break;
          case 0x10: p.m_strFont = (m_app.m_nTanksFontEdit & 1) ? "ｵﾑﾆ" : "OCR-B"; break;
          case 0x20:
            if (same(16) && same(17)) {
              static const char* const fonts[] = {"", "", "MS明朝", "", "MSｺﾞｼｯｸ", "", "MS明朝/MSｺﾞｼｯｸ"};
              p.m_strFont = fonts[rect ? rect->rect_Get_wtafont() & 6 : 0];
            } else {
              p.m_strFont.clear();
            }
            break;
          default: break;
        }
      }
      snapshot(p);
      break;
    }
    case kPropHandJpn: {
      CJpnPropPage1& p = s.m_JpnPage1;
      if (several_fields && refuse_id()) return kind = kPropNotTogether, 1;
      common(p);
      if (one_field) {
        s.m_JpnPage2.m_strOption = option;
        s.m_JpnPage3.m_bIdField = field->fld_Get_id() & 1;
      } else if (several_fields) {
        s.m_JpnPage2.m_strOption = "OUT_CODE=S_JIS";
        s.m_JpnPage3.m_bIdField = 0;
      }
      if (!same(5)) {
        p.m_nNum = p.m_nAlpha = p.m_nKana = p.m_nSym = p.m_nHira = p.m_nKanji = p.m_nCatLimit = 2;
        p.m_strJpnLimit = "住所";
      } else if (flags & 0x8000) {
        p.m_nNum = p.m_nAlpha = p.m_nKana = p.m_nSym = p.m_nHira = p.m_nKanji = 1;
        p.m_nCatLimit = 0;
        p.m_strJpnLimit = "住所";
      } else {
        p.m_nKanji = 0;
        p.m_nNum = tri(0, flags & 4);
        p.m_nAlpha = tri(1, flags & 8);
        p.m_nKana = tri(2, flags & 0x10);
        p.m_nSym = tri(3, flags & 3);
        p.m_nHira = tri(4, flags & 0x20);
        if (same(13)) {
          struct Known {
            uint32_t bits;
            const char* text;
          };
          static const Known known[] = {{0x100, "名"},        {0x200, "姓"},          {0x300, "姓名"},
                                        {0x400, "都道府県"},  {0x800, "住所"},        {0x80000, "丁目・番地"},
                                        {0x100000, "方書き"}};
          const uint32_t bits = flags & 0x180F00;
          if (bits == 0) {
            p.m_nCatLimit = 0;
            p.m_strJpnLimit = "住所";
          } else {
            p.m_nCatLimit = 1;
            for (const Known& kn : known)
              if (kn.bits == bits) p.m_strJpnLimit = kn.text;
          }
        } else {
          p.m_nCatLimit = 2;
          p.m_strJpnLimit = "住所";
        }
      }
      p.m_nFree = same(15) ? ((rect_type & 0x10) ? 0 : 1) : 2;
      snapshot(p);
      snapshot(s.m_JpnPage2);
      snapshot(s.m_JpnPage3);
      break;
    }
    case kPropMark: {
      CMarkPropPage1& p = s.m_MarkPage1;
      if (several_fields && refuse_check()) return kind = kPropNotTogether, 1;
      p.m_strName = several_fields ? std::string() : name;
      p.m_nCols = one_field ? GetFieldColumns(*field) : one_frame ? rect->rect_Get_cols() : 0;
      p.m_nOrder = one_field ? field->fld_Get_seq() : one_frame ? GetRectOrder(*field, rect->rect_Get_no()) : 0;
      p.m_strOutChar = one_field  ? text_of(field->fld_Get_constmarkon())
                       : one_frame ? text_of(rect->rect_Get_constmarkon())
                                   : std::string("X");
      if (one_field)
        p.m_nMarkCnt = field->fld_Get_markcnt();
      else if (several)
        p.m_nMarkCnt = 0;
      if (one_field) {
        s.m_MarkPage2.m_strOption = option;
        s.m_MarkPage3.m_bDataCheck = check_state;
        s.m_MarkPage3.m_strDataCheck = sentence;
      } else if (several_fields) {
        s.m_MarkPage2.m_strOption = "OUT_CODE=JIS8";
        s.m_MarkPage3.m_bDataCheck = 0;
        s.m_MarkPage3.m_strDataCheck.clear();
      }
      p.m_nNoReject = tri(24, field->fld_Get_thres() == 0);
      if (!several) mode |= kModeColsFixed;
      snapshot(p);
      snapshot(s.m_MarkPage2);
      snapshot(s.m_MarkPage3);
      break;
    }
    case kPropImage: {
      CImgPropPage1& p = s.m_ImgPage1;
      if (several_fields) {
        p.m_strName.clear();
        p.m_nOrder = 0;
        p.m_nErase = 1;
        s.m_ImgPage2.m_strOption.clear();
      } else {
        p.m_strName = name;
        p.m_nOrder = field->fld_Get_seq();
        const CTBFMT_RECT* first = field->fld_Get_rectfp();
        p.m_nErase = first ? first->rect_Get_pp() & 1 : 0;
        s.m_ImgPage2.m_strOption = option;
      }
      snapshot(p);
      snapshot(s.m_ImgPage2);
      break;
    }
    default: {
      // Printed Japanese: the handwritten Japanese rules, the seven classes
      // from bits 31 to 25 and the reading settings of the imaging record.
      CTJpnPropPage1& p = s.m_TJpnPage1;
      if (several_fields && refuse_id()) return kind = kPropNotTogether, 1;
      p.m_strName = several_fields ? std::string() : name;
      if (several_fields) {
        p.m_nKeyword = p.m_nIdent = 0;
        p.m_strIdent.clear();
      } else {
        p.m_nKeyword = dcvf->dcvf_Get_key();
        p.m_nIdent = dcvf->dcvf_Get_identlen() != 0 ? 1 : 0;
        p.m_strIdent = text_of(dcvf->dcvf_Get_constident());
      }
      p.m_nCols = one_field ? GetFieldColumns(*field) : one_frame ? rect->rect_Get_cols() : 0;
      p.m_nOrder = one_field ? field->fld_Get_seq() : one_frame ? GetRectOrder(*field, rect->rect_Get_no()) : 0;
      if (one_field && field->fld_Get_rectcnt() > 1) mode |= kModeColsFixed;
      p.m_nKanji = tri(6, flags & (1u << 31));
      p.m_nNum = tri(7, flags & (1u << 30));
      p.m_nAlpha = tri(8, flags & (1u << 29));
      p.m_nLower = tri(9, flags & (1u << 28));
      p.m_nKana = tri(10, flags & (1u << 27));
      p.m_nHira = tri(11, flags & (1u << 26));
      p.m_nSym = tri(12, flags & (1u << 25));
      CTJpnPropPage3& e = s.m_TJpnPage3;
      e.m_nUserDic = tri(21, dcvf->dcvf_Get_udic());
      e.m_nLangProc = tri(22, dcvf->dcvf_Get_lang());
      e.m_nLineDir = same(23) ? dcvf->dcvf_Get_lform() : 0;
      if (one_field)
        s.m_TJpnPage2.m_strOption = option;
      else if (several_fields)
        s.m_TJpnPage2.m_strOption = "OUT_CODE=S_JIS";
      snapshot(p);
      snapshot(e);
      break;
    }
  }

  // 9.
  s.m_nColsMax = 136;
  s.m_nColsMin = 1;
  s.m_nOrderMin = 1;
  s.m_nOrderMax = reading ? field->fld_Get_rectcnt() : m_Head.head_Get_fldcnt();
  if (k == kPropMark) {
    s.m_nMarkCntMax = static_cast<uint16_t>(field->fld_Get_rectcnt());
    s.m_nMarkCntMin = 1;
  }
  if (const CTBFMT_FSHT* fsht = m_Head.head_Get_fshtcp(); fsht && fsht->fsht_Get_sidlen() > 0) mode |= kModeSheetId;
  if (reading) mode |= kModeReading;
  if (several) mode |= kModeSeveral;
  // 10.
  if (k == kPropHandAnk || k == kPropTypeAnk || k == kPropHandJpn || k == kPropTypeJpn) SaveCategoryBackup(mode);
  // 11.
  bool knowledge = (field->fld_Get_sts() & 1) != 0;
  if (!reading)
    for (const auto& f : m_FieldList)
      if (f->m_bSelected == 1)
        if (const CTBFMT_FIELD* other = m_Head.head_field_searchNO(f->m_nNo); other && (other->fld_Get_sts() & 1))
          knowledge = true;
  if (knowledge) mode |= kModeKnowledge;
  // 12.
  kind = k;
  return 1;
}

int CSheetwrightView::OnFieldPageApply(int active_tab) {
  m_PropSheet.m_nPage = active_tab;
  return 0;
}

void CSheetwrightView::ShowFieldProperties() {
  // 1.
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
  // 2.
  int32_t kind = 0;
  uint16_t mode = 0;
  if (!LoadFieldPages(kind, mode)) return;
  // 3. Printed Japanese fields have no pages to offer.
  if (kind == kPropMixedKinds) stop(kTxtMixedKinds);
  if (kind == kPropNotTogether) stop(kTxtNotTogether);
  if (kind < kPropHandAnk || kind > kPropImage) return;
  // 4.
  if (m_app.m_nTanksFontEdit & 1) mode |= kModeOcrFonts;
  if (m_app.m_nTanksFontEdit & 2) mode |= kModeWinFonts;
  if (m_app.m_nJapanID == 1) mode |= kModeJpnId;
  // 5.
  CFieldPropSheet& s = m_PropSheet;
  s.SetKindPages(kind, mode);
  s.m_nPage = 0;
  s.m_bLimitClicked = 0;
  // 6. The sheet's focus ids are cleared once it has shown them.
  for (;;) {
    const int answer = RunDialog(IDD_FIELDPROP, s, static_cast<uint32_t>(s.m_nFocusId),
                                 static_cast<uint32_t>(s.m_nSelectId));
    s.m_nFocusId = s.m_nSelectId = 0;
    if (answer != IDOK) break;
    if (ApplyFieldPages() == 0) break;
    s.m_bLimitClicked = 0;
  }
  // 7. (the backup is freed on leaving)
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
