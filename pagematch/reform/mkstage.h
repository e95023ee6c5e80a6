// The stages that turn a blank form, its feature record and its field list
// into dictionary content, in the order the dictionary-making driver runs
// them:
//
//   mkdic_select_windows    positioning windows (winslct)
//   mkdic_mark_field_cells  cell flags of reading fields and excluded areas
//   mkdic_extract_frames    the matcher's own frame lines
//   erase_specks            small specks of the form image
//   mkdic_erase_lines       the erased-line image
//   mkdic_keep_field_lines  only lines near reading fields stay
//   mkdic_refmark_setup     the reference-mark areas
//
// and the parameter builders the match side shares. Lengths are dots of the
// image handed in.
#pragma once
#include <cstdint>

#include "pagematch/reform/frameline.h"
#include "pagematch/reform/ftr.h"
#include "pagematch/reform/mkdic.h"
#include "pagematch/trw.h"

// The positioning windows (count x 16 + 20 bytes in the stored layout):
// each a 32 x 32 quarter-resolution window's top-left corner, its score and
// its flag byte.
struct TRW_WINDOW {
  int32_t x, y, score, flags;
};
inline constexpr int kMaxWindows = 50;
struct TRW_WINLIST {
  uint32_t count;
  TRW_WINDOW win[kMaxWindows];  // count entries used
};

// Frame-extraction parameters (Part of the frame-line extractor).
struct FRAME_PRM {
  int32_t w[11];        // words 0-10
  uint8_t b44, b45, b46, b47;
  uint8_t b48;          // neighbour distance
  uint8_t spare[3];
  float skew;           // word 13: radians, 0 asks for an estimate
};

// The erasing parameters of the line eraser.
struct HOKAN_PRM {
  int32_t near_limit;   // P0
  int32_t far_limit;    // P1
  int32_t overlap_pct;  // P2
  int32_t opening_max;  // P3
};

namespace trw {

// px(v) of settings in 1/100 mm at `dpi`.
int32_t centi_mm_dots(int32_t v, uint32_t dpi);

void frame_prm_build(FRAME_PRM* out, const TRW_PARAM* param, uint32_t dpi);
// The first six erasing words as they stand.
void erase_prm_copy(int32_t out[6], const TRW_PARAM* param);
void hokan_prm_build(HOKAN_PRM* out, const TRW_PARAM* param, uint32_t dpi);
// The first value below 251 dpi, the second below 351, else the third.
int32_t pick_by_dpi3(const int32_t values[3], uint32_t dpi);

// 0 with a new list (*out, free()); 0xE0002420 with fewer than 3 windows
// (*out null); 0xC0000008; 0xE0002401 for too many operator windows.
uint32_t mkdic_select_windows(const FTR_WORK* ftr, const TRW_FLDRECT_LIST* fields, const TRW_PARAM* param,
                              TRW_WINLIST** out);
// Marks 0x4000 / 0x8000 in the cells of `cells` (the grid of `ftr`).
uint32_t mkdic_mark_field_cells(const FTR_WORK* ftr, FTR_CELL* cells, const TRW_FLDRECT_LIST* fields,
                                const TRW_PARAM* param);
// Frame lines of `image` into `list` (records and runs from the C heap,
// frame_list_free). On failure the list stays empty.
uint32_t mkdic_extract_frames(const TRW_IMAGE* image, const CELL_CLASS* classes, int32_t cols, int32_t rows,
                              FRAME_LIST* list, const TRW_PARAM* param);
void frame_list_free(FRAME_LIST* list);
// Thickens a copy by n, noise-cuts it at m + 2n and ANDs it into `image`.
uint32_t erase_specks(TRW_IMAGE* image, int32_t n, int32_t m);
uint32_t mkdic_erase_lines(FRAME_LIST* list, const TRW_IMAGE* image, const TRW_PARAM* param, bool keep_erased);
void mkdic_keep_field_lines(FRAME_LIST* list, const TRW_FLDRECT_LIST* fields, const TRW_IMAGE* image,
                            const TRW_PARAM* param);
// 0 with three areas in `out`; 0xE0002401 for a zero mark size, 0xE0002442
// when a mark is not found or its corners cannot be placed, 0xE0002402 when
// an edge fit fails, 0xC0000008.
uint32_t mkdic_refmark_setup(const TRW_IMAGE* image, const TRW_REFMARKS* marks, REFMARK_REC* out);

// The field margins in dots (flders_mgn millimetres at each resolution).
void field_margin_dots(const TRW_IMAGE* image, const TRW_PARAM* param, int32_t* mx, int32_t* my);
// Reading fields: kind 2 always, 1, 3 and 5 unless bit 7 is set.
bool is_reading_field(uint8_t kind);

}  // namespace trw

inline constexpr uint32_t TRW_ERR_MARKS = 0xE0002442u;  // reference marks not found
