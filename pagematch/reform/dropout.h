// The dropout passes of a match: the blank form's printing erased from the
// matched page, where the fields are read.
//
//   select_area_lines ... resolve_line_conflicts   pass 1: each dictionary
//                                                  line of an area paired with
//                                                  a line found on the page
//                                                  (linecorr.cpp)
//   trim_thick_runs, lines_to_canvas, erase_lines   the paired lines erased
//   trace_unmatched_lines and its steps             pass 2: lines that found
//                                                  no partner traced run by
//                                                  run (linetrace.cpp)
//   erase_halfres_pass and its steps                the rest of the printing
//                                                  inside the reading fields,
//                                                  at half resolution
//                                                  (halfres.cpp)
//   run_dropout_passes                              the areas, the mask merge
//                                                  and the last pass
//
// Line sets and canvases own C-heap blocks (free_line_set, canvas_free).
#pragma once
#include <cstdint>
#include <vector>

#include "pagematch/reform/frameline.h"
#include "pagematch/reform/mkstage.h"
#include "pagematch/reform/posmesh.h"
#include "pagematch/reform/runs.h"
#include "pagematch/trw.h"

// A set of frame lines with the cross-sections of each direction. The
// dictionary's table is a view of the same shape into the restored block.
struct LINE_SET {
  FRAME_LINE* lines = nullptr;
  int32_t count = 0;
  LINE_RUN* vruns = nullptr;  // cross-sections of the vertical lines (rows)
  int32_t vcount = 0;
  LINE_RUN* hruns = nullptr;  // cross-sections of the horizontal lines (columns)
  int32_t hcount = 0;
};

// A cut-out of the page with 32 blank pixels on every side, and the page
// position of its top-left pixel (ox + 32 is a multiple of 8). Once its
// lines are erased it is the erase mask of its area: 1 keeps a pixel.
struct CANVAS {
  TRW_IMAGE img{};
  int32_t ox = 0;
  int32_t oy = 0;
};

// The working form of a line.
struct SEGMENT {
  int16_t mx, my;          // halved sums of the end points
  int16_t x1, y1, x2, y2;  // possibly clipped
  int16_t dir;             // 0 vertical, 1 horizontal
  int16_t len;             // truncated Euclidean length
  int16_t ux1, uy1, ux2, uy2;  // the ends before clipping
};

// The two best page lines of a dictionary line (-1: none).
struct CAND_PAIR {
  int32_t best = -1;
  int32_t second = -1;
};

// One traced cross-section, in page coordinates.
struct TRACED_RUN {
  int16_t lo, hi;  // across
  int16_t pos;     // along
  int16_t mid;     // predicted midpoint across
  uint16_t flags;  // TRACE_* and the dictionary run's bits 14-15
};
enum : uint16_t { TRACE_NOTFOUND = 1, TRACE_OUTSIDE = 2 };

// What the tracing of one area reads.
struct TRACE_REC {
  int32_t margin;    // across search margin
  int32_t window;    // along
  int32_t least;     // least extent along
  int32_t zure_max;  // greatest midpoint offset
  int32_t fs[3];     // width tolerances
  FRAME_PRM frame;
};

// The limits of the half-resolution pass.
struct LIMIT_BLOCK {
  int32_t repair;  // carried as computed; the widening rules take none
  int32_t attack;
  int32_t extend;
};

// A candidate run of a traced cross-section: across extent and the side
// flags (0x8000 its high side touches the window, 0xC000 its low side).
struct RUN_CAND {
  int16_t lo, hi;
  uint16_t flags;
};

// Internal codes of the correspondence.
enum : int32_t { kCorrOk = 0, kCorrNoMemory = -10, kCorrInternal = -4, kCorrOffPage = -5, kCorrBadArg = -7 };
inline constexpr uint32_t TRW_WARN_NOLINES = 0xA00025A0u;  // area off the page or no lines there

namespace trw {

void free_line_set(LINE_SET* set);
void canvas_free(CANVAS* canvas);

// The dictionary's frame-line table as a line set over the restored block
// (empty when it has none). 0, or 0xE0002402 when a record is not
// consistent with its run list (negative count or first run, runs past the
// list, a direction other than 0 and 1): nothing is read outside the block.
uint32_t dict_line_table(TRW_DICT* dict, LINE_SET* out);

// ---- pass 1 (linecorr.cpp) ------------------------------------------------

uint32_t select_area_lines(const LINE_SET* dict, LINE_SET* out, const TRW_RECT& area, bool all);
int32_t clip_line_to_area(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2, int32_t dir, const TRW_RECT& area);
TRW_POINT mesh_map_point(const MESH_NODE* nodes, int32_t cols, int32_t rows, int32_t x, int32_t y);
void mesh_map_area(const MESH_NODE* nodes, int32_t cols, int32_t rows, const TRW_RECT& area, TRW_POINT corners[4]);
int32_t cut_page_area(const TRW_IMAGE* page, const TRW_POINT corners[4], const TRW_PARAM* param, LINE_SET* lines,
                      CANVAS* canvas);
SEGMENT make_segment(const FRAME_LINE& l);
void clip_segments_to_corners(SEGMENT* segs, int32_t n, const TRW_POINT c[4]);
// 0 with the scales, -1 (scales 0) for an area of no width or height.
int32_t area_scales(const TRW_RECT& area, const TRW_POINT c[4], double* sx, double* sy);
int32_t find_line_candidates(const MESH_NODE* nodes, int32_t cols, int32_t rows, const SEGMENT* dsegs, int32_t nd,
                             const SEGMENT* psegs, int32_t np, const CANVAS& canvas, double sx, double sy,
                             uint32_t xdpi, const TRW_PARAM* param, CAND_PAIR* out);
// The weighted distance of a predicted midpoint from a page segment's.
int32_t line_distance(int32_t dir, int32_t px, int32_t py, const SEGMENT& s);
int32_t resolve_line_conflicts(CAND_PAIR* cand, int32_t nd, const SEGMENT* dsegs, const TRW_POINT* pred,
                               const SEGMENT* psegs, int32_t np, const TRW_PARAM* param);
int32_t extractor_code_map(uint32_t status);
uint32_t correspond_code_map(int32_t code);
uint32_t line_correspond(const TRW_MESH& mesh, LINE_SET* area_lines, const TRW_IMAGE* page, const TRW_RECT& area,
                         LINE_SET* page_lines, const TRW_PARAM* param, CANVAS* canvas);

// ---- erasing lines (lineers.cpp) -------------------------------------------

void trim_thick_runs(const LINE_SET* dict, LINE_SET* page, const TRW_MESH& mesh, const TRW_PARAM* param);
void lines_to_canvas(LINE_SET* set, int32_t ox, int32_t oy);
uint32_t erase_matched_lines(TRW_IMAGE* canvas, const LINE_SET* set, const int32_t erase[6], const HOKAN_PRM* hokan,
                             bool all);
uint32_t erase_lines(CANVAS* canvas, const LINE_SET* set, const TRW_PARAM* param);

// ---- pass 2 (linetrace.cpp) ------------------------------------------------

// The page point of a full-resolution form point (bilinear in the cell), or
// false when its cell is outside the mesh.
bool mesh_map_point_bilinear(const TRW_MESH& mesh, int32_t scale, int32_t x, int32_t y, TRW_POINT* out);
// Window (x1, y1, x2, y2 in canvas coordinates); 1 usable, 0 not.
int32_t run_search_window(TRW_RECT* win, const TRACED_RUN& run, const TRACE_REC& rec, int32_t end_mode,
                          const CANVAS& canvas, bool vertical);
// The candidates of a window, across in canvas coordinates.
std::vector<RUN_CAND> find_run_candidates(const TRW_IMAGE* canvas, const TRW_RECT& win, bool vertical,
                                          const FRAME_PRM& prm);
int32_t pick_run_candidate(std::vector<RUN_CAND>& cands, int32_t elo, int32_t ehi, int32_t zure_max,
                           const TRACED_RUN* prev);
uint32_t trace_dict_line(std::vector<TRACED_RUN>* out, const FRAME_LINE& line, const LINE_SET* area_lines,
                         const CANVAS& canvas, TRACE_REC* rec, const TRW_MESH& mesh);
uint32_t add_traced_segment(LINE_SET* set, int32_t* vcap, int32_t* hcap, int32_t* lcap, const TRACED_RUN* runs,
                            int32_t k, bool vertical);
// Replaces *page_lines (freed first) by the traced lines of the area's
// unpaired dictionary lines, in page coordinates, each with mark 1.
uint32_t trace_unmatched_lines(const TRW_MESH& mesh, const LINE_SET* area_lines, LINE_SET* page_lines,
                               const CANVAS& canvas, const TRW_PARAM* param);

// ---- the half-resolution pass (halfres.cpp) ---------------------------------

// Entry b of the bit-doubling table: every bit of b doubled, stored so that
// its first byte in memory covers the high four bits of b.
extern const uint16_t kBitDouble[256];
bool map_run_piece(const TRW_MESH& mesh, int32_t x1, int32_t x2, int32_t y, TRW_POINT out[2]);
bool map_run_piece_fine(const TRW_MESH& mesh, int32_t x1, int32_t x2, int32_t y, TRW_POINT out[2]);
uint32_t grow_mask_columns(TRW_IMAGE* mask, const TRW_IMAGE* page, int32_t ox, int32_t oy, const LIMIT_BLOCK& lim);
uint32_t halfres_erase_area(const TRW_IMAGE* content, const TRW_IMAGE* page, const TRW_MESH& mesh,
                            const TRW_RECT& area, const LIMIT_BLOCK& lim, TRW_IMAGE* acc);
uint32_t halfres_erase(const TRW_IMAGE* content, TRW_IMAGE* page, const TRW_MESH& mesh, const TRW_RECT* areas,
                       int32_t count, const TRW_PARAM* param);
// Writes the half-size image back into the full-size one: each half pixel
// doubled, ANDed into two rows.
void halfres_write_back(TRW_IMAGE* full, const TRW_IMAGE* half);
uint32_t erase_halfres_pass(TRW_IMAGE* dropout, const TRW_MESH& mesh, const TRW_RECT* areas, int32_t count,
                            const TRW_PARAM* param);

// ---- the driver (posmesh.cpp) ----------------------------------------------

// ANDs the inner part of an erase mask into the dropout image, clipped.
void mask_merge(TRW_IMAGE* dropout, const CANVAS& mask);
// The field-region rectangles of the dictionary, or one whole-form area
// when it has none or `fld_allers` is set.
std::vector<TRW_RECT> dropout_areas(TRW_DICT* dict, const TRW_PARAM* param);
// Steps 6 and 7 of the match's mesh: the areas' lines, then the
// half-resolution pass, on the dropout image in place. 0 or a stamped code.
uint32_t run_dropout_passes(TRW_DICT* dict, const TRW_MESH& mesh, const TRW_IMAGE* page, TRW_IMAGE* dropout,
                            const TRW_PARAM* param);

}  // namespace trw
