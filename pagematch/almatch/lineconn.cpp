// Line connection: pieces that continue one another along their direction
// are joined, end to start, so that a rule line crossed by handwriting, a
// dotted line or the tops of a row of boxes each come out as one line.
//
//   connect_main       the three passes (box-size pieces, vertical, horizontal)
//   get_txty_line      the endpoint index: per column, entries sorted by y
//   search_closevecs   the nearest continuing line at each end
//   line_chain_merge   joins linked chains into their first line
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "pagematch/almatch/alline.h"
#include "pagematch/reform/trwlog.h"
#include "pagematch/reform/trwparam.h"

namespace trw::al {

int get_txty_line(const Lines& lines, TXTY_INDEX* out, int width_bound, int mode) {
  try {
    struct Entry {
      int32_t x, y, index;
    };
    std::vector<Entry> e;
    e.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      const AL_LINE& l = lines[i];
      // Mode 1 indexes each line's start (x1, y1); any other mode indexes its end (x2, y2).
      const int32_t x = mode == 1 ? l.x1 : l.x2, y = mode == 1 ? l.y1 : l.y2;
      // An end outside the columns cannot be looked up; it is left out.
      if (x < 0 || x >= width_bound) continue;
      e.push_back({x, y, static_cast<int32_t>(i)});
    }
    // Sorting by x then y makes each column one run with rising y, which nearest needs in order to
    // stop early.
    std::stable_sort(e.begin(), e.end(), [](const Entry& a, const Entry& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    // An empty column has first 0 and last -1, so a scan from first to last does nothing.
    out->first.assign(static_cast<size_t>(width_bound), 0);
    out->last.assign(static_cast<size_t>(width_bound), -1);
    out->y.resize(e.size());
    out->index.resize(e.size());
    for (size_t k = 0; k < e.size(); ++k) {
      const size_t c = static_cast<size_t>(e[k].x);
      if (out->last[c] < 0) out->first[c] = static_cast<int32_t>(k);
      out->last[c] = static_cast<int32_t>(k);
      out->y[k] = e[k].y;
      out->index[k] = e[k].index;
    }
  } catch (const std::bad_alloc&) {
    TRW_LOGMSG(static_cast<uint32_t>(kNoMemory), "get_txty_line()");
    return kNoMemory;
  }
  return 0;
}

namespace {

// The nearest indexed end inside the window (truncated Euclidean distance,
// the first found on ties), other than line `self`; -1 when none.
int32_t nearest(const TXTY_INDEX& ix, int32_t cx, int32_t cy, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                int32_t self, int width_bound, int32_t height) {
  // The window is clipped to the indexed columns and the image height.
  x0 = std::max(x0, 0);
  x1 = std::min(x1, width_bound - 1);
  y0 = std::max(y0, 0);
  y1 = std::min(y1, height - 1);
  int32_t best = -1;
  int64_t best_d = INT64_MAX;
  for (int32_t x = x0; x <= x1; ++x) {
    const size_t c = static_cast<size_t>(x);
    for (int32_t k = ix.first[c]; k <= ix.last[c]; ++k) {
      const int32_t y = ix.y[static_cast<size_t>(k)];
      if (y < y0) continue;
      // y rises within a column, so the rest of the column lies past the window.
      if (y > y1) break;
      const int32_t j = ix.index[static_cast<size_t>(k)];
      if (j == self) continue;
      const double dx = x - cx, dy = y - cy;
      const int64_t d = static_cast<int64_t>(std::sqrt(dx * dx + dy * dy));
      if (d < best_d) {
        best_d = d;
        best = j;
      }
    }
  }
  return best;
}

}  // namespace

int search_closevecs(const Lines& lines, std::vector<int32_t>* prev, std::vector<int32_t>* next, int32_t along,
                     int32_t across, int width_bound, int32_t height) {
  TXTY_INDEX starts, ends;
  if (get_txty_line(lines, &starts, width_bound, 1) != 0 || get_txty_line(lines, &ends, width_bound, 2) != 0) {
    TRW_LOGMSG(static_cast<uint32_t>(kNoMemory), "search_closevecs()");
    return kNoMemory;
  }
  const int32_t n = static_cast<int32_t>(lines.size());
  prev->assign(lines.size(), -1);
  next->assign(lines.size(), -1);
  for (int32_t i = 0; i < n; ++i) {
    const AL_LINE& l = lines[static_cast<size_t>(i)];
    const bool horizontal = l.kind == 1;
    // -1 means not yet searched and n means searched with no result; a link set by an earlier
    // line's search skips this search.
    if ((*prev)[static_cast<size_t>(i)] == -1) {
      // The backward window reaches along behind the start and across to each side: for kind 1, x
      // runs from x1 - along to x1; otherwise y runs from y1 - along to y1. The match is another
      // line's end, and it is linked both ways.
      const int32_t j = horizontal
          ? nearest(ends, l.x1, l.y1, l.x1 - along, l.x1, l.y1 - across, l.y1 + across, i, width_bound, height)
          : nearest(ends, l.x1, l.y1, l.x1 - across, l.x1 + across, l.y1 - along, l.y1, i, width_bound, height);
      if (j >= 0) {
        (*prev)[static_cast<size_t>(i)] = j;
        (*next)[static_cast<size_t>(j)] = i;
      } else {
        (*prev)[static_cast<size_t>(i)] = n;
      }
    }
    if ((*next)[static_cast<size_t>(i)] == -1) {
      // Forward, the window lies ahead of the end and looks for another line's start.
      const int32_t j = horizontal
          ? nearest(starts, l.x2, l.y2, l.x2, l.x2 + along, l.y2 - across, l.y2 + across, i, width_bound, height)
          : nearest(starts, l.x2, l.y2, l.x2 - across, l.x2 + across, l.y2, l.y2 + along, i, width_bound, height);
      if (j >= 0) {
        (*next)[static_cast<size_t>(i)] = j;
        (*prev)[static_cast<size_t>(j)] = i;
      } else {
        (*next)[static_cast<size_t>(i)] = n;
      }
    }
  }
  return 0;
}

namespace {

// Widens into to the outermost start and end along its direction, with the page words moving with
// the points; length and midpoint are left for line_measure.
void absorb(AL_LINE& into, const AL_LINE& piece) {
  const bool horizontal = into.kind == 1;
  if (horizontal ? piece.x1 < into.x1 : piece.y1 < into.y1) {
    into.x1 = piece.x1;
    into.y1 = piece.y1;
    into.px1 = piece.px1;
    into.py1 = piece.py1;
  }
  if (horizontal ? piece.x2 > into.x2 : piece.y2 > into.y2) {
    into.x2 = piece.x2;
    into.y2 = piece.y2;
    into.px2 = piece.px2;
    into.py2 = piece.py2;
  }
}

}  // namespace

void line_chain_merge(Lines* lines, std::vector<int32_t>* prev, std::vector<int32_t>* next) {
  Lines& v = *lines;
  const int32_t n = static_cast<int32_t>(v.size());
  // A link is followed only to another in-range line not yet absorbed; n, -1 and a link back to i
  // stop the walk.
  auto live = [&](int32_t j, int32_t i) { return j >= 0 && j < n && j != i && v[static_cast<size_t>(j)].work != -1; };
  for (int32_t i = 0; i < n; ++i) {
    if (v[static_cast<size_t>(i)].work == -1) continue;
    // From each surviving line the chain is walked backwards and then forwards. Absorbed lines are
    // marked -1 in work and have their link in that direction set to n, so no later walk reaches
    // them.
    for (auto* links : {prev, next}) {
      int32_t j = (*links)[static_cast<size_t>(i)];
      while (live(j, i)) {
        const int32_t following = (*links)[static_cast<size_t>(j)];
        (*links)[static_cast<size_t>(j)] = n;
        v[static_cast<size_t>(j)].work = -1;
        absorb(v[static_cast<size_t>(i)], v[static_cast<size_t>(j)]);
        j = following;
      }
      (*links)[static_cast<size_t>(i)] = n;
    }
  }
}

namespace {

// One pass: link, merge, measure again.
int connect_pass(Lines* lines, int32_t along, int32_t height) {
  // The side reach is along x tan 2 degrees, but at least is_area_width: along 100 gives 3 unless
  // is_area_width is larger.
  const int32_t across = std::max(strategy().is_area_width,
                                  static_cast<int32_t>(along * std::tan(2.0 * 3.14159265358979323846 / 180.0)));
  std::vector<int32_t> prev, next;
  // The index has kColumns columns; an end with x outside 0 to 4095 can still search but cannot be
  // found.
  const int r = search_closevecs(*lines, &prev, &next, along, across, kColumns, height);
  if (r != 0) return r;
  line_chain_merge(lines, &prev, &next);
  for (AL_LINE& l : *lines)
    if (l.work != -1) line_measure(l);
  return 0;
}

}  // namespace

int connect_main(const Lines& in, Lines* out, int32_t half_dpi, int32_t height, int mode) {
  const TRW_STRATEGY& s = strategy();
  try {
    // Reaches and box sizes are in half-resolution dots; mode 1 widens each range by 12%.
    int32_t box_max = mm_dots(s.is_frame_lmax, half_dpi), box_min = mm_dots(s.is_frame_lmin, half_dpi);
    int32_t frame_reach = mm_dots(s.is_frame_dist, half_dpi), line_reach = mm_dots(s.is_line_dist, half_dpi);
    if (mode == 1) {
      box_max = static_cast<int32_t>(box_max * 1.12);
      box_min = static_cast<int32_t>(box_min * 0.88);
      frame_reach = static_cast<int32_t>(frame_reach * 1.12);
      line_reach = static_cast<int32_t>(line_reach * 1.12);
    }
    Lines v, s_list, h;
    Lines rest = in;
    for (AL_LINE& l : rest) l.work = 0;
    // Kind 0 lines go to v and kind 1 lines of box size go to s_list, each copied before its rest
    // entry is marked -1. The copies keep work 0, so line_chain_merge treats them as live.
    for (AL_LINE& l : rest) {
      if (l.kind == 0) {
        v.push_back(l);
        l.work = -1;
      } else if (l.length >= box_min && l.length <= box_max) {
        s_list.push_back(l);
        l.work = -1;
      }
    }
    // Box-size pieces are joined first with the frame reach; the survivors then rejoin the other
    // kind 1 lines for the line-reach pass.
    int r = connect_pass(&s_list, frame_reach, height);
    if (r != 0) return r;
    // Lines of any kind other than 0 and 1 reach no list and are dropped.
    for (const AL_LINE& l : rest)
      if (l.kind == 1 && l.work != -1) h.push_back(l);
    for (const AL_LINE& l : s_list)
      if (l.work != -1) h.push_back(l);
    if ((r = connect_pass(&v, line_reach, height)) != 0 || (r = connect_pass(&h, line_reach, height)) != 0) {
      TRW_LOGMSG(static_cast<uint32_t>(r), "line_connect()");
      return r;
    }
    // out is cleared only after every pass has succeeded, and it takes the vertical lines first.
    out->clear();
    for (const Lines* part : {&v, &h})
      for (const AL_LINE& l : *part)
        if (l.work != -1) out->push_back(l);
  } catch (const std::bad_alloc&) {
    TRW_LOGMSG(static_cast<uint32_t>(kNoMemory), "line_connect()");
    return kNoMemory;
  }
  return 0;
}

}  // namespace trw::al
