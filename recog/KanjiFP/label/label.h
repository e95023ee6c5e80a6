// Connected-component labelling of a field's covering rectangle: the
// 8-connected components of a window of a packed 1-bit page image (word
// order), a 16-bit label image of the window and a box per component.
//
// Index
//   records   HKANJI_LABEL, HKANJI_LABELREQ
//   labelling freeknj_label
#pragma once
#include <cstddef>
#include <cstdint>

// One component. During labelling `number` links to an equivalent smaller
// label (0 for a root); in the final table record k - 1 holds label k and
// its number k. Line extraction sets the number to 0 to drop a label. The
// box is inclusive; labelling writes page pixels, the control then makes it
// relative to the covering rectangle.
struct HKANJI_LABEL {
  uint16_t number;
  uint16_t x0, y0, x1, y1;
};

struct HKANJI_LABELREQ {
  const uint8_t* image;    // page image, word order (bit 15 of each LE word leftmost)
  uint32_t row_words;      // row length of the page image in 16-bit words
  uint16_t* labels;        // label image, width x height cells, or null
  uint8_t* scratch;        // two rows of labels
  size_t scratch_size;
  uint16_t left, top, width, height;  // window, page pixels
  uint16_t maximum;        // highest label number (the control gives 65,535)
  HKANJI_LABEL* table;     // at least `maximum` records
};

extern "C" {
// Labels the window: the number n of components (0 without black pixels),
// numbered 1 .. n by first appearance in raster order, every cell of the
// label image holding its component's number (0 white), and records 1 .. n
// with their boxes. When the numbers run out, labelling ends early: the
// rest of the window stays unlabelled and the result is `maximum`. -1, with
// nothing written, when the scratch is smaller than 4 bytes per column of
// the window extended left to a multiple of 16 pixels.
int freeknj_label(const HKANJI_LABELREQ* request);
}
