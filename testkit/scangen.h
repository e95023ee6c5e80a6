// Generated scans: a white sheet over a dark scanner backing, turned and
// shifted on the image, with printed marks and salt-and-pepper noise; and
// forms with printed base marks. The generator keeps the exact transform, so
// tests compare what a search finds with where things truly are.
//
//   testkit::ScanPlan plan;
//   plan.dpi_x = plan.dpi_y = 200;
//   plan.angle_deg = 0.7;                 // clockwise on the image
//   plan.corner_x_mm = 12;                // sheet's top-left corner
//   testkit::Scan scan = testkit::render_scan(plan);
//   scan.words.bits                       // word order, scan.words.stride bytes per line
//   scan.page_point(u_mm, v_mm)           // where a sheet point lands, in dots
#pragma once
#include <cstdint>
#include <vector>

#include "testkit/bitdraw.h"

namespace testkit {

// A printed rectangle in sheet millimetres (top-left corner, size). A
// border of 0 prints it solid, otherwise hollow with that line width.
struct ScanMark {
  double x_mm = 0, y_mm = 0, w_mm = 0, h_mm = 0;
  double border_mm = 0;
};

struct ScanPlan {
  int dpi_x = 200;
  int dpi_y = 200;
  double sheet_w_mm = 210;
  double sheet_h_mm = 297;
  double angle_deg = 0;        // positive turns the sheet clockwise (y grows downward)
  double corner_x_mm = 10;     // the sheet's top-left corner on the image
  double corner_y_mm = 10;
  double image_w_mm = 0;       // 0: the sheet's size plus twice the corner offset
  double image_h_mm = 0;
  bool backing = true;         // black around the sheet; false: white
  double noise = 0;            // share of dots flipped at random
  uint32_t seed = 1;
  std::vector<ScanMark> marks;
};

struct PointD {
  double x = 0, y = 0;
};

struct Scan {
  ScanPlan plan;
  Bitmap image;
  PackedImage words;  // word order, stride even
  // Where sheet point (u, v) in millimetres lands on the image, in dots.
  PointD page_point(double u_mm, double v_mm) const;
  // The sheet's top-left corner, width and height in dots.
  PointD corner() const { return page_point(0, 0); }
  double sheet_width_dots() const { return plan.sheet_w_mm * plan.dpi_x / 25.4; }
  double sheet_height_dots() const { return plan.sheet_h_mm * plan.dpi_y / 25.4; }
  // The top edge's drift in dots over the sheet's width.
  double drift_over_width() const;
};

Scan render_scan(const ScanPlan& plan);

// A form with base marks: two solid marks at the top, `gap_mm` apart
// (facing sides), and a third `lower_gap_mm` below the left one (none when
// 0), on a white page without backing. Marks are `mark_mm` square.
ScanPlan base_mark_form(int dpi, double angle_deg, double mark_mm, double gap_mm,
                        double lower_gap_mm);

}  // namespace testkit
