// The handwritten-kanji hand-off inside the library (internal): the
// dynamic block of a chain as the passes and the callbacks build and
// rebuild it, and the check of the fields LOOSEHAND read. The blocks
// themselves are declared in handoff.h; the passes in fldrcg.h.
//
// Index
//   blocks   HKanjiDynamic, kanji_fixed_code, hkanji_refill_others,
//            hkanji_record_reset, hkanji_class_table, hkanji_rebuild_decided
//   check    loosehand_field_check
#pragma once
#include <cstdint>

#include "Moji_Recog/src/handoff.h"

namespace glyphcore {

// The dynamic block of one field's chain with its one allocation (the four
// record lists, the work area, the trace buffer).
struct HKanjiDynamic {
  HKANJI_DYNAMIC_BLOCK block{};
  uint32_t error = 0;         // 0x0A03 when the memory was not had
  void* titleread = nullptr;  // TITLEREAD's handle for the blocks
  FLDFMT* chain = nullptr;
  uint8_t* memory = nullptr;

  HKanjiDynamic() = default;
  HKanjiDynamic(const HKanjiDynamic&) = delete;
  HKanjiDynamic& operator=(const HKanjiDynamic&) = delete;
  ~HKanjiDynamic() { release(); }

  // Builds the block of `field`'s chain: false without one (the chain's
  // categories miss `mask`, it has no characters, or `error` says no
  // memory).
  bool build(FLDFMT* field, DIC_LIST* dic, uint32_t mask);
  // Takes the recogniser's results back into the CCBs.
  void take_back();
  void release();
};

// The code of a handwritten-kanji character fixed in advance (CCB +42
// bit 1, not rejected, with a candidate): its first candidate; else 0.
uint16_t kanji_fixed_code(const CCB& c);

// Refills lists 2 to 4 of a block from the CCBs of `chain`'s other chains.
void hkanji_refill_others(HKANJI_DYNAMIC_BLOCK& block, FLDFMT* chain);
// The reset of a record: its category, bit 31 of its flags, its
// resolutions and its CCB stay.
void hkanji_record_reset(HKANJI_CHAR& r);
// The class table a CCB's raw candidates index (the classifier's
// selection when it has none yet), with its row count.
const CMP_CODETBL* hkanji_class_table(CCB& c, uint32_t* rows);
// The decided candidates rebuilt from the raw ones, sorted.
void hkanji_rebuild_decided(CCB& c);

// Checks one field LOOSEHAND read and answers how many of its characters
// stay (0: the field became rejected boxes).
int loosehand_field_check(FLDFMT* field);

}  // namespace glyphcore
