// Printed ANK fields (internal to the library): the field cutter and reader
// `typeanks_main`, its cutting core (line search, column projection, pitch
// phase, block cutting and emission), its template matcher over the printed
// pattern dictionaries (TB, TM), and the result edit `type_edit`.
//
// Index
//   context     TA_BLOCK (the context itself is public: typeanks_ctx.h)
//   entries     typeanks_main, type_edit
//   cutting     ta_convert_sizes, ta_pitch, ta_cut
//   matching    ta_recognise_field, ta_recognise_one, ta_match_window
//   codes       kTa* status codes
//
// The field image is a word-order bit image. Every read of it is clipped to
// the image: pixels outside it read as white, so a window or projection that
// reaches past an edge never reads outside the bits.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Moji_Recog/src/fldfmt.h"
#include "Moji_Recog/src/typeanks_ctx.h"

namespace glyphcore {

// Field codes of the printed ANK reader. The status a caller sees is
// 0xB0076000 plus the code for the field failures (421-423, 430-432) and
// 0x80076000 plus the code for the others.
inline constexpr uint32_t kTaBadShift = 416;
inline constexpr uint32_t kTaNoImage = 417;
inline constexpr uint32_t kTaNoWidth = 418;
inline constexpr uint32_t kTaNoHeight = 419;
inline constexpr uint32_t kTaNoRowBytes = 420;
inline constexpr uint32_t kTaNoPatternHeight = 421;
inline constexpr uint32_t kTaNoPatternWidth = 422;
inline constexpr uint32_t kTaNoThreshold = 423;
inline constexpr uint32_t kTaNoCount = 424;
inline constexpr uint32_t kTaSpanReversed = 425;
inline constexpr uint32_t kTaNoPitch = 426;
inline constexpr uint32_t kTaTooSmall = 427;
inline constexpr uint32_t kTaBlank = 428;
inline constexpr uint32_t kTaFieldRejected = 430;
inline constexpr uint32_t kTaNoPattern = 431;
inline constexpr uint32_t kTaNoMemory = 432;
inline constexpr uint32_t kTaCutFailed = 433;
// The status of a code (see above).
uint32_t ta_status(uint32_t code);

// Trace ids.
inline constexpr int kTaMainId = 0x8861;
inline constexpr int kTaCutId = 0x8862;
inline constexpr int kTaRecogId = 0x8863;
inline constexpr int kTaClassifyId = 0x8864;
inline constexpr int kTaEditId = 0x8865;
inline constexpr int kTaFixedId = 0x8872;

// Save areas: the characters and blanks found before they are laid into
// the field's CCBs, and type_edit's copy of a field.
inline constexpr size_t kTaSaveCcbs = 170;
inline constexpr size_t kTaEditCcbs = 136;
// Blocks the block search collects.
inline constexpr size_t kTaBlocks = 340;
// The spare CCBs on each side of a field cut here.
inline constexpr int kTaSpares = 2;

// Spacing 0x1C: cut here, classified by the classifier.
inline constexpr uint16_t kTaSpacingClassified = 0x1C;

// One found block (inclusive pixel coordinates).
struct TA_BLOCK {
  int32_t x0, y0, x1, y1;
};

// Reads one printed ANK field, or one CCB in single-character mode. 0 or a
// status (see ta_status); writes boxes, candidates and flags into the CCBs.
uint32_t typeanks_main(TYPEANKS_CTX* ctx);

// Right-justifies the read characters of a printed field (its first CCB).
// 0, or 0xB00761B0 when no work area can be taken (the CCBs unchanged).
uint32_t type_edit(CCB* first);

// The pitch of the context (0 when it computes to 0).
void ta_pitch(TYPEANKS_CTX* ctx);
// The cutting core's sizes at the field's resolution.
void ta_convert_sizes(TYPEANKS_CTX* ctx);
// The cutting core: fills the save area. Reports no error.
void ta_cut(TYPEANKS_CTX* ctx);

// Recognises every character CCB of the field (0, 430, 431 or 433).
uint32_t ta_recognise_field(TYPEANKS_CTX* ctx);
// Recognises one CCB with the trials and the pair check and writes it.
uint32_t ta_recognise_ccb(TYPEANKS_CTX* ctx, CCB* ccb, bool single);

// Pixel of the field image (white outside it).
bool ta_pixel(const IMGDESC& image, int x, int y);
// 16 pixels from (x, y) as a word, bit 15 leftmost (white outside).
uint16_t ta_window_row(const IMGDESC& image, int x, int y);
// The skew at a column.
int ta_skew(const TYPEANKS_CTX& ctx, int x);

}  // namespace glyphcore
