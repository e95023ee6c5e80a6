// Mark fields (internal): the library's own timing-mark and dot search.
//
// Index
//   geometry   OMR_GEOMETRY, omr_geometry (one row of omr_mark)
//   reader     omr_main, its answers kOmr*
//   control    omr_field (the driver's entry for kind 0x04)
//
// A mark field is a grid of printed cells, one column per position and up
// to 12 rows, with a row of printed timing marks under the grid (over it
// for layout 4), one mark per column. The cells themselves are printed in
// a drop-out colour and are not in the image: the reader finds the timing
// marks, places every cell from them, and measures the ink it finds there.
//
// Where a geometry row places things (millimetres, converted at the page's
// resolution; values 0, 3 and 5 and the row pitch vertically, the others
// horizontally):
//   value 0   timing mark height
//   value 1   timing mark width
//   value 2   cell width, centred on the cell's centre x
//   value 3   distance from the timing marks' centre line to the centre of
//             row 0, measured across the row (rows 1.. follow at the pitch)
//   value 4   half-height of the central band: the band runs value 4 above
//             and below the row's centre
//   value 5   depth of the strip in which the timing marks are searched,
//             from the field's bottom (layout 4: its top) edge
//   value 6   column pitch (two timing marks closer than this minus
//             parameter row 6 fail the search)
//   pitch     row pitch
// The cell band of a row runs parameter row 10 above and below the row's
// centre (half that when option bit 0 of the definition is set). Layouts
// 0-3 stack the rows upwards from the timing marks, layout 4 downwards.
// A cell's centre x is its timing mark's centre x moved by the definition's
// offset (dots at the page's x resolution): to the right in layouts 0 and 1,
// to the left in layouts 2 and 3, not at all in layout 4 (its cells are
// centred on the timing marks). Rows follow the skew the timing marks show.
#pragma once
#include <cstdint>

#include "Moji_Recog/src/fldfmt.h"

namespace glyphcore {

inline constexpr int kLogOmrControl = 0x8707;
inline constexpr int kLogOmrMain = 0x88D0;
inline constexpr int kLogOmrColumns = 0x88D5;

// Answers of the timing search.
inline constexpr uint32_t kOmrCloseMarks = 2049;
inline constexpr uint32_t kOmrFewMarks = 2050;
inline constexpr uint32_t kOmrBadHeight = 2051;
inline constexpr uint32_t kOmrBadWidth = 2052;
// More rows than a grid holds.
inline constexpr uint32_t kOmrTooManyRows = 0x80079001;
inline constexpr int kOmrRowLimit = 12;
inline constexpr int kOmrCandidateLimit = 90;

// Cell values of the dot search.
inline constexpr uint8_t kCellMarked = 1;
inline constexpr uint8_t kCellDoubtful = 8;
inline constexpr uint8_t kCellEmpty = 64;

// One row of omr_mark, in millimetres.
struct OMR_GEOMETRY {
  double timing_height = 0;  // value 0
  double timing_width = 0;   // value 1
  double cell_width = 0;     // value 2
  double first_row = 0;      // value 3
  double band_half = 0;      // value 4
  double search_depth = 0;   // value 5
  double column_pitch = 0;   // value 6
  double row_pitch = 0;
};
// The row of a layout (high nibble 0-4; others read row 0) from the current
// omr_mark table.
OMR_GEOMETRY omr_geometry(int layout_row);

// What the reader gives back beside the CCBs, for tests and dumps.
struct OMR_TRACE {
  uint32_t timing = 0;      // answer of the timing search (0 found)
  int marks = 0;            // timing marks accepted
  double mark_x[136] = {};  // their centres
  double mark_y[136] = {};
  uint8_t cells[136][12] = {};  // cell values per column and row
};

// Reads the mark field whose CCBs start at `ccbs` (`columns` of them) on
// the current image of `image`, between rows `top` and `bottom` and columns
// `left` and `right` (inclusive). Answers 0, or 0x80079001 for more than 12
// rows (recorded). A field whose timing marks are not found gets every
// column rejected and answers 0.
uint32_t omr_main(CCB* ccbs, const MARKDEF& def, const IMGDESC& image, int columns, int top,
                  int bottom, int left, int right, OMR_TRACE* trace = nullptr);

// The driver's mark control: reads a kind 0x04 field whose CCBs are built.
// 0, or the field's status code.
uint32_t omr_field(FLDFMT* field, const IMGDESC& image, int top, int bottom, int left, int right);

}  // namespace glyphcore
