// The alphanumeric feature core: outline planes made row by row with shifts
// on 64-bit row words, projections, equal-mass meshes, directional elements
// and outline profiles.
#include "Moji_Recog/src/ftr_hank/ankfeat.h"

#include <bit>
#include <cstring>

#include "Moji_Recog/src/common/meshzones.h"
#include "Moji_Recog/src/ctl/workmem.h"
#include "platform/bitimage.h"

namespace glyphcore::ank {
namespace {

constexpr int kMargin = 2;               // grid pixels beyond the box on every side
constexpr int kGrid = kSide + 2 * kMargin;
constexpr int kAxes = 4;                 // row, column, diagonal, anti-diagonal
constexpr int kKernel[7] = {7, 13, 19, 22, 19, 13, 7};

enum Axis { kRowAxis = 0, kColumnAxis = 1, kDiagAxis = 2, kAntiAxis = 3 };

struct Work {
  uint64_t ink[kGrid];    // bit u of row v: grid pixel (u, v)
  uint64_t plane_a[kGrid];
  uint64_t plane_b[kGrid];
  int32_t count[kAxes][kDiagSpan];        // plane-A projections
  uint8_t zone8[kAxes][kDiagSpan];
  uint8_t zone4[kAxes][kDiagSpan];
  uint8_t edge4[kAxes][kDiagSpan];        // bit 0 first of its 4-zone, bit 1 last
  bool filled4[kAxes][kZones4];           // the 4-zone holds a position
  int32_t element[kRelations][kDiagSpan][kZones4];
  int32_t profile[4][kDiagSpan];
  int32_t relation[4][kSpan];
};

// Bit u of the result is bit u + dx of `row`: the neighbour dx columns on.
uint64_t shifted(uint64_t row, int dx) { return dx >= 0 ? row >> dx : row << -dx; }

template <typename F>
void for_each_bit(uint64_t bits, F f) {
  while (bits != 0) {
    f(std::countr_zero(bits));
    bits &= bits - 1;
  }
}

// Resamples a profile of `length` bins to 48 positions and sums groups of 4.
void group(const int32_t* profile, int length, int32_t* out) {
  for (int g = 0; g < kGroups; ++g) {
    int32_t s = 0;
    if (length > 0)
      for (int p = 4 * g; p < 4 * g + 4; ++p) s += profile[resample_bin(length, p)];
    out[g] = s;
  }
}

}  // namespace

const Resampling& resampling() {
  static const Resampling table = [] {
    Resampling t{};
    for (int l = 0; l <= kSide; ++l)
      for (int p = 0; p < kSide; ++p) t.entry[l][p] = static_cast<uint8_t>(p * l / kSide);
    return t;
  }();
  return table;
}

int resample_bin(int length, int p) {
  if (length <= kSide) return resampling().entry[length][p];
  return p * length / kSide;
}

int check_request(const FTR_REQ& q) {
  if (q.image == nullptr || q.output == nullptr) return 3;
  if (q.row_bytes != kRowBytes) return 3;
  if (q.width == 0 || q.height == 0 || q.x + q.width > kSide || q.y + q.height > kSide) return 3;
  return 0;
}

int extract(const FTR_REQ& q, Core& core) {
  WorkArea area(sizeof(Work));
  if (!area) return 1;
  Work& w = *static_cast<Work*>(area.get());
  std::memset(&w, 0, sizeof w);
  const int bw = q.width, bh = q.height;
  const int gh = bh + 2 * kMargin;
  const auto* img = static_cast<const uint8_t*>(q.image);
  for (int r = 0; r < bh; ++r)
    for (int c = 0; c < bw; ++c)
      if (plat::bits::get_w(img, kRowBytes, q.x + c, q.y + r))
        w.ink[r + kMargin] |= uint64_t{1} << (c + kMargin);

  // Outline planes over the box widened by one pixel on every side.
  const uint64_t inside = ((uint64_t{1} << (bw + 2)) - 1) << 1;
  for (int v = 1; v < gh - 1; ++v) {
    const uint64_t row = w.ink[v];
    const uint64_t sides = (row << 1) | (row >> 1);
    const uint64_t above = w.ink[v - 1], below = w.ink[v + 1];
    const uint64_t wide_above = above | (above << 1) | (above >> 1);
    const uint64_t wide_below = below | (below << 1) | (below >> 1);
    w.plane_a[v] = ~row & (sides | above | below) & inside;
    w.plane_b[v] = ~row & (sides | wide_above | wide_below) & inside;
  }

  // Positions: i = v - 1 (rows), j = u - 1 (columns), i + j, j - i + H - 1.
  const int H = bh + 2, W = bw + 2, D = W + H - 1;
  const int length[kAxes] = {H, W, D, D};
  auto pos = [&](int axis, int j, int i) {
    switch (axis) {
      case kRowAxis: return i;
      case kColumnAxis: return j;
      case kDiagAxis: return i + j;
      default: return j - i + H - 1;
    }
  };
  int32_t c = 0;
  for (int i = 0; i < H; ++i)
    for_each_bit(w.plane_a[i + 1], [&](int u) {
      ++c;
      for (int a = 0; a < kAxes; ++a) ++w.count[a][pos(a, u - 1, i)];
    });
  if (c == 0) return 5;

  for (int a = 0; a < kAxes; ++a) {
    int64_t mass[kDiagSpan];
    const int n = length[a];
    for (int p = 0; p < n; ++p) mass[p] = 100 * int64_t{w.count[a][p]} + 120 * int64_t{c} / n;
    equal_mass_zones(mass, n, kZones8, w.zone8[a]);
    equal_mass_zones(mass, n, kZones4, w.zone4[a]);
    for (int p = 0; p < n; ++p) {
      w.filled4[a][w.zone4[a][p]] = true;
      if (p == 0 || w.zone4[a][p - 1] != w.zone4[a][p]) w.edge4[a][p] |= 1;
      if (p == n - 1 || w.zone4[a][p + 1] != w.zone4[a][p]) w.edge4[a][p] |= 2;
    }
  }

  // Directional elements. `zone_axis` gives the 4-zone of a pixel; a
  // position first or last of its zone also feeds the zone before or after,
  // and empty zones on the way get 1 each.
  auto add = [&](int rel, int at, int zone_axis, int j, int i, int weight) {
    const int p = pos(zone_axis, j, i);
    int32_t* counters = w.element[rel][at];
    const int z = w.zone4[zone_axis][p];
    counters[z] += weight;
    for (int dir : {-1, 1}) {
      if ((w.edge4[zone_axis][p] & (dir < 0 ? 1 : 2)) == 0) continue;
      int z2 = z + dir;
      while (z2 >= 0 && z2 < kZones4 && !w.filled4[zone_axis][z2]) {
        counters[z2] += 1;
        z2 += dir;
      }
      if (z2 >= 0 && z2 < kZones4) counters[z2] += 1;
    }
  };
  // Relation masks per row word: bit u of `right` is a plane-A pixel whose
  // right neighbour is one too, and so on.
  for (int v = 1; v < gh - 1; ++v) {
    const uint64_t a = w.plane_a[v], next = w.plane_a[v + 1];
    const int i = v - 1;
    for_each_bit(a & shifted(a, 1), [&](int u) {
      const int j = u - 1;
      add(0, i, kColumnAxis, j, i, 2);
      ++w.relation[0][j];
      ++w.relation[2][i];
    });
    for_each_bit(a & next, [&](int u) {
      const int j = u - 1;
      add(1, j, kRowAxis, j, i, 2);
      ++w.relation[1][j];
      ++w.relation[3][i];
    });
    for_each_bit(a & shifted(next, -1), [&](int u) {
      const int j = u - 1;
      add(2, i + j, kAntiAxis, j, i, 1);
      add(2, i + j, kAntiAxis, j - 1, i + 1, 1);
    });
    for_each_bit(a & shifted(next, 1), [&](int u) {
      const int j = u - 1;
      add(3, j - i + H - 1, kDiagAxis, j, i, 1);
      add(3, j - i + H - 1, kDiagAxis, j + 1, i + 1, 1);
    });
  }

  // Smooth each counter along its positions and sum over the 8 zones.
  const int rel_axis[kRelations] = {kRowAxis, kColumnAxis, kDiagAxis, kAntiAxis};
  std::memset(core.mesh, 0, sizeof core.mesh);
  for (int rel = 0; rel < kRelations; ++rel) {
    const int a = rel_axis[rel];
    const int n = length[a];
    for (int k = 0; k < kZones4; ++k)
      for (int p = 0; p < n; ++p) {
        int64_t s = 0;
        for (int t = 0; t < 7; ++t) {
          const int src = p + t - 3;
          if (src >= 0 && src < n) s += int64_t{kKernel[t]} * w.element[rel][src][k];
        }
        core.mesh[rel][k][w.zone8[a][p]] += s;
      }
  }
  core.outline_count = c;

  // Plane-B profiles: columns and rows over the box itself, diagonals over
  // the widened box, trimmed to their first and last non-zero entries.
  const NeighbourPair pairs[4] = {kColumnNeighbours, kRowNeighbours, kDiagonalNeighbours,
                                  kAntiDiagonalNeighbours};
  for (int v = 1; v < gh - 1; ++v) {
    const int i = v - 1;
    for (int k = 0; k < 4; ++k) {
      const NeighbourPair& n = pairs[k];
      const uint64_t counted =
          w.plane_b[v] & (shifted(w.ink[v + n.dy0], n.dx0) | shifted(w.ink[v + n.dy1], n.dx1));
      for_each_bit(counted, [&](int u) {
        const int j = u - 1;
        if (k == 0 && j >= 1 && j <= bw) ++w.profile[0][j - 1];
        if (k == 1 && i >= 1 && i <= bh) ++w.profile[1][i - 1];
        if (k == 2) ++w.profile[2][i + j];
        if (k == 3) ++w.profile[3][j - i + H - 1];
      });
    }
  }
  group(w.profile[0], bw, core.profile[0]);
  group(w.profile[1], bh, core.profile[1]);
  for (int k = 2; k < 4; ++k) {
    int first = 0, last = D - 1;
    while (first < D && w.profile[k][first] == 0) ++first;
    while (last >= first && w.profile[k][last] == 0) --last;
    group(w.profile[k] + (first < D ? first : 0), last - first + 1, core.profile[k]);
  }
  group(w.relation[0], W, core.relation_profile[0]);
  group(w.relation[1], W, core.relation_profile[1]);
  group(w.relation[2], H, core.relation_profile[2]);
  group(w.relation[3], H, core.relation_profile[3]);
  return 0;
}

}  // namespace glyphcore::ank
