// The image view's arithmetic without Qt.
#include <vector>

#include <gtest/gtest.h>

#include "OCX/ImgView/imgview_model.h"

namespace pictshow {
namespace {

TEST(ImgViewModel, FitZoomStretchesEachAxis) {
  struct Case {
    int cw, ch, vw, vh;
    Zoom want;
  };
  const Case cases[] = {
      {800, 600, 400, 600, {50, 100}},
      {800, 600, 1600, 300, {200, 50}},
      {3, 7, 10, 10, {333, 142}},
      {0, 600, 400, 600, {77, 88}},  // a non-positive extent keeps the zoom
      {800, 600, 400, -1, {77, 88}},
  };
  for (const Case& c : cases) {
    const Zoom z = fit_zoom(c.cw, c.ch, c.vw, c.vh, Zoom{77, 88});
    EXPECT_EQ(z.x, c.want.x);
    EXPECT_EQ(z.y, c.want.y);
  }
}

TEST(ImgViewModel, ScreenRectAndHitTestAgree) {
  const RECT field{100, 200, 300, 260};
  // At 100 % with no scrolling the frame's right edge pixel is R.
  RECT s = screen_rect(field, 0, 0, Zoom{100, 100});
  EXPECT_EQ(s.left, 100);
  EXPECT_EQ(s.right - 1, 301);
  s = screen_rect(field, 10, 20, Zoom{50, 50});
  EXPECT_EQ(s.left, 45);
  EXPECT_EQ(s.top, 90);
  EXPECT_EQ(s.right, 146);
  const std::vector<RECT> frames = {field, {400, 100, 500, 140}, {-2, -2, -2, -2}, {0, 0, 1000, 1000}};
  struct Case {
    POINT p;
    int hit;
  };
  const Case cases[] = {{{300, 260}, 0}, {{301, 260}, -1}, {{400, 140}, 1}, {{5, 5}, -1}};
  for (const Case& c : cases) EXPECT_EQ(hit_frame(frames, c.p), c.hit) << c.p.x << "," << c.p.y;
  const POINT p = image_point(150, 31, 10, 20, Zoom{50, 50});
  EXPECT_EQ(p.x, 310);
  EXPECT_EQ(p.y, 82);
}

TEST(ImgViewModel, PaintArea) {
  const RECT bounds{0, 0, 200, 100};
  const RECT field{100, 200, 300, 260};
  RECT a = paint_area(true, false, bounds, 40, 20, 0, 0, field, Zoom{50, 50});
  EXPECT_EQ(a.left, 20);
  EXPECT_EQ(a.top, 10);
  EXPECT_EQ(a.right, 220);  // the whole view is filled at any zoom
  EXPECT_EQ(a.bottom, 110);
  a = paint_area(true, true, bounds, 0, 0, 800, 600, field, Zoom{25, 16});
  EXPECT_EQ(a.right, 200);
  EXPECT_EQ(a.bottom, 96);
  a = paint_area(false, false, bounds, 0, 0, 0, 0, field, Zoom{200, 200});
  EXPECT_EQ(a.left, 200);
  EXPECT_EQ(a.right, 602);
}

TEST(ImgViewModel, ScrollIntoView) {
  struct Case {
    int lo, hi, pos, zoom, view, want;
  };
  const Case cases[] = {
      {50, 80, 0, 100, 200, 0},      // inside: no change
      {250, 280, 0, 100, 200, 83},   // right of the view: right edge at the right edge
      {10, 40, 100, 100, 200, 10},   // left of the view: left edge at the left edge
      {0, 500, 100, 100, 200, 100},  // over both edges: stays
      {250, 280, 0, 200, 200, 182},  // zoomed
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scroll_into_view(c.lo, c.hi, c.pos, c.zoom, c.view), c.want) << c.lo << " " << c.pos;
  }
}

TEST(ImgViewModel, ScrollSteps) {
  struct Case {
    int code, pos, want;
  };
  const Case cases[] = {
      {kLineUp, 5, 0},      {kLineDown, 0, 10},   {kPageUp, 100, 20},   {kPageDown, 100, 150},
      {kTop, 77, 0},        {kBottom, 7, 150},    {kThumbTrack, 3, 42}, {kEndScroll, 9, 9},
      {kLineDown, 145, 150},
  };
  for (const Case& c : cases) EXPECT_EQ(scroll_step(c.code, c.pos, 100, 150, 42), c.want) << c.code;
}

TEST(ImgViewModel, MouseZoomStopsAtItsLimits) {
  bool more = true;
  EXPECT_EQ(mouse_zoom_step(true, 399, false, &more), 400);
  EXPECT_FALSE(more);
  EXPECT_EQ(mouse_zoom_step(true, 100, false, &more), 101);
  EXPECT_TRUE(more);
  EXPECT_EQ(mouse_zoom_step(false, 2, false, &more), 1);
  EXPECT_FALSE(more);
  EXPECT_EQ(mouse_zoom_step(false, 50, true, &more), 50);  // fits: no step
  EXPECT_FALSE(more);
  EXPECT_TRUE(image_fits(800, 600, 50, 400, 300));
  EXPECT_FALSE(image_fits(800, 600, 51, 400, 300));
}

TEST(ImgViewModel, PopupPlacement) {
  struct Case {
    RECT editor;
    int field_height, zoom;
    RECT want;
  };
  const Case cases[] = {
      // Above the editor, as high as the zoomed field.
      {{10, 200, 110, 230}, 60, 100, {10, 140, 110, 200}},
      // Not enough room above: below the editor.
      {{10, 20, 110, 50}, 60, 100, {10, 50, 110, 110}},
      // Narrow editor: the field height gives the width; zoom 0 is unscaled.
      {{10, 200, 30, 210}, 40, 0, {10, 160, 50, 200}},
      {{10, 300, 30, 310}, 40, 200, {10, 220, 90, 300}},
  };
  for (const Case& c : cases) {
    const RECT r = popup_place(c.editor, c.field_height, c.zoom);
    EXPECT_EQ(r.left, c.want.left);
    EXPECT_EQ(r.top, c.want.top);
    EXPECT_EQ(r.right, c.want.right);
    EXPECT_EQ(r.bottom, c.want.bottom);
  }
}

TEST(ImgViewModel, KeepsTheCursorVisibleAgainstTheLead) {
  // The lead runs 50 zoomed pixels past a 200-pixel view; the cursor sits
  // right of the middle: the position moves right by what the cursor allows.
  const RECT lead{0, 0, 249, 10};
  const RECT cursor{150, 0, 179, 10};
  EXPECT_EQ(keep_cursor_visible(lead, cursor, 0, 100, 200), 52);
  const RECT left_cursor{10, 0, 30, 10};
  EXPECT_EQ(keep_cursor_visible(lead, left_cursor, 0, 100, 200), 0);
}

}  // namespace
}  // namespace pictshow
