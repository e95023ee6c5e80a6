// The image view's arithmetic, in plain C++: zoom and fit, scroll ranges
// and steps, the engine's paint area, frame rectangles on the screen, hit
// tests, scrolling a rectangle into view, keeping the cursor visible, the
// mouse zoom step and the popup placement. The widget (CImgView) only
// feeds these the window's sizes and positions.
//
// Image rectangles are Win32 RECTs in image pixels with all four edges
// inclusive; screen rectangles are right and bottom exclusive.
#pragma once
#include <cstdint>
#include <vector>

#include "OCX/RRLIB/RcgResult.h"

namespace pictshow {

// The three kinds of view (`ImageAttr`).
enum ViewKind : int { kWholePage = 0, kField = 1, kPopup = 2 };

struct Zoom {
  int32_t x = 100;
  int32_t y = 100;
};

// A rectangle whose four edges are all `v` ((-1,...) whole image from
// RRMan, (-2,...) none).
constexpr RECT rect_of(int32_t v) { return RECT{v, v, v, v}; }
inline bool same_rect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The fitted zoom: view extent × 100 / content extent per axis (integer
// division, the axes independent). `current` stays when any extent is not
// positive.
Zoom fit_zoom(int32_t content_w, int32_t content_h, int32_t view_w, int32_t view_h, Zoom current);

// The content a view shows: the whole image's natural size, or the field
// rectangle's width and height (+1 each); negative sizes count as 0.
void content_size(bool whole, int32_t image_w, int32_t image_h, const RECT& field, int32_t* w, int32_t* h);

// The scroll page for a view extent at a zoom: view × 100 / zoom.
int32_t scroll_page(int32_t view, int32_t zoom);

// The part of the zoomed image that fills `bounds` (screen pixels) with
// scroll positions (sx, sy) in image pixels:
//   whole image, fixed zoom: from (sx, sy) × zoom / 100, as wide and high as
//     the bounds;
//   whole image fitted: (sx, sy, W + sx + 1, H + sy + 1) × zoom / 100;
//   a field: (field.left + sx, field.top + sy, field.right + sx + 1,
//     field.bottom + sy + 1) × zoom / 100.
// Left and top scale as zoom × v / 100, right and bottom as v × zoom / 100.
RECT paint_area(bool whole, bool fitted, const RECT& bounds, int32_t sx, int32_t sy, int32_t image_w,
                int32_t image_h, const RECT& field, Zoom zoom);

// An image rectangle on the screen with origin (ox, oy) at the zoom:
// ((L - ox) × zx / 100, (T - oy) × zy / 100, (R - ox + 1) × zx / 100 + 1,
// (B - oy + 1) × zy / 100 + 1), right and bottom exclusive.
RECT screen_rect(const RECT& r, int32_t ox, int32_t oy, Zoom zoom);

// The image point under client point (x, y): (x × 100 / zx + ox, y × 100 /
// zy + oy).
POINT image_point(int32_t x, int32_t y, int32_t ox, int32_t oy, Zoom zoom);

// The first frame that holds `p`, ends included; -1 when none. The list
// ends at the first entry whose right or bottom is not above 0.
int hit_frame(const std::vector<RECT>& frames, POINT p);

// One axis of scrolling a rectangle (lo..hi inclusive, image pixels) into a
// view of extent `view` at position `pos`; the new position.
int32_t scroll_into_view(int32_t lo, int32_t hi, int32_t pos, int32_t zoom, int32_t view);

// Keeps the cursor visible against the lead, horizontally: the new position.
int32_t keep_cursor_visible(const RECT& lead, const RECT& cursor, int32_t pos, int32_t zoom, int32_t view);

// Scroll codes, as the scroll bar messages give them.
enum ScrollCode : int {
  kLineUp = 0,
  kLineDown = 1,
  kPageUp = 2,
  kPageDown = 3,
  kThumbPosition = 4,
  kThumbTrack = 5,
  kTop = 6,
  kBottom = 7,
  kEndScroll = 8,
};
// The new position of one scroll bar after `code` with client extent `h`
// and range 0..max; `thumb` for the thumb codes. Other codes keep `pos`.
int32_t scroll_step(int code, int32_t pos, int32_t h, int32_t max, int32_t thumb);

// One step of the mouse zoom from `zoom`: in adds 1 up to 400; out takes 1
// while the zoom is at least 2 and the image does not fit. `*more` is false
// when a limit ends the zoom after this step.
int32_t mouse_zoom_step(bool in, int32_t zoom, bool fits, bool* more);

// Does an image of w × h at `zoom` fit a view of vw × vh: both extents
// smaller than the view's plus one.
bool image_fits(int32_t w, int32_t h, int32_t zoom, int32_t vw, int32_t vh);

// The popup's place in the parent's client coordinates beside the editor's
// rectangle (right and bottom exclusive) for a field of `field_height`
// image pixels at `paint_zoom` (0: unscaled).
RECT popup_place(const RECT& editor, int32_t field_height, int32_t paint_zoom);

}  // namespace pictshow
