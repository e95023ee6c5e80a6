// Form sheets as a test prints and fills them: each reading rectangle as a
// printed frame with its caption, filled with printed text at the
// rectangle's pitch, handwriting-style digits or a ticked mark box, and the
// ground truth of every rectangle. The blank sheet comes with it, so that a
// test can find the blank's edges on it and record each mark box's blank
// share as a saved form does.
//
//   testkit::SheetField f;
//   f.x_mm = 30; f.y_mm = 40; f.w_mm = 50.8; f.h_mm = 6; f.columns = 20;
//   f.caption = U"口座番号"; f.text = U"0123";
//   testkit::FilledSheet s = testkit::fill_sheet({f}, 210, 297, 240);
//   testkit::ScanPlan plan;  testkit::set_content(plan, s.filled, 240);
//   s.truth[0].text;  s.truth[0].ink[2];  s.truth[0].box;
//
// Sheet pixels are counted from the sheet's top-left corner at the given
// resolution; a rectangle's box is its reading rectangle rounded to whole
// pixels, and its frame lies just outside it, so nothing printed reaches
// into a character field. A mark rectangle is the box itself: its border
// is printed inside it, as the editor's check boxes are. Deterministic for
// the fields and seed. Throws std::runtime_error for a character a font
// does not have.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/bitdraw.h"
#include "testkit/fielddraw.h"
#include "testkit/glyph.h"
#include "testkit/scangen.h"

namespace testkit {

enum class FieldFill {
  Printed,      // `text` in `font`, one character per position
  Handwritten,  // `text` (digits) from the handwriting generator, one per position
  Mark,         // a mark box with an optional printed label and a tick
};

enum class Tick {
  None,    // left as printed
  Check,   // a check stroke
  Filled,  // the box filled
  Circle,  // a ring round the label
  Dot,     // a faint dot at the centre (`dot_radius` pixels)
};

struct SheetField {
  double x_mm = 0, y_mm = 0, w_mm = 0, h_mm = 0;  // the reading rectangle on the sheet
  std::u32string caption;      // printed just above the frame in IPA Gothic; empty: none
  double caption_points = 7;
  FieldFill fill = FieldFill::Printed;
  int columns = 1;             // positions; the pitch is the width over this
  std::u32string text;         // from the first position; U' ' leaves a position empty
  Font font = Font::OcrB;      // printed text; half-width katakana in `kana_font`
  Font kana_font = Font::IpaGothic;
  double points = 10;
  std::u32string label;        // a mark box's printed label (IPA Gothic)
  Tick tick = Tick::None;
  int dot_radius = 2;
  double frame_mm = 0.25;      // line width of the frame (or the mark box's border); 0: none
};

struct FieldTruth {
  InkBox box;                  // the reading rectangle in sheet pixels
  std::u32string text;         // the characters drawn, in order, without empty positions
  std::vector<int> cells;      // each character's position, from 0
  std::vector<InkBox> ink;     // each character's ink in sheet pixels
  bool marked = false;         // a mark box ticked by a check, fill or circle
  uint32_t blank_permille = 0; // a mark box's black share on the blank sheet, per mille
};

struct FilledSheet {
  int dpi = 0;
  Bitmap blank;   // frames, captions and labels
  Bitmap filled;  // the blank with its filling
  std::vector<FieldTruth> truth;  // one per field, in the fields' order
};

FilledSheet fill_sheet(const std::vector<SheetField>& fields, double width_mm, double height_mm, int dpi,
                       uint32_t seed = 1);

// The plan's sheet content set to `sheet` at `dpi` (the sheet's size in
// millimetres follows from its pixels).
void set_sheet_content(ScanPlan& plan, const Bitmap& sheet, int dpi);

}  // namespace testkit
