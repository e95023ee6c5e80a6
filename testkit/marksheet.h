// Mark sheets for tests: a grid of mark cells located by a row of timing
// marks, drawn at a resolution and turned by a small skew.
//
//   testkit::MarkSheetSpec s;  s.geometry = ...;  s.columns = 10;  s.rows = 5;
//   s.marks = {{MarkStyle::Solid, MarkStyle::None, ...}, ...};   // [column][row]
//   testkit::MarkSheet sheet = testkit::draw_mark_sheet(s);
//
// The cells themselves are printed in a drop-out colour, so only the timing
// marks and the marks drawn in the cells reach the image. Each cell's ink is
// also kept on its own, unturned and centred on the cell, so that a test can
// work out from what was drawn what the cell must read as. The geometry is
// the caller's: the drawer knows nothing of the reader.
#pragma once
#include <cstdint>
#include <vector>

#include "testkit/bitdraw.h"

namespace testkit {

// Millimetres.
struct MarkSheetGeometry {
  double timing_height = 3.3;
  double timing_width = 0.8;
  double cell_width = 1.6;
  double first_row = 6.35;    // timing centre line to row 0's centre
  double column_pitch = 4.0;
  double row_pitch = 6.35;
  double cell_offset = 0.0;   // cell centre x minus timing centre x
  bool rows_down = false;     // timing row above the grid
};

enum class MarkStyle : uint8_t {
  None,
  Solid,     // a filled box 3.6 mm high
  Fill60,    // the same box, 60 % of its pixels
  Scribble,  // a zigzag of near-level strokes down the cell
  Tick,      // a check mark 3.4 mm high
  Stroke15,  // a level stroke 1.5 mm high across the row's centre
  Dot,       // a dot 0.6 mm across
  Smudge,    // a dozen specks of one or two pixels
};
inline constexpr MarkStyle kMarkStyles[] = {MarkStyle::None,     MarkStyle::Solid, MarkStyle::Fill60,
                                            MarkStyle::Scribble, MarkStyle::Tick,  MarkStyle::Stroke15,
                                            MarkStyle::Dot,      MarkStyle::Smudge};
const char* mark_style_name(MarkStyle s);

struct MarkSheetSpec {
  MarkSheetGeometry geometry;
  int columns = 4;
  int rows = 4;
  int dpi = 240;
  double skew_degrees = 0.0;  // turns the page counter-clockwise
  uint32_t seed = 1;
  bool timing = true;         // false: a sheet without timing marks
  double margin = 1.2;        // white around the grid and the timing row (mm)
  std::vector<std::vector<MarkStyle>> marks;  // [column][row]; missing: None
};

struct MarkSheet {
  Bitmap page;
  struct Point {
    int x = 0, y = 0;
  };
  // The field's corners on the page: top-left, bottom-left, top-right,
  // bottom-right.
  Point corners[4];
  // What was drawn in each cell, [column][row]: a window `cell_window`
  // pixels wide and `band_window` high centred on the cell's centre.
  std::vector<std::vector<Bitmap>> cells;
  int cell_window = 0;
  int band_window = 0;
};

MarkSheet draw_mark_sheet(const MarkSheetSpec& spec);

}  // namespace testkit
