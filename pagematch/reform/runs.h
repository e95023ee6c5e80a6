// Runs of black pixels: row runs over a rectangle, their grouping into
// 8-connected components (run_label), column runs, and the small run-list
// operations the reference-mark stages, the canonicaliser, the fine
// positioning and the feature pass share.
//
// Blocks handed out here come from the C heap; the caller frees each with
// free(). Records that point at each other hold indexes (-1: none).
#pragma once
#include <cstdint>

#include "pagematch/trw.h"

namespace trw {

// One run. Row run: a first x, b last x, c the row. Column run: a first y,
// b last y, c the column. link: the run's node after labelling.
struct RUN {
  int16_t a;
  int16_t b;
  int16_t c;
  uint32_t link;
};

// A row (or column) table entry: its first run and how many follow.
struct RUN_ROW {
  RUN* first;
  int32_t count;
};

// A node of a component chain, one per row run.
struct LABEL_NODE {
  int32_t prev;  // previous node of the chain, -1 at the head
  int32_t next;  // next node, -1 at the tail
  int32_t run;   // index of the run in the store's run buffer
};

// One 8-connected component.
struct LABEL {
  int16_t min_x;
  int16_t min_y;
  int16_t max_x;
  int16_t max_y;
  uint32_t count;  // black pixels
  int32_t head;    // first node of its chain
};

// What run_label leaves for the caller: the runs, the row table over the
// rectangle's rows and the nodes. Each block is freed with free().
struct RUN_STORE {
  RUN* runs;
  RUN_ROW* rows;
  LABEL_NODE* nodes;
};

// The rectangle to work on. Null or all zeros: the whole image (-1 without
// an image). Otherwise clamped into the image: 1 when anything was clamped,
// 0 when not, -1 when it is empty after clamping.
int32_t rect_normalise(TRW_RECT* out, const TRW_RECT* rect, const TRW_IMAGE* img);

// Raises the capacity of a run buffer by `step` (512 when below 1), keeping
// its contents. -1 when it cannot grow (the old block stays).
int32_t run_buffer_grow(RUN** buffer, int32_t* capacity, int32_t step);

// Appends the runs of one row (`row` the row's first byte) between x0 and
// x1 (clipped there), each with c = y. 0 or 0xC0000008.
uint32_t span_runs(const uint8_t* row, int32_t x0, int32_t x1, int32_t y, RUN** buffer, int32_t* count,
                   int32_t* capacity);

// The row runs of every row of the normalised rectangle, with a row table of
// one entry per row (plus one spare). 0, 0xE0002402 (bad rectangle) or
// 0xC0000008; on failure the outputs are null and 0.
uint32_t rows_to_runs(const TRW_IMAGE* img, const TRW_RECT* rect, RUN_ROW** table, RUN** runs,
                      int32_t* count);

// Labels the 8-connected components of the rectangle. Outputs are zeroed on
// entry. 0, 0xE0002402 or 0xC0000008 (everything freed, outputs zero).
uint32_t run_label(const TRW_IMAGE* img, const TRW_RECT* rect, LABEL** components, int32_t* count,
                   RUN_STORE* store);
// Frees what run_label handed out.
void run_label_free(LABEL* components, RUN_STORE* store);

// {min x, min y, max x, max y} of the runs of a row table; -1 when no row
// has runs.
int32_t rowtable_bbox(int32_t box[4], const RUN_ROW* rows, int32_t row_count);

// Column runs for columns x0..x1 from a row table (x0 < 0: the rows'
// bounding box), grouped by column, each column top to bottom. The column
// table has one entry per column. 0 or 0xC0000008 (outputs null, 0).
uint32_t runs_to_columns(const RUN_ROW* rows, int32_t row_count, int32_t x0, int32_t x1, RUN_ROW** columns,
                         RUN** column_runs, int32_t* count);

// qsort order of runs_sort_rows: by c, then by a.
int run_cmp_yx(const void* l, const void* r);
// Sorts runs by (y, x) and builds a row table over y from the first run's
// row to the last's (rows without runs get empty entries). 0, or -1 when
// count < 1 or memory runs out.
int32_t runs_sort_rows(RUN_ROW** table, int32_t* row_count, RUN* runs, int32_t count);

// Merges runs (sorted by a) that overlap the previous kept one.
void runs_union(RUN* runs, int32_t* count);
// Merges a run into the previous kept one when the gap between them is at
// most `gap`.
void runs_close_gaps(RUN* runs, int32_t* count, int32_t gap);

// Column runs of every column of an image, one byte-wide band of 8 columns
// at a time: `columns` receives 8 entries per band ((width + 7) / 8 bands;
// columns past the width stay empty), `area` the runs. 0, or 0xC0000008 when
// `capacity` runs are not enough.
uint32_t band_column_runs(const uint8_t* bits, int32_t width, int32_t height, int32_t bytes, RUN_ROW* columns,
                          RUN* area, int32_t capacity);

// ---- run matching and edge-coded column strips -----------------------------
//
// The half-resolution erase pass widens the runs of the form's predicted
// printing so that they cover the page's own ink, and works on 32-pixel-wide
// column strips coded as top-edge and bottom-edge words (most significant bit
// = leftmost pixel of the strip).

// For every run of `a` (sorted by start), the widening (l, r) by which it
// best covers the runs of `b` (sorted by start) that lie within `reach`, with
// l + r at most `budget`: l in bits 0-7 and r in bits 8-15 of its link word
// (signed bytes). A reach above 127 counts as 127.
void runs_widen(RUN* a, int32_t na, const RUN* b, int32_t nb, int32_t reach, int32_t budget);
// a -= l, b += r for every run whose widening is not zero.
void runs_apply_widen(RUN* runs, int32_t* count);
// Sets pixels a..b of a row of 32-bit words (most significant bit first),
// clipped to 0..width - 1.
void run_to_bits(uint8_t* row, int32_t width, const RUN& run);
// The edge words of the strip at byte x / 8 of rows y..y + h - 1: top[i]
// black with white above, bottom[i] black with white below (outside the
// strip counts as white). 1 when any edge bit was found, else 0.
int32_t strip_edges(const TRW_IMAGE* img, int32_t x, int32_t y, int32_t h, uint32_t* top, uint32_t* bottom);
// Writes h rows of the strip rebuilt from its edge words.
void strip_from_edges(TRW_IMAGE* img, int32_t x, int32_t y, int32_t h, const uint32_t* top, const uint32_t* bottom);
// Appends the runs of strip column k (0 leftmost) as column runs (a, b the
// rows plus `oy`, c = ox + k), the buffer growing by 512 records. 0 or
// 0xC0000008.
uint32_t edges_to_runs(const uint32_t* top, const uint32_t* bottom, int32_t h, int32_t k, int32_t ox, int32_t oy,
                       RUN** buffer, int32_t* count, int32_t* capacity);
// Marks the runs (rows a..b, relative to the strip) in column k of the edge
// words.
void runs_to_edges(uint32_t* top, uint32_t* bottom, int32_t h, int32_t k, const RUN* runs, int32_t count);

}  // namespace trw
