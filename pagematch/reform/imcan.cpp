// Deskew by two shears and the form-area cut-out (see imcan.h):
//
//   image_deskew         rows, then columns, through one work buffer
//   grid_fit_area        the local transform from the grid's nodes
//   image_scale_xy       span-OR scaling, rows then columns
//   image_rotate         margins, then image_deskew
//   image_crop_centre    the rectangle around the turned centre
//   image_canon          the cut-out; TRW_imcan, TRW_deskew, TRW_deskewblack
#include "pagematch/reform/imcan.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "pagematch/reform/bitrow.h"
#include "pagematch/reform/iml.h"
#include "pagematch/reform/posgrid.h"
#include "pagematch/reform/posmesh.h"
#include "platform/bitimage.h"
#include "platform/bytes.h"
#include "platform/memory.h"

namespace trw {

namespace {

// Process-wide switch read by image_deskew. It is atomic, so it may be set and read from different
// threads without a lock.
std::atomic<int32_t> g_deskewblack{0};

// image_deskew's limits: 2048 bytes (16384 pixels) per row and 16384 rows.
constexpr int32_t kDeskewMaxBytes = 2048;
constexpr int32_t kDeskewMaxRows = 16384;

// The deskew passes call these with a row pointer, stride 0 and y 0.
bool get(const uint8_t* bits, int32_t bytes, int32_t x, int32_t y) {
  return plat::bits::get_b(bits, static_cast<size_t>(bytes), x, y);
}
void set(uint8_t* bits, int32_t bytes, int32_t x, int32_t y) {
  plat::bits::set_b(bits, static_cast<size_t>(bytes), x, y, true);
}

}  // namespace

int32_t set_deskewblack(int32_t on) {
  g_deskewblack = on;
  return on;
}
int32_t deskewblack() { return g_deskewblack; }

// Two-shear straightening in 1/1024 fixed point. Pass 1 writes each row into a cleared work
// buffer, shifted right by s = y sin / ratio and squeezed by cos. Pass 2 moves each column
// vertically by about x tan ratio, while output rows advance by cos per source row. Example: angle
// 0.01, ratio 1 give c = 1023; in row 550, s = 5 and x = 1000 lands at 5 + 999 = 1004.
int32_t image_deskew(uint8_t* bits, int32_t bytes, int32_t height, double angle, double ratio) {
  if (bits == nullptr || !std::isfinite(angle) || !std::isfinite(ratio) || !(ratio > 0)) return -2;
  if (bytes <= 0 || bytes > kDeskewMaxBytes || height < 1 || height > kDeskewMaxRows) return -2;
  const double tshear = std::tan(angle) * 1024.0 * ratio;
  if (!(std::fabs(tshear) < 2147483647.0)) return -2;
  const int32_t width = bytes * 8;
  if (std::fabs(angle) / ratio * height < 2.0 && 8 * std::fabs(angle) * ratio * bytes < 2.0) return 0;
  const size_t size = static_cast<size_t>(bytes) * static_cast<size_t>(height);
  std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[size]());
  if (!work) return -1;
  const bool black = deskewblack() != 0;
  const int32_t c = static_cast<int32_t>(std::cos(angle) * 1024.0);
  const double sine = std::sin(angle);
  // Pass 1: rows shifted and compressed along x.
  for (int32_t y = 0; y < height; ++y) {
    const int32_t s = static_cast<int32_t>(y * sine / ratio);
    const uint8_t* src = bits + static_cast<size_t>(y) * bytes;
    for (int32_t x = 0; x < width; ++x) {
      // A zero byte at a byte start skips its eight pixels: x += 7 plus the loop step reach the
      // next byte.
      if (src[x >> 3] == 0 && (x & 7) == 0) {
        x += 7;
        continue;
      }
      if (!get(src, 0, x, 0)) continue;
      const int64_t to = s + int64_t{x} * c / 1024;
      if (to < 0) continue;
      // With c positive, the target grows with x, so the rest of the row would fall off too.
      if (to >= width) break;
      set(work.get(), bytes, static_cast<int32_t>(to), y);
    }
    if (black) {
      for (int32_t x = 0; x < std::min(s, width); ++x) set(work.get(), bytes, x, y);
      for (int64_t x = std::max<int64_t>(s + int64_t{width} * c / 1024, 0); x < width; ++x)
        set(work.get(), bytes, static_cast<int32_t>(x), y);
    }
  }
  // Pass 2: columns shifted along y, rows compressed by cos(angle).
  std::memset(bits, 0, size);
  // t is the column shear in 1/1024 rows per pixel; positive t moves later pixels upward. Example:
  // angle 0.01, ratio 1 give t = 10, so after the first 103 pixels (10 * 103 = 1030) the rest of
  // the row lands one row higher.
  const int32_t t = static_cast<int32_t>(tshear), step = t > 0 ? -1 : 1, at = std::abs(t);
  std::vector<int32_t> top, bottom;
  if (black) {
    top.assign(static_cast<size_t>(width), height);
    bottom.assign(static_cast<size_t>(width), -1);
  }
  // base is the output row of each source row's first pixel and grows by c / 1024 per row. With c
  // = 1023, two source rows share an output row once in 1024 rows.
  int64_t acc = 0;
  int32_t base = 0;
  for (int32_t y = 0; y < height; ++y) {
    int32_t dst = std::min(base, height - 1);
    int64_t run = 0;
    const uint8_t* src = work.get() + static_cast<size_t>(y) * bytes;
    for (int32_t x = 0; x < width; ++x) {
      // Empty bytes are skipped, with the shear advanced by eight pixels, only without black
      // margins; with them every pixel is visited so top and bottom record every column.
      if (!black && (x & 7) == 0 && src[x >> 3] == 0) {
        run += int64_t{8} * at;
        while (run >= 1024) {
          run -= 1024;
          dst += step;
        }
        if (dst < 0 || dst >= height) break;
        x += 7;
        continue;
      }
      if (get(src, 0, x, 0)) set(bits, bytes, x, dst);
      if (black) {
        top[static_cast<size_t>(x)] = std::min(top[static_cast<size_t>(x)], dst);
        bottom[static_cast<size_t>(x)] = std::max(bottom[static_cast<size_t>(x)], dst);
      }
      run += at;
      while (run >= 1024) {
        run -= 1024;
        dst += step;
      }
      if (dst < 0 || dst >= height) break;
    }
    acc += c;
    while (acc >= 1024) {
      acc -= 1024;
      ++base;
    }
  }
  // The wedges the column shift uncovers, and the rows below the last one
  // written, are filled when the margins are black.
  if (black)
    for (int32_t x = 0; x < width; ++x) {
      const int32_t lo = top[static_cast<size_t>(x)], hi = bottom[static_cast<size_t>(x)];
      for (int32_t y = 0; y < std::min(lo, height); ++y) set(bits, bytes, x, y);
      for (int32_t y = std::max(hi + 1, 0); y < height; ++y) set(bits, bytes, x, y);
    }
  return 0;
}

namespace {

// Reads coordinate k (0 x, 1 y) of node i as a signed little-endian 16-bit value; nodes follow an
// 8-byte header, 4 bytes each.
int32_t node_word(const uint8_t* g, size_t i, int k) { return static_cast<int16_t>(plat::get_le16(g + 8 + 4 * i + 2 * k)); }

struct HeapImage {
  TRW_IMAGE rec{};
  ~HeapImage() { image_free(&rec); }
};

// Negative sizes become 0; the new image takes model's resolution and starts clear.
uint32_t make_cleared(TRW_IMAGE* img, int32_t w, int32_t h, const TRW_IMAGE* model) {
  if (image_create32(img, std::max(w, 0), std::max(h, 0), model->xdpi, model->ydpi) != 0) return TRW_ERR_NOMEMORY;
  image_clear(img);
  return 0;
}

// Output spans of a scale from `src` to `out` cells: for each output cell
// the first and last source cell, counted in half cells.
std::vector<std::pair<int32_t, int32_t>> spans(int32_t src, int32_t out) {
  std::vector<std::pair<int32_t, int32_t>> v(static_cast<size_t>(out), {0, -1});
  int64_t sum = 0, hp = 0;
  for (int32_t j = 0; j < out; ++j) {
    int32_t first = -1, last = -1;
    // Each output cell takes half source cells while sum stays below 2 * src, sum growing by out
    // each time. Example: src = 4, out = 2 give {0, 1}, {2, 3}; src = 2, out = 4 give {0, 0}, {0,
    // 0}, {1, 1}, {1, 1}. A cell that gets no half cell is {-1, -1} and reads nothing.
    while (sum < 2 * int64_t{src} && hp < 2 * int64_t{src}) {
      const int32_t s = static_cast<int32_t>(hp / 2);
      if (first < 0) first = s;
      last = s;
      sum += out;
      ++hp;
    }
    sum -= 2 * int64_t{src};
    v[static_cast<size_t>(j)] = {first, last};
  }
  return v;
}

}  // namespace

// Pairs each grid node around rect, with its row and column ends rounded outward, with its page
// position, then fits an affine map by least squares. A node's form position is (c k, r k), and
// its page position is the stored node times the header scale. A stored scale other than 1, 2, 4
// or 8 counts as 1. Example: scale 2 spaces nodes 16 pixels apart, so rect x 40..70 uses columns
// 2..5.
uint32_t grid_fit_area(const TRW_POSGRID* grid, const TRW_RECT& rect, LOCAL_FIT* out) {
  *out = LOCAL_FIT{};
  const auto* g = reinterpret_cast<const uint8_t*>(grid);
  const int32_t cols = plat::get_le16(g), rows = plat::get_le16(g + 2);
  const int32_t stored = plat::get_le16(g + 4);
  const int32_t scale = stored == 1 || stored == 2 || stored == 4 || stored == 8 ? stored : 1;
  const int32_t k = 8 * scale;
  const int32_t c0 = std::max(rect.x1 / k, 0), c1 = std::min<int64_t>((int64_t{rect.x2} + k - 1) / k, cols - 1);
  const int32_t r0 = std::max(rect.y1 / k, 0), r1 = std::min<int64_t>((int64_t{rect.y2} + k - 1) / k, rows - 1);
  std::vector<int32_t> s;
  try {
    for (int32_t r = r0; r <= r1; ++r)
      for (int32_t c = c0; c <= c1; ++c) {
        const size_t i = static_cast<size_t>(r) * cols + c;
        s.insert(s.end(), {c * k, r * k, node_word(g, i, 0) * scale, node_word(g, i, 1) * scale});
      }
  } catch (const std::bad_alloc&) {
    return TRW_ERR_NOMEMORY;
  }
  const int32_t n = static_cast<int32_t>(s.size() / 4);
  // With fewer than 3 nodes, out stays the identity set at the start.
  if (n < 3) return 0;
  // Values are made relative to node 0. The loop runs backwards so node 0 is zeroed last and every
  // other node subtracts its unmodified values.
  for (int32_t i = n - 1; i >= 0; --i)
    for (int k2 = 0; k2 < 4; ++k2) s[4 * static_cast<size_t>(i) + k2] -= s[static_cast<size_t>(k2)];
  if (fit_affine_lsq(reinterpret_cast<const int32_t(*)[4]>(s.data()), n, &out->a, &out->b, &out->c, out->offset) != 0)
    return TRW_ERR_INTERNAL;
  return 0;
}

// Scales by 1 / a across and 1 / b down, with enlarging capped at 2 and sizes rounded. Rows are
// scaled first into an image of in's width, then columns. A side changing by fewer than 3 pixels
// is copied, not resampled. Each output pixel is the OR of its span, so thin lines survive
// shrinking. Example: height 1000 with b = 2 gives 500 rows, each ORing two source rows.
uint32_t image_scale_xy(TRW_IMAGE* out, const TRW_IMAGE* in, double a, double b) {
  const double fx = std::min(1.0 / a, 2.0), fy = std::min(1.0 / b, 2.0);
  const int32_t nw = static_cast<int32_t>(std::floor(in->width * fx + 0.5));
  const int32_t nh = static_cast<int32_t>(std::floor(in->height * fy + 0.5));
  HeapImage rows;
  if (make_cleared(&rows.rec, in->width, nh, in)) return TRW_ERR_NOMEMORY;
  if (std::abs(nh - in->height) < 3) {
    for (int32_t y = 0; y < std::min(nh, in->height); ++y)
      std::memcpy(rows.rec.bits + static_cast<size_t>(y) * rows.rec.bytes, in->bits + static_cast<size_t>(y) * in->bytes,
                  static_cast<size_t>(std::min(rows.rec.bytes, in->bytes)));
  } else {
    const auto sp = spans(in->height, nh);
    for (int32_t y = 0; y < nh; ++y)
      for (int32_t s = sp[static_cast<size_t>(y)].first; s >= 0 && s <= sp[static_cast<size_t>(y)].second; ++s)
        for (int32_t i = 0; i < std::min(rows.rec.bytes, in->bytes); ++i)
          rows.rec.bits[static_cast<size_t>(y) * rows.rec.bytes + i] |= in->bits[static_cast<size_t>(s) * in->bytes + i];
  }
  if (make_cleared(out, nw, nh, in)) return TRW_ERR_NOMEMORY;
  if (std::abs(nw - in->width) < 3) {
    for (int32_t y = 0; y < nh; ++y)
      std::memcpy(out->bits + static_cast<size_t>(y) * out->bytes, rows.rec.bits + static_cast<size_t>(y) * rows.rec.bytes,
                  static_cast<size_t>(std::min(out->bytes, rows.rec.bytes)));
  } else {
    const auto sp = spans(in->width, nw);
    for (int32_t y = 0; y < nh; ++y)
      for (int32_t x = 0; x < nw; ++x)
        for (int32_t s = sp[static_cast<size_t>(x)].first; s >= 0 && s <= sp[static_cast<size_t>(x)].second; ++s)
          if (get(rows.rec.bits, rows.rec.bytes, s, y)) {
            set(out->bits, out->bytes, x, y);
            break;
          }
  }
  return 0;
}

// Turns by a small angle. Margins of round(height |angle|) columns, rounded up to a multiple of 8,
// and round(width |angle|) rows are added around the copy, which image_deskew then turns in place
// with ratio 1. Example: 1000 x 800 at 0.02 gets mx = 16, my = 20 and a 1032 x 840 image. deskew's
// -1 becomes TRW_ERR_NOMEMORY; its other failures become TRW_ERR_INTERNAL.
uint32_t image_rotate(TRW_IMAGE* out, TRW_IMAGE* in, double angle) {
  const int32_t mx = (static_cast<int32_t>(std::floor(in->height * std::fabs(angle) + 0.5)) + 7) & ~7;
  const int32_t my = static_cast<int32_t>(std::floor(in->width * std::fabs(angle) + 0.5));
  if (make_cleared(out, in->width + 2 * mx, in->height + 2 * my, in)) return TRW_ERR_NOMEMORY;
  for (int32_t y = 0; y < in->height; ++y)
    for (int32_t x = 0; x < in->width; ++x)
      if (get(in->bits, in->bytes, x, y)) set(out->bits, out->bytes, x + mx, y + my);
  image_free(in);
  const int32_t r = image_deskew(out->bits, out->bytes, out->height, angle, 1.0);
  if (r == -1) return TRW_ERR_NOMEMORY;
  return r == 0 ? 0 : TRW_ERR_INTERNAL;
}

// Cuts a w x h window centred at x0 = cy sin + cx cos, y0 = cy cos - cx sin. The start is clamped
// to 0 and the end to the image, so near the right or bottom edge the result is smaller than w x
// h.
uint32_t image_crop_centre(TRW_IMAGE* out, const TRW_IMAGE* in, double angle, int32_t w, int32_t h) {
  const double cx = in->width / 2.0, cy = in->height / 2.0;
  const int32_t x0 = static_cast<int32_t>(std::floor(cy * std::sin(angle) + std::cos(angle) * cx + 0.5));
  const int32_t y0 = static_cast<int32_t>(std::floor(std::cos(angle) * cy - std::sin(angle) * cx + 0.5));
  const int32_t sx = std::max(0, x0 - w / 2), sy = std::max(0, y0 - h / 2);
  const int32_t ex = std::min(sx + w - 1, in->width - 1), ey = std::min(sy + h - 1, in->height - 1);
  if (make_cleared(out, ex - sx + 1, ey - sy + 1, in)) return TRW_ERR_NOMEMORY;
  for (int32_t y = sy; y <= ey; ++y)
    for (int32_t x = sx; x <= ex; ++x)
      if (get(in->bits, in->bytes, x, y)) set(out->bits, out->bytes, x - sx, y - sy);
  return 0;
}

// Cuts rect of the form upright out of the page. The fit gives scale and turn, and the rect's
// corners mapped by mesh_getpos give the page box. The box is copied, with parts off the page left
// clear, then scaled by the fit, turned back by its angle and cut to rect's size around the
// centre. out's bits are nulled first, so a failure leaves none.
uint32_t image_canon(TRW_IMAGE* out, const TRW_IMAGE* page, const TRW_POSGRID* grid, const TRW_RECT& rect) {
  out->bits = nullptr;
  LOCAL_FIT f;
  if (const uint32_t st = grid_fit_area(grid, rect, &f)) return st;
  // A turn that is not finite or a scale that is not positive has no
  // upright image: refused like a failed fit.
  if (!(f.a > 0) || !(f.b > 0) || !std::isfinite(f.a) || !std::isfinite(f.b) || !std::isfinite(f.c) ||
      std::fabs(f.c) > 1.0)
    return TRW_ERR_INTERNAL;
  const TRW_POINT corners[4] = {{rect.x1, rect.y1}, {rect.x1, rect.y2}, {rect.x2, rect.y2}, {rect.x2, rect.y1}};
  int64_t bx0 = INT32_MAX, by0 = INT32_MAX, bx1 = INT32_MIN, by1 = INT32_MIN;
  for (const TRW_POINT& c : corners) {
    TRW_POINT p{};
    mesh_getpos(grid, &c, &p);
    bx0 = std::min<int64_t>(bx0, p.x);
    by0 = std::min<int64_t>(by0, p.y);
    bx1 = std::max<int64_t>(bx1, p.x);
    by1 = std::max<int64_t>(by1, p.y);
  }
  // Oversized boxes are refused before anything is allocated.
  if (bx1 - bx0 + 1 > 4 * TRW_MAX_SIDE || by1 - by0 + 1 > 4 * TRW_MAX_SIDE) return TRW_ERR_INTERNAL;
  HeapImage box, scaled, turned, cut;
  if (make_cleared(&box.rec, static_cast<int32_t>(bx1 - bx0 + 1), static_cast<int32_t>(by1 - by0 + 1), page))
    return TRW_ERR_NOMEMORY;
  for (int64_t y = std::max<int64_t>(by0, 0); y <= std::min<int64_t>(by1, page->height - 1); ++y)
    for (int64_t x = std::max<int64_t>(bx0, 0); x <= std::min<int64_t>(bx1, page->width - 1); ++x)
      if (get(page->bits, page->bytes, static_cast<int32_t>(x), static_cast<int32_t>(y)))
        set(box.rec.bits, box.rec.bytes, static_cast<int32_t>(x - bx0), static_cast<int32_t>(y - by0));
  if (const uint32_t st = image_scale_xy(&scaled.rec, &box.rec, f.a, f.b)) return st;
  if (const uint32_t st = image_rotate(&turned.rec, &scaled.rec, f.c)) return st;
  const int32_t w = rect.x2 - rect.x1 + 1, h = rect.y2 - rect.y1 + 1;
  if (const uint32_t st = image_crop_centre(&cut.rec, &turned.rec, f.c, w, h)) return st;
  // The result goes into one vm_alloc block of at least 1 byte, handed to the caller. cut's heap
  // bits are freed with the other work images on return.
  const size_t size = static_cast<size_t>(cut.rec.bytes) * static_cast<size_t>(cut.rec.height);
  auto* block = static_cast<uint8_t*>(vm_alloc(std::max<size_t>(size, 1)));
  if (block == nullptr) return TRW_ERR_NOMEMORY;
  if (size) std::memcpy(block, cut.rec.bits, size);
  *out = cut.rec;
  out->bits = block;
  return 0;
}

}  // namespace trw

// Clears out's bits first, then refuses null arguments, an unusable page, a reversed rect, or a
// rect wider or higher than TRW_MAX_SIDE.
extern "C" TRW_STATUS TRW_imcan(TRW_IMAGE* out, const TRW_IMAGE* page, const TRW_POSGRID* grid, const TRW_RECT* rect) {
  if (out) out->bits = nullptr;
  if (out == nullptr || grid == nullptr || rect == nullptr || !trw::image_usable(page) || page->bits == nullptr ||
      rect->x2 < rect->x1 || rect->y2 < rect->y1 || int64_t{rect->x2} - rect->x1 >= TRW_MAX_SIDE ||
      int64_t{rect->y2} - rect->y1 >= TRW_MAX_SIDE)
    return TRW_ERR_INTERNAL;
  return trw::image_canon(out, page, grid, *rect);
}

// Returns the value set; it applies to later deskews.
extern "C" int32_t TRW_deskewblack(int32_t on) { return trw::set_deskewblack(on); }

extern "C" int32_t TRW_deskew(uint8_t* bits, int32_t bytes, int32_t height, double angle, double ratio) {
  return trw::image_deskew(bits, bytes, height, angle, ratio);
}
