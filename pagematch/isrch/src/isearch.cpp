// Positioning a page by image search: the section's view (from a native
// section or a checked restored block), the coarse offset from the 1/64
// images (Match64), the triangle trials and the second pass
// (TRW_isearch), and the search from three reference-mark pairs
// (TRW_isearch_kjnmrk).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pagematch/isrch/src/isplace.h"
#include "pagematch/isrch/src/isrch.h"
#include "pagematch/reform/bitrow.h"
#include "pagematch/reform/satconv.h"
#include "pagematch/reform/trwlog.h"

namespace trw {

namespace is {

// Copies a native section into a view. Anchors and patterns are taken pairwise, so a section
// lacking either array yields no anchors, and a count of 0 or less yields none.
IS_VIEW view_of(const TRW_ISDIC& s) {
  IS_VIEW v;
  v.coarse = s.coarse;
  v.quarter = s.quarter;
  v.crop_w4 = s.crop_w4;
  v.crop_h4 = s.crop_h4;
  v.crop_x4 = s.crop_x4;
  v.crop_y4 = s.crop_y4;
  for (int32_t i = 0; i < s.anchor_count && s.anchors && s.patterns; ++i) {
    v.anchors.push_back(s.anchors[i]);
    v.patterns.push_back(s.patterns[i]);
  }
  for (int32_t i = 0; i < s.tri_count && s.tris; ++i) v.tris.push_back(s.tris[i]);
  return v;
}

namespace {

// The status for any restored block that fails a check below.
constexpr TRW_STATUS kBroken = 0xE2002402u;

// An offset of 0 counts as absent, so a present array must start past the block's first byte.
bool inside(uint64_t off, uint64_t len, uint64_t total) { return off != 0 && off + len <= total; }

// A reduced image of the section: 32-bit rows, bits wherever it has pixels.
bool image_ok(const TrwDictView& d, const TRW_DICT_IMAGE& r, uint64_t total) {
  // Rows must be exactly as many 32-bit words as the width needs; for example, width 630 requires
  // 80 bytes.
  if (r.width < 0 || r.height < 0 || r.width > 8192 || r.height > 8192) return false;
  if (r.bytes != (r.width + 31) / 32 * 4) return false;
  const uint64_t size = static_cast<uint64_t>(r.bytes) * static_cast<uint64_t>(r.height);
  // An empty image needs no bits within the block.
  if (size == 0) return true;
  (void)d;
  return inside(r.bits, size, total);
}

}  // namespace

// Checks a restored block before anything is read from it. The output is cleared first, so any
// failure leaves an empty view. Every array must lie within the block's total size. Every anchor
// pattern must fit inside the quarter image, and every triangle must name existing anchors.
TRW_STATUS view_of_block(TRW_DICT* dict, IS_VIEW* out) {
  *out = IS_VIEW{};
  const TrwDictView d(dict);
  const uint64_t total = d.total_size();
  if (total < trwdict::kHeadSize) return kBroken;
  const TRW_DICT_IMAGE coarse = d.coarse_image(), quarter = d.quarter_image();
  if (!image_ok(d, coarse, total) || !image_ok(d, quarter, total)) return kBroken;
  const int32_t n = d.anchor_count(), nt = d.tri_count();
  // Up to 50 anchors, the most Stat_Check and IS_PreCheckMain accept, and up to 100 triangles.
  if (n < 0 || n > 50 || nt < 0 || nt > 100) return kBroken;
  if (n > 0 && (!inside(d.anchors(), 20ull * n, total) || !inside(d.patterns(), uint64_t{trwdict::kImage} * n, total)))
    return kBroken;
  if (nt > 0 && !inside(d.tris(), 32ull * nt, total)) return kBroken;
  const int32_t cw = d.crop_w4(), ch = d.crop_h4(), cx = d.crop_x4(), cy = d.crop_y4();
  if (cw < 0 || cx < 0 || cw > quarter.width || cx > quarter.width || ch < 0 || cy < 0 || ch > quarter.height ||
      cy > quarter.height)
    return kBroken;
  IS_VIEW v;
  v.coarse = d.native(coarse);
  v.quarter = d.native(quarter);
  v.crop_w4 = cw;
  v.crop_h4 = ch;
  v.crop_x4 = cx;
  v.crop_y4 = cy;
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* e = d.base() + d.anchors() + 20ull * i;
    IS_ANCHOR a;
    int32_t* w = &a.x;
    // The five little-endian words fill x, y, blank, state and flags in order, through IS_ANCHOR's
    // pinned layout.
    for (int k = 0; k < 5; ++k) w[k] = static_cast<int32_t>(plat::get_le32(e + 4 * k));
    // The pattern's 32 x 32 square must lie wholly in the quarter image; for a width of 158, x may
    // be at most 126.
    if (a.x < 0 || a.y < 0 || a.x > quarter.width - 32 || a.y > quarter.height - 32) return kBroken;
    const TRW_DICT_IMAGE p = d.pattern(static_cast<uint32_t>(i));
    // 32 rows of 4 bytes make the 128 bytes that must lie inside the block.
    if (p.width != 32 || p.height != 32 || p.bytes != 4 || !inside(p.bits, 128, total)) return kBroken;
    v.anchors.push_back(a);
    v.patterns.push_back(d.native(p));
  }
  for (int32_t t = 0; t < nt; ++t) {
    const uint8_t* e = d.base() + d.tris() + 32ull * t;
    IS_TRI tri;
    int32_t* w = tri.anchor;
    // The eight words fill anchor, check and spare in order, through the pinned 32-byte layout.
    for (int k = 0; k < 8; ++k) w[k] = static_cast<int32_t>(plat::get_le32(e + 4 * k));
    for (const int32_t k : tri.anchor)
      if (k < 0 || k >= n) return kBroken;
    v.tris.push_back(tri);
  }
  *out = std::move(v);
  return TRW_OK;
}

// Reduces the page, adds a margin and searches the 1/64 form image over the whole reduced page.
// Where sizes allow, it refines the candidates with the form pasted into a 32 x 32 pattern. The
// offset is the best hit, less the margin, scaled by 16 and less the crop corner. z1 and z2 are
// only zeroed.
int Match64(const TRW_IMAGE* page, const TRW_IMAGE* coarse, int32_t* dx, int32_t* dy, int32_t* z1, int32_t* z2,
            int32_t crop_x4, int32_t crop_y4) {
  *dx = *dy = *z1 = *z2 = 0;
  HeapImage r, map;
  int32_t mx = 0, my = 0;
  int rc = isimg_reduce64(page, r.get(), 100);
  if (rc == kOk) rc = Add_Margin(r.get(), &mx, &my);
  if (rc == kOk) rc = box_map(r.get(), map.get());
  IS_CAND cand[kCands];
  if (rc == kOk) rc = I_Search(r.get(), coarse, 0, 0, r->width - 1, r->height - 1, cand, map.get());
  // ReMatch uses a 32 x 32 pattern, so the form image must fit in it, and every candidate's
  // 32-pixel window must lie inside the reduced page.
  if (rc == kOk && coarse->width <= 32 && coarse->height <= 32 && r->width >= 33 && r->height >= 33) {
    bool fits = true;
    for (const IS_CAND& c : cand) fits = fits && c.x + 32 <= r->width && c.y + 32 <= r->height;
    if (fits) {
      HeapImage pat;
      rc = image_blank(pat.get(), 32, 32, coarse->xdpi, coarse->ydpi);
      if (rc == kOk) rc = Image_Put(pat.get(), coarse, 0, 0);
      if (rc == kOk) rc = ReMatch(r.get(), pat.get(), cand, true);
    }
  }
  if (rc != kOk) {
    IS_TRACE(rc, "Match64()");
    return rc;
  }
  *dx = trunc_sat32(16.0 * (double(cand[0].x) - mx) - crop_x4);
  *dy = trunc_sat32(16.0 * (double(cand[0].y) - my) - crop_y4);
  return kOk;
}

namespace {

constexpr int kRejected = -30;    // the page does not match the form
constexpr int kFlatMarks = -31;   // the mark triangle is flat

// Groups internal codes into public statuses. Rejection and too few points share one, bad image
// and flat marks share another, and any other code gets the same status as kBroken.
TRW_STATUS search_status(int rc) {
  switch (rc) {
    case kOk:
      return TRW_OK;
    case kRejected:
    case kFewPoints:
      return 0xE2002441u;
    case kBadImage:
    case kFlatMarks:
      return 0xE2002401u;
    case kNoMemory:
      return 0xC2000008u;
    default:
      return 0xE2002402u;
  }
}

// What both searches share: the page quarter image with its margin and box
// map, the work patterns, the candidates and the found list.
struct Search {
  // Held by reference, so a Search must not outlive the view it was made from.
  const IS_VIEW& v;
  int n;
  HeapImage page32;  // a copy with 32-bit rows when the page's rows are wider
  HeapImage pq, map;
  std::vector<TRW_IMAGE> work;
  std::vector<IS_CAND> cands, found;
  // Marks anchors already searched, so the triangle loop searches each anchor once and the second
  // pass skips them.
  std::vector<char> searched;

  explicit Search(const IS_VIEW& view)
      : v(view), n(static_cast<int>(view.anchors.size())), cands(static_cast<size_t>(n) * kCands),
        found(static_cast<size_t>(n)), searched(static_cast<size_t>(n)) {
    // A score of -1 marks every anchor as not found until searched, which Stat_Check and the pair
    // counts skip.
    for (IS_CAND& f : found) f = IS_CAND{0, 0, -1, {0, 0}};
  }
  ~Search() {
    for (TRW_IMAGE& w : work) image_free(&w);
  }

  // Working copies, so make_fit can alter patterns without touching the view's.
  int make_patterns() {
    work.assign(static_cast<size_t>(n), TRW_IMAGE{});
    for (int k = 0; k < n; ++k)
      if (const int rc = image_dup(&work[static_cast<size_t>(k)], &v.patterns[static_cast<size_t>(k)])) return rc;
    return kOk;
  }

  // The page as the search needs it: rows wider than 32-bit words are
  // copied into a record of 32-bit rows with the same pixels.
  int check_page(const TRW_IMAGE** page) {
    const TRW_IMAGE* p = *page;
    // Only rows wider than needed are copied down; anything malformed is left for isimg_check to
    // refuse.
    if (p && p->bits && p->width >= 0 && p->width <= 8192 && p->height >= 0 && p->height <= 8192 &&
        p->bytes % 4 == 0 && p->bytes > (p->width + 31) / 32 * 4) {
      if (image_blank(page32.get(), p->width, p->height, p->xdpi, p->ydpi) != kOk) return kNoMemory;
      for (int32_t y = 0; y < p->height; ++y) std::memcpy(row_of(page32.get(), y), row_of(p, y), static_cast<size_t>(page32->bytes));
      *page = page32.get();
    }
    return isimg_check(*page);
  }

  int quarter_page(const TRW_IMAGE* page) {
    if (const int rc = isimg_reduce4(page, pq.get(), 2)) return rc;
    if (const int rc = Plus_Margin(pq.get())) return rc;
    // A failing box map is reported as lack of memory.
    return box_map(pq.get(), map.get()) == kOk ? kOk : kNoMemory;
  }

  int search(int k, const IS_AREA& a) {
    IS_CAND* c = &cands[static_cast<size_t>(k) * kCands];
    // The candidates go to anchor k's kCands slots, and found takes the best one.
    if (const int rc = search_by_flags(pq.get(), &work[static_cast<size_t>(k)], v.anchors[static_cast<size_t>(k)].flags,
                                       a.x0, a.y0, a.x1, a.y1, c, map.get()))
      return rc;
    searched[static_cast<size_t>(k)] = 1;
    found[static_cast<size_t>(k)] = c[0];
    return kOk;
  }

  // The fit over the given anchors (all when `which` is empty).
  int fit(const std::vector<int>& which, double* a, double* d, TRI_ESTIMATE* est, int32_t* ox, int32_t* oy) {
    std::vector<PT_REC> f, p;
    for (const int k : which) {
      const IS_ANCHOR& an = v.anchors[static_cast<size_t>(k)];
      const IS_CAND& c = found[static_cast<size_t>(k)];
      f.push_back(PT_REC{an.x, an.y, 0, 0, 0});
      p.push_back(PT_REC{c.x, c.y, c.score, 0, 0});
    }
    // Form points carry no score; page points carry the found score in their third field.
    return GetParam_Triangle(f.data(), p.data(), static_cast<int>(f.size()), a, d, est, ox, oy);
  }

  void make_fit(int k, const TRW_PARAM* param, double a, double d, double t) {
    // Only thin-line anchors (flag 0x20) are refitted, and only when eimg_fit is set.
    if (param->eimg_fit && (v.anchors[static_cast<size_t>(k)].flags & 0x20))
      Make_Fit(&v.quarter, &work[static_cast<size_t>(k)], v.anchors[static_cast<size_t>(k)], a, d, t);
  }

  void pair(PTPAIR* out, int k) const {
    const IS_ANCHOR& an = v.anchors[static_cast<size_t>(k)];
    const IS_CAND& c = found[static_cast<size_t>(k)];
    // Subtracting 32 removes the quarter-image margin: run_isearch adds it to the coarse offset,
    // and run_kjnmrk adds it as 128 full pixels.
    const int32_t form[2] = {an.x, an.y}, page[2] = {c.x - 32, c.y - 32};
    pair_from_quarter(out, form, page);
  }
};

std::vector<int> all_of(int n) {
  std::vector<int> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = i;
  return v;
}

// The order is fixed: patterns, page check, coarse offset, then quarter page. Triangles are tried
// in list order. The first accepted one is fitted, the remaining anchors are searched narrowly,
// the outliers are pruned and the pairs are written. If no triangle is accepted, the result is a
// rejection.
int run_isearch(const TRW_IMAGE* page, const IS_VIEW& v, PTPAIR_LIST* result, const TRW_PARAM* param,
                int32_t* accepted_tri) {
  Search s(v);
  if (const int rc = s.make_patterns()) return rc;
  if (const int rc = s.check_page(&page)) return rc;
  int32_t dx = 0, dy = 0, z1 = 0, z2 = 0;
  if (const int rc = Match64(page, &v.coarse, &dx, &dy, &z1, &z2, v.crop_x4, v.crop_y4)) return rc;
  if (const int rc = s.quarter_page(page)) return rc;
  const int32_t W = s.pq->width, H = s.pq->height;
  for (const IS_TRI& t : v.tris) {
    const int32_t index = static_cast<int32_t>(&t - v.tris.data());
    for (const int32_t k : t.anchor) {
      if (!s.searched[static_cast<size_t>(k)]) {
        const IS_AREA a = presumed_area_coarse(v.anchors[static_cast<size_t>(k)], W, H, v.crop_w4, v.crop_h4, 1.0,
                                               param->magnify_max, 1.0, param->magnify_max, 0, 0, dx + 32, dy + 32,
                                               0.0, param->skew_max);
        if (const int rc = s.search(k, a)) return rc;
      }
      // Each trial starts from the best candidate, whatever an earlier triangle left in found.
      s.found[static_cast<size_t>(k)] = s.cands[static_cast<size_t>(k) * kCands];
    }
    bool force = false;
    // Doubtful triangles are skipped unless no_refchk is set; then they are tried with the check
    // forced.
    if (t.check != 0) {
      if (param->no_refchk == 0) continue;
      force = true;
    }
    int accepted = 0;
    if (const int rc = Reform_CheckMain(&v.quarter, s.pq.get(), v.anchors.data(), s.cands.data(), s.found.data(),
                                        t.anchor[0], t.anchor[1], t.anchor[2], &accepted, force))
      return rc;
    if (!accepted) continue;
    *accepted_tri = index;
    double a = 1, d = 1;
    TRI_ESTIMATE est{};
    int32_t ox = 0, oy = 0;
    // A failed fit ends the search; later triangles are not tried.
    if (s.fit({t.anchor[0], t.anchor[1], t.anchor[2]}, &a, &d, &est, &ox, &oy) != kOk) return kRejected;
    if (!(a > 0) || !(d > 0)) return kRejected;
    for (int k = 0; k < s.n; ++k) {
      if (s.searched[static_cast<size_t>(k)]) continue;
      const IS_AREA ar = presumed_area_fit(v.anchors[static_cast<size_t>(k)], W, H, a, 0.02, d, 0.02, est.mean_form_x,
                                           est.mean_form_y, est.mean_page_x, est.mean_page_y, est.t, 2.0);
      s.make_fit(k, param, a, d, est.t);
      if (const int rc = s.search(k, ar)) return rc;
    }
    // Its status is not used; on too few points, found stays as it was.
    Stat_Check(v.anchors.data(), s.found.data(), s.n, a, d, est, est.t, ox, oy, nullptr);
    int32_t count = 0;
    for (int k = 0; k < s.n; ++k)
      if (s.found[static_cast<size_t>(k)].score > 0) s.pair(&result->pairs[count++], k);
    result->count = count;
    return count < 3 ? kRejected : kOk;
  }
  return kRejected;
}

// Skips the coarse offset: the three mark pairs give the fit directly. Each anchor's centre is
// mapped through the mark triangle and searched in a small square. The anchors are then refitted
// and pruned. The marks are written first, followed by anchors not lying on a mark, up to 50
// pairs.
int run_kjnmrk(const TRW_IMAGE* page, const IS_VIEW& v, PTPAIR_LIST* result, const TRW_PARAM* param,
               const MARK_PAIR marks[3]) {
  Search s(v);
  if (const int rc = s.make_patterns()) return rc;
  if (const int rc = s.check_page(&page)) return rc;
  if (const int rc = s.quarter_page(page)) return rc;
  // The work mark pairs: page points moved by the margin, in full pixels.
  int32_t f[3][2], p[3][2];
  PT_REC fr[3], pr[3];
  for (int i = 0; i < 3; ++i) {
    f[i][0] = marks[i].form_x;
    f[i][1] = marks[i].form_y;
    // 128 full pixels are the 32-pixel quarter margin; the 64-bit clamp keeps extreme marks from
    // overflowing.
    p[i][0] = static_cast<int32_t>(std::clamp<int64_t>(int64_t{marks[i].page_x} + 128, INT32_MIN, INT32_MAX));
    p[i][1] = static_cast<int32_t>(std::clamp<int64_t>(int64_t{marks[i].page_y} + 128, INT32_MIN, INT32_MAX));
    fr[i] = PT_REC{f[i][0], f[i][1], 1024, 0, 0};
    pr[i] = PT_REC{p[i][0], p[i][1], 1024, 0, 0};
  }
  double a = 1, d = 1;
  TRI_ESTIMATE est{};
  int32_t ox = 0, oy = 0;
  if (const int rc = GetParam_Triangle(fr, pr, 3, &a, &d, &est, &ox, &oy)) return rc;
  if (!(a > 0) || !(d > 0)) return kRejected;
  // A nearly untouched page (scales within 8%, turn within 4 in that product's units) gets margin
  // 8, anything else 12.
  const int32_t m = (std::fabs(a - 1) <= 0.08 && std::fabs(d - 1) <= 0.08 && std::fabs(est.t) * 57.29579143313326 <= 4.0)
                        ? 8
                        : 12;
  const int64_t W = s.pq->width, H = s.pq->height;
  for (int k = 0; k < s.n; ++k) {
    const IS_ANCHOR& an = v.anchors[static_cast<size_t>(k)];
    // (x + 16) * 4 is the pattern's centre in full pixels; for example, x = 10 gives 104.
    const int32_t c[2] = {an.x * 4 + 64, an.y * 4 + 64};
    int32_t X = 0, Y = 0;
    if (tri_map_point(f[0], f[1], f[2], p[0], p[1], p[2], c, &X, &Y) != 0) return kFlatMarks;
    // Back to quarter pixels; the division truncates toward zero.
    const int64_t px = X / 4, py = Y / 4;
    // Example: px = 100 and m = 8 give columns 76 to min(W - 1, 124); the low side is clamped at
    // 0.
    const IS_AREA ar{static_cast<int32_t>(std::clamp<int64_t>(px - 16 - m, 0, INT32_MAX)),
                     static_cast<int32_t>(std::clamp<int64_t>(py - 16 - m, 0, INT32_MAX)),
                     static_cast<int32_t>(std::clamp<int64_t>(std::min(W - 1, px + 16 + m), INT32_MIN, INT32_MAX)),
                     static_cast<int32_t>(std::clamp<int64_t>(std::min(H - 1, py + 16 + m), INT32_MIN, INT32_MAX))};
    s.make_fit(k, param, a, d, est.t);
    if (const int rc = s.search(k, ar)) return rc;
  }
  if (s.fit(all_of(s.n), &a, &d, &est, &ox, &oy) != kOk) return kRejected;
  Stat_Check(v.anchors.data(), s.found.data(), s.n, a, d, est, est.t, ox, oy, nullptr);
  int32_t count = 0;
  for (int i = 0; i < 3; ++i) {
    // The marks go out first, with their page points as given, without the margin.
    PTPAIR& q = result->pairs[count++];
    q.form_x = marks[i].form_x;
    q.form_y = marks[i].form_y;
    q.page_x = marks[i].page_x;
    q.page_y = marks[i].page_y;
  }
  for (int k = 0; k < s.n && count < 50; ++k) {
    if (s.found[static_cast<size_t>(k)].score <= 0) continue;
    const IS_ANCHOR& an = v.anchors[static_cast<size_t>(k)];
    const int64_t cx = int64_t{an.x} * 4 + 64, cy = int64_t{an.y} * 4 + 64;
    bool near_mark = false;
    for (int i = 0; i < 3; ++i)
      near_mark = near_mark || (std::llabs(cx - marks[i].form_x) < 8 && std::llabs(cy - marks[i].form_y) < 8);
    if (near_mark) continue;
    s.pair(&result->pairs[count++], k);
  }
  result->count = count;
  return kOk;
}

}  // namespace

// Clears the count, reports the accepted triangle (-1 if none) even on failure, then maps and logs
// any failing code.
TRW_STATUS isearch_view(const TRW_IMAGE* page, const IS_VIEW& v, PTPAIR_LIST* result, const TRW_PARAM* param,
                        int32_t* accepted) {
  result->count = 0;
  int32_t tri = -1;
  const int rc = run_isearch(page, v, result, param, &tri);
  if (accepted) *accepted = tri;
  if (rc != kOk) {
    const TRW_STATUS st = search_status(rc);
    TRW_LOGMSG(st, "TRW_isearch()");
    return st;
  }
  return TRW_OK;
}

TRW_STATUS isearch_kjnmrk_view(const TRW_IMAGE* page, const IS_VIEW& v, PTPAIR_LIST* result,
                               const TRW_PARAM* param, const MARK_PAIR marks[3]) {
  result->count = 0;
  const int rc = run_kjnmrk(page, v, result, param, marks);
  if (rc != kOk) {
    const TRW_STATUS st = search_status(rc);
    TRW_LOGMSG(st, "TRW_isearch_kjnmrk()");
    return st;
  }
  return TRW_OK;
}

}  // namespace is

// A block that fails the check is refused with kBroken before any search runs.
TRW_STATUS TRW_isearch(TRW_IMAGE* image, TRW_DICT* dict, PTPAIR_LIST* result, const TRW_PARAM* param) {
  result->count = 0;
  is::IS_VIEW v;
  if (const TRW_STATUS st = is::view_of_block(dict, &v)) {
    TRW_LOGMSG(st, "TRW_isearch()");
    return st;
  }
  return is::isearch_view(image, v, result, param);
}

TRW_STATUS TRW_isearch_kjnmrk(TRW_IMAGE* image, TRW_DICT* dict, PTPAIR_LIST* result, const TRW_PARAM* param,
                              const MARK_PAIR marks[3]) {
  result->count = 0;
  is::IS_VIEW v;
  if (const TRW_STATUS st = is::view_of_block(dict, &v)) {
    TRW_LOGMSG(st, "TRW_isearch_kjnmrk()");
    return st;
  }
  return is::isearch_kjnmrk_view(image, v, result, param, marks);
}

}  // namespace trw
