// The triangle reform check: whether some choice among the three best
// candidates of each vertex forms the form's triangle on the page, by image
// (the form's inside of the triangle warped onto the candidate triangle and
// compared with the page) or by geometry alone.
#include <algorithm>
#include <cmath>
#include <vector>

#include "pagematch/isrch/src/isrch.h"
#include "pagematch/reform/bitrow.h"
#include "pagematch/reform/satconv.h"
#include "pagematch/reform/trwlog.h"
#include "pagematch/reform/trwparam.h"

namespace trw::is {

double point_dist(FPOINT p, FPOINT q) { return std::hypot(double(p.x) - q.x, double(p.y) - q.y); }

// Half the product of the two sides from c times the sine of their angle; the clamp keeps acos
// defined against rounding. The points (4, 0), (0, 3), (0, 0) give 6.
double tri_area(FPOINT a, FPOINT b, FPOINT c) {
  const double ux = double(a.x) - c.x, uy = double(a.y) - c.y, vx = double(b.x) - c.x, vy = double(b.y) - c.y;
  const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
  if (lu == 0 || lv == 0) return 0;
  const double cs = std::clamp((ux * vx + uy * vy) / (lu * lv), -1.0, 1.0);
  return 0.5 * lu * lv * std::sin(std::acos(cs));
}

namespace {

FPOINT at(const IS_CAND* c) { return FPOINT{c->x, c->y}; }

}  // namespace

int tri_similar(const IS_CAND* fa, const IS_CAND* fb, const IS_CAND* fc, const IS_CAND* pa, const IS_CAND* pb,
                const IS_CAND* pc) {
  // Only a score of exactly -1 marks a missing candidate; other negative scores pass.
  if (pa->score == -1 || pb->score == -1 || pc->score == -1) return -1;
  const IS_CAND* f[3] = {fa, fb, fc};
  const IS_CAND* p[3] = {pa, pb, pc};
  for (int s = 0; s < 3; ++s) {
    const double lf = point_dist(at(f[s]), at(f[(s + 1) % 3])), lp = point_dist(at(p[s]), at(p[(s + 1) % 3]));
    // Each page side must be within 13% of the matching form side: for a form side of 100, 112
    // passes and 114 fails; the negated test also fails on NaN.
    if (!(std::fabs(lp - lf) < 0.13 * lf)) return -1;
  }
  const double a1 = tri_area(at(fa), at(fb), at(fc)), a2 = tri_area(at(pa), at(pb), at(pc));
  if (a1 == 0 || a2 == 0 || !(std::fabs(a1 - a2) < 0.25 * a1)) return -1;
  return 0;
}

double tri_match_score(const IS_CAND* fa, const IS_CAND* fb, const IS_CAND* fc, const IS_CAND* pa,
                       const IS_CAND* pb, const IS_CAND* pc) {
  if (pa->score == -1 || pb->score == -1 || pc->score == -1) return 0.0;
  const IS_CAND* f[3] = {fa, fb, fc};
  const IS_CAND* p[3] = {pa, pb, pc};
  double r = 0;
  for (int s = 0; s < 3; ++s) {
    const double lf = point_dist(at(f[s]), at(f[(s + 1) % 3])), lp = point_dist(at(p[s]), at(p[(s + 1) % 3]));
    if (lf == 0) return 0.0;
    r += std::fabs(lp - lf) / lf;
  }
  // r sums the relative side differences, so an exact copy scores 100: differences of 0.05, 0.1
  // and 0 give (300 - 0.15) / 3 = 99.95.
  return (300 - r) / 3;
}

// Twice the signed area of the page triangle, in 64 bits; it is zero when the corners lie on one
// line.
int64_t tri_affine_params(const FPOINT pg[3]) {
  return (int64_t{pg[2].y} - pg[0].y) * (int64_t{pg[1].x} - pg[0].x) -
         (int64_t{pg[2].x} - pg[0].x) * (int64_t{pg[1].y} - pg[0].y);
}

namespace {

// Walks the page triangle's pixels and hands each with its form pixel, as
// computed by `map`, to the copy step.
template <class Map>
int warp(const TRW_IMAGE* form, TRW_IMAGE* out, const FPOINT pg[3], Map map) {
  // Form pixels outside the form read as white and only black is written, so out must start blank;
  // rows and columns outside out are skipped.
  const int32_t y0 = std::min({pg[0].y, pg[1].y, pg[2].y}), y1 = std::max({pg[0].y, pg[1].y, pg[2].y});
  std::vector<SPAN> spans(static_cast<size_t>(int64_t{y1} - y0 + 1));
  const int32_t p[3][2] = {{pg[0].x, pg[0].y}, {pg[1].x, pg[1].y}, {pg[2].x, pg[2].y}};
  tri_spans(y0, y1, p, spans.data());
  for (int32_t Y = y0; Y <= y1; ++Y) {
    const SPAN& s = spans[static_cast<size_t>(Y - y0)];
    if (!s.any || Y < 0 || Y >= out->height) continue;
    for (int32_t X = std::max(s.left, 0); X <= std::min(s.right, out->width - 1); ++X) {
      int64_t fx, fy;
      map(X, Y, &fx, &fy);
      if (fx >= 0 && fy >= 0 && fx < form->width && fy < form->height &&
          plat::bits::get_b(form->bits, static_cast<size_t>(form->bytes), fx, fy))
        plat::bits::set_b(out->bits, static_cast<size_t>(out->bytes), X, Y, true);
    }
  }
  return kOk;
}

}  // namespace

int tri_warp_int(const TRW_IMAGE* form, TRW_IMAGE* out, const FPOINT f[3], const FPOINT pg[3]) {
  // Whole-number arithmetic with divisions toward zero. Below an extent of
  // 1024 every value fits 32 bits; they are held in 64 so that a pixel that
  // the span rounding puts just outside the triangle cannot overflow.
  const int64_t D = tri_affine_params(pg);
  if (D == 0) return kBadArg;
  const FPOINT A = f[0], B = f[1], C = f[2], A2 = pg[0], B2 = pg[1], C2 = pg[2];
  return warp(form, out, pg, [&](int32_t X, int32_t Y, int64_t* fx, int64_t* fy) {
    // nb / D and ng / D are the weights of B2 - A2 and C2 - A2 at (X, Y), applied to B - A and C -
    // A. With page (0,0), (10,0), (0,10) and form (0,0), (20,0), (0,20), D = 100, and pixel (5, 5)
    // gives nb = ng = 50 and form pixel (10, 10).
    const int64_t nb = int64_t{X - A2.x} * (C2.y - A2.y) - int64_t{Y - A2.y} * (C2.x - A2.x);
    const int64_t ng = int64_t{Y - A2.y} * (B2.x - A2.x) - int64_t{B2.y - A2.y} * (X - A2.x);
    *fx = A.x + (ng * (C.x - A.x) + nb * (B.x - A.x)) / D;
    *fy = A.y + (ng * (C.y - A.y) + nb * (B.y - A.y)) / D;
  });
}

int tri_warp_float(const TRW_IMAGE* form, TRW_IMAGE* out, const FPOINT f[3], const FPOINT pg[3]) {
  // The same mapping in double, with each quotient truncated through trunc_sat32.
  const double D = static_cast<double>(tri_affine_params(pg));
  if (D == 0) return kBadArg;
  const FPOINT A = f[0], B = f[1], C = f[2], A2 = pg[0], B2 = pg[1], C2 = pg[2];
  return warp(form, out, pg, [&](int32_t X, int32_t Y, int64_t* fx, int64_t* fy) {
    const double nb = (double(X) - A2.x) * (double(C2.y) - A2.y) - (double(Y) - A2.y) * (double(C2.x) - A2.x);
    const double ng = (double(Y) - A2.y) * (double(B2.x) - A2.x) - (double(B2.y) - A2.y) * (double(X) - A2.x);
    *fx = A.x + int64_t{trunc_sat32((ng * (double(C.x) - A.x) + nb * (double(B.x) - A.x)) / D)};
    *fy = A.y + int64_t{trunc_sat32((ng * (double(C.y) - A.y) + nb * (double(B.y) - A.y)) / D)};
  });
}

double adbc_rate(const TRW_IMAGE* t, const TRW_IMAGE* r, double area) {
  // N is the triangle area truncated and k the reference's black count; a, b and c run over the
  // whole buffers, and d is what N leaves.
  const int64_t N = static_cast<int64_t>(area);
  const int64_t k = image_black_count(t);
  if (k * (N - k) != 0) {
    int64_t a = 0, b = 0, c = 0;
    const size_t n = static_cast<size_t>(t->bytes) * static_cast<size_t>(t->height);
    for (size_t i = 0; i < n; ++i) {
      a += popcount8(static_cast<uint8_t>(t->bits[i] & r->bits[i]));
      b += popcount8(static_cast<uint8_t>(r->bits[i] & ~t->bits[i]));
      c += popcount8(static_cast<uint8_t>(t->bits[i] & ~r->bits[i]));
    }
    const int64_t d = N - a - b - c;
    // Divided by k(N - k), the value of a perfect match (a = k, d = N - k, b = c = 0), so a
    // perfect match rates 1.
    return (static_cast<double>(a) * static_cast<double>(d) - static_cast<double>(b) * static_cast<double>(c)) /
           (static_cast<double>(k) * static_cast<double>(N - k));
  }
  // With k at 0 or N, the rate is k - N or -k, never above 0: k = 0 with N = 500 gives -500.
  return k <= N - k ? static_cast<double>(k - N) : static_cast<double>(-k);
}

int Reform_Check(const TRW_IMAGE* form, const TRW_IMAGE* page, const IS_ANCHOR& a, const IS_ANCHOR& b,
                 const IS_ANCHOR& c, const IS_CAND& pa, const IS_CAND& pb, const IS_CAND& pc, double* score) {
  *score = -1.0;
  const IS_CAND fa{a.x, a.y, 0, {0, 0}}, fb{b.x, b.y, 0, {0, 0}}, fc{c.x, c.y, 0, {0, 0}};
  // A triangle that fails tri_similar leaves the score at -1 and returns kOk, so only a usable
  // rate counts.
  if (tri_similar(&fa, &fb, &fc, &pa, &pb, &pc) != 0) return kOk;
  const FPOINT f[3] = {{a.x + 16, a.y + 16}, {b.x + 16, b.y + 16}, {c.x + 16, c.y + 16}};
  const FPOINT pg[3] = {{pa.x + 16, pa.y + 16}, {pb.x + 16, pb.y + 16}, {pc.x + 16, pc.y + 16}};
  HeapImage w1, w2;
  // w1 copies the page; w2 is a blank page-sized image that the form triangle is warped into.
  if (image_dup(w1.get(), page) != kOk || image_blank(w2.get(), page->width, page->height, page->xdpi,
                                                      page->ydpi) != kOk) {
    IS_TRACE(kNoMemory, "Reform_Check()");
    return kNoMemory;
  }
  auto extent = [](const FPOINT* v) {
    return std::max(std::max({v[0].x, v[1].x, v[2].x}) - std::min({v[0].x, v[1].x, v[2].x}),
                    std::max({v[0].y, v[1].y, v[2].y}) - std::min({v[0].y, v[1].y, v[2].y}));
  };
  const int32_t largest = std::max(extent(f), extent(pg));
  // Whole-number warping is used when the larger extent plus one is under 1024, where
  // tri_warp_int's values fit; larger triangles go through double.
  const int wr = largest + 1 < 1024 ? tri_warp_int(form, w2.get(), f, pg) : tri_warp_float(form, w2.get(), f, pg);
  // A page triangle with D = 0 leaves the score at -1 without an error.
  if (wr != kOk) return kOk;
  const int32_t x0 = std::min({pg[0].x, pg[1].x, pg[2].x}), x1 = std::max({pg[0].x, pg[1].x, pg[2].x});
  const int32_t y0 = std::min({pg[0].y, pg[1].y, pg[2].y}), y1 = std::max({pg[0].y, pg[1].y, pg[2].y});
  int rc = Image_Cut2(w2.get(), x0, y0, x1, y1);
  IS_CAND best[kCands];
  // Finds where the warped triangle best overlaps the page by black agreement, searching a box one
  // pixel wider at the left and top and two pixels wider at the right and bottom.
  if (rc == kOk) rc = I_Search3(w1.get(), w2.get(), x0 - 1, y0 - 1, x1 + 2, y1 + 2, best);
  if (rc == kOk) rc = Image_Cut2(w1.get(), best[0].x, best[0].y, best[0].x + x1 - x0, best[0].y + y1 - y0);
  HeapImage r;
  const FPOINT v[3] = {{pg[0].x - x0, pg[0].y - y0}, {pg[1].x - x0, pg[1].y - y0}, {pg[2].x - x0, pg[2].y - y0}};
  // Cuts the page box at that offset down to the inside of the triangle, in coordinates relative
  // to the box.
  if (rc == kOk) rc = Get_InsideTriangle(w1.get(), r.get(), v);
  if (rc == kOk && (w2->width != r->width || w2->height != r->height)) rc = kBadArg;
  if (rc != kOk) {
    IS_TRACE(rc, "Reform_Check()");
    return rc;
  }
  *score = adbc_rate(w2.get(), r.get(), tri_area(pg[0], pg[1], pg[2]));
  return kOk;
}

int Reform_CheckMain(const TRW_IMAGE* form, const TRW_IMAGE* page, const IS_ANCHOR* anchors, const IS_CAND* cands,
                     IS_CAND* found, int a, int b, int c, int* accepted, bool force) {
  *accepted = 0;
  // cands holds kCands entries per anchor, with anchor i's entries starting at i * kCands; only
  // the first three of each are tried.
  const IS_CAND* ca = cands + a * kCands;
  const IS_CAND* cb = cands + b * kCands;
  const IS_CAND* cc = cands + c * kCands;
  // Geometry alone is used when forced or when all three anchors carry flag 0x10.
  const bool geometry = force || ((anchors[a].flags & 0x10) && (anchors[b].flags & 0x10) && (anchors[c].flags & 0x10));
  int bi = 0, bj = 0, bk = 0;
  if (!geometry) {
    double best = 0.0;
    const double least = strategy().is_reformchk;
    bool done = false;
    for (int i = 0; i < 3 && !done; ++i)
      for (int j = 0; j < 3 && !done; ++j)
        for (int k = 0; k < 3 && !done; ++k) {
          double s = -1.0;
          if (const int rc = Reform_Check(form, page, anchors[a], anchors[b], anchors[c], ca[i], cb[j], cc[k], &s)) {
            IS_TRACE(rc, "Reform_CheckMain()");
            return rc;
          }
          // The first combination above 0.55, in i, j, k order, ends the search at once.
          if (s > 0.55) {
            bi = i, bj = j, bk = k;
            *accepted = 1;
            done = true;
          } else if (s > least && s > best) {
            best = s;
            bi = i, bj = j, bk = k;
            *accepted = 1;
          }
        }
  } else {
    const IS_CAND fa{anchors[a].x, anchors[a].y, 0, {0, 0}}, fb{anchors[b].x, anchors[b].y, 0, {0, 0}},
        fc{anchors[c].x, anchors[c].y, 0, {0, 0}};
    double best = 0.0;
    bool any = false;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) {
          if (tri_similar(&fa, &fb, &fc, &ca[i], &cb[j], &cc[k]) != 0) continue;
          const double s = tri_match_score(&fa, &fb, &fc, &ca[i], &cb[j], &cc[k]);
          // The first similar combination is taken even at a score of 0 or less, but acceptance
          // needs best above 0.
          if (!any || s > best) {
            best = s;
            bi = i, bj = j, bk = k;
            any = true;
          }
        }
    *accepted = any && best > 0.0;
  }
  if (*accepted) {
    found[a] = ca[bi];
    found[b] = cb[bj];
    found[c] = cc[bk];
  }
  return kOk;
}

}  // namespace trw::is
