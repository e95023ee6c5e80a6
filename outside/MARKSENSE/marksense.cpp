// MARKSENSE stand-in: judging mark boxes by the ink inside them.
#include "marksense.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/bitimage.h"

namespace {

struct Limits {
  int upper;  // per mille
  int lower;  // per mille
  int inset;  // per cent
};

Limits limits_of(const TRW_PARAM* param) {
  Limits l{kMarkUpperDefault, kMarkLowerDefault, kMarkInsetDefault};
  if (param != nullptr) {
    if (param->markrcg_para[0] > 0) l.upper = param->markrcg_para[0];
    if (param->markrcg_para[1] > 0) l.lower = param->markrcg_para[1];
    if (param->markrcg_para[2] > 0) l.inset = std::min<int>(param->markrcg_para[2], 45);
  }
  return l;
}

struct Pt {
  double x, y;
};

// Twice the signed area of the triangle a, b, p.
double cross(const Pt& a, const Pt& b, const Pt& p) {
  return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// Black pixels and all pixels of `work` whose centres lie inside the
// quadrilateral q (in either winding).
void count_inside(const TRW_IMAGE& work, const Pt (&q)[4], long* black, long* all) {
  double minx = q[0].x, maxx = q[0].x, miny = q[0].y, maxy = q[0].y;
  for (const Pt& p : q) {
    minx = std::min(minx, p.x);
    maxx = std::max(maxx, p.x);
    miny = std::min(miny, p.y);
    maxy = std::max(maxy, p.y);
  }
  const int x0 = std::max(0, static_cast<int>(std::floor(minx)));
  const int y0 = std::max(0, static_cast<int>(std::floor(miny)));
  const int x1 = std::min(work.width - 1, static_cast<int>(std::ceil(maxx)));
  const int y1 = std::min(work.height - 1, static_cast<int>(std::ceil(maxy)));
  *black = 0;
  *all = 0;
  const size_t stride = static_cast<size_t>(work.bytes);
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const Pt p{static_cast<double>(x), static_cast<double>(y)};
      bool pos = false, neg = false;
      for (int i = 0; i < 4; ++i) {
        const double c = cross(q[i], q[(i + 1) % 4], p);
        if (c > 0) pos = true;
        if (c < 0) neg = true;
      }
      if (pos && neg) continue;
      ++*all;
      if (plat::bits::get_b(work.bits, stride, x, y)) ++*black;
    }
  }
}

bool image_ok(const TRW_IMAGE* img) {
  return img != nullptr && img->bits != nullptr && img->width > 0 && img->height > 0 &&
         img->bytes >= static_cast<int32_t>(plat::bits::bytes_per_row(img->width));
}

// The added share of one entry, per mille.
int added_share(const TRW_IMAGE& work, const TRW_MRKRECT& rect, int inset) {
  Pt q[4];
  for (int i = 0; i < 4; ++i) q[i] = {static_cast<double>(rect.corner[i].x), static_cast<double>(rect.corner[i].y)};
  long black = 0, all = 0;
  count_inside(work, q, &black, &all);
  if (all == 0) return 0;
  if (rect.markinf1 == 0) {
    Pt c{0, 0};
    for (const Pt& p : q) {
      c.x += p.x / 4;
      c.y += p.y / 4;
    }
    // Moving each corner toward the centre by 2 × inset per cent of its
    // distance takes inset per cent of the size off each side.
    const double k = 1.0 - 2.0 * inset / 100.0;
    for (Pt& p : q) p = {c.x + (p.x - c.x) * k, c.y + (p.y - c.y) * k};
    long inner = 0;
    count_inside(work, q, &black, &inner);
  }
  const long share = (black * 1000 + all / 2) / all;
  const long blank = std::min<long>(rect.markinf1, 1000);
  return static_cast<int>(std::max<long>(0, share - blank));
}

// The share of the box's rows, and of its columns, that ink crosses in the
// box's outer bands (the outer 30 % on each side), once the printed border
// is taken away: the lines of dots near an edge that run along most of the
// box, and a thin margin along the edges where a border of a slightly
// misplaced box lands (three neighbouring lines of dots looked at together,
// so that a slanting or broken border counts). A ring around the label
// crosses most rows and columns in those bands however thin its pen, where
// its ink alone is within what the border's scanned thickness varies by; a
// printed label in the middle, a speck or a short stray line end crosses
// few. Answers the smaller of the two shares, per mille.
int band_cover(const TRW_IMAGE& work, const TRW_MRKRECT& rect) {
  int x0 = rect.corner[0].x, x1 = x0, y0 = rect.corner[0].y, y1 = y0;
  for (const TRW_MRKPOINT& c : rect.corner) {
    x0 = std::min<int>(x0, c.x), x1 = std::max<int>(x1, c.x);
    y0 = std::min<int>(y0, c.y), y1 = std::max<int>(y1, c.y);
  }
  x1 = std::min(x1, work.width - 1);
  y1 = std::min(y1, work.height - 1);
  const int w = x1 - x0 + 1, h = y1 - y0 + 1;
  if (w < kMarkBandMinSide || h < kMarkBandMinSide) return 0;
  const size_t stride = static_cast<size_t>(work.bytes);
  std::vector<uint8_t> ink(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      ink[static_cast<size_t>(y) * w + x] = plat::bits::get_b(work.bits, stride, x0 + x, y0 + y) ? 1 : 0;
  auto at = [&](int x, int y) -> uint8_t& { return ink[static_cast<size_t>(y) * w + x]; };
  // The border: lines along the edges, and the margin a misplaced box
  // brings in. A border on a turned page slants across the box's columns
  // (or rows) and a thin one breaks up, so a line is looked for in three
  // neighbouring columns together: where they hold ink on most rows, all
  // three are border.
  const int mx = std::max(1, w * kMarkBandMargin / 100), my = std::max(1, h * kMarkBandMargin / 100);
  auto border_lines = [&](int n_lines, int n_along, int outer, auto ink_at, auto clear) {
    std::vector<uint8_t> line(static_cast<size_t>(n_lines), 0);
    for (int a = 0; a < n_lines; ++a) {
      if (a >= n_lines * outer / 100 && a < n_lines - n_lines * outer / 100) continue;
      int n = 0;
      for (int g = 0; g < n_along; ++g)
        n += (a > 0 && ink_at(a - 1, g)) || ink_at(a, g) || (a + 1 < n_lines && ink_at(a + 1, g));
      if (n * 100 >= n_along * kMarkBandLine)
        for (int k = std::max(0, a - 1); k <= std::min(n_lines - 1, a + 1); ++k) line[static_cast<size_t>(k)] = 1;
    }
    for (int a = 0; a < n_lines; ++a)
      if (line[static_cast<size_t>(a)]) clear(a);
  };
  border_lines(
      w, h, kMarkBandOuter, [&](int x, int y) { return at(x, y) != 0; },
      [&](int x) {
        for (int y = 0; y < h; ++y) at(x, y) = 0;
      });
  border_lines(
      h, w, kMarkBandOuter, [&](int y, int x) { return at(x, y) != 0; },
      [&](int y) {
        for (int x = 0; x < w; ++x) at(x, y) = 0;
      });
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (x < mx || x >= w - mx || y < my || y >= h - my) at(x, y) = 0;
  const int bx = w * kMarkBandWidth / 100, by = h * kMarkBandWidth / 100;
  int rows = 0, cols = 0;
  for (int y = 0; y < h; ++y) {
    bool crossed = false;
    for (int x = 0; x < w && !crossed; ++x) crossed = at(x, y) && (x < bx || x >= w - bx);
    rows += crossed;
  }
  for (int x = 0; x < w; ++x) {
    bool crossed = false;
    for (int y = 0; y < h && !crossed; ++y) crossed = at(x, y) && (y < by || y >= h - by);
    cols += crossed;
  }
  return std::min(rows * 1000 / h, cols * 1000 / w);
}

}  // namespace

extern "C" TRW_STATUS trw_chkovrmrks(const TRW_IMAGE* cur, const TRW_IMAGE* work,
                                     TRW_MRKINFO** list, const TRW_PARAM* param,
                                     int32_t pagemark_form) {
  (void)cur;
  (void)pagemark_form;
  if (!image_ok(work) || list == nullptr) return TRW_ERR_INTERNAL;
  for (TRW_MRKINFO** p = list; *p != nullptr; ++p)
    if ((*p)->rectcnt != 0 && (*p)->rects == nullptr) return TRW_ERR_INTERNAL;
  const Limits base = limits_of(param);
  for (TRW_MRKINFO** p = list; *p != nullptr; ++p) {
    TRW_MRKINFO& info = **p;
    const int thres = std::min<int>(info.thres, 10);
    const int upper = base.upper * (5 + thres) / 10;
    const int lower = base.lower * (5 + thres) / 10;
    int marked = 0;
    bool rejected = false;
    for (uint16_t i = 0; i < info.rectcnt; ++i) {
      TRW_MRKRECT& rect = info.rects[i];
      const int share = added_share(*work, rect, base.inset);
      if (share >= upper || band_cover(*work, rect) >= kMarkBandCover) {
        rect.state = kMarkStateOn;
        ++marked;
      } else if (share <= lower) {
        rect.state = kMarkStateOff;
      } else {
        rect.state = kMarkStateReject;
        rejected = true;
      }
      rect.value = static_cast<uint16_t>((share + 5) / 10);
    }
    if (rejected || (info.markcnt != 0 && marked > info.markcnt)) info.result = 1;
  }
  return TRW_OK;
}
