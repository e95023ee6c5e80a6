// Image operations of the image search: argument checks, copy, cut, paste,
// margins, the contour image and the thin-line score; the re-sampling of a
// pattern under an estimate (Make_Fit) and the inside of a triangle
// (Get_InsideTriangle).
//
//   isimg_check, winlist_check        records the search can trust
//   image_dup, Image_Cut2, Image_Put  new buffers from old ones
//   Add_Margin, Plus_Margin           white canvases around an image
//   Get_Edge, IsLine                  contour pixels and the thin-line score
//   Make_Fit, Get_InsideTriangle      see isrch.h
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "pagematch/isrch/src/isplace.h"
#include "pagematch/isrch/src/isrch.h"
#include "pagematch/reform/bitrow.h"
#include "pagematch/reform/satconv.h"
#include "pagematch/reform/trwlog.h"

namespace trw::is {

// The result is passed as unsigned, so a negative internal result such as -10 is logged as its
// 32-bit two's-complement value; both entries carry the same file and line.
void trace_fail(const char* file, int line, int rc, const char* name) {
  trw_logmsg(file, line, 0, "");
  trw_logmsg(file, line, static_cast<uint32_t>(rc), name);
}

namespace {

// Row length in bytes, rounded up to whole 32-bit words: width 33 gives (33 + 31) / 32 * 4 = 8
// bytes, and width 0 gives 0.
int32_t bytes32(int32_t width) { return (width + 31) / 32 * 4; }

// No bounds check; callers keep x and y inside the image.
bool px(const TRW_IMAGE* img, int32_t x, int32_t y) {
  return plat::bits::get_b(img->bits, static_cast<size_t>(img->bytes), x, y);
}
void set_px(TRW_IMAGE* img, int32_t x, int32_t y) {
  plat::bits::set_b(img->bits, static_cast<size_t>(img->bytes), x, y, true);
}

}  // namespace

// The buffer comes from calloc, so every pixel starts white.
int image_blank(TRW_IMAGE* img, int32_t width, int32_t height, uint32_t xdpi, uint32_t ydpi) {
  const int32_t bytes = bytes32(width);
  // Room for a row more than asked, so that a zero-sized image still has
  // a buffer to point at.
  auto* bits = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes) * static_cast<size_t>(height) + 4, 1));
  if (bits == nullptr) return kNoMemory;
  *img = TRW_IMAGE{bits, width, height, bytes, xdpi, ydpi};
  return kOk;
}

// Accepts only sizes 0 to 8192 in each direction, nonzero resolutions and a row length equal to
// bytes32(width): width 100 must come with exactly 16 bytes per row.
int isimg_check(const TRW_IMAGE* img) {
  if (img == nullptr || img->bits == nullptr || img->xdpi == 0 || img->ydpi == 0 || img->width < 0 ||
      img->width > 8192 || img->height < 0 || img->height > 8192 || img->bytes % 4 != 0 ||
      img->bytes != bytes32(img->width)) {
    TRW_LOGMSG(0, "");
    return kBadImage;
  }
  return kOk;
}

// Window corners are checked in quarter-resolution pixels, with room for a 32 x 32 box: a page
// 1000 pixels wide allows x up to 1000 / 4 - 32 = 218. An empty list passes.
int winlist_check(const TRW_WINLIST* list, const TRW_IMAGE* img) {
  if (list == nullptr || list->count > static_cast<uint32_t>(kMaxWindows)) {
    TRW_LOGMSG(0, "");
    return kBadWinList;
  }
  for (uint32_t i = 0; i < list->count; ++i) {
    const TRW_WINDOW& w = list->win[i];
    if (w.x < 0 || w.y < 0 || w.x > img->width / 4 - 32 || w.y > img->height / 4 - 32) {
      TRW_LOGMSG(0, "");
      return kBadWinList;
    }
  }
  return kOk;
}

// dst's old bits are freed first. On a failed allocation dst keeps src's sizes but has null bits.
int image_dup(TRW_IMAGE* dst, const TRW_IMAGE* src) {
  image_free(dst);
  *dst = *src;
  dst->bits = nullptr;
  const size_t n = static_cast<size_t>(src->bytes) * static_cast<size_t>(std::max(src->height, 0));
  auto* bits = static_cast<uint8_t*>(std::malloc(n + 4));
  if (bits == nullptr) {
    TRW_LOGMSG(0, "");
    return kNoMemory;
  }
  if (n) std::memcpy(bits, src->bits, n);
  dst->bits = bits;
  return kOk;
}

// Corners are inclusive: x0 = 10, x1 = 41 gives a width of 32 and 4 bytes per row. On any failure
// the image is left as it was; on success its old bits are freed and replaced.
int Image_Cut2(TRW_IMAGE* img, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (x0 < 0 || y0 < 0 || x1 >= img->width || y1 >= img->height || x1 < x0 || y1 < y0) {
    IS_TRACE(kBadArg, "Image_Cut2()");
    return kBadArg;
  }
  const TRW_IMAGE old = *img;
  const int32_t w = x1 - x0 + 1, h = y1 - y0 + 1, bytes = bytes32(w);
  // Ten spare rows past the image.
  auto* bits = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes) * static_cast<size_t>(h + 10), 1));
  if (bits == nullptr) {
    IS_TRACE(kNoMemory, "Image_Cut2()");
    return kNoMemory;
  }
  TRW_IMAGE cut{bits, w, h, bytes, old.xdpi, old.ydpi};
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (px(&old, x0 + x, y0 + y)) set_px(&cut, x, y);
  std::free(old.bits);
  *img = cut;
  return kOk;
}

// Every pixel of src is written, white ones included, so the covered area of dst is overwritten
// rather than OR-ed. The sums are formed in 64 bits so that a large offset cannot wrap.
int Image_Put(TRW_IMAGE* dst, const TRW_IMAGE* src, int32_t x, int32_t y) {
  if (x < 0 || y < 0 || int64_t{x} + src->width > dst->width || int64_t{y} + src->height > dst->height) {
    IS_TRACE(kBadArg, "Image_Put()");
    return kBadArg;
  }
  for (int32_t r = 0; r < src->height; ++r)
    for (int32_t c = 0; c < src->width; ++c)
      plat::bits::set_b(dst->bits, static_cast<size_t>(dst->bytes), x + c, y + r, px(src, c, r));
  return kOk;
}

namespace {

// Replaces `img` by a blank canvas of the given size with the old image at
// (x, y).
int put_on_canvas(TRW_IMAGE* img, int32_t w, int32_t h, int32_t x, int32_t y) {
  TRW_IMAGE canvas{};
  if (image_blank(&canvas, w, h, img->xdpi, img->ydpi) != kOk) return kNoMemory;
  // Each source row is read through its own row pointer, so a row stride of 0 is passed to get_b.
  // If the canvas cannot be made, img is unchanged.
  for (int32_t r = 0; r < img->height; ++r) {
    const uint8_t* s = row_of(img, r);
    for (int32_t c = 0; c < img->width; ++c)
      if (plat::bits::get_b(s, 0, c, 0)) set_px(&canvas, x + c, y + r);
  }
  image_free(img);
  *img = canvas;
  return kOk;
}

}  // namespace

// Doubles both sides and centres the image: 100 x 60 becomes 200 x 120, with the old image at (50,
// 30). mx and my are set even when the canvas fails.
int Add_Margin(TRW_IMAGE* img, int32_t* mx, int32_t* my) {
  *mx = img->width / 2;
  *my = img->height / 2;
  if (put_on_canvas(img, img->width * 2, img->height * 2, *mx, *my) != kOk) {
    IS_TRACE(kNoMemory, "Add_Margin()");
    return kNoMemory;
  }
  return kOk;
}

// A 32-pixel white border on every side.
int Plus_Margin(TRW_IMAGE* img) {
  if (put_on_canvas(img, img->width + 64, img->height + 64, 32, 32) != kOk) {
    IS_TRACE(kNoMemory, "Plus_Margin()");
    return kNoMemory;
  }
  return kOk;
}

int Get_Edge(const TRW_IMAGE* src, TRW_IMAGE* out) {
  TRW_IMAGE e{};
  // The buffer is made as wide as the whole row bytes, so that contour_lr can write complete
  // bytes. The recorded width is then set back to src's width.
  if (image_blank(&e, src->bytes * 8, src->height, src->xdpi, src->ydpi) != kOk) {
    IS_TRACE(kNoMemory, "Get_Edge()");
    return kNoMemory;
  }
  e.width = src->width;
  contour_lr(src, &e);
  // Upper and lower neighbours: only those inside the image count.
  for (int32_t y = 0; y < src->height; ++y) {
    const uint8_t* s = row_of(src, y);
    const uint8_t* up = y > 0 ? row_of(src, y - 1) : nullptr;
    const uint8_t* dn = y + 1 < src->height ? row_of(src, y + 1) : nullptr;
    uint8_t* d = row_of(&e, y);
    for (int32_t i = 0; i < src->bytes; ++i) {
      uint8_t white = 0;
      // A missing row above or below adds no white, so a black pixel on the top or bottom row is
      // kept only for a white neighbour that actually exists.
      if (up) white |= static_cast<uint8_t>(~up[i]);
      if (dn) white |= static_cast<uint8_t>(~dn[i]);
      d[i] = static_cast<uint8_t>(d[i] | (s[i] & white));
    }
  }
  image_free(out);
  *out = e;
  return kOk;
}

int IsLine(const TRW_IMAGE* pattern, double* score) {
  *score = 0.0;
  TRW_IMAGE e{};
  // The score is contour pixels over black pixels. For a solid 4 x 4 block on white, the 12 border
  // pixels over 16 black pixels give 0.75. Patterns made only of one-pixel lines come out at 1. A
  // pattern with no black pixels keeps the score 0.
  if (const int rc = Get_Edge(pattern, &e)) {
    IS_TRACE(rc, "IsLine()");
    return rc;
  }
  const int64_t black = image_black_count(pattern), edge = image_black_count(&e);
  image_free(&e);
  if (black > 0) *score = static_cast<double>(edge) / static_cast<double>(black);
  return kOk;
}

int popcount8(uint8_t b) {
  // The table is built once, on the first call.
  static const auto table = [] {
    struct T {
      uint8_t n[256];
    } t{};
    for (int i = 0; i < 256; ++i) t.n[i] = static_cast<uint8_t>(__builtin_popcount(static_cast<unsigned>(i)));
    return t;
  }();
  return table.n[b];
}

int64_t image_black_count(const TRW_IMAGE* img) {
  int64_t n = 0;
  // Every bit of each row's bytes is counted, the padding past the width included, so the count
  // equals the pixel count only when the padding is white.
  const size_t size = static_cast<size_t>(img->bytes) * static_cast<size_t>(std::max(img->height, 0));
  for (size_t i = 0; i < size; ++i) n += popcount8(img->bits[i]);
  return n;
}

void pair_from_quarter(PTPAIR* out, const int32_t form[2], const int32_t page[2]) {
  // The seventh word is the caller's.
  out->form_x = form[0] * 4 + 64;
  out->form_y = form[1] * 4 + 64;
  out->page_x = page[0] * 4 + 64;
  out->page_y = page[1] * 4 + 64;
  out->spare[0] = 0;
  out->spare[1] = 0;
}

int Make_Fit(const TRW_IMAGE* quarter, TRW_IMAGE* pat, const IS_ANCHOR& an, double a, double d, double t) {
  // The check is written with negations so that NaN scales are rejected too. pat must already have
  // its buffer, and that buffer is cleared and refilled.
  if (!(a > 0) || !(d > 0)) {
    IS_TRACE(kBadArg, "Make_Fit()");
    return kBadArg;
  }
  std::memset(pat->bits, 0, static_cast<size_t>(pat->bytes) * static_cast<size_t>(pat->height));
  const double c = std::cos(t), s = std::sin(t);
  // An offset that lies within rounding noise of a whole pixel counts as
  // that pixel: under a fit of exactly 1 that comes out a hair above, a
  // plain cut toward zero would move half the pattern by one pixel.
  auto cut = [](double v) {
    const double r = std::round(v);
    return trunc_sat32(std::fabs(v - r) < 1e-9 ? r : v);
  };
  for (int32_t j = 0; j < pat->height; ++j)
    for (int32_t i = 0; i < pat->width; ++i) {
      // Each pattern pixel is taken from the quarter image by the inverse of the estimate. Its
      // offset from the centre (16, 16) is divided by the scales a and d, then rotated by t around
      // the anchor's centre. With a = d = 1 and t = 0, pixel (i, j) is read from (an.x + i, an.y +
      // j). Source points outside the quarter image stay white.
      const double u = (i - 16) / a, v = (j - 16) / d;
      const int64_t sx = int64_t{an.x} + 16 + cut(c * u + s * v);
      const int64_t sy = int64_t{an.y} + 16 + cut(c * v - s * u);
      if (sx >= 0 && sy >= 0 && sx < quarter->width && sy < quarter->height &&
          px(quarter, static_cast<int32_t>(sx), static_cast<int32_t>(sy)))
        set_px(pat, i, j);
    }
  return kOk;
}

int Get_InsideTriangle(const TRW_IMAGE* src, TRW_IMAGE* out, const FPOINT v[3]) {
  const int32_t y0 = std::min({v[0].y, v[1].y, v[2].y}), y1 = std::max({v[0].y, v[1].y, v[2].y});
  // The triangle must lie wholly inside src. Its row range is checked here, and each row's span is
  // checked below.
  if (y0 < 0 || y1 >= src->height) {
    IS_TRACE(kBadArg, "Get_InsideTriangle()");
    return kBadArg;
  }
  std::vector<SPAN> spans(static_cast<size_t>(y1 - y0 + 1));
  const int32_t p[3][2] = {{v[0].x, v[0].y}, {v[1].x, v[1].y}, {v[2].x, v[2].y}};
  tri_spans(y0, y1, p, spans.data());
  for (const SPAN& s : spans)
    if (s.any && (s.left < 0 || s.right >= src->width)) {
      IS_TRACE(kBadArg, "Get_InsideTriangle()");
      return kBadArg;
    }
  TRW_IMAGE r{};
  // The output has src's full size. Only the pixels on each row's span inside the triangle are
  // copied; rows with no span stay white.
  if (image_blank(&r, src->width, src->height, src->xdpi, src->ydpi) != kOk) {
    IS_TRACE(kNoMemory, "Get_InsideTriangle()");
    return kNoMemory;
  }
  for (int32_t y = y0; y <= y1; ++y) {
    const SPAN& s = spans[static_cast<size_t>(y - y0)];
    if (!s.any) continue;
    for (int32_t x = s.left; x <= s.right; ++x)
      if (px(src, x, y)) set_px(&r, x, y);
  }
  image_free(out);
  *out = r;
  return kOk;
}

}  // namespace trw::is
