// Forms with known rule lines, for tests of line extraction.
//
//   testkit::FormCanvas c(120.0, 90.0, 200);            // millimetres, dpi
//   c.grid(10, 10, {15, 15, 15, 15}, {8, 8, 8}, 3);     // 4 x 3 cells, 3 px lines
//   c.dashed_hline(10, 60, 50, 2);
//   c.bar(10, 60, 35, 4);                               // a 4 mm bar: no line
//   c.text_blobs(10, 72, 12, seed);
//   c.halftone(80, 55, 25, 20, 8);                      // ordered dither, 8/16 black
//   const auto& truth = c.lines();                      // what should be found
//
// The image is 1 bit per pixel in byte order (1 = black, leftmost pixel in
// the high bit), rows padded to whole 32-bit words. Positions are given in
// millimetres from the top-left corner and converted at the canvas's
// resolution; every line records its centre line in pixels, end to end.
//
// Where a line ends on a crossing stroke (a grid line meeting a border line,
// or two border lines at a corner), the pixels of its last stretch are the
// crossing stroke's pixels as well, so the image cannot tell where inside
// that stroke the line stops. Such an end records how far the stroke reaches
// inward from it: the true end is anywhere in that stretch.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "testkit/bitdraw.h"

namespace testkit {

struct FormLine {
  int x1, y1, x2, y2;  // centre line, inclusive ends; vertical lines top to bottom
  int thickness;
  int kind;            // 0 vertical, 1 horizontal
  bool dashed;
  // Pixels inward from the first (second) end that lie inside a crossing
  // stroke; 0 for a free end.
  int start_inside = 0;
  int end_inside = 0;
  // Drawn as separate pieces that lie end to end (the tops and bottoms of a
  // row of character boxes): one line once the pieces are connected.
  bool pieces = false;
};

// A rectangle in pixels, inclusive.
struct FormBox {
  int x1, y1, x2, y2;
};

class FormCanvas {
 public:
  FormCanvas(double width_mm, double height_mm, int dpi);

  int dpi() const { return dpi_; }
  int width() const { return width_; }
  int height() const { return height_; }
  size_t stride() const { return stride_; }
  uint8_t* bits() { return bits_.data(); }
  const std::vector<uint8_t>& data() const { return bits_; }
  const std::vector<FormLine>& lines() const { return lines_; }
  const std::vector<FormBox>& bars() const { return bars_; }
  const std::vector<FormBox>& blobs() const { return blobs_; }
  const std::vector<FormBox>& halftones() const { return halftones_; }

  int px(double mm) const;  // millimetres to pixels, rounded

  // Black rectangle in pixels, inclusive and clipped.
  void fill(int x1, int y1, int x2, int y2);
  bool get(int x, int y) const;

  // Solid lines from (x, y) over `length` mm, `thickness` px thick, the
  // position being the top (left) edge of the stroke.
  void hline(double x_mm, double y_mm, double length_mm, int thickness);
  void vline(double x_mm, double y_mm, double length_mm, int thickness);
  // Dashed lines: dashes of `dash_mm` with gaps of `gap_mm`, ending on a dash.
  // The default pattern is fine enough that every 16-pixel strip holds two
  // dashes even at 400 dpi (two gaps and a dash span at most 15 pixels),
  // which the dotted-line test needs: a strip that holds a single dash is
  // not dotted, and the line breaks there.
  void dashed_hline(double x_mm, double y_mm, double length_mm, int thickness,
                    double dash_mm = 0.3, double gap_mm = 0.25);
  void dashed_vline(double x_mm, double y_mm, double length_mm, int thickness,
                    double dash_mm = 0.3, double gap_mm = 0.25);
  // A table: column widths and row heights in mm, every line running the
  // whole width or height, `thickness` px thick; every end lies inside the
  // border line it meets. `corner_gap` px > 0 breaks the table: every line
  // stops that many pixels short of the border lines it meets, so no two
  // lines touch at the border and every end is free.
  void grid(double x_mm, double y_mm, std::initializer_list<double> cols,
            std::initializer_list<double> rows, int thickness, int corner_gap = 0);
  // The cells of the last grid, as centre-line boxes in pixels.
  const std::vector<FormBox>& last_grid_cells() const { return cells_; }
  // A filled bar; too thick to be a line.
  void bar(double x_mm, double y_mm, double width_mm, double height_mm);
  // A row of `count` character-sized blobs of short strokes and dots.
  void text_blobs(double x_mm, double y_mm, int count, uint32_t seed);
  // An ordered-dither (4 x 4 Bayer) patch of `level`/16 black, its corners
  // snapped outward to whole 8 x 8 cells.
  void halftone(double x_mm, double y_mm, double width_mm, double height_mm, int level);
  // A closed right triangle: an upright left side, a level base and a
  // diagonal between their far ends.
  void right_triangle(double x_mm, double y_mm, double leg_mm, int thickness);
  // A row of `count` character boxes, `w_mm` x `h_mm`, `gap_mm` apart: the
  // tops and the bottoms are recorded as one line each (pieces), the sides
  // one line each.
  void box_row(double x_mm, double y_mm, int count, double w_mm, double h_mm, double gap_mm, int thickness);
  // Text in IPA Gothic at `points`, its top-left corner at the position
  // (blobs: the box of its ink).
  void caption(double x_mm, double y_mm, const std::u32string& text, double points);
  // ORs a bitmap in at pixel (x, y), clipped to `clip` (inclusive).
  void blit(const Bitmap& b, int x, int y, const FormBox& clip);
  // A stroke `thickness` px wide between two pixel points; not a rule line.
  void stroke(int x0, int y0, int x1, int y1, int thickness);

  // Writes a PBM (P4) file for a person to look at.
  bool write_pbm(const std::string& path) const;

 private:
  int dpi_;
  int width_;
  int height_;
  size_t stride_;
  std::vector<uint8_t> bits_;
  std::vector<FormLine> lines_;
  std::vector<FormBox> bars_;
  std::vector<FormBox> blobs_;
  std::vector<FormBox> halftones_;
  std::vector<FormBox> cells_;
};

// The sample page of the extraction tests: two solid grids (3 px and 2 px),
// a dashed horizontal and a dashed vertical line, a 4 mm bar, a row of text
// blobs and a halftone patch, on 120 x 90 mm.
FormCanvas sample_form(int dpi, uint32_t seed = 1);

// A full A4 page (210 x 297 mm) of tables, dashed lines, text and halftone.
FormCanvas a4_form(int dpi, uint32_t seed = 1);

// A field of a form as the definition editor hands it to the matcher:
// pixels, inclusive, and the kind byte (1 handwritten, 5 printed, 2 mark,
// 3 image, 8 form ID, 4 ignore area, 6 and 7 operator windows; bit 7 a
// flag on top of the kind).
struct FormField {
  FormBox box;
  int kind;
};

// An A4 application form: a shaded title band with its title, captions in
// IPA Gothic, two tables with caption cells, a row of character boxes, an ID
// box, dashed lines, a solid bar, a signature box and three base marks, with
// its true line list (canvas.lines()) and its field list.
struct AppForm {
  FormCanvas canvas;
  std::vector<FormField> fields;
  std::vector<FormBox> marks;  // the three base marks
};
// With `guides`, some reading fields carry printed guides: 年, 月 and 日 in
// the date of birth, 円 at the right end of every amount and a dotted guide
// line in the name.
AppForm application_form(int dpi, bool guides = false);

// An A4 form of printed text only, for positioning without rule lines: a
// title, a circled character, a stamp of solid shapes, captions with blank
// reading areas beside them (kinds 1, 2 and 5; some end in a printed guide
// character such as 円 or 様), short paragraphs and an ignore area (kind 4)
// over a block of notes. No rule line, box or halftone. Variants add three
// solid base marks in three corners (marks: top-left, top-right,
// bottom-left, 5 mm square), or three isolated printed discs registered as
// operator mark windows (kind 7; marks: the discs' boxes). Filled in with
// fill_application_form.
enum class TextFormVariant { plain, base_marks, discs };
AppForm text_form(int dpi, TextFormVariant variant = TextFormVariant::plain);

// The form filled in from `seed`: handwriting-like characters from the
// field drawer in every reading field, ticks in the mark fields, a scribble
// in the image field and a few strokes that run across rule lines.
// `strokes`, when given, receives the strokes that run across rule lines as
// their end points (x1, y1)-(x2, y2), each drawn `stroke_px` wide.
FormCanvas fill_application_form(const AppForm& form, uint32_t seed, std::vector<FormBox>* strokes = nullptr);
// The width of those strokes on a form of `dpi`.
int fill_stroke_px(int dpi);

}  // namespace testkit
