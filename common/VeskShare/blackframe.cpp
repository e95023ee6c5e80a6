// Black-frame removal: paints the dark frame around scanned paper white.
//
//   settings            `RmBlackFrame` lengths (1/100 mm) scaled to pixels
//   PageRows            the page as rows of 32-bit words in byte order
//   find_white_run      the first run of paper-white pixels from one side
//   lrf_back_out_main   margins, top and bottom edges, sides, forced rows
//
// The page is 1 bit per pixel, 1 black, the first pixel of a row in the most
// significant bit of its first byte. The routine works on whole 32-bit words
// of a row; pixels past the image width up to the last whole word count as
// part of the right margin.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "common/VeskShare/basekit.h"
#include "platform/bitimage.h"
#include "platform/clock.h"
#include "platform/console.h"

namespace {

constexpr int kNone = -1;

// Pixel lengths of one call, read afresh each time so that calls with other
// resolutions never see each other's values.
struct FrameSettings {
  int force_white_height = 0;  // rows whitened inside the paper's top and bottom
  int lr_width_margin = 0;     // how far a side boundary may move out per row
  int find_lr_point_lines = 0; // rows at the start of a half taken as found
  int need_continue_whites = 0; // white pixels that count as paper
};

// pixels = floor(r / 100), r = v * dpi / 25.4 rounded half up. Negative
// settings count as 0.
int scale_setting(uint32_t stored, int dpi) {
  const double v = static_cast<int32_t>(stored);
  if (v <= 0) return 0;
  const double r = std::floor(v * dpi / 25.4 + 0.5);
  const double px = std::floor(r / 100.0);
  return px > 1e9 ? 1000000000 : static_cast<int>(px);
}

uint32_t read_setting(const char* name, uint32_t fallback) {
  static const std::string* key = new std::string(std::string(plat::kFamilyKey) + "\\RmBlackFrame");
  uint32_t v = 0;
  uint32_t size = sizeof v;
  if (SetRegistory(HKEY_LOCAL_MACHINE, key->c_str(), name, REG_DWORD, &v, &size, 1) != 0 || size != sizeof v)
    return fallback;
  return v;
}

FrameSettings read_settings(int x_dpi, int y_dpi) {
  FrameSettings s;
  s.force_white_height = scale_setting(read_setting("ForcePaintWhiteHeight", 0), y_dpi);
  s.lr_width_margin = scale_setting(read_setting("LRWidthMargin", 60), x_dpi);
  s.find_lr_point_lines = scale_setting(read_setting("FindLRPointLines", 100), y_dpi);
  s.need_continue_whites = scale_setting(read_setting("LRNeedContinueWhites", 140), x_dpi);
  return s;
}

enum class Side { Left, Right };

// The rows of the page as the routine sees them: `words` 32-bit words each.
class PageRows {
 public:
  PageRows(uint32_t* bits, int bytes_per_line, int height)
      : bits_(reinterpret_cast<uint8_t*>(bits)),
        stride_(static_cast<size_t>(bytes_per_line)),
        words_(bytes_per_line / 4),
        height_(height) {}

  int words() const { return words_; }
  int pixels() const { return words_ * 32; }
  int height() const { return height_; }

  // Pixel at distance `d` from `side`.
  int pixel_x(Side side, int d) const { return side == Side::Left ? d : pixels() - 1 - d; }
  bool black_from(Side side, int y, int d) const {
    return plat::bits::get_b(bits_, stride_, pixel_x(side, d), y);
  }
  // Word `j` counted from `side` holds 32 black pixels.
  bool word_all_black(Side side, int y, int j) const {
    const int w = side == Side::Left ? j : words_ - 1 - j;
    const uint8_t* p = bits_ + static_cast<size_t>(y) * stride_ + static_cast<size_t>(w) * 4;
    return p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF && p[3] == 0xFF;
  }

  // Paints pixels x1..x2 (either order, clipped to the row).
  void paint(int y, int x1, int x2, bool black) {
    int lo = std::max(std::min(x1, x2), 0);
    const int hi = std::min(std::max(x1, x2), pixels() - 1);
    for (; lo <= hi; ++lo) plat::bits::set_b(bits_, stride_, lo, y, black);
  }
  void paint_row(int y, bool black) { paint(y, 0, pixels() - 1, black); }

 private:
  uint8_t* bits_;
  size_t stride_;
  int words_;
  int height_;
};

// Distance from `side` of the start of the first run of `need` white pixels
// in row `y`, or kNone.
//
// Notes:
//  1. Words are taken from the side; a word of 32 black pixels is passed over.
//  2. Inside a word the count restarts at each black pixel. A run still open
//     at the word's end may go on through the next word's leading white
//     pixels; that next word is then searched afresh from a count of 0.
int find_white_run(const PageRows& page, int y, Side side, int need) {
  const int words = page.words();
  for (int j = 0; j < words; ++j) {
    if (page.word_all_black(side, y, j)) continue;
    int count = 0;
    int start = 0;
    for (int p = 0; p < 32; ++p) {
      const int d = j * 32 + p;
      if (page.black_from(side, y, d)) {
        count = 0;
        continue;
      }
      if (count == 0) start = d;
      if (++count >= need) return start;
    }
    if (count > 0 && j + 1 < words) {
      for (int p = 0; p < 32; ++p) {
        if (page.black_from(side, y, (j + 1) * 32 + p)) break;
        if (++count >= need) return start;
      }
    }
  }
  return kNone;
}

struct Frame {
  int top;
  int bottom;
  int left;
  int right;  // filler pixels past the width included
};

// Whitens from `side`'s edge through `boundary`. A range of pixel 0 alone is
// left as it is.
void clear_from_side(PageRows& page, int y, Side side, int boundary) {
  const int x1 = page.pixel_x(side, 0);
  const int x2 = page.pixel_x(side, boundary);
  if (x1 == 0 && x2 == 0) return;
  page.paint(y, x1, x2, false);
}

// One half of one side: rows from `first` towards `last` (inclusive) in steps
// of `step`, the boundary starting at the row's last pixel.
void clear_side_half(PageRows& page, Side side, int first, int last, int step, int k,
                     const FrameSettings& s) {
  int boundary = page.pixels() - 1;
  for (int y = first;; y += step) {
    const int run = find_white_run(page, y, side, s.need_continue_whites);
    if (run != kNone && (run < boundary + s.lr_width_margin || k < s.find_lr_point_lines)) boundary = run;
    clear_from_side(page, y, side, boundary);
    ++k;
    if (y == last) break;
  }
}

// Black margins join the frame, so the side search takes them away; the top
// and bottom margins are simply white.
void paint_margins(PageRows& page, const Frame& m) {
  const int height = page.height();
  if (m.left > 0)
    for (int y = 0; y < height; ++y) page.paint(y, 0, m.left - 1, true);
  if (m.right > 0)
    for (int y = 0; y < height; ++y) page.paint(y, page.pixels() - m.right, page.pixels() - 1, true);
  for (int y = 0; y < m.top; ++y) page.paint_row(y, false);
  for (int y = height - m.bottom; y < height; ++y) page.paint_row(y, false);
}

// Whitens the rows from `first` towards `last` that hold no paper, searching
// from `side`; answers the first row with paper, or kNone.
int find_edge_row(PageRows& page, int first, int last, Side side, const FrameSettings& s) {
  const int step = last >= first ? 1 : -1;
  for (int y = first; y != last + step; y += step) {
    if (find_white_run(page, y, side, s.need_continue_whites) != kNone) return y;
    page.paint_row(y, false);
  }
  return kNone;
}

// Rows top..bottom, left side then right side, each in an upper and a lower
// half with boundaries of their own; the middle row is visited twice.
void clear_sides(PageRows& page, int top, int bottom, const FrameSettings& s) {
  if (bottom == top) return;
  const int middle = top + (bottom - top) / 2;
  const int lower_k = (bottom - top) % 2 == 0 ? 0 : -1;
  for (Side side : {Side::Left, Side::Right}) {
    clear_side_half(page, side, top, middle, 1, 0, s);
    clear_side_half(page, side, bottom, middle, -1, lower_k, s);
  }
}

void force_white_rows(PageRows& page, int top, int bottom, const FrameSettings& s) {
  const int h = s.force_white_height;
  if (h <= 0) return;
  if (top > 0 && int64_t{top} + h < page.height())
    for (int y = top; y < top + h; ++y) page.paint_row(y, false);
  if (h < bottom - top)
    for (int y = bottom; y > bottom - h; --y) page.paint_row(y, false);
}

void remove_frame(PageRows& page, const Frame& m, const FrameSettings& s) {
  paint_margins(page, m);
  const int top = find_edge_row(page, m.top, page.height() - m.bottom - 1, Side::Left, s);
  if (top == kNone) return;
  const int bottom = find_edge_row(page, page.height() - m.bottom - 1, top, Side::Right, s);
  if (bottom == kNone) return;
  clear_sides(page, top, bottom, s);
  force_white_rows(page, top, bottom, s);
}

bool negative(uint32_t v) { return static_cast<int32_t>(v) < 0; }

}  // namespace

void lrf_back_out_main(uint32_t* bits, int width, int height, int bytes_per_line, int top, int bottom,
                       int left, int right, uint32_t arg9, uint32_t arg10, int /*arg11*/, uint32_t arg12,
                       uint32_t arg13, int x_dpi, int y_dpi) {
  const uint32_t start = plat::GetTickCount();
  const bool args_ok = bits != nullptr && width >= 1 && height >= 1 && bytes_per_line >= 1 && top >= 0 &&
                       bottom >= 0 && left >= 0 && right >= 0 && !negative(arg9) && !negative(arg10) &&
                       !negative(arg12) && !negative(arg13) && x_dpi >= 1 && y_dpi >= 1 &&
                       int64_t{top} + bottom < height && int64_t{width} <= int64_t{bytes_per_line} * 8;
  if (args_ok) {
    const FrameSettings settings = read_settings(x_dpi, y_dpi);
    PageRows page(bits, bytes_per_line, height);
    const int64_t right_with_filler = std::max<int64_t>(0, int64_t{right} + page.pixels() - width);
    if (int64_t{left} + right_with_filler < int64_t{bytes_per_line} * 8) {
      const Frame margins{top, bottom, left, static_cast<int>(right_with_filler)};
      remove_frame(page, margins, settings);
    }
  }
  plat::cprintf("\t黒背景除去　処理時間　%d \n", static_cast<int>(plat::GetTickCount() - start));
}
