// The per-character stage of the black-frame segmenter: gives each
// character component a CCB (by position with a fixed pitch, in reading
// order without one), sets the rest blank, takes the field's route and runs
// the classification rounds.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/toku/toku.h"

namespace glyphcore {
namespace {

// The classification rounds are not part of this library yet: the stand-in
// reads nothing and answers as a pass that found no character.
int no_rounds(const TK_CHAR_ARGS&, int) { return -12; }
TkRoundsFn g_rounds = no_rounds;

uint16_t clamp_size(int v) { return static_cast<uint16_t>(std::clamp(v, 1, 256)); }

void set_box(CCB& ccb, int x, int y, int w, int h) {
  const uint16_t box[4] = {static_cast<uint16_t>(std::max(x, 0)), static_cast<uint16_t>(std::max(y, 0)),
                           clamp_size(w), clamp_size(h)};
  std::memcpy(ccb.cell, box, sizeof box);
  std::memcpy(ccb.ink, box, sizeof box);
}

void give(CCB& ccb, const TK_COMP& c) {
  set_box(ccb, c.x0, c.y0, c.x1 - c.x0 + 1, c.y1 - c.y0 + 1);
  ccb.state = static_cast<uint16_t>(ccb.state & ~kCcbImage);
  ccb.image_state = static_cast<uint16_t>(ccb.image_state & ~kPosBlank);
}

void join(TK_COMP& a, const TK_COMP& b) {
  a.x0 = std::min(a.x0, b.x0);
  a.y0 = std::min(a.y0, b.y0);
  a.x1 = std::max(a.x1, b.x1);
  a.y1 = std::max(a.y1, b.y1);
  a.flags = static_cast<uint16_t>(a.flags | b.flags);
}

}  // namespace

TkRoundsFn set_tk_rounds(TkRoundsFn fn) {
  const TkRoundsFn old = g_rounds;
  g_rounds = fn != nullptr ? fn : no_rounds;
  return old;
}

int tk_route(const CCB& ccb) {
  if ((ccb.state & 0x0110) != 0 || (ccb.char_flags & 0x0002) != 0 || (ccb.image_state & 0x0401) != 0) return -1;
  const bool dictionary = (ccb.mode & 0x0100) != 0;
  switch (ccb.kind & 0xFC) {
    case 0x60:
      if (dictionary) return 3;
      switch (ccb.cut_flags & 0x1C) {
        case 0:
          return 1;
        case 4:
          return 2;
        default:
          return -2;
      }
    case 0xA0:
      return dictionary ? 4 : 5;
    default:
      return -3;
  }
}

int tk_char_loop(const TK_CHAR_ARGS& a) {
  if (a.ccbs == nullptr || a.characters <= 0) return -13;
  const int positions = std::min(a.characters, kTkCharacters);
  // 1. Up to 136 components, by the edge the alignment reads from.
  const bool left_aligned = (a.ccbs[0].cut_flags & 0x03) == 1;
  TK_COMP comp[kTkCharacters];
  int m = std::min(a.count, kTkCharacters);
  std::copy(a.comp, a.comp + m, comp);
  std::stable_sort(comp, comp + m, [&](const TK_COMP& x, const TK_COMP& y) {
    return left_aligned ? x.x0 < y.x0 : x.x1 < y.x1;
  });
  bool given[kTkCharacters] = {};
  TK_COMP at[kTkCharacters] = {};
  if (a.pitch > 0) {
    // 2. Equal character boxes over the span; each component goes to the
    // box that holds its centre column, and those of one box are joined.
    const int span = a.right - a.left + 1;
    for (int k = 0; k < m; ++k) {
      const int cx = (comp[k].x0 + comp[k].x1) / 2;
      const int box = std::clamp((cx - a.left) * positions / std::max(span, 1), 0, positions - 1);
      if (given[box]) join(at[box], comp[k]);
      else at[box] = comp[k];
      given[box] = true;
    }
  } else {
    // 3. Consecutive CCBs in reading order; a right-aligned field fills
    // from the last CCB backwards.
    if (m > positions) {
      a.ccbs[positions - 1].image_state |= 0x0100;
      if (!left_aligned) std::copy(comp + (m - positions), comp + m, comp);
      m = positions;
    }
    for (int k = 0; k < m; ++k) {
      const int slot = left_aligned ? k : positions - m + k;
      at[slot] = comp[k];
      given[slot] = true;
    }
  }
  // 4, 5. Boxes of the given CCBs; the others are blank.
  bool first_blank = true;
  for (int step = 0; step < positions; ++step) {
    const int k = left_aligned ? step : positions - 1 - step;
    CCB& ccb = a.ccbs[k];
    if (given[k]) {
      give(ccb, at[k]);
      continue;
    }
    ccb.state |= kCcbImage;
    ccb.image_state |= kPosBlank;
    if (a.pitch > 0) continue;
    if (first_blank) {
      set_box(ccb, a.left, std::max(a.centre - a.height / 2, 0), (a.right - a.left + 1) / positions, a.height);
      first_blank = false;
    } else {
      const CCB& before = a.ccbs[left_aligned ? k - 1 : k + 1];
      std::memcpy(ccb.cell, before.cell, sizeof ccb.cell);
      std::memcpy(ccb.ink, before.ink, sizeof ccb.ink);
    }
  }
  // 6. The field's route and its row.
  int route = -1;
  for (int k = 0; k < positions; ++k) {
    const int r = tk_route(a.ccbs[k]);
    if (r == -1) continue;
    if (r < -1) return r;
    if (route != -1 && r != route) return -14;
    route = r;
  }
  if (route <= 0) return route;
  const uint8_t* row = nullptr;
  for (size_t i = 0; i + 10 <= tk_rcg_route.size() && tk_rcg_route[i] != 0xFF; i += 10)
    if (tk_rcg_route[i + 1] == route) {
      row = &tk_rcg_route[i];
      break;
    }
  if (row == nullptr) return -13;
  return g_rounds(a, route);
}

}  // namespace glyphcore
