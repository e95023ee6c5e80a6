// LOOSEHAND, the free-pitch handwritten-kanji recogniser (libloosehand.so,
// loaded by the recognition library as "LOOSEHAND.dll"). It reads fields
// written without character boxes: it labels the field's image, extracts
// and rebuilds its lines, cuts them into characters in alternative ways,
// lets the restricted recogniser named in the block choose among them, and
// writes every decided character back through the recognition library's
// callbacks. Plain fields, names and addresses each take their own road.
//
// Index
//   entry      Vesk_HKanji_Free
//   parameter  Vesk_HKanji_Free_RegPara, Vesk_HKanji_Free_SizeRegPara
//
// All working memory is the caller's work area; the parameter word is the
// only process-wide state, written by the recognition library after each
// load and only read here.
#pragma once
#include <cstdint>

#include "Moji_Recog/src/handoff.h"
#include "platform/export.h"

#if defined(LOOSEHAND_BUILD)
#define LOOSEHAND_API QUORREL_EXPORT
#else
#define LOOSEHAND_API QUORREL_IMPORT
#endif

namespace loosehand {
// The kanji projection the recogniser reads from the set's K1 member: 392
// raw values into 120 features (its feature and request buffers have room
// for 120). A K1 of any other shape is taken as missing, so the dictionary
// builder writes no other.
inline constexpr uint16_t kKanjiRawDimension = 392;
inline constexpr uint16_t kKanjiFeatureDimension = 120;
}  // namespace loosehand

extern "C" {

// Reads one request. 0: handled, the decisions are in the records; 1: not
// handled or stopped by an error (records may hold partial results, the
// trace ring says why); -1: memory exhausted or a work area below 888,464
// bytes. The caller's category masks, kind flags and postal-code count are
// as they were handed over whenever the call returns.
LOOSEHAND_API int32_t Vesk_HKanji_Free(HKANJI_FREE_BLOCK* block);

// Non-zero (the default, 1) lets the key and word stages build sequences
// with 町 and 村; 0 leaves them out.
LOOSEHAND_API extern uint32_t Vesk_HKanji_Free_RegPara;
LOOSEHAND_API uint32_t Vesk_HKanji_Free_SizeRegPara(void);  // 4

}  // extern "C"
