// Sheet edges at save: the sheet edges or the three base marks found on the
// work copy and kept in the definition's extraction record, the reference
// marks for the positioning dictionary, and the check that no frame crosses
// the sheet.
//
// Index
//   DetectSheetEdges      the driver (steps 1 to 11)
//   RefineBaseMarks       each mark frame shrunk to its largest black part
//   OrderBaseMarks        top-left, top-right, bottom
//   CheckFramesOnSheet    the eight frame-over tests
//
// The edge library and the labelling read the work copy as 16-bit words, so
// its bytes are exchanged for the call; the copy is put back byte for byte
// on every path, failures included.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Edge_Extract/src/rimfind.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "Sheetwright/SheetEdges.h"
#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/errreport.h"

namespace sheetwright {

namespace {

constexpr uint32_t kLocEdges = 1943;
constexpr uint32_t kErrEdge = 0xE0002C0Bu;
constexpr uint32_t kErrFrameOver = 0xE0002C0Cu;
constexpr uint32_t kErrMarkSearch = 0xE0002C0Eu;
constexpr uint32_t kErrMarkCount = 0xE0002C0Fu;
constexpr uint32_t kWorkAreaBytes = 32768;
constexpr uint16_t kMaxBoxes = 200;

void Put16(ERR_BLOCK& b, size_t index, int32_t v) {
  b.details[index * 2] = static_cast<uint8_t>(v);
  b.details[index * 2 + 1] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> 8);
}

struct Centre {
  int32_t x, y;
};
Centre CentreOf(const CRect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

}  // namespace

// Each rectangle becomes the box of the largest black part inside it; a box
// later in the list wins a tie. A rectangle without black keeps its size.
void RefineBaseMarks(const ImageControl& image, CRect marks[3]) {
  // One work area and one box list for the three calls.
  std::vector<uint8_t> work(kWorkAreaBytes);
  std::vector<LABEL_ITEM> boxes(kMaxBoxes);
  for (int i = 0; i < 3; ++i) {
    CRect& r = marks[i];
    FR_CHFRM_REQ req{};
    req.image = image.GetWorkBits();
    req.words_per_row = image.GetWorkLineBytes() / 2;
    req.row_buffer = work.data();
    req.row_buffer_size = kWorkAreaBytes;
    req.x0 = static_cast<uint16_t>(r.left);
    req.y0 = static_cast<uint16_t>(r.top);
    req.width = static_cast<uint16_t>(r.right - r.left + 1);
    req.height = static_cast<uint16_t>(r.bottom - r.top + 1);
    req.label_limit = kMaxBoxes;
    req.items = boxes.data();
    const int n = fr_chfrm(&req);
    int64_t largest = 0;
    for (int k = std::min<int>(n, kMaxBoxes) - 1; k >= 0; --k) {
      const LABEL_ITEM& b = boxes[k];
      const int64_t area = int64_t{b.x1 - b.x0 + 1} * (b.y1 - b.y0 + 1);
      if (area > largest) {
        largest = area;
        r = CRect{b.x0, b.y0, b.x1, b.y1};
      }
    }
  }
}

// The marks in the order they were found come in as 2, 1, 0 (the first
// found is 2); they leave as top-left, top-right, bottom.
void OrderBaseMarks(CRect marks[3]) {
  Centre c[3] = {CentreOf(marks[0]), CentreOf(marks[1]), CentreOf(marks[2])};
  if (c[0].y < c[1].y) {
    if (c[1].y > c[2].y) std::swap(marks[1], marks[2]);
  } else {
    if (c[0].y > c[2].y) std::swap(marks[0], marks[2]);
  }
  c[0] = CentreOf(marks[0]);
  c[1] = CentreOf(marks[1]);
  if (c[0].x > c[1].x) std::swap(marks[0], marks[1]);
}

int CheckFramesOnSheet(const CSheetwrightView& v, int16_t skew, int16_t sx, int16_t sy, int16_t right,
                       int16_t bottom) {
  const uint32_t bits = v.m_nFrameOverCheck;
  auto check = [&](const CFrameRec& f, bool position) {
    const int16_t l = static_cast<int16_t>(f.m_rcDots.left), t = static_cast<int16_t>(f.m_rcDots.top);
    const int16_t r = static_cast<int16_t>(f.m_rcDots.right), b = static_cast<int16_t>(f.m_rcDots.bottom);
    // A stored skew of 0 means no skew correction.
    const int32_t a = SkewTerm(t, skew), c = SkewTerm(l, skew);
    struct Test {
      bool over;
      uint32_t area_bit, pos_bit;
      uint16_t area_step, pos_step;
    } tests[] = {
        {t < sy + c, 4, 64, 10, 14},
        {b > bottom + c, 8, 128, 11, 15},
        {l < sx - a, 1, 16, 12, 16},
        {r > right - a, 2, 32, 13, 17},
    };
    for (const Test& test : tests) {
      if (!(bits & (position ? test.pos_bit : test.area_bit)) || !test.over) continue;
      g_ErrBlock.code = kErrFrameOver;
      g_ErrBlock.subcode = position ? test.pos_step : test.area_step;
      const int32_t words[] = {l, r, t, b, sx, right, sy, bottom, a, c, 0, 0};
      for (size_t i = 0; i < std::size(words); ++i) Put16(g_ErrBlock, i, words[i]);
      return false;
    }
    return true;
  };
  for (const auto& f : v.m_ReadAreaList)
    if (f->m_nUsedBy != 0 && !check(*f, false)) return 0;
  for (const auto& f : v.m_PosFrameList)
    if (f->m_nType != FT_BASEMARK && !check(*f, true)) return 0;
  return 1;
}

namespace {

// The search of one save: the sheet's edges, or its three base marks,
// found on the work copy (or taken from the extraction record a previous
// save made, while the marks are unchanged), the record they give, and the
// check that every frame lies on the sheet. The work copy is put back as
// the caller left it on every path.
class SheetEdgeSearch {
 public:
  SheetEdgeSearch(CSheetwrightView& v, CTBFMT_EXTR* extr, uint16_t id_method, uint16_t page_method, bool marks)
      : v_(v), extr_(extr), id_method_(id_method), page_method_(page_method), marks_(marks) {
    const CSize size = v_.m_Image.GetWorkSize();
    saved_size_ = size;
    const size_t bytes =
        v_.m_Image.GetWorkBits() ? static_cast<size_t>(std::max(size.cy, 0)) * v_.m_Image.GetWorkLineBytes() : 0;
    saved_.assign(v_.m_Image.GetWorkBits(), v_.m_Image.GetWorkBits() + bytes);
  }

  // 1 done, 0 after the failure was reported.
  int Run() {
    if (!make_work_copy()) return 0;
    if (!(marks_ ? by_base_marks() : by_edges())) return 0;
    if (!reuse_ && !(extract() && store_record())) return 0;
    if (CheckFramesOnSheet(v_, skew_, sx_, sy_, right_, bottom_) == 0) return fail(kErrFrameOver, 40);
    restore();
    return 1;
  }

 private:
  void restore() {
    if (!saved_.empty() && v_.m_Image.GetWorkBits() && v_.m_Image.GetWorkSize() == saved_size_)
      std::memcpy(v_.m_Image.GetWorkBits(), saved_.data(), saved_.size());
    else if (swapped_)
      v_.m_Image.SwapWorkImageBytes();
  }
  int fail(uint32_t code, uint32_t length, uint32_t table = 0, const char* text = nullptr) {
    restore();
    ReportError(code, kLocEdges, &g_ErrBlock, length, text, 1, nullptr, 0, table);
    return 0;
  }
  int model_fail(int32_t rc, uint16_t subcode, uint32_t length) {
    g_ErrBlock.code = static_cast<uint32_t>(rc);
    g_ErrBlock.subcode = subcode;
    g_ErrBlock.table = 1;
    return fail(static_cast<uint32_t>(rc), length, 1, CTBFMT_HEAD::head_Get_errmsg(rc));
  }

  // The work copy the search reads, in the byte order the library reads.
  bool make_work_copy() {
    if (const int rc = v_.m_Image.MakeWorkImage()) {
      g_ErrBlock.code = static_cast<uint32_t>(rc);
      g_ErrBlock.subcode = 1;
      ReportError(static_cast<uint32_t>(rc), kLocEdges, &g_ErrBlock, 8);
      return false;
    }
    v_.m_Image.SwapWorkImageBytes();
    swapped_ = true;
    work_ = v_.m_Image.GetWorkSize();
    return true;
  }

  // The edge method: a record of an edge search is reused; any other record
  // goes, and the search covers the whole work copy.
  bool by_edges() {
    if (extr_ && extr_->extr_Get_markw() == 0) {
      reuse_ = true;
      skew_ = extr_->extr_Get_skew();
      sx_ = extr_->extr_Get_sx();
      sy_ = extr_->extr_Get_sy();
      right_ = static_cast<int16_t>(sx_ + extr_->extr_Get_swdth() - 1);
      bottom_ = static_cast<int16_t>(sy_ + extr_->extr_Get_shigh() - 1);
      return true;
    }
    if (extr_) v_.m_Head.head_extr_delete();
    req_.swdth = work_.cx;
    req_.shigh = work_.cy;
    return true;
  }

  // The base-mark method: exactly three base-mark frames give the marks'
  // size and distances; with none, a record of a mark search is reused.
  bool by_base_marks() {
    CRect found[3];
    int count = 0;
    for (const auto& f : v_.m_PosFrameList) {
      if (f->m_nType != FT_BASEMARK) continue;
      if (count == 3) {
        g_ErrBlock.code = kErrMarkCount;
        g_ErrBlock.subcode = 2;
        return fail(kErrMarkCount, 8);
      }
      // The first frame found is mark 2.
      found[2 - count++] = f->m_rcDots;
    }
    if (extr_ && count == 0 && extr_->extr_Get_markw() != 0) {
      reuse_ = true;
      skew_ = extr_->extr_Get_skew();
      sx_ = extr_->extr_Get_sx();
      sy_ = extr_->extr_Get_sy();
      right_ = static_cast<int16_t>(sx_ + extr_->extr_Get_lrdist() + 2 * extr_->extr_Get_markw());
      bottom_ = static_cast<int16_t>(sy_ + extr_->extr_Get_ubdist() + 2 * extr_->extr_Get_markh());
      return true;
    }
    if (extr_) v_.m_Head.head_extr_delete();
    if (count < 3) {
      g_ErrBlock.code = kErrMarkCount;
      g_ErrBlock.subcode = 3;
      return fail(kErrMarkCount, 8);
    }
    take_marks(found);
    return true;
  }

  void take_marks(CRect found[3]) {
    RefineBaseMarks(v_.m_Image, found);
    OrderBaseMarks(found);
    mark_w_ = found[0].right - found[0].left + 1;
    mark_h_ = found[0].bottom - found[0].top + 1;
    req_.markw = mark_w_;
    req_.markh = mark_h_;
    req_.lrdist = found[1].left - found[0].right - 1;
    req_.ubdist = found[2].top - found[0].bottom - 1;
    // The reference marks carry the boxes as drawn by the refinement.
    v_.m_RefMarks.mark_width = mark_w_;
    v_.m_RefMarks.mark_height = mark_h_;
    v_.m_RefMarks.mark_x = found[0].left;
    v_.m_RefMarks.mark_y = found[0].top;
    v_.m_RefMarkBoxes[0] = found[0];
    v_.m_RefMarkBoxes[1] = found[1];
    v_.m_RefMarkBoxes[2] = found[2];
  }

  // The extraction library finds the edges (and marks) on the work copy at
  // the image's resolution, minus the lines the settings disable; its
  // answer is the shift and skew the record keeps.
  bool extract() {
    req_.mode = 'L';
    req_.image = v_.m_Image.GetWorkBits();
    req_.line_bytes = static_cast<uint16_t>(v_.m_Image.GetWorkLineBytes());
    req_.dpi_x = v_.m_Image.GetDpiX();
    req_.dpi_y = v_.m_Image.GetDpiY();
    req_.width = static_cast<uint16_t>(work_.cx);
    req_.height = static_cast<uint16_t>(work_.cy);
    req_.top_disable = static_cast<uint16_t>(v_.m_app.m_nDisableLines[0]);
    req_.bottom_disable = static_cast<uint16_t>(v_.m_app.m_nDisableLines[1]);
    req_.left_disable = static_cast<uint16_t>(v_.m_app.m_nDisableLines[2]);
    req_.right_disable = static_cast<uint16_t>(v_.m_app.m_nDisableLines[3]);
    req_.points = nullptr;
    if (Vesk_Edge_Extract(&req_) == 0) {
      const uint32_t code = marks_ ? kErrMarkSearch : kErrEdge;
      v_.m_RefMarks = TRW_REFMARKS{};
      g_ErrBlock.code = code;
      g_ErrBlock.subcode = 4;
      PutErrDetail32(g_ErrBlock, 0, req_.status);
      return fail(code, 24);
    }
    sx_ = static_cast<int16_t>(req_.sx);
    sy_ = static_cast<int16_t>(req_.sy);
    skew_ = req_.skew;
    if (!marks_) {
      right_ = static_cast<int16_t>(sx_ + req_.found_swdth - 1);
      bottom_ = static_cast<int16_t>(sy_ + req_.found_shigh - 1);
      return true;
    }
    right_ = static_cast<int16_t>(sx_ + 2 * mark_w_ + req_.found_lrdist);
    bottom_ = static_cast<int16_t>(sy_ + 2 * mark_h_ + req_.found_ubdist);
    TRW_REFMARKS& m = v_.m_RefMarks;
    m.dist_lr = req_.found_lrdist;
    m.dist_tb = req_.found_ubdist;
    m.slope_lr = req_.found_lrdist ? static_cast<float>(v_.m_RefMarkBoxes[1].top - v_.m_RefMarkBoxes[0].top) /
                                         static_cast<float>(req_.found_lrdist)
                                   : 0.0f;
    m.slope_tb = req_.found_ubdist ? static_cast<float>(v_.m_RefMarkBoxes[2].right - v_.m_RefMarkBoxes[0].right) /
                                         static_cast<float>(req_.found_ubdist)
                                   : 0.0f;
    return true;
  }

  // The extraction record of what was found (the sheet's size, or the
  // marks' size and distances), with its correction and layout switches.
  bool store_record() {
    const uint16_t sw = marks_ ? 0 : req_.found_swdth, sh = marks_ ? 0 : req_.found_shigh;
    const uint16_t mw = marks_ ? static_cast<uint16_t>(mark_w_) : 0, mh = marks_ ? static_cast<uint16_t>(mark_h_) : 0;
    const uint16_t lr = marks_ ? req_.found_lrdist : 0, ub = marks_ ? req_.found_ubdist : 0;
    CTBFMT_EXTR* made = nullptr;
    if (const int32_t rc = v_.m_Head.head_extr_creat(id_method_, page_method_, sx_, sy_, skew_, req_.pos_x,
                                                     req_.pos_y, sw, sh, mw, mh, lr, ub, &made)) {
      g_ErrBlock.code = static_cast<uint32_t>(rc);
      g_ErrBlock.subcode = 5;
      g_ErrBlock.table = 1;
      const int32_t words[] = {id_method_, page_method_, sx_, 0, sy_, skew_, req_.pos_x, req_.pos_y, sw, sh,
                               mw,         mh,           lr,  ub};
      for (size_t i = 0; i < std::size(words); ++i) Put16(g_ErrBlock, i, words[i]);
      return fail(static_cast<uint32_t>(rc), 40, 1, CTBFMT_HEAD::head_Get_errmsg(rc));
    }
    if (const int32_t rc = made->extr_Put_crt(1, 1)) return model_fail(rc, 8, 8);
    if (const int32_t rc = made->extr_Put_layout(1)) return model_fail(rc, 9, 8);
    return true;
  }

  CSheetwrightView& v_;
  CTBFMT_EXTR* extr_;
  const uint16_t id_method_, page_method_;
  const bool marks_;
  std::vector<uint8_t> saved_;
  CSize saved_size_;
  bool swapped_ = false;
  CSize work_;
  EDGE_REQ req_{};
  int16_t skew_ = 0, sx_ = 0, sy_ = 0, right_ = 0, bottom_ = 0;
  bool reuse_ = false;
  int32_t mark_w_ = 0, mark_h_ = 0;
};

}  // namespace

int CSheetwrightView::DetectSheetEdges() {
  // No reference marks until this search finds them.
  m_RefMarks = TRW_REFMARKS{};
  // Only a form with a sheet record has recognition methods to serve.
  const CTBFMT_FSHT* fsht = m_Head.head_Get_fshtcp();
  if (!fsht) return 1;
  CTBFMT_EXTR* extr = m_Head.head_Get_extrcp();
  const uint16_t id_method = fsht->fsht_Get_idrcg(), page_method = fsht->fsht_Get_pagercg();
  const uint16_t methods = static_cast<uint16_t>((id_method | page_method) & 7);
  // Identified by neither the sheet's edges nor base marks, the form keeps
  // no extraction record; otherwise the edges are searched for, and the
  // base marks when the form uses them.
  if (!(methods & 6)) {
    if (extr) m_Head.head_extr_delete();
    return 1;
  }
  return SheetEdgeSearch(*this, extr, id_method, page_method, (methods & 4) != 0).Run();
}

}  // namespace sheetwright
