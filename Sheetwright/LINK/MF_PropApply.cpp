// Writing the field property sheet into the definition after OK: each
// selected field or reading frame in turn, by a step table per kind. A step
// the model refuses puts the field back as it was (a second pass with the
// values the pages were loaded with) and asks the sheet to come back with
// the offending control focused.
//
// Index
//   the gathered values     ApplyValues, gather (one gatherer per kind)
//   the step tables         ApplyStep, kHandSteps ... kImageSteps
//   the walk                ApplyFieldPages
//   one field or frame      FieldPageApply (passes, steps, put-back),
//                           ApplyToField, MoveRectToOrder
#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/errreport.h"
#include "Sheetwright/msgbox.h"
#include "control/common/code_cnv.h"

namespace sheetwright {

namespace {

constexpr uint32_t kErrApply = 0xE0002CA3u;
constexpr uint32_t kLocApply = 1896;

constexpr const char* kTxtOrderZero = "読取り領域の出力順に0(ｾﾞﾛ)が指定されています。";
constexpr const char* kTxtOrderBeyond = "変更した読取り領域の出力順がﾌｨｰﾙﾄﾞ内の読取り領域数を超えています。";

// The page values of one kind, as one record: the current entries on the
// first pass, the loaded ones on the restoring pass.
struct ApplyValues {
  std::string name;
  uint32_t cols = 0, order = 0;
  int32_t cat_limit = 0;
  std::string limit_text;
  int32_t num = 0, alpha = 0, kana = 0, sym = 0, hira = 0, kanji = 0;
  int32_t free = 0;
  std::string font;
  std::string jpn_limit;
  std::string out_char;
  uint32_t mark_cnt = 0;
  int32_t no_reject = 0;
  int32_t erase = 0;
  std::string option;
  int32_t id_field = 0, data_check = 0;
  std::string sentence;
  int32_t keyword = 0, ident = 0;
  std::string ident_text;
};

uint32_t cut16(uint32_t v) { return std::min<uint32_t>(v, 65535); }

// Handwritten ANKS fields.
void gather_hand(const CFieldPropSheet& s, bool loaded, ApplyValues& v) {
  const CHandPropPage1& p = s.m_HandPage1;
  const CHandPropPage3& e = s.m_HandPage3;
  if (loaded) {
    v.name = p.m_strOrgName, v.cols = p.m_nOrgCols, v.order = p.m_nOrgOrder;
    v.cat_limit = p.m_nOrgCatLimit, v.limit_text = p.m_strOrgCatLimit;
    v.num = p.m_nOrgNum, v.alpha = p.m_nOrgAlpha, v.kana = p.m_nOrgKana, v.sym = p.m_nOrgSym;
    v.free = p.m_nOrgFree, v.keyword = p.m_nOrgKeyword, v.ident = p.m_nOrgIdent, v.ident_text = p.m_strOrgIdent;
    v.option = s.m_HandPage2.m_strOrgOption;
    v.id_field = e.m_bOrgIdField, v.data_check = e.m_bOrgDataCheck, v.sentence = e.m_strOrgDataCheck;
  } else {
    v.name = p.m_strName, v.cols = p.m_nCols, v.order = p.m_nOrder;
    v.cat_limit = p.m_nCatLimit, v.limit_text = p.m_strCatLimit;
    v.num = p.m_nNum, v.alpha = p.m_nAlpha, v.kana = p.m_nKana, v.sym = p.m_nSym;
    v.free = p.m_nFree, v.keyword = p.m_nKeyword, v.ident = p.m_nIdent, v.ident_text = p.m_strIdent;
    v.option = s.m_HandPage2.m_strOption;
    v.id_field = e.m_bIdField, v.data_check = e.m_bDataCheck, v.sentence = e.m_strDataCheck;
  }
}

// Printed ANKS fields.
void gather_type(const CFieldPropSheet& s, bool loaded, ApplyValues& v) {
  const CTypePropPage1& p = s.m_TypePage1;
  const CTypePropPage3& e = s.m_TypePage3;
  if (loaded) {
    v.name = p.m_strOrgName, v.cols = p.m_nOrgCols, v.order = p.m_nOrgOrder;
    v.cat_limit = p.m_nOrgCatLimit, v.limit_text = p.m_strOrgCatLimit, v.font = p.m_strOrgFont;
    v.num = p.m_nOrgNum, v.alpha = p.m_nOrgAlpha, v.kana = p.m_nOrgKana, v.sym = p.m_nOrgSym;
    v.keyword = p.m_nOrgKeyword, v.ident = p.m_nOrgIdent, v.ident_text = p.m_strOrgIdent;
    v.option = s.m_TypePage2.m_strOrgOption;
    v.id_field = e.m_bOrgIdField, v.data_check = e.m_bOrgDataCheck, v.sentence = e.m_strOrgDataCheck;
  } else {
    v.name = p.m_strName, v.cols = p.m_nCols, v.order = p.m_nOrder;
    v.cat_limit = p.m_nCatLimit, v.limit_text = p.m_strCatLimit, v.font = p.m_strFont;
    v.num = p.m_nNum, v.alpha = p.m_nAlpha, v.kana = p.m_nKana, v.sym = p.m_nSym;
    v.keyword = p.m_nKeyword, v.ident = p.m_nIdent, v.ident_text = p.m_strIdent;
    v.option = s.m_TypePage2.m_strOption;
    v.id_field = e.m_bIdField, v.data_check = e.m_bDataCheck, v.sentence = e.m_strDataCheck;
  }
}

// Kanji fields.
void gather_jpn(const CFieldPropSheet& s, bool loaded, ApplyValues& v) {
  const CJpnPropPage1& p = s.m_JpnPage1;
  if (loaded) {
    v.name = p.m_strOrgName, v.cols = p.m_nOrgCols, v.order = p.m_nOrgOrder;
    v.cat_limit = p.m_nOrgCatLimit, v.jpn_limit = p.m_strOrgJpnLimit;
    v.num = p.m_nOrgNum, v.alpha = p.m_nOrgAlpha, v.kana = p.m_nOrgKana, v.sym = p.m_nOrgSym;
    v.hira = p.m_nOrgHira, v.kanji = p.m_nOrgKanji, v.free = p.m_nOrgFree;
    v.keyword = p.m_nOrgKeyword, v.ident = p.m_nOrgIdent, v.ident_text = p.m_strOrgIdent;
    v.option = s.m_JpnPage2.m_strOrgOption, v.id_field = s.m_JpnPage3.m_bOrgIdField;
  } else {
    v.name = p.m_strName, v.cols = p.m_nCols, v.order = p.m_nOrder;
    v.cat_limit = p.m_nCatLimit, v.jpn_limit = p.m_strJpnLimit;
    v.num = p.m_nNum, v.alpha = p.m_nAlpha, v.kana = p.m_nKana, v.sym = p.m_nSym;
    v.hira = p.m_nHira, v.kanji = p.m_nKanji, v.free = p.m_nFree;
    v.keyword = p.m_nKeyword, v.ident = p.m_nIdent, v.ident_text = p.m_strIdent;
    v.option = s.m_JpnPage2.m_strOption, v.id_field = s.m_JpnPage3.m_bIdField;
  }
}

// Mark fields.
void gather_mark(const CFieldPropSheet& s, bool loaded, ApplyValues& v) {
  const CMarkPropPage1& p = s.m_MarkPage1;
  const CMarkPropPage3& e = s.m_MarkPage3;
  if (loaded) {
    v.name = p.m_strOrgName, v.cols = p.m_nOrgCols, v.order = p.m_nOrgOrder, v.out_char = p.m_strOrgOutChar;
    v.mark_cnt = p.m_nOrgMarkCnt, v.no_reject = p.m_nOrgNoReject;
    v.option = s.m_MarkPage2.m_strOrgOption;
    v.data_check = e.m_bOrgDataCheck, v.sentence = e.m_strOrgDataCheck;
  } else {
    v.name = p.m_strName, v.cols = p.m_nCols, v.order = p.m_nOrder, v.out_char = p.m_strOutChar;
    v.mark_cnt = p.m_nMarkCnt, v.no_reject = p.m_nNoReject;
    v.option = s.m_MarkPage2.m_strOption;
    v.data_check = e.m_bDataCheck, v.sentence = e.m_strDataCheck;
  }
}

// Image fields.
void gather_image(const CFieldPropSheet& s, bool loaded, ApplyValues& v) {
  const CImgPropPage1& p = s.m_ImgPage1;
  if (loaded) {
    v.name = p.m_strOrgName, v.order = p.m_nOrgOrder, v.erase = p.m_nOrgErase;
    v.option = s.m_ImgPage2.m_strOrgOption;
  } else {
    v.name = p.m_strName, v.order = p.m_nOrder, v.erase = p.m_nErase;
    v.option = s.m_ImgPage2.m_strOption;
  }
}

ApplyValues gather(const CFieldPropSheet& s, int32_t kind, bool loaded) {
  ApplyValues v;
  switch (kind) {
    case kPropHandAnk: gather_hand(s, loaded, v); break;
    case kPropTypeAnk: gather_type(s, loaded, v); break;
    case kPropHandJpn: gather_jpn(s, loaded, v); break;
    case kPropMark: gather_mark(s, loaded, v); break;
    case kPropImage: gather_image(s, loaded, v); break;
    default: break;
  }
  v.cols = cut16(v.cols);
  v.mark_cnt = cut16(v.mark_cnt);
  return v;
}

// When a step runs: for one reading frame or every selected reading frame
// (mode bit 1), for one field, for one field with one rectangle, for one
// field of a form with a sheet ID (mode bit 4), for every selected field,
// or in both selections.
enum class Runs : uint8_t { kOneFrame, kFrames, kOneField, kOneFieldOneRect, kOneFieldSheetId, kFields, kEvery };

enum class Call : uint8_t {
  kRectCols, kRectOrder, kRectChars, kCheckName, kRename, kPutName, kPutNameOnly, kFieldCols, kReseq, kKey,
  kOption, kCategories, kFormId, kDataCheck, kIdent, kRectMarkOn, kMarkCnt, kMarkOn, kThreshold, kPreprint,
};

// One step: when it runs, what it calls, the sub-code a refusal reports and
// the control the sheet comes back with (`select` selects its whole text,
// `focus` focuses a box) on the tab index given.
struct ApplyStep {
  int step;
  Runs runs;
  Call call;
  uint16_t subcode;
  uint32_t focus, select;
  int32_t tab;
};

constexpr ApplyStep kHandSteps[] = {
    {1, Runs::kOneFrame, Call::kRectCols, 0x04, 0, IDC_HAND_COLS, 0},
    {2, Runs::kOneFrame, Call::kRectOrder, 0, 0, IDC_HAND_ORDER, 0},
    {3, Runs::kFrames, Call::kRectChars, 0x05, IDC_HAND_NUM, 0, 0},
    {4, Runs::kOneField, Call::kCheckName, 0x07, 0, IDC_HAND_NAME, 0},
    {5, Runs::kOneField, Call::kRename, 0x08, 0, IDC_HAND_NAME, 0},
    {6, Runs::kOneField, Call::kPutName, 0x09, 0, IDC_HAND_NAME, 0},
    {7, Runs::kOneFieldOneRect, Call::kFieldCols, 0x0A, 0, IDC_HAND_COLS, 0},
    {8, Runs::kOneField, Call::kReseq, 0x0B, 0, IDC_HAND_ORDER, 0},
    {9, Runs::kOneField, Call::kKey, 0x0C, 1407, 0, 0},
    {10, Runs::kOneField, Call::kOption, 0x0E, 0, IDC_HAND_OPTION, 2},
    {11, Runs::kEvery, Call::kCategories, 0, 0, 0, 0},
    {12, Runs::kOneFieldSheetId, Call::kFormId, 0x10, IDC_HAND_IDFIELD, 0, 1},
    {13, Runs::kOneField, Call::kDataCheck, 0x11, 0, IDC_HAND_SENTENCE, 1},
    {14, Runs::kOneField, Call::kIdent, 0x0D, 0, 1409, 0},
};

constexpr ApplyStep kTypeSteps[] = {
    {1, Runs::kOneFrame, Call::kRectCols, 0x16, 0, IDC_TYPE_COLS, 0},
    {2, Runs::kOneFrame, Call::kRectOrder, 0, 0, IDC_TYPE_ORDER, 0},
    {3, Runs::kFrames, Call::kRectChars, 0x17, IDC_TYPE_NUM, 0, 0},
    {4, Runs::kOneField, Call::kCheckName, 0x18, 0, IDC_TYPE_NAME, 0},
    {5, Runs::kOneField, Call::kRename, 0x19, 0, IDC_TYPE_NAME, 0},
    {6, Runs::kOneField, Call::kPutName, 0x1A, 0, IDC_TYPE_NAME, 0},
    {7, Runs::kOneFieldOneRect, Call::kFieldCols, 0x1B, 0, IDC_TYPE_COLS, 0},
    {8, Runs::kOneField, Call::kReseq, 0x1C, 0, IDC_TYPE_ORDER, 0},
    {9, Runs::kOneField, Call::kKey, 0x1D, 1410, 0, 0},
    {10, Runs::kOneField, Call::kOption, 0x21, 0, IDC_TYPE_OPTION, 2},
    {11, Runs::kEvery, Call::kCategories, 0, 0, 0, 0},
    {12, Runs::kOneFieldSheetId, Call::kFormId, 0x22, IDC_TYPE_IDFIELD, 0, 1},
    {13, Runs::kOneField, Call::kDataCheck, 0x23, 0, IDC_TYPE_SENTENCE, 1},
    {14, Runs::kOneField, Call::kIdent, 0x1E, 0, 1412, 0},
};

constexpr ApplyStep kJpnSteps[] = {
    {1, Runs::kOneFrame, Call::kRectCols, 0x28, 0, IDC_JPN_COLS, 0},
    {2, Runs::kOneFrame, Call::kRectOrder, 0, 0, IDC_JPN_ORDER, 0},
    {3, Runs::kFrames, Call::kRectChars, 0x29, IDC_JPN_NUM, 0, 0},
    {4, Runs::kOneField, Call::kPutNameOnly, 0x2A, 0, IDC_JPN_NAME, 0},
    {5, Runs::kOneFieldOneRect, Call::kFieldCols, 0x2B, 0, IDC_JPN_COLS, 0},
    {6, Runs::kOneField, Call::kReseq, 0x2C, 0, IDC_JPN_ORDER, 0},
    {7, Runs::kOneField, Call::kKey, 0x2D, 1413, 0, 0},
    {8, Runs::kOneField, Call::kOption, 0x2F, 0, IDC_JPN_OPTION, 2},
    {9, Runs::kEvery, Call::kCategories, 0, 0, 0, 0},
    {10, Runs::kOneFieldSheetId, Call::kFormId, 0x30, IDC_JPN_IDFIELD, 0, 1},
    {11, Runs::kOneField, Call::kIdent, 0x2E, 0, 1415, 0},
};

constexpr ApplyStep kMarkSteps[] = {
    {1, Runs::kOneFrame, Call::kRectOrder, 0, 0, IDC_MARK_ORDER, 0},
    {2, Runs::kFrames, Call::kRectMarkOn, 0x31, 0, IDC_MARK_OUTCHAR, 0},
    {3, Runs::kOneField, Call::kCheckName, 0x32, 0, IDC_MARK_NAME, 0},
    {3, Runs::kOneField, Call::kRename, 0x33, 0, IDC_MARK_NAME, 0},
    {3, Runs::kOneField, Call::kPutName, 0x34, 0, IDC_MARK_NAME, 0},
    {4, Runs::kOneField, Call::kReseq, 0x35, 0, IDC_MARK_ORDER, 0},
    {5, Runs::kOneField, Call::kMarkCnt, 0x36, 0, IDC_MARK_MARKCNT, 0},
    {6, Runs::kFields, Call::kMarkOn, 0x37, 0, IDC_MARK_OUTCHAR, 0},
    {7, Runs::kFields, Call::kThreshold, 0, 0, 0, 0},
    {8, Runs::kFields, Call::kOption, 0x38, 0, IDC_MARK_OPTION, 2},
    {9, Runs::kOneField, Call::kDataCheck, 0x39, 0, IDC_MARK_SENTENCE, 1},
};

// The image set has no extension page: its option page is tab 1.
constexpr ApplyStep kImageSteps[] = {
    {1, Runs::kOneField, Call::kPutNameOnly, 0x3E, 0, IDC_IMG_NAME, 0},
    {2, Runs::kOneField, Call::kReseq, 0x3F, 0, IDC_IMG_ORDER, 0},
    {3, Runs::kFields, Call::kPreprint, 0, 0, 0, 0},
    {4, Runs::kFields, Call::kOption, 0x40, 0, IDC_IMG_OPTION, 1},
};

std::span<const ApplyStep> steps_of(int32_t kind) {
  switch (kind) {
    case kPropHandAnk: return kHandSteps;
    case kPropTypeAnk: return kTypeSteps;
    case kPropHandJpn: return kJpnSteps;
    case kPropMark: return kMarkSteps;
    case kPropImage: return kImageSteps;
    default: return {};
  }
}

bool step_runs(Runs runs, uint16_t mode, const CTBFMT_FIELD& field) {
  const bool reading = (mode & kModeReading) != 0, one = (mode & kModeSeveral) == 0;
  switch (runs) {
    case Runs::kOneFrame: return reading && one;
    case Runs::kFrames: return reading;
    case Runs::kOneField: return !reading && one;
    case Runs::kOneFieldOneRect: return !reading && one && field.fld_Get_rectcnt() == 1;
    case Runs::kOneFieldSheetId: return !reading && one && (mode & kModeSheetId);
    case Runs::kFields: return !reading;
    case Runs::kEvery: return true;
  }
  return false;
}

// The category masks of the class boxes: `set` the boxes that are on,
// `keep` those that are mixed.
void box_bits(int32_t box, uint32_t bits, uint32_t& set, uint32_t& keep) {
  if (box == 1) set |= bits;
  if (box == 2) keep |= bits;
}

struct FontRow {
  const char* text;
  uint16_t attr, type, font;
  bool keeps_font;
};
// The printed ANKS fonts: what the attribute and the rectangle type gain,
// and the Windows font bits written.
constexpr FontRow kFonts[] = {
    {"ﾏﾙﾁ", 8, 4, 0, true},          {"ｵﾑﾆ", 0x10, 8, 0, true},        {"OCR-B", 0x10, 8, 0, true},
    {"OCR-B/K", 4, 4, 0, true},      {"MS明朝/MSｺﾞｼｯｸ", 0x20, 0x100, 6, false}, {"MS明朝", 0x20, 0x100, 2, false},
    {"MSｺﾞｼｯｸ", 0x20, 0x100, 4, false},
};

struct JpnLimitRow {
  const char* text;
  uint32_t bits;
};
constexpr JpnLimitRow kJpnLimits[] = {{"住所", 0x800},         {"都道府県", 0x400}, {"方書き", 0x100000},
                                      {"丁目・番地", 0x80000}, {"姓名", 0x300},     {"姓", 0x200},
                                      {"名", 0x100}};

// A refusal of the model with a number (24 bytes) or a text (40 bytes) as
// details.
void model_refused(int32_t rc, uint16_t subcode, uint32_t number) {
  PutErrDetail32(g_ErrBlock, 0, number);
  ReportModelError(rc, subcode, kLocApply, 24);
}
void model_refused(int32_t rc, uint16_t subcode, const std::string& text) {
  PutErrDetailText(g_ErrBlock, 0, text.c_str(), 32);
  ReportModelError(rc, subcode, kLocApply, 40);
}

int inconsistent(uint16_t subcode) {
  g_ErrBlock.code = kErrApply;
  g_ErrBlock.subcode = subcode;
  ReportError(kErrApply, kLocApply, &g_ErrBlock, 8);
  RequestExit(0xFFFFFFFFu);
  return -1;
}

void stop(const char* text) {
  MessageBoxRequest r{text, MB_OK | MB_ICONSTOP, 0};
  ShowMessageBox(r);
}

}  // namespace

void DataCheckStates::note(CTBFMT_HEAD& head) {
  if (noted) return;
  noted = true;
  for (CTBFMT_FIELD* f = head.head_Get_fieldfcp(); f; f = f->fld_Get_np())
    if (const CTBFMT_POST* p = f->fld_Get_postcp(); p && p->post_Get_chksts() == 1) on.push_back(f->fld_Get_no());
}

void DataCheckStates::restore(CTBFMT_HEAD& head) const {
  for (uint32_t no : on)
    if (CTBFMT_FIELD* f = head.head_field_searchNO(no))
      if (CTBFMT_POST* p = f->fld_Get_postcp(); p && p->post_Get_chksts() != 1) p->post_Put_chksts(1);
}

int CSheetwrightView::ApplyFieldPages() {
  // The sheet was loaded for one kind and selection mode; both hold for
  // every target.
  const int32_t kind = m_PropSheet.GetKind();
  const uint16_t mode = m_PropSheet.GetMode();
  auto fatal = [&](uint16_t subcode) {
    inconsistent(subcode);
    return 0;
  };
  // The selected field frames first, each with the reading frame of its
  // field (a field frame without one means the lists are broken).
  if (IsFrameListEmpty(FL_FIELD)) return fatal(1);
  bool any = false;
  for (const auto& f : m_FieldList) {
    if (f->m_bSelected != 1) continue;
    any = true;
    if (IsFrameListEmpty(FL_READAREA)) return fatal(2);
    CFrameRec* area = nullptr;
    for (const auto& a : m_ReadAreaList)
      if (a->m_nUsedBy == f->m_nNo) {
        area = a.get();
        break;
      }
    if (!area) return fatal(3);
    const int rc = ApplyToField(kind, f->m_nNo, 0, mode, *f, *area);
    if (rc == 1) return -1;
    if (rc != 0) return 0;
  }
  // No field selected: each selected reading frame takes the pages for its
  // own rectangle (an image field has one rectangle, applied as a whole).
  if (!any) {
    if (IsFrameListEmpty(FL_READAREA)) return fatal(4);
    for (const auto& a : m_ReadAreaList) {
      if (a->m_bSelected != 1) continue;
      if (IsFrameListEmpty(FL_FIELD)) return fatal(5);
      CFrameRec* frame = nullptr;
      for (const auto& f : m_FieldList)
        if (f->m_nNo == a->m_nUsedBy) {
          frame = f.get();
          break;
        }
      if (!frame) return fatal(6);
      const uint32_t rect = kind == kPropImage ? 0 : a->m_nRectNo;
      const int rc = ApplyToField(kind, frame->m_nNo, rect, mode, *frame, *a);
      if (rc == 1) return -1;
      if (rc != 0) return 0;
    }
  }
  // The labels show names and output places; the view paints them from
  // the model.
  if (m_bShowFieldInfo == 1) EraseFrames(FL_FIELD);
  return 0;
}

void CSheetwrightView::MoveRectToOrder(CTBFMT_FIELD& field, CTBFMT_RECT& rect, uint32_t order) {
  const uint32_t now = GetRectOrder(field, rect.rect_Get_no());
  if (order == 0 || now == 0 || order == now) return;
  if (order < now) {
    // Behind the rectangle before the place (first when the place is 1).
    field.fld_rect_reorder(GetRectAt(field, order - 1), &rect);
  } else {
    // Behind the rectangle now at the place.
    field.fld_rect_reorder(GetRectAt(field, order), &rect);
  }
}

// --- one field or reading frame --------------------------------------------
namespace {

// Writing the pages into one field or reading frame. A pass gathers the
// page values, finds the field and rectangle, works out what the categories
// write and runs the kind's steps. A refusal puts the categories back from
// the backup and runs one restoring pass with the values the pages were
// loaded with, so the field ends as it was; a rename the operator allowed
// (after switching other fields' data checks off) starts the pass again.
class FieldPageApply {
 public:
  FieldPageApply(CSheetwrightView& view, int32_t kind, uint32_t field_no, uint32_t rect_no, uint16_t mode,
                 CFrameRec& frame, CFrameRec& area)
      : view_(view), sheet_(view.m_PropSheet), kind_(kind), field_no_(field_no), rect_no_(rect_no), mode_(mode),
        frame_(frame), area_(area), steps_(steps_of(kind)) {}

  // 0 applied; 1 refused and put back (the sheet's focus, selection and page
  // set); -1 an inconsistency was reported and the editor is closing.
  int Run() {
    for (;;) {
      v_ = gather(sheet_, kind_, restoring_);
      if (const int rc = find_targets(); rc != 0) return rc;
      work_out_categories();
      run_steps();
      if (again_) continue;
      if (failed_) {
        if (!put_back()) return -1;
        continue;
      }
      note_ident_flag();
      if (!restoring_) {
        view_.SetModified();
        return 0;
      }
      return 1;
    }
  }

 private:
  bool has_categories() const { return kind_ == kPropHandAnk || kind_ == kPropTypeAnk || kind_ == kPropHandJpn; }

  // The field and the rectangle of this pass (the first one for a whole
  // field), and the field's certification record, made when it has none:
  // 0, or -1 after reporting that the model lost them.
  int find_targets() {
    if (field_no_ == 0) return inconsistent(1);
    field_ = view_.m_Head.head_field_searchNO(field_no_);
    if (!field_) {
      PutErrDetail32(g_ErrBlock, 0, field_no_);
      return inconsistent(2);
    }
    rect_ = rect_no_ ? field_->fld_rect_searchNO(rect_no_) : field_->fld_Get_rectfp();
    if (rect_no_ && !rect_) {
      PutErrDetail32(g_ErrBlock, 0, rect_no_);
      return inconsistent(3);
    }
    if (!field_->fld_Get_dcvfcp()) field_->fld_dcvf_creat();
    dcvf_ = field_->fld_Get_dcvfcp();
    return 0;
  }

  // The class boxes as category bits: the symbol box sets both symbol bits,
  // except for printed ANKS whose symbols keep the font edit's own bit.
  void class_boxes() {
    const uint32_t sym_bits = kind_ == kPropTypeAnk ? ((view_.m_app.m_nTanksFontEdit & 1) ? 3u : 1u) : 3u;
    box_bits(v_.num, 4, set_, keep_);
    box_bits(v_.alpha, 8, set_, keep_);
    box_bits(v_.kana, 0x10, set_, keep_);
    if (v_.sym == 1) set_ |= sym_bits;
    if (v_.sym == 2) keep_ |= 3;
    if (kind_ == kPropHandJpn) box_bits(v_.hira, 0x20, set_, keep_);
  }

  // A printed ANKS font named on the page replaces the font bits of the
  // attribute and the rectangle type; a name the table lacks leaves both.
  void font_writes(uint16_t cur_attr, uint16_t cur_type) {
    kept_font_ = 6;
    if (v_.font.empty()) return;
    attr_ = static_cast<uint16_t>(cur_attr & ~0x3Cu);
    type_ = static_cast<uint16_t>(cur_type & ~0x10Cu);
    const FontRow* row = nullptr;
    for (const FontRow& f : kFonts)
      if (v_.font == f.text) row = &f;
    if (!row) {
      attr_ = cur_attr;
      type_ = cur_type;
      return;
    }
    attr_ |= row->attr;
    type_ |= row->type;
    font_ = row->font;
    kept_font_ = row->keeps_font ? 6 : 0;
  }

  // Kanji fields: a named limit, the kanji box alone, or the class boxes.
  void jpn_writes(uint16_t cur_attr, uint16_t cur_type) {
    if (v_.cat_limit == 1) {
      for (const JpnLimitRow& r : kJpnLimits)
        if (v_.jpn_limit == r.text) set_ = r.bits;
    } else if (v_.cat_limit == 0 && v_.kanji == 1) {
      set_ = 0x8000;
    } else if (v_.cat_limit == 0 && v_.kanji == 0) {
      class_boxes();
    }
    if (v_.kanji == 2) keep_ = 0x803F;
    if (v_.cat_limit == 2) keep_ = 0x188F3F;
    attr_ = cur_attr;
    if (v_.free != 2) type_ = static_cast<uint16_t>((cur_type & ~0x30u) | (v_.free == 1 ? 0x20u : 0x10u));
  }

  // What the category step writes: the bits to set and to keep, the limit
  // text, and the attribute, rectangle type and font bits.
  void work_out_categories() {
    set_ = keep_ = 0;
    limit_ = nullptr;
    attr_ = type_ = font_ = kept_font_ = 0;
    const uint16_t cur_attr = field_->fld_Get_attr();
    const uint16_t cur_type = rect_ ? rect_->rect_Get_type() : 0;
    switch (kind_) {
      case kPropHandAnk:
        class_boxes();
        attr_ = cur_attr;
        if (v_.free != 2) type_ = static_cast<uint16_t>((cur_type & ~3u) | (v_.free == 1 ? 2u : 1u));
        break;
      case kPropTypeAnk:
        class_boxes();
        font_writes(cur_attr, cur_type);
        break;
      case kPropHandJpn: jpn_writes(cur_attr, cur_type); break;
      default: break;
    }
    limit_text_.clear();
    if (kind_ == kPropHandAnk || kind_ == kPropTypeAnk) {
      if (v_.cat_limit == 1) limit_text_ = v_.limit_text;
      if (v_.cat_limit != 2) limit_ = limit_text_.c_str();
    }
  }

  // The steps of the kind in order. A failing step leaves its control and
  // tab; the first pass stops there, the restoring pass reports it and goes
  // on with the next step.
  void run_steps() {
    focus_ = select_ = 0;
    tab_ = 0;
    failed_ = again_ = false;
    for (const ApplyStep& st : steps_) {
      if (!step_runs(st.runs, mode_, *field_)) continue;
      // The backup already put the categories, attributes, types and
      // character records back as they were: writing the loaded boxes again,
      // or making records for a frame that had none, could only disturb them.
      if (restoring_ && (st.call == Call::kCategories || st.call == Call::kRectChars)) continue;
      // Putting the loaded name back asks nothing: the question was about
      // the operator's name.
      if (restoring_ && st.call == Call::kRename) continue;
      run_step(st);
      if (again_) break;
      if (failed_) {
        if (restoring_) {
          failed_ = false;
          continue;
        }
        break;
      }
    }
  }

  void fail(const ApplyStep& st, uint32_t focus, uint32_t select) {
    failed_ = true;
    focus_ = focus;
    select_ = select;
    tab_ = st.tab;
  }
  template <class Detail>
  void refuse(const ApplyStep& st, int32_t rc, const Detail& detail) {
    model_refused(rc, st.subcode, detail);
    fail(st, st.focus, st.select);
  }

  void run_step(const ApplyStep& st) {
    switch (st.call) {
      case Call::kRectCols:
        if (int32_t rc = rect_->rect_Put_cols(static_cast<uint16_t>(v_.cols))) refuse(st, rc, v_.cols);
        break;
      case Call::kRectOrder: put_rect_order(st); break;
      case Call::kRectChars: remake_rect_chars(st); break;
      case Call::kCheckName:
        if (int32_t rc = field_->fld_Chk_name(v_.name.c_str())) refuse(st, rc, v_.name);
        break;
      case Call::kRename: ask_rename(st); break;
      case Call::kPutName:
      case Call::kPutNameOnly:
        if (int32_t rc = field_->fld_Put_name(v_.name.c_str()))
          refuse(st, rc, v_.name);
        else
          frame_.m_strName = v_.name;
        break;
      case Call::kFieldCols:
        if (rect_)
          if (int32_t rc = rect_->rect_Put_cols(static_cast<uint16_t>(v_.cols))) refuse(st, rc, v_.cols);
        break;
      case Call::kReseq:
        if (int32_t rc = view_.m_Head.head_field_reseq(field_, v_.order))
          refuse(st, rc, v_.order);
        else
          view_.RefreshFrameOrder();
        break;
      case Call::kKey:
        if (int32_t rc = dcvf_->dcvf_Put_key(v_.keyword))
          refuse(st, rc, static_cast<uint32_t>(v_.keyword));
        else
          frame_.m_bKeyField = static_cast<uint32_t>(v_.keyword);
        break;
      case Call::kOption:
        if (int32_t rc = field_->fld_Put_opt(v_.option.c_str())) refuse(st, rc, v_.option);
        break;
      case Call::kCategories: put_categories(st); break;
      case Call::kFormId: put_form_id(st); break;
      case Call::kDataCheck: put_data_check(st); break;
      case Call::kIdent: put_ident(st); break;
      default: run_mark_step(st); break;
    }
  }

  // The steps of mark and image fields.
  void run_mark_step(const ApplyStep& st) {
    switch (st.call) {
      case Call::kRectMarkOn:
        if (int32_t rc = rect_->rect_Put_markon(v_.out_char.c_str())) refuse(st, rc, v_.out_char);
        break;
      case Call::kMarkCnt:
        if (int32_t rc = field_->fld_Put_markcnt(static_cast<uint16_t>(v_.mark_cnt))) refuse(st, rc, v_.mark_cnt);
        break;
      case Call::kMarkOn:
        if (int32_t rc = field_->fld_Put_markon(v_.out_char.c_str())) refuse(st, rc, v_.out_char);
        break;
      case Call::kThreshold:
        if (v_.no_reject == 1) field_->fld_Put_thres(0);
        if (v_.no_reject == 0) field_->fld_Put_thres(5);
        break;
      case Call::kPreprint:
        if (CTBFMT_RECT* first = field_->fld_Get_rectfp()) {
          first->rect_Put_pp(v_.erase == 1 ? 1 : 0);
          area_.m_nPpElm = v_.erase == 1 ? 1 : 0;
        }
        break;
      default: break;
    }
  }

  // A reading frame's output place within its field: 1 to the count.
  void put_rect_order(const ApplyStep& st) {
    if (v_.order == 0) {
      stop(kTxtOrderZero);
      fail(st, st.focus, st.select);
    } else if (v_.order > field_->fld_Get_rectcnt()) {
      stop(kTxtOrderBeyond);
      fail(st, st.focus, st.select);
    } else {
      view_.MoveRectToOrder(*field_, *rect_, v_.order);
    }
  }

  // A frame whose character count no longer matches its columns gets one
  // character record per column, each with the categories it had.
  void remake_rect_chars(const ApplyStep& st) {
    if (rect_->rect_Get_charcnt() == rect_->rect_Get_cols()) return;
    CTBFMT_CAT* cat = rect_->rect_Get_charfp() ? rect_->rect_Get_charfp()->char_Get_Catp() : field_->fld_Get_Catp();
    const uint32_t flags = cat->cat_Get_catflg();
    std::string chars(cat->cat_Get_catslctlen() + 2, '\0');
    cat->cat_Get_catslctchr(reinterpret_cast<unsigned char*>(chars.data()));
    chars.resize(std::strlen(chars.c_str()));
    rect_->rect_char_ALL_delete();
    for (uint32_t i = 0; i < rect_->rect_Get_cols() && !failed_; ++i)
      if (int32_t rc = rect_->rect_char_creat(flags, chars.c_str(), nullptr, nullptr)) refuse(st, rc, chars);
  }

  // A new name that other fields' data-check sentences use (they name the
  // old one): the operator may switch those checks off once, and the pass
  // starts again; declined, the name stays refused.
  void ask_rename(const ApplyStep& st) {
    if (field_->fld_Chk_rename(v_.name.c_str()) != 1) return;
    const int32_t rc = field_->fld_Chk_postchk(0);
    if (rc == 0) return;
    const uint32_t c = static_cast<uint32_t>(rc);
    const bool question = (GetMessageFlags(c, 1) & kMsgNoQuestion) == 0;
    int answer = 0;
    g_ErrBlock.code = c;
    g_ErrBlock.subcode = st.subcode;
    g_ErrBlock.table = 1;
    ReportError(c, kLocApply, &g_ErrBlock, 8, CTBFMT_HEAD::head_Get_errmsg(rc), 1, &answer, question ? 1 : 0, 1);
    if (!question || answer != IDYES || renamed_once_) {
      fail(st, st.focus, st.select);
      return;
    }
    checks_.note(view_.m_Head);
    if (int32_t off = field_->fld_Put_postchk_MUKO(0)) {
      model_refused(off, 0x49, v_.name);
      fail(st, st.focus, st.select);
      return;
    }
    renamed_once_ = true;
    again_ = true;
  }

  // The category step reports its own refusal; its result names the box
  // the sheet comes back to.
  void put_categories(const ApplyStep& st) {
    const int rc = view_.ApplyCategories(*field_, rect_no_ ? rect_ : nullptr, set_, keep_, limit_, attr_, type_,
                                         font_, kept_font_);
    if (rc == 0) return;
    struct Target {
      int result;
      uint32_t focus, select;
    };
    static constexpr Target kHand[] = {{1, IDC_HAND_NUM, 0}, {2, 0, IDC_HAND_LIMIT}, {4, IDC_HAND_FREE, 0}};
    static constexpr Target kType[] = {{1, IDC_TYPE_NUM, 0},  {2, 0, IDC_TYPE_LIMIT}, {3, 0, IDC_TYPE_FONT},
                                       {4, 0, IDC_TYPE_FONT}, {5, 0, IDC_TYPE_FONT}};
    static constexpr Target kJpn[] = {{1, IDC_JPN_NUM, 0}, {4, IDC_JPN_FREE, 0}};
    std::span<const Target> targets = kind_ == kPropHandAnk   ? std::span<const Target>(kHand)
                                      : kind_ == kPropTypeAnk ? std::span<const Target>(kType)
                                                              : std::span<const Target>(kJpn);
    uint32_t f = 0, sel = 0;
    for (const Target& t : targets)
      if (t.result == rc) f = t.focus, sel = t.select;
    fail(st, f, sel);
  }

  // The sheet-ID bit of the field's ID word. Switching it off resets the
  // sheet ID; the restoring pass writes the word unchecked.
  void put_form_id(const ApplyStep& st) {
    const uint16_t id = field_->fld_Get_id();
    const uint16_t word = static_cast<uint16_t>((id & ~1u) | (v_.id_field == 1 ? 1u : 0u));
    if ((id & 1) && !(word & 1)) {
      field_->fld_Rst_sid();
    } else if (!restoring_) {
      if (int32_t rc = field_->fld_Put_id(word)) refuse(st, rc, word);
    } else {
      field_->fld_Put_id(word, 0);
    }
  }

  // A refusal of the certification library with its record as details.
  void cert_refused(const ApplyStep& st, const PPR_CERTINFO& info, int32_t rc, uint16_t subcode) {
    g_ErrBlock.table = 1;
    std::memcpy(g_ErrBlock.details, &info, 32);
    g_ErrBlock.code = static_cast<uint32_t>(rc);
    g_ErrBlock.subcode = subcode;
    ReportError(static_cast<uint32_t>(rc), kLocApply, &g_ErrBlock, 40, CTBFMT_HEAD::head_Get_errmsg(rc), 1, nullptr,
                0, 1);
    fail(st, 0, st.select);
  }

  // The data check: the record made for a first sentence (and removed again
  // when the field is put back), then the sentence checked, compiled and
  // stored. The sub-codes of the chain follow the step's first one.
  void put_data_check(const ApplyStep& st) {
    PPR_CERTINFO info{};
    if (!v_.sentence.empty() && !field_->fld_Get_postcp()) {
      CTBFMT_POST* made = nullptr;
      if (int32_t rc = field_->fld_post_creat("", nullptr, nullptr, nullptr, &made, &info)) {
        cert_refused(st, info, rc, st.subcode);
        return;
      }
      if (!restoring_) created_post_ = true;
    }
    CTBFMT_POST* post = field_->fld_Get_postcp();
    if (!post) return;
    if (restoring_ && created_post_ && v_.sentence.empty()) {
      field_->fld_post_delete();
      return;
    }
    if (!post->post_Chk_rechk(v_.sentence.c_str(), static_cast<uint16_t>(v_.data_check))) return;
    compile_data_check(st, *post, info);
  }

  void compile_data_check(const ApplyStep& st, CTBFMT_POST& post, PPR_CERTINFO& info) {
    const uint16_t sub = st.subcode;
    std::string text = v_.sentence;
    if (int32_t rc = post.post_PreChk_chk(text.data())) {
      model_refused(rc, static_cast<uint16_t>(sub + 1), v_.sentence);
      fail(st, 0, st.select);
      return;
    }
    post.post_Put_chksts(v_.data_check);
    if (int32_t rc = post.post_Chk_chk(text.c_str(), &info)) {
      std::vector<char> message(4096, '\0');
      view_.m_Head.head_Get_PPR_Message(rc, message.data(), static_cast<int>(message.size()));
      g_ErrBlock.code = static_cast<uint32_t>(rc);
      g_ErrBlock.subcode = static_cast<uint16_t>(sub + 2);
      g_ErrBlock.table = 2;
      ReportError(static_cast<uint32_t>(rc), kLocApply, &g_ErrBlock, 8, message.data(), 1, nullptr, 0, 2);
      fail(st, 0, st.select);
      return;
    }
    if (info.code != 0) {
      std::vector<char> message(4096, '\0');
      view_.m_Head.head_Get_PPRPT_Message(&info, message.data(), static_cast<int>(message.size()));
      const uint32_t c = static_cast<uint32_t>(info.code);
      g_ErrBlock.code = c;
      g_ErrBlock.subcode = static_cast<uint16_t>(sub + 3);
      g_ErrBlock.table = 2;
      std::memcpy(g_ErrBlock.details, &info, 32);
      ReportError(c, kLocApply, &g_ErrBlock, 40, message.data(), 1, nullptr, 0, 2);
      fail(st, 0, st.select);
      return;
    }
    if (int32_t rc = post.post_Put_chk(text.c_str())) {
      model_refused(rc, static_cast<uint16_t>(sub + 4), v_.sentence);
      fail(st, 0, st.select);
    }
  }

  void put_ident(const ApplyStep& st) {
    std::string ident = v_.ident ? v_.ident_text : std::string();
    if (kind_ == kPropHandJpn && !ident.empty() && !restoring_) {
      // Single-byte characters become their double-byte forms, a
      // sound mark joined to its kana. Putting the field back writes
      // the code as it was stored.
      std::vector<char> wide(2 * ident.size() + 1, '\0');
      cnv_str_by_kind(wide.data(), ident.c_str(), 3);
      ident = wide.data();
    }
    if (int32_t rc = dcvf_->dcvf_Put_ident(ident.c_str())) refuse(st, rc, ident);
  }

  // After a refusal: the categories back from the backup, the data checks
  // a rename switched off back on, and the sheet told where to come back.
  // The restoring pass runs once. False after the backup reported an
  // inconsistency.
  bool put_back() {
    if (has_categories() && !view_.RestoreCategoryBackup(mode_)) return false;
    checks_.restore(view_.m_Head);
    sheet_.m_nFocusId = static_cast<int32_t>(focus_);
    sheet_.m_nSelectId = static_cast<int32_t>(select_);
    sheet_.m_nPage = tab_;
    restoring_ = true;
    return true;
  }

  // One field edited alone: its frame shows whether it has an ident text.
  void note_ident_flag() {
    if (has_categories() && !(mode_ & kModeSeveral) && !(mode_ & kModeReading))
      frame_.m_bIdentField = dcvf_->dcvf_Get_identlen() != 0 ? 1 : 0;
  }

  CSheetwrightView& view_;
  CFieldPropSheet& sheet_;
  const int32_t kind_;
  const uint32_t field_no_, rect_no_;
  const uint16_t mode_;
  CFrameRec& frame_;
  CFrameRec& area_;
  const std::span<const ApplyStep> steps_;
  DataCheckStates checks_;
  bool restoring_ = false, created_post_ = false, renamed_once_ = false;

  // This pass.
  ApplyValues v_;
  CTBFMT_FIELD* field_ = nullptr;
  CTBFMT_RECT* rect_ = nullptr;
  CTBFMT_DCVF* dcvf_ = nullptr;
  uint32_t set_ = 0, keep_ = 0;
  const char* limit_ = nullptr;
  std::string limit_text_;
  uint16_t attr_ = 0, type_ = 0, font_ = 0, kept_font_ = 0;
  uint32_t focus_ = 0, select_ = 0;
  int32_t tab_ = 0;
  bool failed_ = false, again_ = false;
};

}  // namespace

int CSheetwrightView::ApplyToField(int32_t kind, uint32_t field_no, uint32_t rect_no, uint16_t mode,
                                   CFrameRec& frame, CFrameRec& area) {
  return FieldPageApply(*this, kind, field_no, rect_no, mode, frame, area).Run();
}

}  // namespace sheetwright
