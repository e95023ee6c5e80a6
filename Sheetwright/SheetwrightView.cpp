// The view: construction and end, its settings, and loading the form at
// start.
//
// Index
//   life                 CSheetwrightView(), ~CSheetwrightView, Shutdown, ResetScrollState
//   view settings        LoadViewSettings, SaveViewSettings (the `Make Field`
//                        and `Image Control` values)
//   start-up             OnInitialUpdate, LoadFormAtStart, ReportStartFailure
//   black frame          ApplyBackOut
//   the model's flags    SetModified, CheckNoField
#include "Sheetwright/SheetwrightView.h"

#include <variant>

#include "Sheetwright/errreport.h"
#include "Sheetwright/profile.h"
#include "common/VeskShare/basekit.h"
#include "outside/PROOFRULE/proofrule.h"
#include "platform/memory.h"

namespace sheetwright {

namespace {

constexpr const char* kMakeField = "Make Field";
constexpr const char* kImageSection = "Image Control";

// One `Make Field` value: a profile integer (u32 or u16), a real number
// written "%014.6f", or a text.
using Target = std::variant<uint32_t*, uint16_t*, double*, std::string*>;
struct Setting {
  const char* name;
  Target target;
};

std::vector<Setting> make_field_settings(CSheetwrightView& v) {
  AutoFrameSettings& a = v.m_AutoFrame;
  DefaultFieldSettings& d = v.m_Default;
  return {
      {"Edit Area Change", &v.m_bAreaEdit},
      {"View Read Frame", &v.m_bShowReadArea},
      {"View Field Frame", &v.m_bShowFieldFrame},
      {"View Field Info", &v.m_bShowFieldInfo},
      {"AutoFrame WH Max", &a.whMax},
      {"AutoFrame WH Min", &a.whMin},
      {"AutoFrame HT Max", &a.htMax},
      {"AutoFrame HT Min", &a.htMin},
      {"AutoFrame SetSize", &a.setSize},
      {"AutoFrame SetAuto", &a.setAuto},
      {"AutoFrame SetFld", &a.setFld},
      {"AutoFrame ONE_CHK", &a.oneChk},
      {"AutoFrame FieldCnct", &a.fieldCnct},
      {"AutoFrame CnctWidth", &a.cnctWidth},
      {"AutoFrame FreeCheck", &a.freeCheck},
      {"AutoFrame FreeWidth", &a.freeWidth},
      {"AutoFrame SetRect", &a.setRect},
      {"AutoFrame OneAtr", &a.oneAtr},
      {"AutoFrame BlkAtr", &a.blkAtr},
      {"AutoFrame AllAtr", &a.allAtr},
      {"AutoFrame MarkFld", &a.markFld},
      {"AutoFrame Jyoint", &a.jyoint},
      {"AutoFrame MarkWh", &a.markWh},
      {"Default HandCat", &d.handCat},
      {"Default HandCuttype", &d.handCuttype},
      {"Default StrHJisyu", &d.strHJisyu},
      {"Default TypeCat", &d.typeCat},
      {"Default TypeAttr", &d.typeAttr},
      {"Default TypeCuttype", &d.typeCuttype},
      {"Default TypeWtafont", &d.typeWtafont},
      {"Default StrTJisyu", &d.strTJisyu},
      {"Default JpnCat", &d.jpnCat},
      {"Default JpnInt", &d.jpnInt},
      {"Default JpnCuttype", &d.jpnCuttype},
      {"Default MarkReject", &d.markReject},
      {"Default ImgPre", &d.imgPre},
      {"Default TypeJpn Cat", &d.typeJpnCat},
      {"Default TypeJpn UserDic", &d.typeJpnUserDic},
      {"Default TypeJpn Lang", &d.typeJpnLang},
      {"Default TypeJpn LineForm", &d.typeJpnLineForm},
  };
}

// A failure of the start: its code and the image library's status in the
// error block, then the report.
void ReportStartFailure(CSheetwrightView& v, uint32_t code, uint16_t subcode, int result) {
  g_ErrBlock.code = code;
  g_ErrBlock.subcode = subcode;
  PutErrDetail32(g_ErrBlock, 0, *v.m_Image.GetLibStatus());
  PutErrDetail32(g_ErrBlock, 4, static_cast<uint32_t>(result));
  // The wait box goes before the message box, which would show behind it.
  v.m_host.CloseWaitDialog();
  v.m_host.EndWaitCursor();
  ReportError(code, kLocLoadForm, &g_ErrBlock, 24);
}

}  // namespace

CSheetwrightView::CSheetwrightView(CSheetwrightApp& app, ViewHost& host, ImageLibs& libs)
    : m_app(app), m_host(host), m_Image(libs) {
  InitFrameLists();
  LoadViewSettings();
  ClearUndo();
  InitFieldModelState();
  InitPointerState();
  ResetScrollState();
}

CSheetwrightView::~CSheetwrightView() {
  for (int l = FL_READAREA; l <= FL_EXTRACT; ++l) DeleteAllFrames(l);
  Shutdown();
  if (g_pView == this) g_pView = nullptr;
}

void CSheetwrightView::Shutdown() {
  SaveViewSettings();
  PPR_end();
  vm_free(m_pFeatures);
  m_pFeatures = nullptr;
}

void CSheetwrightView::LoadViewSettings() {
  for (const Setting& s : make_field_settings(*this)) {
    std::visit(
        [&](auto* p) {
          using T = std::remove_pointer_t<decltype(p)>;
          if constexpr (std::is_same_v<T, double>)
            *p = GetProfileDouble(kMakeField, s.name, *p);
          else if constexpr (std::is_same_v<T, std::string>)
            *p = GetProfileString(kMakeField, s.name, *p);
          else
            *p = static_cast<T>(GetProfileInt(kMakeField, s.name, *p));
        },
        s.target);
  }
  m_nGomitori = GetProfileInt(kImageSection, "Gomitori", 0);
  m_nKatamuki = GetProfileInt(kImageSection, "Katamuki", 1);
  m_nFrameOverCheck = GetProfileInt(kImageSection, "FrameOverCheck", 255);
}

void CSheetwrightView::SaveViewSettings() {
  for (const Setting& s : make_field_settings(*this)) {
    std::visit(
        [&](auto* p) {
          using T = std::remove_pointer_t<decltype(p)>;
          if constexpr (std::is_same_v<T, double>)
            WriteProfileDouble(kMakeField, s.name, *p);
          else if constexpr (std::is_same_v<T, std::string>)
            WriteProfileString(kMakeField, s.name, *p);
          else
            WriteProfileInt(kMakeField, s.name, *p);
        },
        s.target);
  }
  WriteProfileInt(kImageSection, "Gomitori", m_nGomitori);
  WriteProfileInt(kImageSection, "Katamuki", m_nKatamuki);
  WriteProfileInt(kImageSection, "FrameOverCheck", m_nFrameOverCheck);
}

void CSheetwrightView::ResetScrollState() {
  m_sizeScroll = CSize{1, 1};
  m_host.SetScrollSizes(m_sizeScroll);
  m_bLoading = 0;
  m_rcSheet = CRect{};
  m_nSkew = 8192;
  m_nShiftX = m_nShiftY = 0;
}

void CSheetwrightView::OnInitialUpdate() { LoadFormAtStart(); }

void CSheetwrightView::LoadFormAtStart() {
  // A repeated first update only draws.
  if (m_Image.GetDispBitmap()) {
    m_Image.Draw([this](const CRect& r) { m_host.Repaint(r); });
    return;
  }
  // The start runs once.
  if (m_bLoading == 1) return;
  m_bLoading = 1;
  // The command line (its failure was reported).
  if (m_app.m_bCmdLineRead == 0 && m_app.ReadCommandLine(m_app.m_CommandArgs) == 0) {
    RequestExit(0xFFFFFFFFu);
    return;
  }
  // The wait dialog covers the image work; each failure below closes it and
  // ends the program with its code.
  m_host.BeginWaitCursor();
  m_host.ShowWaitDialog();
  // The image control's result becomes the editor's code.
  auto image_code = [&](int rc) {
    const bool memory = (*m_Image.GetLibStatus() >> 16) == 21;
    if ((rc == -5 || rc == -8) && memory) return kErrNoMemory;
    if (rc == -4) return kErrNotTwoColour;
    if (rc == -11) return kErrImageSize;
    return kErrRead;
  };
  auto fail = [&](uint32_t code, uint16_t subcode, int rc) {
    if (subcode == 1) {
      const char* what = rc == -4    ? "not a two-colour image"
                         : rc == -11 ? "the image is less than 128 or more than 8192 dots a side"
                                     : "not a BMP or TIFF image the editor can read";
      ReportFileReason(code, kLocLoadForm, m_app.m_pszImageName, FileReadReason(m_app.m_pszImageName, what));
    }
    ReportStartFailure(*this, code, subcode, rc);
    RequestExit(0xFFFFFFFFu);
  };
  // The form's image.
  if (int rc = m_Image.LoadImageFile(m_app.m_pszImageName.c_str())) return fail(image_code(rc), 1, rc);
  // The definition; the open step reported its own failure and asked for
  // the end.
  if (OpenDefinition() == 0) {
    m_host.CloseWaitDialog();
    m_host.EndWaitCursor();
    return;
  }
  // A new definition's image is straightened and cleaned.
  if (m_app.m_bExisting == 0) {
    if (m_nKatamuki == 1)
      if (int rc = m_Image.DeskewImage(m_host.WindowHandle(), m_app.m_nBlackFrame)) return fail(image_code(rc), 2, rc);
    if (m_nGomitori == 1)
      if (int rc = m_Image.DespeckleImage(m_host.WindowHandle())) return fail(image_code(rc), 3, rc);
  }
  // The work copy, its black frame cleared when the settings ask for it.
  if (int rc = m_Image.RemoveBlackFrame(m_app.m_nBlackFrame, m_app.m_nBlackout, [this] { ApplyBackOut(); }))
    return fail(kErrInternalCD0, 4, rc);
  // The display image at the zoom step.
  if (int rc = m_Image.MakeReducedImage(m_host.WindowHandle())) return fail(kErrNoMemory, 5, rc);
  // The scroll area takes the display size, and the page is drawn.
  m_sizeScroll = m_Image.GetDispSize();
  m_host.SetScrollSizes(m_sizeScroll);
  m_Image.Draw([this](const CRect& r) { m_host.Repaint(r); });
  // Their failures are reported and do not stop the start.
  LoadPositioningFeatures();
  RestorePositioningDictionary();
  LoadExtractionParameters();
  m_host.CloseWaitDialog();
  m_host.EndWaitCursor();
  m_bLoading = 0;
}

void CSheetwrightView::ApplyBackOut() {
  uint8_t* bits = m_Image.GetWorkBits();
  if (!bits) return;
  const CSize s = m_Image.GetWorkSize();
  lrf_back_out_main(reinterpret_cast<uint32_t*>(bits), s.cx, s.cy, static_cast<int>(m_Image.GetWorkLineBytes()),
                    static_cast<int>(m_app.m_nDisableLines[0]), static_cast<int>(m_app.m_nDisableLines[1]),
                    static_cast<int>(m_app.m_nDisableLines[2]), static_cast<int>(m_app.m_nDisableLines[3]), 0, 0, 0,
                    0, 0, m_Image.GetDpiX(), m_Image.GetDpiY());
}

void CSheetwrightView::SetModified() {
  if (m_app.m_bModified == 0) m_app.m_bModified = 1;
}

int CSheetwrightView::CheckNoField() {
  for (const auto& f : m_FieldList)
    if (f->m_nNo != 0) return 0;
  return 1;
}

}  // namespace sheetwright
