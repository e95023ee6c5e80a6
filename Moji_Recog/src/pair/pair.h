// The pair rules (internal): the rule program reduced to the tests that
// separate two candidate codes, cached per pair for the driver call.
//
// Index
//   cache        PAIR_ENTRY, PAIR_CACHE, pair_cache_evict, pair_slot
//   reduction    PAIR_NODE, tree_Spair, tree_Smake
//   engines      pair_check, pair_entry
//
// A reduced tree is laid out as the program's own tree: the 46-byte head
// copied from the program's start word (build, a jump over the rest of the
// head, ten instructions that are no real branches), then the separating
// test instructions in program order with their targets turned into leaf
// rows where a way leads to one code or to neither. Leaf row 1 of every
// program is the "neither" row and holds no codes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "Moji_Recog/src/fldfmt.h"

namespace glyphcore {

inline constexpr int kLogPairCheck = 0x870D;
inline constexpr int kLogPairEntry = 0x870E;
inline constexpr uint32_t kPairNoMemory = 0x80070A33;
inline constexpr uint32_t kPairSlots = 256;
inline constexpr size_t kPairArea = 0x20000;
inline constexpr size_t kPairHead = 46;
inline constexpr int kPairMaxNodes = 3000;
// The leaf reference of the "neither" row.
inline constexpr uint32_t kPairNeither = 0x20001;

// One cached pair: its two codes, the start word of its tree in the program
// area (big-endian, as a program word) and its size in bytes (even).
struct PAIR_ENTRY {
  uint8_t first;
  uint8_t second;
  uint8_t start[2];
  int32_t size;
};
// The pair cache inside the field driver's work area, zero when the driver
// starts. The program area holds at word 0 the start word of the next run,
// then the program's head (its entry table), then the trees.
struct PAIR_CACHE {
  uint8_t start[2];  // the program's start word, saved when first filled
  uint16_t count;
  int32_t free;      // bytes left in the program area
  PAIR_ENTRY entries[kPairSlots];
  uint8_t area[kPairArea];
};
static_assert(sizeof(PAIR_CACHE) == 2056 + kPairArea);

// A separating instruction (one whose ways lead to more than one of: the
// first code, the second code, neither): its flags (bits 0-1 always 3;
// 0x01000000, 0x02000000, 0x40000000 the fall-through leads only to the
// first code, only to the second, only to neither; 0x04000000, 0x08000000,
// 0x80000000 the same for the branch; no bit: that way leads to more than
// one, through another separating instruction) and its byte offset in the
// program.
struct PAIR_NODE {
  uint32_t flags;
  uint32_t offset;
};
inline constexpr uint32_t kNodeFallFirst = 0x01000000;
inline constexpr uint32_t kNodeFallSecond = 0x02000000;
inline constexpr uint32_t kNodeFallNeither = 0x40000000;
inline constexpr uint32_t kNodeJumpFirst = 0x04000000;
inline constexpr uint32_t kNodeJumpSecond = 0x08000000;
inline constexpr uint32_t kNodeJumpNeither = 0x80000000;

// Evicts the largest tree (the later of equal ones), moving the trees
// behind it down and relocating their branches. False when none is cached.
bool pair_cache_evict(PAIR_CACHE* cache);

// Builds the reduced tree of the pair (first, second) under `categories`
// into `dest`, which is word `dest_start` of the program area, with at most
// `free` bytes. Its size in bytes; -1 when the two codes are not both
// reachable or no leaf row names one of them, or when the walk gives up (a
// cycle, more visits than the program has instructions, a fetch outside);
// -2 for more than 2999 separating instructions; -3 when the space is too
// small.
int32_t tree_Smake(std::span<const uint8_t> program, std::span<const uint8_t> leaves, uint8_t first,
                   uint8_t second, uint8_t categories, uint8_t* dest, uint32_t dest_start, PAIR_NODE* nodes,
                   int32_t free, const uint8_t* kinds);

// Rule engine 1: decides between the CCB's first two candidates with the
// pair's reduced tree, run on `copy` (its verdict left there as elmanks
// leaves it). 0, elmanks's codes, or 0x80070A33 (recorded under 0x870D)
// without memory for the node list. Runs the whole program for strictness
// 10, fewer than two candidates, a code outside the CCB's categories, no
// driver work area, or any reduction that fails.
uint32_t pair_check(CCB* copy, const uint8_t* a1, const uint8_t* a2, CCB* ccb);
// Rule engine 2: pair_check when the class record's string check matches
// the candidates, else the whole program.
uint32_t pair_entry(CCB* copy, const uint8_t* a1, const uint8_t* a2, CCB* ccb);

}  // namespace glyphcore
