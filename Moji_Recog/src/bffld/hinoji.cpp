// Digits traced over seven-segment guides: which segments the writer traced
// in each frame box, and the code of that pattern.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "Moji_Recog/src/bffld/bffld.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "platform/bitimage.h"

namespace glyphcore {

// Segment bits: 0 top, 1 middle, 2 bottom, 3 upper left, 4 lower left,
// 5 upper right, 6 lower right.
const HJI_ENTRY hji_dic[33] = {
    {0x7D, 0xF0, 0x04, 0}, {0x60, 0xF1, 0x04, 0}, {0x37, 0xF2, 0x04, 0}, {0x67, 0xF3, 0x04, 0},
    {0x6A, 0xF4, 0x04, 0}, {0x4F, 0xF5, 0x04, 0}, {0x5F, 0xF6, 0x04, 0}, {0x69, 0xF7, 0x04, 0},
    {0x7F, 0xF8, 0x04, 0}, {0x6F, 0xF9, 0x04, 0}, {0x18, 0xF1, 0x04, 0}, {0x5E, 0xF6, 0x04, 0},
    {0x61, 0xF7, 0x04, 0}, {0x6B, 0xF9, 0x04, 0}, {0x02, 0x60, 0x13, 0}, {0x01, 0x60, 0x13, 0},
    {0x04, 0x60, 0x13, 0}, {0x00, 0x40, 0x1F, 0}, {0, 0xFF, 0, 0},       {0, 0xFF, 0, 0},
    {0, 0xFF, 0, 0},       {0, 0xFF, 0, 0},       {0, 0xFF, 0, 0},       {0, 0xFF, 0, 0},
    {0, 0xFF, 0, 0},       {0, 0xFF, 0, 0},       {0, 0xFF, 0, 0},       {0, 0xFF, 0, 0},
    {0, 0xFF, 0, 0},       {0, 0xFF, 0, 0},       {0, 0xFF, 0, 0},       {0, 0xFF, 0, 0},
    {0, 0xFF, 0, 0},
};

const uint8_t hji_init[25] = {12, 12, 5, 6, 6, 10, 20, 50, 7, 20, 36, 0, 2,
                              8,  0,  32, 51, 36, 40, 80, 20, 45, 56, 3, 39};

namespace {

constexpr int kMaxWindow = 64;

struct Guide {
  int g[25];
};

// The guide lengths in dots for the resolutions; x or y per byte.
Guide hji_convert(int xr, int yr) {
  static constexpr bool kAxisX[13] = {true, false, true, false, true, true, true,
                                      false, false, false, true, true, false};
  Guide d{};
  for (int i = 0; i < 25; ++i) {
    d.g[i] = hji_init[i];
    if (i < 13) d.g[i] = hji_init[i] * (kAxisX[i] ? xr : yr) / 254;
  }
  return d;
}

struct Image {
  const uint16_t* bits;
  int row_bytes, width, height;
  bool at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    return plat::bits::get_w(reinterpret_cast<const uint8_t*>(bits), static_cast<size_t>(row_bytes), x, y);
  }
};

struct Window {
  int x0, y0, x1, y1;  // inclusive
  bool horizontal;     // the segment runs along x
  int along() const { return horizontal ? x1 - x0 + 1 : y1 - y0 + 1; }
  int across() const { return horizontal ? y1 - y0 + 1 : x1 - x0 + 1; }
};

struct Stroke {
  int from, to;    // across the segment, image coordinates
  int strength;    // 128ths of the summed length
};

// Stroke candidates of a window: the window is cut along the segment into
// steps of `step` dots; each step's profile across the segment (entries
// under the noise floor dropped) is added to the sum after the shift of
// 0, +1, -1, +2, -2 that keeps the sum tightest. Runs of the sum become
// candidates, strongest first.
int find_strokes(const Image& im, const Window& w, const Guide& gd, Stroke* out, int max_out) {
  const int along = w.along(), across = w.across();
  if (along <= 0 || across <= 0 || across > 2 * kMaxWindow + 8) return 0;
  const int step = std::max(1, gd.g[13]);
  const int floor_n = std::max(2, gd.g[15] * step / 128);
  int sum[2 * kMaxWindow + 8] = {};
  int prof[2 * kMaxWindow + 8];
  static constexpr int kShifts[5] = {0, 1, -1, 2, -2};
  bool first = true;
  for (int a0 = 0; a0 < along; a0 += step) {
    const int a1 = std::min(along, a0 + step);
    for (int c = 0; c < across; ++c) {
      int n = 0;
      for (int a = a0; a < a1; ++a)
        n += w.horizontal ? im.at(w.x0 + a, w.y0 + c) : im.at(w.x0 + c, w.y0 + a);
      prof[c] = n >= std::min(floor_n, a1 - a0) ? n : 0;
    }
    if (first) {
      std::copy(prof, prof + across, sum);
      first = false;
      continue;
    }
    int best = 0, best_nz = 0, best_var = 0;
    for (int k = 0; k < 5; ++k) {
      int nz = 0, var = 0, prev = 0;
      for (int c = 0; c < across; ++c) {
        const int src = c - kShifts[k];
        const int v = sum[c] + (src >= 0 && src < across ? prof[src] : 0);
        nz += v != 0;
        var += std::abs(v - prev);
        prev = v;
      }
      if (k == 0 || nz < best_nz || (nz == best_nz && var < best_var)) {
        best = k;
        best_nz = nz;
        best_var = var;
      }
    }
    int next[2 * kMaxWindow + 8];
    for (int c = 0; c < across; ++c) {
      const int src = c - kShifts[best];
      next[c] = sum[c] + (src >= 0 && src < across ? prof[src] : 0);
    }
    std::copy(next, next + across, sum);
  }
  int n = 0;
  for (int c = 0; c < across;) {
    if (sum[c] == 0) {
      ++c;
      continue;
    }
    int c1 = c, peak = 0;
    while (c1 < across && sum[c1] != 0) peak = std::max(peak, sum[c1++]);
    const int strength = peak * 128 / along;
    if (strength >= gd.g[17]) {
      const int base = w.horizontal ? w.y0 : w.x0;
      Stroke s{base + c, base + c1 - 1, strength};
      int at = n < max_out ? n++ : max_out;
      if (at == max_out) {
        if (strength <= out[max_out - 1].strength) {
          c = c1;
          continue;
        }
        at = max_out - 1;
      }
      out[at] = s;
      while (at > 0 && out[at].strength > out[at - 1].strength) {
        std::swap(out[at], out[at - 1]);
        --at;
      }
    }
    c = c1;
  }
  return n;
}

// The white share of a window's projection along its segment: gaps of at
// least 3 dots, in 128ths of the length (128 when the window is empty); and
// the number of such gaps.
int white_share(const Image& im, const Window& w, int& gaps) {
  const int along = w.along();
  gaps = 0;
  if (along <= 0) return 128;
  int white = 0, run = 0, ink = 0;
  for (int a = 0; a <= along; ++a) {
    bool any = false;
    if (a < along) {
      for (int c = 0; c < w.across() && !any; ++c)
        any = w.horizontal ? im.at(w.x0 + a, w.y0 + c) : im.at(w.x0 + c, w.y0 + a);
    }
    if (any) ++ink;
    if (!any && a < along) {
      ++run;
    } else {
      if (run >= 3) {
        white += run;
        if (ink > 0 && a < along) ++gaps;
      }
      run = 0;
    }
  }
  if (ink == 0) return 128;
  return white * 128 / along;
}

// 0 absent, 1 unsure, 2 present.
int evidence(const Image& im, const Window& w, const Guide& gd, int& gaps) {
  const int white = white_share(im, w, gaps);
  if (white > gd.g[22]) return 0;
  Stroke s[4];
  const int n = find_strokes(im, w, gd, s, 4);
  const int strength = n > 0 ? s[0].strength : 0;
  if (strength < gd.g[17]) return 0;
  if (white < gd.g[21] && strength > gd.g[18]) return 2;
  return 1;
}

int lookup(int pattern, int selector) {
  for (const HJI_ENTRY& e : hji_dic)
    if (e.mask != 0 && e.pattern == pattern && (e.mask & selector) != 0) return e.code;
  return -1;
}

// A vertical window between two strokes (rows `from` .. `to` are the
// white between them), kept clear of them. A window too low is centred
// between the strokes' middles, and must fit there.
bool vertical_rows(int from, int to, int from_mid, int to_mid, const Guide& gd, int& y0, int& y1) {
  const int clear = gd.g[12] + 1;
  y0 = from + clear;
  y1 = to - clear;
  const int least = std::max(1, gd.g[8]);
  const int most = std::max(least, std::min(gd.g[9], kMaxWindow));
  const int mid = (from_mid + to_mid) / 2;
  if (y1 - y0 + 1 < least) {
    y0 = mid - least / 2;
    y1 = y0 + least - 1;
    if (y0 <= from_mid || y1 >= to_mid) return false;
  } else if (y1 - y0 + 1 > most) {
    y0 = (y0 + y1) / 2 - most / 2;
    y1 = y0 + most - 1;
  }
  return true;
}

int recog(const BF_BOX* box, const Image& im, int xr, int yr) {
  const Guide gd = hji_convert(xr, yr);
  const int* g = gd.g;
  const BF_POINT* k = box->corner;
  const int L = std::max(k[kInnerTopLeft].x, k[kInnerBottomLeft].x);
  const int R = std::min(k[kInnerTopRight].x, k[kInnerBottomRight].x);
  const int T = std::max(k[kInnerTopLeft].y, k[kInnerTopRight].y);
  const int B = std::min(k[kInnerBottomLeft].y, k[kInnerBottomRight].y);
  const int iw = R - L + 1, ih = B - T + 1;
  if (iw <= 0 || ih <= 0) return 0;
  // 3. Horizontal windows.
  int w = iw - 2 * g[0] - 1;
  if (w < g[5]) return 0;
  w = std::min({w, g[6], kMaxWindow});
  const int cx = (L + R) / 2;
  const int hx0 = cx - w / 2, hx1 = hx0 + w - 1;
  const int s = std::max(g[1] - g[2], 0);
  const int base = ih - 2 * (g[1] + g[3]) - 1;
  int m = base / 3;
  if (m <= 0) return 0;
  m = std::min({m + s, g[7], kMaxWindow});
  int l = std::min({base + 2 * (s - m), g[7], kMaxWindow});
  l = std::max(l, 1);
  const int top0 = T + g[1] + 1 - s;
  const int bot1 = B - g[1] - 1 + s;
  const int cy = (T + B) / 2;
  const Window wt{hx0, top0, hx1, top0 + m - 1, true};
  const Window wb{hx0, bot1 - m + 1, hx1, bot1, true};
  const Window wm{hx0, cy - l / 2, hx1, cy - l / 2 + l - 1, true};
  // 4. Strokes of the three bands; a band without one keeps its middle.
  Stroke st[4], sm[4], sb[4];
  const int nt = find_strokes(im, wt, gd, st, 4);
  const int nm = find_strokes(im, wm, gd, sm, 4);
  const int nb = find_strokes(im, wb, gd, sb, 4);
  int top_from = (wt.y0 + wt.y1) / 2, top_to = top_from;
  if (nt > 0) {
    // The top stroke is the highest candidate.
    int pick = 0;
    for (int i = 1; i < nt; ++i) if (st[i].from < st[pick].from) pick = i;
    top_from = st[pick].from;
    top_to = st[pick].to;
  }
  int bot_from = (wb.y0 + wb.y1) / 2, bot_to = bot_from;
  if (nb > 0) {
    int pick = 0;
    for (int i = 1; i < nb; ++i) if (sb[i].to > sb[pick].to) pick = i;
    bot_from = sb[pick].from;
    bot_to = sb[pick].to;
  }
  int mid_from = cy, mid_to = cy;
  if (nm > 0) {
    int pick = 0;
    for (int i = 1; i < nm; ++i)
      if (std::abs((sm[i].from + sm[i].to) / 2 - cy) < std::abs((sm[pick].from + sm[pick].to) / 2 - cy)) pick = i;
    mid_from = sm[pick].from;
    mid_to = sm[pick].to;
  }
  const int inside = ih * g[24] / 128;
  if (nt > 0 && top_from - T > inside) return 0;
  if (nb > 0 && B - bot_to > inside) return 0;
  // 5. Vertical windows.
  const int t = std::max(g[0] - g[2], 0);
  const int sw = std::min({g[10], kMaxWindow, t + (iw - 2 * g[0] - g[4] - 1) / 2});
  if (sw <= 0) return 0;
  const int lx0 = L + g[0] - t + 1;
  const int rx1 = R - g[0] + t - 1;
  int uy0, uy1, ly0, ly1;
  if (!vertical_rows(top_to, mid_from, (top_from + top_to) / 2, (mid_from + mid_to) / 2, gd, uy0, uy1)) return 0;
  if (!vertical_rows(mid_to, bot_from, (mid_from + mid_to) / 2, (bot_from + bot_to) / 2, gd, ly0, ly1)) return 0;
  const Window wul{lx0, uy0, lx0 + sw - 1, uy1, false};
  const Window wll{lx0, ly0, lx0 + sw - 1, ly1, false};
  const Window wur{rx1 - sw + 1, uy0, rx1, uy1, false};
  const Window wlr{rx1 - sw + 1, ly0, rx1, ly1, false};
  // 6. Evidence of each segment, in the order of the pattern bits: top,
  // middle, bottom, upper left, lower left, upper right, lower right.
  const Window* wins[7] = {&wt, &wm, &wb, &wul, &wll, &wur, &wlr};
  int pattern = 0, unsure[7], nu = 0;
  int gap_left = 0, gap_right = 0;
  for (int i = 0; i < 7; ++i) {
    int gaps = 0;
    const int e = evidence(im, *wins[i], gd, gaps);
    if (e == 2) pattern |= 1 << i;
    if (e == 1) unsure[nu++] = i;
    if (e != 0 && (i == 3 || i == 4)) gap_left += gaps;
    if (e != 0 && (i == 5 || i == 6)) gap_right += gaps;
  }
  // 7. Every combination of the unsure segments must give one code.
  if (nu > 2) return 0;
  int code = -1;
  for (int combo = 0; combo < (1 << nu); ++combo) {
    int p = pattern;
    for (int j = 0; j < nu; ++j)
      if ((combo >> j) & 1) p |= 1 << unsure[j];
    const int c = lookup(p, 0xFF);
    if (c < 0) continue;
    if (code >= 0 && c != code) return 0;
    code = c;
  }
  if (code < 0) return 0;
  // 8. Broken side strokes.
  if (g[23] != 0 && gap_left > 0 && gap_right > 0 && gap_left + gap_right >= g[23]) return 0;
  return code;
}

}  // namespace

int hji_recog(const BF_BOX* box, const uint16_t* bits, int row_bytes, int image_height, int x_resolution,
              int y_resolution) {
  if (box == nullptr || bits == nullptr || row_bytes <= 0 || image_height <= 0) return 0;
  const Image im{bits, row_bytes, row_bytes * 8, image_height};
  return recog(box, im, x_resolution, y_resolution);
}

int hinoji_ctl(BF_PARAM* param, CCB* ccbs) {
  ocr_log(7, kTraceHinoji, 0, param->boxes);
  CCB* c = ccbs;
  for (BF_BOX* b = param->box_list; b != nullptr && c != nullptr;
       b = (b->flags & kBoxLast) != 0 ? nullptr : b + 1) {
    if ((c->image_state & kPosGivenCell) == 0) {
      box_clear(param->box_list, ccbs);
      ocr_log(0, kTraceHinoji, 0x80, 4);
      return 4;
    }
    const int code = hji_recog(b, param->bits, param->row_bytes, param->image_height, param->x_resolution,
                               param->y_resolution);
    if (code != 0) {
      c->decided[0].code = static_cast<uint16_t>(code);
      c->decided_count = 1;
    } else {
      c->state |= kCcbRejected;
      c->decided_count = 0;
    }
    c->state |= kCcbDecided;
    std::copy(std::begin(c->cell), std::end(c->cell), std::begin(c->ink));
    c = (c->state & kCcbLastOfField) != 0 ? nullptr : c + 1;
  }
  ocr_log(0, kTraceHinoji, 0x80, 0);
  return 0;
}

}  // namespace glyphcore
