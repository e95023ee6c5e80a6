// Fields made from reading areas, their default names and settings, and the
// upkeep of fields whose frames are deleted or whose areas moved.
//
// Index
//   kinds and names      FindFieldKind, FieldKindOf, ResetNameCounters,
//                        MakeDefaultFieldName
//   reading order        SortAreasReadingOrder, SortCellsReadingOrder
//   making fields        MakeFieldsFromAreas (collect, make each field, roll
//                        back), CreateField, ApplyRecognitionDefaults
//   deleting fields      DeleteSelectedFields, DeleteSelectedFieldFrames,
//                        DeleteAllFieldsForRegion, SelectAllFieldFrames
//   upkeep               UpdateFieldRects, RefreshFrameOrder
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "Sheetwright/LINK/MF_Picture.h"
#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/errreport.h"
#include "Sheetwright/msgbox.h"

namespace sheetwright {

namespace {

constexpr uint32_t kLocMakeFields = 1891;
constexpr uint32_t kLocDeleteFields = 1893;
constexpr uint32_t kLocUpdateRects = 1900;

constexpr uint32_t kErrNoArea = 0xE0002CA0u;
constexpr uint32_t kErrFieldMissing = 0xE0002CA1u;
constexpr uint32_t kErrDeleteMissing = 0xE0002CA2u;

constexpr const char* kTxtKnowledgeDelete =
    "ﾌｨｰﾙﾄﾞが知識処理情報で関連付けされているため、削除することはできません。";

// In the order of the name counters.
constexpr FieldKindInfo kKinds[] = {
    {FT_HANK, 1, 0x01, 0x01, "HANK", 0},  {FT_TANK, 1, 0x10, 0x08, "TANK", 1},
    {FT_HJPN, 1, 0x02, 0x10, "HJPN", 2},  {FT_TJPN, 1, 0x100, 0x40, "TJPN", 3},
    {FT_MARK, 2, 0x01, 0x01, "MARK", 4},  {FT_IMAG, 4, 0x04, 0x8000, "IMAG", 5},
};

constexpr uint32_t kFirstCounter = 1;

void put16(ERR_BLOCK& b, size_t offset, uint16_t v) {
  b.details[offset] = static_cast<uint8_t>(v);
  b.details[offset + 1] = static_cast<uint8_t>(v >> 8);
}

// An inconsistency between the frames and the model: reported, then the end.
void report_fatal(uint32_t code, uint16_t subcode, uint32_t location, uint32_t length) {
  g_ErrBlock.code = code;
  g_ErrBlock.subcode = subcode;
  ReportError(code, location, &g_ErrBlock, length);
  RequestExit(0xFFFFFFFFu);
}

void report_model_fatal(int32_t code, uint16_t subcode, uint32_t location, uint32_t length) {
  ReportModelError(code, subcode, location, length);
  RequestExit(0xFFFFFFFFu);
}

RECT_POINT to_points(const CRect& r) { return RECT_POINT{r.left, r.top, r.right, r.bottom}; }

CRect grown(const CRect& r) { return CRect{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1}; }

}  // namespace

const FieldKindInfo* FindFieldKind(uint32_t kind) {
  for (const FieldKindInfo& k : kKinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

uint32_t CSheetwrightView::FieldKindOf(const CTBFMT_FIELD& f) {
  if (f.fld_Get_type() == 2) return FT_MARK;
  if (f.fld_Get_type() == 4) return FT_IMAG;
  switch (f.fld_Get_attr()) {
    case 0x02: return FT_HJPN;
    case 0x04:
    case 0x08:
    case 0x10:
    case 0x20: return FT_TANK;
    case 0x100: return FT_TJPN;
    default: return FT_HANK;
  }
}

void CSheetwrightView::ResetNameCounters() {
  for (uint32_t& c : m_nNameCounter) c = kFirstCounter;
}

std::string CSheetwrightView::MakeDefaultFieldName(uint32_t kind) {
  const FieldKindInfo* k = FindFieldKind(kind);
  if (!k) return std::string();
  uint32_t& counter = m_nNameCounter[k->counter];
  const CTBFMT_FIELD* first = m_Head.head_Get_fieldfcp();
  // A name that an existing field holds is passed over; after as many
  // tries as there are fields, the last one made stands.
  const uint32_t tries = m_Head.head_Get_fldcnt() + 1;
  std::string name;
  for (uint32_t i = 0; i < tries; ++i) {
    char text[48];
    std::snprintf(text, sizeof text, "%s%05u", k->prefix, counter);
    name = text;
    if (counter >= 9999) counter = 0;
    ++counter;
    if (!first || first->fld_Chk_name_toLast(first, name.c_str()) == 0) break;
  }
  return name;
}

template <class Rec>
void CSheetwrightView::SortAreasReadingOrder(Rec* e, int count, int in_view) {
  auto centre = [](const Rec& r) { return (r.rect.top + r.rect.bottom) / 2; };
  for (int i = 0; i < count; ++i)
    for (int j = i + 1; j < count; ++j)
      if (centre(e[i]) > centre(e[j])) std::swap(e[i], e[j]);
  int32_t t = MmToDotsY(2.0);
  if (in_view == 1) t /= std::max<int32_t>(1, m_Image.GetZoomDivisor());
  for (int i = 0; i < count; ++i)
    for (int j = i + 1; j < count; ++j) {
      const int32_t d = centre(e[j]) - centre(e[i]);
      if (d >= -t && d <= t && e[i].rect.left > e[j].rect.left) std::swap(e[i], e[j]);
    }
}

template <class Rec>
void CSheetwrightView::SortCellsReadingOrder(Rec* c, int count) {
  auto centre = [](const Rec& r) { return (r.rect.top + r.rect.bottom) / 2; };
  for (int i = 0; i + 1 < count; ++i)
    for (int j = i + 1; j < count; ++j)
      if (centre(c[i]) > centre(c[j])) std::swap(c[i], c[j]);
  const int32_t t = MmToDotsY(2.0);
  for (int i = 0; i + 1 < count; ++i)
    for (int j = i + 1; j < count; ++j) {
      const int32_t y = centre(c[j]), lo = centre(c[i]) - t, hi = centre(c[i]) + t;
      if (lo <= y && y <= hi && c[i].rect.left > c[j].rect.left) std::swap(c[i], c[j]);
    }
}

template void CSheetwrightView::SortAreasReadingOrder<AREA_ENTRY>(AREA_ENTRY*, int, int);
template void CSheetwrightView::SortAreasReadingOrder<AUTO_FIELD_REC>(AUTO_FIELD_REC*, int, int);
template void CSheetwrightView::SortCellsReadingOrder<AUTO_CELL_REC>(AUTO_CELL_REC*, int);
template void CSheetwrightView::SortCellsReadingOrder<COPY_REC>(COPY_REC*, int);

// Making fields of one kind from the selected reading areas, in reading
// order: an image field per area, one field of all of them otherwise. Each
// field gets its rectangles (the areas now used by it), the kind's
// attribute and categories and the recognition defaults. A failure takes
// back every field of the call, whose areas become free again.
class FieldMaker {
 public:
  FieldMaker(CSheetwrightView& view, uint32_t kind, uint16_t chars, uint32_t free_entry)
      : v_(view), kind_(kind), chars_(chars), free_entry_(free_entry), k_(FindFieldKind(kind)) {}

  // 0 done, with the last field's number, name, output place and key and
  // ident flags; 1 after a reported failure.
  int Run(uint32_t& out_no, std::string& out_name, uint32_t& out_seq, uint32_t& out_key, uint32_t& out_ident) {
    if (!read_selection()) return 1;
    const bool image = kind_ == FT_IMAG;
    const size_t groups = image ? entries_.size() : 1;
    for (size_t g = 0; g < groups; ++g) {
      Made m;
      const size_t begin = image ? g : 0, end = image ? g + 1 : entries_.size();
      if (!make_field(begin, end, m)) return 1;
      out_no = m.no;
      out_name = m.name;
      out_seq = m.seq;
      out_key = m.key;
      out_ident = m.ident;
    }
    v_.SetModified();
    return 0;
  }

 private:
  struct Made {
    CTBFMT_FIELD* field = nullptr;
    CTBFMT_RECT* first_rect = nullptr;
    uint32_t no = 0, seq = 0, key = 0, ident = 0;
    std::string name;
  };

  // The selected areas' rectangles in reading order. Callers run only when
  // the command's rule found a selected area.
  bool read_selection() {
    const int selected = v_.CountSelectedFrames(FL_READAREA);
    if (selected <= 0 || !k_) {
      report_fatal(kErrNoArea, selected < 0 ? 1 : 2, kLocMakeFields, 8);
      return false;
    }
    try {
      entries_.resize(static_cast<size_t>(selected));
    } catch (const std::bad_alloc&) {
      PutErrDetail32(g_ErrBlock, 0, static_cast<uint32_t>(selected * sizeof(AREA_ENTRY)));
      g_ErrBlock.code = kErrNoMemory;
      g_ErrBlock.subcode = 3;
      ReportError(kErrNoMemory, kLocMakeFields, &g_ErrBlock, 12);
      return false;
    }
    size_t i = 0;
    for (const auto& a : v_.m_ReadAreaList)
      if (a->m_bSelected == 1) entries_[i++].rect = a->m_rcDots;
    v_.SortAreasReadingOrder(entries_.data(), selected, 0);
    return true;
  }

  // Takes back every field of this call. `subcode` names the rollback's
  // own failure, which is fatal.
  bool roll_back(uint16_t subcode) {
    for (uint32_t no : made_) {
      for (auto& a : v_.m_ReadAreaList)
        if (a->m_nUsedBy == no) a->m_nUsedBy = a->m_nRectNo = 0;
      for (auto it = v_.m_FieldList.begin(); it != v_.m_FieldList.end();) {
        if ((*it)->m_nNo == no) {
          v_.m_host.Repaint(ViewPicture(v_).RepaintRegion(**it, true));
          it = v_.m_FieldList.erase(it);
        } else {
          ++it;
        }
      }
      if (int32_t rc = v_.m_Head.head_field_delete(no)) {
        PutErrDetail32(g_ErrBlock, 0, no);
        report_model_fatal(rc, subcode, kLocMakeFields, 12);
        return false;
      }
    }
    made_.clear();
    return true;
  }
  // A failure once the field exists takes it back as well.
  bool fail(int32_t rc, uint16_t subcode, uint32_t length) {
    if (roll_back(8)) ReportModelError(rc, subcode, kLocMakeFields, length);
    return false;
  }

  // Each entry takes a selected area this call has not taken yet, so two
  // areas with one rectangle both become the field's.
  CFrameRec* area_for(const CRect& dots) {
    for (auto& a : v_.m_ReadAreaList)
      if (a->m_bSelected == 1 && a->m_rcDots == dots &&
          std::find(taken_.begin(), taken_.end(), a.get()) == taken_.end()) {
        taken_.push_back(a.get());
        return a.get();
      }
    return nullptr;
  }

  bool make_field(size_t begin, size_t end, Made& m) {
    if (!create_field(m)) return false;
    if (!create_rects(begin, end, m)) return false;
    if (!put_counts(end - begin, m)) return false;
    m.seq = m.field->fld_Get_seq();
    // An image field's frame is its one area's.
    if (kind_ == FT_IMAG) add_image_frame(entries_[begin].rect, m);
    // The defaults step has reported its refusal.
    if (v_.ApplyRecognitionDefaults(kind_, *m.field) != 0) {
      roll_back(8);
      return false;
    }
    return true;
  }

  // The field under a default name, its key and ident flags, the kind's
  // attribute and (printed ANKS) its first categories.
  bool create_field(Made& m) {
    m.name = v_.MakeDefaultFieldName(kind_);
    if (int32_t rc = v_.m_Head.head_field_creat(m.name.c_str(), 0, 0, k_->field_type, &m.field, &m.no);
        rc || !m.field) {
      if (!roll_back(4)) return false;
      PutErrDetailText(g_ErrBlock, 0, m.name.c_str(), 16);
      put16(g_ErrBlock, 16, k_->field_type);
      ReportModelError(rc, 5, kLocMakeFields, 26);
      return false;
    }
    m.no &= 0xFFFFu;
    made_.push_back(m.no);
    CTBFMT_FIELD* f = m.field;
    if (!f->fld_Get_dcvfcp()) f->fld_dcvf_creat();
    m.key = f->fld_Get_dcvfcp()->dcvf_Get_key();
    m.ident = f->fld_Get_dcvfcp()->dcvf_Get_identlen() > 0 ? 1 : 0;
    if (int32_t rc = f->fld_Put_attr(k_->attr)) {
      put16(g_ErrBlock, 0, k_->attr);
      report_model_fatal(rc, 6, kLocMakeFields, 10);
      return false;
    }
    if (kind_ == FT_TANK)
      if (int32_t rc = f->fld_Get_Catp()->cat_Put_catflg(5, k_->field_type, k_->attr)) {
        PutErrDetail32(g_ErrBlock, 0, 5);
        put16(g_ErrBlock, 4, k_->field_type);
        put16(g_ErrBlock, 6, k_->attr);
        report_model_fatal(rc, 7, kLocMakeFields, 16);
        return false;
      }
    return true;
  }

  // A rectangle per entry, its area now used by the field; a handwritten
  // ANKS field of one free-entry area takes the free rectangle type, and a
  // mark field's rectangles output their place's digit.
  bool create_rects(size_t begin, size_t end, Made& m) {
    uint16_t rect_type = k_->rect_type;
    if (kind_ == FT_HANK && free_entry_ && end - begin == 1 && chars_ >= 2) rect_type = kFreeHandAnk;
    for (size_t e = begin; e < end; ++e) {
      CFrameRec* area = area_for(entries_[e].rect);
      const RECT_POINT points = to_points(entries_[e].rect);
      CTBFMT_RECT* r = nullptr;
      uint32_t rno = 0;
      if (int32_t rc = m.field->fld_rect_creat(&points, rect_type, k_->field_type, k_->attr, &r, &rno); rc || !r) {
        put16(g_ErrBlock, 0, rect_type);
        put16(g_ErrBlock, 2, k_->field_type);
        put16(g_ErrBlock, 4, k_->attr);
        return fail(rc, 9, 14);
      }
      if (!m.first_rect) m.first_rect = r;
      if (area) {
        area->m_nRectNo = rno;
        area->m_nUsedBy = m.no;
        area->m_nPpElm = r->rect_Get_pp();
      }
      if (kind_ == FT_MARK) {
        const char digit[2] = {static_cast<char>('0' + (e - begin + 1) % 10), 0};
        if (int32_t rc = r->rect_Put_markon(digit)) {
          PutErrDetailText(g_ErrBlock, 0, digit, 2);
          return fail(rc, 10, 10);
        }
      }
    }
    return true;
  }

  // One area of several characters takes their count as its columns; a
  // mark field counts its marks.
  bool put_counts(size_t n, Made& m) {
    if (n == 1 && chars_ >= 2)
      if (int32_t rc = m.first_rect->rect_Put_cols(chars_)) {
        put16(g_ErrBlock, 0, chars_);
        return fail(rc, 11, 10);
      }
    if (kind_ == FT_MARK)
      if (int32_t rc = m.field->fld_Put_markcnt(static_cast<uint16_t>(n))) {
        put16(g_ErrBlock, 0, static_cast<uint16_t>(n));
        return fail(rc, 12, 10);
      }
    return true;
  }

  void add_image_frame(const CRect& d, const Made& m) {
    const uint32_t cur = v_.m_nCurType;
    v_.m_nCurType = FT_IMAG;
    CFrameRec* frame =
        v_.AddFrame(m.no, m.name, m.seq, 0, 0, d.left, d.top, d.right, d.bottom, FL_FIELD, 0, m.key, m.ident);
    v_.m_nCurType = cur;
    if (frame) v_.m_host.Repaint(ViewPicture(v_).RepaintRegion(*frame, true));
  }

  CSheetwrightView& v_;
  const uint32_t kind_;
  const uint16_t chars_;
  const uint32_t free_entry_;
  const FieldKindInfo* k_;
  std::vector<AREA_ENTRY> entries_;
  std::vector<uint32_t> made_;  // the fields of this call so far
  std::vector<CFrameRec*> taken_;
};

int CSheetwrightView::MakeFieldsFromAreas(uint32_t kind, uint16_t chars, uint32_t free_entry, uint32_t& out_no,
                                          std::string& out_name, uint32_t& out_seq, uint32_t& out_key,
                                          uint32_t& out_ident) {
  return FieldMaker(*this, kind, chars, free_entry).Run(out_no, out_name, out_seq, out_key, out_ident);
}

void CSheetwrightView::CreateField() {
  uint32_t no = 0, seq = 0, key = 0, ident = 0;
  std::string name;
  if (m_nCurType == FT_IMAG) {
    if (MakeFieldsFromAreas(FT_IMAG, 0, 0, no, name, seq, key, ident) == 0)
      ClearSelection(FL_READAREA);
    else
      DeselectFrames(FL_READAREA);
    m_Pointer.Cancel();
    return;
  }
  bool any = false;
  CRect u;
  for (const auto& a : m_ReadAreaList) {
    if (a->m_bSelected != 1) continue;
    const CRect& v = a->m_rcView;
    u = any ? CRect{std::min(u.left, v.left), std::min(u.top, v.top), std::max(u.right, v.right),
                    std::max(u.bottom, v.bottom)}
            : v;
    any = true;
  }
  if (!any) return;
  if (MakeFieldsFromAreas(m_nCurType, 0, 0, no, name, seq, key, ident) != 0) {
    DeselectFrames(FL_READAREA);
    return;
  }
  CFrameRec* frame = AddFrame(no, name, seq, 0, 0, u.left, u.top, u.right, u.bottom, FL_FIELD, 1, key, ident);
  DeselectFrames(FL_READAREA);
  if (frame) m_host.Repaint(ViewPicture(*this).RepaintRegion(*frame, true));
  ShowSelectedCoords(FL_FIELD);
  m_Pointer.Cancel();
}

uint32_t CSheetwrightView::AutoFieldKind(uint32_t value) const {
  auto by_setting = [](uint32_t s) {
    switch (s) {
      case 1: return FT_TANK;
      case 2: return FT_HJPN;
      case 3: return FT_TJPN;
      default: return FT_HANK;
    }
  };
  switch (value) {
    case 1: return m_AutoFrame.oneAtr ? FT_HJPN : FT_HANK;
    case 2: return by_setting(m_AutoFrame.blkAtr);
    case 3: return by_setting(m_AutoFrame.allAtr);
    case 4: return FT_MARK;
    default: return m_nCurType;
  }
}

void CSheetwrightView::CreateAutoFields(const AUTO_FIELD_REC* fields, int field_count, const AUTO_CELL_REC* cells,
                                        int cell_count) {
  int made = 0;
  for (; made < field_count; ++made) {
    const AUTO_FIELD_REC& rec = fields[made];
    // The proposal's cells, among the areas no field uses yet.
    ClearSelection(FL_READAREA);
    for (auto& a : m_ReadAreaList) {
      if (a->m_nRectNo != 0) continue;
      for (int c = 0; c < cell_count; ++c)
        if (cells[c].no == rec.no && cells[c].rect == a->m_rcDots) a->m_bSelected = 1;
    }
    // 2, 3.
    const uint32_t kind = AutoFieldKind(rec.kind);
    uint32_t no = 0, seq = 0, key = 0, ident = 0;
    std::string name;
    if (MakeFieldsFromAreas(kind, rec.chars, rec.free_entry, no, name, seq, key, ident) != 0) break;
    // The proposal's field frame at the proposal's rectangle; its areas are no
    // longer selected.
    m_nCurType = kind;
    AddFrame(no, name, seq, 0, 0, rec.rect.left, rec.rect.top, rec.rect.right, rec.rect.bottom, FL_FIELD, 0, key,
             ident);
    ClearSelection(FL_READAREA);
  }
  // The areas of proposals not made still carry proposal numbers, which may
  // name real fields: they become free areas.
  for (int r = made; r < field_count; ++r)
    for (auto& a : m_ReadAreaList)
      if (a->m_nRectNo == 0 && a->m_nUsedBy == fields[r].no) a->m_nUsedBy = 0;
  ClearSelection(FL_READAREA);
}

int CSheetwrightView::ApplyRecognitionDefaults(uint32_t kind, CTBFMT_FIELD& f) {
  const DefaultFieldSettings& d = m_Default;
  CTBFMT_RECT* first = f.fld_Get_rectfp();
  const uint16_t attr = f.fld_Get_attr();
  const uint16_t type = first ? first->rect_Get_type() : 0;
  auto with = [](uint16_t value, uint16_t mask, uint16_t bits) {
    return static_cast<uint16_t>((value & ~mask) | (bits & mask));
  };
  switch (kind) {
    case FT_HANK:
      return ApplyCategories(f, nullptr, d.handCat, 0, d.strHJisyu.c_str(), attr, with(type, 0x03, d.handCuttype), 0,
                             0) != 0;
    case FT_TANK:
      return ApplyCategories(f, nullptr, d.typeCat, 0, d.strTJisyu.c_str(), with(attr, 0x3C, d.typeAttr),
                             with(type, 0x10C, d.typeCuttype), d.typeWtafont, 0) != 0;
    case FT_HJPN:
      return ApplyCategories(f, nullptr, d.jpnCat, 0, nullptr, attr, with(type, 0x30, d.jpnCuttype), 0, 0) != 0;
    case FT_TJPN:
      if (CTBFMT_DCVF* v = f.fld_Get_dcvfcp()) {
        v->dcvf_Put_udic(static_cast<int>(d.typeJpnUserDic));
        v->dcvf_Put_lang(static_cast<int>(d.typeJpnLang));
        v->dcvf_Put_lform(d.typeJpnLineForm);
      }
      return ApplyCategories(f, nullptr, d.typeJpnCat, 0, nullptr, 0, 0, 0, 0) != 0;
    case FT_MARK:
      (void)f.fld_Put_thres(d.markReject == 1 ? 0 : 5);
      return 0;
    case FT_IMAG: {
      const uint16_t pp = d.imgPre == 1 ? 1 : 0;
      if (first) first->rect_Put_pp(pp);
      for (auto& a : m_ReadAreaList)
        if (a->m_nUsedBy == (f.fld_Get_no() & 0xFFFFu)) a->m_nPpElm = pp;
      return 0;
    }
    default:
      return 0;
  }
}

int CSheetwrightView::DeleteSelectedFields(int ask) {
  // Every selected field must exist, and none may be used by knowledge
  // processing, which names its fields; the first data check naming one of
  // them is found.
  if (m_FieldList.empty()) {
    report_fatal(kErrDeleteMissing, 1, kLocDeleteFields, 8);
    return 1;
  }
  int32_t finding = 0;
  for (const auto& fr : m_FieldList) {
    if (fr->m_bSelected != 1) continue;
    const CTBFMT_FIELD* f = m_Head.head_field_searchNO(fr->m_nNo);
    if (!f) {
      PutErrDetail32(g_ErrBlock, 0, fr->m_nNo);
      report_fatal(kErrDeleteMissing, 2, kLocDeleteFields, 12);
      return 1;
    }
    if (f->fld_Get_sts() & 1) {
      MessageBoxRequest r{kTxtKnowledgeDelete, MB_OK | MB_ICONSTOP, 0};
      ShowMessageBox(r);
      return 1;
    }
    if (!finding) finding = f->fld_Chk_postchk(1);
  }
  // Other fields' data checks that name a deleted field would fail: the
  // operator decides.
  if (ask && finding) {
    int answer = 0;
    g_ErrBlock.code = static_cast<uint32_t>(finding);
    ReportError(static_cast<uint32_t>(finding), kLocDeleteFields, &g_ErrBlock, 8,
                CTBFMT_HEAD::head_Get_errmsg(finding), 1, &answer, 1, 1);
    if (answer == IDNO) return 1;
  }
  // Those checks are switched off, then the fields deleted.
  for (const auto& fr : m_FieldList) {
    if (fr->m_bSelected != 1) continue;
    CTBFMT_FIELD* f = m_Head.head_field_searchNO(fr->m_nNo);
    if (!f) continue;
    if (f->fld_Chk_postchk(1) != 0)
      if (int32_t rc = f->fld_Put_postchk_MUKO(1)) {
        PutErrDetail32(g_ErrBlock, 0, fr->m_nNo);
        report_model_fatal(rc, 4, kLocDeleteFields, 12);
        return 1;
      }
    if (int32_t rc = m_Head.head_field_delete(fr->m_nNo)) {
      PutErrDetail32(g_ErrBlock, 0, fr->m_nNo);
      report_model_fatal(rc, 5, kLocDeleteFields, 12);
      return 1;
    }
  }
  // The output numbers of the labels changed.
  RefreshFrameOrder();
  if (m_bShowFieldInfo == 1) EraseFrames(FL_FIELD);
  SetModified();
  return 0;
}

int CSheetwrightView::DeleteSelectedFieldFrames() {
  if (m_FieldList.empty()) return 0;
  for (auto it = m_FieldList.begin(); it != m_FieldList.end();) {
    CFrameRec& f = **it;
    if (f.m_bSelected != 1) {
      ++it;
      continue;
    }
    const CRect rect = f.m_rcView;
    m_host.Repaint(m_bShowFieldFrame == 1 ? ViewPicture(*this).RepaintRegion(f, true) : grown(rect));
    ReleaseFieldAreas(f.m_nNo, 0);
    it = m_FieldList.erase(it);
    RedrawAfterErase(*this, rect);
  }
  return 1;
}

void CSheetwrightView::SelectAllFieldFrames() {
  for (auto& f : m_FieldList) f->m_bSelected = 1;
}

int CSheetwrightView::DeleteAllFieldsForRegion() {
  if (m_FieldList.empty()) return 1;
  SelectAllFieldFrames();
  if (DeleteSelectedFieldsAsk() != 0) {
    ClearSelection(FL_FIELD);
    DrawFrames(FL_FIELD);
    return 0;
  }
  for (auto& f : m_FieldList) ReleaseFieldAreas(f->m_nNo, 0);
  m_FieldList.clear();
  return 1;
}

int CSheetwrightView::UpdateFieldRects() {
  if (m_FieldList.empty()) {
    report_fatal(kErrFieldMissing, 1, kLocUpdateRects, 8);
    return 1;
  }
  for (const auto& fr : m_FieldList) {
    if (fr->m_bSelected != 1) continue;
    CTBFMT_FIELD* f = m_Head.head_field_searchNO(fr->m_nNo);
    if (!f) {
      PutErrDetail32(g_ErrBlock, 0, fr->m_nNo);
      report_fatal(kErrFieldMissing, 2, kLocUpdateRects, 12);
      return 1;
    }
    for (const auto& a : m_ReadAreaList) {
      if (a->m_nUsedBy != fr->m_nNo) continue;
      CTBFMT_RECT* r = f->fld_rect_searchNO(a->m_nRectNo);
      if (!r) {
        PutErrDetail32(g_ErrBlock, 0, a->m_nRectNo);
        report_fatal(kErrFieldMissing, 3, kLocUpdateRects, 12);
        return 1;
      }
      const RECT_POINT points = to_points(a->m_rcDots);
      const uint16_t type = r->rect_Get_type();
      if (int32_t rc = r->rect_Put_basic(a->m_nRectNo, &points, type)) {
        PutErrDetail32(g_ErrBlock, 0, a->m_nRectNo);
        PutErrDetail32(g_ErrBlock, 4, static_cast<uint32_t>(points.leftx));
        PutErrDetail32(g_ErrBlock, 8, static_cast<uint32_t>(points.lefty));
        PutErrDetail32(g_ErrBlock, 12, static_cast<uint32_t>(points.rightx));
        PutErrDetail32(g_ErrBlock, 16, static_cast<uint32_t>(points.righty));
        put16(g_ErrBlock, 20, type);
        report_model_fatal(rc, 4, kLocUpdateRects, 30);
        return 1;
      }
    }
  }
  SetModified();
  return 0;
}

void CSheetwrightView::RefreshFrameOrder() {
  for (auto& fr : m_FieldList)
    if (const CTBFMT_FIELD* f = m_Head.head_field_searchNO(fr->m_nNo)) fr->m_nSeq = f->fld_Get_seq();
}

}  // namespace sheetwright
