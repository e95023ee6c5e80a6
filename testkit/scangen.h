// Generated scans: a white sheet over a dark scanner backing, turned,
// magnified and shifted on the image, with printed marks, the content of a
// filled form and salt-and-pepper noise; and forms with printed base marks.
// The generator keeps the exact transform, so tests compare what a search
// finds with where things truly are.
//
//   testkit::ScanPlan plan;
//   plan.dpi_x = plan.dpi_y = 200;
//   plan.angle_deg = 0.7;                 // clockwise on the image
//   plan.corner_x_mm = 12;                // sheet's top-left corner
//   testkit::Scan scan = testkit::render_scan(plan);
//   scan.words.bits                       // word order, scan.words.stride bytes per line
//   scan.page_point(u_mm, v_mm)           // where a sheet point lands, in dots
//
// A plan can carry the sheet's content, a byte-order bitmap at its own
// resolution (set_content, from a FormCanvas): each page dot takes the
// content pixel under its centre. scan.form_pixel_point(x, y) answers where
// content pixel (x, y) lands; scan.bytes is the page in byte order.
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
  double mag_x = 1.0;          // magnification across the sheet, before the turn
  double mag_y = 1.0;          // magnification down the sheet
  double corner_x_mm = 10;     // the sheet's top-left corner on the image
  double corner_y_mm = 10;
  double image_w_mm = 0;       // 0: the sheet's size plus twice the corner offset
  double image_h_mm = 0;
  bool backing = true;         // black around the sheet; false: white
  double noise = 0;            // share of dots flipped at random
  uint32_t seed = 1;
  std::vector<ScanMark> marks;
  // The sheet's content in byte order (empty: a blank sheet) and its
  // resolution; the content's top-left pixel is the sheet's corner.
  PackedImage content;
  int content_dpi_x = 0;
  int content_dpi_y = 0;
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
  // Where the centre of content pixel (x, y) lands, in page dots (the dot
  // whose centre is there; the identity plan answers (x, y)).
  PointD form_pixel_point(double x, double y) const;
  PackedImage bytes;  // the page in byte order, rows of whole 32-bit words
};

Scan render_scan(const ScanPlan& plan);

// Makes `plan` a scan of `content` (byte order, `stride` bytes a row) at
// `dpi`: the sheet is the content's size, on a white page of the same size
// with the corner at 0 unless the plan says otherwise afterwards.
void set_content(ScanPlan& plan, const uint8_t* bits, size_t stride, int width, int height, int dpi);

// A form with base marks: two solid marks at the top, `gap_mm` apart
// (facing sides), and a third `lower_gap_mm` below the left one (none when
// 0), on a white page without backing. Marks are `mark_mm` square.
ScanPlan base_mark_form(int dpi, double angle_deg, double mark_mm, double gap_mm,
                        double lower_gap_mm);

}  // namespace testkit
