// Printed ANK fields (internal to the library): the field cutter and reader
// `typeanks_main`, its cutting core (line search, column projection, pitch
// phase, block cutting and emission), its template matcher over the printed
// pattern dictionaries (TB, TM), and the result edit `type_edit`.
//
// Index
//   context     TYPEANKS_CTX, TA_BEST, TA_BLOCK, TA_SIZES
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

// One place of a character's best three: an empty place has distance 255.
struct TA_BEST {
  uint8_t code;
  uint8_t distance;
  uint8_t pattern;
  uint8_t shift;  // the trial's shift code
};
inline constexpr uint8_t kTaEmpty = 255;

// The sizes of the cutting core at the field's resolution.
struct TA_SIZES {
  int ink_density, low_ink, line_window, tall_line, normal_line, far_line, short_gap, shortest_run,
      rows5, narrow_block, phase_step, one_char_margin, pitch_margin, line_margin, row_margin,
      merge_distance, tall_window, block_centre_limit, row_allowance;
};

struct TYPEANKS_CTX {
  // Given by the caller.
  IMGDESC* image;                // resolutions, bits, width, height, bytes per line
  CCB* ccbs;                     // the field's CCBs (spares included)
  uint16_t count;                // character positions (spares not counted)
  int32_t x_start, x_end;        // horizontal span of the field, pixels
  int32_t centre_row;            // nominal centre row of the text line
  const int16_t* skew;           // one vertical offset per 16-pixel column
  uint32_t skew_entries;         // entries of the skew table (0: no skew)
  uint16_t pitch_scale;          // 2048 = 1.0; 0 counts as 2048
  uint16_t nominal_pitch;        // pixels
  uint16_t set_mask;             // pattern sets
  uint8_t mode;                  // bit 2 single-character mode
  CCB* single;                   // the one CCB in single-character mode
  const uint8_t* dictionary;     // the pattern dictionary's payload
  uint32_t dictionary_size;      // its bytes
  const uint8_t* category_table; // 256 bytes: code -> category bits
  uint32_t option;

  // Copied from Init_Typeanks and the dictionary header at entry.
  uint8_t row_allowance_extra;   // Init_Typeanks byte 20
  uint8_t width_allowance;       // Init_Typeanks byte 21
  uint16_t retry[3];             // best above which trials run; gap below which they run; pair-check limit
  int pattern_height, pattern_width, min_height, min_width;  // field pixels
  int wide_limit;
  int base_threshold;
  bool explicit_sizes;           // the header gives pixel sizes

  // Run time.
  int pitch, pitch16, pitch2;
  int line_top, line_bottom;
  int span_x0, span_x1;
  TA_SIZES sizes;
  CCB* save;                     // the save area (kTaSaveCcbs)
  int emitted;                   // CCBs written into the save area
  int characters, blanks, first_blank;
  int last_cut;                  // column from which the next block is searched
  bool line_found, line_valid;
  TA_BEST best[3];
  uint8_t shift;
  int realign_offset;            // -1: no category re-alignment
  uint32_t shifted_trials;       // characters that needed the shifted trials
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
