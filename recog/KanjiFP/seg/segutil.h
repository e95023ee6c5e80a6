// What the segmentation stages share inside the library: unit boxes, the
// unit list's removal and piece attachment, the label image's pixels.
#pragma once
#include <algorithm>
#include <cstring>

#include "recog/KanjiFP/exs/geom.h"
#include "recog/KanjiFP/seg/seg.h"

namespace loosehand {

inline void set_box(SEG_UNIT& u, int x0, int y0, int x1, int y1) {
  u.x0 = static_cast<uint16_t>(x0);
  u.y0 = static_cast<uint16_t>(y0);
  u.x1 = static_cast<uint16_t>(x1);
  u.y1 = static_cast<uint16_t>(y1);
  u.width = static_cast<uint16_t>(x1 - x0 + 1);
  u.height = static_cast<uint16_t>(y1 - y0 + 1);
}

inline void remove_unit(SEG_LINECTX& c, int at) {
  std::memmove(c.units + at, c.units + at + 1, static_cast<size_t>(c.unit_count - at - 1) * sizeof(SEG_UNIT));
  --c.unit_count;
}

// Each unit points to its first piece and holds its piece count, the pieces
// being sorted by unit number (number = unit index + 1).
inline void attach_pieces(SEG_LINECTX& c) {
  int at = 0;
  for (int u = 0; u < c.unit_count; ++u) {
    c.units[u].first_piece = at;
    int n = 0;
    while (at < c.piece_count && c.pieces[at].number == u + 1) ++at, ++n;
    c.units[u].piece_count = static_cast<uint16_t>(n);
  }
}

// The label of a cell of the line's label image.
inline uint16_t label_at(const EXS_IMAGE& image, int x, int y) {
  return image.labels[static_cast<size_t>(y) * image.width + static_cast<size_t>(x)];
}

// Whether a cell belongs to one of the unit's pieces.
inline bool unit_pixel(const SEG_LINECTX& c, const SEG_UNIT& u, int x, int y) {
  const uint16_t v = label_at(*c.line->image, x, y);
  if (v == 0) return false;
  for (int i = 0; i < u.piece_count; ++i) {
    const HKANJI_PIECE& p = c.pieces[u.first_piece + i];
    if (p.label == v && x >= p.x0 && x <= p.x1 && y >= p.y0 && y <= p.y1) return true;
  }
  return false;
}

}  // namespace loosehand
