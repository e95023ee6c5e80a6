/*
 * Draws a test mark sheet: a row of timing marks and a grid of cells whose marks are each drawn
 * first into a small window bitmap and then copied onto an unturned sheet, after which the whole
 * sheet is turned by the skew to give the page. Millimetre geometry becomes pixels through px at
 * the spec's dpi. One mt19937 seeded from the spec feeds every random choice, so cells are drawn
 * column by column, row by row, and that order fixes the result for a seed. The windows are
 * returned unturned, along with the page and the field's turned corners.
 */
#include "testkit/marksheet.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace testkit {
namespace {

// Rounds to the nearest pixel: 1.6 mm at 240 dpi is 1.6 * 240 / 25.4 = 15.12, giving 15.
int px(double mm, int dpi) { return static_cast<int>(std::lround(mm * dpi / 25.4)); }

// A stroke of the given thickness from (x0, y0) to (x1, y1), in pixels.
void stroke(Bitmap& b, double x0, double y0, double x1, double y1, double thick) {
  const double len = std::hypot(x1 - x0, y1 - y0);
  // Two discs per pixel of length keep neighbouring discs overlapping, so the line has no holes; a
  // zero-length stroke still stamps its one point (twice).
  const int steps = std::max(1, static_cast<int>(len * 2));
  const double r = thick / 2;
  for (int i = 0; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps;
    const double cx = x0 + (x1 - x0) * t, cy = y0 + (y1 - y0) * t;
    // Each step scans the disc's bounding square; the 0.25 slack in the distance test lets a
    // stroke thinner than a pixel still mark the pixels within half a pixel of its centre line.
    for (int y = static_cast<int>(std::floor(cy - r)); y <= static_cast<int>(std::ceil(cy + r)); ++y)
      for (int x = static_cast<int>(std::floor(cx - r)); x <= static_cast<int>(std::ceil(cx + r)); ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r + 0.25 && b.in(x, y)) b.set(x, y);
  }
}

// Draws one mark into a window whose centre is the cell's centre.
void draw_mark(Bitmap& w, MarkStyle style, int dpi, double cell_width, std::mt19937& rng) {
  // Centre of the window in pixel coordinates: a 31-wide window has its centre at 15.0, its middle
  // pixel.
  const double cx = (w.width() - 1) / 2.0, cy = (w.height() - 1) / 2.0;
  const double mm = dpi / 25.4;
  // Half of 75 % of the cell width, at least one pixel: a 1.6 mm cell at 240 dpi gives 1.6 * 0.75
  // * 9.45 / 2 = 5.67.
  const double hw = std::max(1.0, cell_width * 0.75 * mm / 2);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  // With a chance below 1 the box draws one random number per pixel, so a Fill60 cell moves the
  // generator on for every later cell.
  auto box = [&](double half_w, double half_h, double chance) {
    for (int y = static_cast<int>(std::lround(cy - half_h)); y <= static_cast<int>(std::lround(cy + half_h)); ++y)
      for (int x = static_cast<int>(std::lround(cx - half_w)); x <= static_cast<int>(std::lround(cx + half_w)); ++x)
        if (w.in(x, y) && (chance >= 1.0 || u(rng) < chance)) w.set(x, y);
  };
  switch (style) {
    case MarkStyle::None:
      break;
    case MarkStyle::Solid:
      // Solid spans 1.8 mm above and below the centre, 3.6 mm in all.
      box(hw, 1.8 * mm, 1.0);
      break;
    case MarkStyle::Fill60:
      box(hw, 1.8 * mm, 0.6);
      break;
    case MarkStyle::Scribble: {
      // The zigzag runs from 1.7 mm above the centre downward in 0.35 mm drops, swapping sides
      // each stroke; the min clamps the last stroke to the bottom edge.
      double y = cy - 1.7 * mm;
      bool left = true;
      while (y < cy + 1.7 * mm) {
        const double ny = std::min(y + 0.35 * mm, cy + 1.7 * mm);
        stroke(w, left ? cx - hw : cx + hw, y, left ? cx + hw : cx - hw, ny, 0.25 * mm);
        left = !left;
        y = ny;
      }
      break;
    }
    case MarkStyle::Tick:
      // The two strokes meet 0.2 mm left of centre and 1.6 mm below it; the long arm ends 1.8 mm
      // above.
      stroke(w, cx - hw, cy + 0.2 * mm, cx - 0.2 * mm, cy + 1.6 * mm, 0.4 * mm);
      stroke(w, cx - 0.2 * mm, cy + 1.6 * mm, cx + hw, cy - 1.8 * mm, 0.4 * mm);
      break;
    case MarkStyle::Stroke15:
      box(hw, 0.75 * mm, 1.0);
      break;
    case MarkStyle::Dot: {
      const double r = 0.3 * mm;
      // The scan box is one pixel larger than the radius on each side; truncation toward zero is
      // enough because the window centre is never negative.
      for (int y = static_cast<int>(cy - r - 1); y <= static_cast<int>(cy + r + 1); ++y)
        for (int x = static_cast<int>(cx - r - 1); x <= static_cast<int>(cx + r + 1); ++x)
          if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r && w.in(x, y)) w.set(x, y);
      break;
    }
    case MarkStyle::Smudge:
      // Twelve specks at random in the Solid area, each with a 50 % chance of a right-hand
      // neighbour, so 12 to 24 pixels at most.
      for (int i = 0; i < 12; ++i) {
        const int x = static_cast<int>(cx + (u(rng) * 2 - 1) * hw);
        const int y = static_cast<int>(cy + (u(rng) * 2 - 1) * 1.8 * mm);
        if (w.in(x, y)) w.set(x, y);
        if (u(rng) < 0.5 && w.in(x + 1, y)) w.set(x + 1, y);
      }
      break;
  }
}

}  // namespace

// Any value outside the listed styles falls through to "?".
const char* mark_style_name(MarkStyle s) {
  switch (s) {
    case MarkStyle::None: return "none";
    case MarkStyle::Solid: return "solid";
    case MarkStyle::Fill60: return "fill60";
    case MarkStyle::Scribble: return "scribble";
    case MarkStyle::Tick: return "tick";
    case MarkStyle::Stroke15: return "stroke1.5";
    case MarkStyle::Dot: return "dot";
    case MarkStyle::Smudge: return "smudge";
  }
  return "?";
}

MarkSheet draw_mark_sheet(const MarkSheetSpec& s) {
  const MarkSheetGeometry& g = s.geometry;
  const int dpi = s.dpi;
  std::mt19937 rng(s.seed);
  MarkSheet out;
  // The | 1 makes the window odd so it has a middle pixel: 1.6 + 1.6 mm at 240 dpi is 30 px,
  // giving 31.
  out.cell_window = px(g.cell_width + 1.6, dpi) | 1;
  // 5.2 mm at 240 dpi is 49.1 px, which rounds to 49 and is already odd.
  out.band_window = px(5.2, dpi) | 1;

  // The field on an unturned sheet, in millimetres: the timing row along
  // one long edge, the rows stacked away from it.
  const double side = std::max(g.timing_width, g.cell_width + 2 * std::fabs(g.cell_offset));
  const double width_mm = 2 * s.margin + (s.columns - 1) * g.column_pitch + side;
  const double grid_mm = g.first_row + (s.rows - 1) * g.row_pitch + 2.6;
  const double height_mm = s.margin + g.timing_height / 2 + grid_mm + s.margin;
  const double pad = 4.0;  // white around the field on the page
  const int sw = px(width_mm + 2 * pad, dpi), sh = px(height_mm + 2 * pad, dpi);
  Bitmap sheet(sw, sh);
  const double x_first = pad + s.margin + side / 2;
  // With rows_down the timing row sits near the top and rows run downward; otherwise it sits near
  // the bottom and rows run up, as dir shows.
  const double timing_y =
      g.rows_down ? pad + s.margin + g.timing_height / 2 : pad + height_mm - s.margin - g.timing_height / 2;
  const double dir = g.rows_down ? 1.0 : -1.0;
  for (int i = 0; i < s.columns; ++i) {
    const double tx = x_first + i * g.column_pitch;
    if (s.timing) {
      // The - 1 makes the inclusive rectangle cover exactly the rounded span, so neighbouring
      // marks do not gain an extra column.
      const int x0 = px(tx - g.timing_width / 2, dpi), x1 = px(tx + g.timing_width / 2, dpi) - 1;
      const int y0 = px(timing_y - g.timing_height / 2, dpi), y1 = px(timing_y + g.timing_height / 2, dpi) - 1;
      sheet.fill_rect(x0, y0, x1, y1);
    }
    std::vector<Bitmap> column;
    for (int j = 0; j < s.rows; ++j) {
      Bitmap w(out.cell_window, out.band_window);
      MarkStyle style = MarkStyle::None;
      // A column or row missing from marks is None, and its empty window is still kept.
      if (static_cast<size_t>(i) < s.marks.size() && static_cast<size_t>(j) < s.marks[i].size())
        style = s.marks[i][j];
      draw_mark(w, style, dpi, g.cell_width, rng);
      const double cx = tx + g.cell_offset;
      const double cy = timing_y + dir * (g.first_row + j * g.row_pitch);
      // Because the window is odd, cell_window / 2 is its middle pixel, which lands on the cell
      // centre's pixel.
      const int ox = px(cx, dpi) - out.cell_window / 2, oy = px(cy, dpi) - out.band_window / 2;
      for (int y = 0; y < w.height(); ++y)
        for (int x = 0; x < w.width(); ++x)
          if (w.get(x, y) && sheet.in(ox + x, oy + y)) sheet.set(ox + x, oy + y);
      column.push_back(std::move(w));
    }
    out.cells.push_back(std::move(column));
  }

  // The page: the sheet turned about its centre (nearest pixel).
  const CentreTurn turn_page(sw, sh, s.skew_degrees);
  // Only the sheet is turned; the cell windows stay as drawn.
  out.page = turn_page.page_of(sheet);
  auto turn = [&](double xmm, double ymm) {
    MarkSheet::Point p;
    turn_page.place(xmm * dpi / 25.4, ymm * dpi / 25.4, p.x, p.y);
    return p;
  };
  // The corners exclude the pad, in the order top-left, bottom-left, top-right, bottom-right.
  out.corners[0] = turn(pad, pad);
  out.corners[1] = turn(pad, pad + height_mm);
  out.corners[2] = turn(pad + width_mm, pad);
  out.corners[3] = turn(pad + width_mm, pad + height_mm);
  return out;
}

}  // namespace testkit
