// Kanji features (`get_ftr_hkanji`): contours traced on a bordered byte
// image, their points coded in 16 directions, counted on a 13 × 13 mesh of
// equal contour mass, folded to 8 directions, blurred and sampled on a 7 × 7
// grid, scaled by the box, rooted and projected by the dictionary's matrix.
//
// Steps: check the request; copy into the byte image; trace; code the
// directions; box and profiles; mesh; histogram; fold, blur and sample;
// scale, root and project.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Moji_Recog/src/classify.h"
#include "Moji_Recog/src/common/meshzones.h"
#include "Moji_Recog/src/ctl/workmem.h"
#include "platform/bitimage.h"

namespace glyphcore {
namespace {

constexpr int kDirections = 16;
constexpr int kMesh = 13;
constexpr int kPlanes = 8;
constexpr int kGrid = 7;
constexpr int kRaw = kPlanes * kGrid * kGrid;  // 392
constexpr int kMaxOut = 120;
constexpr int kMaxPoints = 2000;
constexpr int kMaxSide = 64;
constexpr int kBordered = kMaxSide + 2;
constexpr uint8_t kNone = 255;

// Neighbour steps (row, column) of directions 0 .. 7: right, then counter-
// clockwise with rows growing downwards.
constexpr int kStepRow[8] = {0, -1, -1, -1, 0, 1, 1, 1};
constexpr int kStepCol[8] = {1, 1, 0, -1, -1, -1, 0, 1};

constexpr double kKernel[5][5] = {{0, 0.0092, 0.0169, 0.0092, 0},
                                  {0.0092, 0.0573, 0.1054, 0.0573, 0.0092},
                                  {0.0169, 0.1054, 0.1939, 0.1054, 0.0169},
                                  {0.0092, 0.0573, 0.1054, 0.0573, 0.0092},
                                  {0, 0.0092, 0.0169, 0.0092, 0}};

// The work area: every intermediate table of one extraction.
struct Work {
  uint8_t image[kBordered][kBordered];
  uint8_t col[kMaxPoints + 2];
  uint8_t row[kMaxPoints + 2];
  uint8_t dir[kMaxPoints + 2];
  int32_t row_profile[kBordered];
  int32_t col_profile[kBordered];
  uint8_t row_zone[kBordered];
  uint8_t col_zone[kBordered];
  int32_t histogram[kDirections][kMesh][kMesh];
  float raw[kRaw];
};

enum class Result { Ok, Failed };

// Contour tracing. Appends (column, row) pairs and a separator per contour;
// Failed past the point limit.
class Tracer {
 public:
  explicit Tracer(Work& w) : w_(w) {}
  int points() const { return n_; }

  Result trace(int height, int width) {
    for (int r = 1; r <= height; ++r)
      for (int c = 1; c <= width; ++c) {
        if (w_.image[r][c] != 1) continue;
        int start;
        if (w_.image[r][c + 1] == 0) start = 0;
        else if (w_.image[r - 1][c] == 0) start = 2;
        else if (w_.image[r][c - 1] == 0) start = 4;
        else if (w_.image[r + 1][c] == 0) start = 6;
        else continue;
        if (follow(r, c, start) == Result::Failed) return Result::Failed;
      }
    return Result::Ok;
  }

 private:
  bool add(int c, int r) {
    if (n_ >= kMaxPoints) return false;
    w_.col[n_] = static_cast<uint8_t>(c);
    w_.row[n_] = static_cast<uint8_t>(r);
    ++n_;
    return true;
  }

  Result follow(int r0, int c0, int start) {
    w_.image[r0][c0] = 8;
    if (!add(c0, r0)) return Result::Failed;
    int r = r0, c = c0, e = start;
    for (;;) {
      int found = -1;
      for (int i = 7; i >= 0; --i) {
        const int l = (e + i) % 8;
        if (w_.image[r + kStepRow[l]][c + kStepCol[l]] != 0) {
          found = l;
          break;
        }
      }
      if (found < 0) {
        w_.image[r0][c0] = 2;  // a lone pixel
        break;
      }
      r += kStepRow[found];
      c += kStepCol[found];
      e = (found + 4) % 8;
      if (!add(c, r)) return Result::Failed;
      if (r == r0 && c == c0) break;
      w_.image[r][c] = 3;
    }
    if (!add(kNone, kNone)) return Result::Failed;
    return Result::Ok;
  }

  Work& w_;
  int n_ = 0;
};

uint8_t direction(int dc, int dr) {
  if (dc == 0) return dr == 0 ? kNone : dr > 0 ? 12 : 4;
  const int q = 2 * dr / dc;
  const bool right = dc > 0;
  switch (q) {
    case 0: return right ? 0 : 8;
    case 1: return right ? 15 : 7;
    case 2: return right ? 14 : 6;
    case 4: return right ? 13 : 5;
    case -1: return right ? 1 : 9;
    case -2: return right ? 2 : 10;
    case -4: return right ? 3 : 11;
    default: return kNone;
  }
}

// Direction of every point against the point two places on, wrapping inside
// its contour; separators keep kNone.
void code_directions(Work& w, int n) {
  int first = 0;
  for (int i = 0; i < n; ++i) {
    if (w.col[i] == kNone) {
      w.dir[i] = kNone;
      const int len = i - first;
      for (int p = 0; p < len; ++p) {
        const int q = first + (p + 2) % len;
        w.dir[first + p] = direction(w.col[q] - w.col[first + p], w.row[q] - w.row[first + p]);
      }
      first = i + 1;
    }
  }
}

}  // namespace
}  // namespace glyphcore

extern "C" GLYPHCORE_API int get_ftr_hkanji(FTR_REQ* request) {
  using namespace glyphcore;
  if (request == nullptr) return 3;
  FTR_REQ& q = *request;
  if (q.image == nullptr || q.output == nullptr || q.matrix == nullptr) return 3;
  if (q.row_bytes == 0 || q.row_bytes > 8 || q.raw_dimension != kRaw || q.out_dimension > kMaxOut)
    return 3;
  // The image is the square of side 8 × bytes per row that the normaliser
  // made; a box outside it would be read past the image.
  const int side = 8 * q.row_bytes;
  if (q.width == 0 || q.height == 0 || q.x + q.width > side || q.y + q.height > side) return 3;
  WorkArea area(sizeof(Work));
  if (!area) return 1;
  Work& w = *static_cast<Work*>(area.get());
  std::memset(&w, 0, sizeof w);
  const auto* img = static_cast<const uint8_t*>(q.image);
  for (int r = 0; r < q.height; ++r)
    for (int c = 0; c < q.width; ++c)
      w.image[r + 1][c + 1] = plat::bits::get_w(img, q.row_bytes, q.x + c, q.y + r) ? 1 : 0;

  Tracer tracer(w);
  if (tracer.trace(q.height, q.width) == Result::Failed) return 5;
  const int n = tracer.points();
  code_directions(w, n);

  int c0 = kBordered, c1 = -1, r0 = kBordered, r1 = -1;
  for (int i = 0; i < n; ++i) {
    if (w.dir[i] == kNone) continue;
    c0 = std::min<int>(c0, w.col[i]);
    c1 = std::max<int>(c1, w.col[i]);
    r0 = std::min<int>(r0, w.row[i]);
    r1 = std::max<int>(r1, w.row[i]);
  }
  if (c1 < c0 || r1 < r0) return 5;
  const int bw = c1 - c0 + 1;
  const int bh = r1 - r0 + 1;

  int32_t marked = 0;
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c)
      if (w.image[r][c] > 1) {
        ++marked;
        w.row_profile[r - r0] += 100;
        w.col_profile[c - c0] += 100;
      }
  for (int r = 0; r < bh; ++r) w.row_profile[r] += 120 * marked / bh;
  for (int c = 0; c < bw; ++c) w.col_profile[c] += 120 * marked / bw;
  equal_mass_zones(w.row_profile, bh, kMesh, w.row_zone);
  equal_mass_zones(w.col_profile, bw, kMesh, w.col_zone);

  for (int i = 0; i < n; ++i) {
    if (w.dir[i] == kNone) continue;
    ++w.histogram[w.dir[i]][w.row_zone[w.row[i] - r0]][w.col_zone[w.col[i] - c0]];
  }

  const double sw = 50.0 / bw;
  const double sh = 60.0 / bh;
  const double sd = 78.0 / std::sqrt(static_cast<double>(bw) * bw + static_cast<double>(bh) * bh);
  for (int d = 0; d < kPlanes; ++d) {
    const int before = (2 * d + kDirections - 1) % kDirections;
    const double scale = (d == 0 || d == 4) ? sw : (d == 2 || d == 6) ? sh : sd;
    auto plane = [&](int r, int c) {
      return 2 * w.histogram[2 * d][r][c] + w.histogram[2 * d + 1][r][c] + w.histogram[before][r][c];
    };
    for (int gr = 0; gr < kGrid; ++gr)
      for (int gc = 0; gc < kGrid; ++gc) {
        double v = 0;
        for (int kr = -2; kr <= 2; ++kr)
          for (int kc = -2; kc <= 2; ++kc) {
            const int r = 2 * gr + kr, c = 2 * gc + kc;
            if (r < 0 || c < 0 || r >= kMesh || c >= kMesh) continue;
            v += kKernel[kr + 2][kc + 2] * plane(r, c);
          }
        w.raw[(d * kGrid + gr) * kGrid + gc] = static_cast<float>(std::sqrt(v * scale));
      }
  }

  auto* out = static_cast<float*>(q.output);
  for (int i = 0; i < q.out_dimension; ++i) {
    double s = 0;
    for (int j = 0; j < kRaw; ++j) s += static_cast<double>(w.raw[j]) * q.matrix[i * kRaw + j];
    out[i] = static_cast<float>(s);
  }
  q.out_length = static_cast<uint16_t>(4 * q.out_dimension);
  return 0;
}
