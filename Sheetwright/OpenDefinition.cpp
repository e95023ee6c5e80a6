// Opening the definition: the model is read or made, its names and densities
// checked or re-pointed, its rectangles turned into the editor's frames, and
// the sheet rectangle read from its extraction record.
//
// Index
//   OpenDefinition            the certification library, then a new or an
//                             existing definition (steps 1 to 6)
//   TransferModelToFrames     reading areas, field frames, non-recognition
//                             frames and base-mark frames
//   MarkKnowledgeFields       status bit 0 of the fields knowledge records name
//   LoadExtractionParameters  the sheet rectangle, skew and shifts
//   StartTextEditor           the `Text Editor` program over one file
//
// Every failure is reported at location 1844 (1890 for the frames, 1898 for
// the knowledge marks) and ends the program with exit code 0xFFFFFFFF.
#include <algorithm>
#include <cstring>
#include <limits>

#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/errreport.h"
#include "Sheetwright/msgbox.h"
#include "outside/PROOFRULE/proofrule.h"
#include "platform/bytes.h"
#include "platform/process.h"
#include "templex/msg/tbmsg.h"

namespace sheetwright {

namespace {

constexpr uint32_t kLocOpen = 1844;
constexpr uint32_t kLocFrames = 1890;
constexpr uint32_t kLocKnowledge = 1898;
constexpr uint32_t kErrSizeOver = 0xE0002C08u;
constexpr uint32_t kErrKnowledge = 0xE0002CA4u;
constexpr uint32_t kModelFindings = 0xE0002680u;
constexpr uint32_t kNoMemory = 0xC0000008u;
constexpr uint32_t kModuleBits = 0x0FFF0000u;

constexpr const char* kTxtDefinitionFaults = "書式定義情報に誤りがあります。";
constexpr const char* kTxtShowDetails = "\n\n 詳細情報を表示しますか？";

// The file name and extension of a path, without its folders (`\` counts as
// a separator, as in every stored path).
std::string FilePart(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Equal names regardless of case; Shift-JIS double bytes are compared whole.
bool SameNameNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CTBFMT_HEAD::head_strnicmp(a.c_str(), b.c_str(), a.size()) == 0;
}

void PutDetail16(ERR_BLOCK& b, size_t offset, uint16_t v) {
  b.details[offset] = static_cast<uint8_t>(v);
  b.details[offset + 1] = static_cast<uint8_t>(v >> 8);
}

// Reports a failure with the model's text for its code.
void ReportModel(int32_t code, uint16_t subcode, uint32_t length, uint32_t location = kLocOpen) {
  const uint32_t c = static_cast<uint32_t>(code);
  g_ErrBlock.code = c;
  g_ErrBlock.subcode = subcode;
  g_ErrBlock.table = 1;
  ReportError(c, location, &g_ErrBlock, length, CTBFMT_HEAD::head_Get_errmsg(code), 1, nullptr, 0, 1);
}

// Reports a failure with the editor's own table.
void ReportEditor(uint32_t code, uint16_t subcode, uint32_t length, uint32_t location = kLocOpen) {
  g_ErrBlock.code = code;
  g_ErrBlock.subcode = subcode;
  ReportError(code, location, &g_ErrBlock, length);
}

uint32_t FrameTypeOfField(const CTBFMT_FIELD& f) {
  if (f.fld_Get_type() == 2) return FT_MARK;
  if (f.fld_Get_type() == 4) return FT_IMAG;
  switch (f.fld_Get_attr()) {
    case 2:
      return FT_HJPN;
    case 4:
    case 8:
    case 16:
    case 32:
      return FT_TANK;
    case 256:
      return FT_TJPN;
    default:
      return FT_HANK;
  }
}

CRect RectOf(const CTBFMT_RECT& r) {
  return CRect{r.rect_Get_leftx(), r.rect_Get_lefty(), r.rect_Get_rightx(), r.rect_Get_righty()};
}

}  // namespace

uint32_t CSheetwrightView::StartTextEditor(const std::string& file, bool wait) {
  return plat::start_process(m_app.m_strTextEditor, {file}, wait);
}

namespace {

// The certification library asks the model about fields through these.
bool init_certification(CSheetwrightView& v) {
  const PPR_CALLBACK callbacks[4] = {reinterpret_cast<PPR_CALLBACK>(&CTBFMT_HEAD::PPA_getfield),
                                     reinterpret_cast<PPR_CALLBACK>(&CTBFMT_HEAD::PPA_getlist),
                                     reinterpret_cast<PPR_CALLBACK>(&CTBFMT_HEAD::PPA_getailist), nullptr};
  void* const contexts[3] = {&v.m_Head, &v.m_Head, &v.m_Head};
  if (const int rc = PPR_init(callbacks, contexts); rc != 0) {
    char text[4096] = {};
    v.m_Head.head_Get_PPR_Message(rc, text, sizeof text);
    g_ErrBlock.code = static_cast<uint32_t>(rc);
    g_ErrBlock.subcode = 1;
    for (size_t i = 0; i < 3; ++i)
      PutErrDetail32(g_ErrBlock, i * 4, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(callbacks[i])));
    for (size_t i = 0; i < 3; ++i)
      PutErrDetail32(g_ErrBlock, 16 + i * 4, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(contexts[i])));
    ReportError(static_cast<uint32_t>(rc), kLocOpen, &g_ErrBlock, 40, text);
    return false;
  }
  return true;
}

// What the definition records of its image and dictionary: the file names
// without folders, and the image's resolution.
struct LayoutNames {
  std::string image_part, dict_part;
  uint16_t dpi_x = 0, dpi_y = 0;
};

// A new definition: the current version, this resolution, image and
// dictionary.
bool start_new_definition(CSheetwrightView& v, const LayoutNames& n) {
  const std::string& image_part = n.image_part;
  const std::string& dict_part = n.dict_part;
  const uint16_t dpi_x = n.dpi_x, dpi_y = n.dpi_y;
  if (int32_t rc = v.m_Head.head_Put_ver(3)) {
    PutErrDetail32(g_ErrBlock, 0, 3);
    ReportModel(rc, 2, 24);
    return false;
  }
  if (int32_t rc = v.m_Head.head_Put_dnst(dpi_x, dpi_y)) {
    PutDetail16(g_ErrBlock, 0, dpi_x);
    PutDetail16(g_ErrBlock, 2, dpi_y);
    ReportModel(rc, 3, 24);
    return false;
  }
  if (int32_t rc = v.m_Head.head_model_creat(image_part.c_str())) {
    PutErrDetailText(g_ErrBlock, 0, image_part.c_str(), 32);
    ReportModel(rc, 4, 40);
    return false;
  }
  if (int32_t rc = v.m_Head.head_ftr_creat(dict_part.c_str())) {
    PutErrDetailText(g_ErrBlock, 0, dict_part.c_str(), 32);
    ReportModel(rc, 5, 40);
    return false;
  }
  return true;
}

// An existing definition read into the model. A definition with findings
// leaves its error list on disk, which the operator may read in the text
// editor (which the editor waits for) before the program ends.
bool read_existing_definition(CSheetwrightView& v) {
  if (const int32_t rc = v.m_Head.head_Make_Class(v.m_app.m_pszDefName.c_str(), v.m_app.m_pszErrorFile.c_str())) {
    const uint32_t code = static_cast<uint32_t>(rc);
    g_ErrBlock.code = code;
    g_ErrBlock.subcode = 6;
    PutErrDetailText(g_ErrBlock, 0, v.m_app.m_pszDefName.c_str(), 16);
    PutErrDetailText(g_ErrBlock, 16, v.m_app.m_pszErrorFile.c_str(), 16);
    if ((code & ~kModuleBits) == kNoMemory) {
      ReportError(code, kLocOpen, &g_ErrBlock, 40);
    } else if ((code & ~kModuleBits) == kModelFindings) {
      // The error list is on disk; the operator may read it in the text
      // editor, which the editor waits for. A text editor that cannot
      // start leaves the trace record alone.
      const std::string prompt = std::string(kTxtDefinitionFaults) + kTxtShowDetails;
      MessageBoxRequest ask{prompt, MB_YESNO | MB_ICONQUESTION, 0};
      if (ShowMessageBox(ask) == IDYES)
        v.StartTextEditor(v.m_app.m_pszErrorFile, true);
      ReportError(code, kLocOpen, &g_ErrBlock, 40, nullptr, 0);
    } else {
      char text[4096] = {};
      Get_TBFormat_Message(code, text, sizeof text);
      ReportError(code, kLocOpen, &g_ErrBlock, 40, text);
    }
    return false;
  }
  return true;
}

// The definition is written in the current version; with the layout
// check on, it must name this image and dictionary at this resolution,
// otherwise it takes them.
bool check_or_take_layout(CSheetwrightView& v, const LayoutNames& n) {
  const std::string& image_part = n.image_part;
  const std::string& dict_part = n.dict_part;
  const uint16_t dpi_x = n.dpi_x, dpi_y = n.dpi_y;
  if (int32_t rc = v.m_Head.head_Put_ver(3)) {
    PutErrDetail32(g_ErrBlock, 0, 3);
    ReportModel(rc, 7, 24);
    return false;
  }
  if (v.m_app.m_nLytFileCheck == 1) {
    const CTBFMT_MODEL* model = v.m_Head.head_Get_modelcp();
    const CTBFMT_FTR* ftr = v.m_Head.head_Get_ftrcp();
    const std::string def_image = model ? FilePart(static_cast<const char*>(model->model_Get_constsrc())) : "";
    const std::string def_dict = ftr ? FilePart(static_cast<const char*>(ftr->ftr_Get_constsrc())) : "";
    auto name_fault = [&](uint32_t code, uint16_t subcode, const std::string& ours, const std::string& theirs) {
      PutErrDetailText(g_ErrBlock, 0, ours.c_str(), 16);
      PutErrDetailText(g_ErrBlock, 16, theirs.c_str(), 16);
      ReportEditor(code, subcode, 40);
      return false;
    };
    if (!SameNameNoCase(def_image, image_part)) return name_fault(kErrRead, 8, image_part, def_image);
    if (!SameNameNoCase(def_dict, dict_part)) return name_fault(0xE0002C02u, 9, dict_part, def_dict);
    if (v.m_Head.head_Get_dnstx() != dpi_x) {
      PutDetail16(g_ErrBlock, 0, dpi_x);
      ReportEditor(kErrRead, 10, 24);
      return false;
    }
    if (v.m_Head.head_Get_dnsty() != dpi_y) {
      PutDetail16(g_ErrBlock, 0, dpi_y);
      ReportEditor(kErrRead, 11, 24);
      return false;
    }
  } else {
    if (int32_t rc = v.m_Head.head_Put_dnst(dpi_x, dpi_y)) {
      PutDetail16(g_ErrBlock, 0, dpi_x);
      PutDetail16(g_ErrBlock, 2, dpi_y);
      ReportModel(rc, 12, 24);
      return false;
    }
    CTBFMT_MODEL* model = v.m_Head.head_Get_modelcp();
    if (int32_t rc = model ? model->model_Put_basic(image_part.c_str()) : v.m_Head.head_model_creat(image_part.c_str())) {
      PutErrDetailText(g_ErrBlock, 0, image_part.c_str(), 32);
      ReportModel(rc, 13, 40);
      return false;
    }
    CTBFMT_FTR* ftr = v.m_Head.head_Get_ftrcp();
    if (int32_t rc = ftr ? ftr->ftr_Put_basic(dict_part.c_str()) : v.m_Head.head_ftr_creat(dict_part.c_str())) {
      PutErrDetailText(g_ErrBlock, 0, dict_part.c_str(), 32);
      ReportModel(rc, 14, 40);
      return false;
    }
  }
  return true;
}

}  // namespace

int CSheetwrightView::OpenDefinition() {
  // Every failure has been reported; the program ends.
  auto end = [] {
    RequestExit(0xFFFFFFFFu);
    return 0;
  };
  if (!init_certification(*this)) return end();
  LayoutNames names;
  names.image_part = FilePart(m_app.m_pszImageName);
  names.dict_part = FilePart(m_app.m_pszDictName);
  names.dpi_x = m_Image.GetDpiX();
  names.dpi_y = m_Image.GetDpiY();
  if (m_app.m_bExisting == 0) {
    if (!start_new_definition(*this, names)) return end();
  } else {
    if (!read_existing_definition(*this) || !check_or_take_layout(*this, names)) return end();
    if (TransferModelToFrames() == 0) return 0;
    if (MarkKnowledgeFields() == 0) return 0;
  }
  // The definition's character-recognition part, made once the rest is in
  // place.
  m_Head.head_CMojiRecog_creat();
  return 1;
}

namespace {

// Adds a frame of the dots rectangle, not selected.
CFrameRec* AddUnselectedFrame(CSheetwrightView& v, uint32_t no, const std::string& name, uint32_t seq,
                              uint32_t rect_no, uint32_t used_by, const CRect& r, int list, uint32_t key,
                              uint32_t ident) {
  CFrameRec* f = v.AddFrame(no, name, seq, rect_no, used_by, r.left, r.top, r.right, r.bottom, list, 0, key, ident);
  if (f) f->m_bSelected = 0;
  return f;
}

// Base marks: the three boxes around the marks the extraction record
// holds, 10 dots wider on each side, clamped to the image, each a reading
// area and a positioning frame. 0, or the sub-code of the frame that could
// not be made.
uint16_t AddBaseMarkFrames(CSheetwrightView& v, const CSize& img) {
  const CTBFMT_FSHT* fsht = v.m_Head.head_Get_fshtcp();
  const CTBFMT_EXTR* extr = v.m_Head.head_Get_extrcp();
  if (!fsht || !(fsht->fsht_Get_idrcg() & 4) || !extr) return 0;
  v.m_nCurType = FT_BASEMARK;
  const int32_t x = extr->extr_Get_cnvsx(), y = extr->extr_Get_cnvsy();
  const int32_t w = extr->extr_Get_markw(), h = extr->extr_Get_markh();
  const CRect first{x - 10, y - 10, x + w + 10, y + h + 10};
  const int32_t dx = extr->extr_Get_lrdist() + w, dy = extr->extr_Get_ubdist() + h;
  const CRect boxes[3] = {first,
                          {first.left + dx, first.top, first.right + dx, first.bottom},
                          {first.left, first.top + dy, first.right, first.bottom + dy}};
  for (CRect b : boxes) {
    b.left = std::max(b.left, 0);
    b.top = std::max(b.top, 0);
    b.right = std::min(b.right, img.cx - 1);
    b.bottom = std::min(b.bottom, img.cy - 1);
    if (!AddUnselectedFrame(v, 0, "", 0, 0, 0, b, FL_READAREA, 0, 0)) return 7;
    if (!AddUnselectedFrame(v, 0, "", 0, 0, 0, b, FL_POSITION, 0, 0)) return 8;
  }
  return 0;
}

}  // namespace

int CSheetwrightView::TransferModelToFrames() {
  const CSize img = m_Image.GetImageSize();
  auto no_memory = [](uint16_t subcode) {
    g_ErrBlock.code = kNoMemory;
    g_ErrBlock.subcode = subcode;
    ReportError(kNoMemory, kLocFrames, &g_ErrBlock, 8);
    RequestExit(0xFFFFFFFFu);
    return 0;
  };
  auto add = [&](uint32_t no, const std::string& name, uint32_t seq, uint32_t rect_no, uint32_t used_by,
                 const CRect& r, int list, uint32_t key = 0, uint32_t ident = 0) {
    return AddUnselectedFrame(*this, no, name, seq, rect_no, used_by, r, list, key, ident);
  };
  // A non-recognition rectangle another field (not an image field) holds as
  // its own needs no frame: the save writes it again.
  auto held_elsewhere = [&](const CTBFMT_FIELD* self, const CRect& r) {
    for (const CTBFMT_FIELD* f = m_Head.head_Get_fieldfcp(); f; f = f->fld_Get_np()) {
      if (f == self || (f->fld_Get_type() & 4)) continue;
      for (const CTBFMT_RECT* q = f->fld_Get_rectfp(); q; q = q->rect_Get_np())
        if (RectOf(*q) == r) return true;
    }
    for (const auto& p : m_PosFrameList)
      if (p->m_nType == FT_EXCLUDE && p->m_rcDots == r) return true;
    return false;
  };

  for (CTBFMT_FIELD* f = m_Head.head_Get_fieldfcp(); f; f = f->fld_Get_np()) {
    const uint32_t fno = f->fld_Get_no();
    CRect box{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(), 0, 0};
    for (CTBFMT_RECT* r = f->fld_Get_rectfp(); r;) {
      CTBFMT_RECT* next = r->rect_Get_np();
      const CRect dots = RectOf(*r);
      if (dots.right >= img.cx || dots.bottom >= img.cy) {
        g_ErrBlock.code = kErrSizeOver;
        g_ErrBlock.subcode = 1;
        PutDetail16(g_ErrBlock, 0, static_cast<uint16_t>(dots.top));
        PutDetail16(g_ErrBlock, 2, static_cast<uint16_t>(dots.bottom));
        PutDetail16(g_ErrBlock, 4, static_cast<uint16_t>(dots.left));
        PutDetail16(g_ErrBlock, 6, static_cast<uint16_t>(dots.right));
        PutDetail16(g_ErrBlock, 8, static_cast<uint16_t>(img.cx));
        PutDetail16(g_ErrBlock, 10, static_cast<uint16_t>(img.cy));
        ReportError(kErrSizeOver, kLocFrames, &g_ErrBlock, 24);
        RequestExit(0xFFFFFFFFu);
        return 0;
      }
      if ((r->rect_Get_type() & 0x400) == 0) {
        if (!add(fno, "", 0, r->rect_Get_no(), fno, dots, FL_READAREA)) return no_memory(5);
        box.left = std::min(box.left, dots.left);
        box.top = std::min(box.top, dots.top);
        box.right = std::max(box.right, dots.right);
        box.bottom = std::max(box.bottom, dots.bottom);
      } else {
        // Non-recognition rectangles live as frames until the next save
        // writes them into the model again.
        if (!held_elsewhere(f, dots)) {
          if (!add(0, "", 0, 0, 0, dots, FL_READAREA)) return no_memory(2);
          m_nCurType = FT_EXCLUDE;
          if (!add(0, "", 0, 0, 0, dots, FL_POSITION)) return no_memory(3);
        }
        const uint32_t rno = r->rect_Get_no();
        if (int32_t rc = f->fld_rect_delete(rno)) {
          PutErrDetail32(g_ErrBlock, 0, rno);
          ReportModel(rc, 4, 24, kLocFrames);
          RequestExit(0xFFFFFFFFu);
          return 0;
        }
      }
      r = next;
    }
    if (!f->fld_Get_dcvfcp()) f->fld_dcvf_creat();
    const CTBFMT_DCVF* dcvf = f->fld_Get_dcvfcp();
    m_nCurType = FrameTypeOfField(*f);
    if (!add(fno, static_cast<const char*>(f->fld_Get_constname()), f->fld_Get_seq(), 0, 0, box, FL_FIELD,
             dcvf->dcvf_Get_key(), dcvf->dcvf_Get_identlen() > 0 ? 1u : 0u))
      return no_memory(6);
  }

  if (const uint16_t subcode = AddBaseMarkFrames(*this, img)) return no_memory(subcode);
  return 1;
}

int CSheetwrightView::MarkKnowledgeFields() {
  for (CTBFMT_FIELD* f = m_Head.head_Get_fieldfcp(); f; f = f->fld_Get_np())
    f->fld_Put_sts(static_cast<uint16_t>(f->fld_Get_sts() & ~1u));
  for (const CTBFMT_AI* ai = m_Head.head_Get_aifcp(); ai; ai = ai->ai_Get_np()) {
    uint32_t numbers[3 + 5 + 10 + 3] = {};
    ai->ai_Get_zipno(numbers);
    ai->ai_Get_yomino(numbers + ai->ai_Get_zipFLDcnt());
    ai->ai_Get_knjno(numbers + ai->ai_Get_zipFLDcnt() + ai->ai_Get_yomiFLDcnt());
    const int count = ai->ai_Get_zipFLDcnt() + ai->ai_Get_yomiFLDcnt() + ai->ai_Get_knjFLDcnt();
    for (int i = 0; i < count; ++i) {
      CTBFMT_FIELD* f = m_Head.head_field_searchNO(numbers[i]);
      if (!f) {
        PutErrDetail32(g_ErrBlock, 0, ai->ai_Get_no());
        PutErrDetail32(g_ErrBlock, 4, numbers[i]);
        ReportEditor(kErrKnowledge, 1, 16, kLocKnowledge);
        RequestExit(0xFFFFFFFFu);
        return 0;
      }
      f->fld_Put_sts(static_cast<uint16_t>(f->fld_Get_sts() | 1u));
    }
  }
  return 1;
}

void CSheetwrightView::LoadExtractionParameters() {
  const CTBFMT_FSHT* fsht = m_Head.head_Get_fshtcp();
  const CTBFMT_EXTR* extr = m_Head.head_Get_extrcp();
  const uint16_t method = fsht ? static_cast<uint16_t>(fsht->fsht_Get_idrcg() & 7) : 1;
  const CSize img = m_Image.GetImageSize();
  if (method == 1) {
    m_rcSheet = CRect{0, 0, img.cx - 1, img.cy - 1};
    m_nSkew = 8192;
    m_nShiftX = m_nShiftY = 0;
  } else if ((method == 2 || method == 4) && extr) {
    const int32_t x = extr->extr_Get_cnvsx(), y = extr->extr_Get_cnvsy();
    if (method == 2)
      m_rcSheet = CRect{x, y, x + extr->extr_Get_swdth(), y + extr->extr_Get_shigh()};
    else
      m_rcSheet = CRect{x, y, x + extr->extr_Get_lrdist() + 2 * extr->extr_Get_markw(),
                        y + extr->extr_Get_ubdist() + 2 * extr->extr_Get_markh()};
    m_nSkew = extr->extr_Get_skew();
    m_nShiftX = extr->extr_Get_sx();
    m_nShiftY = extr->extr_Get_sy();
  } else {
    return;
  }
  // The coordinates the status bar shows follow the same origin.
  m_Extr = ExtractionValues{m_nShiftX, m_nShiftY, m_nSkew};
}

}  // namespace sheetwright
