// The steps of the sheet-edge search at save that stand on their own: the
// base marks shrunk to their ink and put in order, and the check that no
// frame crosses the sheet. DetectSheetEdges runs them in turn.
#pragma once
#include <cstdint>

#include "Sheetwright/SheetwrightView.h"

namespace sheetwright {

// Each mark rectangle (work-copy dots; the copy's bytes exchanged into
// words, as the labelling reads them) becomes the box of the largest black
// part inside it.
void RefineBaseMarks(const ImageControl& image, CRect marks[3]);
// The marks in the order they were found become top-left, top-right,
// bottom.
void OrderBaseMarks(CRect marks[3]);
// Whether every used reading area and positioning frame lies on the sheet
// whose corners and skew are given, under the frame-over check bits: 1, or
// 0 with the failed test's numbers in the error block.
int CheckFramesOnSheet(const CSheetwrightView& view, int16_t skew, int16_t sx, int16_t sy, int16_t right,
                       int16_t bottom);

}  // namespace sheetwright
