// The edge library's internal records: the work area of one sheet search,
// the state of one directional or row search, its result, and the helpers
// every search stage shares.
//
// All records live on the caller's stack; none is stored. Only the search
// state is copied out, byte for byte in its documented layout, into the
// error ring when a search fails (dump_state).
#pragma once
#include <cstddef>
#include <cstdint>

#include "Edge_Extract/src/rimfind.h"

namespace rimfind {

// Direction codes, read as degrees.
inline constexpr uint16_t kTop = 0x000;
inline constexpr uint16_t kRight = 0x090;
inline constexpr uint16_t kBottom = 0x180;
inline constexpr uint16_t kLeft = 0x270;

// Method word bits.
inline constexpr uint16_t kMethodEdge = 0x10;
inline constexpr uint16_t kMethodMark = 0x50;
inline constexpr uint16_t kMethodMarkBit = 0x40;
inline constexpr uint16_t kMethodDistance = 0x20;
inline constexpr uint16_t kMethodBeside = 0x80;

// Function numbers of the trace.
inline constexpr int kFnUpedg = 0x8401;
inline constexpr int kFnSheetSearch = 0x8402;
inline constexpr int kFnStripe = 0x8404;
inline constexpr int kFnDirSearch = 0x8405;
inline constexpr int kFnLredg = 0x8501;
inline constexpr int kFnRowControl = 0x8502;
inline constexpr int kFnRowSearch = 0x8503;

// Log points.
inline constexpr int kPointEntry = 0x00;
inline constexpr int kPointExit = 0x80;
inline constexpr int kPointSearch = 0x4F;
inline constexpr int kPointFound = 0xCF;

inline constexpr size_t kStateDumpSize = 1816;

// A caller's double truncated toward zero to 32 bits, as the processor's
// own conversion answers it: a value out of range, or not a number, gives
// 0x80000000 (whose low 8 and 16 bits are 0) instead of undefined behaviour.
inline int32_t trunc_i32(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// One mark candidate: box in window or page coordinates, score and label.
struct MARK_CAND {
  uint16_t x1, y1, x2, y2;
  uint16_t score;
  uint16_t label;
};

// The candidate list a state carries between the mark passes and the row
// search (1,300 bytes in the dump).
inline constexpr int kStateCandidates = 108;
struct CAND_LIST {
  uint16_t count;
  uint16_t reserved;
  MARK_CAND items[kStateCandidates];
};

// Fixed tuning values copied into every new state.
struct EDGE_TUNING {
  uint8_t cand_flag;            // 120: candidate flag of the mark search
  uint8_t side_verify_mode;     // 121: 0 = verify side edge points by columns
  uint8_t top_verify_rows;      // 122: rows above a top edge for its verification
  uint8_t side_verify_cols;     // 123: columns beside a side edge for its verification
  uint16_t backing_end_run;     // 124: white run that ends the backing on a side edge
  uint16_t band_black_need;     // 126: black count needed in a verification band
  uint16_t sheet_black_allow;   // 128: black count allowed on the sheet side
  uint8_t flags;                // 130: bit 0 the stricter band rule
  uint8_t flags2;               // 131
  uint16_t probe_move5;         // 132: probe move at the fifth try
  uint16_t stage[17];           // 134..166: mark and distance stage values
  uint16_t reserved168;         // 168
  uint16_t edge_pos;            // 170: edge position of the last edge-point search
  uint32_t scratch_size;        // 172: mark search scratch bytes (plus 16)
  float fill_ratio;             // 176
  float extent_share;           // 180
  double mm[14];                // 184..288
};
// Index of a stage value by its dump offset (134 + 2i).
constexpr int stage_at(int offset) { return (offset - 134) / 2; }
// Index of a millimetre value by its dump offset (184 + 8i).
constexpr int mm_at(int offset) { return (offset - 184) / 8; }

// Re-probe counters of the edge line fit.
struct REPROBE {
  uint16_t a, b;         // current span
  uint16_t g, g0;        // step, and the step before any narrowing
  uint16_t attempt;      // attempts since the last reset
  uint16_t step;         // step number k
  int16_t mid_offset;    // swing of the middle probe about the centre
  uint16_t narrow_turn;  // 0 narrows the start next, 1 the end
  uint16_t total;        // attempts in all
  uint16_t reserved;
};

// The state of one directional or row search.
struct EDGE_SRCH {
  uint16_t dump_zero;           // 0: 0 in a dump
  uint16_t dump_size;           // 2: 1,816 in a dump
  uint8_t* image;               // 4
  uint16_t span_from, span_to;  // 8, 10
  uint16_t mm1;                 // 12: 1 mm across the span
  uint16_t row;                 // 14: row of a row search
  uint16_t words_per_line;      // 16
  uint16_t width;               // 18
  uint16_t height;              // 20
  uint16_t margin_a;            // 22: searched side's margin, or the left margin
  uint16_t margin_b;            // 24: 0, or the right margin (row search)
  uint8_t sides;                // 26: bit 0 left, bit 1 right
  uint8_t method_bits;          // 27
  uint8_t mark_flag;            // 28: 0x80 in the mark method
  uint16_t mark_w, mark_h;      // 30, 32
  uint16_t dist_a, dist_b;      // 36, 38: mark-method distances, or the first mark (row search)
  uint16_t handed_on;           // 58
  uint16_t expected;            // 60
  uint16_t direction;           // 64
  uint16_t fail[7];             // 66..78: direction, probes and positions at a failure
  int16_t top_slope;            // 80
  uint16_t top_y;               // 82
  int16_t left_slope;           // 84
  uint16_t left_x;              // 86
  uint16_t found_lrdist;        // 88
  uint16_t width_dots;          // 90
  uint16_t reason;              // 92
  uint32_t final_status;        // 112
  EDGE_TUNING tuning;           // 120..295
  uint16_t saved_result[11];    // 298..318: result words 4,5,6,7,2,3,0,1,9,10,16
  uint16_t lower_point[2];      // 326, 328
  uint16_t box_a[4];            // 330..336: sides of the first mark's box
  uint16_t handed_back;         // 338
  uint16_t mark_h23;            // 340
  uint16_t tol_a;               // 342
  uint16_t tol_b;               // 344
  REPROBE reprobe;              // 362..380
  uint16_t row_result[8];       // 382..396: row search result words 9..16
  CAND_LIST cands;              // 426..1725
  uint8_t method_low;           // 1784
  uint16_t dpi_x, dpi_y;        // 1788, 1790
  uint16_t steps;               // 1792: 15 mm steps in the span, 8,192 under one
  uint16_t mm15;                // 1794
  uint16_t area_points[8];      // 1796..1810: the sheet area's four points
};

// The result of one search.
struct EDGE_RESULT {
  uint16_t position;        // 0
  uint16_t reserved1;
  int16_t slope;            // 2
  uint16_t reserved3;
  uint16_t p1x, p1y;        // 4, 5: first point (first mark's centre)
  uint16_t p2x, p2y;        // 6, 7: second point
  uint16_t first_found;     // 8: first position of a row search
  uint16_t left_x, left_row;   // 9, 10
  uint16_t left_corr;       // 11
  uint16_t right_x, right_row; // 12, 13
  uint16_t right_corr;      // 14
  uint16_t handed_on;       // 15
  uint16_t distance;        // 16
  uint16_t handed_back;     // 17
  uint16_t reserved18;
};

// One row of the direction table.
struct DIR_ROW {
  uint8_t mask;
  uint8_t reserved;
  uint16_t first_side, second_side;
  uint16_t first_dir, second_dir;
};

}  // namespace rimfind

// The work area of one sheet search.
struct EDGE_WORK {
  uint16_t stripe_switch;       // 0: 0 runs the backing-stripe removal
  uint16_t method;              // 2
  uint16_t line_bytes;          // 4
  uint16_t row_direction;       // 6
  uint16_t reserved8;           // 8
  uint16_t dpi_x, dpi_y;        // 10, 12
  uint16_t offset_x, offset_y;  // 14, 16: offsets passed to the row search
  uint16_t width, height;       // 18, 20
  uint16_t top_y;               // 22: becomes sy
  uint16_t left_x;              // 24: becomes sx
  int16_t top_slope;            // 26: becomes skew
  int16_t left_slope;           // 28
  uint16_t corner_x, corner_y;  // 30, 32
  uint16_t exp_lrdist;          // 34
  uint16_t found_lrdist;        // 36
  uint16_t exp_ubdist;          // 38
  uint16_t found_ubdist;        // 40
  uint16_t mark_w, mark_h;      // 42, 44
  uint16_t mark_x, mark_y;      // 46, 48
  uint16_t handed_on;           // 50
  uint16_t reserved52, reserved54;
  uint8_t* image;               // 64
  double mm_1;                  // 72
  double mm_inset;              // 80
  double mm_band;               // 88
  double mm_span;               // 96
  double mm_step;               // 104
  uint16_t top_disable, left_disable, right_disable, bottom_disable;  // 112..118
  rimfind::DIR_ROW directions[4];  // 120
  SHEET_AREA area;              // 160
  rimfind::EDGE_SRCH saved;     // 192: first search's state (mark method)
  rimfind::EDGE_RESULT saved_result;  // 2008
};
// A caller may hand Vesk_Edge_Main a work area of its own of 2,048 bytes.
static_assert(sizeof(EDGE_WORK) <= 2048);

namespace rimfind {

// --- state (edge_state.cpp) ---
// The fixed tuning values.
const EDGE_TUNING& tuning_table();
// Builds a state for direction `dir` (flag 1: directional search, 0: row search).
void build_state(const EDGE_WORK& work, uint16_t height, uint16_t method, uint16_t expected,
                 uint16_t dir, int directional, uint16_t span_from, uint16_t span_to,
                 EDGE_SRCH& state);
// Writes the state's dump image (1,816 bytes, documented offsets, little-endian).
void dump_state(const EDGE_SRCH& state, uint8_t (&out)[kStateDumpSize]);
// Records a failure with the state dump in the error ring; answers `code`.
uint32_t record_failure(int function, uint32_t code, int32_t value, EDGE_SRCH& state);
// Maps a failed search's internal code to its status code (before module bits).
uint32_t map_search_code(const EDGE_SRCH& state, uint32_t internal, bool row_search);

// --- directional search (edge_search.cpp) ---
uint32_t directional_search(EDGE_SRCH& state, EDGE_RESULT& result);
// Finds one edge point on probe line `p`; the position goes to tuning.edge_pos.
// Answers 0 or an internal code.
uint32_t find_edge_point(EDGE_SRCH& state, uint16_t dir, int p, int* position);
// Verifies a found point: column check for top/bottom, row check for sides.
uint32_t verify_edge_point(EDGE_SRCH& state, uint16_t dir, int p, int e);

// --- mark search (mark_search.cpp) ---
uint32_t mark_search(EDGE_SRCH& state, EDGE_RESULT& result);
// Parameter check of a mark pass; answers 0 or an internal code.
uint32_t check_mark_params(EDGE_SRCH& state);

// --- row search (row_search.cpp) ---
uint32_t row_search(EDGE_SRCH& state, EDGE_RESULT& result);

// --- sheet area (sheet_area.cpp) ---
// One run of the backing-stripe removal from row r0 in direction +1 or -1.
void remove_stripe(uint8_t* bits, uint16_t line_bytes, int r0, int direction, int top_row,
                   int last_row, uint16_t left_margin, uint16_t right_margin, uint16_t dpi_x);

}  // namespace rimfind
