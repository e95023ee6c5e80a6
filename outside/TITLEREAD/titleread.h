// TITLEREAD stand-in: the product's address-rest analyser (libtitleread.so,
// loaded as "TITLEREAD.DLL").
//
// The recognisers hand it the rest of an address (building names, room
// numbers, care-of lines) as a lattice: every candidate of every candidate
// character is one node, spanning the character's start to end column. It
// answers with the chosen path, one node per column span.
//
// Index
//   records   HKANJI_LATNODE, HKANJI_LATANSWER (shared by LOOSEHAND and
//             CLASSREAD, declared here once)
//   entries   Vesk_KATAGAKI_Initialize, Vesk_KATAGAKI_Analyse,
//             Vesk_KATAGAKI_Freelist, Vesk_KATAGAKI_End, and the pointer
//             types the callers look them up as
//   codes     titleread::k* answers
//
// What it does: the cheapest path through the lattice. A path covers the
// columns from the lowest start to the highest end without gap or overlap; a
// node costs its distance, less a bonus for each node of a lexicon word that
// the path spells. The bonus is the spread of the lattice's distances (its
// largest less its smallest) plus 1, so a path that spells a word of the
// lexicon with the same number of nodes beats any that does not.
//
// What it leaves out: any grammar of addresses, any knowledge of place names,
// room-number patterns or building kinds beyond the lexicon's words.
//
// The lexicon file (the context's `LEXDICF5.dic` slot names it) is this
// stand-in's own format: Shift-JIS text, one word per line of two-byte
// characters only (at most 32), lines ending in LF or CR LF; empty lines and
// lines starting with `#` are skipped. At most 1 MiB and 65,536 words.
#pragma once
#include <cstdint>

#include "platform/export.h"

#if defined(TITLEREAD_BUILD)
#define TITLEREAD_API QUORREL_EXPORT
#else
#define TITLEREAD_API QUORREL_IMPORT
#endif

// One candidate of one candidate character. Made and owned by the caller.
struct HKANJI_LATNODE {
  uint16_t index;          // counting from 0 in list order
  uint16_t unused2;
  HKANJI_LATNODE* next;    // null after the last node
  uint16_t start;          // the character's first column
  uint16_t end;            // the column after it
  uint16_t code;           // the candidate in Shift-JIS (lead byte in the high half)
  uint16_t unused14;
  float distance;
  uint16_t rank;           // 1-based among the character's candidates
  uint16_t zero22;
  uint32_t category;       // the reading's category (0x100000 for an address rest)
  uint32_t sub_category;   // the reader's finer category bits, or 0
  uint16_t zero32;
  uint16_t unused34;
};

// One element of an answer, made by Vesk_KATAGAKI_Analyse and freed by
// Vesk_KATAGAKI_Freelist. `count` always equals the number of characters of
// `text`, so a reader that walks the indices and one that walks the text see
// the same nodes.
inline constexpr int kLatAnswerNodes = 64;
struct HKANJI_LATANSWER {
  HKANJI_LATANSWER* next;           // null after the last element
  uint16_t* text;                   // the chosen nodes' codes, one unit each, then a 0 unit
  uint16_t nodes[kLatAnswerNodes];  // the chosen nodes' indices in path order
  uint16_t count;                   // indices used, 1 to 64
};

namespace titleread {
inline constexpr int32_t kDone = 0;
inline constexpr int32_t kNotInitialised = 1;  // End without a lexicon
inline constexpr int32_t kNotFound = 2;        // the lexicon file is missing
inline constexpr int32_t kMemory = 8;
inline constexpr int32_t kMalformed = 13;      // a damaged lexicon or lattice
inline constexpr int32_t kBadArgument = 87;
inline constexpr int32_t kNoPath = 1168;       // no path covers the columns
}  // namespace titleread

// The entries as the callers look them up by name.
using KATAGAKI_INITIALIZE = int32_t (*)(const char* path);
using KATAGAKI_ANALYSE = int32_t (*)(HKANJI_LATNODE* first, HKANJI_LATANSWER** answer);
using KATAGAKI_FREELIST = int32_t (*)(HKANJI_LATANSWER** answer);
using KATAGAKI_END = int32_t (*)();

extern "C" {
// Reads the lexicon at `path` (a stored path: `\` counts as `/`, drive
// letters go through the drive map) and keeps it until End, replacing one
// read before. 0; kNotFound (or the file system's error) for a missing
// file; kMalformed for a file not in the format above (the lexicon kept
// before stays); kBadArgument for a null path; kMemory.
TITLEREAD_API int32_t Vesk_KATAGAKI_Initialize(const char* path);
// Chooses the path through the lattice that starts at `first` and writes the
// answer list to *answer: 0 with a list of elements of at most 64 nodes each
// in path order, or 0 with null for an empty lattice. kBadArgument for a null
// answer slot; kMalformed for a node that ends before it starts, a distance
// that is not finite, or more than 65,536 nodes; kNoPath when no path covers
// the columns; kMemory. *answer is null on every failure. Works without a
// lexicon too (no bonus).
TITLEREAD_API int32_t Vesk_KATAGAKI_Analyse(HKANJI_LATNODE* first, HKANJI_LATANSWER** answer);
// Frees the list at *answer and sets it to null: 0 (also for a null list);
// kBadArgument for a null slot.
TITLEREAD_API int32_t Vesk_KATAGAKI_Freelist(HKANJI_LATANSWER** answer);
// Frees the lexicon: 0, or kNotInitialised when none is held.
TITLEREAD_API int32_t Vesk_KATAGAKI_End();
}
