// TYPECUTR stand-in: the product's outside cutter of printed ANK fields
// (libtypecutr.so).
//
// The recognition library hands it the fields that the page API sends as
// FREE_TRUE_ANK rectangles: the printed cutter's context record with the
// field image, its skew table, its CCBs (exactly the field's positions, no
// spare ones), the horizontal span, the centre row of the line and the
// nominal pitch with its scale.
//
// What the stand-in does:
//  - It finds the text line's rows along the skewed line near the centre
//    row, and the ink columns of the field within them.
//  - It lays the field's cells at the context's pitch, shifted so that the
//    ink columns fall inside cells (the phase that leaves least ink on the
//    cell borders), and gives the field's positions the cells from the
//    first inked one on (moved back when the ink would run past the last).
//  - Each position gets its cell box (+56) and, when the cell holds ink, the
//    box of its ink (+64); a cell whose ink is smaller than the speck limit
//    of the parameter block counts as empty. Empty positions are marked
//    blank (+6 bit 0) with the cell as their ink box.
//  - Every position stays undecided (state bits 4 and 8 clear, no
//    candidate): the recognition library then classifies the characters or
//    re-reads them one by one. It answers 0.
//  - In single-character mode it trims the one CCB's cell to its ink.
// What it leaves out: its own character recognition and its pattern sets
// (the dictionary, the category table and the set mask are not read),
// proportional print, more than one text line, touching characters wider
// than two cells (they are cut at the pitch), and the product's
// underline and box-rule removal.
#pragma once
#include <cstdint>

#include "Moji_Recog/src/typeanks_ctx.h"
#include "platform/export.h"

#if defined(TYPECUTR_BUILD)
#define TYPECUTR_API QUORREL_EXPORT
#else
#define TYPECUTR_API QUORREL_IMPORT
#endif

// The registry parameter block (REG_BINARY, little-endian 16-bit words):
//   +0  the size of the block in bytes (a version mark: kTcParaSize)
//   +2  speck limit: a cell with fewer ink dots than this is empty (dots)
//   +4  rows searched above and below the centre row, in hundredths of the
//       pitch
//   +6  spare
inline constexpr uint32_t kTcParaSize = 8;
inline constexpr uint16_t kTcDefaultSpeck = 6;
inline constexpr uint16_t kTcDefaultReach = 150;

// Answers of the entry.
inline constexpr int32_t kTcOk = 0;
inline constexpr int32_t kTcBadContext = 1;  // no image, CCBs or positions, or a span outside the image
inline constexpr int32_t kTcNoPitch = 2;     // the pitch computes to 0

// The file version the library reports through the platform layer.
inline constexpr uint16_t kTcVersion[4] = {3, 2, 0, 1};

extern "C" {

// The parameter block, filled by the recognition library from the Settings
// key before a call, and its size.
TYPECUTR_API extern uint8_t wf_KK_WinTaCut_RegPara[kTcParaSize];
TYPECUTR_API uint32_t wf_KK_WinTaCut_SizeRegPara(void);

// Cuts one field, or trims one cell in single-character mode.
TYPECUTR_API int32_t WinTypeAnk_Main(glyphcore::TYPEANKS_CTX* context);

}  // extern "C"
