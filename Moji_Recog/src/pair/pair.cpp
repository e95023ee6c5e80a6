// The pair rules.
//
// Index
//   words        is_real_branch
//   walk         Walk, deciding_value, tree_Spair
//   emission     emit_tree, tree_Smake
//   cache        relocate, pair_cache_evict, pair_slot
//   engines      pair_check, pair_entry
#include "Moji_Recog/src/pair/pair.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Moji_Recog/src/ctl/workmem.h"
#include "Moji_Recog/src/field/fldrcg.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "Moji_Recog/src/recog/elmanks.h"
#include "Moji_Recog/src/tagen/tagen.h"
#include "platform/bytes.h"

namespace glyphcore {
namespace {

// Builds, caches and runs reduced rule trees for a pair of candidate codes. tree_Smake walks the
// rule program from the instruction after its head with tree_Spair, which records every
// instruction whose two ways lead to different outcomes (first code, second code, neither).
// emit_tree then writes only those instructions and sends each way with a single outcome straight
// to a leaf row. pair_run keys the trees by their unordered code pair in a PAIR_CACHE whose area
// begins with the program's own head, writes the chosen tree's start into word 0 and runs the
// interpreter there with the whole program's leaf rows. It falls back to the whole program
// whenever no tree can be had, and eviction keeps the trees packed by moving later ones down and
// relocating their branches.
constexpr uint16_t kHistoryPair = 0x0400;
// The walk gives up past this depth: real trees are far shallower.
constexpr int kMaxDepth = 4000;
constexpr uint32_t kMaxRows = 8192;

// A 4-byte instruction word with a target to relocate: a test or jump
// (opcode 0x10 or above) that is not a concluding branch.
bool is_real_branch(uint32_t w) { return w >= 0x10000000u && (w & 0x20000u) == 0; }

// ---------------------------------------------------------------------------
// The walk
// ---------------------------------------------------------------------------
struct Walk {
  // The whole rule program: 4-byte instructions of opcode, operand and a big-endian 16-bit word.
  std::span<const uint8_t> program;
  // Leaf rows of 8 code bytes each.
  std::span<const uint8_t> leaves;
  // The pair's two codes, and the category mask a deciding code must meet through `kinds`.
  uint8_t first, second, categories;
  const uint8_t* kinds;
  // Output list of separating instructions; it is written only below kPairMaxNodes while `count`
  // keeps counting, so emit_tree can see an overflow.
  PAIR_NODE* nodes;
  int count = 0;
  // Instructions entered so far, against the cap tree_Smake sets (program bytes / 4 + 1); passing
  // the cap ends the walk.
  uint64_t visits = 0;
  uint64_t limit = 0;
  int depth = 0;
  bool gave_up = false;
  // Set while an instruction is on the current path, indexed by byte offset / 2, so a branch back
  // into the path counts as a cycle and ends the walk.
  std::vector<uint8_t> on_path{};  // per program word
};

// What a way can lead to, as a set: the first code, the second, neither.
// Neither is an outcome of its own: a way that leads to a code or to
// neither must keep the test that tells them apart, or the reduced tree
// would answer a code where the whole program answers neither.
constexpr int kToFirst = 1;
constexpr int kToSecond = 2;
constexpr int kToNeither = 4;
// True when exactly one outcome bit is set; 0 is not single.
bool single(int r) { return r != 0 && (r & (r - 1)) == 0; }

// kToFirst when the row's deciding code (its first code that is neither 0
// nor 127 and whose category meets the categories) is the first code of
// the pair, kToSecond for the second, else kToNeither.
int deciding_value(const Walk& w, uint32_t row) {
  // Row r occupies bytes 8r to 8r+7, so row 3 needs 32 bytes; a row past the leaf area decides
  // nothing.
  const uint64_t at = static_cast<uint64_t>(row) * 8;
  if (at + 8 > w.leaves.size()) return kToNeither;
  for (int i = 0; i < 8; ++i) {
    const uint8_t code = w.leaves[at + i];
    if (code == 0 || code == 127 || (w.kinds[code] & w.categories) == 0) continue;
    return code == w.first ? kToFirst : code == w.second ? kToSecond : kToNeither;
  }
  return kToNeither;
}

// d is the outcome set of the fall-through and c that of the branch. A way gets its bit only when
// its set is a single outcome; otherwise it stays a way into another separating instruction. E.g.
// d = kToNeither, c = kToFirst gives 3 | kNodeFallNeither | kNodeJumpFirst.
uint32_t node_flags(int d, int c) {
  uint32_t f = 3;
  if (d == kToFirst) f |= kNodeFallFirst;
  else if (d == kToSecond) f |= kNodeFallSecond;
  else if (d == kToNeither) f |= kNodeFallNeither;
  if (c == kToFirst) f |= kNodeJumpFirst;
  else if (c == kToSecond) f |= kNodeJumpSecond;
  else if (c == kToNeither) f |= kNodeJumpNeither;
  return f;
}

// Answers the outcome set of the instruction at byte `p`, recording it when its two ways together
// reach more than one outcome. Once the walk has given up, every call answers kToNeither and
// tree_Smake discards the result.
int tree_Spair(uint64_t p, Walk& w) {
  if (w.gave_up) return kToNeither;
  if (p + 4 > w.program.size() || w.on_path[p / 2] != 0 || ++w.visits > w.limit || w.depth >= kMaxDepth) {
    w.gave_up = true;
    return kToNeither;
  }
  const uint8_t op = w.program[p], operand = w.program[p + 1];
  // Bytes 2-3 hold the leaf row for a leaf or a concluding branch, and otherwise the low 16 bits
  // of the target word index.
  const uint16_t word = plat::get_be16(&w.program[p + 2]);
  const bool leaf = op < 0x10;
  w.on_path[p / 2] = 1;
  ++w.depth;
  int c;
  // A leaf (opcode below 0x10) and a concluding branch (operand bit 0x02) both end in their leaf
  // row, where only the row's deciding code counts.
  if (leaf || (operand & 0x02) != 0) {
    c = deciding_value(w, word);
  } else {
    // Operand bit 0 becomes bit 16 of the target word index, and times 2 gives bytes: word 0x1234
    // with operand bit 0 set is byte 0x22468.
    const uint64_t target = (static_cast<uint64_t>(word) | static_cast<uint64_t>(operand & 1) << 16) * 2;
    c = tree_Spair(target, w);
  }
  int r = c;
  if (!leaf) {
    // The fall-through is the next 4-byte instruction. A leaf has none, so its set is just c.
    const int d = tree_Spair(p + 4, w);
    r = c | d;
    // A branch to the first code only (1) with a fall-through to neither (4) gives 5, which is not
    // single, so the instruction is recorded. 1|1 collapses to 1, the instruction is dropped, and
    // its caller goes straight to the leaf.
    if (!single(r)) {
      if (w.count < kPairMaxNodes) w.nodes[w.count] = {node_flags(d, c), static_cast<uint32_t>(p)};
      ++w.count;
    }
  }
  --w.depth;
  // Cleared on leaving, so an instruction reached again by another path is not taken for a cycle.
  w.on_path[p / 2] = 0;
  return r;
}

// ---------------------------------------------------------------------------
// Emission
// ---------------------------------------------------------------------------
int32_t emit_tree(Walk& w, uint8_t* out, uint32_t out_start, int64_t room) {
  // Writes the recorded instructions into `out`, which is word `out_start` of the area, with
  // single-outcome ways turned into leaf references. Answers the bytes written, or -1, -2 or -3 as
  // tree_Smake describes.
  if (w.count > kPairMaxNodes - 1) return -2;
  // Program order keeps the fall-throughs. An instruction whose fall-through has several outcomes
  // falls into p + 4, which is then recorded itself and so is written next.
  std::sort(w.nodes, w.nodes + w.count, [](const PAIR_NODE& a, const PAIR_NODE& b) { return a.offset < b.offset; });
  int64_t row_a = -1, row_b = -1;
  // Only the first 8192 rows are searched for a row of each code.
  const uint32_t rows = static_cast<uint32_t>(std::min<uint64_t>(kMaxRows, w.leaves.size() / 8));
  for (uint32_t r = 0; r < rows && (row_a < 0 || row_b < 0); ++r) {
    const int v = deciding_value(w, r);
    if (v == kToFirst && row_a < 0) row_a = r;
    if (v == kToSecond && row_b < 0) row_b = r;
  }
  if (row_a < 0 || row_b < 0) return -1;
  // 0x20000 is operand bit 0x02 within the 32-bit word, so this is a concluding branch to that row
  // with operand bit 0 clear.
  const uint32_t leaf_a = 0x20000u | static_cast<uint32_t>(row_a);
  const uint32_t leaf_b = 0x20000u | static_cast<uint32_t>(row_b);
  std::vector<uint32_t> new_pos(static_cast<size_t>(w.count));
  std::vector<int64_t> written(static_cast<size_t>(w.count));
  int64_t n = 0;
  for (int i = 0; i < w.count; ++i) {
    const PAIR_NODE& node = w.nodes[i];
    const uint32_t word = plat::get_be32(&w.program[node.offset]);
    uint32_t target = word & 0x3FFFF;
    if ((node.flags & kNodeJumpFirst) != 0) target = leaf_a;
    else if ((node.flags & kNodeJumpSecond) != 0) target = leaf_b;
    else if ((node.flags & kNodeJumpNeither) != 0) target = kPairNeither;
    // A fall-through with a single outcome needs its own leaf word after the instruction, 8 bytes
    // in all.
    const bool extra = (node.flags & (kNodeFallFirst | kNodeFallSecond | kNodeFallNeither)) != 0;
    if (n + (extra ? 8 : 4) > room) return -3;
    // The word index the instruction will have in the area, used in the second pass to redirect
    // branches.
    new_pos[i] = out_start + static_cast<uint32_t>(n / 2);
    written[i] = n;
    // Keeps the opcode and the operand bits above bit 1; bits 0-17 take the new target.
    plat::put_be32(out + n, (word & 0xFFFC0000u) | target);
    n += 4;
    if (extra) {
      const uint32_t fall = (node.flags & kNodeFallFirst) != 0 ? leaf_a
                            : (node.flags & kNodeFallSecond) != 0 ? leaf_b
                                                                  : kPairNeither;
      plat::put_be32(out + n, fall);  // a leaf: opcode 0, its row in the next word
      n += 4;
    }
  }
  // Branches that lead to both codes go to other separating instructions:
  // to their new places.
  for (int i = 0; i < w.count; ++i) {
    uint8_t* at = out + written[i];
    const uint32_t word = plat::get_be32(at);
    // After the first pass, only branches still aimed at instructions are real branches. Leaf
    // references carry 0x20000, and the added leaf words have opcode 0.
    if (!is_real_branch(word)) continue;
    // The old 17-bit target word index is matched against each recorded instruction's offset / 2.
    const uint32_t old_target = word & 0x1FFFF;
    for (int k = 0; k < w.count; ++k)
      if (w.nodes[k].offset / 2 == old_target) {
        plat::put_be32(at, (word & 0xFFFE0000u) | new_pos[k]);
        break;
      }
  }
  return static_cast<int32_t>(n);
}

// Moves the branch targets inside `tree` (bytes) down by `words`.
void relocate(uint8_t* tree, int64_t size, uint32_t words) {
  // A tree's instructions start at byte 2, after its build word, in 4-byte steps. Only real
  // branches hold word targets to move: a target of 0x0500 moved down by 0x40 words becomes
  // 0x04C0.
  for (int64_t at = 2; at + 4 <= size; at += 4) {
    const uint32_t w = plat::get_be32(tree + at);
    if (!is_real_branch(w)) continue;
    const uint32_t target = (w & 0x1FFFF) - words;
    plat::put_be32(tree + at, (w & 0xFFFE0000u) | (target & 0x1FFFF));
  }
}

}  // namespace

int32_t tree_Smake(std::span<const uint8_t> program, std::span<const uint8_t> leaves, uint8_t first,
                   uint8_t second, uint8_t categories, uint8_t* dest, uint32_t dest_start, PAIR_NODE* nodes,
                   int32_t free, const uint8_t* kinds) {
  // The head alone takes 46 bytes, so any room not above that cannot hold a tree.
  if (free <= static_cast<int32_t>(kPairHead)) return -3;
  if (program.size() < 2 || kinds == nullptr) return -1;
  // Word 0 of the program is its tree's start word; times 2 gives the head's byte offset.
  const uint64_t start = static_cast<uint64_t>(plat::get_be16(program.data())) * 2;
  if (start + kPairHead > program.size()) return -1;
  std::memcpy(dest, &program[start], kPairHead);
  // Points the head's jump (bytes 2-5) at word dest_start + 3, the word right after that jump in
  // the new place.
  plat::put_be16(dest + 4, dest_start + 3);
  // Clears operand bit 0 in each of the ten head instructions at bytes 6 to 45, whose operands sit
  // at bytes 7, 11, ..., 43.
  for (size_t b = 7; b <= 43; b += 4) dest[b] &= static_cast<uint8_t>(~1u);

  Walk w{program, leaves, first, second, categories, kinds, nodes};
  // A visit cap of one per 4 program bytes, plus one.
  w.limit = program.size() / 4 + 1;
  w.on_path.assign(program.size() / 2 + 1, 0);
  const int r = tree_Spair(start + kPairHead, w);
  // A tree is built only when both codes can be reached. A walk that gave up answers -1 whatever
  // it counted.
  if (w.gave_up || (r & (kToFirst | kToSecond)) != (kToFirst | kToSecond)) return -1;
  // The tree body follows the head, at word dest_start + 23, with the room reduced by the head.
  const int32_t n = emit_tree(w, dest + kPairHead, dest_start + kPairHead / 2, free - static_cast<int64_t>(kPairHead));
  return n < 0 ? n : n + static_cast<int32_t>(kPairHead);
}

bool pair_cache_evict(PAIR_CACHE* c) {
  if (c->count == 0) return false;
  const uint32_t n = c->count;
  uint32_t pick = 0;
  for (uint32_t i = 1; i < n; ++i)
    if (c->entries[i].size >= c->entries[pick].size) pick = i;
  const int32_t size = c->entries[pick].size;
  const uint32_t words = static_cast<uint32_t>(size) / 2;
  // Evicting the last tree needs only the counters. Otherwise the bytes from the end of the
  // evicted tree to the end of the last tree move down by its size.
  if (pick + 1 < n) {
    const PAIR_ENTRY& last = c->entries[n - 1];
    const size_t from =
        static_cast<size_t>(plat::get_be16(c->entries[pick].start)) * 2 + static_cast<size_t>(size);
    const size_t end =
        static_cast<size_t>(plat::get_be16(last.start)) * 2 + static_cast<size_t>(last.size);
    std::memmove(c->area + from - size, c->area + from, end - from);
    for (uint32_t i = pick + 1; i < n; ++i) {
      PAIR_ENTRY& e = c->entries[i];
      // Sizes are even, so the shift is exactly size / 2 words. Each moved tree's start word and
      // branch targets drop by that many.
      const uint32_t moved = plat::get_be16(e.start) - words;
      plat::put_be16(e.start, moved);
      relocate(c->area + static_cast<size_t>(moved) * 2, e.size, words);
    }
    std::memmove(&c->entries[pick], &c->entries[pick + 1], (n - pick - 1) * sizeof(PAIR_ENTRY));
  }
  c->count = static_cast<uint16_t>(n - 1);
  c->free += size;
  return true;
}

namespace {

// The start word of a new tree, written into word 0 of the program area;
// 0 when none can be had.
uint32_t pair_slot(PAIR_CACHE* c) {
  for (;;) {
    // With no trees, the first one starts at the program's start word, right after the copied
    // head. Otherwise it starts after the last tree: a last tree at word 0x4000 of 120 bytes gives
    // 0x403C.
    uint32_t s = plat::get_be16(c->start);
    if (c->count > 0) {
      const PAIR_ENTRY& last = c->entries[c->count - 1];
      s = plat::get_be16(last.start) + static_cast<uint32_t>(last.size) / 2;
    }
    // A start word must fit 16 bits below 0xFFFF. Evicting the largest tree frees room at the end,
    // and the loop tries again.
    if (s >= 0xFFFF) {
      if (!pair_cache_evict(c)) return 0;
      continue;
    }
    // elmanks_run reads the start word from word 0 of whatever program it is given.
    plat::put_be16(c->area, s);
    return s;
  }
}

// Runs the interpreter on the cache's program area with the whole program's leaf rows, which the
// trees' leaf references index.
uint32_t run_area(CCB* copy, PAIR_CACHE* c, std::span<const uint8_t> leaves) {
  return elmanks_on(copy, {c->area, kPairArea}, leaves);
}

uint32_t pair_run(CCB* copy, const uint8_t* a1, const uint8_t* a2, CCB* ccb) {
  const auto whole = [&] { return elmanks(copy, a1, a2, ccb); };
  // Strictness 10 and fewer than two candidates take the whole program.
  if (copy->strictness == 10 || ccb->decided_count < 2) return whole();
  const uint8_t* kinds = moji_kind_table(ccb->kind, ccb->dic);
  const uint8_t categories = static_cast<uint8_t>(ccb->category & 0x1F);
  const uint8_t a = static_cast<uint8_t>(ccb->decided[0].code), b = static_cast<uint8_t>(ccb->decided[1].code);
  // Both candidate codes must meet the CCB's category bits (its low 5 bits) in the kind table.
  if (kinds == nullptr || (kinds[a] & categories) == 0 || (kinds[b] & categories) == 0) return whole();
  const std::span<const uint8_t> program = rule_member(*ccb, a1, 1), leaves = rule_member(*ccb, a2, 2);
  if (program.size() < 2 || leaves.empty() || ccb->dic->field_work == nullptr) return whole();
  PAIR_CACHE* c = &static_cast<FLD_WORK*>(ccb->dic->field_work)->pair;

  // An empty cache takes the program's head (every byte before its start word) and the start word
  // itself; `free` counts the rest of the area.
  if (c->count == 0) {
    const size_t head = static_cast<size_t>(plat::get_be16(program.data())) * 2;
    if (head + kPairHead > kPairArea || head > program.size()) return whole();
    std::memcpy(c->area, program.data(), head);
    std::memcpy(c->start, program.data(), 2);
    c->free = static_cast<int32_t>(kPairArea - head);
  }
  for (uint32_t i = 0; i < c->count; ++i) {
    const PAIR_ENTRY& e = c->entries[i];
    // Matches the pair in either order.
    if ((e.first == a && e.second == b) || (e.first == b && e.second == a)) {
      // Makes the run start at this tree.
      std::memcpy(c->area, e.start, 2);
      ccb->history |= kHistoryPair;
      return run_area(copy, c, leaves);
    }
  }
  // With all 256 slots in use, one tree is evicted first; eviction fails only when there are no
  // entries.
  if (c->count >= kPairSlots && !pair_cache_evict(c)) return whole();
  auto* nodes = static_cast<PAIR_NODE*>(work_alloc(sizeof(PAIR_NODE) * kPairMaxNodes, false));
  if (nodes == nullptr) return ocr_erset(kLogPairCheck, kPairNoMemory, 0xA33, 0, nullptr);
  struct Release {
    void* p;
    ~Release() { work_release(p); }
  } release{nodes};
  for (;;) {
    const uint32_t s = pair_slot(c);
    if (s == 0) break;
    int32_t size = tree_Smake(program, leaves, a, b, categories, c->area + static_cast<size_t>(s) * 2, s, nodes,
                              c->free, kinds);
    // Too little room: evict the largest tree and retry. The next slot is recomputed because the
    // trees moved.
    if (size == -3) {
      if (pair_cache_evict(c)) continue;
      break;
    }
    // Any other failure, including -1 when a code cannot be reached, runs the whole program.
    if (size <= 0) break;
    // Rounded to even so the next tree starts on a word boundary: 47 becomes 48.
    size += size & 1;
    PAIR_ENTRY& e = c->entries[c->count++];
    e = {a, b, {}, size};
    plat::put_be16(e.start, s);
    c->free -= size;
    ccb->history |= kHistoryPair;
    return run_area(copy, c, leaves);
  }
  return whole();
}

}  // namespace

uint32_t pair_check(CCB* copy, const uint8_t* a1, const uint8_t* a2, CCB* ccb) {
  // Logs entry and the answer under 0x870D around pair_run.
  ocr_log(7, kLogPairCheck, 0, 0);
  const uint32_t rc = pair_run(copy, a1, a2, ccb);
  ocr_log(0, kLogPairCheck, 0x80, static_cast<int32_t>(rc));
  return rc;
}

uint32_t pair_entry(CCB* copy, const uint8_t* a1, const uint8_t* a2, CCB* ccb) {
  ocr_log(7, kLogPairEntry, 0, 0);
  const uint8_t* record = ccb_class_record(ccb);
  // Without a class record, or when its string check answers nonzero, the whole program runs.
  const uint32_t rc = record != nullptr && hanks_string_check(ccb, record) == 0 ? pair_check(copy, a1, a2, ccb)
                                                                                 : elmanks(copy, a1, a2, ccb);
  ocr_log(0, kLogPairEntry, 0x80, static_cast<int32_t>(rc));
  return rc;
}

}  // namespace glyphcore
