// Test double of LOOSEHAND, the free-pitch handwritten-kanji reader. It
// links GLYPHCORE, as the reader does, and calls every callback on the
// chain it is handed.
//
// Built as libloosehand.so into a folder of its own, which a test names in
// QUORREL_LIB_DIR. With QUORREL_TEST_DOUBLE_LOG set it appends "load",
// "unload" and one line per step of its script, in this order, over the
// first line's characters (c1, c2, c3 as far as there are):
//   free <lines> <refs> work=<hex> trace=<n> dyn=<0|1> entry=<0|1>
//   info <A> <B> <C> <block +52 after>        all words asked with 0
//   initial_all <answer> trace=<n>
//   initial <answer>                          c1 only
//   ftr <answer> <x> <y> <w> <h>              c1 in its share of the line
//   cmp <count>
//   get1 <answer> <code>  get0 <answer>  getpast <answer>
//   ext25 <answer> <kept>  ext0 <answer> <rejected>   on c2
//   decide <answer> <code>  reject <answer> <rejected> on c3
//   mark <answer>                             c1 to code QUORREL_TEST_LOOSEHAND_MARK
//   classread <answer>                        the dynamic entry on its block
// and answers QUORREL_TEST_LOOSEHAND_ANSWER (0 when unset), writing
// "LOOSEHAND TRACE" into the trace buffer for any other answer. With
// QUORREL_TEST_LOOSEHAND_SCRIPT set to "decide", it only stores one
// candidate in its share of the first line (Vesk_KnjFree_Moji_DecisionExt) for every
// character of the chain with its expected code (CCB +94), else the code
// QUORREL_TEST_LOOSEHAND_CODE gives (hex; 0xB0A1 when unset). With
// "compare", it measures c1 and c2 in their shares, compares c1 through
// the comparison callback restricted to QUORREL_TEST_LOOSEHAND_CODE (all
// classes when unset; "compare <count>"), leaves c2 measured only and
// c3 and any later character untouched.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Moji_Recog/src/fldfmt.h"
#include "Moji_Recog/src/handoff.h"
#include "Moji_Recog/src/tests/double_log.h"

namespace {

void note(const std::string& line) { gctest::double_log(line); }

template <class... A>
void notef(const char* format, A... args) {
  char line[256];
  std::snprintf(line, sizeof line, format, args...);
  note(line);
}

__attribute__((constructor)) void loaded() { note("load"); }
__attribute__((destructor)) void unloaded() { note("unload"); }

// The share of the line's bounding box that character i of n takes.
void share(const HKANJI_LINE& line, uint32_t i, uint16_t (&box)[4]) {
  const int16_t* c = line.corners;
  const int x0 = std::min(c[0], c[2]), x1 = std::max(c[4], c[6]);
  const int y0 = std::min(c[1], c[5]), y1 = std::max(c[3], c[7]);
  const int n = static_cast<int>(std::max<uint32_t>(line.count, 1));
  const int w = (x1 - x0 + 1) / n;
  box[0] = static_cast<uint16_t>(x0 + static_cast<int>(i) * w);
  box[1] = static_cast<uint16_t>(y0);
  box[2] = static_cast<uint16_t>(w);
  box[3] = static_cast<uint16_t>(y1 - y0 + 1);
}

void every_callback(HKANJI_FREE_BLOCK* b) {
  HKANJI_CHARREF* refs = b->refs;
  const uint32_t n = b->ref_count;
  uint32_t wa = 0, wb = 0, wc = 0;
  Vesk_KnjFree_Moji_Info(b, &wa, &wb, n != 0 ? &refs[0] : nullptr, &wc);
  notef("info %X %X %X %X", wa, wb, wc, b->dynamic->restrict_word1);
  const int all = Vesk_KnjFree_Dynamic_Initial_All(b);
  notef("initial_all %d trace=%u", all, b->trace_size);
  if (b->line_count == 0 || n == 0) return;
  HKANJI_LINE& line = b->lines[0];
  notef("initial %d", Vesk_KnjFree_Dynamic_Initial(&line, 1, 1));
  uint16_t box[4];
  share(line, 0, box);
  HKANJI_FTR_REQ req{line.bits, line.row_bytes, box[0], box[1], box[2], box[3],
                     box[0], box[1], box[2], box[3], &refs[0]};
  notef("ftr %d %u %u %u %u", Vesk_KnjFree_Moji_Ftr(req), box[0], box[1], box[2], box[3]);
  const int count = Vesk_KnjFree_Moji_Cmp(&refs[0], nullptr);
  notef("cmp %d", count);
  uint16_t code = 0;
  uint32_t score = 0;
  const int got = Vesk_KnjFree_Moji_Cmp_Get(&refs[0], 1, &code, &score);
  notef("get1 %d %04X", got, code);
  notef("get0 %d", Vesk_KnjFree_Moji_Cmp_Get(&refs[0], 0, &code, &score));
  notef("getpast %d", Vesk_KnjFree_Moji_Cmp_Get(&refs[0], static_cast<int>(refs[0].record->ccb->raw.count) + 1,
                                                 &code, &score));
  if (n >= 2) {
    uint16_t codes[25], scores[25];
    for (uint16_t i = 0; i < 25; ++i) codes[i] = static_cast<uint16_t>(0xB0A1 + i), scores[i] = i;
    share(line, 1, box);
    const int e = Vesk_KnjFree_Moji_DecisionExt(&refs[1], box[0], box[1], box[2], box[3], 25, codes, scores, 0,
                                                nullptr, 0, nullptr);
    notef("ext25 %d %u", e, refs[1].record->ccb->decided_count);
    const int z = Vesk_KnjFree_Moji_DecisionExt(&refs[1], box[0], box[1], box[2], box[3], 0, codes, scores, 0,
                                                nullptr, 0, nullptr);
    notef("ext0 %d %d", z, Vesk_KnjFree_Moji_Reject(&refs[1], 0));
  }
  if (n >= 3) {
    const int d = Vesk_KnjFree_Moji_Decision(&refs[2], nullptr, 0xB0A2);
    notef("decide %d %04X", d, refs[2].record->ccb->decided[0].code);
    const int r = Vesk_KnjFree_Moji_Reject(&refs[2], 1);
    notef("reject %d %d", r, Vesk_KnjFree_Moji_Reject(&refs[2], 0));
  }
  const char* m = std::getenv("QUORREL_TEST_LOOSEHAND_MARK");
  const auto mark = static_cast<uint16_t>(m != nullptr ? std::strtoul(m, nullptr, 16) : 0);
  notef("mark %d", Vesk_MjRcg_Dynamic_Change_Mark(b->dynamic, refs[0].record, mark));
  notef("classread %d", b->dynamic_entry != nullptr ? b->dynamic_entry(b->dynamic) : -1);
}

void decide_all(HKANJI_FREE_BLOCK* b) {
  const char* given = std::getenv("QUORREL_TEST_LOOSEHAND_CODE");
  const auto fallback = static_cast<uint16_t>(given != nullptr ? std::strtoul(given, nullptr, 16) : 0xB0A1);
  for (uint32_t i = 0; i < b->ref_count; ++i) {
    const CCB* c = b->refs[i].record->ccb;
    const uint16_t code = c->value94 != 0 ? c->value94 : fallback;
    const uint16_t score = 10;
    uint16_t box[4];
    share(b->lines[0], i, box);
    notef("decide %d %04X", Vesk_KnjFree_Moji_DecisionExt(&b->refs[i], box[0], box[1], box[2], box[3], 1, &code,
                                                          &score, 0, nullptr, 0, nullptr),
          code);
  }
}

// Every character decided by its code alone (no box, no score).
void decide_by_code(HKANJI_FREE_BLOCK* b) {
  const char* given = std::getenv("QUORREL_TEST_LOOSEHAND_CODE");
  const auto code = static_cast<uint16_t>(given != nullptr ? std::strtoul(given, nullptr, 16) : 0xB0A1);
  for (uint32_t i = 0; i < b->ref_count; ++i)
    notef("decide %d %04X", Vesk_KnjFree_Moji_Decision(&b->refs[i], nullptr, code), code);
}

void compare_first(HKANJI_FREE_BLOCK* b) {
  if (b->line_count == 0) return;
  HKANJI_LINE& line = b->lines[0];
  for (uint32_t i = 0; i < 2 && i < line.count; ++i) {
    uint16_t box[4];
    share(line, i, box);
    HKANJI_FTR_REQ req{line.bits, line.row_bytes, box[0], box[1], box[2], box[3],
                       box[0], box[1], box[2], box[3], &line.first[i]};
    Vesk_KnjFree_Moji_Ftr(req);
  }
  const char* given = std::getenv("QUORREL_TEST_LOOSEHAND_CODE");
  const uint16_t list[2] = {static_cast<uint16_t>(given != nullptr ? std::strtoul(given, nullptr, 16) : 0), 0};
  notef("compare %d", Vesk_KnjFree_Moji_Cmp(&line.first[0], given != nullptr ? list : nullptr));
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t Vesk_HKanji_Free(HKANJI_FREE_BLOCK* block) {
  if (block == nullptr || block->dynamic == nullptr) return -1;
  notef("free %u %u work=%X trace=%u dyn=%d entry=%d", block->line_count, block->ref_count, block->work_size,
        block->trace_size, block->dynamic->lists[0].count == block->ref_count ? 1 : 0,
        block->dynamic_entry != nullptr ? 1 : 0);
  const char* s = std::getenv("QUORREL_TEST_LOOSEHAND_SCRIPT");
  if (s != nullptr && std::strcmp(s, "decide") == 0) decide_all(block);
  else if (s != nullptr && std::strcmp(s, "decide-code") == 0) decide_by_code(block);
  else if (s != nullptr && std::strcmp(s, "compare") == 0) compare_first(block);
  else every_callback(block);
  const char* a = std::getenv("QUORREL_TEST_LOOSEHAND_ANSWER");
  const auto answer = static_cast<int32_t>(a != nullptr ? std::strtol(a, nullptr, 0) : 0);
  if (answer != 0) std::snprintf(static_cast<char*>(block->trace), block->trace_size, "LOOSEHAND TRACE");
  return answer;
}

__attribute__((visibility("default"))) uint8_t Vesk_HKanji_Free_RegPara[256] = {1, 2, 3, 4};
__attribute__((visibility("default"))) uint32_t Vesk_HKanji_Free_SizeRegPara() { return sizeof Vesk_HKanji_Free_RegPara; }

}  // extern "C"
