// The region extraction: the printed frames inside each extraction region,
// found by the rule-line library on the work copy, become reading areas
// and, with automatic field setting, character or mark fields; and the
// start of a partial extraction.
//
// Index
//   partial extraction   StartPartialExtraction
//   the run              ExtractRegionLines
//   one region           ExtractFrames
//   frames to areas      MakeAreasFromFrames
//   proposals            MakeCharFields, MakeMarkFields
#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "Rulegrid/rulegrid.h"
#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/msgbox.h"

namespace sheetwright {

namespace {

// Shown through `Stop` when a vector for the rule-line library cannot be allocated.
constexpr const char* kTxtNoMemory = "ﾒﾓﾘが不足しているため処理を行なうことができません。";
constexpr const char* kTxtExtractFailed =
    "読取り領域の抽出に失敗しました。領域編集を有効にして、読取り領域を手動で定義してください。";
constexpr const char* kTxtRegionFailed = "読取り領域の抽出に失敗した枠が存在します。枠の指定範囲を変更してください。";
constexpr const char* kTxtOverlap =
    "指定した範囲内に読取り領域、ﾌｨｰﾙﾄﾞ、位置決め情報のいずれかが定義されています。\n"
    "このままでは既存の枠に重複して定義される恐れがあります。\n\nこのまま作業を続けますか?";
constexpr const char* kTxtHelpPrompt = "ﾍﾙﾌﾟを表示するには [F1] を押してください．";

// Room for lines handed to `ext_waku`; the vector holds one more element because the library fills
// it from element 1, while `vec_delshort` and `ext_form1` are given the whole array from element
// 0.
constexpr int kLineRoom = 32000;
// Upper bound on the character count of a free-entry field, so a very wide box with a small
// average width cannot overflow the 16-bit count.
constexpr int kMaxBlockChars = 136;

void Stop(const char* text) {
  MessageBoxRequest r{text, MB_OK | MB_ICONSTOP, 0};
  ShowMessageBox(r);
}

// Edges are inclusive: rectangles that only share a border or a corner touch, e.g. r.right 100 and
// a.left 100.
bool Touch(const CRect& r, const CRect& a) {
  return r.left <= a.right && r.right >= a.left && r.top <= a.bottom && r.bottom >= a.top;
}

int32_t CentreY(const CRect& r) { return (r.top + r.bottom) / 2; }
int32_t CentreX(const CRect& r) { return (r.left + r.right) / 2; }

CRect Union(const CRect& a, const CRect& b) {
  return CRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
               std::max(a.bottom, b.bottom)};
}

// How far, in dots, a frame may stray from the first frame of a row and
// still join it: in width, in height, between centres, and out of the
// first frame's band.
struct RowTolerance {
  // All four are dots, built from millimetres in `WorkFrames`.
  int32_t w, h, centre, band;
};

// Whether frame G carries on to the right the row that starts at frame F
// and has grown to R: the same size as F, inside F's band, level with R and
// at most `gap` (and two dots) after it.
bool JoinsRow(const CRect& F, const CRect& R, const CRect& G, const RowTolerance& t, int32_t gap) {
  // The strict G.left > F.left keeps F from joining its own row. Band and size are measured
  // against F, the centre and the gap against R; e.g. R.right 200 and gap 10 accept G.left from
  // 188 to 212.
  return G.left > F.left && G.top >= F.top - t.band && G.bottom <= F.bottom + t.band &&
         std::abs(G.Width() - F.Width()) <= t.w && std::abs(G.Height() - F.Height()) <= t.h &&
         std::abs(CentreY(G) - CentreY(R)) <= t.centre && std::abs(G.left - R.right) <= gap + 2;
}

// The work copy rebuilt from the image, as at start.
void RebuildWorkCopy(CSheetwrightView& v) {
  // Called on every exit of `ExtractFrames` after its first checks, and once more at the end of
  // the run.
  v.m_Image.RemoveBlackFrame(v.m_app.m_nBlackFrame, v.m_app.m_nBlackout, [&v] { v.ApplyBackOut(); });
}

}  // namespace

// Does nothing without regions. It asks only when a region touches a reading area or another
// region; the outer loop stops at the first region that found an overlap, and a No answer leaves
// everything as it was.
void CSheetwrightView::StartPartialExtraction() {
  if (m_ExtractList.empty()) return;
  bool overlap = false;
  for (auto r = m_ExtractList.begin(); r != m_ExtractList.end() && !overlap; ++r) {
    for (const auto& a : m_ReadAreaList)
      if (Touch((*r)->m_rcDots, a->m_rcDots)) overlap = true;
    for (auto s = std::next(r); s != m_ExtractList.end(); ++s)
      if (Touch((*r)->m_rcDots, (*s)->m_rcDots)) overlap = true;
  }
  if (overlap) {
    MessageBoxRequest q{kTxtOverlap, MB_YESNO | MB_ICONQUESTION, 0};
    if (ShowMessageBox(q) == IDNO) return;
  }
  EraseExtractRegions();
  ExtractRegionLines();
}

void CSheetwrightView::ExtractRegionLines() {
  m_host.BeginWaitCursor();
  m_host.ShowExtractWaitDialog();
  // Runs once before the loop, and only when a work copy exists.
  if (uint8_t* bits = m_Image.GetWorkBits())
    ami_delete(bits, static_cast<int>(m_Image.GetWorkLineBytes()), m_Image.GetWorkSize().cy);
  bool failed = false;
  for (auto it = m_ExtractList.begin(); it != m_ExtractList.end();) {
    int count = 0;
    std::vector<VEC_FRAME> frames = ExtractFrames((*it)->m_rcDots, count);
    // A region without frames gives count 0, which `MakeAreasFromFrames` treats as success with
    // nothing added.
    if (frames.empty()) count = 0;
    m_bShowReadArea = 1;
    m_bShowFieldFrame = 1;
    // The areas are read from element 1 on, `count` of them.
    const VEC_FRAME* first = frames.empty() ? nullptr : frames.data() + 1;
    if (MakeAreasFromFrames(first, count) == 0) {
      failed = true;
      ++it;
      continue;
    }
    // With automatic field setting the areas went to the work list, and the field makers consume
    // that list.
    if (m_AutoFrame.setAuto == 0) {
      ClearSelection(FL_READAREA);
      m_bShowFieldFrame = 1;
      // setFld 1 makes mark fields; any other value makes character fields.
      const int made = m_AutoFrame.setFld == 1 ? MakeMarkFields() : MakeCharFields();
      if (made == 0) {
        failed = true;
        ++it;
        continue;
      }
    }
    // Cleared first so the hit pointer does not outlive the erased region; failed regions stay in
    // the list.
    if (m_pHitFrame == it->get()) m_pHitFrame = nullptr;
    it = m_ExtractList.erase(it);
  }
  m_host.CloseWaitDialog();
  m_host.EndWaitCursor();
  // A partial run keeps its failed regions drawn so their ranges can be changed; a full run
  // deletes them. A successful partial run restores the help prompt and leaves partial mode.
  if (failed) {
    if (m_bPartialExtract == 1) {
      Stop(kTxtRegionFailed);
      DrawFrames(FL_EXTRACT);
    } else {
      Stop(kTxtExtractFailed);
      DeleteExtractRegions();
    }
  } else if (m_bPartialExtract == 1) {
    m_host.SetPaneText(0, kTxtHelpPrompt);
    m_bPartialExtract = 0;
  }
  ClearSelection(FL_POSITION);
  m_host.Repaint(CRect{});
  RebuildWorkCopy(*this);
}

std::vector<VEC_FRAME> CSheetwrightView::ExtractFrames(const CRect& region, int& count) {
  count = 0;
  uint8_t* bits = m_Image.GetWorkBits();
  const int bpl = static_cast<int>(m_Image.GetWorkLineBytes());
  const int height = m_Image.GetWorkSize().cy;
  if (!bits || bpl <= 0 || height <= 0) return {};
  // The rule-line library reads every line up to y2 and every byte up to
  // x2: a region stored for another scan must not reach past the work copy.
  const int x1 = std::max(0, region.left), y1 = std::max(0, region.top);
  // x2 is rounded up to the last dot of its 16-dot word, then clipped to the line; e.g. right 100
  // gives 111, and with 100 bytes a line x2 stops at 799.
  const int x2 = std::min((region.right & ~15) + 15, bpl * 8 - 1);
  const int y2 = std::min(region.bottom, height - 1);
  if (x1 > x2 || y1 > y2) return {};
  std::vector<VEC_LINE> lines;
  try {
    lines.assign(kLineRoom + 1, VEC_LINE{});
  } catch (const std::bad_alloc&) {
    Stop(kTxtNoMemory);
    RebuildWorkCopy(*this);
    return {};
  }
  int n = 0;
  ext_waku(bits, x1, y1, x2, y2, bpl, lines.data() + 1, &n, kLineRoom);
  // Given 2 mm in dots as its length.
  vec_delshort(lines.data(), &n, MmToDotsY(2.0));
  if (ext_form1(lines.data(), &n, kLineRoom) != 0) {
    Stop(kTxtExtractFailed);
    RebuildWorkCopy(*this);
    return {};
  }
  std::vector<VEC_FRAME> frames;
  std::vector<int32_t> refs;
  // Frame room n+1 and reference room 8n+1, each vector one element larger still.
  const int frame_room = n + 1, ref_room = 8 * n + 1;
  try {
    frames.assign(static_cast<size_t>(frame_room) + 1, VEC_FRAME{});
    refs.assign(static_cast<size_t>(ref_room) + 1, 0);
  } catch (const std::bad_alloc&) {
    Stop(kTxtNoMemory);
    RebuildWorkCopy(*this);
    return {};
  }
  int frame_count = 0, ref_count = 0;
  if (ext_form2(lines.data(), n, frames.data(), &frame_count, frame_room, refs.data(), &ref_count, ref_room) != 0) {
    Stop(kTxtExtractFailed);
    RebuildWorkCopy(*this);
    return {};
  }
  // `count` stays 0 on every failure path, so the caller makes no areas.
  count = frame_count;
  RebuildWorkCopy(*this);
  return frames;
}

int CSheetwrightView::MakeAreasFromFrames(const VEC_FRAME* frames, int count) {
  // Nothing to do counts as success.
  if (count <= 0 || !frames) return 1;
  try {
    std::vector<const VEC_FRAME*> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) order[static_cast<size_t>(i)] = &frames[i];
    // A stable sort keeps the library's order among frames with the same left edge before the
    // reading-order sort.
    std::stable_sort(order.begin(), order.end(),
                     [](const VEC_FRAME* a, const VEC_FRAME* b) { return a->x_min < b->x_min; });
    const AutoFrameSettings& s = m_AutoFrame;
    // The size limits widen by half a millimetre each way, e.g. whMin 5 mm accepts 4.5 mm; they
    // apply only when setSize is 0.
    const int32_t min_w = MmToDotsX(s.whMin - 0.5), max_w = MmToDotsX(s.whMax + 0.5);
    const int32_t min_h = MmToDotsY(s.htMin - 0.5), max_h = MmToDotsY(s.htMax + 0.5);
    std::vector<AUTO_CELL_REC> cells;
    for (const VEC_FRAME* f : order) {
      const CRect r{f->x_min, f->y_min, f->x_max, f->y_max};
      const int32_t w = r.Width(), h = r.Height();
      if (s.setSize == 0 && (w < min_w || w > max_w || h < min_h || h > max_h)) continue;
      cells.push_back(AUTO_CELL_REC{0, r});
    }
    // Every frame filtered out is a failure for the caller.
    if (cells.empty()) return 0;
    SortCellsReadingOrder(cells.data(), static_cast<int>(cells.size()));
    const int list = s.setAuto == 0 ? FL_WORK : FL_READAREA;
    for (const AUTO_CELL_REC& c : cells)
      if (!AddFrame(0, "", 0, 0, 0, c.rect.left, c.rect.top, c.rect.right, c.rect.bottom, list, 0, 0, 0)) return 0;
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

namespace {

// The frames the region extraction left in the work list, as a field
// command groups them: their rectangles in dots, which of them a field has
// taken, and the tolerances of one row of boxes.
struct WorkFrames {
  explicit WorkFrames(const CSheetwrightView& v)
      : row{v.MmToDotsX(1.5), v.MmToDotsY(1.5), v.MmToDotsY(5.0), v.MmToDotsY(2.5)} {
    // The rectangles are copied, so `ClearWorkList` later does not disturb them.
    for (const auto& f : v.m_WorkList) rects.push_back(f->m_rcDots);
    taken.assign(rects.size(), 0);
  }
  int size() const { return static_cast<int>(rects.size()); }
  const CRect& at(int i) const { return rects[static_cast<size_t>(i)]; }
  bool free(int i) const { return taken[static_cast<size_t>(i)] == 0; }
  void take(int i) { taken[static_cast<size_t>(i)] = 1; }

  std::vector<CRect> rects;
  std::vector<char> taken;
  const RowTolerance row;
};

}  // namespace

// Walks the work frames in list order: each free frame starts a field, and with fieldCnct every
// later free frame that carries its row on is merged and taken, so the outer loop skips it. An
// empty work list is a failure.
int CSheetwrightView::MakeCharFields() {
  const int n = static_cast<int>(m_WorkList.size());
  if (n == 0) return 0;
  try {
    WorkFrames work(*this);
    const RowTolerance& row = work.row;
    std::vector<AUTO_FIELD_REC> fields;
    std::vector<AUTO_CELL_REC> cells;
    const AutoFrameSettings& s = m_AutoFrame;
    const int32_t gap = MmToDotsX(s.cnctWidth), avg = MmToDotsX(s.freeWidth);
    for (int i = 0; i < n; ++i) {
      if (!work.free(i)) continue;
      const CRect& F = work.at(i);
      CRect R = F;
      const int32_t w = F.Width(), h = F.Height();
      uint16_t count = 1, kind = 0;
      uint32_t free_entry = 0;
      if (s.fieldCnct != 0)
        for (int j = i; j < n; ++j) {
          if (!work.free(j)) continue;
          const CRect& G = work.at(j);
          if (JoinsRow(F, R, G, row, gap)) {
            R = Union(R, G);
            work.take(j);
            ++count;
            kind = 1;
          }
        }
      // Kind 1 is a joined row; otherwise 2 when free checking is on and w/h exceeds oneChk/10,
      // else 3. E.g. oneChk 15, h 40, w 70: 600 < 700 gives 2. The 64-bit products cannot
      // overflow.
      if (kind == 0) kind = (s.freeCheck == 1 && static_cast<int64_t>(s.oneChk) * h < static_cast<int64_t>(w) * 10) ? 2 : 3;
      // A lone box wider than twice its height becomes a free-entry field whose count is w/d + 1,
      // capped; e.g. w 300 and d 40 give 8.
      if (count == 1 && s.freeCheck == 1 && h * 2 < w) {
        free_entry = 1;
        int32_t d = s.freeWidth != 0.0 ? avg : h;
        // An average below one dot would divide by zero.
        d = std::max<int32_t>(1, d);
        count = static_cast<uint16_t>(std::min<int32_t>(w / d + 1, kMaxBlockChars));
      }
      work.take(i);
      // Numbers follow the order of making, before the reading-order sort.
      fields.push_back(AUTO_FIELD_REC{static_cast<uint16_t>(fields.size() + 1), count, kind, free_entry, R});
    }
    if (!fields.empty()) SortAreasReadingOrder(fields.data(), static_cast<int>(fields.size()), 0);
    ClearWorkList();
    for (const AUTO_FIELD_REC& f : fields) cells.push_back(AUTO_CELL_REC{f.no, f.rect});
    std::vector<AUTO_CELL_REC> out(cells.size());
    // One cell per field, spanning the whole merged rectangle.
    AddCellAreas(cells.data(), out.data(), static_cast<int>(cells.size()));
    CreateAutoFields(fields.data(), static_cast<int>(fields.size()), out.data(), static_cast<int>(out.size()));
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// Each free frame starts a mark field as its first cell. With markFld 1, later free frames join
// either along a row (jyoint) with gap markWh, or down a column: a different top, within 2.5 mm of
// F sideways, the same size, centres within 5 mm, and the top within gap + 2 of R's bottom.
int CSheetwrightView::MakeMarkFields() {
  const int n = static_cast<int>(m_WorkList.size());
  if (n == 0) return 0;
  try {
    WorkFrames work(*this);
    const RowTolerance& row = work.row;
    std::vector<AUTO_FIELD_REC> fields;
    std::vector<AUTO_CELL_REC> cells;
    const AutoFrameSettings& s = m_AutoFrame;
    const int32_t dx_max = MmToDotsX(5.0), band_x = MmToDotsX(2.5), gap = MmToDotsX(s.markWh);
    for (int i = 0; i < n; ++i) {
      if (!work.free(i)) continue;
      const CRect& F = work.at(i);
      const uint16_t no = static_cast<uint16_t>(fields.size() + 1);
      CRect R = F;
      uint16_t count = 1;
      cells.push_back(AUTO_CELL_REC{no, F});
      work.take(i);
      if (s.markFld == 1)
        for (int j = i; j < n; ++j) {
          if (!work.free(j)) continue;
          const CRect& G = work.at(j);
          const bool size =
              std::abs(G.Width() - F.Width()) <= row.w && std::abs(G.Height() - F.Height()) <= row.h;
          bool joins;
          if (s.jyoint != 0)
            joins = JoinsRow(F, R, G, row, gap);
          else
            joins = G.top != F.top && G.left >= F.left - band_x && G.right <= F.right + band_x && size &&
                    std::abs(CentreX(G) - CentreX(R)) <= dx_max && std::abs(G.top - R.bottom) <= gap + 2;
          if (!joins) continue;
          R = Union(R, G);
          work.take(j);
          cells.push_back(AUTO_CELL_REC{no, G});
          ++count;
        }
      // Kind 4 for every mark field.
      fields.push_back(AUTO_FIELD_REC{no, count, 4, 0, R});
    }
    SortAreasReadingOrder(fields.data(), static_cast<int>(fields.size()), 0);
    ClearWorkList();
    std::vector<AUTO_FIELD_REC> out_fields(fields.size());
    std::vector<AUTO_CELL_REC> out_cells(cells.size());
    const int made = AddFieldCellAreas(fields.data(), out_fields.data(), cells.data(), out_cells.data(),
                                       static_cast<int>(fields.size()), static_cast<int>(cells.size()));
    // A negative count from `AddFieldCellAreas` creates no fields.
    CreateAutoFields(out_fields.data(), std::max(0, made), out_cells.data(), static_cast<int>(out_cells.size()));
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

}  // namespace sheetwright
