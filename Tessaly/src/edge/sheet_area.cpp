// The sheet area: a rough place of the sheet in the image, before the
// precise edge searches. Four border points (left and right on one row,
// top and bottom on one column) give the spans those searches look in.
//
//   sheet_img_point    first sheet row, the point search and the spans
//   remove_stripe      paints a narrow white stripe through the backing black
#include <algorithm>
#include <cstdlib>

#include "Tessaly/src/edge/edge_image.h"
#include "Tessaly/src/edge/edge_records.h"
#include "Moji_Recog/src/glyphcore_helpers.h"

namespace rimfind {
namespace {

constexpr uint32_t kNoSheetRow = 0xE107;
constexpr uint32_t kNoPoint = 0xE104;

// Phase bits of the sheet area.
constexpr uint16_t kPhaseRow = 0x0100;
constexpr uint16_t kPhaseLeft = 0x0200;
constexpr uint16_t kPhaseRight = 0x0400;
constexpr uint16_t kPhaseTop = 0x0800;
constexpr uint16_t kPhaseBottom = 0x1000;
constexpr uint16_t kPhaseSpans = 0x2000;

// Whether the 32-bit window has 8 white dots from dot k (dot 0 = bit 31).
bool white_run_from_first(uint32_t window, int k) { return ((window << k) & 0xFF000000u) == 0; }
// The same counted from the last dot (dot 0 = bit 0).
bool white_run_from_last(uint32_t window, int k) { return ((window >> k) & 0xFFu) == 0; }

struct RowPoints {
  int left = -1, right = -1;
};

// Left and right sheet edge on row r, from the three-row AND of the backing.
uint32_t row_phase(const PageWords& page, int r, int bv, uint16_t left_margin,
                   uint16_t right_margin, RowPoints& out) {
  if (!(bv < r && r + bv < page.height())) return kNoPoint;
  const int t = page.words();
  const int s = left_margin / 16 + 1;
  const int last = t - (right_margin / 16 + 1) - 1;
  if (s > last) return kNoPoint;
  // Dots in the margins (and past the image width, which the caller's margin
  // covers) count as backing, so that padding at the end of a line is never
  // taken for sheet.
  const int first_dot = left_margin, end_dot = page.width_dots() - right_margin;
  auto v = [&](int w) {
    uint16_t m = static_cast<uint16_t>(page.word(w, r - bv) & page.word(w, r) & page.word(w, r + bv));
    for (int i = 0; i < 16; ++i) {
      const int x = 16 * w + i;
      if (x < first_dot || x >= end_dot) m = static_cast<uint16_t>(m | plat::bits::mask_w(i));
    }
    return m;
  };
  uint32_t window = v(s - 1);
  for (int w = s; w <= last && out.left < 0; ++w) {
    const uint16_t vw = v(w);
    window = (window << 16) | vw;
    if (vw == 0xFFFF) continue;
    for (int k = 0; k < 24; ++k)
      if (white_run_from_first(window, k)) {
        out.left = 16 * w + k - 16;
        break;
      }
  }
  window = static_cast<uint32_t>(v(last + 1)) << 16;
  for (int w = last; w >= s && out.right < 0; --w) {
    const uint16_t vw = v(w);
    window = (window >> 16) | (static_cast<uint32_t>(vw) << 16);
    if (vw == 0xFFFF) continue;
    for (int k = 0; k < 24; ++k)
      if (white_run_from_last(window, k)) {
        out.right = 16 * (w + 1) + 15 - k;
        break;
      }
  }
  return out.left >= 0 && out.right >= 0 ? 0 : kNoPoint;
}

// Keeps a span at least `minimum` long, inside [low, high].
void fit_span(int from, int to, int minimum, int low, int high, uint16_t* out_from,
              uint16_t* out_to) {
  if (to <= from || to - from < minimum) {
    const int middle = (low + high) / 2;
    from = middle - minimum / 2;
    to = middle + minimum / 2;
  }
  from = std::max({from, 0, low});
  to = std::min(to, high);
  *out_from = static_cast<uint16_t>(std::max(from, 0));
  *out_to = static_cast<uint16_t>(std::max(to, 0));
}

}  // namespace

// --- backing-stripe removal ---------------------------------------------------

void remove_stripe(uint8_t* bits, uint16_t line_bytes, int r0, int direction, int top_row,
                   int last_row, uint16_t left_margin, uint16_t right_margin, uint16_t dpi_x) {
  // The line as every search reads it: whole 16-bit words. An odd last byte
  // (a line length no caller should give) is neither read nor painted, so
  // the painting never writes past the image.
  const int words = line_bytes / 2;
  const int width = words * 16;
  const PageWords page(bits, words, last_row + 1);
  const size_t stride = page.stride();
  // The stripe record of the error ring (16 bytes, eight little-endian
  // words): found, probe distance, left and right x as first found, left x
  // widened, row where the backing left of it ended, right x widened, row
  // where the backing right of it ended.
  struct Stripe {
    uint16_t found, probe, left0, right0, left, left_end, right, right_end;
  } st{};
  auto record = [&st]() {
    const uint16_t words[8] = {st.found, st.probe, st.left0, st.right0,
                               st.left, st.left_end, st.right, st.right_end};
    uint8_t bytes[16];
    for (int i = 0; i < 8; ++i) {
      bytes[2 * i] = static_cast<uint8_t>(words[i]);
      bytes[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
    }
    ocr_erset(kFnStripe, 0xA004E107, 10, sizeof bytes, bytes);
  };
  if (r0 < 0 || r0 > last_row) return;
  auto black_count = [](uint16_t v) { return __builtin_popcount(v); };
  // From the left: the first word not all black whose next word is nearly
  // white; the stripe starts after its last black dot.
  int left = -1;
  for (int w = left_margin / 16; w + 1 < words; ++w) {
    uint16_t v = page.word(w, r0);
    if (w == left_margin / 16) v |= static_cast<uint16_t>(~plat::bits::mask_from_w(left_margin));
    if (v == 0xFFFF || black_count(page.word(w + 1, r0)) >= 5) continue;
    int last_black = -1;
    for (int i = 0; i < 16; ++i)
      if (v & plat::bits::mask_w(i)) last_black = i;
    left = 16 * w + last_black + 1;
    break;
  }
  int right = -1;
  const int last_word = (width - 1 - right_margin) / 16;
  for (int w = last_word; w - 1 >= 0; --w) {
    uint16_t v = page.word(w, r0);
    if (w == last_word) {
      const int keep = (width - right_margin) - 16 * w;  // dots of the word inside
      if (keep < 16) v |= plat::bits::mask_from_w(std::max(keep, 0));
    }
    if (v == 0xFFFF || black_count(page.word(w - 1, r0)) >= 5) continue;
    int first_black = 16;
    for (int i = 15; i >= 0; --i)
      if (v & plat::bits::mask_w(i)) first_black = i;
    right = 16 * w + first_black - 1;
    break;
  }
  const int widest = mm_to_dot(20.0, dpi_x);
  if (left < 0 || right < 0 || left >= right || right - left + 1 > widest) {
    record();
    return;
  }
  st.found = 1;
  st.left0 = static_cast<uint16_t>(left);
  st.right0 = static_cast<uint16_t>(right);
  const int widen = mm_to_dot(3.0, dpi_x);
  left -= widen;
  right += widen;
  if (left < 0 || right >= width) return;
  st.left = static_cast<uint16_t>(left);
  st.right = static_cast<uint16_t>(right);
  const int w = std::max(1, static_cast<int>(mm_to_dot(1.0, dpi_x)));
  st.probe = static_cast<uint16_t>(w);

  auto backing_at = [&](int x, int y) {
    for (int d = -1; d <= 1; ++d)
      if (page.dot(x + d, y)) return true;  // outside the line counts as backing
    return false;
  };
  auto paint = [&](int x0, int x1, int y) {
    for (int x = std::max(0, x0); x <= std::min(width - 1, x1); ++x)
      plat::bits::set_w(bits, stride, x, y, true);
  };
  int left_end = -1, right_end = -1;
  for (int y = r0; y >= top_row && y <= last_row; y += direction) {
    if (left_end < 0)
      for (int k = 0; k < 3; ++k)
        if (!backing_at(left - k * w, y)) {
          left_end = y;
          break;
        }
    if (right_end < 0)
      for (int k = 0; k < 3; ++k)
        if (!backing_at(right + k * w, y)) {
          right_end = y;
          break;
        }
    if (left_end < 0 && right_end < 0) {
      paint(left, right, y);
      continue;
    }
    if (left_end >= 0 && right_end >= 0) {
      // Join the two end rows with a triangle: the side that ended first
      // moves toward the other row by row.
      const int rows = std::abs(left_end - right_end) + 1;
      const int per_row = (std::abs(right - left) + 1) / rows;
      const bool left_first = direction > 0 ? left_end < right_end : left_end > right_end;
      const int start = left_first ? left_end : right_end;
      for (int i = 0; i < rows; ++i) {
        const int yy = start + i * direction;
        if (left_first)
          paint(left + i * per_row, right, yy);
        else
          paint(left, right - i * per_row, yy);
      }
      break;
    }
  }
  st.left_end = static_cast<uint16_t>(std::max(left_end, 0));
  st.right_end = static_cast<uint16_t>(std::max(right_end, 0));
}

}  // namespace rimfind

using namespace rimfind;

extern "C" RIMFIND_API uint32_t sheet_img_point(
    uint16_t stripe_switch, uint8_t* bits, uint16_t line_bytes, uint16_t height,
    uint16_t top_margin, uint16_t bottom_margin, uint16_t left_margin, uint16_t right_margin,
    double inset_mm, double band_mm, double min_span_mm, uint16_t dpi_x, uint16_t dpi_y,
    uint16_t first_direction, uint16_t second_direction, SHEET_AREA* area) {
  *area = SHEET_AREA{};
  const int last = height - bottom_margin - 1;
  const int Ix = mm_to_dot(inset_mm, dpi_x), Iy = mm_to_dot(inset_mm, dpi_y);
  const int Bx = mm_to_dot(band_mm, dpi_x), By = mm_to_dot(band_mm, dpi_y);
  const int Mx = mm_to_dot(min_span_mm, dpi_x), My = mm_to_dot(min_span_mm, dpi_y);
  const int words = line_bytes / 2;
  const int scan_width = line_bytes * 8;
  const PageWords page(bits, words, height);

  if (stripe_switch == 0) {
    remove_stripe(bits, line_bytes, top_margin, 1, top_margin, last, left_margin, right_margin, dpi_x);
    remove_stripe(bits, line_bytes, last, -1, top_margin, last, left_margin, right_margin, dpi_x);
  }

  // The first row, from the searched side, with an all-white word.
  const bool down = first_direction == 0;
  const int w_from = (left_margin + 15) / 16;
  const int w_to = (scan_width - right_margin) / 16;
  int first = -1;
  for (int y = down ? top_margin : last; down ? y < last : y > top_margin; y += down ? 1 : -1) {
    for (int w = w_from; w < w_to; ++w)
      if (page.word(w, y) == 0) {
        first = y;
        break;
      }
    if (first >= 0) break;
  }
  if (first < 0) return kNoSheetRow;
  area->phases |= kPhaseRow;

  // Row phase, 26.35 mm inside the sheet.
  const int r = down ? first + Iy : first - Iy;
  RowPoints row;
  if (row_phase(page, r, By, left_margin, right_margin, row) != 0) return kNoPoint;
  area->left_x = static_cast<uint16_t>(row.left);
  area->left_y = static_cast<uint16_t>(r);
  area->right_x = static_cast<uint16_t>(row.right);
  area->right_y = static_cast<uint16_t>(r);
  area->phases |= kPhaseLeft | kPhaseRight;

  // Column phase. The horizontal inset is taken at the vertical resolution.
  int c;
  if (second_direction == kRight)
    c = row.right - Iy;
  else
    c = row.left + Iy;
  if (c <= 0 || c >= scan_width) return kNoPoint;
  const int D = (Bx / 16) * 16 + 16;
  if (!(D < c && c + D < scan_width) || top_margin >= height) return kNoPoint;
  const int wc = c / 16, wd = D / 16;
  auto backing = [&](int y) {
    return (page.word(wc - wd, y) & page.word(wc, y) & page.word(wc + wd, y)) != 0;
  };
  int top = -1, bottom = -1;
  for (int y = top_margin; y < height; ++y)
    if (!backing(y)) {
      top = y;
      break;
    }
  for (int y = height - bottom_margin - 1; y >= 0; --y)
    if (!backing(y)) {
      bottom = y;
      break;
    }
  if (top < 0 || bottom < 0) return kNoPoint;
  area->top_x = static_cast<uint16_t>(c);
  area->top_y = static_cast<uint16_t>(top);
  area->bottom_x = static_cast<uint16_t>(c);
  area->bottom_y = static_cast<uint16_t>(bottom);
  area->phases |= kPhaseTop | kPhaseBottom;

  fit_span(row.left + Ix, row.right - Ix, Mx, row.left, row.right, &area->xspan_from,
           &area->xspan_to);
  fit_span(top + Iy, bottom - Iy, My, top, bottom, &area->yspan_from, &area->yspan_to);
  area->phases |= kPhaseSpans;
  return 0;
}
