// Skew estimate and small-angle rotation of bilevel pages.
//
// Index
//   estimate_skew        gap filling, then a Hough vote per band of rows
//     vote_band          the votes of one band's lower edges
//     weigh              mean and spread of the kept counters
//   rotate_small_angle   padded copy, two shears, window around the centre
//   shear_rotate         the two fixed-point shear passes
//
// Everything in the vote and the shears is integer, with 4096 and 1024 as
// fixed-point units, so an estimate is the same on every compiler.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/bitimage.h"
#include "platform/memory.h"
#include "twainio/SCANLINK/twbitimg.h"

namespace scanlink::img {

namespace bits = plat::bits;

namespace {

// Estimates the skew of text lines and rotates a page by a small angle. estimate_skew fills short
// horizontal gaps in a work copy, trying none first, then 5, 15 and 30 pixels. estimate_once walks
// that copy in bands of 172 rows. In each band, vote_band lets runs of at least 7 black pixels
// that have white in the row below vote in a 75-angle by 513-distance table and keeps the 12
// highest counters. The first band whose kept counters are strong and agree gives the angle, so
// later bands and gap levels are never examined. rotate_small_angle pads the page, shears it with
// shear_rotate and cuts a window around the moved centre.
constexpr int kAngles = 75;
// Index k stands for (k − 37)·15/74 degrees, so the angles run from −7.5 at k = 0 to +7.5 at k =
// 74, in steps of about 0.2.
constexpr int kCentre = 37;
constexpr int kDistances = 513;  // r from -256 to 256
constexpr int kBandRows = 172;
constexpr int kKept = 12;
constexpr int kMinVoteRun = 7;
constexpr double kStep = 15.0 / 74.0;
// Gap widths are tried in turn, starting with the unfilled page; a wider fill is used only when no
// band was accepted at the narrower one.
constexpr int32_t kGaps[] = {0, 5, 15, 30};

// sin and cos of each angle in units of 1/4096, truncated toward zero; at k = 37 they are 0 and
// 4096.
struct Grid {
  int32_t s[kAngles];
  int32_t c[kAngles];
};

Grid make_grid() {
  Grid g{};
  for (int k = 0; k < kAngles; ++k) {
    const double rad = (k - kCentre) * kStep * (3.14159265358979323846 / 180.0);
    g.s[k] = static_cast<int32_t>(std::sin(rad) * 4096.0);
    g.c[k] = static_cast<int32_t>(std::cos(rad) * 4096.0);
  }
  return g;
}

// A counter's votes and its angle index; the distance is dropped, so counters on different lines
// at the same angle all pull toward that angle.
struct Kept {
  int32_t count;
  int32_t k;
};

// Weighted mean and spread of the kept counters' angle indices.
void weigh(const std::vector<Kept>& kept, double& m, double& s) {
  // Counts act as frequencies, so zeroed counters drop out. With a total of 0 the mean falls back
  // to the centre index.
  double total = 0, sum = 0;
  for (const Kept& e : kept) {
    total += e.count;
    sum += static_cast<double>(e.count) * e.k;
  }
  m = total > 0 ? sum / total : kCentre;
  // With at most one vote, the spread is set to the int32 maximum, so such a set never passes the
  // 1.5 test.
  if (total <= 1) {
    s = 2147483647.0;
    return;
  }
  double var = 0;
  for (const Kept& e : kept) var += e.count * (e.k - m) * (e.k - m);
  // Sample standard deviation over total − 1. Example: 10 votes at k = 40 and 10 at k = 42 give
  // mean 41 and spread sqrt(20/19) ≈ 1.03.
  s = std::sqrt(var / (total - 1));
}

// Fills, in each row of the area, every white gap between black pixels that
// is shorter than `gap` pixels.
void fill_gaps(VEC_IMAGE& im, const Area& a, int32_t gap) {
  if (gap <= 0) return;
  const size_t stride = static_cast<size_t>(im.bytes);
  for (int32_t y = a.y0; y <= a.y1; ++y) {
    int32_t last_black = -1;
    for (int32_t x = a.x0; x <= a.x1; ++x) {
      if (!bits::get_b(im.bits, stride, x, y)) continue;
      // Only gaps of 1..gap−1 white pixels between two black pixels of the area are filled, so
      // margins stay white. Example with gap 5: a 4-pixel gap is filled, a 5-pixel gap is not.
      if (last_black >= 0 && x - last_black - 1 > 0 && x - last_black - 1 < gap)
        for (int32_t f = last_black + 1; f < x; ++f) bits::set_b(im.bits, stride, f, y, true);
      last_black = x;
    }
  }
}

// One band: clears `votes`, votes with the band's lower edges, and answers
// the kept counters, or false when the band is not accepted.
bool vote_band(const VEC_IMAGE& im, const Area& a, int32_t start, int32_t rows, const Grid& g,
               std::vector<uint16_t>& votes, std::vector<uint8_t>& edge, std::vector<Run>& runs,
               std::vector<Kept>& kept, int32_t& failure) {
  std::fill(votes.begin(), votes.end(), uint16_t{0});
  // a.x0 is a multiple of 32 by now, so the edge row starts on a byte boundary and its pixel 0 is
  // a.x0.
  const int32_t first_byte = a.x0 / 8;
  const int32_t nbytes = a.x1 / 8 - first_byte + 1;
  const int32_t width = a.x1 - a.x0 + 1;
  for (int32_t i = 0; i < rows; ++i) {
    const int32_t y = start + i;
    if (y == 0) continue;
    const uint8_t* cur = im.bits + static_cast<size_t>(y) * static_cast<size_t>(im.bytes) + first_byte;
    const uint8_t* below = cur - im.bytes;
    // An edge pixel is black with white in the previous memory row; on a page DIB that is the page
    // row below it.
    for (int32_t b = 0; b < nbytes; ++b) edge[static_cast<size_t>(b)] = static_cast<uint8_t>(cur[b] & ~below[b]);
    int32_t n = 0;
    // Runs carry the band-relative row i, which keeps distances small. More than 4096 runs in one
    // edge row fails the whole estimate.
    if (make_runs(edge.data(), width, i, runs.data(), &n, static_cast<int32_t>(runs.size())) != 0) {
      failure = kNoMemory;
      return false;
    }
    for (int32_t j = 0; j < n; ++j) {
      const Run& r = runs[static_cast<size_t>(j)];
      if (r.x1 - r.x0 + 1 < kMinVoteRun) continue;
      for (int32_t x = r.x0; x <= r.x1; ++x) {
        for (int k = 0; k < kAngles; ++k) {
          // d is x·sin − i·cos in 2-pixel bins. Example: at k = 37, row i = 10 gives (−40960 +
          // 4096)/8192 = −4, and every pixel of that row shares this value, so a level edge piles
          // its whole length into one counter.
          const int32_t d = (x * g.s[k] - i * g.c[k] + 4096) / 8192;
          if (d < -256 || d > 256) continue;
          uint16_t& v = votes[static_cast<size_t>(d + 256) * kAngles + static_cast<size_t>(k)];
          // Counters saturate at 65535 instead of wrapping.
          if (v != UINT16_MAX) ++v;
        }
      }
    }
  }
  // The 12 highest counters, the first found winning ties.
  kept.clear();
  // The comparator orders by descending count, and upper_bound places a newcomer after equal
  // counts, so ties keep the earlier index.
  for (size_t idx = 0; idx < votes.size(); ++idx) {
    const int32_t c = votes[idx];
    if (c == 0) continue;
    if (static_cast<int>(kept.size()) == kKept && c <= kept.back().count) continue;
    Kept e{c, static_cast<int32_t>(idx % kAngles)};
    auto pos = std::upper_bound(kept.begin(), kept.end(), e,
                                [](const Kept& l, const Kept& r) { return l.count > r.count; });
    kept.insert(pos, e);
    if (static_cast<int>(kept.size()) > kKept) kept.pop_back();
  }
  if (kept.empty()) return false;
  const int32_t highest = kept.front().count;
  // Example: a highest count of 250 gives a floor of 100, so a counter of 99 is zeroed.
  const int32_t floor_count = static_cast<int32_t>(0.4 * highest);
  for (Kept& e : kept)
    if (e.count < floor_count) e.count = 0;
  double m = 0, s = 0;
  weigh(kept, m, s);
  // A band is accepted when its counters agree within 1.5 indices (about 0.3 degrees) and the top
  // counter has at least 100 votes, or outright when the top counter reaches 400.
  return (s <= 1.5 && highest >= 100) || highest >= 400;
}

int32_t estimate_once(const VEC_IMAGE& im, const Area& a, double& angle) {
  const Grid g = make_grid();
  // Indexed (d + 256)·75 + k; every band clears and reuses this one table.
  std::vector<uint16_t> votes(static_cast<size_t>(kDistances) * kAngles);
  std::vector<uint8_t> edge(static_cast<size_t>(a.x1 / 8 - a.x0 / 8 + 1));
  // An edge row can hold at most this many runs; more counts as a failure.
  std::vector<Run> runs(4096);
  std::vector<Kept> kept;
  for (int32_t start = a.y0; start <= a.y1; start += kBandRows) {
    // A band that starts before row 172 is skipped.
    if (start < kBandRows) continue;
    const int32_t rows = std::min(kBandRows, a.y1 - start + 1);
    int32_t failure = 0;
    const bool accepted = vote_band(im, a, start, rows, g, votes, edge, runs, kept, failure);
    // Running out of run space ends the estimate at once, and estimate_skew stops there too.
    if (failure != 0) return failure;
    if (!accepted) continue;
    double m = 0, s = 0;
    weigh(kept, m, s);
    // Outliers are dropped one at a time until the spread is at most 1.5 or a single live counter
    // remains.
    while (s > 1.5) {
      // Drop the kept counter farthest from the mean (the first found on a tie).
      size_t far = kept.size();
      double far_d = -1;
      int live = 0;
      for (size_t i = 0; i < kept.size(); ++i) {
        if (kept[i].count == 0) continue;
        ++live;
        const double d = std::fabs(kept[i].k - m);
        if (d > far_d) {
          far_d = d;
          far = i;
        }
      }
      if (live <= 1 || far == kept.size()) break;
      kept[far].count = 0;
      weigh(kept, m, s);
    }
    // Example: a mean of 41 gives (41 − 37)·15/74 ≈ 0.81 degrees.
    angle = (m - kCentre) * kStep;
    return 1;
  }
  return 0;
}

}  // namespace

int32_t estimate_skew(const VEC_IMAGE& image, const Area* area, double* angle) {
  *angle = 0;
  // Runs hold 16-bit coordinates, so larger images are refused.
  if (!image.bits || image.width <= 0 || image.height <= 0 || image.width > kMaxRunCoord ||
      image.height > kMaxRunCoord || static_cast<int64_t>(image.bytes) * 8 < image.width)
    return kBadSkewArea;
  Area a = area ? *area : Area{0, 0, image.width - 1, image.height - 1};
  // An x1 past the width is clipped below, while a y1 past the height is refused.
  if (a.x0 < 0 || a.y0 < 0 || a.x1 < a.x0 || a.y1 < a.y0 || a.x0 >= image.width || a.y1 >= image.height)
    return kBadSkewArea;
  // Example: x0 = 45 and x1 = 100 on a 90-pixel-wide image become 32 and 89.
  a.x0 &= ~31;
  a.x1 = std::min(image.width - 1, a.x1 | 31);
  VEC_IMAGE work{};
  if (make_image(work, image.width, image.height, image.bytes, image.xdpi, image.ydpi) != 0) return kNoMemory;
  int32_t result = 0;
  try {
    for (const int32_t gap : kGaps) {
      // Each gap level starts from a fresh copy, since fill_gaps writes into work.
      copy_rows(work, image);
      fill_gaps(work, a, gap);
      result = estimate_once(work, a, *angle);
      if (result != 0) break;
    }
  } catch (const std::bad_alloc&) {
    result = kNoMemory;
  }
  if (result != 1) *angle = 0;
  free_image(work);
  return result;
}

// ---------------------------------------------------------------------------

int32_t shear_rotate(uint8_t* rows, int32_t row_bytes, int32_t height, double radians, double scale) {
  // The tests admit 1..2048 bytes per row, since a multiple of 8 below 16377 is at most 16376. The
  // negation also refuses a NaN scale.
  if (!(scale > 0) || row_bytes <= 0 || (int64_t{row_bytes} * 8 != 16384 && int64_t{row_bytes} * 8 >= 16377) ||
      height < 1 || height > 16384)
    return -2;
  const double mag = std::fabs(radians);
  // Example: height 1000, 800-pixel rows, scale 1 and 0.001 rad shift by 1 and 0.8 pixels, so the
  // rows are returned unchanged.
  if (mag * height / scale < 2 && scale * mag * row_bytes * 8 < 2) return 0;
  const size_t stride = static_cast<size_t>(row_bytes);
  const int32_t row_pixels = row_bytes * 8;
  auto* scratch = static_cast<uint8_t*>(::vm_alloc(stride * static_cast<size_t>(height)));
  if (!scratch) return -1;
  // Horizontal pass: row y moves right by sin a * y and shrinks by cos a.
  const int64_t d = static_cast<int64_t>(std::cos(radians) * 1024.0);
  const double sin_a = std::sin(radians);
  for (int32_t y = 0; y < height; ++y) {
    const int64_t ey = static_cast<int64_t>(sin_a * y / scale);
    const uint8_t* src = rows + static_cast<size_t>(y) * stride;
    for (int32_t x = 0; x < row_pixels; ++x) {
      if ((x & 7) == 0 && src[x >> 3] == 0) {
        x += 7;
        continue;
      }
      if (!bits::get_b(rows, stride, x, y)) continue;
      // Example at 0.01 rad and scale 1: d = 1023, row 500 gets ey = 4 (4.9999 truncated), so x =
      // 1000 goes to 4 + 999 = 1003.
      const int64_t nx = ey + static_cast<int64_t>(std::floor(static_cast<double>(x * d) / 1024.0));
      if (nx < 0) continue;
      // With d positive, nx only grows along the row, so the first pixel past the right end ends
      // the row.
      if (nx >= row_pixels) break;
      bits::set_b(scratch, stride, nx, y, true);
    }
  }
  // Vertical pass: each column moves up by tan a * x; rows are spaced by cos a.
  std::memset(rows, 0, stride * static_cast<size_t>(height));
  // rows is rebuilt only from scratch. c is cos and t is tan·scale, both in truncated 1/1024
  // units; t is 10 at 0.01 rad.
  const int64_t c = static_cast<int64_t>(std::cos(radians) * 1024.0);
  const int64_t t = static_cast<int64_t>(std::tan(radians) * scale * 1024.0);
  const int64_t sign = t > 0 ? 1 : (t < 0 ? -1 : 0);
  const int64_t abs_t = t < 0 ? -t : t;
  // Source row j lands on row i, which advances once per 1024 of accumulated c. With c = 1023,
  // rows 0 and 1 both land on row 0.
  int64_t i = 0, sum = 0;
  for (int32_t j = 0; j < height; ++j) {
    const uint8_t* src = scratch + static_cast<size_t>(j) * stride;
    for (int32_t x = 0; x < row_pixels; ++x) {
      if ((x & 7) == 0 && src[x >> 3] == 0) {
        x += 7;
        continue;
      }
      if (!bits::get_b(scratch, stride, x, j)) continue;
      // Example: t = 10 moves column 1000 by 10000/1024 = 9 rows, toward row 0 for a positive
      // angle.
      const int64_t dest = i - sign * ((x * abs_t) / 1024);
      // i stays within the rows and the offset only grows with x, so once dest leaves the rows,
      // the rest of the row would too.
      if (dest < 0 || dest >= height) break;
      bits::set_b(rows, stride, x, dest, true);
    }
    sum += c;
    while (sum >= 1024 && j + 1 < height) {
      sum -= 1024;
      ++i;
    }
  }
  ::vm_free(scratch);
  return 0;
}

int32_t rotate_small_angle(VEC_IMAGE& out, const VEC_IMAGE& in, double radians) {
  // out gets pixels only at the end, so every failure leaves out.bits null.
  out = VEC_IMAGE{nullptr, 0, 0, 0, in.xdpi, in.ydpi};
  const double mag = std::fabs(radians);
  // Each margin is at least 64 pixels, or |angle| times the other side, rounded. mx is then
  // rounded up to a multiple of 8 so that every row copy starts on a byte boundary.
  int64_t mx = std::max<int64_t>(64, static_cast<int64_t>(std::floor(in.height * mag + 0.5)));
  mx = (mx + 7) / 8 * 8;
  const int64_t my = std::max<int64_t>(64, static_cast<int64_t>(std::floor(in.width * mag + 0.5)));
  const int64_t big_w = in.width + 2 * mx;
  const int64_t big_h = in.height + 2 * my;
  // Example: a 2550 × 3300 page at 0.02 rad gets mx = 72 and my = 64, giving a 2694 × 3428 padded
  // image with 340-byte rows.
  const int64_t big_bytes = (big_w + 31) / 32 * 4;
  if (big_bytes * 8 > 16384 || big_h > 16384) return -2;
  VEC_IMAGE pad{};
  if (make_image(pad, static_cast<int32_t>(big_w), static_cast<int32_t>(big_h), static_cast<int32_t>(big_bytes),
                 in.xdpi, in.ydpi) != 0)
    return kNoMemory;
  for (int32_t y = 0; y < in.height; ++y) {
    uint8_t* dst = pad.bits + static_cast<size_t>(my + y) * static_cast<size_t>(big_bytes) + mx / 8;
    // The destination length counts from the byte offset mx/8.
    cut_rectangle(in.bits + static_cast<size_t>(y) * static_cast<size_t>(in.bytes), in.bytes, 0, 0, in.width - 1,
                  0, dst, static_cast<int32_t>(big_bytes - mx / 8));
  }
  const int32_t shear = shear_rotate(pad.bits, pad.bytes, pad.height, radians, 1.0);
  if (shear != 0) {
    free_image(pad);
    return shear;
  }
  // The window is centred where sin·cy + cos·cx and cos·cy − sin·cx put the padded centre.
  const int64_t cx = big_w / 2, cy = big_h / 2;
  const int64_t centre_x = static_cast<int64_t>(std::floor(std::sin(radians) * cy + std::cos(radians) * cx + 0.5));
  const int64_t centre_y = static_cast<int64_t>(std::floor(std::cos(radians) * cy - std::sin(radians) * cx + 0.5));
  // Example continued: the window is 2616 × 3351, never larger than the padded image.
  const int64_t out_w = std::min<int64_t>(big_w, static_cast<int64_t>(in.width + mag * in.height));
  const int64_t out_h = std::min<int64_t>(big_h, static_cast<int64_t>(in.height + mag * in.width));
  const int64_t left = std::max<int64_t>(0, centre_x - out_w / 2);
  const int64_t top = std::max<int64_t>(0, centre_y - out_h / 2);
  const int64_t right = std::min<int64_t>(big_w - 1, left + out_w - 1);
  const int64_t bottom = std::min<int64_t>(big_h - 1, top + out_h - 1);
  if (right < left || bottom < top) {
    free_image(pad);
    return -1;
  }
  const int32_t win_w = static_cast<int32_t>(right - left + 1);
  const int32_t win_h = static_cast<int32_t>(bottom - top + 1);
  VEC_IMAGE res{};
  if (make_image(res, win_w, win_h, (win_w + 31) / 32 * 4, in.xdpi, in.ydpi) != 0) {
    free_image(pad);
    return kNoMemory;
  }
  const int32_t cut = cut_rectangle(pad.bits, pad.bytes, static_cast<int32_t>(left), static_cast<int32_t>(top),
                                    static_cast<int32_t>(right), static_cast<int32_t>(bottom), res.bits, res.bytes);
  // pad is freed before the cut's result is checked; on failure res is freed too, so out stays
  // empty.
  free_image(pad);
  if (cut != 0) {
    free_image(res);
    return -1;
  }
  out = res;
  return 0;
}

}  // namespace scanlink::img
