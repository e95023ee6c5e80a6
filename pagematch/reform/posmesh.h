// The positioning mesh of a match: from the point pairs of the matching
// strategy to a node every 8 half-resolution form pixels that holds the
// node's page position, and the decision whether the form is accepted.
//
//   refpt_thin, make_trig, remap_by_triangles,      seeding from the pairs
//   remap_fill_triangle, remap_triangle_affine,
//   remap_global_fit, refpt_cmp_x                   (triangles.cpp)
//   measure_node, edge_pair_offset, edge_peak_offset,
//   propagate_node, coarse_mesh_search              node search (meshsearch.cpp)
//   zure_correct, mesh_block_repair and its passes  repair (meshrepair.cpp)
//   make_posmesh, refine_posmesh, fit_posmesh,
//   global_fit_init, affine_fit_pairs/points,
//   pairs_skew_sine, untangle_mesh,
//   reset_search_radii, mesh_accept                 the driver (posmesh.cpp)
//
// The mesh is the restored dictionary's coarse map. A match works on its own
// copy of the nodes (TRW_MESH) and writes only the node positions back into
// the dictionary block, so the edge flags there stay as the dictionary was
// made, whichever pages were matched on it before.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pagematch/almatch/linematch.h"
#include "pagematch/trw.h"

// One mesh node (8 bytes, the coarse map entry's layout).
struct MESH_NODE {
  int16_t x;       // page x at half resolution
  int16_t y;       // page y at half resolution
  int8_t xlevel;   // 0 measured here, 3 next to a measurement, 6 farther, 8 not placed
  int8_t ylevel;
  uint16_t flags;  // MESH_* below
};
static_assert(sizeof(MESH_NODE) == 8);

enum : uint16_t {
  MESH_YFIXED = 0x0001,
  MESH_XFIXED = 0x0002,
  MESH_SEARCHED = 0x0004,
  MESH_YSET = 0x0020,
  MESH_XSET = 0x0040,
  MESH_PLACED = 0x0080,
  MESH_BOTTOM = 0x0100,  // bottom edges of a horizontal line in the window
  MESH_TOP = 0x0200,
  MESH_RIGHT = 0x0400,   // right edges of a vertical line
  MESH_LEFT = 0x0800,
  MESH_OUTSIDE = 0x4000,
  MESH_FREE = 0x8000,    // no window: always smoothed, never counted
};
inline constexpr uint16_t MESH_HEDGES = MESH_TOP | MESH_BOTTOM;
inline constexpr uint16_t MESH_VEDGES = MESH_LEFT | MESH_RIGHT;

// A match's working mesh: node (c, r) stands for half-resolution form
// position (8c, 8r).
struct TRW_MESH {
  int32_t cols = 0;
  int32_t rows = 0;
  MESH_NODE* nodes = nullptr;  // rows x cols, row by row
  TRW_IMAGE ref{};             // the form reduced by 2 (node windows)
  TRW_IMAGE content{};         // the line-free form reduced by 2

  MESH_NODE& at(int32_t c, int32_t r) const { return nodes[static_cast<size_t>(r) * cols + c]; }
};

// The global fit of one match (104 bytes): the estimate of remap_global_fit
// (sx, sy, theta), then the affine map from form to page over all pairs:
// page x = m0 x + m1 y + tx, page y = m2 x + m3 y + ty.
struct GLOBAL_FIT {
  double est[8];
  double m[4];
  int32_t tx;
  int32_t ty;
};
static_assert(sizeof(GLOBAL_FIT) == 104);

// The half-resolution page with the global fit beside it.
struct MESH_WORK {
  TRW_IMAGE page{};
  GLOBAL_FIT fit{};
};

// Triangulation records (1-based arrays; entry 0 unused).
struct TRIG_POINT {
  int32_t x, y;
};
struct TRIG_EDGE {
  int32_t a, b;  // start and end point
  int32_t pos;   // third vertex on the positive side, 0 while open
  int32_t neg;   // on the negative side; 0 open; -1 outside the hull
};
struct TRIG_TRI {
  int32_t e[3];  // signed edge indexes (negative: walked backwards)
  int32_t v[3];  // vertices a, b, p; p on the positive side of a -> b
};

// The mesh parameters a match reads (from its private parameter copy).
struct MESH_PRM {
  double srate_min, srtru_min, misrate_max;
  int16_t reach[2];  // denpan_size
  int16_t zure[3];   // zure_hosei, words 1 and 2 halved
};

namespace trw {

// ---- seeding (triangles.cpp) ----------------------------------------------

// qsort order of pairs by page x.
int refpt_cmp_x(const void* p, const void* q);
// Thins pairs 1..*count so that no two page points lie within `limit` of
// each other on both axes (of two, the one farther from the centroid
// stays). 0, or -1 when *count < 1.
int32_t refpt_thin(PTPAIR* pairs, int32_t* count, int32_t limit);
// Triangulates points 1..n. 0 with *tris (1..*ntri) and *edges (1..*nedge)
// allocated with new[] (the caller deletes both); 0xE0002441 for n < 3;
// 0xE0002402 for collinear points ("Wrong Data Sequence" traced) or points
// that do not make a triangulation; 0xC0000008.
uint32_t make_trig(const TRIG_POINT* pts, int32_t n, TRIG_TRI** tris, int32_t* ntri, TRIG_EDGE** edges,
                   int32_t* nedge);
// Affine map of a triangle from its form side to its page side: 0 with
// coef (page x = ua + c0 dx + c1 dy, page y = va + c2 dx + c3 dy) and the
// pair of vertex a, or -1 when the triangle is flat, turned over or
// mirrors an axis.
int32_t remap_triangle_affine(const TRIG_TRI& tri, const PTPAIR* pairs, double coef[4], PTPAIR* p0);
// Places the nodes inside the triangle's form outline. 0, or 0xC0000008 for
// an outline over more than 1024 mesh rows.
uint32_t remap_fill_triangle(TRW_MESH* mesh, const TRIG_TRI& tri, const PTPAIR* pairs);
// Seeds the mesh from the triangulated pairs 1..n. 0 or a make_trig code.
uint32_t remap_by_triangles(TRW_MESH* mesh, const PTPAIR* pairs, int32_t n);
// (sx, sy, theta) of pairs 1..n. 0; 0xE0002402 ("Invalid points" traced,
// out = 1, 1, 0) when the fit refuses the points; 0xC0000008.
uint32_t remap_global_fit(const PTPAIR* pairs, int32_t n, double out[3]);

// The least-squares fit of X = a (x - c y) + tx, Y = b (c x + y) + ty to n
// samples (x, y, X, Y). 0, or -1 with the defaults (1, 1, 0, offset 0) for
// n <= 2 or a singular system.
int32_t fit_affine_lsq(const int32_t (*samples)[4], int32_t n, double* a, double* b, double* c, int32_t offset[2]);

// ---- node search (meshsearch.cpp) ------------------------------------------

// Results of measure_node.
enum : int32_t { MEASURE_Y = 1, MEASURE_X = 2, MEASURE_INSIDE = 4 };
int32_t measure_node(MESH_NODE* node, const TRW_IMAGE* page, int32_t c, int32_t r, const TRW_IMAGE* ref,
                     int32_t* dx, int32_t* dy);
// axis 0 y, 1 x. 1 with *offset, 0 without.
int32_t edge_pair_offset(const uint32_t w1[32], int32_t n1, const uint32_t w2[32], int32_t n2,
                         const TRW_IMAGE* page, int32_t x0, int32_t y0, int32_t r, int32_t* offset, int32_t axis);
// Searches one window: 1 found, 0 nothing, -1 ambiguous.
int32_t edge_peak_offset(const uint32_t win[32], int32_t n, const TRW_IMAGE* page, int32_t x0, int32_t y0,
                         int32_t r, int32_t axis, int32_t tie, int32_t* offset);
// The peak choice of edge_peak_offset over a profile p[0..2r].
int32_t profile_peak(const int32_t* p, int32_t n, int32_t r, int32_t tie, int32_t* offset);

// A work list of even nodes (fixed room).
inline constexpr int32_t kWorkListRoom = 256;
struct MESH_WORKLIST {
  int32_t count = 0;
  int16_t c[kWorkListRoom];
  int16_t r[kWorkListRoom];
};
// Spreads a measured position over the nodes within `reach`; `which` bit 0
// y, bit 1 x. `list` may be null. Returns 0.
int32_t propagate_node(MESH_NODE* nodes, int32_t cols, int32_t rows, int32_t c, int32_t r, int32_t which,
                       int32_t tx, int32_t ty, MESH_WORKLIST* list, const GLOBAL_FIT* fit, const int16_t reach[2]);
int32_t coarse_mesh_search(TRW_MESH* mesh, const MESH_WORK* work, const MESH_PRM* prm);

// ---- repair (meshrepair.cpp) -------------------------------------------------

// The affine part of a fit record.
struct MESH_FIT {
  double m[4] = {1.0, 0.0, 0.0, 1.0};
  int32_t tx = 0;
  int32_t ty = 0;
  // What the integer translation dropped: the fraction of a combined fit's
  // mean translation, which the nodes it fills and the fits combined from
  // it still carry (0 for a fit of samples, whose translation is rounded
  // once already).
  double ex = 0;
  double ey = 0;
};
struct MESH_BLOCK {
  int32_t x0, y0, x1, y1;      // node range
  int32_t wx0, wy0, wx1, wy1;  // window
  MESH_FIT fit;
  uint32_t flags;              // 1 fitted, 4 final, 0x8000 all even nodes free
  bool excluded;
};
enum : uint32_t { BLOCK_FITTED = 1, BLOCK_FINAL = 4, BLOCK_FREE = 0x8000 };

int32_t zure_correct(TRW_MESH* mesh, const MESH_WORK* work, const MESH_PRM* prm);
uint32_t mesh_block_repair(TRW_MESH* mesh, const MESH_WORK* work, const MESH_PRM* prm);
std::vector<MESH_BLOCK> mesh_blocks(const TRW_MESH* mesh);
int32_t block_fit_local(TRW_MESH* mesh, std::vector<MESH_BLOCK>& blocks);
int32_t block_refit_window(TRW_MESH* mesh, std::vector<MESH_BLOCK>& blocks);
int32_t block_fit_neighbours(TRW_MESH* mesh, std::vector<MESH_BLOCK>& blocks, int32_t mode);
int32_t block_fit_combine(MESH_FIT* out, const MESH_FIT* const* fits, int32_t count);
// Samples of the placed, fixed nodes of a rectangle of nodes, fitted: the
// nodes of three interleaved grids, and every other qualifying even node
// when the grids give fewer than kSparseSamples. The fit's result, or -1
// without samples.
inline constexpr int32_t kSparseSamples = 60;
int32_t area_fit_sample(const TRW_MESH* mesh, int32_t x0, int32_t y0, int32_t x1, int32_t y1, MESH_FIT* out);
// Fits the whole mesh and places every node not yet placed. `placed`, when
// given, receives 1 for each node it placed (none, and empty, when every
// block is final). 0, or 0xE0002441 when the fit fails.
uint32_t mesh_fit_global(TRW_MESH* mesh, std::vector<MESH_BLOCK>& blocks, std::vector<uint8_t>* placed = nullptr);
// After the search that follows mesh_fit_global: fits the whole mesh again
// and moves every coordinate of the nodes in `placed` that is still the
// fit's alone (level 8, not fixed) to the new fit.
void mesh_refit_global(TRW_MESH* mesh, const std::vector<uint8_t>& placed);
// Fills nodes c0..c1 x r0..r1 from `fit`: rule L (local, true) or U.
void mesh_fill_from_fit(TRW_MESH* mesh, int32_t c0, int32_t r0, int32_t c1, int32_t r1, const MESH_FIT& fit,
                        bool local);

// ---- the driver (posmesh.cpp) ------------------------------------------------

// Outputs preset to the identity and 0: 0, or -1 with fewer than 3 points or
// a singular system. Points are (form x, form y, page x, page y).
int32_t affine_fit_points(const int32_t (*pts)[4], int32_t n, double m[4], int32_t t[2]);
int32_t affine_fit_pairs(const PTPAIR* pairs, int32_t n, double m[4], int32_t t[2]);
double pairs_skew_sine(const PTPAIR* pairs, int32_t n);
void global_fit_init(GLOBAL_FIT* fit, const PTPAIR* pairs, int32_t n);
void reset_search_radii(TRW_MESH* mesh);
void untangle_mesh(TRW_MESH* mesh);
// The two acceptance tests: true when the mesh is accepted.
bool mesh_accept(const TRW_MESH* mesh, const MESH_PRM* prm);
void mesh_smooth(TRW_MESH* mesh);
MESH_PRM mesh_prm(const TRW_PARAM* param);

uint32_t fit_posmesh(TRW_MESH* mesh, MESH_WORK* work, const PTPAIR* pairs, int32_t n, const MESH_PRM* prm);
uint32_t refine_posmesh(TRW_MESH* mesh, const TRW_IMAGE* page, const PTPAIR* pairs, int32_t n,
                        const TRW_PARAM* param);
// The match's mesh over the dictionary `dict`: refines it from pairs 1..n of
// `page` and hands out the dropout image (one virtual-memory block, the
// record followed by its bits). 0; 0xE2822402 without a mesh; 0xE2822441
// rejected; 0xC2820008; *dropout null on every failure.
uint32_t make_posmesh(TRW_DICT* dict, const TRW_IMAGE* page, TRW_IMAGE** dropout, const PTPAIR* pairs, int32_t n,
                      const TRW_PARAM* param);

}  // namespace trw
