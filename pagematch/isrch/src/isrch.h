// The image search's internal operations, shared by dictionary making and
// the two searches of a page. Nothing here is exported.
//
//   images      argument checks, block-count reductions, copy, cut, paste,
//               margins and the thin-line score (itools1, mabiki)
//   searches    the ten-candidate list, the three scores, the box map and
//               the re-ranking (itools7, itools8, itools3)
//   marks       the stricter search of operator marks (mark)
//   geometry    search areas and the outlier check (check)
//   pre-check   finding each pattern again on turned and scaled views
//               (ischeck)
//   triangles   which anchor triangles the match side tries (triangle)
//   reform      whether three found patterns form the form's triangle
//               (reform-chk)
//   section     one view of an image-search section, made from the native
//               section or from a restored dictionary block
//
// Internal results: 0 success, -4 bad arguments, -5 too few points, -6 bad
// image, -7 bad window list, -10 no memory, -12 an operator mark failed the
// pre-check. Buffers made here are heap buffers with 32-bit rows, owned by
// the record that points at them (image_free releases them).
#pragma once
#include <cstdint>
#include <vector>

#include "pagematch/almatch/linematch.h"
#include "pagematch/isrch/src/isdic.h"
#include "pagematch/isrch/src/suitei.h"
#include "pagematch/reform/ftr.h"
#include "pagematch/reform/iml.h"
#include "pagematch/reform/mkstage.h"
#include "pagematch/trw.h"

namespace trw::is {

enum : int {
  kOk = 0,
  kBadArg = -4,
  kFewPoints = -5,
  kBadImage = -6,
  kBadWinList = -7,
  kNoMemory = -10,
  kMarkFailed = -12,
};

// One candidate position of a pattern (five i32 words): top-left corner,
// score, two spare words. Laid out as the fit's point records.
struct IS_CAND {
  int32_t x;
  int32_t y;
  int32_t score;
  int32_t spare[2];
};
static_assert(sizeof(IS_CAND) == 20 && sizeof(IS_CAND) == sizeof(PT_REC));
inline constexpr int kCands = 10;
inline constexpr int32_t kUnfilled = -10000;

// An image record that frees its heap bits when it goes.
struct HeapImage {
  TRW_IMAGE img{};
  HeapImage() = default;
  HeapImage(const HeapImage&) = delete;
  HeapImage& operator=(const HeapImage&) = delete;
  ~HeapImage() { image_free(&img); }
  TRW_IMAGE* operator->() { return &img; }
  TRW_IMAGE* get() { return &img; }
};

// ---- images (itools1, mabiki) ---------------------------------------------
int isimg_check(const TRW_IMAGE* img);
int winlist_check(const TRW_WINLIST* list, const TRW_IMAGE* img);
// Pixel (X, Y) of r is black when the n x n block of s at (nX, nY) holds at
// least t black pixels (n = 4 or 64); rows and columns of s past the last
// whole block are ignored. r's old bits are freed.
int isimg_reduce4(const TRW_IMAGE* s, TRW_IMAGE* r, int t);
int isimg_reduce64(const TRW_IMAGE* s, TRW_IMAGE* r, int t);
int image_dup(TRW_IMAGE* dst, const TRW_IMAGE* src);
int Image_Cut2(TRW_IMAGE* img, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
int Image_Put(TRW_IMAGE* dst, const TRW_IMAGE* src, int32_t x, int32_t y);
int Add_Margin(TRW_IMAGE* img, int32_t* mx, int32_t* my);
int Plus_Margin(TRW_IMAGE* img);
// The contour image: black pixels with a white 4-neighbour; past the ends
// of a row (bytes per line x 8 pixels) the pixel stands for its missing
// neighbour, above the first and below the last row nothing counts. `out`
// gets a new buffer of src's size.
int Get_Edge(const TRW_IMAGE* src, TRW_IMAGE* out);
int IsLine(const TRW_IMAGE* pattern, double* score);
int64_t image_black_count(const TRW_IMAGE* img);
void pair_from_quarter(PTPAIR* out, const int32_t form[2], const int32_t page[2]);
// A blank heap image of the given size with 32-bit rows; 0 or -10.
int image_blank(TRW_IMAGE* img, int32_t width, int32_t height, uint32_t xdpi, uint32_t ydpi);

// ---- searches (itools7, itools8, itools3) ----------------------------------
void cands_reset(IS_CAND* c);
int I_Search_XOR(const TRW_IMAGE* img, const TRW_IMAGE* pat, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                 IS_CAND* cand, const TRW_IMAGE* map);
int I_Search_adbc(const TRW_IMAGE* img, const TRW_IMAGE* pat, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                  IS_CAND* cand, const TRW_IMAGE* map);
int isearch_by_mode(const TRW_IMAGE* img, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const TRW_IMAGE* pat,
                    IS_CAND* cand, int mode, const TRW_IMAGE* map);
int I_Search(const TRW_IMAGE* img, const TRW_IMAGE* pat, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
             IS_CAND* cand, const TRW_IMAGE* map);
int I_Search3(const TRW_IMAGE* img, const TRW_IMAGE* pat, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
              IS_CAND* cand);
int ReMatch(const TRW_IMAGE* img, const TRW_IMAGE* pat, IS_CAND* cand, bool replace);
// a.d - b.c of the pattern at (x, y); image pixels outside count as white.
int64_t adbc_counts(const TRW_IMAGE* img, const TRW_IMAGE* pat, int32_t x, int32_t y, int64_t* a, int64_t* b,
                    int64_t* c, int64_t* d);
// The box map for boxes of e - f + 1 pixels: a new heap buffer of bytes x
// height bytes, or null when memory is short.
uint8_t* ImageMap(const uint8_t* bits, int32_t bytes, int32_t height, int32_t e, int32_t f);
int kjimg_kthick1(uint8_t* bits, int32_t width, int32_t height, int32_t bytes, int32_t thickness);
// ImageMap of an image, as an image record over the new buffer.
int box_map(const TRW_IMAGE* img, TRW_IMAGE* map);
// The population count of a byte.
int popcount8(uint8_t b);

// ---- marks (mark) ----------------------------------------------------------
int Mark_Search(const TRW_IMAGE* img, const TRW_IMAGE* pat, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                IS_CAND* cand, const TRW_IMAGE* map);
int M_Search_XOR(const TRW_IMAGE* img, const TRW_IMAGE* pat, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                 IS_CAND* cand, const TRW_IMAGE* map);
int32_t xor_count_at(const TRW_IMAGE* img, const uint32_t words[32], int32_t x, int32_t y, int32_t limit);
int mark_isolation_check(const TRW_IMAGE* img, IS_CAND* cand, uint32_t xdpi);

// Searches one anchor by its flags: 8 as a mark, 2 or 0x20 by a.d - b.c,
// else by mismatches re-ranked by a.d - b.c.
int search_by_flags(const TRW_IMAGE* img, const TRW_IMAGE* pat, int32_t flags, int32_t x0, int32_t y0,
                    int32_t x1, int32_t y1, IS_CAND* cand, const TRW_IMAGE* map);

// ---- geometry (check) ------------------------------------------------------
struct IS_AREA {
  int32_t x0, y0, x1, y1;
};
IS_AREA presumed_area_coarse(const IS_ANCHOR& an, int32_t w, int32_t h, int32_t cw, int32_t ch, double a,
                             double ta, double d, double td, int32_t X0, int32_t Y0, int32_t PX, int32_t PY,
                             double t, double s);
IS_AREA presumed_area_fit(const IS_ANCHOR& an, int32_t w, int32_t h, double a, double ta, double d, double td,
                          int32_t X0, int32_t Y0, int32_t PX, int32_t PY, double t, double s);
int Stat_Check(const IS_ANCHOR* anchors, IS_CAND* found, int count, double a, double d, const TRI_ESTIMATE& est,
               double t, int32_t ox, int32_t oy, const int32_t* order);

// ---- pre-check (ischeck) ---------------------------------------------------
int IMG_TransForm(const TRW_IMAGE* quarter, TRW_IMAGE* view, const IS_ANCHOR& rec, double hs, double vs,
                  double skew_deg);
int IS_PreCheck(const TRW_IMAGE* quarter, int count, IS_ANCHOR* recs, const TRW_IMAGE* pats, double hs, double vs,
                int32_t* sep, double* dist, double skew_deg);
int IS_PreCheckMain(const TRW_IMAGE* quarter, int count, IS_ANCHOR* recs, const TRW_IMAGE* pats, double s,
                    double h, double v, int32_t eimg_fit, const TRW_IMAGE* form);

// ---- triangles (triangle) --------------------------------------------------
struct TRI_WORK {
  int32_t i, j, k;
  int32_t pad;
  double ij, jk, ki;
  double height;
  int32_t score;
  int32_t check;
  double black;
  uint8_t spare[32];
};
static_assert(sizeof(TRI_WORK) == 96);
struct SPAN {
  int32_t left, right;
  bool any;
};
// Spans of rows y0 .. y1 of the triangle p[0], p[1], p[2] (x, y pairs).
void tri_spans(int32_t y0, int32_t y1, const int32_t p[3][2], SPAN* out);
void tri_score_sort(TRI_WORK* w, int count, int32_t D);
int Make_SLD_List(const IS_ANCHOR* anchors, int n, const CELL_CLASS* cells, int32_t cols, int32_t rows,
                  IS_TRI* table, int32_t D, int32_t limit, int32_t* tri_count, const TRW_PARAM* param);

// ---- reform check (reform-chk) ---------------------------------------------
struct FPOINT {
  int32_t x, y;
};
double point_dist(FPOINT p, FPOINT q);
double tri_area(FPOINT a, FPOINT b, FPOINT c);
int tri_similar(const IS_CAND* fa, const IS_CAND* fb, const IS_CAND* fc, const IS_CAND* pa, const IS_CAND* pb,
                const IS_CAND* pc);
double tri_match_score(const IS_CAND* fa, const IS_CAND* fb, const IS_CAND* fc, const IS_CAND* pa,
                       const IS_CAND* pb, const IS_CAND* pc);
// The warp's denominator over the page centres; 0 for a flat triangle.
int64_t tri_affine_params(const FPOINT pg[3]);
int tri_warp_int(const TRW_IMAGE* form, TRW_IMAGE* out, const FPOINT f[3], const FPOINT pg[3]);
int tri_warp_float(const TRW_IMAGE* form, TRW_IMAGE* out, const FPOINT f[3], const FPOINT pg[3]);
int Get_InsideTriangle(const TRW_IMAGE* src, TRW_IMAGE* out, const FPOINT v[3]);
double adbc_rate(const TRW_IMAGE* t, const TRW_IMAGE* r, double area);
int Reform_Check(const TRW_IMAGE* form, const TRW_IMAGE* page, const IS_ANCHOR& a, const IS_ANCHOR& b,
                 const IS_ANCHOR& c, const IS_CAND& pa, const IS_CAND& pb, const IS_CAND& pc, double* score);
int Reform_CheckMain(const TRW_IMAGE* form, const TRW_IMAGE* page, const IS_ANCHOR* anchors, const IS_CAND* cands,
                     IS_CAND* found, int a, int b, int c, int* accepted, bool force);

// ---- the section -----------------------------------------------------------
// What every search step reads of a section: images and patterns as native
// records (bits in the section or the dictionary block, not owned).
struct IS_VIEW {
  TRW_IMAGE coarse{};
  TRW_IMAGE quarter{};
  int32_t crop_w4 = 0, crop_h4 = 0, crop_x4 = 0, crop_y4 = 0;
  std::vector<IS_ANCHOR> anchors;
  std::vector<TRW_IMAGE> patterns;
  std::vector<IS_TRI> tris;  // the first tri_count records
};
IS_VIEW view_of(const TRW_ISDIC& is);
// The section of a restored block, checked before anything in it is used
// (counts, pattern records, corners, triangles, images, crop). 0, or
// 0xE2002402 for a section that does not hold together.
TRW_STATUS view_of_block(TRW_DICT* dict, IS_VIEW* out);

// The two searches over a view (see isplace.h for the entries).
// `accepted` (may be null) receives the index of the accepted triangle, -1
// when none was.
TRW_STATUS isearch_view(const TRW_IMAGE* page, const IS_VIEW& v, PTPAIR_LIST* result, const TRW_PARAM* param,
                        int32_t* accepted = nullptr);
TRW_STATUS isearch_kjnmrk_view(const TRW_IMAGE* page, const IS_VIEW& v, PTPAIR_LIST* result,
                               const TRW_PARAM* param, const MARK_PAIR marks[3]);
int Match64(const TRW_IMAGE* page, const TRW_IMAGE* coarse, int32_t* dx, int32_t* dy, int32_t* z1, int32_t* z2,
            int32_t crop_x4, int32_t crop_y4);
int Make_Fit(const TRW_IMAGE* quarter, TRW_IMAGE* pat, const IS_ANCHOR& an, double a, double d, double t);
int Cut_Margin(const TRW_IMAGE* form, TRW_IMAGE* crop, int32_t* x0, int32_t* y0);

// Writes the two trace entries of a failing operation: an empty one where
// it failed and one with its result and name.
void trace_fail(const char* file, int line, int rc, const char* name);

}  // namespace trw::is

#define IS_TRACE(rc, name) ::trw::is::trace_fail(__FILE__, __LINE__, (rc), (name))
