// The address rest: the part of an address after its block number (building
// names, room numbers, care-of lines). Each candidate character of the
// lines' lattices becomes a record with its normalised image, features and
// eight classifier candidates; all candidates of all records are flattened
// into the node list that the outside analyser TITLEREAD walks, and its
// answer names the chosen node per character.
//
// Index
//   record    HKANJI_RESTCHAR, HKANJI_RESTCAND
//   records   freeknj_image_reconstruct_rest, freeknj_image_destruct_rest
//   lattice   freeknj_lattice_make, freeknj_lattice_free (HKANJI_LATNODE is
//             TITLEREAD's record, outside/TITLEREAD/titleread.h)
//   analyser  freeknj_lang_analyse, freeknj_lang_freelist
//   codes     loosehand::kRest* trace codes
#pragma once
#include <cstdint>

#include "Moji_Recog/src/classify.h"
#include "Moji_Recog/src/diclist.h"
#include "outside/TITLEREAD/titleread.h"
#include "recog/KanjiFP/common/freeknj.h"
#include "recog/KanjiFP/seg/seg.h"

struct HKANJI_FREE_BLOCK;

struct HKANJI_RESTCAND {
  const CMP_CODETBL* row;
  float distance;
};

inline constexpr int kRestCandidates = 8;
inline constexpr int kRestCandidateRoom = 20;

// One candidate character of an address rest. `image` is the normaliser's
// descriptor (its `work` the 512-byte normalised image); `feature` the
// feature request over it (its `output` the 1,568-byte feature buffer).
struct HKANJI_RESTCHAR {
  RGLT_REQ image;
  FTR_REQ feature;
  uint16_t feature_size;     // bytes the feature routine reported
  uint32_t count;            // candidates kept, at most 8
  HKANJI_RESTCAND candidates[kRestCandidateRoom];
  const SEG_LATTICE* lattice;  // its two column words name the character
  uint16_t line;             // 1-based in the line set
  uint16_t region;
  int32_t x0, y0, x1, y1;    // label-image coordinates
  uint16_t decisions[8];     // filled by the control
  uint16_t scores[8];
  HKANJI_RESTCHAR* next;
};

namespace loosehand {
inline constexpr uint32_t kRestNothing = 0xA8022016;
inline constexpr uint32_t kRestBox = 0xA8022018;
inline constexpr uint32_t kRestImage = 0xA8022019;
inline constexpr uint32_t kRestRegulate = 0xA802201A;
inline constexpr uint32_t kRestFeatures = 0xA802201B;
inline constexpr uint32_t kRestNoCandidate = 0xA802201D;
inline constexpr uint32_t kRestMemory = 0xE8022005;
inline constexpr uint32_t kLatticeMemory = 0xE8032005;
inline constexpr uint32_t kAnalyseNotLoaded = 0xA8042023;
inline constexpr uint32_t kAnalyseRefused = 0xA8040000;  // OR the analyser's low 16 bits
inline constexpr uint32_t kFreelistNotLoaded = 0xA8052023;
inline constexpr uint32_t kFreelistRefused = 0xA8050000;
inline constexpr uint32_t kRestCategory = 0x100000;
inline constexpr int kFeatureBytes = 1568;
}  // namespace loosehand

extern "C" {
// Builds one record per candidate character of the lattices of the stage's
// line range (`lattices` holds one lattice per line from the first line of
// the range; a null entry ends it early) and appends them to `head->next` in
// reading order. The characters are classified with the stage's context,
// eight candidates each. 0 built; 2 nothing to build; 1 a box, image,
// normalisation, feature or comparison step failed; -1 memory. Records
// built before a failure stay linked for freeknj_image_destruct_rest.
int freeknj_image_reconstruct_rest(HKANJI_FREE_BLOCK* block, HKANJI_STAGE* stage, SEG_LATTICE* const* lattices,
                                   HKANJI_RESTCHAR* head);
// Frees every record after `head` with its bits, image and feature buffer.
void freeknj_image_destruct_rest(HKANJI_RESTCHAR* head);
// Empties `lattice` and fills it with one node per candidate of every record,
// in record order and rank order, numbered from 0. 0; -1 when memory ran out
// (the nodes made stay linked for freeknj_lattice_free).
int freeknj_lattice_make(const HKANJI_RESTCHAR* head, HKANJI_LATNODE* lattice, HKANJI_RING* ring);
// Frees every node after `lattice`; nothing for null.
void freeknj_lattice_free(HKANJI_LATNODE* lattice);
// Hands the lattice to the analyser of `module` (looked up by name on every
// call): 0 with *answer its answer (null when it has none); 1 without a
// module or when the analyser refused (its low 16 bits traced); -1 when the
// module lacks the entry. Without a module *answer is not touched.
int freeknj_lang_analyse(HKANJI_LATNODE* first, HKANJI_LATANSWER** answer, void* module, HKANJI_RING* ring);
// Gives the answer back to the analyser: the same results.
int freeknj_lang_freelist(HKANJI_LATANSWER** answer, void* module, HKANJI_RING* ring);
}
