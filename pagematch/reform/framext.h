// The matcher's own frame-line extractor: vertical lines first, then
// horizontal ones, each found strip by strip as projection peaks, examined
// along the strip for presence (with a test for dashed stretches), linked
// from strip to strip strongest first, refined at its ends, filtered by
// size and described by a chain of cross-section runs.
//
//   frame_extract_dict    dictionary making, with the feature pass's classes
//   frame_extract_entry   the match side, without classes
//   frame_extract         the core
#pragma once
#include <cstdint>
#include <vector>

#include "pagematch/reform/frameline.h"
#include "pagematch/reform/ftr.h"
#include "pagematch/reform/mkstage.h"
#include "pagematch/trw.h"

// The extraction's output (12 words): records (vertical lines first), their
// count, the horizontal run items (cross-sections of the vertical lines),
// their count, the vertical run items and their count. Blocks of the C heap.
struct FRAME_OUT {
  FRAME_LINE* lines;
  uint32_t count;
  LINE_RUN* hruns;
  uint32_t hcount;
  LINE_RUN* vruns;
  uint32_t vcount;
  uint32_t spare[6];
};

// A projection peak and a strip piece of the extraction.
struct FRAME_PEAK {
  int32_t start, end;  // across
  int32_t strength;    // 2, 1 or 0
};
struct FRAME_PIECE {
  int32_t start, end;   // across
  int32_t first, last;  // along
  int32_t strength;     // 2, 1 or 0
  uint32_t flags;       // 1 touches its strip's start, 2 its end, 4 dashed
};

namespace trw {

// `classes` one byte per cell (null: none). 0; 0xE0002401 for a bad region;
// 0xC0000008. On failure `out` stays cleared.
uint32_t frame_extract(const TRW_IMAGE* image, const TRW_RECT* region, const uint8_t* classes, int32_t cols,
                       int32_t rows, FRAME_OUT* out, FRAME_PRM* prm);
uint32_t frame_extract_entry(const TRW_IMAGE* image, const TRW_RECT* region, FRAME_OUT* out, FRAME_PRM* prm);
// Copies the records into `records` (room for `maximum`) when they fit;
// more gives 0xC0000008 and nothing. The run blocks go to the caller.
uint32_t frame_extract_dict(const TRW_IMAGE* image, const CELL_CLASS* classes, int32_t cols, int32_t rows,
                            FRAME_LINE* records, uint32_t* count, uint32_t* count2, uint32_t maximum, LINE_RUN** hruns,
                            uint32_t* hcount, LINE_RUN** vruns, uint32_t* vcount, FRAME_PRM* prm);
void frame_out_free(FRAME_OUT* out);

// Steps of the extraction, reachable for their tests.
// The peaks of one projection across the lines (FRAME_PRM words 7 and 8,
// byte 45 as set).
std::vector<FRAME_PEAK> frame_profile_peaks(const std::vector<int32_t>& profile, const FRAME_PRM& prm);
// The pieces of every 32-pixel strip of `image` for the lines of one
// direction (1 vertical, 0 horizontal), strip after strip, found on the
// image as it is (neither prepared nor thickened).
std::vector<FRAME_PIECE> frame_strip_pieces(const TRW_IMAGE* image, int direction, const FRAME_PRM& prm);

}  // namespace trw
