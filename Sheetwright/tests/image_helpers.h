// Helpers of the image-control tests: files the tests write, the loaded
// image read back as a drawing, and doubles behind the control.
#pragma once
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Sheetwright/ImageControl.h"
#include "platform/bitimage.h"
#include "testkit/bitdraw.h"

namespace sheetwright::testing {

// The control's image as a drawing (its rows are bottom-up).
inline testkit::Bitmap image_of(const ImageControl& c) {
  const CSize s = c.GetImageSize();
  testkit::Bitmap b(s.cx, s.cy);
  const uint8_t* bits = c.GetImageBits();
  for (int y = 0; y < s.cy; ++y)
    for (int x = 0; x < s.cx; ++x)
      if (plat::bits::get_b(bits, c.GetLineBytes(), x, s.cy - 1 - y)) b.set(x, y);
  return b;
}

// The work copy as a drawing (top line first).
inline testkit::Bitmap work_of(const ImageControl& c) {
  const CSize s = c.GetWorkSize();
  return testkit::Bitmap::from_byte_order(c.GetWorkBits(), c.GetWorkLineBytes(), s.cx, s.cy);
}

// An 8-bit BMP whose colour table has two entries (white and black, in the
// order given) and whose pixels are the indices of the drawing's colours.
inline std::vector<uint8_t> bmp8_two_colour(const testkit::Bitmap& page, bool black_first, int ppm) {
  const int w = page.width(), h = page.height();
  const size_t stride = (static_cast<size_t>(w) + 3) / 4 * 4;
  const uint32_t off = 14 + 40 + 8;
  std::vector<uint8_t> b(off + stride * h, 0);
  auto le16 = [&](size_t at, uint32_t v) { b[at] = v & 0xFF; b[at + 1] = (v >> 8) & 0xFF; };
  auto le32 = [&](size_t at, uint32_t v) { le16(at, v & 0xFFFF); le16(at + 2, v >> 16); };
  b[0] = 'B';
  b[1] = 'M';
  le32(2, static_cast<uint32_t>(b.size()));
  le32(10, off);
  le32(14, 40);
  le32(18, static_cast<uint32_t>(w));
  le32(22, static_cast<uint32_t>(h));
  le16(26, 1);
  le16(28, 8);
  le32(38, static_cast<uint32_t>(ppm));
  le32(42, static_cast<uint32_t>(ppm));
  le32(46, 2);
  const uint8_t white[4] = {255, 255, 255, 0}, black[4] = {0, 0, 0, 0};
  std::copy(black_first ? black : white, (black_first ? black : white) + 4, b.begin() + 54);
  std::copy(black_first ? white : black, (black_first ? white : black) + 4, b.begin() + 58);
  const uint8_t ink = black_first ? 0 : 1, paper = black_first ? 1 : 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b[off + static_cast<size_t>(h - 1 - y) * stride + x] = page.get(x, y) ? ink : paper;
  return b;
}

// A reference OR reduction: a dot is black when any dot of its cell is.
inline testkit::Bitmap or_reduce(const testkit::Bitmap& page, int d) {
  testkit::Bitmap out(page.width() / d, page.height() / d);
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x) {
      bool black = false;
      for (int k = 0; k < d && !black; ++k)
        for (int j = 0; j < d && !black; ++j) black = page.get(x * d + j, y * d + k);
      if (black) out.set(x, y);
    }
  return out;
}

inline testkit::Bitmap bitmap_of(const GlBitmap& g) {
  return testkit::Bitmap::from_byte_order(g.bits, g.bytes_per_line, g.width, g.height);
}

// Forwards every call to the shipped libraries; a test replaces the calls
// it wants to fail or record.
struct ForwardingLibs : ImageLibs {
  ImageLibs& real = SystemImageLibs();
  std::function<int(CLEANSCAN_RESULT*)> deskew_override;
  bool fail_create = false;
  // The reduction answers null, as GRAVELINE does when it cannot allocate.
  bool fail_reduce = false;
  int creates = 0, frees = 0;

  uint32_t Read(const char* p, IM_IMAGE* i, uint32_t t, uint32_t m, uint32_t* s) override { return real.Read(p, i, t, m, s); }
  uint32_t Free(IM_IMAGE* i, uint32_t* s) override {
    ++frees;
    return real.Free(i, s);
  }
  uint32_t Create(uint32_t k, const uint8_t* b, uint32_t a3, IM_IMAGE* i, int32_t w, int32_t h, const RGBQUAD* p,
                  uint32_t a8, uint32_t a9, uint32_t x, uint32_t y, uint32_t a12, uint32_t* s) override {
    ++creates;
    if (fail_create) {
      *s = 21u << 16;
      return 0;
    }
    return real.Create(k, b, a3, i, w, h, p, a8, a9, x, y, a12, s);
  }
  uint32_t Write(const char* p, const IM_IMAGE* i, uint32_t t, const IM_WRITE_OPTIONS* o, const IM_RESOLUTION* r,
                 const char* const* a, uint32_t* s) override {
    return real.Write(p, i, t, o, r, a, s);
  }
  void PaletteStart() override { real.PaletteStart(); }
  void PaletteEnd() override { real.PaletteEnd(); }
  void MakePalette(HPALETTE* p, uint32_t n, void* w) override { real.MakePalette(p, n, w); }
  GlBitmap* Reduce(void* v, const uint8_t* b, int32_t w, int32_t h, int32_t p, int32_t c) override {
    if (fail_reduce) return nullptr;
    return real.Reduce(v, b, w, h, p, c);
  }
  int CsInit(void* w) override { return real.CsInit(w); }
  int CsDeSkew(const uint8_t* b, int32_t w, int32_t h, int32_t p, int32_t x, int32_t y, CLEANSCAN_RESULT* r,
               int32_t f) override {
    const int rc = real.CsDeSkew(b, w, h, p, x, y, r, f);
    return deskew_override ? deskew_override(r) : rc;
  }
  int CsDeSpeck(const uint8_t* b, int32_t w, int32_t h, int32_t p, int32_t x, int32_t y, CLEANSCAN_RESULT* r,
                int32_t u) override {
    return real.CsDeSpeck(b, w, h, p, x, y, r, u);
  }
  int CsTerm() override { return real.CsTerm(); }
};

}  // namespace sheetwright::testing
