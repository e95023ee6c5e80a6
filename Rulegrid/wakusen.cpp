// Rule-line extraction entry points.
//
//   ext_wakusenEx    aligns the area to strips, runs the vertical and the
//                    horizontal pass, optionally merges broken lines
//   ext_waku         the editor's entry on a bare bit buffer
//   ext_halfvec      one pass: work copy, dilations, the pass itself
//   merge_lines      joins lines of one pass across larger gaps
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "platform/bitimage.h"
#include "platform/memory.h"
#include "Rulegrid/rulegrid_internal.h"

namespace rulegrid {
namespace {

constexpr int kMaxAlong = 8192;  // 512 strips of 16 pixels

// 3 x 3 dilation of the first `bytes` bytes of every row, `rounds` times.
void dilate_square(uint8_t* bits, size_t stride, int rows, size_t bytes, int rounds) {
  if (bytes == 0 || rows <= 0) return;
  // One scratch row of `bytes` bytes per image row holds the sideways-grown pixels, so the
  // vertical step reads only grown rows and never pixels it has just written.
  std::vector<uint8_t> wide(bytes * static_cast<size_t>(rows));
  for (int round = 0; round < rounds; ++round) {
    // Sideways by one pixel, then down and up by one row.
    for (int y = 0; y < rows; ++y) {
      const uint8_t* src = bits + static_cast<size_t>(y) * stride;
      uint8_t* dst = wide.data() + static_cast<size_t>(y) * bytes;
      for (size_t i = 0; i < bytes; ++i) {
        const unsigned prev = i > 0 ? src[i - 1] : 0;
        const unsigned next = i + 1 < stride ? src[i + 1] : 0;
        const unsigned b = src[i];
        // The most significant bit is the leftmost pixel, so b >> 1 with prev << 7 spreads each
        // pixel one to the right and b << 1 with next >> 7 one to the left. The neighbour byte may
        // lie past `bytes` but always within the row's stride.
        dst[i] = static_cast<uint8_t>(b | (b >> 1) | (prev << 7) | (b << 1) | (next >> 7));
      }
    }
    // Set when any byte of the image differs after this round; a round that changes nothing ends
    // the loop early.
    bool changed = false;
    for (int y = 0; y < rows; ++y) {
      uint8_t* dst = bits + static_cast<size_t>(y) * stride;
      const uint8_t* mid = wide.data() + static_cast<size_t>(y) * bytes;
      const uint8_t* up = y > 0 ? mid - bytes : nullptr;
      const uint8_t* down = y + 1 < rows ? mid + bytes : nullptr;
      for (size_t i = 0; i < bytes; ++i) {
        const auto v = static_cast<uint8_t>(mid[i] | (up ? up[i] : 0) | (down ? down[i] : 0));
        changed = changed || v != dst[i];
        dst[i] = v;
      }
    }
    // Further rounds would find the same image.
    if (!changed) break;
  }
}

// Every row grows by `cols` pixels on each side.
void dilate_sideways(uint8_t* bits, size_t stride, int rows, int cols) {
  // Beyond the row's length more pixels change nothing.
  cols = static_cast<int>(std::min<size_t>(static_cast<size_t>(cols), stride * 8));
  // Each step works from a copy of the row taken before that step, so growth in one step does not
  // chain across bytes within it.
  std::vector<uint8_t> src(stride);
  for (int y = 0; y < rows; ++y) {
    uint8_t* row = bits + static_cast<size_t>(y) * stride;
    int done = 0;
    while (done < cols) {
      // Shifts stay under 8 so a byte and its neighbour cover every move; wider growth takes
      // several steps, e.g. cols 10 runs steps of 7 and then 3.
      const int k = std::min(7, cols - done);
      std::memcpy(src.data(), row, stride);
      for (size_t i = 0; i < stride; ++i) {
        unsigned acc = src[i];
        const unsigned prev = i > 0 ? src[i - 1] : 0;
        const unsigned next = i + 1 < stride ? src[i + 1] : 0;
        for (int s = 1; s <= k; ++s) {
          acc |= ((src[i] >> s) | (prev << (8 - s))) & 0xFFu;
          acc |= ((src[i] << s) | (next >> (8 - s))) & 0xFFu;
        }
        row[i] = static_cast<uint8_t>(acc);
      }
      done += k;
    }
  }
}

// Every pixel grows by `k` rows up and down.
void dilate_vertical(uint8_t* bits, size_t stride, int rows, int k) {
  if (k <= 0 || rows <= 0) return;
  k = std::min(k, rows);  // beyond the image's height more rows change nothing
  // Every row ORs in the unchanged rows within k of it, taken from this copy; reading the image
  // itself would let growth spread further than k.
  std::vector<uint8_t> src(bits, bits + stride * static_cast<size_t>(rows));
  for (int y = 0; y < rows; ++y) {
    uint8_t* dst = bits + static_cast<size_t>(y) * stride;
    for (int o = std::max(0, y - k); o <= std::min(rows - 1, y + k); ++o) {
      if (o == y) continue;
      const uint8_t* s = src.data() + static_cast<size_t>(o) * stride;
      for (size_t i = 0; i < stride; ++i) dst[i] |= s[i];
    }
  }
}

// Kind 1 lines run along x and kind 0 lines along y, so these give the position along the line and
// across it.
int16_t along_of(const HALFVEC_LINE& l, bool first) {
  return l.kind == 1 ? (first ? l.x1 : l.x2) : (first ? l.y1 : l.y2);
}
int16_t across_of(const HALFVEC_LINE& l, bool first) {
  return l.kind == 1 ? (first ? l.y1 : l.y2) : (first ? l.x1 : l.x2);
}

// The sine of the angle between the two vectors, from 0 for parallel to 1 for perpendicular; a
// zero-length vector counts as parallel.
double cross_ratio(double ux, double uy, double vx, double vy) {
  const double nu = std::hypot(ux, uy);
  const double nv = std::hypot(vx, vy);
  if (nu == 0.0 || nv == 0.0) return 0.0;
  return std::fabs(ux * vy - uy * vx) / (nu * nv);
}

// Merges the lines of one pass across gaps of up to merge_gap. Short of
// memory the lines stay as they are.
void merge_lines(HALFVEC_LINE* lines, int* count, int far_edge, const VCT_PRM& prm) {
  const int n = *count;
  if (n < 2 || far_edge < 0) return;
  try {
    // Lines are bucketed by where they start along the pass; a line starting outside 0..far_edge
    // can still take a successor but can never become one.
    std::vector<std::vector<int>> starts(static_cast<size_t>(far_edge) + 1);
    for (int k = 0; k < n; ++k) {
      const int a = along_of(lines[k], true);
      if (a >= 0 && a <= far_edge) starts[static_cast<size_t>(a)].push_back(k);
    }
    auto len = [&](int k) { return along_of(lines[k], false) - along_of(lines[k], true) + 1; };
    std::vector<int> succ(static_cast<size_t>(n), -1);
    std::vector<char> is_succ(static_cast<size_t>(n), 0);
    for (int a = 0; a < n; ++a) {
      const HALFVEC_LINE& A = lines[a];
      // Only lines of at least join_min look for a successor; each line gets at most one successor
      // and is at most one line's successor.
      if (len(a) < prm.join_min || succ[static_cast<size_t>(a)] >= 0) continue;
      const double ux = A.x2 - A.x1, uy = A.y2 - A.y1;
      const int end = along_of(A, false);
      // The across-offset bound starts at merge_gap and shrinks to each accepted candidate's
      // offset, so the candidate closest across wins.
      int limit = prm.merge_gap;
      int best = -1;
      for (int pos = std::max(end, 0); pos <= std::min(end + prm.merge_gap, far_edge); ++pos) {
        for (int b : starts[static_cast<size_t>(pos)]) {
          if (b == a || is_succ[static_cast<size_t>(b)] || len(b) < prm.join_min) continue;
          if (len(a) < prm.join_short && len(b) < prm.join_short) continue;
          const HALFVEC_LINE& B = lines[b];
          if (std::abs(A.width - B.width) > prm.width_diff_max) continue;
          const int offset = std::abs(across_of(B, true) - across_of(A, false));
          if (offset > limit) continue;
          const double vx = B.x2 - B.x1, vy = B.y2 - B.y1;
          const double gx = B.x1 - A.x2, gy = B.y1 - A.y2;
          if (cross_ratio(ux, uy, vx, vy) > prm.merge_parallel) continue;
          if (gx != 0.0 || gy != 0.0) {
            const double nu = std::hypot(ux, uy), nv = std::hypot(vx, vy);
            // The gap from A's end to B's start must also run nearly along both lines; subtracting
            // 1 / length gives a one-pixel slack, so a short line tolerates more turn.
            if (cross_ratio(ux, uy, gx, gy) - 1.0 / nu > prm.merge_turn) continue;
            if (cross_ratio(gx, gy, vx, vy) - 1.0 / nv > prm.merge_turn) continue;
          }
          best = b;  // equal offsets: the last in scan order wins
          limit = offset;
        }
      }
      if (best >= 0) {
        succ[static_cast<size_t>(a)] = best;
        is_succ[static_cast<size_t>(best)] = 1;
      }
    }
    int out = 0;
    // Chains start only at lines that are nobody's successor; each takes the far end of its last
    // link, and the links are dropped from the compacted list.
    for (int a = 0; a < n; ++a) {
      if (is_succ[static_cast<size_t>(a)]) continue;
      HALFVEC_LINE line = lines[a];
      int steps = 0;
      // The step count stops the walk after n links even if the successor links were to form a
      // loop.
      for (int b = succ[static_cast<size_t>(a)]; b >= 0 && steps < n; b = succ[static_cast<size_t>(b)], ++steps) {
        line.x2 = lines[b].x2;
        line.y2 = lines[b].y2;
      }
      lines[out++] = line;
    }
    *count = out;
  } catch (const std::bad_alloc&) {
  }
}

// The strip-aligned band of ext_wakusenEx; false when it is empty.
bool align_area(VEC_RECT& r) {
  // x1 rounds down and x2 up to strip bounds of 16; e.g. 20..235 becomes 16..239.
  int x1 = r.x1 & ~15;
  int x2 = r.x2 | 15;
  int y1 = r.y1;
  int y2 = r.y2;
  const int h = y2 - y1;
  // H is the next multiple of 16 above the height's difference: y1 20, y2 100 gives h 80, H 96
  // and, with room above, rows 5 to 100.
  const int H = (h / 16 + 1) * 16;
  if (y2 - H + 1 >= 0) {
    y1 = y2 - H + 1;
  } else {
    // Without room above, the band of H - 16 rows is centred on the area; y1 0, y2 40 gives m 20,
    // d 16 and rows 4 to 35, while y1 0, y2 5 gives rows 3 to 2, which is empty.
    const int m = (y1 + y2 + 1) / 2;
    const int d = (H - 16) / 2;
    y1 = m - d;
    y2 = y1 + H - 17;
  }
  r = {static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2), static_cast<int16_t>(y2)};
  return x1 <= x2 && y1 <= y2;
}

}  // namespace
}  // namespace rulegrid

using namespace rulegrid;

extern "C" {

uint32_t ext_halfvec(VEC_IMAGE* image, const VEC_RECT* band, HALFVEC_LINE* lines, int* count,
                     int room, HALFVEC_POINT** points, int* point_count, VCT_PRM* prm,
                     int direction) {
  // Outputs are cleared before any check, so every failure leaves a zero count and no point list.
  if (count) *count = 0;
  if (points) *points = nullptr;
  if (point_count) *point_count = 0;
  if (image == nullptr || band == nullptr || count == nullptr || points == nullptr ||
      point_count == nullptr || prm == nullptr || image->bits == nullptr || image->width <= 0 ||
      image->height <= 0 || image->bytes <= 0 || (direction != 0 && direction != 1) ||
      (room > 0 && lines == nullptr))
    return RULEGRID_BAD_ARGUMENT;

  // chain_min and seed_class_min follow their settings at this resolution.
  const bool fine = image->xdpi >= 200;
  // These derived values are written back into the caller's parameters, and ext_wakusenEx passes
  // the same record to both passes.
  prm->chain_min = prm->chain_min_setting > 0 ? prm->chain_min_setting : (fine ? 4 : 2);
  prm->seed_class_min = prm->seed_setting == 1 ? 0 : prm->seed_setting == 2 ? 1 : (fine ? 1 : 0);

  const VEC_RECT& b = *band;
  const int along = direction == 0 ? b.y2 - b.y1 + 1 : b.x2 - b.x1 + 1;
  // x2 may reach up to 16 pixels past the row's bits because align_area rounds x2 up to a strip's
  // end.
  if (b.x1 < 0 || b.y1 < 0 || b.x1 > b.x2 || b.y1 > b.y2 || b.y2 >= image->height ||
      b.x2 >= static_cast<int64_t>(image->bytes) * 8 + 16 || along > kMaxAlong)
    return RULEGRID_BAD_ARGUMENT;
  if (prm->dilate_rounds > 0 && image->width > 8192) return RULEGRID_BAD_ARGUMENT;

  const size_t stride = static_cast<size_t>(image->bytes);
  const size_t size = stride * static_cast<size_t>(image->height);
  std::vector<uint8_t> work;
  try {
    work.assign(image->bits, image->bits + size);
    // Only whole 32-bit words of each row are dilated: width 1700 gives 212 bytes, the first 1696
    // pixels.
    if (prm->dilate_rounds > 0 && stride * 8 >= static_cast<size_t>(image->width))
      dilate_square(work.data(), stride, image->height, static_cast<size_t>(image->width / 32) * 4,
                    prm->dilate_rounds);
    // With dot detection off, the row and column dilations are zeroed in the caller's record as
    // well as skipped here.
    if (prm->dot_width_max <= 0) {
      prm->dilate_rows = 0;
      prm->dilate_cols = 0;
    } else if (direction == 1) {
      if (prm->dilate_cols > 0) dilate_sideways(work.data(), stride, image->height, prm->dilate_cols);
    } else if (stride % 4 == 0) {
      dilate_vertical(work.data(), stride, image->height, prm->dilate_rows);
    }
  } catch (const std::bad_alloc&) {
    return RULEGRID_NO_MEMORY;
  }
  const BitView work_view{work.data(), stride, image->height};
  const BitView image_view{image->bits, stride, image->height};
  // The pass reads both the dilated copy and the unchanged image; room below zero is passed on as
  // none.
  return run_pass(work_view, image_view, b, *prm, direction, lines, count, std::max(room, 0),
                  points, point_count);
}

uint32_t ext_wakusenEx(VEC_IMAGE* image, const VEC_RECT* area, VEC_LINE* lines, int* count,
                       int room, VCT_PRM* prm) {
  if (count) *count = 0;
  if (image == nullptr || count == nullptr || prm == nullptr || image->bits == nullptr ||
      image->width <= 0 || image->height <= 0 || image->bytes <= 0 || image->width > 32767 ||
      image->height > 32767 || (room > 0 && lines == nullptr))
    return RULEGRID_BAD_ARGUMENT;

  // Pixels right of the width in the last 32-bit word would read as lines.
  const int width = image->width;
  const size_t stride = static_cast<size_t>(image->bytes);
  // This writes into the caller's image: width 1700 clears columns 1700 to 1727, the rest of its
  // last 32-bit word.
  if (stride % 4 == 0 && stride * 8 > static_cast<size_t>(width) && width % 32 != 0)
    for (int y = 0; y < image->height; ++y)
      for (int x = width; x <= (width | 31); ++x) plat::bits::set_b(image->bits, stride, x, y, false);

  VEC_RECT r{0, 0, 0, 0};
  if (area != nullptr) r = *area;
  // An all-zero area stands for the whole image.
  if (r.x1 == 0 && r.y1 == 0 && r.x2 == 0 && r.y2 == 0)
    r = {0, 0, static_cast<int16_t>(width - 1), static_cast<int16_t>(image->height - 1)};
  if (r.x1 < 0 || r.x1 > r.x2 || r.x2 > width - 1 || r.y1 < 0 || r.y1 > r.y2 || r.y2 > image->height - 1)
    return RULEGRID_BAD_ARGUMENT;
  // An area whose aligned band is empty is no error: the call succeeds with no lines.
  if (!align_area(r)) return 0;
  if (r.x2 - r.x1 + 1 > kMaxAlong || r.y2 - r.y1 + 1 > kMaxAlong) return RULEGRID_BAD_ARGUMENT;

  const int total_room = std::max(room, 0);
  // One buffer of `room` entries serves both passes: the direction 0 pass fills its front and the
  // direction 1 pass the rest.
  std::vector<HALFVEC_LINE> found;
  try {
    found.resize(static_cast<size_t>(total_room));
  } catch (const std::bad_alloc&) {
    return RULEGRID_NO_MEMORY;
  }
  int n0 = 0;
  int n1 = 0;
  HALFVEC_POINT* points = nullptr;
  int npoints = 0;
  uint32_t rc = ext_halfvec(image, &r, found.data(), &n0, total_room, &points, &npoints, prm, 0);
  vm_free(points);
  if (rc != 0) return rc;
  // Merging before the second pass shrinks n0, which leaves that pass more room. It uses a clamped
  // copy of the parameters and the band's far edge along y.
  if (prm->merge_lines) merge_lines(found.data(), &n0, r.y2, bounded_params(*prm));
  rc = ext_halfvec(image, &r, found.data() + n0, &n1, total_room - n0, &points, &npoints, prm, 1);
  vm_free(points);
  if (rc != 0) return rc;
  if (prm->merge_lines) merge_lines(found.data() + n0, &n1, r.x2, bounded_params(*prm));

  // The output keeps the order of the passes: direction 0 lines first, then direction 1 lines.
  const int total = n0 + n1;
  for (int k = 0; k < total; ++k) {
    const HALFVEC_LINE& h = found[static_cast<size_t>(k)];
    VEC_LINE& l = lines[k];
    // Each record is zeroed first so any field not copied from the pass is 0.
    l = VEC_LINE{};
    l.x1 = h.x1;
    l.y1 = h.y1;
    l.x2 = h.x2;
    l.y2 = h.y2;
    l.width = h.width;
    l.kind = h.kind;
  }
  *count = total;
  return 0;
}

int ext_waku(uint8_t* bits, int x1, int y1, int x2, int y2, int bytes_per_row, VEC_LINE* lines,
             int* count, int room) {
  if (count) *count = 0;
  // Coordinates are cut to 16 bits as VEC_RECT holds them; the image is given rows only down to
  // the area's bottom.
  const auto sx1 = static_cast<int16_t>(x1), sy1 = static_cast<int16_t>(y1);
  const auto sx2 = static_cast<int16_t>(x2), sy2 = static_cast<int16_t>(y2);
  // Rows too long for a width in 32 bits are refused as too wide.
  const auto width = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(bytes_per_row) * 8, INT32_MAX));
  VEC_IMAGE image{bits, width, sy2 + 1, bytes_per_row, 240, 240};
  const VEC_RECT area{sx1, sy1, sx2, sy2};
  VCT_PRM prm;
  vct_prm_default(&prm, 240);
  // The editor's extraction turns off dot detection, dilation and merging, and fixes chain_min at
  // 4 and seed_class_min at 1 whatever the resolution.
  prm.dot_width_max = 0;
  prm.dilate_rows = 0;
  prm.dilate_cols = 0;
  prm.dilate_rounds = 0;
  prm.merge_lines = 0;
  prm.chain_min_setting = 4;
  prm.seed_setting = 2;
  // The caller checks the line count; a failure leaves it at 0.
  (void)ext_wakusenEx(&image, &area, lines, count, room, &prm);
  return 0;
}

}  // extern "C"
