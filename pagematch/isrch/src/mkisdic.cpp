// Making the image-search section of a blank form: the form cut to its
// printed area, its quarter and 1/64 reductions, the anchor patterns that
// can still be found alone on a turned and scaled page, and the triangles
// of them that the match side tries.
//
//   Cut_Margin    the printed area, from the 1/64 reduction
//   TRW_mkisdic   the section, in the steps below
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pagematch/isrch/src/isplace.h"
#include "pagematch/isrch/src/isrch.h"
#include "pagematch/reform/bitrow.h"
#include "pagematch/reform/trwlog.h"
#include "pagematch/reform/trwparam.h"

namespace trw {

namespace is {

namespace {

// Results of the section maker's own that carry a message of their own.
constexpr int kNoArea = -20;      // empty crop, or fewer than 3 usable patterns
constexpr int kNoTriangle = -21;  // no triangle

TRW_STATUS status_of(int rc) {
  switch (rc) {
    case kOk:
      return TRW_OK;
    case kBadImage:
    case kBadWinList:
      return 0xE2012401u;
    case kNoMemory:
      return 0xC2010008u;
    case kNoArea:
      return 0xE2012420u;
    case kNoTriangle:
      return 0xE2012421u;
    case kMarkFailed:
      return 0xE2012422u;
    default:
      return 0xE2012402u;
  }
}

// The quarter image cut at (x, y), 32 x 32, in a new buffer.
int cut_pattern(const TRW_IMAGE* quarter, int32_t x, int32_t y, TRW_IMAGE* out) {
  if (const int rc = image_dup(out, quarter)) return rc;
  return Image_Cut2(out, x, y, x + 31, y + 31);
}

}  // namespace

int Cut_Margin(const TRW_IMAGE* form, TRW_IMAGE* crop, int32_t* ox, int32_t* oy) {
  HeapImage r;
  if (const int rc = isimg_reduce64(form, r.get(), 192)) {
    IS_TRACE(rc, "Cut_Margin()");
    return rc;
  }
  int32_t minc = r->width, minr = r->height, maxc = 0, maxr = 0;
  for (int32_t y = 0; y < r->height; ++y)
    for (int32_t x = 0; x < r->width; ++x)
      if (plat::bits::get_b(r->bits, static_cast<size_t>(r->bytes), x, y)) {
        minc = std::min(minc, x);
        maxc = std::max(maxc, x);
        minr = std::min(minr, y);
        maxr = std::max(maxr, y);
      }
  const int32_t x0 = std::max(0, (minc - 1) * 64), y0 = std::max(0, (minr - 1) * 64);
  const int32_t x1 = std::min(form->width - 1, (maxc + 2) * 64), y1 = std::min(form->height - 1, (maxr + 2) * 64);
  if (x1 < x0 || y1 < y0) {
    IS_TRACE(kNoArea, "Cut_Margin()");
    return kNoArea;
  }
  if (int rc = image_dup(crop, form); rc != kOk || (rc = Image_Cut2(crop, x0, y0, x1, y1)) != kOk) {
    IS_TRACE(rc, "Cut_Margin()");
    return rc;
  }
  *ox = x0;
  *oy = y0;
  return kOk;
}

namespace {

// The work records and patterns of the windows, released with the maker.
struct Work {
  std::vector<IS_ANCHOR> recs;
  std::vector<TRW_IMAGE> pats;
  ~Work() {
    for (TRW_IMAGE& p : pats) image_free(&p);
  }
};

int make_section(const TRW_IMAGE* image, TRW_ISDIC* is, const CELL_CLASS* classes, int32_t cols, int32_t rows,
                 const TRW_WINLIST* windows, const TRW_PARAM* param, bool* few) {
  *few = false;
  if (const int rc = isimg_check(image)) return rc;
  if (const int rc = winlist_check(windows, image)) return rc;
  HeapImage crop;
  int32_t x0 = 0, y0 = 0;
  if (const int rc = Cut_Margin(image, crop.get(), &x0, &y0)) return rc;
  if (const int rc = isimg_reduce64(crop.get(), &is->coarse, 100)) return rc;
  is->crop_x4 = x0 / 4;
  is->crop_y4 = y0 / 4;
  {
    HeapImage q;
    if (const int rc = isimg_reduce4(crop.get(), q.get(), 2)) return rc;
    is->crop_w4 = q->width;
    is->crop_h4 = q->height;
  }
  if (const int rc = isimg_reduce4(image, &is->quarter, 2)) return rc;

  Work w;
  const int nw = static_cast<int>(windows->count);
  for (int i = 0; i < nw; ++i) {
    const TRW_WINDOW& win = windows->win[i];
    w.recs.push_back(IS_ANCHOR{win.x, win.y, 0, win.score, win.flags & 0xFF});
    w.pats.push_back(TRW_IMAGE{});
    if (const int rc = cut_pattern(&is->quarter, win.x, win.y, &w.pats.back())) return rc;
  }
  const double linescore = strategy().is_linescore;
  for (int i = 0; i < nw; ++i) {
    double s = 0;
    if (const int rc = IsLine(&w.pats[static_cast<size_t>(i)], &s)) return rc;
    IS_ANCHOR& r = w.recs[static_cast<size_t>(i)];
    if (s == 0.0) r.blank = -1;
    if (s >= linescore && !(r.flags & 8)) r.flags |= 0x20;
  }
  if (const int rc = IS_PreCheckMain(&is->quarter, nw, w.recs.data(), w.pats.data(), param->skew_max,
                                     param->magnify_max, param->magnify_max, param->eimg_fit, image))
    return rc;
  std::vector<IS_ANCHOR> usable;
  for (const IS_ANCHOR& r : w.recs)
    if (r.state != -1) usable.push_back(r);
  const int n = static_cast<int>(usable.size());
  if (n < 3) return kNoArea;
  is->anchors = static_cast<IS_ANCHOR*>(std::calloc(static_cast<size_t>(n), sizeof(IS_ANCHOR)));
  is->patterns = static_cast<TRW_IMAGE*>(std::calloc(static_cast<size_t>(n), sizeof(TRW_IMAGE)));
  if (is->anchors == nullptr || is->patterns == nullptr) return kNoMemory;
  // From here on isdic_free releases what the arrays hold.
  is->anchor_count = n;
  for (int i = 0; i < n; ++i) {
    is->anchors[i] = usable[static_cast<size_t>(i)];
    if (const int rc = cut_pattern(&is->quarter, usable[static_cast<size_t>(i)].x, usable[static_cast<size_t>(i)].y,
                                   &is->patterns[i]))
      return rc;
  }
  is->tris = static_cast<IS_TRI*>(std::calloc(100, sizeof(IS_TRI)));
  if (is->tris == nullptr) return kNoMemory;
  for (int i = 0; i < 100; ++i) is->tris[i].anchor[0] = -1;
  int32_t count = 0;
  if (const int rc = Make_SLD_List(is->anchors, n, classes, cols, rows, is->tris, static_cast<int32_t>(image->xdpi & 0xFFFF),
                                   param->tri_max & 0xFF, &count, param))
    return rc;
  is->tri_count = count;
  if (count < 1) return kNoTriangle;
  *few = n < nw / 2;
  return kOk;
}

}  // namespace

}  // namespace is

TRW_STATUS TRW_mkisdic(const TRW_IMAGE* image, TRW_ISDIC* isdic, const CELL_CLASS* classes, int32_t cols,
                       int32_t rows, const TRW_WINLIST* windows, const TRW_PARAM* param) {
  *isdic = TRW_ISDIC{};
  bool few = false;
  const int rc = is::make_section(image, isdic, classes, cols, rows, windows, param, &few);
  if (rc != is::kOk) {
    const TRW_STATUS st = is::status_of(rc);
    TRW_LOGMSG(st, "TRW_mkisdic()");
    return st;
  }
  return few ? 0xA2012582u : TRW_OK;
}

}  // namespace trw
