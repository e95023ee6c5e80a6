// Saving a definition: the image (new definitions only), the definition
// text and the positioning dictionary are written under their temporary
// names, and only when all three are written does each temporary take its
// final name, so that a failed save leaves the previous files in place.
//
// Index
//   SaveDefinition            the questions, the sheet edges, the mark
//                             information, the three writes and the renames
//                             (location 1840)
//   CheckAndWriteDefinition   the model's checks, the data checks and the
//                             text (1845)
//   AddExclusionRects, RemoveExclusionRects, CheckExclusionAreas
//                             the free-entry fields' non-recognition
//                             rectangles, which exist only during a save
//                             (1906)
//   RectsOverlap, RectsEqual, RectsOverlapInset
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/errreport.h"
#include "Sheetwright/msgbox.h"
#include "outside/MARKSENSE/marksense.h"
#include "templex/msg/tbmsg.h"

namespace sheetwright {

namespace {

constexpr uint32_t kLocSave = 1840;
constexpr uint32_t kLocWriteText = 1845;
constexpr uint32_t kLocExclusion = 1906;
constexpr uint32_t kErrImageWrite = 0xE0002C03u;
constexpr uint32_t kErrDefWrite = 0xE0002C04u;
constexpr uint32_t kErrDictWrite = 0xE0002C05u;
constexpr uint32_t kErrDataChecks = 0xE0002C0Du;
constexpr uint32_t kModelFindings = 0xE0002680u;
constexpr uint32_t kModuleBits = 0x0FFF0000u;
constexpr uint16_t kRectFree = 0x20;
constexpr uint16_t kRectExclusion = 0x400;

constexpr const char* kTxtFramesNotSaved =
    "以下の条件に該当する矩形枠が存在します。この情報は保存されませんが、このまま作業を続けますか?\n\n"
    " 1. ﾌｨｰﾙﾄﾞ作成されていない読取り領域枠が存在する。\n"
    " 2. ﾄﾞﾛｯﾌﾟｱｳﾄｶﾗｰ帳票でｱﾝｶｰﾊﾟﾀｰﾝ枠、照合無視領域枠が存在する。\n"
    " 3. 基準ﾏｰｸ付き帳票以外で、基準ﾏｰｸ枠が存在する。\n"
    " 4. 手書き日本語ﾌｨｰﾙﾄﾞ枠(ﾌﾘｰ記入指定)に重なっていない認識対象外領域枠が存在する。";
constexpr const char* kTxtConfirmSave = "書式定義情報を保存します。よろしいですか?";
constexpr const char* kTxtDataChecks =
    "ﾃﾞｰﾀﾁｪｯｸに誤りがあります。以下の情報を参考に、ﾃﾞｰﾀﾁｪｯｸを設定しているﾌｨｰﾙﾄﾞを見直してください。";
constexpr const char* kTxtOthers = "\nその他...";
constexpr const char* kTxtSwitchOff = "\n\n ﾃﾞｰﾀﾁｪｯｸを無効にしますか？";
constexpr const char* kTxtDefinitionFaults = "書式定義情報に誤りがあります。";
constexpr const char* kTxtShowDetails = "\n\n 詳細情報を表示しますか？";

// The handwritten Japanese field whose operator may write anywhere in its
// rectangles.
bool IsFreeEntryField(const CTBFMT_FIELD& f) { return (f.fld_Get_type() & 1) && (f.fld_Get_attr() & 2); }

CRect RectOf(const CTBFMT_RECT& r) {
  return CRect{r.rect_Get_leftx(), r.rect_Get_lefty(), r.rect_Get_rightx(), r.rect_Get_righty()};
}

// The stored path a temporary or final name stands for: `\` counts as `/`.
std::string PathKey(const std::string& name) {
  std::string key = name;
  for (char& c : key)
    if (c == '\\') c = '/';
  return key;
}

void PutDetailRect(ERR_BLOCK& b, const CRect& r) {
  PutErrDetail32(b, 0, static_cast<uint32_t>(r.left));
  PutErrDetail32(b, 4, static_cast<uint32_t>(r.top));
  PutErrDetail32(b, 8, static_cast<uint32_t>(r.right));
  PutErrDetail32(b, 12, static_cast<uint32_t>(r.bottom));
}

}  // namespace

// ---------------------------------------------------------------------------
// Rectangle tests (dots, inclusive corners).

int RectsOverlap(const CRect& a, const CRect& b) {
  return a.top <= b.bottom && a.bottom >= b.top && a.left <= b.right && a.right >= b.left ? 1 : 0;
}

int RectsEqual(const CRect& a, const CRect& b) { return a == b ? 1 : 0; }

int CSheetwrightView::RectsOverlapInset(const CRect& r, const CRect& s) const {
  const int32_t mx = MmToDotsX(m_app.m_nFreeMargin * 0.1);
  const int32_t my = MmToDotsY(m_app.m_nFreeMargin * 0.1);
  return r.top + my <= s.bottom && r.bottom - my >= s.top && r.left + mx <= s.right && r.right - mx >= s.left
             ? 1
             : 0;
}

// ---------------------------------------------------------------------------
// The non-recognition rectangles of the free-entry fields.

int CSheetwrightView::AddExclusionRects() {
  for (CTBFMT_FIELD* f = m_Head.head_Get_fieldfcp(); f; f = f->fld_Get_np()) {
    if (!IsFreeEntryField(*f)) continue;
    std::vector<CRect> added;
    // Only the rectangles the field had before this pass are free-entry
    // rectangles; the list grows while it is walked.
    std::vector<CRect> own;
    for (CTBFMT_RECT* r = f->fld_Get_rectfp(); r; r = r->rect_Get_np())
      if (r->rect_Get_type() & kRectFree) own.push_back(RectOf(*r));
    auto add = [&](const CRect& s, uint16_t subcode) {
      for (const CRect& a : added)
        if (RectsEqual(a, s)) return 1;
      const RECT_POINT p{s.left, s.top, s.right, s.bottom};
      const int32_t rc = f->fld_rect_creat(&p, kRectExclusion, f->fld_Get_type(), f->fld_Get_attr(), nullptr, nullptr);
      if (rc != 0) {
        PutDetailRect(g_ErrBlock, s);
        PutErrDetail32(g_ErrBlock, 16, kRectExclusion);
        PutErrDetail32(g_ErrBlock, 20, f->fld_Get_attr());
        ReportModelError(rc, subcode, kLocExclusion, 32);
        return 0;
      }
      added.push_back(s);
      return 1;
    };
    for (const CRect& R : own) {
      // The rectangles of other fields over this one.
      for (CTBFMT_FIELD* g = m_Head.head_Get_fieldfcp(); g; g = g->fld_Get_np()) {
        if ((g->fld_Get_type() & 4) || g->fld_Get_no() == f->fld_Get_no()) continue;
        const bool free_g = IsFreeEntryField(*g);
        for (CTBFMT_RECT* s = g->fld_Get_rectfp(); s; s = s->rect_Get_np()) {
          if (s->rect_Get_type() & kRectExclusion) continue;
          const CRect S = RectOf(*s);
          // Two free-entry fields may touch at their edges by the margin
          // without taking each other's writing away.
          const bool over = free_g && (s->rect_Get_type() & kRectFree) ? RectsOverlapInset(R, S) : RectsOverlap(R, S);
          if (over && add(S, 1) == 0) return 0;
        }
      }
      // The non-recognition frames over it.
      for (const auto& p : m_PosFrameList)
        if (p->m_nType == FT_EXCLUDE && RectsOverlap(p->m_rcDots, R) && add(p->m_rcDots, 2) == 0) return 0;
    }
  }
  return 1;
}

int CSheetwrightView::RemoveExclusionRects() {
  for (CTBFMT_FIELD* f = m_Head.head_Get_fieldfcp(); f; f = f->fld_Get_np()) {
    if (!IsFreeEntryField(*f)) continue;
    std::vector<uint32_t> numbers;
    for (CTBFMT_RECT* r = f->fld_Get_rectfp(); r; r = r->rect_Get_np())
      if (r->rect_Get_type() & kRectExclusion) numbers.push_back(r->rect_Get_no());
    for (uint32_t no : numbers) {
      if (const int32_t rc = f->fld_rect_delete(no); rc != 0) {
        PutErrDetail32(g_ErrBlock, 0, no);
        ReportModelError(rc, 0, kLocExclusion, 12);
        return 0;
      }
    }
  }
  return 1;
}

int CSheetwrightView::CheckExclusionAreas() const {
  for (const auto& p : m_PosFrameList) {
    if (p->m_nType != FT_EXCLUDE) continue;
    bool covered = false;
    for (CTBFMT_FIELD* f = m_Head.head_Get_fieldfcp(); f && !covered; f = f->fld_Get_np()) {
      if (!IsFreeEntryField(*f)) continue;
      for (CTBFMT_RECT* r = f->fld_Get_rectfp(); r && !covered; r = r->rect_Get_np())
        if ((r->rect_Get_type() & kRectFree) && RectsOverlap(RectOf(*r), p->m_rcDots)) covered = true;
    }
    if (!covered) return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// The definition text.

int CSheetwrightView::CheckAndWriteDefinition(const std::string& temp, const std::string& error_file) {
  // The model's own check and completion before a save.
  if (const int32_t rc = m_Head.head_ChkOrSet_BeforeSave(); rc != 0) {
    ReportModelError(rc, 1, kLocWriteText, 8);
    return 0;
  }
  // A field whose data check is switched off: the model's question.
  if (const int32_t rc = m_Head.head_Chk_MUKOPOST_inquiry(); rc != 0) {
    const uint32_t c = static_cast<uint32_t>(rc);
    const bool question = (GetMessageFlags(c, 1) & kMsgNoQuestion) == 0;
    g_ErrBlock.code = c;
    g_ErrBlock.subcode = 2;
    g_ErrBlock.table = 1;
    int answer = 0;
    ReportError(c, kLocWriteText, &g_ErrBlock, 8, CTBFMT_HEAD::head_Get_errmsg(rc), 1, &answer, question ? 1 : 0, 1);
    if (!question || answer != IDYES) return 0;
  }
  // The data checks of every field.
  PPR_CERTINFO findings[5] = {};
  int count = 0;
  if (const int32_t rc = m_Head.head_ChkOrSet_postchk(findings, 4, 0, &count); rc != 0) {
    char text[4096] = {};
    m_Head.head_Get_PPR_Message(rc, text, sizeof text);
    g_ErrBlock.code = static_cast<uint32_t>(rc);
    g_ErrBlock.subcode = 3;
    ReportError(static_cast<uint32_t>(rc), kLocWriteText, &g_ErrBlock, 8, text);
    return 0;
  }
  // Findings of the data checks are shown, up to three of them, before the
  // text is written.
  if (count != 0) {
    std::string text = kTxtDataChecks;
    text += "\n";
    for (int i = 1; i <= count && i <= 3; ++i) {
      char head[16];
      std::snprintf(head, sizeof head, "\n %d. ", i);
      char finding[4096] = {};
      m_Head.head_Get_PPRPT_Message(&findings[i - 1], finding, sizeof finding);
      text += head;
      text += finding;
    }
    if (count > 3) text += kTxtOthers;
    text += kTxtSwitchOff;
    g_ErrBlock.code = kErrDataChecks;
    g_ErrBlock.subcode = 4;
    int answer = 0;
    ReportError(kErrDataChecks, kLocWriteText, &g_ErrBlock, 8, text.c_str(), 1, &answer, 1);
    if (answer != IDYES) return 0;
    m_Head.head_ChkOrSet_postchk(findings, 1, 1, &count);
  }
  // The definition text goes to the temporary file, its errors to the error
  // list.
  const int32_t rc = m_Head.head_Make_Text(temp.c_str(), error_file.c_str());
  if (rc == 0) return 1;
  const uint32_t c = static_cast<uint32_t>(rc);
  g_ErrBlock.code = c;
  g_ErrBlock.subcode = 5;
  PutErrDetailText(g_ErrBlock, 0, temp.c_str(), 16);
  PutErrDetailText(g_ErrBlock, 16, error_file.c_str(), 16);
  if ((c & ~kModuleBits) == kErrWrite) {
    ReportError(c, kLocWriteText, &g_ErrBlock, 24);
  } else if ((c & ~kModuleBits) == kModelFindings) {
    std::string question = kTxtDefinitionFaults;
    question += kTxtShowDetails;
    MessageBoxRequest box{question, MB_YESNO | MB_ICONQUESTION, 0};
    if (ShowMessageBox(box) == IDYES) StartTextEditor(error_file, true);
    ReportError(c, kLocWriteText, &g_ErrBlock, 24, nullptr, 0);
  } else {
    char text[4096] = {};
    Get_TBFormat_Message(c, text, sizeof text);
    ReportError(c, kLocWriteText, &g_ErrBlock, 24, text);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// The save.

namespace {

// Frames the definition cannot hold (the first question of a save).
bool HasUnsavedFrames(const CSheetwrightView& v) {
  if (v.CheckExclusionAreas() == 0) return true;
  int free_areas = 0;
  for (const auto& a : v.m_ReadAreaList)
    if (a->m_nUsedBy == 0) ++free_areas;
  if (free_areas != static_cast<int>(v.m_PosFrameList.size())) return true;
  const CTBFMT_FSHT* fsht = v.m_Head.head_Get_fshtcp();
  const uint16_t id = fsht ? fsht->fsht_Get_idrcg() : 1;
  const uint16_t page = fsht ? fsht->fsht_Get_pagercg() : 1;
  const bool printed = (id & 1) || (page & 1);
  const bool marks = (id & 4) || (page & 4);
  for (const auto& p : v.m_PosFrameList) {
    const bool anchor = p->m_nType == FT_PREPRINT || p->m_nType == FT_POSMARK || p->m_nType == FT_IGNORE;
    if ((anchor && !printed) || (p->m_nType == FT_BASEMARK && !marks)) return true;
  }
  return false;
}

}  // namespace

uint32_t CSheetwrightView::TemporaryNamesMeet() const {
  // One temporary serving two names, or a name that is its own temporary,
  // would let one write destroy another file before the renames.
  const std::string names[6] = {PathKey(m_app.m_pszImageName), PathKey(m_app.m_pszDefName),
                                PathKey(m_app.m_pszDictName),  PathKey(m_app.m_pszImageTemp),
                                PathKey(m_app.m_pszDefTemp),   PathKey(m_app.m_pszDictTemp)};
  const uint32_t codes[3] = {kErrImageWrite, kErrDefWrite, kErrDictWrite};
  for (int i = 0; i < 6; ++i)
    for (int j = i + 1; j < 6; ++j)
      if (names[i] == names[j]) return codes[j % 3];
  return 0;
}

namespace {

// A new definition brings its image, as edited at start: 0, or the code to
// report (its details set).
uint32_t SaveNewImage(CSheetwrightView& v) {
  if (v.m_app.m_bExisting != 0) return 0;
  const int result = static_cast<int>(v.m_pFileSteps->SaveImage(v.m_Image, v.m_app.m_pszImageTemp));
  if (result == 0) return 0;
  const uint32_t status = *v.m_Image.GetLibStatus();
  g_ErrBlock.code = result == -6 && (status >> 16) == 21 ? kErrNoMemory : kErrImageWrite;
  g_ErrBlock.subcode = 1;
  PutErrDetail32(g_ErrBlock, 0, status);
  PutErrDetail32(g_ErrBlock, 4, static_cast<uint32_t>(result));
  return g_ErrBlock.code;
}

// A form with mark fields gets the blank form's mark information, measured
// around its anchors, before the text is written: 0, or the code to report.
uint32_t PutMarkInformation(CSheetwrightView& v) {
  bool has_mark = false;
  for (const auto& f : v.m_FieldList)
    if (f->m_nType == FT_MARK) has_mark = true;
  if (!has_mark) return 0;
  std::vector<MRK_RECT> anchors;
  try {
    anchors.reserve(v.m_PosFrameList.size());
  } catch (const std::bad_alloc&) {
    g_ErrBlock.code = kErrNoMemory;
    g_ErrBlock.subcode = 2;
    PutErrDetail32(g_ErrBlock, 0, static_cast<uint32_t>(v.m_PosFrameList.size() * sizeof(MRK_RECT)));
    return kErrNoMemory;
  }
  for (const auto& p : v.m_PosFrameList)
    if (p->m_nType == FT_PREPRINT || p->m_nType == FT_POSMARK || p->m_nType == FT_IGNORE)
      anchors.push_back(MRK_RECT{p->m_rcDots.left, p->m_rcDots.top, p->m_rcDots.right, p->m_rcDots.bottom});
  ImageControl& image = v.m_Image;
  Vesk_Mark_InfMk(&v.m_Head, image.GetWorkBits(), image.GetWorkLineBytes(), image.GetDpiX(), image.GetDpiY(),
                  anchors.data(), static_cast<int32_t>(anchors.size()));
  return 0;
}

// Each temporary is renamed over its final name in one step, so a failed
// rename leaves the previous file where it was; the others are still
// renamed. 0, or the code of the last failure to report.
uint32_t RenameTemporaries(CSheetwrightView& v) {
  const CSheetwrightApp& app = v.m_app;
  uint32_t failed = 0;
  int error = 0;
  auto rename = [&](const std::string& from, const std::string& to, uint32_t code) {
    int e = 0;
    if (v.m_pFileSteps->RenameOver(from, to, &e) != 0) {
      failed = code;
      error = e;
    }
  };
  if (app.m_bExisting == 0) rename(app.m_pszImageTemp, app.m_pszImageName, kErrImageWrite);
  rename(app.m_pszDefTemp, app.m_pszDefName, kErrDefWrite);
  rename(app.m_pszDictTemp, app.m_pszDictName, kErrDictWrite);
  if (failed == 0) return 0;
  g_ErrBlock.code = failed;
  g_ErrBlock.subcode = 3;
  PutErrDetail32(g_ErrBlock, 0, static_cast<uint32_t>(error));
  PutErrDetail32(g_ErrBlock, 4, failed);
  return failed;
}

}  // namespace

int CSheetwrightView::SaveDefinition(int direct) {
  // Frames the definition cannot hold are named first; otherwise a save
  // the operator did not ask for directly is confirmed.
  if (HasUnsavedFrames(*this)) {
    MessageBoxRequest q{kTxtFramesNotSaved, MB_YESNO | MB_ICONQUESTION, 0};
    if (ShowMessageBox(q) == IDNO) return 0;
  } else if (direct == 0) {
    MessageBoxRequest q{kTxtConfirmSave, MB_YESNO | MB_ICONQUESTION, 0};
    if (ShowMessageBox(q) == IDNO) return 0;
  }
  if (const uint32_t code = TemporaryNamesMeet(); code != 0) {
    g_ErrBlock.code = code;
    g_ErrBlock.subcode = 3;
    ReportError(code, kLocSave, &g_ErrBlock, 24);
    return 0;
  }
  // The wait dialog covers the writing; every answer below closes it.
  m_host.BeginWaitCursor();
  m_host.ShowWaitDialog();
  auto finish = [this](int result) {
    m_host.CloseWaitDialog();
    m_host.EndWaitCursor();
    m_host.Repaint(CRect{});
    return result;
  };
  auto fail = [&finish](uint32_t code) {
    finish(0);
    ReportError(code, kLocSave, &g_ErrBlock, 24);
    return 0;
  };
  // What a failed save left behind.
  m_pFileSteps->DeleteFileIfAny(m_app.m_pszImageTemp);
  m_pFileSteps->DeleteFileIfAny(m_app.m_pszDefTemp);
  m_pFileSteps->DeleteFileIfAny(m_app.m_pszDictTemp);
  // The sheet's edges and marks, and the extraction values they give.
  if (DetectSheetEdges() == 0) return finish(0);
  LoadExtractionParameters();
  if (const uint32_t code = SaveNewImage(*this)) return fail(code);
  if (const uint32_t code = PutMarkInformation(*this)) return fail(code);
  // The exclusion areas go into the definition only while its text is
  // checked and written, and come out again whatever happens.
  if (AddExclusionRects() == 0) {
    RemoveExclusionRects();
    return finish(0);
  }
  if (CheckAndWriteDefinition(m_app.m_pszDefTemp, m_app.m_pszErrorFile) == 0) {
    RemoveExclusionRects();
    return finish(0);
  }
  if (RemoveExclusionRects() == 0) return finish(0);
  // The positioning dictionary, last of the temporaries.
  if (WritePositioningDictionary(m_app.m_pszDictTemp) == 0) return finish(0);
  if (const uint32_t code = RenameTemporaries(*this)) return fail(code);
  // Saved: the definition no longer differs from its files.
  m_app.m_bNotSaved = 0;
  m_app.m_bModified = 0;
  return finish(1);
}

uint32_t FileSteps::SaveImage(ImageControl& image, const std::string& path) {
  return static_cast<uint32_t>(image.SaveImageFile(path.c_str()));
}

int CSheetwrightView::OnFileSave(int direct) {
  LogLocation(kLocSave);
  EraseSheetFrame();
  const int saved = SaveDefinition(direct);
  DrawSheetFrame();
  return saved;
}

}  // namespace sheetwright
