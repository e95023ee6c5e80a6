// Character image normalisation (`regulate`): the character's black pixels
// are resampled about their centroid into the top-left corner of a square
// work image, each half of each axis on its own step counter.
//
// Steps: check the request; clear the work image; count the black pixels and
// their centroid; size the output; map output columns and rows to source
// ones; copy the sampled pixels; find the black box.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Moji_Recog/src/classify.h"
#include "platform/bitimage.h"

namespace glyphcore {
namespace {

constexpr uint32_t kBadRequest = 0x7002;
constexpr int kMaxSize = 64;

bool odd(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 1) != 0; }

bool request_ok(const RGLT_REQ& r) {
  if (r.source == nullptr || r.work == nullptr) return false;
  if (odd(r.source) || odd(r.work) || (r.row_bytes & 1) != 0 || r.row_bytes <= 0) return false;
  if (r.side <= 0 || r.side % 16 != 0) return false;
  if (r.width == 0 || r.height == 0) return false;
  if (r.row_bytes < ((r.x % 16) + r.width + 7) / 8) return false;
  // The box must lie in the rows: a character past the row's end would be
  // read from the next row, or past the image.
  if (static_cast<int64_t>(r.x) + r.width > static_cast<int64_t>(r.row_bytes) * 8) return false;
  if (r.size <= 0 || r.size > kMaxSize || r.size > r.side) return false;
  return true;
}

// The rounded centroid: the remainder counts up from half the count.
uint32_t centroid(uint64_t sum, uint32_t count) {
  const uint32_t q = static_cast<uint32_t>(sum / count);
  const uint64_t rem = sum % count;
  return rem >= (count - 1) / 2 + 1 ? q + 1 : q;
}

uint32_t scaled(uint32_t length, int16_t percent, int32_t cap) {
  const int64_t v = percent == 0 ? length : static_cast<int64_t>(length) * percent / 100;
  return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, cap));
}

// Source positions (relative to the box) of `out` output positions taken
// over `span` source positions from `start`, with the step counter.
void map_half(int* to, uint32_t out, uint32_t start, uint32_t span, bool middle) {
  if (out == 0) return;
  uint64_t counter = middle ? out / 2 : 0;
  uint32_t q = 0;
  for (uint32_t k = 0; k < out; ++k) {
    while (counter >= out) {
      counter -= out;
      ++q;
    }
    to[k] = static_cast<int>(start + q);
    counter += span;
  }
}

void map_axis(int* to, uint32_t out, uint32_t centre, uint32_t length, bool middle) {
  const uint32_t first = out / 2;
  map_half(to, first, 0, centre, middle);
  map_half(to + first, out - first, centre, length - centre, middle);
}

}  // namespace
}  // namespace glyphcore

extern "C" GLYPHCORE_API uint32_t regulate(RGLT_REQ* request) {
  using namespace glyphcore;
  if (request == nullptr || !request_ok(*request)) return kBadRequest;
  RGLT_REQ& r = *request;
  const auto* src = static_cast<const uint8_t*>(r.source);
  auto* work = static_cast<uint8_t*>(r.work);
  const size_t src_stride = static_cast<size_t>(r.row_bytes);
  const size_t work_stride = static_cast<size_t>(r.side) / 8;
  std::memset(work, 0, work_stride * static_cast<size_t>(r.side));

  uint64_t count = 0, sum_x = 0, sum_y = 0;
  for (int j = 0; j < r.height; ++j)
    for (int i = 0; i < r.width; ++i)
      if (plat::bits::get_w(src, src_stride, r.x + i, r.y + j)) {
        ++count;
        sum_x += static_cast<uint64_t>(i);
        sum_y += static_cast<uint64_t>(j);
      }
  r.black_count = static_cast<uint16_t>(std::min<uint64_t>(count, 0xFFFF));
  if (count == 0) {
    r.box_x = r.box_y = r.box_width = r.box_height = 0;
    return 0;
  }
  const uint32_t n = static_cast<uint32_t>(count);
  const uint32_t cx = centroid(sum_x, n);
  const uint32_t cy = centroid(sum_y, n);
  const uint32_t out_w = scaled(r.width, r.scale_x, r.size);
  const uint32_t out_h = scaled(r.height, r.scale_y, r.size);
  const bool middle = r.phase != 0;
  int cols[kMaxSize];
  int rows[kMaxSize];
  map_axis(cols, out_w, cx, r.width, middle);
  map_axis(rows, out_h, cy, r.height, middle);

  for (uint32_t v = 0; v < out_h; ++v) {
    if (rows[v] >= r.height) continue;  // beyond the box: white
    for (uint32_t u = 0; u < out_w; ++u) {
      if (cols[u] >= r.width) continue;
      if (plat::bits::get_w(src, src_stride, r.x + cols[u], r.y + rows[v]))
        plat::bits::set_w(work, work_stride, static_cast<int>(u), static_cast<int>(v), true);
    }
  }

  uint16_t x0 = 0, y0 = 0;
  uint16_t x1 = static_cast<uint16_t>(r.side - 1), y1 = static_cast<uint16_t>(r.side - 1);
  if (moji_kukei(work, static_cast<uint32_t>(work_stride), &x0, &y0, &x1, &y1) == 0) {
    r.box_x = r.box_y = r.box_width = r.box_height = 0;
    return 0;
  }
  r.box_x = static_cast<uint8_t>(x0);
  r.box_y = static_cast<uint8_t>(y0);
  r.box_width = static_cast<uint8_t>(x1 - x0 + 1);
  r.box_height = static_cast<uint8_t>(y1 - y0 + 1);
  return 0;
}
