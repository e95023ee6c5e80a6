// Division of touching characters: cut columns at the valleys of a unit's
// ink profile, one near each expected character boundary, the unit's pieces
// split there, and one unit per interval.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "recog/KanjiFP/seg/seg.h"
#include "recog/KanjiFP/seg/segutil.h"

using namespace loosehand;

namespace {

// Rounds half up, so 2.5 gives 3 and -2.5 gives -2.
int rounded(double v) { return static_cast<int>(std::floor(v + 0.5)); }

// Blank rows at the top and at the bottom of columns a .. b of a mask.
void blank_rows(const uint8_t* mask, int w, int h, int a, int b, int& top, int& bottom) {
  // Reports how many rows are blank at the top and at the bottom of columns a .. b. A strip with
  // no ink gives h for both.
  const auto row_blank = [&](int y) {
    for (int x = a; x <= b; ++x)
      if (mask[static_cast<size_t>(y) * w + x] != 0) return false;
    return true;
  };
  top = 0;
  while (top < h && row_blank(top)) ++top;
  bottom = 0;
  while (bottom < h && row_blank(h - 1 - bottom)) ++bottom;
}

bool piece_ink(const EXS_IMAGE& image, const HKANJI_PIECE& p, int x, int y) { return label_at(image, x, y) == p.label; }

// Shrinks a part to its ink: false when it holds none.
bool tighten(const EXS_IMAGE& image, HKANJI_PIECE& p) {
  const auto row_has = [&](int y) {
    for (int x = p.x0; x <= p.x1; ++x)
      if (piece_ink(image, p, x, y)) return true;
    return false;
  };
  const auto col_has = [&](int x) {
    for (int y = p.y0; y <= p.y1; ++y)
      if (piece_ink(image, p, x, y)) return true;
    return false;
  };
  while (p.y0 <= p.y1 && !row_has(p.y0)) ++p.y0;
  if (p.y0 > p.y1) return false;
  while (!row_has(p.y1)) --p.y1;
  while (!col_has(p.x0)) ++p.x0;
  while (!col_has(p.x1)) --p.x1;
  return true;
}

}  // namespace

namespace loosehand {

// Uses weights 1-2-4-2-1, with a sum of 10, when five_tap is set and w >= 5; otherwise it uses
// 1-2-1 with a sum of 4. Adding half the sum rounds the result: a lone 10 between zeros becomes
// (40+5)/10 = 4 under five taps. Edge entries copy the nearest full-window value, and w < 3 is
// copied unchanged.
void smooth_profile(const int* pr, int w, bool five_tap, int* s) {
  if (five_tap && w >= 5) {
    for (int x = 2; x <= w - 3; ++x)
      s[x] = (pr[x - 2] + 2 * pr[x - 1] + 4 * pr[x] + 2 * pr[x + 1] + pr[x + 2] + 5) / 10;
    s[0] = s[1] = s[2];
    s[w - 1] = s[w - 2] = s[w - 3];
  } else if (w >= 3) {
    for (int x = 1; x <= w - 2; ++x) s[x] = (pr[x - 1] + 2 * pr[x] + pr[x + 1] + 2) / 4;
    s[0] = s[1];
    s[w - 1] = s[w - 2];
  } else {
    for (int x = 0; x < w; ++x) s[x] = pr[x];
  }
}

// Answers 0 when the unit should stay whole, kSegMemory when a buffer fails, and otherwise the
// number of ascending cut columns written to out.
int k_division(const uint8_t* mask, int w, int h, int est_w, int est_h, int xres, const SEG_PARAM& p, int* out) {
  if (w <= 4 || est_w <= 0 || est_h <= 0 || h <= 0) return 0;
  // The unit must be wider than nodiv_width estimated widths and taller than nodiv_height
  // estimated heights before division is considered.
  if (w <= est_w * p.nodiv_width || h <= est_h * p.nodiv_height) return 0;
  const bool divide = static_cast<float>(w) / h > p.div_ratio ||
                      (static_cast<float>(w) / est_h > p.div_width_height && h >= est_h * p.div_height);
  if (!divide) return 0;
  // Pixel parameters are given for 240 dpi and scaled here. At 480 dpi f is 2, so a search_margin
  // of 3 becomes m = 6.
  const double f = xres / 240.0;
  const bool five = f >= p.smooth5_factor;
  const int m = rounded(f * p.search_margin);
  const int level = rounded(f * p.depth_level);
  const int step = std::max(p.search_step, 1);
  const int d1 = rounded(f * p.cut_distance1), d2 = rounded(f * p.cut_distance2);

  Buffer<int> profile, smooth, valleys, chosen;
  if (!profile.get(static_cast<size_t>(w)) || !smooth.get(static_cast<size_t>(w)) ||
      !valleys.get(static_cast<size_t>(w)) || !chosen.get(static_cast<size_t>(w) + 2))
    return kSegMemory;
  // The profile counts ink pixels in each column.
  for (int x = 0; x < w; ++x) {
    int n = 0;
    for (int y = 0; y < h; ++y) n += mask[static_cast<size_t>(y) * w + x] != 0;
    profile[static_cast<size_t>(x)] = n;
  }
  smooth_profile(profile.data(), w, five, smooth.data());
  int* S = smooth.data();
  int nv = 0;
  // The guard 2*m < w keeps x-m and x+m inside the profile. A valley lies below level, is no
  // higher than both neighbours m columns away, and is lower than at least one of them, so flat
  // runs are skipped.
  if (2 * m < w)
    for (int x = m; x <= w - m - 1; x += step) {
      const int a = S[x - m], b = S[x + m];
      if (S[x] < level && ((S[x] < a && b >= S[x]) || (a >= S[x] && S[x] < b))) valleys[static_cast<size_t>(nv++)] = x;
    }
  // The estimated character count, rounded. For w=100 and est_w=30, k=3, so the targets are t=33
  // and 67, each searched within (t-16, t+16]. The lowest valley there wins, and the later one
  // wins on ties.
  const int k = (w + est_w / 2) / est_w;
  int nc = 0;
  for (int j = 1; j < k; ++j) {
    const int t = (w * j + k / 2) / k;
    const int c = w / (2 * k);
    int best = -1;
    for (int v = 0; v < nv; ++v) {
      const int x = valleys[static_cast<size_t>(v)];
      if (x > t - c && x <= t + c && (best < 0 || S[x] <= S[best])) best = x;
    }
    // A choice is kept only when it lies right of the previous one, so the list stays ascending.
    if (best >= 0 && (nc == 0 || best > chosen[static_cast<size_t>(nc - 1)])) chosen[static_cast<size_t>(nc++)] = best;
  }
  const int b = rounded(static_cast<double>(w) * p.cut_share / std::max(k, 1));
  // dmin is the least spacing allowed between marks, and between the start and the first mark.
  const int dmin = d1 < b ? d1 : std::max(d2, b);
  // Kept marks: -1 stands for the start mark 0.
  int nk = 0;
  int* marks = out;
  bool last_is_start = true;
  int last = 0;
  // A mark too close to the previous one is dropped when the previous one is the start or has
  // lower ink. Otherwise it replaces the previous mark.
  for (int i = 0; i < nc; ++i) {
    const int x = chosen[static_cast<size_t>(i)];
    if (x - last < dmin) {
      if (last_is_start || S[last] < S[x]) continue;
      marks[nk - 1] = x;
      last = x;
      continue;
    }
    marks[nk++] = x;
    last = x;
    last_is_start = false;
  }
  // The first cut is kept only when some column to its left has more than twice its smoothed ink.
  // The same test on the right side decides the last cut.
  if (nk > 0) {
    const int x = marks[0];
    bool higher = false;
    for (int i = 0; i < x; ++i) higher = higher || S[i] > 2 * S[x];
    if (!higher) {
      std::memmove(marks, marks + 1, static_cast<size_t>(nk - 1) * sizeof(int));
      --nk;
    }
  }
  if (nk > 0) {
    const int x = marks[nk - 1];
    bool higher = false;
    for (int i = x + 1; i < w; ++i) higher = higher || S[i] > 2 * S[x];
    if (!higher) --nk;
  }
  if (k < 2 && nk == 2) {
    if (S[marks[1]] < S[marks[0]]) marks[0] = marks[1];
    nk = 1;
  }
  return nk;
}

}  // namespace loosehand

extern "C" {

// Cuts must fall strictly inside the piece less cut_margin on each side. A piece's number is the
// interval it falls in, which is the count of cuts at or left of s0, plus k for its k-th part.
int Seg_divide_label(int index, const int* cuts, int cut_count, HKANJI_STR* line, int* made, SEG_WORK* work) {
  const int margin = work->param->cut_margin;
  HKANJI_PIECE piece = line->pieces[index];
  int s0 = piece.x0 + margin, s1 = piece.x1 - margin;
  const bool narrow = s0 > s1;
  if (narrow) {
    s0 = (piece.x0 + piece.x1) / 2;
    s1 = s0 + 1;
  }
  // A narrow piece is cut only through its centre.
  const auto inside = [&](int c) { return narrow ? c == s0 : c > s0 && c < s1; };
  int before = 0, n = 0, first = -1;
  for (int i = 0; i < cut_count; ++i) {
    if (inside(cuts[i])) {
      if (first < 0) first = i;
      ++n;
    } else if (cuts[i] <= s0) {
      ++before;
    }
  }
  *made = 1;
  if (n == 0) {
    line->pieces[index].number = static_cast<uint16_t>(before);
    return 0;
  }
  // When the line has no room, the whole piece takes the middle interval of those it spans. With
  // before=1 and n=2 that is 1+1 = 2.
  if (line->piece_count + n > line->piece_capacity) {
    line->pieces[index].number = static_cast<uint16_t>(before + (n + 1) / 2);
    return kSegNoRoom;
  }
  // Moves the later pieces n places right so that the n+1 parts take slots index .. index+n.
  std::memmove(line->pieces + index + n + 1, line->pieces + index + 1,
               static_cast<size_t>(line->piece_count - index - 1) * sizeof(HKANJI_PIECE));
  line->piece_count = static_cast<uint16_t>(line->piece_count + n);
  // Neighbouring parts share their cut column. tighten then shrinks each part to the ink of its
  // own label.
  for (int k = 0; k <= n; ++k) {
    HKANJI_PIECE part = piece;
    part.x0 = static_cast<uint16_t>(k == 0 ? piece.x0 : cuts[first + k - 1]);
    part.x1 = static_cast<uint16_t>(k == n ? piece.x1 : cuts[first + k]);
    part.number = static_cast<uint16_t>(before + k);
    if (!tighten(*line->image, part)) {
      // The part keeps its box so the line stays consistent.
      line->pieces[index + k] = part;
      return kSegTable;
    }
    line->pieces[index + k] = part;
  }
  *made = n + 1;
  return 0;
}

// Builds a byte mask for each unit and asks k_division for cuts. Cuts whose outer strip is mostly
// blank rows are dropped, and every piece of the unit is split at the rest. The pieces are then
// sorted by interval, and the unit is replaced by one unit per interval. Units made this way are
// stepped over, not divided again.
int Seg_divide_char(SEG_LINECTX* context, SEG_WORK* work) {
  SEG_LINECTX& c = *context;
  const SEG_PARAM& p = *work->param;
  // Without a size estimate there is nothing to measure a unit against.
  if (c.width <= 0 || c.height <= 0) return 0;
  // Converts context piece indices into indices within line->pieces.
  const int offset = static_cast<int>(c.pieces - c.line->pieces);
  for (int i = 0; i < c.unit_count;) {
    SEG_UNIT& u = c.units[i];
    const int w = u.width, h = u.height;
    Buffer<uint8_t> mask;
    Buffer<int> cuts;
    if (!mask.get(static_cast<size_t>(w) * h) || !cuts.get(static_cast<size_t>(w) + 2)) return kSegMemory;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) mask[static_cast<size_t>(y) * w + x] = unit_pixel(c, u, u.x0 + x, u.y0 + y) ? 1 : 0;
    int n = k_division(mask.data(), w, h, c.width, c.height, c.line->image->x_resolution, p, cuts.data());
    if (n < 0) return n;
    // For h=40 and edge_strip=0.25, d=30. A strip outside the first or last cut with more than 30
    // blank rows at its top or bottom loses that cut.
    const int d = h - static_cast<int>(h * p.edge_strip);
    if (n > 0) {
      int top = 0, bottom = 0;
      blank_rows(mask.data(), w, h, 0, cuts[0], top, bottom);
      if (top > d || bottom > d) {
        std::memmove(cuts.data(), cuts.data() + 1, static_cast<size_t>(n - 1) * sizeof(int));
        --n;
      }
    }
    if (n > 0) {
      int top = 0, bottom = 0;
      blank_rows(mask.data(), w, h, cuts[static_cast<size_t>(n - 1)], w - 1, top, bottom);
      if (top > d || bottom > d) --n;
    }
    if (n == 0) {
      ++i;
      continue;
    }
    // The cuts become field columns, the coordinates that piece boxes use.
    for (int k = 0; k < n; ++k) cuts[static_cast<size_t>(k)] += u.x0;
    // Split every piece of the unit.
    int at = u.first_piece, end = u.first_piece + u.piece_count, added = 0;
    // end grows with each split, so the loop still covers every piece of the unit. at skips over
    // the parts just made.
    while (at < end) {
      int made = 1;
      const int r = Seg_divide_label(offset + at, cuts.data(), n, c.line, &made, work);
      added += made - 1;
      c.piece_count += made - 1;
      end += made - 1;
      if (r != 0) return r;
      at += made;
    }
    u.piece_count = static_cast<uint16_t>(u.piece_count + added);
    // Later units index the same piece array, so their first pieces move by the number of parts
    // added.
    for (int j = i + 1; j < c.unit_count; ++j) c.units[j].first_piece += added;
    HKANJI_PIECE* first = c.pieces + u.first_piece;
    std::stable_sort(first, first + u.piece_count, [](const HKANJI_PIECE& a, const HKANJI_PIECE& b) {
      if (a.number != b.number) return a.number < b.number;
      return a.x0 + a.x1 < b.x0 + b.x1;
    });
    int runs = 0;
    // The pieces are sorted by number, so each change of number starts a new run, and therefore a
    // new unit.
    for (int k = 0; k < u.piece_count; ++k) runs += k == 0 || first[k].number != first[k - 1].number;
    if (runs > 1) {
      if (c.unit_count + runs - 1 > kSegMaxTable) return kSegTable;
      if (!grow_units(c, c.unit_count + runs - 1)) return kSegMemory;
      // Opens runs-1 slots after unit i. Each slot is then filled from the saved copy, with the
      // count and box of its own run.
      std::memmove(c.units + i + runs, c.units + i + 1, static_cast<size_t>(c.unit_count - i - 1) * sizeof(SEG_UNIT));
      c.unit_count += runs - 1;
      const SEG_UNIT old = c.units[i];
      int k = 0;
      for (int r = 0; r < runs; ++r) {
        SEG_UNIT& v = c.units[i + r];
        v = old;
        v.first_piece = old.first_piece + k;
        int x0 = 0xFFFF, y0 = 0xFFFF, x1 = 0, y1 = 0, count = 0;
        const HKANJI_PIECE* ps = c.pieces + old.first_piece;
        const uint16_t number = ps[k].number;
        while (k < old.piece_count && ps[k].number == number) {
          x0 = std::min<int>(x0, ps[k].x0), y0 = std::min<int>(y0, ps[k].y0);
          x1 = std::max<int>(x1, ps[k].x1), y1 = std::max<int>(y1, ps[k].y1);
          ++k, ++count;
        }
        v.piece_count = static_cast<uint16_t>(count);
        set_box(v, x0, y0, x1, y1);
      }
    }
    i += runs;
  }
  return 0;
}

}  // extern "C"
