// Whole-range alternative segmentations: every combination of the lines'
// best segmentations is scored, the best three are kept, and each becomes a
// list of character images cut out of the label image.
//
// Index
//   record     HKANJI_CANDCHAR
//   lists      freeknj_image_reconstruct, freeknj_image_destruct
//   characters freeknj_label_rect, freeknj_label_to_image
//   codes      loosehand::kCtl* trace codes
#pragma once
#include <cstdint>

#include "Moji_Recog/src/classify.h"
#include "recog/KanjiFP/common/freeknj.h"
#include "recog/KanjiFP/exs/exs.h"
#include "recog/KanjiFP/seg/seg.h"

struct HKANJI_FREE_BLOCK;

// One character of a kept combination. It begins with the descriptor the
// normaliser reads: origin 0, 0, the image's size, its row bytes and bits,
// output 64 × 64.
struct HKANJI_CANDCHAR {
  RGLT_REQ image;
  const SEG_NBEST* cut;   // the line's segmentation it comes from
  uint16_t break_mark;    // 1 on the character after the cut's widest gap
  uint16_t number;        // 1-based within the cut
  uint16_t line;          // 1-based in the line set
  uint16_t region;        // the line's writing region
  int32_t x0, y0, x1, y1; // label-image coordinates
  HKANJI_CANDCHAR* next;
};

namespace loosehand {
inline constexpr uint32_t kCtlNothing = 0xA8012016;
inline constexpr uint32_t kCtlBox = 0xA8012018;
inline constexpr uint32_t kCtlImage = 0xA8012019;
inline constexpr uint32_t kCtlMemory = 0xE8012005;
// At most this many combinations are scored: three alternatives on ten lines.
inline constexpr uint32_t kCtlMaxCombinations = 59049;
}  // namespace loosehand

extern "C" {
// Builds the best min(combinations, best count, 3) whole-range alternatives
// into heads[0 .. 2].next, in reading order. `cuts` holds one best list per
// line from the stage's first line (a null entry ends the range early).
// 0 done; 2 nothing to combine; 1 a box or an image failed; -1 memory. Lists
// built stay linked (freeknj_image_destruct frees them).
int freeknj_image_reconstruct(HKANJI_FREE_BLOCK* block, HKANJI_STAGE* stage, SEG_NBEST* const* cuts,
                              HKANJI_CANDCHAR* heads);
// Frees every node and image of the three lists.
void freeknj_image_destruct(HKANJI_CANDCHAR* heads);
// The union of the listed pieces' boxes (0-terminated 1-based numbers): 0;
// -1 with a cleared rectangle for an empty list, -1 for an invalid box.
int freeknj_label_rect(const HKANJI_PIECE* pieces, const int16_t* list, FREEKNJ_RECT* out);
// Sets the pixels of the listed pieces' labels in the (zeroed) word-order
// bits of the target box: 0, or -1 when the box leaves the label image or a
// piece leaves the box.
int freeknj_label_to_image(const HKANJI_PIECE* pieces, const int16_t* list, const FREEKNJ_RECT* box,
                           const EXS_IMAGE* image, int words_per_row, uint8_t* bits);
}
