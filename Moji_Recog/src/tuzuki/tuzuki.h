// Touching-character separation (internal): one connected mass of ink that
// holds several touching handwritten characters split into single pieces,
// each handed to the caller's callback.
//
// Two stages: a valley cut along the lower contour, then, when that does
// not give the expected pieces, a search on a reduced byte map (low-ink
// candidate columns, cut paths through background, labelling and a merge of
// over-split pieces). Nothing is allocated: everything lives in the caller's
// work area.
#pragma once
#include <cstddef>
#include <cstdint>

// The piece callback: the piece image (its own word-order image, cleared
// outside the piece) and its words per line, the piece box inside that
// image, the cut marks (bit 0 cut on its right side, bit 1 on its left
// side, 0x80 the piece passed the two-run test of the valley cut), the
// piece's left column and top row in field coordinates, its number from 0,
// zero, and the caller's context. 0 goes on; anything else ends the
// separation.
using TUZUKI_PIECE = int (*)(const uint16_t* image, int words_per_line, int bx, int by, int bw, int bh,
                             unsigned marks, int left, int top, int number, int zero, void* context);

inline constexpr uint32_t kTuzukiFixedBytes = 19104;
inline constexpr uint32_t kTuzukiWorkBytes = 65552;
inline constexpr int kTuzukiMaxPieces = 136;
inline constexpr uint32_t kTuzukiSkipValley = 1;
inline constexpr uint32_t kTuzukiSkipMap = 2;

// Results: the number of pieces handed on; 0 left unsplit; -1 work area
// below 19,104 bytes; -3 the map search failed; -30 the callback refused.
// The field image has `width_bits` pixels per line (a multiple of 16); the
// box must lie inside it.
int32_t ff_tuzuki(const uint16_t* image, int width_bits, int expected, int x, int y, int width, int height,
                  int stage, void* work, size_t work_size, TUZUKI_PIECE piece, int aspect, uint32_t options,
                  int pen, void* context);
