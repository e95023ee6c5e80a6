// Skew estimation.
//
//   VEC_getskew   from the horizontal lines of an extraction: a coarse angle
//                 from the longest lines, refined by the rotation that leaves
//                 the most rows free of lines
//   IMG_getskew   from the image: a Hough transform of the top edges of
//                 black runs, chunk by chunk, until one chunk is decisive
//
// Skews are degrees; positive means lines descend to the right.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "platform/bitimage.h"
#include "Rulegrid/rulegrid_internal.h"

namespace {

// Upper bound on row_span; the fine search keeps one byte per row.
constexpr int kMaxRowSpan = 8192;
constexpr double kStep = 0.0008726646259971648;  // 0.05 degrees in radians
constexpr double kDegPerRad = 57.29577951308232;

// A kept horizontal line; extent is x2 - x1, the sort key and the run of the coarse slope.
struct SkewLine {
  int x1, y1, x2, y2;
  int extent;
};

// Hough accumulator of IMG_getskew.
constexpr int kAngles = 75;       // k x 7.5/37 degrees, k = -37 .. 37
// Accumulator rows per angle; votes whose distance falls outside ±256 are dropped.
constexpr int kDistances = 513;   // d = -256 .. 256
// Rows per chunk; each chunk starts from an empty accumulator, and the first decisive chunk gives
// the answer.
constexpr int kChunk = 172;
constexpr size_t kMaxEdgeRuns = 4096;

// An accumulator vote count with its angle index k, 0..74, where 37 is zero degrees.
struct Cell {
  int count;
  int k;
};

// Weighted mean and deviation of the angle column.
void angle_stats(const std::vector<Cell>& cells, double& mean, double& sigma) {
  // Counts weight each k. An empty list gives mean 37, zero degrees; a total below 2 gives a huge
  // sigma so no spread test passes; otherwise the sample deviation divides by total - 1.
  double total = 0, sum = 0;
  for (const Cell& c : cells) {
    total += c.count;
    sum += static_cast<double>(c.count) * c.k;
  }
  mean = total > 0 ? sum / total : 37.0;
  if (total < 2) {
    sigma = 2147483647.0;
    return;
  }
  double var = 0;
  for (const Cell& c : cells) var += c.count * (c.k - mean) * (c.k - mean);
  sigma = std::sqrt(var / (total - 1));
}

}  // namespace

extern "C" {

uint32_t VEC_getskew(const VEC_LINE* lines, int count, int row_span, double precision, double* skew) {
  if (skew != nullptr) *skew = 0.0;
  if (skew == nullptr || (count > 0 && lines == nullptr) || row_span <= 0 || row_span > kMaxRowSpan)
    return RULEGRID_BAD_ARGUMENT;
  // Precision outside 0.01..2 degrees falls back to 0.2.
  const double p = (precision >= 0.01 && precision <= 2.0) ? precision : 0.2;
  // Length over which angle p rises 2 pixels: p = 0.2 gives 2 / 0.00349, about 572.
  const int long_len = static_cast<int>(2.0 / std::tan(p / kDegPerRad));

  std::vector<SkewLine> kept;
  std::vector<uint8_t> rows;
  try {
    for (int i = 0; i < count; ++i) {
      const VEC_LINE& l = lines[i];
      if (l.kind != 1) continue;
      const int extent = l.x2 - l.x1;
      // The width byte is read as signed, so widths of 128 and more count as negative and are
      // kept.
      if (extent < 31 || static_cast<int8_t>(l.width) > 16) continue;
      kept.push_back({l.x1, l.y1, l.x2, l.y2, extent});
    }
    rows.resize(static_cast<size_t>(row_span));
  } catch (const std::bad_alloc&) {
    return RULEGRID_NO_MEMORY;
  }
  if (kept.empty()) return 0;
  // Longest first; stable, so equal extents keep input order.
  std::stable_sort(kept.begin(), kept.end(), [](const SkewLine& a, const SkewLine& b) { return a.extent > b.extent; });

  // Coarse angle from the long lines (or the 50 longest).
  size_t used = 0;
  // Sorted order makes the long lines a prefix, so counting stops at the first shorter one.
  if (kept.front().extent >= long_len) {
    while (used < kept.size() && kept[used].extent >= long_len) ++used;
  } else {
    used = std::min<size_t>(50, kept.size());
  }
  double rise = 0, run = 0;
  for (size_t i = 0; i < used; ++i) {
    rise += kept[i].y2 - kept[i].y1;
    run += kept[i].extent;
  }
  // Summed rise over summed run weights each line's slope by its length.
  const double a = std::atan2(rise, run);
  const int e = kept[used - 1].extent;
  // Half-width of the search in 0.05-degree steps: the angle of a 2-pixel rise over the shortest
  // used line, times 20 degrees per radian. e = 572 gives 0.0035 rad, 4.0, so t = 4; extents above
  // about 4584 give t = 0.
  const int t = static_cast<int>(std::floor(std::atan2(2.0, e) * 1145.9155902616465 + 0.5));
  if (t == 0) {
    *skew = a * kDegPerRad;
    return 1;
  }

  // Fine search: the rotation that leaves the most rows free.
  double best_theta = 0;
  int best_free = -1;
  for (int i = 0; i <= 2 * t; ++i) {
    // 2t + 1 candidates centred on -a, rising 0.05 degrees from -(a + t steps).
    const double theta = -(a + t * kStep) + i * kStep;
    const double c = std::cos(theta), s = std::sin(theta);
    std::fill(rows.begin(), rows.end(), 0);
    for (const SkewLine& l : kept) {
      // Row of each end after rotating by theta; rows between the ends, clipped to 0..row_span-1,
      // are marked taken.
      int r1 = static_cast<int>(l.y1 * c + l.x1 * s + 0.5);
      int r2 = static_cast<int>(l.y2 * c + l.x2 * s + 0.5);
      if (r1 > r2) std::swap(r1, r2);
      for (int r = std::max(r1, 0); r <= std::min(r2, row_span - 1); ++r) rows[static_cast<size_t>(r)] = 1;
    }
    const int free_rows = static_cast<int>(std::count(rows.begin(), rows.end(), 0));
    // Strict comparison keeps the first, smallest theta among equally good ones.
    if (free_rows > best_free) {
      best_free = free_rows;
      best_theta = theta;
    }
  }
  *skew = -best_theta * kDegPerRad;
  return 1;
}

uint32_t IMG_getskew(const VEC_IMAGE* image, const VEC_RECT* area, double* skew) {
  if (skew != nullptr) *skew = 0.0;
  if (skew == nullptr || image == nullptr || image->bits == nullptr || image->width <= 0 ||
      image->height <= 0 || image->bytes <= 0)
    return RULEGRID_BAD_ARGUMENT;
  int x1 = 0, y1 = 0, x2 = image->width - 1, y2 = image->height - 1;
  // An all-zero area means the whole image; otherwise x1 is rounded down and x2 up to 32-pixel
  // boundaries, x2 clipped to the image.
  if (area != nullptr && (area->x1 | area->y1 | area->x2 | area->y2) != 0) {
    x1 = area->x1 & ~31;
    x2 = std::min(area->x2 | 31, image->width - 1);
    y1 = area->y1;
    y2 = area->y2;
    if (x1 < 0 || y1 < 0 || x1 > x2 || y1 > y2 || y2 > image->height - 1) return RULEGRID_BAD_ARGUMENT;
  }
  const size_t stride = static_cast<size_t>(image->bytes);
  const int span = x2 - x1 + 1;

  // Fixed-point sine and cosine, scaled by 4096, for angles of (k - 37) x 7.5/37 degrees, ±7.5 in
  // all.
  int sin_t[kAngles], cos_t[kAngles];
  for (int k = 0; k < kAngles; ++k) {
    const double rad = (k - 37) * 7.5 / 37.0 / kDegPerRad;
    sin_t[k] = static_cast<int>(std::sin(rad) * 4096.0);
    cos_t[k] = static_cast<int>(std::cos(rad) * 4096.0);
  }
  std::vector<uint16_t> acc;
  std::vector<uint8_t> edge;
  std::vector<std::pair<int, int>> runs;
  try {
    acc.resize(static_cast<size_t>(kDistances) * kAngles);
    edge.resize(static_cast<size_t>(span + 7) / 8 + 1);
    runs.reserve(kMaxEdgeRuns);
  } catch (const std::bad_alloc&) {
    return RULEGRID_NO_MEMORY;
  }

  for (int top = y1; top <= y2; top += kChunk) {
    const int bottom = std::min(top + kChunk - 1, y2);
    std::fill(acc.begin(), acc.end(), 0);
    int highest = 0;
    int d_lo = kDistances, d_hi = -1;
    for (int y = top; y <= bottom; ++y) {
      // Row 0 has no row above to test for white.
      if (y == 0) continue;
      // Black pixels with white above: the top edges of strokes.
      runs.clear();
      int start = -1;
      // x runs one past the span so a run reaching the right edge is closed.
      for (int x = 0; x <= span; ++x) {
        bool on = false;
        if (x < span) {
          const int ix = x1 + x;
          // Bytes beyond the stride read as white.
          if (static_cast<size_t>(plat::bits::byte_index(ix)) < stride)
            on = plat::bits::get_b(image->bits, stride, ix, y) && !plat::bits::get_b(image->bits, stride, ix, y - 1);
        }
        if (on && start < 0) start = x;
        if (!on && start >= 0) {
          // A row with more runs than the buffer holds ends the search with NO_MEMORY.
          if (runs.size() >= kMaxEdgeRuns) return RULEGRID_NO_MEMORY;
          runs.emplace_back(start, x - 1);
          start = -1;
        }
      }
      const int r = y - top;
      for (const auto& [s, e] : runs) {
        // Runs of 6 pixels or fewer cast no votes.
        if (e - s <= 5) continue;
        for (int k = 0; k < kAngles; ++k) {
          for (int x = s; x <= e; ++x) {
            // 64 bits: areas may be wider than 32-bit products of x allow.
            const int64_t dd = (static_cast<int64_t>(x) * sin_t[k] - static_cast<int64_t>(r) * cos_t[k] + 4096) / 8192;
            // Dividing by 8192, twice the table scale, gives distances in 2-pixel units, rounded.
            if (dd < -256 || dd > 256) continue;
            const int d = static_cast<int>(dd);
            uint16_t& cell = acc[static_cast<size_t>(d + 256) * kAngles + static_cast<size_t>(k)];
            // Votes saturate at 65535 instead of wrapping.
            if (cell < 0xFFFF) ++cell;
            highest = std::max<int>(highest, cell);
            // d_lo and d_hi bound the rows the strongest-cell scan must read.
            d_lo = std::min(d_lo, d + 256);
            d_hi = std::max(d_hi, d + 256);
          }
        }
      }
    }
    if (highest == 0) continue;

    // The twelve strongest cells, then those above 0.4 of the strongest.
    std::vector<Cell> top12;
    for (int d = d_lo; d <= d_hi; ++d)
      for (int k = 0; k < kAngles; ++k) {
        const int v = acc[static_cast<size_t>(d) * kAngles + static_cast<size_t>(k)];
        if (v == 0 || (top12.size() == 12 && v <= top12.back().count)) continue;
        // upper_bound with > keeps top12 descending and puts equal counts after earlier ones, so
        // earlier cells win ties.
        auto pos = std::upper_bound(top12.begin(), top12.end(), v, [](int val, const Cell& c) { return val > c.count; });
        top12.insert(pos, Cell{v, k});
        if (top12.size() > 12) top12.pop_back();
      }
    const int floor_count = static_cast<int>(0.4 * highest);
    std::erase_if(top12, [floor_count](const Cell& c) { return c.count < floor_count; });
    double m, sigma;
    angle_stats(top12, m, sigma);
    // A chunk is decisive with a peak of 300 votes, or of 100 with the strong cells within 1.5
    // angle steps; else the next chunk is tried.
    if (!(highest >= 300 || (highest >= 100 && sigma <= 1.5))) continue;
    // The cell farthest from the mean is dropped until the spread is within 1.5 steps.
    while (sigma > 1.5) {
      size_t far = 0;
      double far_dist = -1;
      for (size_t i = 0; i < top12.size(); ++i) {
        const double dist = std::fabs(top12[i].k - m);
        if (dist > far_dist) {
          far_dist = dist;
          far = i;
        }
      }
      // An emptied list ends the whole search with 0 and zero skew; later chunks are not tried.
      if (top12.empty() || far_dist == 0) return 0;
      top12.erase(top12.begin() + static_cast<long>(far));
      angle_stats(top12, m, sigma);
    }
    *skew = (m - 37) * 0.1 * (1.0 / 37) * 75;
    return 1;
  }
  // No chunk was decisive; skew stays 0.
  return 0;
}

}  // extern "C"
