// Edge windows, shift profiles and small bitmap operations (see edgewin.h).
#include "pagematch/reform/edgewin.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <vector>

#include "pagematch/reform/bitrow.h"
#include "platform/bitimage.h"

namespace trw {

namespace {

// Any coordinate outside the page reads as white, so callers can probe neighbours past the border
// without checking bounds themselves.
bool px(const TRW_IMAGE* img, int32_t x, int32_t y) {
  return x >= 0 && y >= 0 && x < img->width && y < img->height &&
         plat::bits::get_b(img->bits, static_cast<size_t>(img->bytes), x, y);
}

// Whether the black pixel (x, y) of the page is an edge pixel of `kind`;
// `lo`/`hi` bound the neighbours that may be read (outside: white).
bool is_edge(const TRW_IMAGE* img, int32_t x, int32_t y, int32_t kind, int32_t xlo, int32_t xhi, int32_t ylo,
             int32_t yhi) {
  // A white pixel is never an edge. Kinds 0 to 3 test a single neighbour, kind 4 tests the
  // horizontal pair, and any other value tests the vertical pair.
  if (!px(img, x, y)) return false;
  auto nb = [&](int32_t nx, int32_t ny) { return nx >= xlo && nx <= xhi && ny >= ylo && ny <= yhi && px(img, nx, ny); };
  switch (kind) {
    case 0: return !nb(x - 1, y);
    case 1: return !nb(x + 1, y);
    case 2: return !nb(x, y - 1);
    case 3: return !nb(x, y + 1);
    case 4: return !nb(x - 1, y) || !nb(x + 1, y);
    default: return !nb(x, y - 1) || !nb(x, y + 1);
  }
}

}  // namespace

int32_t edge_window(uint32_t out[32], const TRW_IMAGE* image, int32_t bx, int32_t ry, int32_t kind) {
  std::fill(out, out + 32, 0u);
  // The window covers bytes bx-2 .. bx+1 and rows 8ry-16 .. 8ry+15, and must lie wholly inside the
  // page. For example, bx = 2 and ry = 2 give x0 = y0 = 0, which passes only when the row has more
  // than 4 whole bytes and the page has more than 32 rows.
  if (bx - 2 < 0 || 8 * ry - 16 < 0 || bx + 2 >= image->width / 8 || 8 * ry + 16 >= image->height) return 0;
  const int32_t x0 = 8 * bx - 16, y0 = 8 * ry - 16;
  // Neighbours beyond the window: the byte before it when there is one, the
  // byte after it when the row has one, the rows above and below inside the
  // page; otherwise white.
  const int32_t xlo = bx - 2 > 0 ? x0 - 1 : x0;
  const int32_t xhi = image->bytes > bx + 2 ? x0 + 32 : x0 + 31;
  const int32_t ylo = y0 > 0 ? y0 - 1 : y0;
  const int32_t yhi = y0 + 32 < image->height ? y0 + 32 : y0 + 31;
  int32_t n = 0;
  for (int32_t i = 0; i < 32; ++i) {
    uint32_t w = 0;
    for (int32_t j = 0; j < 32; ++j)
      if (is_edge(image, x0 + j, y0 + i, kind, xlo, xhi, ylo, yhi)) w |= 0x80000000u >> j;
    out[i] = w;
    n += std::popcount(w);
  }
  return n;
}

int32_t rows_clip(uint32_t* buffer, int32_t words_per_row, const TRW_IMAGE* page, int32_t first, int32_t* skipped,
                  int32_t* rows) {
  // For example, first = -5 on a 100-row page gives lo = 0, hi = 26, *skipped = 5 and *rows = 27;
  // buffer rows 0..4 are zeroed, and rows 5..31 keep their contents.
  const int32_t lo = std::max(first, 0), hi = std::min(first + 31, page->height - 1);
  *skipped = lo - first;
  *rows = hi >= lo ? hi - lo + 1 : 0;
  for (int32_t i = 0; i < 32; ++i) {
    const int32_t y = first + i;
    if (y < lo || y > hi) std::fill(buffer + i * words_per_row, buffer + (i + 1) * words_per_row, 0u);
  }
  // When the band lies wholly off the page, all 32 buffer rows have been zeroed and -1 is
  // returned.
  return hi >= lo ? *rows : -1;
}

void strip_edges_lr(uint32_t* buffer, const TRW_IMAGE* page, int32_t byte0, int32_t count, int32_t first,
                    int32_t rows) {
  // The row stride is count bytes rounded up to whole words; for example, count = 5 gives 2 words,
  // of which the second uses only its top byte.
  const int32_t words = (count + 3) / 4;
  for (int32_t r = 0; r < rows; ++r) {
    uint32_t* row = buffer + r * words;
    std::fill(row, row + words, 0u);
    const int32_t y = first + r;
    if (y < 0 || y >= page->height) continue;
    for (int32_t k = 0; k < 8 * count; ++k) {
      const int32_t x = 8 * byte0 + k;
      // Neighbour limits span the whole page, so only the page border reads as white here, unlike
      // the window-local limits of edge_window.
      if (is_edge(page, x, y, 4, 0, page->bytes * 8 - 1, 0, page->height - 1)) row[k / 32] |= 0x80000000u >> (k % 32);
    }
  }
}

int32_t shift_profile_x(const uint32_t win[32], const TRW_IMAGE* page, int32_t x0, int32_t y0, int32_t r,
                        int32_t* profile, int32_t kind) {
  std::fill(profile, profile + 2 * r + 1, 0);
  // c0 is rounded down to a byte boundary; for example, x0 = 20 and r = 10 give c0 = 8 and c1 = 61
  // on a wide page.
  const int32_t c0 = std::max(x0 - r, 0) & ~7, c1 = std::min(x0 + 31 + r, page->width - 1);
  const int32_t k = kind == 0 || kind == 1 ? kind : 4;
  std::vector<int32_t> xs;
  for (int32_t i = 0; i < 32; ++i) {
    if (win[i] == 0) continue;
    const int32_t y = y0 + i;
    if (y < 0 || y >= page->height) continue;
    xs.clear();
    // xs is filled in increasing x order, which is what lets the inner loop below break as soon as
    // d exceeds r.
    for (int32_t x = c0; x <= c1; ++x)
      if (is_edge(page, x, y, k, 0, page->bytes * 8 - 1, 0, page->height - 1)) xs.push_back(x);
    for (int32_t j = 0; j < 32; ++j) {
      if (!((win[i] >> (31 - j)) & 1u)) continue;
      for (const int32_t x : xs) {
        // Each pair of a window bit and a page edge that lie d apart adds one to slot d + r, so a
        // single window pixel can count at several shifts.
        const int32_t d = x - (x0 + j);
        if (d < -r) continue;
        if (d > r) break;
        ++profile[d + r];
      }
    }
  }
  return 0;
}

int32_t shift_profile_y(const uint32_t win[32], const TRW_IMAGE* page, int32_t x0, int32_t y0, int32_t r,
                        int32_t* profile, int32_t kind) {
  std::fill(profile, profile + 2 * r + 1, 0);
  // When the window's 32 columns are not all inside the page, the profile stays all zero.
  if (x0 < 0 || x0 + 31 >= page->width) return 0;
  const int32_t b0 = std::max(y0 - r, 0), b1 = std::min(y0 + 31 + r, page->height - 1);
  const int32_t k = kind == 0 ? 2 : kind == 1 ? 3 : 5;
  std::vector<uint32_t> band;
  // Edge words for rows b0..b1 are built once and reused for every shift d and window row i.
  for (int32_t y = b0; y <= b1; ++y) {
    uint32_t w = 0;
    for (int32_t j = 0; j < 32; ++j)
      if (is_edge(page, x0 + j, y, k, 0, page->bytes * 8 - 1, 0, page->height - 1)) w |= 0x80000000u >> j;
    band.push_back(w);
  }
  for (int32_t i = 0; i < 32; ++i)
    for (int32_t d = -r; d <= r; ++d) {
      const int32_t y = y0 + i + d;
      if (y < b0 || y > b1) continue;
      // For example, i = 0 and d = -r compare window row 0 with page row y0 - r, which is skipped
      // when it lies above b0.
      profile[d + r] += std::popcount(win[i] & band[static_cast<size_t>(y - b0)]);
    }
  return 0;
}

void draw_line(TRW_IMAGE* image, int32_t px0, int32_t py0, int32_t qx, int32_t qy) {
  if (px0 > qx) {
    std::swap(px0, qx);
    std::swap(py0, qy);
  }
  // An end point off the page draws nothing at all; there is no clipping.
  if (py0 < 0 || py0 >= image->height || qy < 0 || qy >= image->height || px0 < 0 || qx >= image->width) return;
  auto set = [&](int32_t x, int32_t y) { plat::bits::set_b(image->bits, static_cast<size_t>(image->bytes), x, y, true); };
  if (px0 == qx) {
    set(px0, py0);
    return;
  }
  if (py0 == qy) {
    for (int32_t x = px0; x <= qx; ++x) set(x, py0);
    return;
  }
  const int32_t dx = qx - px0, dy = std::abs(qy - py0), step = qy > py0 ? 1 : -1;
  int32_t err = 2 * dy - dx, y = py0;
  for (int32_t x = px0; x <= qx; ++x) {
    set(x, y);
    if (err > 0 && y != qy) {
      y += step;
      set(x, y);
      err -= 2 * dx;
    }
    err += 2 * dy;
  }
}

int32_t thicken_left_up(uint8_t* bits, int32_t width, int32_t height, int32_t bytes, int32_t n) {
  if (width < 0 || height < 0 || bytes < 0 || n < 0 || width > 8 * bytes) return -1;
  if (width == 0 || height == 0 || n == 0) return 0;
  // Only whole bytes are grown; any trailing partial byte of the width is left unchanged.
  const int32_t nb = width / 8;
  // Growth runs in passes of at most 8 pixels, so n = 10 gives passes of 8 and then 2. Within a
  // pass, row[i + 1] is read before it is updated, so each pass grows by exactly s pixels.
  for (int32_t left = n; left > 0; left -= 8) {
    const int32_t s = std::min(left, 8);
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* row = bits + static_cast<size_t>(y) * bytes;
      for (int32_t i = 0; i < nb; ++i) {
        uint8_t v = row[i];
        for (int32_t k = 1; k <= s; ++k) v = static_cast<uint8_t>(v | (row[i] << k) | (i + 1 < nb ? row[i + 1] >> (8 - k) : 0));
        row[i] = v;
      }
    }
  }
  // Upward: each row ORed into the n rows above it, from the top down so
  // that a row's own growth does not travel further.
  std::vector<uint8_t> copy(bits, bits + static_cast<size_t>(height) * bytes);
  // Reading from the copy means only pixels present after the left pass spread upward, so row y
  // reaches no higher than row y - n.
  for (int32_t y = 0; y < height; ++y)
    for (int32_t k = 1; k <= std::min(y, n); ++k)
      for (int32_t i = 0; i < nb; ++i) bits[static_cast<size_t>(y - k) * bytes + i] |= copy[static_cast<size_t>(y) * bytes + i];
  return 0;
}

void words_bswap(uint32_t* words, int32_t count) {
  // The GCC/Clang builtin reverses the byte order of each word; a count of zero or less leaves the
  // words unchanged.
  for (int32_t i = 0; i < count; ++i) words[i] = __builtin_bswap32(words[i]);
}

}  // namespace trw
