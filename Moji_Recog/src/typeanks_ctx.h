// The printed ANK cutter's context (public): the record that the field
// driver fills for the library's own printed cutter and hands, unchanged,
// to the outside cutter TYPECUTR, whose entry `WinTypeAnk_Main` takes it.
//
// Index
//   records   TA_BEST, TA_SIZES, TYPEANKS_CTX
//   outside   WinTypeAnkMainFn (TYPECUTR's entry)
//
// The caller fills the part "given by the caller"; the rest is the cutter's
// own run-time state, cleared by the caller. The field image is a word-order
// bit image (IMGDESC's current image).
#pragma once
#include <cstddef>
#include <cstdint>

#include "Moji_Recog/src/fldfmt.h"

namespace glyphcore {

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

}  // namespace glyphcore

extern "C" {
// TYPECUTR's entry: cuts the field of the context into its CCBs and answers
// 0 when it read the field, any other value when it did not.
using WinTypeAnkMainFn = int32_t (*)(glyphcore::TYPEANKS_CTX* ctx);
}
