// Positioning frames made from the selected reading areas: anchor patterns
// (squares of 128 dots centred on their areas, at most 20), ignore areas,
// base marks and non-recognition areas; their registration and change of
// type through the "位置決め情報" dialog, their selection and deletion.
#include <algorithm>
#include <vector>

#include "Sheetwright/PositioningInfo.h"
#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/dialogs.h"
#include "Sheetwright/errreport.h"
#include "Sheetwright/msgbox.h"

namespace sheetwright {

namespace {

constexpr const char* kTxtTooManyAnchors = "ｱﾝｶｰﾊﾟﾀｰﾝは20個以上定義できません。";
constexpr int32_t kAnchorDots = 128;

}  // namespace

int CSheetwrightView::CountAnchorPatterns() const {
  int n = 0;
  for (const auto& p : m_PosFrameList) n += p->m_nType == FT_PREPRINT || p->m_nType == FT_POSMARK;
  return n;
}

namespace {

bool IsAnchorType(uint32_t type) { return type == FT_PREPRINT || type == FT_POSMARK; }

void RefuseAnchor() {
  MessageBoxRequest r{kTxtTooManyAnchors, MB_OK | MB_ICONSTOP, 0};
  ShowMessageBox(r);
}

CRect Grown(const CRect& v) { return CRect{v.left - 1, v.top - 1, v.right + 1, v.bottom + 1}; }

}  // namespace

uint32_t PositioningTypeOfKind(int kind) {
  switch (kind) {
    case 0: return FT_PREPRINT;
    case 1: return FT_POSMARK;
    case 2: return FT_BASEMARK;
    case 3: return FT_IGNORE;
    default: return 0;
  }
}

int PositioningKindOfType(uint32_t type) {
  switch (type) {
    case FT_PREPRINT: return 0;
    case FT_POSMARK: return 1;
    case FT_BASEMARK: return 2;
    case FT_IGNORE: return 3;
    default: return -1;
  }
}

const PositioningTexts& PositioningText() {
  static const PositioningTexts t{"位置決め情報", "ｱﾝｶｰﾊﾟﾀｰﾝ", "ﾌﾟﾚ印刷(&P)", "位置決め用ﾏｰｸ(&M)", "属  性",
                                  "基準ﾏｰｸ(&N)",  "照合無視領域(&C)", "OK", "ｷｬﾝｾﾙ", "ﾍﾙﾌﾟ"};
  return t;
}

bool CSheetwrightView::MakePositioningFrame(CFrameRec& a, int anchors_besides) {
  const uint32_t type = m_nCurType;
  CRect frame = a.m_rcView;
  if (IsAnchorType(type)) {
    if (anchors_besides >= static_cast<int>(kMaxAnchorPatterns)) {
      RefuseAnchor();
      return false;
    }
    const int32_t z = std::max<int32_t>(1, m_Image.GetZoomDivisor());
    const CSize size = m_Image.GetImageSize();
    const int32_t w = (size.cx - 1) / z, h = (size.cy - 1) / z;
    const int32_t s = kAnchorDots / z;
    const CRect& v = a.m_rcView;
    frame.left = v.left + (v.right - v.left) / 2 - s / 2;
    frame.top = v.top + (v.bottom - v.top) / 2 - s / 2;
    frame.right = frame.left + s;
    frame.bottom = frame.top + s;
    if (frame.left <= 0) frame.left = 0, frame.right = s;
    if (frame.top <= 0) frame.top = 0, frame.bottom = s;
    if (frame.right >= w) frame.left = w - s - 3, frame.right = w - 3;
    if (frame.bottom >= h) frame.top = h - s - 3, frame.bottom = h - 3;
    EraseFrameOutline(a.m_rcView);
    a.m_rcView = frame;
    SetDotsFromView(a);
  }
  a.m_bSelected = 0;
  m_host.Repaint(Grown(a.m_rcView));
  if (CFrameRec* p = AddFrame(0, "", 0, 0, 0, frame.left, frame.top, frame.right, frame.bottom, FL_POSITION, 1, 0, 0))
    m_host.Repaint(Grown(p->m_rcView));
  ShowSelectedCoords(FL_POSITION);
  return true;
}

void CSheetwrightView::MakePositioningFrames() {
  for (auto& a : m_ReadAreaList) {
    if (a->m_bSelected != 1) continue;
    // Areas not reached stay selected.
    if (!MakePositioningFrame(*a, CountAnchorPatterns())) break;
  }
  m_bButtonDown = 0;
  SetModified();
}

void CSheetwrightView::RegisterPositioning() {
  POSITIONING_REC rec;
  for (;;) {
    if (RunDialog(IDD_POSITIONING, rec) != IDOK) return;
    const uint32_t type = PositioningTypeOfKind(rec.m_nKind);
    if (type == 0) return;
    m_nCurType = type;
    if (IsAnchorType(type) && CountAnchorPatterns() >= static_cast<int>(kMaxAnchorPatterns)) {
      RefuseAnchor();
      continue;
    }
    break;
  }
  MakePositioningFrames();
}

void CSheetwrightView::ShowPositioningInfo() {
  // The type of the selection; 0 for none, -1 for several.
  int64_t shown = 0;
  for (const auto& p : m_PosFrameList) {
    if (p->m_bSelected != 1) continue;
    if (shown == 0) {
      shown = p->m_nType;
    } else if (shown != p->m_nType) {
      shown = -1;
      break;
    }
  }
  if (shown == 0) return;
  // 2-4.
  POSITIONING_REC rec;
  rec.m_nKind = shown < 0 ? -1 : PositioningKindOfType(static_cast<uint32_t>(shown));
  uint32_t type = 0;
  for (;;) {
    if (RunDialog(IDD_POSITIONING, rec) != IDOK) return;
    type = PositioningTypeOfKind(rec.m_nKind);
    if (type == 0) return;
    if ((shown == FT_BASEMARK || shown == FT_IGNORE) && IsAnchorType(type) &&
        CountAnchorPatterns() >= static_cast<int>(kMaxAnchorPatterns)) {
      RefuseAnchor();
      continue;
    }
    break;
  }
  // The chosen type is the current type of new frames.
  m_nCurType = type;
  // Each selected frame is remade from the free area it was made
  // from; frames without one stay. A frame goes only when its replacement
  // can be made, so the anchor limit never loses a frame: the limit counts
  // the anchors present besides the frames being replaced.
  struct Remake {
    CFrameRec* area;
    std::vector<CFrameRec*> frames;
  };
  std::vector<Remake> remakes;
  for (const auto& p : m_PosFrameList) {
    if (p->m_bSelected != 1) continue;
    CFrameRec* area = nullptr;
    for (const auto& r : m_ReadAreaList)
      if (r->m_nUsedBy == 0 && r->m_rcView == p->m_rcView) {
        area = r.get();
        break;
      }
    if (!area) continue;
    auto it = std::find_if(remakes.begin(), remakes.end(), [&](const Remake& m) { return m.area == area; });
    if (it == remakes.end()) it = remakes.insert(remakes.end(), Remake{area, {}});
    it->frames.push_back(p.get());
  }
  for (const Remake& m : remakes) {
    int replaced_anchors = 0;
    for (const CFrameRec* p : m.frames) replaced_anchors += IsAnchorType(p->m_nType);
    if (IsAnchorType(type) && CountAnchorPatterns() - replaced_anchors >= static_cast<int>(kMaxAnchorPatterns)) {
      RefuseAnchor();
      m_bButtonDown = 0;
      SetModified();
      return;
    }
    for (CFrameRec* p : m.frames) {
      EraseFrameOutline(m.area->m_rcView);
      if (m_pHitFrame == p) m_pHitFrame = nullptr;
      m_PosFrameList.remove_if([p](const std::unique_ptr<CFrameRec>& f) { return f.get() == p; });
    }
    m.area->m_bSelected = 1;
    MakePositioningFrame(*m.area, CountAnchorPatterns());
  }
  // Areas selected before the command become frames of the type too.
  MakePositioningFrames();
}

int CSheetwrightView::SelectPositioningFrame(const CRect& view, uint32_t type) {
  if (m_bShowFieldFrame == 0) return 1;
  if (m_PosFrameList.empty()) return 0;
  if (m_bAddToSelection == 0) DeselectFrames(FL_POSITION);
  bool hit = false;
  for (auto& f : m_PosFrameList) {
    if (f->m_rcView == view) {
      f->m_bSelected = 1;
      m_bAddToSelection = 0;
      hit = true;
    }
    // Non-recognition areas and the other positioning frames are never
    // selected together.
    if ((type == FT_EXCLUDE) != (f->m_nType == FT_EXCLUDE) && f->m_bSelected == 1) {
      f->m_bSelected = 0;
      m_host.Repaint(Grown(f->m_rcView));
    }
  }
  return hit ? 0 : 1;
}

int CSheetwrightView::DeleteSelectedPositioningFrames() {
  if (m_PosFrameList.empty()) return 0;
  if (RemoveSelectedFrames(*this, m_PosFrameList) == 0) return 0;
  SetModified();
  return 1;
}

}  // namespace sheetwright
