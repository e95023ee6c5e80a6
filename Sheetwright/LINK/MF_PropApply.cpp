// Writing the field property sheet into the definition after OK: each
// selected field or reading frame in turn, by a step table per kind. A step
// the model refuses puts the field back as it was (a second pass with the
// values the pages were loaded with) and asks the sheet to come back with
// the offending control focused.
//
// Index
//   the gathered values     ApplyValues, gather
//   the step tables         ApplyStep, kHandSteps ... kImageSteps
//   the walk                ApplyFieldPages
//   one field or frame      ApplyToField, MoveRectToOrder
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

ApplyValues gather(const CFieldPropSheet& s, int32_t kind, bool loaded) {
  ApplyValues v;
  switch (kind) {
    case kPropHandAnk: {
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
      break;
    }
    case kPropTypeAnk: {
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
      break;
    }
    case kPropHandJpn: {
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
      break;
    }
    case kPropMark: {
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
      break;
    }
    case kPropImage: {
      const CImgPropPage1& p = s.m_ImgPage1;
      if (loaded) {
        v.name = p.m_strOrgName, v.order = p.m_nOrgOrder, v.erase = p.m_nOrgErase;
        v.option = s.m_ImgPage2.m_strOrgOption;
      } else {
        v.name = p.m_strName, v.order = p.m_nOrder, v.erase = p.m_nErase;
        v.option = s.m_ImgPage2.m_strOption;
      }
      break;
    }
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
  // 1.
  const int32_t kind = m_PropSheet.GetKind();
  const uint16_t mode = m_PropSheet.GetMode();
  auto fatal = [&](uint16_t subcode) {
    inconsistent(subcode);
    return 0;
  };
  // 2.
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
  // 3.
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
  // 4. The labels show names and output places; the view paints them from
  // the model.
  if (m_bShowFieldInfo == 1) EraseFrames(FL_FIELD);
  // 5.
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

int CSheetwrightView::ApplyToField(int32_t kind, uint32_t field_no, uint32_t rect_no, uint16_t mode,
                                   CFrameRec& frame, CFrameRec& area) {
  CFieldPropSheet& s = m_PropSheet;
  const std::span<const ApplyStep> steps = steps_of(kind);
  DataCheckStates checks;
  bool restoring = false;
  bool created_post = false;
  bool renamed_once = false;

  for (;;) {
    // 1.
    const ApplyValues v = gather(s, kind, restoring);
    // 2.
    if (field_no == 0) return inconsistent(1);
    CTBFMT_FIELD* field = m_Head.head_field_searchNO(field_no);
    if (!field) {
      PutErrDetail32(g_ErrBlock, 0, field_no);
      return inconsistent(2);
    }
    CTBFMT_RECT* rect = rect_no ? field->fld_rect_searchNO(rect_no) : field->fld_Get_rectfp();
    if (rect_no && !rect) {
      PutErrDetail32(g_ErrBlock, 0, rect_no);
      return inconsistent(3);
    }
    if (!field->fld_Get_dcvfcp()) field->fld_dcvf_creat();
    CTBFMT_DCVF& dcvf = *field->fld_Get_dcvfcp();
    const uint16_t cur_attr = field->fld_Get_attr();
    const uint16_t cur_type = rect ? rect->rect_Get_type() : 0;

    // 3. What the categories write.
    uint32_t set = 0, keep = 0;
    const char* limit = nullptr;
    uint16_t attr = 0, type = 0, font = 0, kept_font = 0;
    const uint32_t sym_bits = kind == kPropTypeAnk ? ((m_app.m_nTanksFontEdit & 1) ? 3u : 1u) : 3u;
    auto class_boxes = [&] {
      box_bits(v.num, 4, set, keep);
      box_bits(v.alpha, 8, set, keep);
      box_bits(v.kana, 0x10, set, keep);
      if (v.sym == 1) set |= sym_bits;
      if (v.sym == 2) keep |= 3;
      if (kind == kPropHandJpn) box_bits(v.hira, 0x20, set, keep);
    };
    switch (kind) {
      case kPropHandAnk:
        class_boxes();
        attr = cur_attr;
        if (v.free != 2) type = static_cast<uint16_t>((cur_type & ~3u) | (v.free == 1 ? 2u : 1u));
        break;
      case kPropTypeAnk:
        class_boxes();
        kept_font = 6;
        if (!v.font.empty()) {
          attr = static_cast<uint16_t>(cur_attr & ~0x3Cu);
          type = static_cast<uint16_t>(cur_type & ~0x10Cu);
          const FontRow* row = nullptr;
          for (const FontRow& f : kFonts)
            if (v.font == f.text) row = &f;
          if (row) {
            attr |= row->attr;
            type |= row->type;
            font = row->font;
            kept_font = row->keeps_font ? 6 : 0;
          } else {
            attr = cur_attr;
            type = cur_type;
          }
        }
        break;
      case kPropHandJpn:
        if (v.cat_limit == 1) {
          for (const JpnLimitRow& r : kJpnLimits)
            if (v.jpn_limit == r.text) set = r.bits;
        } else if (v.cat_limit == 0 && v.kanji == 1) {
          set = 0x8000;
        } else if (v.cat_limit == 0 && v.kanji == 0) {
          class_boxes();
        }
        if (v.kanji == 2) keep = 0x803F;
        if (v.cat_limit == 2) keep = 0x188F3F;
        attr = cur_attr;
        if (v.free != 2) type = static_cast<uint16_t>((cur_type & ~0x30u) | (v.free == 1 ? 0x20u : 0x10u));
        break;
      default: break;
    }
    std::string limit_text;
    if (kind == kPropHandAnk || kind == kPropTypeAnk) {
      if (v.cat_limit == 1) limit_text = v.limit_text;
      if (v.cat_limit != 2) limit = limit_text.c_str();
    }

    // 4. The steps; a failing one leaves its control and tab here.
    uint32_t focus = 0, select = 0;
    int32_t tab = 0;
    bool failed = false, again = false;
    auto fail = [&](const ApplyStep& st, uint32_t f, uint32_t sel) {
      failed = true;
      focus = f;
      select = sel;
      tab = st.tab;
    };
    for (const ApplyStep& st : steps) {
      if (!step_runs(st.runs, mode, *field)) continue;
      // The backup already put the categories, attributes, types and
      // character records back as they were: writing the loaded boxes again,
      // or making records for a frame that had none, could only disturb them.
      if (restoring && (st.call == Call::kCategories || st.call == Call::kRectChars)) continue;
      // Putting the loaded name back asks nothing: the question was about
      // the operator's name.
      if (restoring && st.call == Call::kRename) continue;
      auto refuse = [&](int32_t rc, auto detail) {
        model_refused(rc, st.subcode, detail);
        fail(st, st.focus, st.select);
      };
      switch (st.call) {
        case Call::kRectCols:
          if (int32_t rc = rect->rect_Put_cols(static_cast<uint16_t>(v.cols))) refuse(rc, v.cols);
          break;
        case Call::kRectOrder:
          if (v.order == 0) {
            stop(kTxtOrderZero);
            fail(st, st.focus, st.select);
          } else if (v.order > field->fld_Get_rectcnt()) {
            stop(kTxtOrderBeyond);
            fail(st, st.focus, st.select);
          } else {
            MoveRectToOrder(*field, *rect, v.order);
          }
          break;
        case Call::kRectChars: {
          if (rect->rect_Get_charcnt() == rect->rect_Get_cols()) break;
          CTBFMT_CAT* cat = rect->rect_Get_charfp() ? rect->rect_Get_charfp()->char_Get_Catp() : field->fld_Get_Catp();
          const uint32_t flags = cat->cat_Get_catflg();
          std::string chars(cat->cat_Get_catslctlen() + 2, '\0');
          cat->cat_Get_catslctchr(reinterpret_cast<unsigned char*>(chars.data()));
          chars.resize(std::strlen(chars.c_str()));
          rect->rect_char_ALL_delete();
          for (uint32_t i = 0; i < rect->rect_Get_cols() && !failed; ++i)
            if (int32_t rc = rect->rect_char_creat(flags, chars.c_str(), nullptr, nullptr)) refuse(rc, chars);
          break;
        }
        case Call::kCheckName:
          if (int32_t rc = field->fld_Chk_name(v.name.c_str())) refuse(rc, v.name);
          break;
        case Call::kRename: {
          if (field->fld_Chk_rename(v.name.c_str()) != 1) break;
          const int32_t rc = field->fld_Chk_postchk(0);
          if (rc == 0) break;
          // Data-check sentences use the old name.
          const uint32_t c = static_cast<uint32_t>(rc);
          const bool question = (GetMessageFlags(c, 1) & kMsgNoQuestion) == 0;
          int answer = 0;
          g_ErrBlock.code = c;
          g_ErrBlock.subcode = st.subcode;
          g_ErrBlock.table = 1;
          ReportError(c, kLocApply, &g_ErrBlock, 8, CTBFMT_HEAD::head_Get_errmsg(rc), 1, &answer, question ? 1 : 0,
                      1);
          if (!question || answer != IDYES || renamed_once) {
            fail(st, st.focus, st.select);
            break;
          }
          checks.note(m_Head);
          if (int32_t off = field->fld_Put_postchk_MUKO(0)) {
            model_refused(off, 0x49, v.name);
            fail(st, st.focus, st.select);
            break;
          }
          renamed_once = true;
          again = true;
          break;
        }
        case Call::kPutName:
        case Call::kPutNameOnly:
          if (int32_t rc = field->fld_Put_name(v.name.c_str()))
            refuse(rc, v.name);
          else
            frame.m_strName = v.name;
          break;
        case Call::kFieldCols:
          if (rect)
            if (int32_t rc = rect->rect_Put_cols(static_cast<uint16_t>(v.cols))) refuse(rc, v.cols);
          break;
        case Call::kReseq:
          if (int32_t rc = m_Head.head_field_reseq(field, v.order))
            refuse(rc, v.order);
          else
            RefreshFrameOrder();
          break;
        case Call::kKey:
          if (int32_t rc = dcvf.dcvf_Put_key(v.keyword))
            refuse(rc, static_cast<uint32_t>(v.keyword));
          else
            frame.m_bKeyField = static_cast<uint32_t>(v.keyword);
          break;
        case Call::kOption:
          if (int32_t rc = field->fld_Put_opt(v.option.c_str())) refuse(rc, v.option);
          break;
        case Call::kCategories: {
          const int rc = ApplyCategories(*field, rect_no ? rect : nullptr, set, keep, limit, attr, type, font,
                                         kept_font);
          if (rc == 0) break;
          // The category step reported the refusal itself.
          struct Target {
            int result;
            uint32_t focus, select;
          };
          static constexpr Target kHand[] = {{1, IDC_HAND_NUM, 0}, {2, 0, IDC_HAND_LIMIT}, {4, IDC_HAND_FREE, 0}};
          static constexpr Target kType[] = {{1, IDC_TYPE_NUM, 0},  {2, 0, IDC_TYPE_LIMIT}, {3, 0, IDC_TYPE_FONT},
                                             {4, 0, IDC_TYPE_FONT}, {5, 0, IDC_TYPE_FONT}};
          static constexpr Target kJpn[] = {{1, IDC_JPN_NUM, 0}, {4, IDC_JPN_FREE, 0}};
          std::span<const Target> targets = kind == kPropHandAnk   ? std::span<const Target>(kHand)
                                            : kind == kPropTypeAnk ? std::span<const Target>(kType)
                                                                   : std::span<const Target>(kJpn);
          uint32_t f = 0, sel = 0;
          for (const Target& t : targets)
            if (t.result == rc) f = t.focus, sel = t.select;
          fail(st, f, sel);
          break;
        }
        case Call::kFormId: {
          const uint16_t id = field->fld_Get_id();
          const uint16_t word = static_cast<uint16_t>((id & ~1u) | (v.id_field == 1 ? 1u : 0u));
          if ((id & 1) && !(word & 1)) {
            field->fld_Rst_sid();
          } else if (!restoring) {
            if (int32_t rc = field->fld_Put_id(word)) refuse(rc, word);
          } else {
            field->fld_Put_id(word, 0);
          }
          break;
        }
        case Call::kDataCheck: {
          // The sub-codes of the chain follow the step's first one.
          const uint16_t sub = st.subcode;
          PPR_CERTINFO info{};
          auto info_refused = [&](int32_t rc, uint16_t subcode) {
            g_ErrBlock.table = 1;
            std::memcpy(g_ErrBlock.details, &info, 32);
            g_ErrBlock.code = static_cast<uint32_t>(rc);
            g_ErrBlock.subcode = subcode;
            ReportError(static_cast<uint32_t>(rc), kLocApply, &g_ErrBlock, 40, CTBFMT_HEAD::head_Get_errmsg(rc), 1,
                        nullptr, 0, 1);
            fail(st, 0, st.select);
          };
          if (!v.sentence.empty() && !field->fld_Get_postcp()) {
            CTBFMT_POST* made = nullptr;
            if (int32_t rc = field->fld_post_creat("", nullptr, nullptr, nullptr, &made, &info)) {
              info_refused(rc, sub);
              break;
            }
            if (!restoring) created_post = true;
          }
          CTBFMT_POST* post = field->fld_Get_postcp();
          if (!post) break;
          // A record this apply made goes again when the field is put back.
          if (restoring && created_post && v.sentence.empty()) {
            field->fld_post_delete();
            break;
          }
          if (!post->post_Chk_rechk(v.sentence.c_str(), static_cast<uint16_t>(v.data_check))) break;
          std::string text = v.sentence;
          if (int32_t rc = post->post_PreChk_chk(text.data())) {
            model_refused(rc, static_cast<uint16_t>(sub + 1), v.sentence);
            fail(st, 0, st.select);
            break;
          }
          post->post_Put_chksts(v.data_check);
          if (int32_t rc = post->post_Chk_chk(text.c_str(), &info)) {
            std::vector<char> message(4096, '\0');
            m_Head.head_Get_PPR_Message(rc, message.data(), static_cast<int>(message.size()));
            g_ErrBlock.code = static_cast<uint32_t>(rc);
            g_ErrBlock.subcode = static_cast<uint16_t>(sub + 2);
            g_ErrBlock.table = 2;
            ReportError(static_cast<uint32_t>(rc), kLocApply, &g_ErrBlock, 8, message.data(), 1, nullptr, 0, 2);
            fail(st, 0, st.select);
            break;
          }
          if (info.code != 0) {
            std::vector<char> message(4096, '\0');
            m_Head.head_Get_PPRPT_Message(&info, message.data(), static_cast<int>(message.size()));
            const uint32_t c = static_cast<uint32_t>(info.code);
            g_ErrBlock.code = c;
            g_ErrBlock.subcode = static_cast<uint16_t>(sub + 3);
            g_ErrBlock.table = 2;
            std::memcpy(g_ErrBlock.details, &info, 32);
            ReportError(c, kLocApply, &g_ErrBlock, 40, message.data(), 1, nullptr, 0, 2);
            fail(st, 0, st.select);
            break;
          }
          if (int32_t rc = post->post_Put_chk(text.c_str())) {
            model_refused(rc, static_cast<uint16_t>(sub + 4), v.sentence);
            fail(st, 0, st.select);
          }
          break;
        }
        case Call::kIdent: {
          std::string ident = v.ident ? v.ident_text : std::string();
          if (kind == kPropHandJpn && !ident.empty() && !restoring) {
            // Single-byte characters become their double-byte forms, a
            // sound mark joined to its kana. Putting the field back writes
            // the code as it was stored.
            std::vector<char> wide(2 * ident.size() + 1, '\0');
            cnv_str_by_kind(wide.data(), ident.c_str(), 3);
            ident = wide.data();
          }
          if (int32_t rc = dcvf.dcvf_Put_ident(ident.c_str())) refuse(rc, ident);
          break;
        }
        case Call::kRectMarkOn:
          if (int32_t rc = rect->rect_Put_markon(v.out_char.c_str())) refuse(rc, v.out_char);
          break;
        case Call::kMarkCnt:
          if (int32_t rc = field->fld_Put_markcnt(static_cast<uint16_t>(v.mark_cnt))) refuse(rc, v.mark_cnt);
          break;
        case Call::kMarkOn:
          if (int32_t rc = field->fld_Put_markon(v.out_char.c_str())) refuse(rc, v.out_char);
          break;
        case Call::kThreshold:
          if (v.no_reject == 1) field->fld_Put_thres(0);
          if (v.no_reject == 0) field->fld_Put_thres(5);
          break;
        case Call::kPreprint:
          if (CTBFMT_RECT* first = field->fld_Get_rectfp()) {
            first->rect_Put_pp(v.erase == 1 ? 1 : 0);
            area.m_nPpElm = v.erase == 1 ? 1 : 0;
          }
          break;
      }
      if (again) break;
      if (failed) {
        // A refusal of the restoring pass was reported; the pass goes on
        // with its next step, and the sheet comes back at its end.
        if (restoring) {
          failed = false;
          continue;
        }
        break;
      }
    }
    if (again) continue;

    if (failed) {
      // 5. The restoring pass runs once.
      if (kind == kPropHandAnk || kind == kPropTypeAnk || kind == kPropHandJpn)
        if (!RestoreCategoryBackup(mode)) return -1;
      checks.restore(m_Head);
      s.m_nFocusId = static_cast<int32_t>(focus);
      s.m_nSelectId = static_cast<int32_t>(select);
      s.m_nPage = tab;
      restoring = true;
      continue;
    }
    // 6.
    if ((kind == kPropHandAnk || kind == kPropTypeAnk || kind == kPropHandJpn) && !(mode & kModeSeveral) &&
        !(mode & kModeReading))
      frame.m_bIdentField = dcvf.dcvf_Get_identlen() != 0 ? 1 : 0;
    if (!restoring) {
      SetModified();
      return 0;
    }
    return 1;
  }
}

}  // namespace sheetwright
