// Edge images, pattern filter, smoothing, noise cut and row runs (see
// imgfilter.h).
#include "pagematch/reform/imgfilter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>
#include <vector>

#include "pagematch/reform/bitrow.h"

namespace trw {
namespace {

int words_per_row(const TRW_IMAGE* img) { return img->bytes / 4; }

// The pixels the word-wise operations may see: the width, cut at the last
// whole 32-bit word of the row.
int usable_width(const TRW_IMAGE* img) { return std::min(img->width, words_per_row(img) * 32); }

// Word i of the row, big-endian, so bit 31 is its leftmost pixel. Words outside 0..n-1 read as
// white, which makes both row ends white.
uint32_t word_at(const uint8_t* row, int i, int n) {
  return (i < 0 || i >= n) ? 0u : plat::get_be32(row + 4 * i);
}

// The left and right neighbours of every pixel of word i, as words.
uint32_t left_of(const uint8_t* row, int i, int n) {
  // Bit j gets the pixel one place to the left of bit j's pixel, with the previous word's last
  // pixel entering at bit 31.
  return (word_at(row, i, n) >> 1) | (word_at(row, i - 1, n) << 31);
}
uint32_t right_of(const uint8_t* row, int i, int n) {
  return (word_at(row, i, n) << 1) | (word_at(row, i + 1, n) >> 31);
}

// Left/right neighbours from a row held as words, for rows kept in buffers.
struct WordRow {
  const uint8_t* p;
  // n = 0 makes every read white; edge_all uses this for the row below the last.
  int n;
  uint32_t at(int i) const { return word_at(p, i, n); }
  uint32_t left(int i) const { return left_of(p, i, n); }
  uint32_t right(int i) const { return right_of(p, i, n); }
};

// Actions for pattern_filter, indexed by the eight neighbours: 1 clears the centre, 255 sets it,
// and 0 leaves it. The listed patterns are the only non-zero entries.
constexpr std::array<uint8_t, 256> make_smooth() {
  std::array<uint8_t, 256> t{};
  for (int i : {7, 41, 148, 224}) t[i] = 1;
  for (int i : {31, 63, 107, 111, 159, 214, 215, 235, 246, 248, 249, 252, 255}) t[i] = 255;
  return t;
}
constexpr std::array<uint8_t, 256> kSmooth = make_smooth();

}  // namespace

// Keeps only horizontal edge pixels. Mode 0 keeps black pixels whose left neighbour is white, mode
// 1 those whose right neighbour is white, and mode 2 those with either. Example: run 3..7 keeps 3,
// 7, or both. Work is in place, so prev carries word i - 1 as it was, while word i + 1 is still
// unmodified.
uint32_t edge_horz(TRW_IMAGE* img, int32_t mode) {
  if (mode < 0 || mode > 2) return TRW_ERR_INTERNAL;
  const int n = words_per_row(img);
  for (int y = 0; y < img->height; ++y) {
    uint8_t* row = row_of(img, y);
    uint32_t prev = 0;  // the original of word i - 1
    for (int i = 0; i < n; ++i) {
      const uint32_t cur = plat::get_be32(row + 4 * i);
      const uint32_t next = word_at(row, i + 1, n);
      const uint32_t left = (cur >> 1) | (prev << 31);
      const uint32_t right = (cur << 1) | (next >> 31);
      uint32_t keep = mode == 0 ? ~left : mode == 1 ? ~right : ~(left & right);
      prev = cur;
      if (cur) plat::put_be32(row + 4 * i, cur & keep);
    }
  }
  return TRW_OK;
}

// The same along columns, one word column at a time. up carries the row above as it was, and the
// row below is still unmodified; rows outside the image count as white.
uint32_t edge_vert(TRW_IMAGE* img, int32_t mode) {
  if (mode < 0 || mode > 2) return TRW_ERR_INTERNAL;
  const int n = words_per_row(img);
  const int h = img->height;
  for (int i = 0; i < n; ++i) {
    uint32_t up = 0;  // the original word of the row above
    for (int y = 0; y < h; ++y) {
      uint8_t* p = row_of(img, y) + 4 * i;
      const uint32_t cur = plat::get_be32(p);
      const uint32_t down = y + 1 < h ? plat::get_be32(row_of(img, y + 1) + 4 * i) : 0u;
      const uint32_t keep = mode == 0 ? ~up : mode == 1 ? ~down : ~(up & down);
      up = cur;
      if (cur) plat::put_be32(p, cur & keep);
    }
  }
  return TRW_OK;
}

// Mode 0 keeps black pixels with a white 4-neighbour. Mode 1 sets every pixel, black or white,
// that differs from any 4-neighbour, marking both sides of an edge. Both read the unmodified
// image: cur is saved before its row is rewritten and becomes above for the next row, and the row
// below is still untouched.
uint32_t edge_all(TRW_IMAGE* img, int32_t mode) {
  if (mode < 0 || mode > 1) return TRW_ERR_INTERNAL;
  const int n = words_per_row(img);
  if (n == 0 || img->height == 0) return TRW_OK;
  const size_t len = static_cast<size_t>(n) * 4;
  // The originals of the row above and of the current row.
  std::unique_ptr<uint8_t[]> above(new (std::nothrow) uint8_t[len]);
  std::unique_ptr<uint8_t[]> cur(new (std::nothrow) uint8_t[len]);
  if (!above || !cur) return TRW_ERR_NOMEMORY;
  std::memset(above.get(), 0, len);
  for (int y = 0; y < img->height; ++y) {
    uint8_t* row = row_of(img, y);
    std::memcpy(cur.get(), row, len);
    const WordRow c{cur.get(), n};
    const WordRow u{above.get(), n};
    const bool has_below = y + 1 < img->height;
    const WordRow d{has_below ? row_of(img, y + 1) : nullptr, has_below ? n : 0};
    for (int i = 0; i < n; ++i) {
      const uint32_t w = c.at(i);
      uint32_t out;
      if (mode == 0) {
        out = w & ~(c.left(i) & c.right(i) & u.at(i) & d.at(i));
      } else {
        out = (w ^ c.left(i)) | (w ^ c.right(i)) | (w ^ u.at(i)) | (w ^ d.at(i));
      }
      plat::put_be32(row + 4 * i, out);
    }
    std::swap(above, cur);
  }
  return TRW_OK;
}

// A null or all-zero rect means the whole image, which fails only when the image is empty. Any
// other rect must be ordered and lie inside.
uint32_t rect_check(TRW_RECT* out, const TRW_RECT* rect, const TRW_IMAGE* img) {
  if (rect == nullptr || (rect->x1 == 0 && rect->y1 == 0 && rect->x2 == 0 && rect->y2 == 0)) {
    *out = TRW_RECT{0, 0, img->width - 1, img->height - 1};
    if (img->width < 1 || img->height < 1) return TRW_ERR_INTERNAL;
    return TRW_OK;
  }
  if (rect->x1 > rect->x2 || rect->y1 > rect->y2 || rect->x1 < 0 || rect->y1 < 0 || rect->x2 >= img->width ||
      rect->y2 >= img->height)
    return TRW_ERR_INTERNAL;
  *out = *rect;
  return TRW_OK;
}

const uint8_t* smooth_table() { return kSmooth.data(); }

uint32_t pattern_filter(TRW_IMAGE* img, const TRW_RECT* rect, const uint8_t* table) {
  TRW_RECT r;
  if (const uint32_t st = rect_check(&r, rect, img)) return st;
  const int n = words_per_row(img);
  const int uw = usable_width(img);
  // The outermost rows and columns never change.
  const int xlo = std::max(r.x1 & ~31, 1);
  const int xhi = std::min(r.x2 | 31, uw - 2);
  const int ylo = std::max(r.y1, 1);
  const int yhi = std::min(r.y2, img->height - 2);
  // Example: x1 = 40, x2 = 50 widen to 32..63, so whole words are filtered.
  if (xlo > xhi || ylo > yhi) return TRW_OK;

  // The original rows ylo - 1 .. yhi + 1, so every decision sees the
  // unfiltered image.
  const size_t len = static_cast<size_t>(n) * 4;
  const size_t rows = static_cast<size_t>(yhi - ylo + 3);
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[rows * len]);
  if (!copy) return TRW_ERR_NOMEMORY;
  for (size_t k = 0; k < rows; ++k) std::memcpy(copy.get() + k * len, row_of(img, ylo - 1 + static_cast<int>(k)), len);

  for (int y = ylo; y <= yhi; ++y) {
    const size_t k = static_cast<size_t>(y - ylo + 1);
    const uint8_t* up = copy.get() + (k - 1) * len;
    const uint8_t* mid = copy.get() + k * len;
    const uint8_t* down = copy.get() + (k + 1) * len;
    const WordRow c{mid, n};
    uint8_t* row = row_of(img, y);
    for (int i = xlo / 32; i <= xhi / 32; ++i) {
      const uint32_t w = c.at(i);
      // Candidates: pixels that differ from one of their 4-neighbours.
      uint32_t cand = (w ^ c.left(i)) | (w ^ c.right(i)) | (w ^ word_at(up, i, n)) | (w ^ word_at(down, i, n));
      // Pixels equal to all four 4-neighbours never reach the table, whatever it holds for them.
      if (cand == 0) continue;
      for (int b = 0; b < 32; ++b) {
        if (!(cand & plat::bits::mask_d(b))) continue;
        const int x = i * 32 + b;
        // Words can reach past the range; pixels outside it are left alone.
        if (x < xlo || x > xhi) continue;
        const size_t s = len;
        // The centre is left out; bits run from upper left (7) across each row to lower right (0).
        // Example: only the pixels above and to the left set give 64 + 16 = 80.
        const int index = (plat::bits::get_b(up, s, x - 1, 0) << 7) | (plat::bits::get_b(up, s, x, 0) << 6) |
                          (plat::bits::get_b(up, s, x + 1, 0) << 5) | (plat::bits::get_b(mid, s, x - 1, 0) << 4) |
                          (plat::bits::get_b(mid, s, x + 1, 0) << 3) | (plat::bits::get_b(down, s, x - 1, 0) << 2) |
                          (plat::bits::get_b(down, s, x, 0) << 1) | static_cast<int>(plat::bits::get_b(down, s, x + 1, 0));
        const uint8_t action = table[index];
        if (action == 1)
          plat::bits::set_b(row, len, x, 0, false);
        else if (action == 255)
          plat::bits::set_b(row, len, x, 0, true);
      }
    }
  }
  return TRW_OK;
}

uint32_t smooth_filter(TRW_IMAGE* img, const TRW_RECT* rect) { return pattern_filter(img, rect, kSmooth.data()); }

namespace {

struct Span {
  int x1;
  int x2;
  int y;
};

// Appends the black runs of row `row` between columns x0 and x1.
void scan_row(const uint8_t* row, int x0, int x1, int y, std::vector<Span>& out) {
  for_each_run(row, x0, x1, [&](int first, int last) {
    out.push_back(Span{first, last, y});
    return true;
  });
}

// Halves the path on the way, so later lookups are shorter.
int find_root(std::vector<int>& parent, int i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

}  // namespace

// Removes 8-connected components whose box is at most xlimit wide and ylimit high and overlaps the
// rect, with the rect widened to whole words. Runs of an enlarged area are collected row by row,
// joined with union-find, and their boxes gathered at each root; then the runs of small components
// are cleared. Example: limits 3 and 3 clear a 2 x 2 speck but keep a 4-pixel dash. Zero limits do
// nothing; a negative one is TRW_ERR_INTERNAL.
uint32_t noisecut_xy(TRW_IMAGE* img, const TRW_RECT* rect, int32_t xlimit, int32_t ylimit) {
  TRW_RECT r;
  if (const uint32_t st = rect_check(&r, rect, img)) return st;
  if (xlimit < 0 || ylimit < 0) return TRW_ERR_INTERNAL;
  if (xlimit == 0 || ylimit == 0) return TRW_OK;
  const int uw = usable_width(img);
  const int x1 = r.x1 & ~31;
  const int x2 = std::min(r.x2 | 31, uw - 1);
  if (x1 > x2) return TRW_OK;
  // Components are measured whole: look far enough around the rectangle that
  // any component reaching the edge of the analysed area is too large.
  const int64_t ext = static_cast<int64_t>(xlimit) / 32 * 32 + 32;
  // Example: xlimit 10 gives ext = 32, xlimit 40 gives 64.
  const int ax1 = static_cast<int>(std::max<int64_t>(0, x1 - ext));
  const int ax2 = static_cast<int>(std::min<int64_t>(uw - 1, x2 + ext));
  const int ay1 = static_cast<int>(std::max<int64_t>(0, static_cast<int64_t>(r.y1) - ylimit));
  const int ay2 = static_cast<int>(std::min<int64_t>(img->height - 1, static_cast<int64_t>(r.y2) + ylimit));

  try {
    std::vector<Span> spans;
    std::vector<size_t> row_start;
    row_start.reserve(static_cast<size_t>(ay2 - ay1 + 2));
    for (int y = ay1; y <= ay2; ++y) {
      row_start.push_back(spans.size());
      scan_row(row_of(img, y), ax1, ax2, y, spans);
    }
    row_start.push_back(spans.size());

    // 8-connected components: runs of consecutive rows that overlap or touch
    // at a corner.
    std::vector<int> parent(spans.size());
    std::iota(parent.begin(), parent.end(), 0);
    for (size_t k = 1; k + 1 < row_start.size(); ++k) {
      size_t p = row_start[k - 1];
      for (size_t c = row_start[k]; c < row_start[k + 1]; ++c) {
        while (p < row_start[k] && spans[p].x2 < spans[c].x1 - 1) ++p;
        for (size_t q = p; q < row_start[k] && spans[q].x1 <= spans[c].x2 + 1; ++q) {
          const int a = find_root(parent, static_cast<int>(q));
          const int b = find_root(parent, static_cast<int>(c));
          if (a != b) parent[std::max(a, b)] = std::min(a, b);
        }
      }
    }
    struct Box {
      int x1 = 1 << 30, y1 = 1 << 30, x2 = -1, y2 = -1;
    };
    std::vector<Box> box(spans.size());
    for (size_t i = 0; i < spans.size(); ++i) {
      Box& b = box[static_cast<size_t>(find_root(parent, static_cast<int>(i)))];
      b.x1 = std::min(b.x1, spans[i].x1);
      b.x2 = std::max(b.x2, spans[i].x2);
      b.y1 = std::min(b.y1, spans[i].y);
      b.y2 = std::max(b.y2, spans[i].y);
    }
    // Nothing has changed until here, so a shortage leaves the image whole.
    const size_t stride = static_cast<size_t>(img->bytes);
    for (size_t i = 0; i < spans.size(); ++i) {
      const Box& b = box[static_cast<size_t>(find_root(parent, static_cast<int>(i)))];
      if (b.x2 - b.x1 + 1 > xlimit || b.y2 - b.y1 + 1 > ylimit) continue;
      // Small components found in the enlarged area but outside the widened rect stay.
      if (b.x2 < x1 || b.x1 > x2 || b.y2 < r.y1 || b.y1 > r.y2) continue;
      for (int x = spans[i].x1; x <= spans[i].x2; ++x) plat::bits::set_b(img->bits, stride, x, spans[i].y, false);
    }
  } catch (const std::bad_alloc&) {
    return TRW_ERR_NOMEMORY;
  }
  return TRW_OK;
}

uint32_t noisecut_sq(TRW_IMAGE* img, const TRW_RECT* rect, int32_t size) { return noisecut_xy(img, rect, size, size); }

// Lists every row's black runs into runs, one row after another. rows[y] gets the row's first run
// and its count, and each run's user field is zeroed. When capacity runs out, TRW_ERR_NOMEMORY is
// returned with the rows before y filled and row y partly counted.
uint32_t row_runs(const uint8_t* bits, int32_t width, int32_t height, int32_t bytes, ROW_RUNS* rows, ROW_RUN* runs,
                  int32_t capacity) {
  int32_t used = 0;
  std::vector<Span> spans;
  for (int y = 0; y < height; ++y) {
    spans.clear();
    if (width > 0) scan_row(bits + static_cast<size_t>(y) * static_cast<size_t>(bytes), 0, width - 1, y, spans);
    rows[y].first = runs + used;
    rows[y].count = 0;
    for (const Span& s : spans) {
      if (used >= capacity) return TRW_ERR_NOMEMORY;
      ROW_RUN& run = runs[used++];
      run.x1 = static_cast<int16_t>(s.x1);
      run.x2 = static_cast<int16_t>(s.x2);
      run.y = static_cast<int16_t>(y);
      std::memset(run.user, 0, sizeof run.user);
      ++rows[y].count;
    }
  }
  return TRW_OK;
}

}  // namespace trw
