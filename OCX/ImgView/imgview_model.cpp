// The image view's arithmetic (imgview_model.h).
#include "OCX/ImgView/imgview_model.h"

#include <algorithm>

namespace pictshow {

Zoom fit_zoom(int32_t content_w, int32_t content_h, int32_t view_w, int32_t view_h, Zoom current) {
  // For example, content 800 × 600 in a 500 × 300 view gives (62, 50): the axes are scaled
  // independently and the division truncates.
  if (content_w <= 0 || content_h <= 0 || view_w <= 0 || view_h <= 0) return current;
  return Zoom{static_cast<int32_t>(int64_t{view_w} * 100 / content_w),
              static_cast<int32_t>(int64_t{view_h} * 100 / content_h)};
}

void content_size(bool whole, int32_t image_w, int32_t image_h, const RECT& field, int32_t* w, int32_t* h) {
  // The field's edges are inclusive, hence +1: field (10, 20, 109, 69) gives 100 × 50. The 64-bit
  // sums keep extreme edges from overflowing before the clamp to 0.
  int64_t cw = whole ? image_w : int64_t{field.right} - field.left + 1;
  int64_t ch = whole ? image_h : int64_t{field.bottom} - field.top + 1;
  *w = static_cast<int32_t>(std::max<int64_t>(cw, 0));
  *h = static_cast<int32_t>(std::max<int64_t>(ch, 0));
}

int32_t scroll_page(int32_t view, int32_t zoom) {
  // For example, a 400-pixel view at zoom 50 pages by 800 image pixels; zoom 0 or below gives 0.
  return zoom > 0 ? static_cast<int32_t>(int64_t{view} * 100 / zoom) : 0;
}

namespace {
// Both helpers multiply in 64 bits, so large coordinates times a zoom up to 400 do not overflow.
// Division truncates toward zero for negative values.
int32_t scale_lo(int64_t v, int32_t zoom) { return static_cast<int32_t>(zoom * v / 100); }
int32_t scale_hi(int64_t v, int32_t zoom) { return static_cast<int32_t>(v * zoom / 100); }
}  // namespace

RECT paint_area(bool whole, bool fitted, const RECT& bounds, int32_t sx, int32_t sy, int32_t image_w,
                int32_t image_h, const RECT& field, Zoom zoom) {
  RECT a{};
  if (whole && !fitted) {
    // As much of the zoomed image as the bounds hold, whatever the zoom.
    a.left = scale_lo(int64_t{bounds.left} + sx, zoom.x);
    a.top = scale_lo(int64_t{bounds.top} + sy, zoom.y);
    a.right = a.left + (bounds.right - bounds.left);
    a.bottom = a.top + (bounds.bottom - bounds.top);
  } else if (whole) {
    a.left = scale_lo(sx, zoom.x);
    a.top = scale_lo(sy, zoom.y);
    a.right = scale_hi(int64_t{image_w} + sx + 1, zoom.x);
    a.bottom = scale_hi(int64_t{image_h} + sy + 1, zoom.y);
  } else {
    a.left = scale_lo(int64_t{field.left} + sx, zoom.x);
    a.top = scale_lo(int64_t{field.top} + sy, zoom.y);
    a.right = scale_hi(int64_t{field.right} + sx + 1, zoom.x);
    a.bottom = scale_hi(int64_t{field.bottom} + sy + 1, zoom.y);
  }
  return a;
}

RECT screen_rect(const RECT& r, int32_t ox, int32_t oy, Zoom zoom) {
  // For example, r (10, 10, 19, 19) at origin (0, 0) and zoom 200 gives (20, 20, 41, 41):
  // inclusive edges become a right and bottom exclusive rectangle.
  return RECT{static_cast<int32_t>((int64_t{r.left} - ox) * zoom.x / 100),
              static_cast<int32_t>((int64_t{r.top} - oy) * zoom.y / 100),
              static_cast<int32_t>((int64_t{r.right} - ox + 1) * zoom.x / 100 + 1),
              static_cast<int32_t>((int64_t{r.bottom} - oy + 1) * zoom.y / 100 + 1)};
}

POINT image_point(int32_t x, int32_t y, int32_t ox, int32_t oy, Zoom zoom) {
  POINT p{};
  // For example, x 50 at zoom 200 with ox 10 gives 35. A zero zoom maps every point to the origin.
  p.x = static_cast<int32_t>(zoom.x > 0 ? int64_t{x} * 100 / zoom.x + ox : ox);
  p.y = static_cast<int32_t>(zoom.y > 0 ? int64_t{y} * 100 / zoom.y + oy : oy);
  return p;
}

int hit_frame(const std::vector<RECT>& frames, POINT p) {
  for (size_t i = 0; i < frames.size(); ++i) {
    const RECT& r = frames[i];
    // Acts as the list's terminator: entries after the first empty rectangle are never tested,
    // even if they would hold p.
    if (r.right <= 0 || r.bottom <= 0) return -1;
    if (p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom) return static_cast<int>(i);
  }
  return -1;
}

int32_t scroll_into_view(int32_t lo, int32_t hi, int32_t pos, int32_t zoom, int32_t view) {
  if (zoom <= 0) return pos;
  // b and m are the rectangle's screen left and exclusive right. Kind 1 means it starts left of
  // the view and ends inside it; kind 2 means it starts inside and runs past the right edge.
  // Adding 4 marks a rectangle wider than the view.
  const int64_t b = (int64_t{lo} - pos) * zoom / 100;
  const int64_t m = (int64_t{hi} - pos + 1) * zoom / 100 + 1;
  int kind = 0;
  if (b < 0 && m < view - 1) {
    kind = 1;
  } else if (m > view && b > 0) {
    kind = 2;
  }
  if (kind == 0) return pos;
  if (m - b > view) kind += 4;
  if (kind == 2 || kind == 5) {
    // The rectangle's right edge at the view's right edge.
    return static_cast<int32_t>((m + int64_t{pos} * zoom / 100 - view + 1) * 100 / zoom);
  }
  // Cases 1 and 6: its left edge at the view's left edge.
  return lo;
}

int32_t keep_cursor_visible(const RECT& lead, const RECT& cursor, int32_t pos, int32_t zoom, int32_t view) {
  if (zoom <= 0) return pos;
  // c is how far the lead's right edge overshoots the view; while it fits (c < 0), or while the
  // cursor's right edge is left of the middle, nothing moves.
  const int64_t lead_right = (int64_t{lead.right} - pos + 1) * zoom / 100 + 1;
  const int64_t c = lead_right - view;
  if (c < 0) return pos;
  const int64_t e = (int64_t{cursor.right} - pos + 1) * zoom / 100 + 1;
  const int64_t half = view / 2;
  if (e < half) return pos;
  const int64_t left = (int64_t{cursor.left} - pos) * zoom / 100;
  const int64_t width = e - left;
  // A narrow cursor moves just enough to reach the middle, a wide one at most to its left edge,
  // and neither more than the lead's overshoot. For example, view 200, zoom 100, lead right 249
  // and cursor 150..179 give c 51 and shift 52, so pos becomes 52.
  const int64_t shift = width < half ? std::min(c + 1, e - half + 1) : std::min(c + 1, left);
  const int64_t moved = shift * 100 / zoom;
  return moved != 0 ? static_cast<int32_t>(pos + moved) : pos;
}

int32_t scroll_step(int code, int32_t pos, int32_t h, int32_t max, int32_t thumb) {
  switch (code) {
    case kLineUp:
      // A line is a tenth of the client extent and a page eight tenths, both clamped to 0..max.
      // For example, h 300 gives steps of 30 and 240. kEndScroll falls to the default and keeps
      // pos.
      return std::max(pos - h / 10, 0);
    case kLineDown:
      return std::min(pos + h / 10, max);
    case kPageUp:
      return std::max(pos - 8 * h / 10, 0);
    case kPageDown:
      return std::min(pos + 8 * h / 10, max);
    case kTop:
      return 0;
    case kBottom:
      return max;
    case kThumbPosition:
    case kThumbTrack:
      return thumb;
    default:
      return pos;
  }
}

int32_t mouse_zoom_step(bool in, int32_t zoom, bool fits, bool* more) {
  *more = true;
  if (in) {
    // At 400 the zoom stays and the step reports no more.
    if (zoom < 400) ++zoom;
    if (zoom >= 400) *more = false;
    return zoom;
  }
  // For example, zoom 2 becomes 1 and stops. At 1, or once the image fits, the zoom is returned
  // unchanged with no more.
  if (zoom >= 2 && !fits) {
    --zoom;
    if (zoom < 2) *more = false;
    return zoom;
  }
  *more = false;
  return zoom;
}

bool image_fits(int32_t w, int32_t h, int32_t zoom, int32_t vw, int32_t vh) {
  // For example, an 800-pixel width at zoom 50 is 400, which fits any view at least 400 wide.
  const int64_t zw = int64_t{w} * zoom / 100;
  const int64_t zh = int64_t{h} * zoom / 100;
  return zw < int64_t{vw} + 1 && zh < int64_t{vh} + 1;
}

RECT popup_place(const RECT& editor, int32_t field_height, int32_t paint_zoom) {
  // The field's height on the screen is used for both extents, so the popup is at least as wide as
  // the editor and at least one pixel taller than it.
  const int64_t a = paint_zoom != 0 ? int64_t{field_height} * paint_zoom / 100 : field_height;
  const int64_t ew = int64_t{editor.right} - editor.left;
  const int64_t eh = int64_t{editor.bottom} - editor.top;
  const int64_t width = std::max(a, ew);
  const int64_t height = std::max(a, eh + 1);
  int64_t top = editor.top - height;
  // It goes above the editor when there is room, otherwise just below it. For example, editor (10,
  // 100, 210, 124) with a 40-pixel field at zoom 50 gives (10, 75, 210, 100).
  if (top < 0) top = editor.bottom;
  return RECT{editor.left, static_cast<int32_t>(top), static_cast<int32_t>(editor.left + width),
              static_cast<int32_t>(top + height)};
}

}  // namespace pictshow
