// Position handlers: a fixed table of arrangements of components (broken
// strokes, voiced marks, dots and bars, stacked parts, two-part numerals,
// masses too wide for one character), each joining, detaching or marking
// components before assignment.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Moji_Recog/src/ctl/workmem.h"
#include "Moji_Recog/src/hfld/frcut.h"
#include "platform/bitimage.h"

namespace {

constexpr int kNearFunction = 0x8739;

bool any_ink(const HF_FIELD& f, int x0, int y0, int x1, int y1) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (f.ink(x, y)) return true;
  return false;
}

int shape_of(FR_LOCAL& l, const HF_BOX& b, uint16_t mode);

bool is_final(const FR_LOCAL& l, int e) { return (l.w->list[e].flags & kEnFinal) != 0; }
bool grouped(const FR_LOCAL& l, int e) { return fr_members(l, e) > 1; }

// Handler 1: two components join when an ink pixel of one lies within
// paratbl row 4 of the other, told apart on a label map of their pair.
int32_t join_near(FR_LOCAL& l) {
  const int d = std::max<int>(1, hf_row(*l.s, 4));
  for (int i = 0; i < l.n; ++i) {
    const HF_BOX a = entry_box(l, i);
    for (int j = i + 1; j < l.n; ++j) {
      const HF_BOX b = entry_box(l, j);
      if (b.x0 > a.x1 + d) break;  // sorted by left edge
      if (fr_same_group(l, i, j)) continue;
      if (b.y0 > a.y1 + d || a.y0 > b.y1 + d) continue;
      const HF_BOX u = box_union(a, b);
      const int64_t pixels = box_area(u);
      if (pixels > kWindowPixels) continue;
      glyphcore::WorkArea work(static_cast<size_t>(pixels) + kWindowWork);
      if (!work) return static_cast<int32_t>(hf_fail(*l.s, kNearFunction, 0x501, kClassFailure, kStNoMemory));
      LABEL_ITEM* items = nullptr;
      uint8_t* map = nullptr;
      const int n = fr_window_labels(l.f, u, static_cast<uint8_t*>(work.get()), items, map);
      if (n < 0) return static_cast<int32_t>(hf_fail(*l.s, 0x873C, 0x602, kClassFailure, kStRelabel));
      const int la = fr_label_of(items, n, a), lb = fr_label_of(items, n, b);
      if (la == 0 || lb == 0 || la == lb) continue;
      const int w = u.width(), h = u.height();
      bool near = false;
      for (int y = 0; y < h && !near; ++y)
        for (int x = 0; x < w && !near; ++x) {
          if (map[static_cast<size_t>(y) * w + x] != la) continue;
          for (int yy = std::max(0, y - d); yy <= std::min(h - 1, y + d) && !near; ++yy)
            for (int xx = std::max(0, x - d); xx <= std::min(w - 1, x + d); ++xx)
              if (map[static_cast<size_t>(yy) * w + xx] == lb) {
                near = true;
                break;
              }
        }
      if (near) fr_join(l, i, j);
    }
  }
  return 0;
}

// The typical size from a histogram (each value counted in its bin and its
// two neighbours): from a peak, neighbouring bins are added alternately on
// both sides until more than half of the values are covered, and the
// weighted mean bin gives the size (plus half a bin). A peak whose size lies
// below the middle bin (half the size a character of the field is expected
// to have: specks and marks outnumbering the characters) is
// retried with the next lower peak; when that lies below the middle too, the
// mean of the upper half is taken.
int peak_size(const std::vector<int>& hist, int bin, int middle) {
  const int bins = static_cast<int>(hist.size());
  int all = 0;
  for (int v : hist) all += v;
  if (all == 0) return 0;
  auto gather = [&](int peak) {
    int64_t sum = hist[peak], weighted = int64_t{hist[peak]} * peak;
    int lo = peak, hi = peak;
    while (sum * 2 <= all && (lo > 0 || hi + 1 < bins)) {
      if (hi + 1 < bins) ++hi, sum += hist[hi], weighted += int64_t{hist[hi]} * hi;
      if (sum * 2 > all) break;
      if (lo > 0) --lo, sum += hist[lo], weighted += int64_t{hist[lo]} * lo;
    }
    return sum == 0 ? 0 : static_cast<int>(weighted * bin / sum + bin / 2);
  };
  // A value counts in three bins: of equal bins the one whose neighbours
  // hold most is the peak (the value itself, not the edge of its spread).
  auto score = [&](int i) {
    return 2 * hist[i] + (i > 0 ? hist[i - 1] : 0) + (i + 1 < bins ? hist[i + 1] : 0);
  };
  int peak = 0;
  for (int i = 1; i < bins; ++i)
    if (hist[i] > hist[peak] || (hist[i] == hist[peak] && score(i) > score(peak))) peak = i;
  // The peak is judged by the size gathered around it.
  const int size = gather(peak);
  if (size >= middle * bin) return size;
  // The next lower peak: the highest bin outside the first peak's own
  // neighbours, counted no higher than it.
  int next = -1;
  for (int i = 0; i < bins; ++i) {
    if (std::abs(i - peak) <= 2 || hist[i] == 0) continue;
    if (next < 0 || hist[i] > hist[next] || (hist[i] == hist[next] && score(i) > score(next))) next = i;
  }
  if (next >= 0 && gather(next) >= middle * bin) return gather(next);
  int64_t sum = 0, weighted = 0;
  for (int i = middle; i < bins; ++i) sum += hist[i], weighted += int64_t{hist[i]} * i;
  return sum == 0 ? size : static_cast<int>(weighted * bin / sum + bin / 2);
}

// Handler 2: the typical character width and height.
void size_estimate(FR_LOCAL& l) {
  const int bw = std::max<int>(1, hf_row(*l.s, 18)), bh = std::max<int>(1, hf_row(*l.s, 19));
  std::vector<int> wh(256, 0), hh(256, 0);
  int nw = 0, nh = 0, tallest = 0;
  const int aspect = hf_row(*l.s, 16);
  for (int i = 0; i < l.n; ++i) {
    if (fr_head(l, i) != i) continue;
    const HF_BOX b = fr_group_box(l, i);
    tallest = std::max(tallest, b.height());
    auto add = [](std::vector<int>& h, int v) {
      const int k = std::clamp(v, 0, 255);
      ++h[k];
      if (k > 0) ++h[k - 1];
      if (k < 255) ++h[k + 1];
    };
    add(wh, b.width() / bw);
    ++nw;
    const bool low = b.height() * 100 < l.field_height * l.s->at(88);
    const bool flat = int64_t{b.height()} * 1000 < int64_t{b.width()} * aspect;
    if (!low && !flat) {
      add(hh, b.height() / bh);
      ++nh;
    }
  }
  // The middle bins: half the expected character width and half the field
  // height.
  const int mid_w = std::min(255, l.s->char_width / 2 / bw), mid_h = std::min(255, l.field_height / 2 / bh);
  l.typ_w = nw > 0 ? peak_size(wh, bw, mid_w) : 0;
  l.typ_h = nh > 0 ? peak_size(hh, bh, mid_h) : tallest;
  if (l.typ_w <= 0) l.typ_w = std::max(1, l.g->width / std::max<int>(1, l.g->count));
  if (l.typ_h <= 0) l.typ_h = std::max(1, l.field_height * 7 / 10);
}

// A printed katakana field's specks within its rows: a component that the
// near join left on its own and that is on neither side larger than the
// thinnest stroke its characters have (an eighth of their typical height,
// or of the pitch where that is less) is no part of a character. The ticks
// of a voiced mark, the dots of ﾎ and the ring of a semi-voiced mark are
// larger than that; a kana's broken hairlines lie by their strokes, and the
// near join has taken them in. Kept, a speck in the gap between two
// characters was joined to one of them as a stroke within the pitch and
// changed its reading (ﾅ read as ﾕ), or took a position of its own. A
// field that allows symbols keeps them: a period is no larger.
void drop_specks(FR_LOCAL& l) {
  int kept = 0;
  for (int i = 0; i < l.n; ++i) {
    const HF_BOX b = entry_box(l, i);
    if (fr_members(l, i) == 1 && glyphcore::kana_speck(b.width(), b.height(), l.g->kana_pitch, l.typ_h)) continue;
    l.w->list[kept++] = l.w->list[i];
  }
  if (kept == l.n) return;
  l.n = kept;
  for (int i = 0; i < l.n; ++i) l.w->list[i].flags &= static_cast<uint16_t>(~kEnLast);
  if (l.n > 0) l.w->list[l.n - 1].flags |= kEnLast;
}

bool small_mark(const FR_LOCAL& l, const HF_BOX& b) {
  int two_rows = 0, two_cols = 0;
  for (int y = b.y0; y <= b.y1; ++y) two_rows += runs_row(l.f, b, y) >= 2;
  for (int x = b.x0; x <= b.x1; ++x) two_cols += runs_column(l.f, b, x) >= 2;
  return two_rows * 100 < b.height() * l.s->at(110) || two_cols * 100 < b.width() * l.s->at(108);
}

bool is_mark(int code) { return code > 0; }

// Handler 3: pairs of small marks become one voiced mark.
int32_t voiced_marks(FR_LOCAL& l) {
  const int m = std::max(l.typ_w, l.typ_h);
  const int lim = m * l.s->at(94) / 100;
  for (int i = 0; i < l.n; ++i) {
    if (is_final(l, i)) continue;
    const HF_BOX a = entry_box(l, i);
    if (a.width() > lim || a.height() > lim) continue;
    const int sa = fr_shape(l, i, 0);
    if (sa < 0) return sa;
    if (!is_mark(sa)) continue;
    l.w->list[i].flags |= kEnMarkCand;
    bool paired = false;
    for (int j = i + 1; j < std::min(l.n, i + 3) && !paired; ++j) {
      if (is_final(l, j)) continue;
      const HF_BOX b = entry_box(l, j);
      if (b.width() > lim || b.height() > lim) continue;
      const int sb = fr_shape(l, j, 0);
      if (sb < 0) return sb;
      if (!is_mark(sb)) continue;
      // Two components that the near join has already made parts of two
      // different characters are no pair of ticks: joining them would join
      // the two characters (the right dot of one ﾎ and the left dot of the
      // next made the pair ﾎﾎ one mass, its first body thrown out as a
      // position of its own, and the field's last character fell off).
      if (grouped(l, i) && grouped(l, j) && !fr_same_group(l, i, j)) continue;
      const HF_BOX u = box_union(a, b);
      if (u.width() > m || u.height() > m) continue;
      // No third component above the pair within its span.
      bool covered = false;
      for (int k = 0; k < l.n && !covered; ++k) {
        if (k == i || k == j) continue;
        const HF_BOX c = entry_box(l, k);
        if (c.y1 < u.y0 && c.x0 <= u.x1 && c.x1 >= u.x0) covered = true;
      }
      if (covered) continue;
      const int64_t dx = box_cx(a) - box_cx(b), dy = box_cy(a) - box_cy(b);
      const int64_t r = int64_t{m} * l.s->at(96) / 100;
      const bool close = box_overlap(a, b) || dx * dx + dy * dy <= r * r ||
                         box_area(u) * 100 <= int64_t{m} * m * l.s->at(98);
      if (!close) continue;
      if (fr_join(l, i, j)) {
        l.w->list[i].flags |= kEnFinal | kEnPairMark;
        l.w->list[j].flags |= kEnFinal | kEnPairMark;
        paired = true;
      }
    }
    if (!paired && small_mark(l, a)) l.w->list[i].flags |= kEnFinal | kEnSmallMark;
  }
  return 0;
}

// Handler 4: a component whose horizontal centre lies within the span of a
// larger component joins that one.
int32_t stacked_parts(FR_LOCAL& l) {
  const bool symbols = (l.categories & kCatSymbol) != 0;
  for (int i = 0; i < l.n; ++i) {
    const HF_BOX a = entry_box(l, i);
    const int cx = box_cx(a);
    int best = -1;
    int64_t best_area = box_area(a);
    for (int j = 0; j < l.n; ++j) {
      if (j == i) continue;
      const HF_BOX b = entry_box(l, j);
      if (cx < b.x0 || cx > b.x1) continue;
      if (box_area(b) > best_area) best = j, best_area = box_area(b);
    }
    if (best < 0 || fr_same_group(l, i, best)) continue;
    if (symbols && (l.w->list[i].flags & kEnSmallMark) == 0 && !small_mark(l, a)) continue;
    fr_join(l, best, i);
  }
  return 0;
}

// Handler 5: in every group the member of largest area stays; members that
// are no mark leave.
int32_t group_cleanup(FR_LOCAL& l) {
  for (int i = 0; i < l.n; ++i) {
    if (fr_head(l, i) != i || fr_members(l, i) < 2) continue;
    const int g = fr_group_no(l, i);
    int keep = i;
    for (int j = 0; j < l.n; ++j)
      if (fr_group_no(l, j) == g && box_area(entry_box(l, j)) > box_area(entry_box(l, keep))) keep = j;
    for (int j = 0; j < l.n; ++j) {
      if (j == keep || fr_group_no(l, j) != g) continue;
      const int code = fr_shape(l, j, 0);
      if (code < 0) return code;
      if (code == 0) {
        fr_leave(l, j);
        l.w->list[j].flags |= kEnPairMark;
      }
    }
  }
  return 0;
}

// Handlers 7, 9 and 11: dots and bars to the nearest group.
int32_t attach_marks(FR_LOCAL& l, int arg) {
  for (int i = 0; i < l.n; ++i) {
    if (is_final(l, i) || grouped(l, i)) continue;
    const int code = fr_shape(l, i, 0);
    if (code < 0) return code;
    if (code == 0 || (arg == 1 && code != 1 && code != 6)) continue;
    const HF_BOX a = entry_box(l, i);
    int best = -1, best_gap = 1 << 30;
    for (int j = 0; j < l.n; ++j) {
      if (j == i || fr_head(l, j) != j || fr_same_group(l, i, j)) continue;
      const HF_BOX b = fr_group_box(l, j);
      if (arg == 2 && b.x0 < a.x0) continue;
      const int gap = box_gap_x(a, b);
      if (gap < best_gap) best = j, best_gap = gap;
    }
    if (best < 0) continue;
    const HF_BOX b = fr_group_box(l, best);
    const bool mark_left = a.x0 <= b.x0;
    if (!fr_joinable(l, mark_left ? i : best, mark_left ? best : i)) continue;
    if (code == 3 || code == 5) {
      const int other = shape_of(l, b, 0);
      if (other < 0) return other;
      if ((other == 2 || other == 4 || other == 5) && (a.y1 < b.y0 || b.y1 < a.y0)) continue;
    }
    if (!fr_join(l, best, i)) continue;
    const HF_BOX u = fr_group_box(l, best);
    if (arg != 0 || int64_t{u.height()} * 1000 >= int64_t{u.width()} * hf_row(*l.s, 16)) {
      l.w->list[i].flags |= kEnFinal;
      l.w->list[fr_head(l, best)].flags |= kEnFinal;
    }
  }
  return 0;
}

// Handler 8: wide flat masses are final and too wide. In a printed field
// at a known pitch the characters stand centred in their cells, so two that
// touch span some two pitches: a mass no wider than the pitch is one wide
// character (a W or M among narrow ones), never two, and one of one and a
// half pitches or more is two or more, however wide the field's typical
// character (a field of touching pairs makes the pair typical).
int32_t too_wide(FR_LOCAL& l) {
  const int pitch = l.g->print_pitch;
  for (int i = 0; i < l.n; ++i) {
    if (fr_head(l, i) != i) continue;
    const HF_BOX b = fr_group_box(l, i);
    if (pitch != 0 && b.width() <= pitch) continue;
    if (pitch != 0 && b.width() * 2 >= pitch * 3) {
      l.w->list[i].flags |= kEnFinal | kEnTooWide;
      continue;
    }
    const bool wide = int64_t{b.width()} * 100 >= int64_t{l.typ_w} * l.s->at(90);
    const bool flat = int64_t{b.height()} * 1000 <= int64_t{b.width()} * hf_row(*l.s, 15);
    if (wide && flat) l.w->list[i].flags |= kEnFinal | kEnTooWide;
  }
  return 0;
}

// Handler 10: bar and diagonal pieces join the component on their left.
int32_t strokes_left(FR_LOCAL& l) {
  for (int i = 1; i < l.n; ++i) {
    if (is_final(l, i) || grouped(l, i)) continue;
    int code = fr_shape(l, i, 0x20);
    if (code < 0) return code;
    if (code != 3) {
      code = fr_shape(l, i, 0x10);
      if (code < 0) return code;
    }
    if (code != 3 && code != 5 && code != 6) continue;
    const HF_BOX a = entry_box(l, i);
    // The component on the left whose right edge lies nearest the piece's
    // left edge (it may reach into the piece).
    int best = -1, best_d = 0;
    for (int j = 0; j < l.n; ++j) {
      if (j == i) continue;
      const HF_BOX b = entry_box(l, j);
      if (b.x0 >= a.x0) continue;
      const int d = std::abs(a.x0 - b.x1);
      if (best < 0 || d < best_d) best = j, best_d = d;
    }
    if (best < 0 || fr_same_group(l, i, best)) continue;
    if ((l.w->list[best].flags & (kEnPairMark | kEnMarkCand)) == 0) continue;
    const HF_BOX b = entry_box(l, best);
    // It ends no more than +104 percent of the piece's height below it.
    if (int64_t{b.y1 - a.y1} * 100 > int64_t{a.height()} * l.s->at(104)) continue;
    if (box_area(b) < box_area(a)) continue;
    fr_join(l, best, i);
  }
  return 0;
}

// Handler 12: the two parts of a numeral written in two strokes. A group is
// compared with its right neighbour when it is at least as high as wide (or
// is the first), else with its left one; the limits are those of the side.
int32_t split_numerals(FR_LOCAL& l) {
  if ((l.s->black_frame & 1) != 0) return 0;
  const HF_STATE& s = *l.s;
  for (int i = 0; i < l.n; ++i) {
    if (fr_head(l, i) != i || is_final(l, i)) continue;
    const HF_BOX a = fr_group_box(l, i);
    const bool right = a.height() >= a.width() || i == 0;
    int nb = -1;
    for (int j = right ? i + 1 : i - 1; j >= 0 && j < l.n; j += right ? 1 : -1)
      if (fr_head(l, j) == j && !fr_same_group(l, i, j)) {
        nb = j;
        break;
      }
    if (nb < 0 || is_final(l, nb)) continue;
    const HF_BOX b = fr_group_box(l, nb);
    const int64_t h = a.height();
    // The neighbour starts inside the group's columns, its near edge within
    // +118 (+112) percent of the group's height from the group's centre,
    // and it reaches on past that centre.
    const int cx = box_cx(a);
    const bool reaches = right ? b.x0 <= a.x1 && int64_t{b.x0 - cx} * 100 <= h * s.at(118) && b.x1 > cx
                               : b.x1 >= a.x0 && int64_t{cx - b.x1} * 100 <= h * s.at(112) && b.x0 < cx;
    if (!reaches) continue;
    // It is large enough against the group: +124 (+114) percent of its area.
    if (box_area(b) * 100 < box_area(a) * (right ? s.at(124) : s.at(114))) continue;
    // The vertical gap within +102 percent of the height.
    const int vgap = std::max(0, std::max(b.y0 - a.y1, a.y0 - b.y1));
    if (int64_t{vgap} * 100 > h * s.at(102)) continue;
    const int sa = fr_shape(l, i, 0), sb = fr_shape(l, nb, 0);
    if (sa < 0) return sa;
    if (sb < 0) return sb;
    if (sa > 0 && sb > 0) {
      // Two marks: their union is a tall shape (paratbl row 14, permille)
      // and the neighbour starts within +120 (+122) percent of the height.
      const HF_BOX u = box_union(a, b);
      if (int64_t{u.height()} * 1000 < int64_t{u.width()} * hf_row(s, 14)) continue;
      const int start = right ? b.x0 - a.x0 : a.x0 - b.x0;
      if (int64_t{start} * 100 > h * (right ? s.at(120) : s.at(122))) continue;
    } else if (sa > 0 || sb > 0) {
      // A neighbour beside a mark lies within +116 percent of the group's width.
      if (int64_t{box_gap_x(a, b)} * 100 > int64_t{a.width()} * s.at(116)) continue;
    }
    if (fr_join(l, i, nb)) {
      l.w->list[i].flags |= kEnFinal;
      l.w->list[nb].flags |= kEnFinal;
    }
  }
  return 0;
}

struct Handler {
  uint16_t mask;
  int which;
  int arg;
};
constexpr Handler kTable[] = {
    {0x1F, 1, 0}, {0x1F, 2, 0}, {0x10, 3, 0}, {0x1F, 4, 0}, {0x10, 5, 0}, {0x00, 6, 0},
    {0x0C, 7, 1}, {0x1F, 8, 0}, {0x10, 9, 2}, {0x10, 10, 0}, {0x1A, 11, 0}, {0x04, 12, 0},
    {0x00, 0, 0},
};

}  // namespace

int fr_shape(FR_LOCAL& l, int e, uint16_t mode) { return shape_of(l, entry_box(l, e), mode); }

namespace {
// The shape of a box of the field (a component's own box, or a group's).
int shape_of(FR_LOCAL& l, const HF_BOX& b, uint16_t mode) {
  const HF_STATE& s = *l.s;
  if ((mode & 0x03) == 0) {
    const int cols = max_runs_columns(l.f, b, hf_row(s, 21));
    const int rows = max_runs_rows(l.f, b, hf_row(s, 20));
    if (cols >= 2 && rows >= 2) return 0;
  }
  const int dot_w = hf_row(s, 12) * 3 / 2, dot_h = hf_row(s, 11) * 3 / 2;
  if ((mode & 0x04) == 0 && (mode & 0x20) == 0) {
    if (b.width() <= dot_w && b.height() <= dot_h) return 1;
    if (b.width() <= dot_w) return 5;
    if (b.height() <= dot_h) return 6;
  }
  if ((mode & 0x10) == 0 || (mode & 0x20) != 0) {
    const int mx = box_cx(b), my = box_cy(b);
    const bool ul = any_ink(l.f, b.x0, b.y0, mx - 1, my - 1), ur = any_ink(l.f, mx + 1, b.y0, b.x1, my - 1);
    const bool ll = any_ink(l.f, b.x0, my + 1, mx - 1, b.y1), lr = any_ink(l.f, mx + 1, my + 1, b.x1, b.y1);
    if ((mode & 0x20) == 0 && ul && lr && !ur && !ll) return 2;
    if (ur && ll && !ul && !lr) return 3;
  }
  if ((mode & 0x40) != 0) {
    // Four probes: rows at +126 and +128 percent of the height, columns at
    // +130 and +132 percent of the width, each holding one run, and a
    // height not beyond +134 percent... of twice the width.
    const int y1 = b.y0 + b.height() * s.at(126) / 100, y2 = b.y0 + b.height() * s.at(128) / 100;
    const int x1 = b.x0 + b.width() * s.at(130) / 100, x2 = b.x0 + b.width() * s.at(132) / 100;
    if (runs_row(l.f, b, y1) == 1 && runs_row(l.f, b, y2) == 1 && runs_column(l.f, b, x1) <= 1 &&
        runs_column(l.f, b, x2) <= 1 && b.height() * 100 <= 2 * b.width() * s.at(134))
      return 4;
  }
  return 0;
}
}  // namespace

bool fr_joinable(const FR_LOCAL& l, int left, int right) {
  const HF_BOX a = fr_group_box(l, left), b = fr_group_box(l, right);
  const HF_BOX u = box_union(a, b);
  if (u.width() > l.typ_h) return false;
  const int row6 = hf_row(*l.s, 6);
  if ((l.categories & kCatKatakana) != 0 && box_cy(a) > box_cy(b)) {
    if (box_cy(a) < b.y0 || box_cy(a) > b.y1) return false;
  } else {
    if (std::abs(a.height() - b.height()) > row6 || std::abs(box_cy(a) - box_cy(b)) > row6) return false;
  }
  const int gap = box_gap_x(a, b);
  if (gap > hf_row(*l.s, 5)) return false;
  const HF_BOX& lower = box_cy(a) > box_cy(b) ? a : b;
  return lower.height() >= gap;
}

int32_t fr_handlers(FR_LOCAL& l, uint16_t /*class_value*/) {
  for (const Handler& h : kTable) {
    if (h.which == 0) break;
    if ((h.mask & l.categories) == 0) continue;
    int32_t rc = 0;
    switch (h.which) {
      case 1: rc = join_near(l); break;
      case 2:
        size_estimate(l);
        if (l.g->kana_pitch != 0 && (l.categories & kCatSymbol) == 0) drop_specks(l);
        break;
      case 3: rc = voiced_marks(l); break;
      case 4: rc = stacked_parts(l); break;
      case 5: rc = group_cleanup(l); break;
      case 7:
      case 9:
      case 11: rc = attach_marks(l, h.arg); break;
      case 8: rc = too_wide(l); break;
      case 10: rc = strokes_left(l); break;
      case 12: rc = split_numerals(l); break;
      default: break;
    }
    if (rc < 0) return rc;
  }
  return 0;
}
