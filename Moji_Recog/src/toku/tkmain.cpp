// The segmenter of printed text inside one black frame. The pre-pass reads
// the raw window before any frame search; the final pass reads inside the
// frame the line search found, after the frame is erased. Both label the
// window, keep the components of the text line, join the pieces of one
// character, divide components that hold several, and hand the rest to the
// per-character stage.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Moji_Recog/src/bffld/bffld.h"
#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/toku/toku.h"
#include "platform/bitimage.h"
#include "platform/bytes.h"

namespace glyphcore {
namespace {

constexpr uint16_t kSizeBits = kTkWide | kTkNarrow | kTkTall | kTkLow;
constexpr uint16_t kDropBits = kTkAbsorbed | kTkOffSpan | kTkOffBand | kTkThin;

int width_of(const TK_COMP& c) { return c.x1 - c.x0 + 1; }
int height_of(const TK_COMP& c) { return c.y1 - c.y0 + 1; }
int xmid(const TK_COMP& c) { return (c.x0 + c.x1) / 2; }
int ymid(const TK_COMP& c) { return (c.y0 + c.y1) / 2; }
bool candidate(const TK_COMP& c) { return (c.flags & kTkCandidate) != 0 && (c.flags & kDropBits) == 0; }
// A component still to be divided: wide or tall, not narrow, not dropped.
bool to_divide(const TK_COMP& c) {
  return (c.flags & (kTkWide | kTkTall)) != 0 && (c.flags & kTkNarrow) == 0 && (c.flags & kDropBits) == 0;
}

// Everything one pass works with.
struct Pass {
  FLDFMT* f;
  uint16_t* bits;
  int row_bytes;
  int image_width, image_height;
  const int16_t* skew;
  int left, right, centre, height;  // expected span and band
  int width;                        // expected character width
  int characters;
  int pass;
  bool inner;
  TK_WORK* w;
  TK_COMP* comp;  // this pass's records
  int n;          // and their count
  int limit;      // room for records
  // Set by the pitch fits of the pre-pass when a position holds ink it
  // cannot read: part of a larger component (a frame the print touches), or
  // a component of a character's size that it dropped.
  bool lost = false;

  int32_t T(int i) const { return w->T[i]; }
  bool black(int x, int y) const {
    if (x < 0 || y < 0 || x >= image_width || y >= image_height) return false;
    return plat::bits::get_w(reinterpret_cast<const uint8_t*>(bits), static_cast<size_t>(row_bytes), x, y);
  }
  int skew_at(int x) const {
    if (skew == nullptr) return 0;
    return skew[std::clamp(x / 16, 0, std::max(image_width - 1, 0) / 16)];
  }
  // The expected centre row at a column.
  int centre_at(int x) const { return centre + skew_at(x) - skew_at(left); }
};

}  // namespace

void tk_convert_ext(const uint8_t* table, int xres, int yres, int32_t* T) {
  for (int i = 0; i < 12; ++i) {
    const uint32_t letter = plat::get_le32(table + 8 * i);
    const float v = std::bit_cast<float>(plat::get_le32(table + 8 * i + 4));
    double d = v;
    if (letter == 'X') d = v * xres / 25.4;
    else if (letter == 'Y') d = v * yres / 25.4;
    else if (letter == 'D') d = static_cast<double>(v) * xres / 240.0;
    else if (letter == 'E') d = static_cast<double>(v) * yres / 240.0;
    // Values out of range (a bad registry entry) are held to what a page
    // can measure rather than left undefined.
    // A nudge keeps a float that stands for an exact decimal (2.54 mm is
    // one inch) from truncating a whole dot away.
    d += d >= 0 ? 1e-4 : -1e-4;
    // Not a number counts as 0.
    if (std::isnan(d)) d = 0;
    T[i] = static_cast<int32_t>(std::clamp(d, -65535.0, 65535.0));
  }
}

namespace {

// Black pixels along a horizontal (vertical false) or vertical run.
int tk_line_count(const Pass& p, int x, int y, int length, bool vertical) {
  int n = 0;
  for (int k = 0; k < length; ++k) n += p.black(vertical ? x : x + k, vertical ? y + k : y) ? 1 : 0;
  return n;
}

// Mean white run from the top and from the bottom of the columns
// x0, x0 + step, ... up to x1, over rows y0..y1.
int tk_column_white(const Pass& p, int x0, int x1, int y0, int y1, int step) {
  long total = 0;
  int columns = 0;
  for (int x = x0; x <= x1; x += std::max(step, 1)) {
    int top = 0;
    while (y0 + top <= y1 && !p.black(x, y0 + top)) ++top;
    int bottom = 0;
    while (y1 - bottom >= y0 && !p.black(x, y1 - bottom)) ++bottom;
    total += top + bottom;
    ++columns;
  }
  return columns == 0 ? 0 : static_cast<int>(total / columns);
}

// Shrinks a piece to its black columns and rows; false when it is empty.
bool tk_piece_fit(const Pass& p, TK_COMP& c) {
  int x0 = c.x1 + 1, x1 = c.x0 - 1, y0 = c.y1 + 1, y1 = c.y0 - 1;
  for (int y = c.y0; y <= c.y1; ++y)
    for (int x = c.x0; x <= c.x1; ++x)
      if (p.black(x, y)) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
  if (x1 < x0) return false;
  c.x0 = static_cast<uint16_t>(x0);
  c.x1 = static_cast<uint16_t>(x1);
  c.y0 = static_cast<uint16_t>(y0);
  c.y1 = static_cast<uint16_t>(y1);
  return true;
}

// Whether ink inside the rectangle goes on past one of its sides.
bool runs_out(const Pass& p, int x0, int y0, int x1, int y1) {
  for (int y = y0; y <= y1; ++y)
    if ((p.black(x0, y) && p.black(x0 - 1, y)) || (p.black(x1, y) && p.black(x1 + 1, y))) return true;
  for (int x = x0; x <= x1; ++x)
    if ((p.black(x, y0) && p.black(x, y0 - 1)) || (p.black(x, y1) && p.black(x, y1 + 1))) return true;
  return false;
}

// Adds the rectangle as a new component when it holds black pixels: 1
// added, 0 empty, -1 no room.
int tk_piece_add(Pass& p, int x0, int y0, int x1, int y1, uint16_t flags) {
  if (x1 < x0 || y1 < y0) return 0;
  TK_COMP c{flags, static_cast<uint16_t>(x0), static_cast<uint16_t>(y0), static_cast<uint16_t>(x1),
            static_cast<uint16_t>(y1)};
  if (!tk_piece_fit(p, c)) return 0;
  if (p.n >= p.limit) return -1;
  p.comp[p.n++] = c;
  return 1;
}

// Size limits of the line filter.
struct Limits {
  int wmin, wmax, hmin, hmax;
};

Limits limits(const Pass& p, int cw, int ch) {
  Limits l{};
  const int T7 = p.T(7), T8 = p.T(8);
  l.wmin = std::max(cw - p.T(1), T7);
  if (p.pass == 0 && !p.inner) l.wmin = T7;
  l.wmax = std::max(cw + p.T(1), T7);
  l.hmin = std::max(ch - p.T(2), T8);
  l.hmax = std::max(ch + p.T(2), T8);
  return l;
}

int tk_line_filter(Pass& p, int cw, int ch) {
  const Limits l = limits(p, cw, ch);
  const int span_c = (p.left + p.right) / 2;
  const int band_c = p.centre_at(span_c);
  const int band_top = band_c - p.height / 2, band_bottom = band_c + p.height / 2;
  int n = 0;
  for (int i = 0; i < p.n; ++i) {
    TK_COMP& c = p.comp[i];
    c.flags = 0;
    if (c.x0 < p.left && c.x1 > p.right) c.flags |= kTkOffSpan;
    // The early vertical test, on the expected band: a component that
    // covers the whole band from above and below is no character.
    if (c.y0 < band_top && c.y1 > band_bottom) c.flags |= kTkOffBand;
    const int w = width_of(c), h = height_of(c);
    if (w < l.wmin) c.flags |= kTkNarrow;
    if (w > l.wmax) c.flags |= kTkWide;
    if (h < l.hmin) c.flags |= kTkLow;
    if (h > l.hmax) c.flags |= kTkTall;
    if ((c.flags & kSizeBits) == 0) c.flags |= kTkCandidate;
    if ((c.flags & kTkWide) != 0) {
      if (c.x1 < p.left || c.x0 > p.right) c.flags = kTkOffSpan;
      else if (c.x0 < p.left + l.wmin || c.x1 > p.right - l.wmin) c.flags |= kTkOffSpan;
    } else if (xmid(c) < p.left || xmid(c) > p.right) {
      c.flags |= kTkOffSpan;
    }
    if ((c.flags & kTkTall) != 0) {
      if (c.y1 < band_top || c.y0 > band_bottom) c.flags = static_cast<uint16_t>((c.flags & kTkOffSpan) | kTkOffBand);
      else if (c.y0 < band_top + l.hmin || c.y1 > band_bottom - l.hmin) c.flags |= kTkOffBand;
    } else {
      const int shift = p.skew_at(xmid(c)) - p.skew_at(span_c);
      const int row = ymid(c) - shift;
      if (row < band_top || row > band_bottom) c.flags |= kTkOffBand;
    }
    if ((c.flags & (kTkOffSpan | kTkOffBand)) != 0) c.flags &= static_cast<uint16_t>(~kTkCandidate);
    if (candidate(c)) ++n;
  }
  return n;
}

// Groups the components into bands (at most four) and keeps the one whose
// centre lies nearest the expected centre. The chosen band's index, or -1.
int tk_line_select(Pass& p, int cw, int ch, int* top, int* bottom) {
  constexpr uint16_t kFlagged = 0x00E0 | kTkTall | kTkLow;
  int order[kTkComponents];
  int m = 0;
  for (int i = 0; i < p.n; ++i) {
    const TK_COMP& c = p.comp[i];
    if ((c.flags & (kFlagged | kTkNarrow | kTkAbsorbed)) != 0 && (c.flags & kTkCandidate) == 0) continue;
    if ((c.flags & (0x00E0 | 0x2000 | 0x8000)) != 0) continue;
    if (width_of(c) > 2 * cw || height_of(c) > 2 * ch) continue;
    order[m++] = i;
  }
  if (m == 0) return -1;
  std::stable_sort(order, order + m, [&](int a, int b) { return p.comp[a].y0 < p.comp[b].y0; });
  int bt[4], bb[4], bands = 0;
  int band_of[kTkComponents];
  for (int k = 0; k < m; ++k) {
    const TK_COMP& c = p.comp[order[k]];
    if (bands == 0 || c.y0 > bb[bands - 1] + 1) {
      if (bands == 4) {
        band_of[k] = -1;
        continue;
      }
      bt[bands] = c.y0;
      bb[bands] = c.y1;
      ++bands;
    } else {
      bb[bands - 1] = std::max<int>(bb[bands - 1], c.y1);
    }
    band_of[k] = bands - 1;
  }
  const int expected = p.centre_at((p.left + p.right) / 2);
  int best = 0;
  for (int b = 1; b < bands; ++b)
    if (std::abs((bt[b] + bb[b]) / 2 - expected) < std::abs((bt[best] + bb[best]) / 2 - expected)) best = b;
  if ((p.f->cut_state & 0x40) != 0 && best + 1 < bands && (bt[best] + bb[best]) / 2 < expected - p.height / 4)
    ++best;
  for (int k = 0; k < m; ++k)
    if (band_of[k] != best) {
      TK_COMP& c = p.comp[order[k]];
      c.flags = static_cast<uint16_t>((c.flags & ~kTkCandidate) | kTkOffBand);
    }
  *top = bt[best];
  *bottom = bb[best];
  return best;
}

// Components that reach above the chosen band by more than a third of it
// are cut down to that height and measured again.
void tk_line_trim(Pass& p, int top, int bottom) {
  const int limit = top - (bottom - top + 1) / 3;
  for (int i = 0; i < p.n; ++i) {
    TK_COMP& c = p.comp[i];
    if (!candidate(c) || c.y0 >= limit) continue;
    TK_COMP t = c;
    t.y0 = static_cast<uint16_t>(std::max(limit, 0));
    if (tk_piece_fit(p, t)) c = t;
  }
}

// Four or more pieces at equal steps: a dotted run.
bool tk_dot_run(const Pass& p, const int* idx, int m) {
  if (m < 4) return false;
  const int step = p.comp[idx[1]].x0 - p.comp[idx[0]].x0;
  if (step <= 0) return false;
  for (int k = 2; k < m; ++k) {
    const int s = p.comp[idx[k]].x0 - p.comp[idx[k - 1]].x0;
    if (std::abs(s - step) > std::max(1, step / 4)) return false;
  }
  return true;
}

// Runs of small pieces in a row with small gaps are a dotted line: they are
// taken out of the line (absorbed). 1 when nothing else is left.
int tk_dot_line(Pass& p, int cw, int ch) {
  const int small_w = std::max(p.T(7), cw / 3), small_h = std::max(p.T(8), ch / 3);
  const int gap = std::max(p.T(7), cw / 2);
  int order[kTkComponents];
  int m = 0;
  for (int i = 0; i < p.n; ++i)
    if ((p.comp[i].flags & (kTkAbsorbed | kTkOffSpan)) == 0 && width_of(p.comp[i]) <= small_w &&
        height_of(p.comp[i]) <= small_h)
      order[m++] = i;
  std::stable_sort(order, order + m, [&](int a, int b) { return p.comp[a].x0 < p.comp[b].x0; });
  bool any = false;
  int run[kTkComponents];
  for (int k = 0; k < m;) {
    int r = 0;
    run[r++] = order[k];
    int j = k + 1;
    for (; j < m; ++j) {
      const TK_COMP& a = p.comp[run[r - 1]];
      const TK_COMP& b = p.comp[order[j]];
      if (b.x0 - a.x1 > gap || std::abs(ymid(a) - ymid(b)) > small_h) break;
      run[r++] = order[j];
    }
    if (tk_dot_run(p, run, r)) {
      any = true;
      for (int q = 0; q < r; ++q)
        p.comp[run[q]].flags = static_cast<uint16_t>((p.comp[run[q]].flags & ~kTkCandidate) | kTkAbsorbed);
    }
    k = j;
  }
  if (!any) return 0;
  for (int i = 0; i < p.n; ++i)
    if (candidate(p.comp[i])) return 0;
  return 1;
}

// Drops candidates off the band; with a pitch, also those further than the
// field's character count of pitches from the outermost candidates.
void tk_band_mark(Pass& p, int top, int bottom, int pitch) {
  int lo = 1 << 30, hi = -1;
  for (int i = 0; i < p.n; ++i) {
    TK_COMP& c = p.comp[i];
    if (!candidate(c)) continue;
    if (ymid(c) < top || ymid(c) > bottom) {
      c.flags = static_cast<uint16_t>((c.flags & ~kTkCandidate) | kTkOffBand);
      continue;
    }
    lo = std::min<int>(lo, c.x0);
    hi = std::max<int>(hi, c.x1);
  }
  if (pitch <= 0 || hi < 0) return;
  // The reach is never less than the span: a pitch in whole dots falls a
  // fraction short, and over many characters that drops the outermost one.
  const long reach = std::max(static_cast<long>(pitch) * p.characters, static_cast<long>(p.right - p.left + 1));
  for (int i = 0; i < p.n; ++i) {
    TK_COMP& c = p.comp[i];
    // A candidate is beyond the reach when its centre is: a pitch measured
    // a fraction of a dot short adds up over the count.
    if (candidate(c) && (xmid(c) < hi - reach || xmid(c) > lo + reach))
      c.flags = static_cast<uint16_t>((c.flags & ~kTkCandidate) | kTkOffSpan);
  }
}

// Joins the pieces of one character. Limit bits: 0 two pieces that are not
// both candidates join only when they overlap; 1 the joined width stays
// below the character width plus T7; 2 the joined height stays within the
// character height (else plus an eighth); 3 check joined pieces for dots.
void tk_combine(Pass& p, int limit, int cw, int ch) {
  int order[kTkComponents];
  int m = 0;
  for (int i = 0; i < p.n; ++i) {
    const TK_COMP& c = p.comp[i];
    if ((c.flags & kDropBits) != 0 || (c.flags & (kTkWide | kTkTall)) != 0) continue;
    order[m++] = i;
  }
  std::stable_sort(order, order + m, [&](int a, int b) { return p.comp[a].x0 < p.comp[b].x0; });
  const int hlimit = (limit & 4) != 0 ? ch : ch + ch / 8;
  for (int k = 0; k < m; ++k) {
    TK_COMP& a = p.comp[order[k]];
    if ((a.flags & kTkAbsorbed) != 0) continue;
    for (int j = k + 1; j < m; ++j) {
      TK_COMP& b = p.comp[order[j]];
      if ((b.flags & kTkAbsorbed) != 0) continue;
      const int x0 = std::min(a.x0, b.x0), x1 = std::max(a.x1, b.x1);
      const int jw = x1 - x0 + 1;
      if (jw > cw + cw / 4) break;
      const int y0 = std::min(a.y0, b.y0), y1 = std::max(a.y1, b.y1);
      const bool overlap = b.x0 <= a.x1;
      const bool both = (a.flags & kTkCandidate) != 0 && (b.flags & kTkCandidate) != 0;
      // Two whole characters are never one: candidates join only when they
      // overlap.
      if (both && !overlap) continue;
      if ((limit & 1) != 0 && !both && !overlap) continue;
      if ((limit & 2) != 0 && jw >= cw + p.T(7)) continue;
      if (y1 - y0 + 1 > hlimit) continue;
      if ((limit & 8) != 0 && (p.T(11) & 2) == 0) {
        const int pair[2] = {order[k], order[j]};
        if (tk_dot_run(p, pair, 2)) continue;
      }
      a.x0 = static_cast<uint16_t>(x0);
      a.x1 = static_cast<uint16_t>(x1);
      a.y0 = static_cast<uint16_t>(y0);
      a.y1 = static_cast<uint16_t>(y1);
      a.flags = static_cast<uint16_t>((a.flags & 0x0F00) | kTkCombined | kTkCandidate);
      b.flags = static_cast<uint16_t>((b.flags & ~kTkCandidate) | kTkAbsorbed);
    }
  }
}

// Candidates narrower than T6 tenths of the width are dropped, unless fewer
// than T5 would be left. The candidates left, or 0.
int tk_thin_drop(Pass& p, int cw) {
  int kept = 0;
  for (int i = 0; i < p.n; ++i) {
    TK_COMP& c = p.comp[i];
    if (!candidate(c)) continue;
    if (width_of(c) * 10 < p.T(6) * cw) c.flags = static_cast<uint16_t>((c.flags & ~kTkCandidate) | kTkThin);
    else ++kept;
  }
  if (kept >= p.T(5)) return kept;
  for (int i = 0; i < p.n; ++i)
    if ((p.comp[i].flags & kTkThin) != 0)
      p.comp[i].flags = static_cast<uint16_t>((p.comp[i].flags & ~kTkThin) | kTkCandidate);
  return 0;
}

// Component bits that keep a component from being taken as a free one by
// the fits: a candidate already, a size mark, off the span or band. A
// component absorbed into a combination is part of a character already.
constexpr uint16_t kTkTaken = 0x7061 | kTkAbsorbed;

// What one position of a fit found.
enum class Fit { Anchor, Piece, Empty, Full };

// The fits of the pitch measurement: the pitch, its tolerance, the band and
// how many positions the field has left to fill.
struct Fitter {
  Pass& p;
  int pitch, tol, top, bottom;
  int positions;  // positions fitted so far

  // The component at a position: a candidate or a free component re-anchors
  // the fit on its centre (`at`), a thin piece that stands on the band is
  // taken back; without one, the black pixels of the position become a
  // piece when they cut across no candidate.
  Fit at_position(int& at) {
    const int mid = (top + bottom) / 2;
    for (int i = 0; i < p.n; ++i) {
      TK_COMP& c = p.comp[i];
      if (std::abs(xmid(c) - at) > tol) continue;
      if (candidate(c)) {
        at = xmid(c);
        return Fit::Anchor;
      }
      if ((c.flags & kTkTaken) == 0 && (c.flags & kTkThin) == 0) {
        c.flags = static_cast<uint16_t>(c.flags | kTkCandidate);
        at = xmid(c);
        return Fit::Anchor;
      }
      if ((c.flags & kTkThin) != 0 && (c.flags & (kTkAbsorbed | kTkOffSpan | kTkOffBand)) == 0 && ymid(c) > top &&
          ymid(c) < bottom && c.y0 < mid && mid < c.y1) {
        c.flags = static_cast<uint16_t>((c.flags & ~kTkThin) | kTkCandidate);
        at = xmid(c);
        return Fit::Anchor;
      }
    }
    const int x0 = std::max(at - pitch / 2, p.left), x1 = std::min(at + (pitch - 1) / 2, p.right);
    for (int i = 0; i < p.n; ++i) {
      const TK_COMP& c = p.comp[i];
      if (candidate(c) && c.x0 <= x1 && c.x1 >= x0 && (c.x0 < x0 || c.x1 > x1)) return Fit::Empty;
      // Ink that is a component of its own already (dropped for a reason of
      // its own) does not come back as a piece.
      // Before the frame is found, such ink of a character's least height or
      // width (an I narrower than the least width) is a character the
      // pre-pass did not take: it leaves the field to the frame search.
      if (c.x0 >= x0 && c.x1 <= x1 && c.y0 <= bottom && c.y1 >= top) {
        if (p.pass == 0 && (c.flags & kTkAbsorbed) == 0 && (width_of(c) >= p.T(7) || height_of(c) >= p.T(8)))
          p.lost = true;
        return Fit::Empty;
      }
    }
    const int before = p.n;
    const int r = tk_piece_add(p, x0, top, x1, bottom, kTkCandidate);
    if (r < 0) return Fit::Full;
    if (r == 0) return Fit::Empty;
    // A piece is a character's only when it has a character's least size;
    // a frame side or a speck is not.
    const TK_COMP& c = p.comp[before];
    if (width_of(c) < p.T(7) || height_of(c) < p.T(8)) {
      p.n = before;
      return Fit::Empty;
    }
    // Before the frame is found, ink that runs on out of the position is
    // part of something larger (a frame side with the character that
    // touches it): a piece would hold frame and character together, and
    // the pre-pass cannot read that position.
    if (p.pass == 0 && runs_out(p, x0, top, x1, bottom)) {
      p.n = before;
      p.lost = true;
      return Fit::Empty;
    }
    return Fit::Piece;
  }

  // Steps from `from` by `step` (a signed pitch) while `more` holds for the
  // next position, or the field has no positions left. 0, 4 (more
  // positions than the field has) or 8 (no room for a piece).
  template <typename More>
  int walk(int from, int step, More more, bool bounded) {
    int at = from;
    while (more(at + step)) {
      at += step;
      if (++positions > p.characters) {
        if (!bounded) return 4;
        --positions;
        return 0;
      }
      if (at_position(at) == Fit::Full) return 8;
    }
    return 0;
  }
};

// Pitch measurement: the pitch, 0 none, -1 failure.
int tk_pitch(Pass& p, int known, const FLD_FRAME_RESULT* corners, int top, int bottom, TK_PITCH_RESULT& out) {
  // 1. The candidates by centre column, and the widest.
  int idx[129];
  int m = 0, widest = 0;
  auto collect = [&]() {
    m = 0;
    for (int i = 0; i < p.n && m <= 128; ++i)
      if (candidate(p.comp[i])) idx[m++] = i;
    std::stable_sort(idx, idx + std::min(m, 128),
                     [&](int a, int b) { return xmid(p.comp[a]) < xmid(p.comp[b]); });
  };
  collect();
  if (m > 128 || m < 2) return 0;
  for (int k = 0; k < m; ++k) widest = std::max(widest, width_of(p.comp[idx[k]]));
  // 2. The raw pitch: the nearest neighbours that stand apart and together
  // span more than the widest candidate.
  int raw = 0;
  for (int k = 1; k < m; ++k) {
    const TK_COMP& a = p.comp[idx[k - 1]];
    const TK_COMP& b = p.comp[idx[k]];
    if (b.x0 <= a.x1 || b.x1 - a.x0 + 1 <= widest) continue;
    const int d = xmid(b) - xmid(a);
    if (raw == 0 || d < raw) raw = d;
  }
  if (raw == 0) return 0;
  // 3. Down to the character pitch.
  int pitch = raw;
  const int field_w = p.right - p.left + 1;
  if (known > 0) {
    const int ratio = (known / 2 + raw) / known;
    if (ratio > 1) pitch = raw / ratio;
  } else {
    for (int d = 2; d <= 136 && (p.characters - 1) * pitch + pitch / 2 > field_w; ++d) pitch = raw / d;
  }
  if (pitch <= 0) pitch = widest / 3 + 1;
  // 4. Against the band; the reach of the field is never less than the
  // known pitch's (the smallest centre distance of proportional glyphs
  // falls short of a fixed pitch).
  tk_band_mark(p, top, bottom, std::max(pitch, known));
  collect();
  if (m < 2) return 0;
  // 5. The three fits: across the candidates, then out to the field's right
  // and left edges, each position taking the component found there. Pieces
  // are looked for over the candidates' own rows: the expected band may
  // hold the frame's lines.
  int ctop = 1 << 30, cbottom = -1;
  for (int k = 0; k < m; ++k) {
    ctop = std::min<int>(ctop, p.comp[idx[k]].y0);
    cbottom = std::max<int>(cbottom, p.comp[idx[k]].y1);
  }
  Fitter fit{p, pitch, widest / 3 + 1, ctop, cbottom, 1};
  const int last = xmid(p.comp[idx[m - 1]]);
  int r = fit.walk(xmid(p.comp[idx[0]]), pitch, [&](int x) { return x <= last + fit.tol; }, false);
  if (r == 4) return 0;
  if (r == 8) return -1;
  collect();
  if (m > 128) return 0;
  // Without a frame to hold them, the candidates must stand at the pitch.
  if (corners == nullptr) {
    const int span = xmid(p.comp[idx[m - 1]]) - xmid(p.comp[idx[0]]);
    if (std::abs(span - (m - 1) * pitch) >= pitch / 2 + (pitch & 1)) return 0;
  }
  fit.positions = m;
  r = fit.walk(xmid(p.comp[idx[m - 1]]), pitch, [&](int x) { return x + pitch / 2 <= p.right; }, true);
  if (r == 0) r = fit.walk(xmid(p.comp[idx[0]]), -pitch, [&](int x) { return x - pitch / 2 >= p.left; }, true);
  if (r == 8) return -1;
  collect();
  if (m > 128) return 0;
  // 6. The band, held inside the frame; the mean width and largest height.
  int btop = 1 << 30, bbottom = -1;
  for (int k = 0; k < m; ++k) {
    btop = std::min<int>(btop, p.comp[idx[k]].y0);
    bbottom = std::max<int>(bbottom, p.comp[idx[k]].y1);
  }
  if (corners != nullptr) {
    const FLDFMT_POINT* in = corners->inner;
    const int ftop = std::max(in[0].y, in[2].y), fbottom = std::min(in[1].y, in[3].y);
    if (fbottom > ftop) {
      for (int k = 0; k < m; ++k) {
        TK_COMP& c = p.comp[idx[k]];
        if (c.y0 <= ftop) c.flags |= kTkTouchTop;
        if (c.y1 >= fbottom) c.flags |= kTkTouchBottom;
      }
      btop = std::max(btop, ftop + 1);
      bbottom = std::min(bbottom, fbottom - 1);
    }
  }
  long wsum = 0;
  int wn = 0, hmax = 0;
  for (int k = 0; k < m; ++k) {
    const TK_COMP& c = p.comp[idx[k]];
    hmax = std::max(hmax, height_of(c));
    if ((c.flags & kTkThin) != 0) continue;
    wsum += width_of(c);
    ++wn;
  }
  out = {pitch, wn != 0 ? static_cast<int>(wsum / wn) : widest, hmax, btop, std::max(bbottom, btop)};
  return pitch;
}

// Ink beside the candidates one pitch out: something this pass does not
// handle (a frame, or characters it lost).
int tk_side_ink(const Pass& p, int candidates, int pitch, int ch, bool band_known, int top, int bottom) {
  if (!band_known) return candidates == p.characters ? 0 : 1;
  int lo = -1, hi = -1;
  for (int i = 0; i < p.n; ++i) {
    if (!candidate(p.comp[i])) continue;
    if (lo < 0 || xmid(p.comp[i]) < xmid(p.comp[lo])) lo = i;
    if (hi < 0 || xmid(p.comp[i]) > xmid(p.comp[hi])) hi = i;
  }
  if (lo < 0) return candidates == p.characters ? 0 : 1;
  const int d = pitch > 0 ? pitch : ch;
  const int len = bottom - top + 1;
  if (candidates != p.characters) {
    if (tk_line_count(p, xmid(p.comp[lo]) - d, top, len, true) >= p.T(7)) return 1;
    if (tk_line_count(p, xmid(p.comp[hi]) + d, top, len, true) >= p.T(7)) return 1;
    return 0;
  }
  // With as many candidates as positions, a column inked over three
  // quarters of the band's height at an end of the span is a box line
  // straddling the rectangle's side (a comb turned, or set a little off its
  // place). Where the positions reach it, it closes the outermost
  // character's box; more than a pitch past the outermost character's
  // middle it closes a box that no candidate stands in, though every
  // position has one: a character there (ｰ, too low to be a candidate) is
  // lost to a candidate too many elsewhere (a kana the noise broke in two),
  // and the frame search finds that line and reads the box. A character's
  // own stroke is no such line, so the column lies past every candidate.
  // (A field with fewer characters than boxes has fewer candidates than
  // positions, and its empty boxes are looked at as above.)
  int x_lo = p.comp[lo].x0, x_hi = p.comp[hi].x1;
  for (int i = 0; i < p.n; ++i)
    if (candidate(p.comp[i])) {
      x_lo = std::min<int>(x_lo, p.comp[i].x0);
      x_hi = std::max<int>(x_hi, p.comp[i].x1);
    }
  const int reach = std::max(1, d / 4);
  const auto line_at = [&](int x) { return tk_line_count(p, x, top, len, true) * 4 >= len * 3; };
  for (int x = p.right - reach; x <= p.right + reach; ++x)
    if (x > x_hi && x > xmid(p.comp[hi]) + d && line_at(x)) return 1;
  for (int x = p.left - reach; x <= p.left + reach; ++x)
    if (x < x_lo && x < xmid(p.comp[lo]) - d && line_at(x)) return 1;
  return 0;
}

// Cuts a component at the given columns into new components.
int cut_at(Pass& p, int i, const int* cuts, int ncuts) {
  const TK_COMP c = p.comp[i];
  const bool whitest = (p.T(11) & 1) != 0;
  const uint16_t mark = whitest ? kTkCandidate : static_cast<uint16_t>(kTkCandidate | kTkDivided);
  int made = 0;
  int from = c.x0;
  for (int k = 0; k <= ncuts; ++k) {
    const int to = k < ncuts ? cuts[k] - 1 : c.x1;
    if (to - from + 1 >= p.T(7) || k == ncuts) {
      const int r = tk_piece_add(p, from, c.y0, to, c.y1, mark);
      if (r < 0) return -1;
      if (r > 0 && width_of(p.comp[p.n - 1]) < p.T(7)) --p.n;
      else made += r;
    }
    if (k < ncuts) from = cuts[k];
  }
  if (made > 0) p.comp[i].flags = static_cast<uint16_t>((p.comp[i].flags & ~kTkCandidate) | kTkAbsorbed);
  return made;
}

// Moves a cut to the whitest column within a quarter piece of it.
int whitest_near(const Pass& p, int x, int reach, int y0, int y1) {
  int best = x, white = -1;
  for (int c = x - reach; c <= x + reach; ++c) {
    const int v = tk_column_white(p, c, c, y0, y1, 1);
    if (v > white) {
      white = v;
      best = c;
    }
  }
  return best;
}

int tk_divide_pitch(Pass& p, int pitch) {
  if (pitch <= 0) return 0;
  const int existing = p.n;
  for (int i = 0; i < existing; ++i) {
    const TK_COMP c = p.comp[i];
    if (!to_divide(c) || width_of(c) <= pitch) continue;
    const int w = width_of(c);
    const int guess = std::max(2, (w + pitch / 2) / pitch);
    int best_d = 0, best_white = -1;
    for (int d = std::max(2, guess - 1); d <= std::min(std::max(p.characters, 2), guess + 1); ++d) {
      long white = 0;
      for (int k = 1; k < d; ++k) white += tk_column_white(p, c.x0 + k * w / d, c.x0 + k * w / d, c.y0, c.y1, 1);
      white /= d - 1;
      if (white >= best_white) {
        best_white = static_cast<int>(white);
        best_d = d;
      }
    }
    if (best_d < 2) continue;
    int cuts[kTkCharacters];
    int nc = 0;
    for (int k = 1; k < best_d && nc < kTkCharacters; ++k) {
      int x = c.x0 + k * w / best_d;
      if ((p.T(11) & 1) != 0) x = whitest_near(p, x, w / best_d / 4, c.y0, c.y1);
      cuts[nc++] = x;
    }
    if (cut_at(p, i, cuts, nc) < 0) return -1;
  }
  return 0;
}

// Divides by the frame's boxes: the inner boxes' right sides, or equal
// parts of the span.
// The cut columns between neighbouring inner boxes: the middle of one
// box's right side and the next one's left side. 0 when the list is not one
// frame followed by an inner box per character, each with its right side.
int inner_cuts(const Pass& p, const BF_BOX* boxes, int* cuts) {
  if (!p.inner || boxes == nullptr || (boxes[0].flags & kBoxLast) != 0) return 0;
  const BF_BOX* in = boxes + 1;
  int n = 0;
  while (n < kTkCharacters && (in[n].flags & kBoxLast) == 0) ++n;
  ++n;  // the last box
  if (n != p.characters || n < 2) return 0;
  auto side = [](const BF_BOX& b, int top, int bottom) { return (b.corner[top].x + b.corner[bottom].x) / 2; };
  for (int k = 0; k + 1 < n; ++k) {
    if ((in[k].flags & kBoxEraseRight) == 0) return 0;
    const int r = side(in[k], kInnerTopRight, kInnerBottomRight);
    const int l = side(in[k + 1], kInnerTopLeft, kInnerBottomLeft);
    cuts[k] = (r + l + 1) / 2;
    if (k > 0 && cuts[k] <= cuts[k - 1]) return 0;
  }
  return n - 1;
}

int tk_divide_box(Pass& p, const BF_BOX* boxes) {
  int sides[kTkCharacters];
  const int ns = inner_cuts(p, boxes, sides);
  if (ns == 0) {
    // Equal parts of the frame width.
    const int pitch = std::max(1, (p.right - p.left + 1) / std::max(p.characters, 1));
    for (int k = 1; k < p.characters && k - 1 < kTkCharacters; ++k) sides[k - 1] = p.left + k * pitch;
  }
  const int count = ns != 0 ? ns : std::clamp(p.characters - 1, 0, kTkCharacters);
  const int pitch = std::max(1, (p.right - p.left + 1) / std::max(p.characters, 1));
  const int existing = p.n;
  for (int i = 0; i < existing; ++i) {
    const TK_COMP c = p.comp[i];
    if (!to_divide(c) || width_of(c) <= pitch) continue;
    int cuts[kTkCharacters];
    int nc = 0;
    for (int k = 0; k < count; ++k)
      if (sides[k] > c.x0 && sides[k] <= c.x1) cuts[nc++] = sides[k];
    if (nc > 0 && cut_at(p, i, cuts, nc) < 0) return -1;
  }
  return 0;
}

// In a row of inner boxes every stroke inside one box belongs to the
// character of that box: a stroke too small to be a character of its own
// (the short stroke of ﾘ, the bar of ﾃ or ﾗ, a dot of ﾂ) joins the
// candidate of its box instead of being dropped, and a box that holds ink
// but no candidate (a voiced or semi-voiced mark, a small kana, smaller
// than the character size) takes its largest piece as its character. A
// speck, smaller than the least character width and height both ways,
// is neither.
void tk_box_join(Pass& p, const BF_BOX* boxes) {
  if (!p.inner || boxes == nullptr || (boxes[0].flags & kBoxLast) != 0) return;
  for (const BF_BOX* b = boxes + 1; b - boxes <= kTkCharacters; ++b) {
    const int x0 = std::max(b->corner[kInnerTopLeft].x, b->corner[kInnerBottomLeft].x);
    const int x1 = std::min(b->corner[kInnerTopRight].x, b->corner[kInnerBottomRight].x);
    const int y0 = std::max(b->corner[kInnerTopLeft].y, b->corner[kInnerTopRight].y);
    const int y1 = std::min(b->corner[kInnerBottomLeft].y, b->corner[kInnerBottomRight].y);
    auto inside = [&](const TK_COMP& c) {
      return (c.flags & kTkAbsorbed) == 0 && c.x0 >= x0 && c.x1 <= x1 && c.y0 >= y0 && c.y1 <= y1 &&
             (width_of(c) >= p.T(7) || height_of(c) >= p.T(8));
    };
    int owner = -1;
    for (int i = 0; i < p.n && owner < 0; ++i)
      if (candidate(p.comp[i]) && xmid(p.comp[i]) >= x0 && xmid(p.comp[i]) <= x1) owner = i;
    if (owner < 0) {
      for (int i = 0; i < p.n; ++i)
        if (inside(p.comp[i]) &&
            (owner < 0 || width_of(p.comp[i]) * height_of(p.comp[i]) >
                              width_of(p.comp[owner]) * height_of(p.comp[owner])))
          owner = i;
      if (owner >= 0)
        p.comp[owner].flags = static_cast<uint16_t>((p.comp[owner].flags & ~(kDropBits | kSizeBits)) | kTkCandidate);
    }
    for (int i = 0; owner >= 0 && i < p.n; ++i) {
      TK_COMP& c = p.comp[i];
      if (i == owner || candidate(c) || !inside(c)) continue;
      TK_COMP& a = p.comp[owner];
      a.x0 = std::min(a.x0, c.x0);
      a.x1 = std::max(a.x1, c.x1);
      a.y0 = std::min(a.y0, c.y0);
      a.y1 = std::max(a.y1, c.y1);
      a.flags |= kTkCombined;
      c.flags = static_cast<uint16_t>((c.flags & ~kTkCandidate) | kTkAbsorbed);
    }
    if ((b->flags & kBoxLast) != 0) break;
  }
}

// Ink of a character's size (cw by ch) inside the span and the band that no
// candidate holds: a character the field would be read without. Before the
// frame is found, a character across the span's side (a rectangle set off
// its comb) counts by its part inside; inside the frame, what crosses the
// span's side is what the frame's erasure left of its line. Ink whose middle lies in a candidate's box is read
// with that character (a piece the combination left apart). A speck, or the
// end of a stroke that a box line cut off (the line touched the character
// and its erasure left the end beside it), is less than a third of a
// character's width and half its height: no character.
bool unheld_character(const Pass& p, int top, int bottom, int cw, int ch) {
  const auto held = [&](const TK_COMP& c) {
    for (int k = 0; k < p.n; ++k) {
      const TK_COMP& a = p.comp[k];
      if (candidate(a) && xmid(c) >= a.x0 && xmid(c) <= a.x1 && c.y1 >= a.y0 && c.y0 <= a.y1) return true;
    }
    return false;
  };
  for (int i = 0; i < p.n; ++i) {
    const TK_COMP& c = p.comp[i];
    if (candidate(c) || (c.flags & kTkAbsorbed) != 0) continue;
    if (c.y0 < top || c.y1 > bottom) continue;
    if (p.pass == 1 && (c.x0 < p.left || c.x1 > p.right)) continue;  // across the frame's line
    const int inside = std::min<int>(c.x1, p.right) - std::max<int>(c.x0, p.left) + 1;
    if (inside < p.T(7)) continue;
    if (inside < std::max<int>(p.T(7), cw / 3) && height_of(c) < std::max<int>(p.T(8), ch / 2)) continue;
    if (!held(c)) return true;
  }
  return false;
}

int finish(int field_no, int result) {
  ocr_log(0, kTraceTk, 0x80, result);
  (void)field_no;
  return result;
}

}  // namespace

int tk_pitch_measure(const TK_PITCH_FIELD& field, TK_WORK& work, TK_COMP* comp, int* count, int limit,
                     TK_PITCH_RESULT* out) {
  Pass p{};
  p.bits = field.bits;
  p.row_bytes = field.row_bytes;
  p.image_width = field.image_width;
  p.image_height = field.image_height;
  p.left = field.left;
  p.right = field.right;
  p.centre = (field.top + field.bottom) / 2;
  p.height = std::max(field.bottom - field.top + 1, 1);
  p.characters = std::clamp(field.characters, 1, kTkCharacters);
  p.pass = 1;
  p.w = &work;
  p.comp = comp;
  p.n = std::clamp(*count, 0, limit);
  p.limit = limit;
  TK_PITCH_RESULT r{};
  const int pitch = tk_pitch(p, field.known, field.corners, field.top, field.bottom, r);
  *count = p.n;
  if (pitch > 0 && out != nullptr) *out = r;
  return pitch;
}

void tk_inner_mark(TK_COMP* comp, int count, const BF_BOX* boxes) {
  if (comp == nullptr || boxes == nullptr || (boxes[0].flags & kBoxLast) != 0) return;
  for (const BF_BOX* b = boxes + 1;; ++b) {
    const int x0 = std::min(b->corner[kInnerTopLeft].x, b->corner[kInnerBottomLeft].x);
    const int x1 = std::max(b->corner[kInnerTopRight].x, b->corner[kInnerBottomRight].x);
    const int top = (b->corner[kInnerTopLeft].y + b->corner[kInnerTopRight].y) / 2;
    for (int i = 0; i < count; ++i) {
      TK_COMP& c = comp[i];
      if (!candidate(c) || c.x1 < x0 || c.x0 > x1) continue;
      // Strokes above the box's top side and below it: the character runs
      // on past its box's top.
      if (c.y0 < top && c.y1 > top) c.flags |= kTkTouchBottom;
    }
    if ((b->flags & kBoxLast) != 0 || b - boxes >= kTkCharacters) break;
  }
}

int tk_main(FLDFMT* f, CCB* ccbs, uint16_t* bits, int row_bytes, int left, int right, int centre,
            int height, int image_height, const int16_t* skew, const FLD_FRAME_RESULT* corners,
            IMGDESC* image, BF_BOX* boxes, int pass, int inner_mode, void* work) {
  ocr_log(7, kTraceTk, 0, f != nullptr ? f->field_no : 0);
  auto* w = static_cast<TK_WORK*>(work);
  if (f == nullptr || ccbs == nullptr || bits == nullptr || w == nullptr || row_bytes <= 0 || image_height <= 0)
    return finish(0, -10);
  pass = pass != 0 ? 1 : 0;
  const int xres = image != nullptr ? image->x_resolution : 240;
  const int yres = image != nullptr ? image->y_resolution : 240;
  if (pass == 0) {
    tk_convert_ext(tk_ext_data.data(), xres, yres, w->T);
    w->width = w->height = w->pitch = 0;
    w->line = -1;
    w->band_top = w->band_bottom = 0;
    w->start[0] = w->start[1] = 0;
    w->count[0] = w->count[1] = 0;
    w->T[7] = w->T[3];
    w->T[8] = w->T[4];
  }
  Pass p{};
  p.f = f;
  p.bits = bits;
  p.row_bytes = row_bytes;
  p.image_width = std::min(row_bytes * 8, image != nullptr && image->width != 0 ? static_cast<int>(image->width)
                                                                                : row_bytes * 8);
  p.image_height = image_height;
  p.skew = skew;
  p.characters = std::clamp<int>(f->positions, 1, kTkCharacters);
  p.pass = pass;
  p.inner = (inner_mode & 1) != 0;
  p.w = w;
  const int first = pass == 0 ? 0 : std::clamp(w->count[0], 0, kTkComponents);
  p.comp = w->comp + first;
  p.limit = kTkComponents - first;
  w->start[pass] = first;
  w->count[pass] = 0;
  p.left = std::clamp(left, 0, p.image_width - 1);
  p.right = std::clamp(right, p.left, p.image_width - 1);
  p.centre = centre;
  p.height = std::max(height, 1);
  int cw = w->width != 0 ? w->width : f->mixed_width;
  int ch = w->height != 0 ? w->height : f->mixed_height;
  // 1. Inside a found frame the span and band are the frame's inner sides.
  if (pass == 1 && corners != nullptr) {
    const FLDFMT_POINT* in = corners->inner;
    const int l = std::min(in[0].x, in[1].x), r = std::max(in[2].x, in[3].x);
    const int t = std::min(in[0].y, in[2].y), b = std::max(in[1].y, in[3].y);
    if (r > l && b > t) {
      p.left = std::clamp(l + 1, 0, p.image_width - 1);
      p.right = std::clamp(r - 1, p.left, p.image_width - 1);
      p.height = std::max(b - t - 1, 1);
      p.centre = (t + b) / 2 - (p.skew_at((p.left + p.right) / 2) - p.skew_at(p.left));
    }
  }
  p.width = cw;
  // 2. Label the window.
  // A widening from the registry's table may be negative: the window never
  // leaves the image, nor turns inside out.
  const int widen = std::max(w->T[0], 0);
  const int x0 = std::max(0, p.left - widen);
  const int x1 = std::min(p.image_width - 1, p.right + widen);
  FR_CHFRM_REQ& q = w->request;
  q = FR_CHFRM_REQ{};
  q.image = bits;
  q.words_per_row = static_cast<uint32_t>(row_bytes / 2);
  q.row_buffer = w->row_buffer;
  q.row_buffer_size = sizeof w->row_buffer;
  q.x0 = static_cast<uint16_t>(x0);
  q.y0 = 0;
  q.width = static_cast<uint16_t>(x1 - x0 + 1);
  q.height = static_cast<uint16_t>(std::min(image_height, 0xFFFF));
  q.label_limit = static_cast<uint16_t>(p.limit);
  q.items = w->items;
  const int labels = fr_chfrm(&q);
  if (labels < 0 || (row_bytes & 1) != 0) return finish(f->field_no, -10);
  p.n = std::min(labels, p.limit);
  for (int i = 0; i < p.n; ++i)
    p.comp[i] = TK_COMP{0, w->items[i].x0, w->items[i].y0, w->items[i].x1, w->items[i].y1};
  auto done = [&](int r) {
    w->count[pass] = p.n;
    return finish(f->field_no, r);
  };
  // 3. Pitch.
  const int field_w = p.right - p.left + 1;
  int fixed = std::max(1, field_w / p.characters);
  if ((f->cut_state & 0x03) <= 1 && (ccbs[0].cut_flags & 0x80) != 0) fixed = 0;
  if (cw <= 0) cw = fixed > 0 ? fixed : p.height;
  if (ch <= 0) ch = p.height;
  int pitch = w->pitch != 0 ? w->pitch : fixed;
  p.width = cw;
  const int none = pass == 0 ? 1 : -12;
  // 3a. Specks of a printed katakana field. Inside a box every stroke goes
  // to the box's character, and a speck just below the frame joined the
  // character above it: either stretched that character's box down to it
  // and could change its reading (the semi-voiced mark of ﾊﾟ read as ﾖ).
  // No stroke or mark of a kana is as small; a field that allows symbols
  // keeps them, as a period is no larger.
  if ((f->category & 0x10) != 0 && (f->category & 0x02) == 0) {  // katakana, no symbols
    int kept = 0;
    for (int i = 0; i < p.n; ++i)
      if (!kana_speck(width_of(p.comp[i]), height_of(p.comp[i]), fixed, ch)) p.comp[kept++] = p.comp[i];
    p.n = kept;
  }
  // 4. Line filter.
  if (tk_line_filter(p, cw, ch) == 0) return done(none);
  // 5. Several lines.
  int top = p.centre_at((p.left + p.right) / 2) - p.height / 2;
  int bottom = top + p.height;
  bool band_known = false;
  {
    int lo = 1 << 30, hi = -1;
    for (int i = 0; i < p.n; ++i)
      if (candidate(p.comp[i])) {
        lo = std::min<int>(lo, p.comp[i].y0);
        hi = std::max<int>(hi, p.comp[i].y1);
      }
    if ((f->cut_state & 0x40) != 0 || hi - lo + 1 > 2 * ch) {
      int t = 0, b = 0;
      const int line = tk_line_select(p, cw, ch, &t, &b);
      if (line < 0) {
        if (pass == 0) return done(1);
      } else {
        w->line = line;
        top = t;
        bottom = b;
        band_known = true;
        tk_line_trim(p, t, b);
      }
    }
  }
  // 6. Dotted lines.
  const int per_char = p.n / p.characters;
  if ((!p.inner && pass == 1 && per_char > 4) || (p.inner && pass == 0)) {
    if (tk_dot_line(p, cw, ch) != 0) return done(none);
  }
  // 7. Band, combination, thin pieces.
  tk_band_mark(p, top, bottom, 0);
  const bool tight = (f->category & 0x10) != 0;
  // The trace shows the limits of both combinations.
  ocr_log(0, kTraceTk, 0x20, tight ? 2 : 7);
  tk_combine(p, tight ? 2 : 7, cw, ch);
  tk_thin_drop(p, cw);
  // 8. Pitch.
  int candidates = 0;
  for (int i = 0; i < p.n; ++i) candidates += candidate(p.comp[i]) ? 1 : 0;
  int measured = 0;
  if (candidates > 0) {
    TK_PITCH_RESULT po{};
    measured = tk_pitch(p, fixed, corners, top, bottom, po);
    if (measured < 0) return done(-10);
    if (measured == 0) {
      if (pass == 0) return done(1);
    } else {
      w->width = cw = std::max(po.width, 1);
      w->height = ch = std::max(po.height, 1);
      w->pitch = pitch = measured;
      w->band_top = top = po.top;
      w->band_bottom = bottom = po.bottom;
      band_known = true;
    }
  }
  // 9. Against the pitch band, and combine again.
  // The smallest centre distance of proportional glyphs falls short of a
  // fixed pitch; the reach of the field is never less than the fixed one.
  if (measured > 0) tk_band_mark(p, top, bottom, std::max(pitch, fixed));
  if (pass == 1 && p.inner) tk_inner_mark(p.comp, p.n, boxes);
  ocr_log(0, kTraceTk, 0x21, tight ? 0 : 13);
  tk_combine(p, tight ? 0 : 13, cw, ch);
  if (pass == 1) tk_box_join(p, boxes);
  candidates = 0;
  for (int i = 0; i < p.n; ++i) candidates += candidate(p.comp[i]) ? 1 : 0;
  // 10. The pre-pass leaves what it cannot account for to the frame search.
  if (pass == 0 && (p.lost || tk_side_ink(p, candidates, pitch, ch, band_known, top, bottom) != 0)) return done(1);
  // 11. Divide.
  bool dividable = false;
  for (int i = 0; i < p.n; ++i) dividable = dividable || to_divide(p.comp[i]);
  if ((candidates < p.T(5) || measured == 0) && dividable) {
    int r;
    if (fixed == 0) {
      const int est = std::max({cw, field_w / p.characters, 1});
      r = tk_divide_pitch(p, est);
    } else {
      r = tk_divide_box(p, boxes);
    }
    if (r < 0) return done(-10);
  }
  // 12. The characters. A character that no position holds would leave the
  // field a character short and read: the pre-pass leaves such a field to
  // the frame search, and inside the frame its last position read is
  // rejected.
  const bool unheld = unheld_character(p, top, bottom, cw, ch);
  if (unheld && pass == 0) return done(1);
  TK_COMP list[kTkCharacters * 2];
  int n = 0;
  for (int i = 0; i < p.n && n < kTkCharacters * 2; ++i)
    if (candidate(p.comp[i])) list[n++] = p.comp[i];
  if (n == 0) return done(none);
  TK_CHAR_ARGS a{};
  a.comp = list;
  a.count = n;
  a.pass = pass;
  a.ccbs = ccbs;
  a.image = image;
  a.characters = p.characters;
  a.pitch = fixed;
  a.left = p.left;
  a.right = p.right;
  a.centre = p.centre;
  a.height = p.height;
  a.image_height = image_height;
  a.skew = skew;
  a.bits = bits;
  a.row_bytes = row_bytes;
  a.char_width = cw;
  a.char_height = ch;
  a.work = w;
  a.pre_count = w->count[0];
  a.corners = corners;
  a.T = w->T;
  const int r = tk_char_loop(a);
  if (r == -12 && pass == 0) return done(1);
  if (unheld && r == 0) {
    int last = p.characters - 1;
    while (last > 0 && w->given[last] == 0) --last;
    ccbs[last].state |= kCcbRejected;
  }
  return done(r == 0 ? -1 : r);
}

}  // namespace glyphcore
