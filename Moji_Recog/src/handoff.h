// The recognition library's hand-off to its loaded recognisers: what a
// recogniser built as a library of its own exports for GLYPHCORE to bind by
// name, and what GLYPHCORE hands it. Stand-ins and test doubles include this
// one copy.
//
// Index
//   INKKANJI   kInkKanjiLibrary, kInkKanjiEntry, InkKanjiMainFn
//   kanji      HKANJI_CHAR, HKANJI_LIST, HKANJI_DYNAMIC_BLOCK, HKANJI_LINE,
//              HKANJI_CHARREF, HKANJI_FREE_BLOCK, HKANJI_FTR_REQ,
//              HKanjiDynamicFn, HKanjiFreeFn, kClassreadLibrary,
//              kLoosehandLibrary, kHKanjiWorkSize, kHKanjiTraceSize
//   callbacks  Vesk_KnjFree_Dynamic_Initial_All, Vesk_KnjFree_Dynamic_Initial,
//              Vesk_KnjFree_Moji_Decision, Vesk_KnjFree_Moji_DecisionExt,
//              Vesk_KnjFree_Moji_Ftr, Vesk_KnjFree_Moji_Cmp,
//              Vesk_KnjFree_Moji_Cmp_Get, Vesk_KnjFree_Moji_Reject,
//              Vesk_KnjFree_Moji_Info, Vesk_MjRcg_Dynamic_Change_Mark
#pragma once
#include <cstdint>

#include "Moji_Recog/src/fldfmt.h"
#include "Moji_Recog/src/glyphcore_export.h"

struct FLDFMT;
struct CCB;
struct DIC_LIST;

// INKKANJI, the printed-kanji reader. Its control entry takes the batch's
// NULL-terminated list of field records and answers 0 when it has written
// the results of the list's printed-kanji fields into their CCBs itself;
// any other answer leaves those fields to be rejected.
inline constexpr const char* kInkKanjiLibrary = "INKKANJI.dll";
inline constexpr const char* kInkKanjiEntry = "Vesk_InkKanji_Main";
extern "C" {
using InkKanjiMainFn = uint32_t (*)(FLDFMT** list);
}

// ---------------------------------------------------------------------------
// Handwritten kanji: CLASSREAD reads name and address fields against its
// restricted vocabulary, LOOSEHAND cuts and reads free-pitch fields and
// calls CLASSREAD and the callbacks below while it does. The blocks are
// native structs in their documented order (addresses are native width);
// each lives for one call of the recogniser and points into the CCBs of
// the running batch.
// ---------------------------------------------------------------------------
inline constexpr const char* kClassreadLibrary = "CLASSREAD.dll";
inline constexpr const char* kClassreadEntry = "Vesk_HKanji_Dynamic";
inline constexpr const char* kLoosehandLibrary = "LOOSEHAND.dll";
inline constexpr const char* kLoosehandEntry = "Vesk_HKanji_Free";
inline constexpr uint32_t kHKanjiWorkSize = 0x300000;
inline constexpr uint32_t kHKanjiTraceSize = 256;

// HKANJI_CHAR flags (+4).
inline constexpr uint32_t kHkFirst = 0x80000000u;   // set on every record
inline constexpr uint32_t kHkResults = 0x0001;      // the recogniser left results
inline constexpr uint32_t kHkWasRejected = 0x0002;  // the CCB was rejected when handed over
inline constexpr uint32_t kHkReject = 0x0004;       // the recogniser rejects it
inline constexpr uint32_t kHkMarked = 0x0008;       // carried to CCB +13 bit 0
inline constexpr uint32_t kHkSingle = 0x0010;       // the result is one code (+8 low half)

// One character handed over: a copy of what the recogniser needs of its CCB.
struct HKANJI_CHAR {
  uint32_t category;          // category bits of the CCB
  uint32_t flags;             // kHk* bits
  uint32_t codes;             // high half: expected or decided code; low: a code returned
  uint16_t box[4];            // x, y, width, height (CCB ink box)
  uint16_t x_resolution;
  uint16_t y_resolution;
  FLDFMT* overmark_head;      // head of the character's overmark group, or null
  CCB* ccb;
  const uint8_t* features;    // the CCB's feature vector, null when it is not waiting
  CCB_RAW raw;                // the CCB's raw candidates (class-row indexes)
};

struct HKANJI_LIST {
  uint32_t count;
  HKANJI_CHAR* records;
};

// Handed to CLASSREAD's `Vesk_HKanji_Dynamic`.
struct HKANJI_DYNAMIC_BLOCK {
  uint32_t categories;        // OR of the category bits of the chain's CCBs
  HKANJI_LIST lists[4];       // the chain, and the chains at FLDFMT reading, postal, +152
  uint32_t classread_word;    // FLDFMT +164
  DIC_LIST* dic;
  const uint8_t* k3;          // the context's LEXDICK3.dic slot
  void* titleread;            // TITLEREAD's module handle or null
  uint32_t restrict_word1;    // FLDFMT +112
  uint32_t restrict_word2;    // FLDFMT +116
  void* work;
  uint32_t work_size;         // kHKanjiWorkSize
  void* trace;                // the recogniser's trace ring
  uint32_t trace_size;        // kHKanjiTraceSize
};

struct HKANJI_CHARREF;

// One field of a free-pitch chain that has characters.
struct HKANJI_LINE {
  int16_t corners[8];         // FLDFMT corners in the field's current image
  uint16_t x_resolution;
  uint16_t y_resolution;
  uint16_t width;             // current image
  uint16_t height;
  uint16_t row_bytes;
  uint16_t overmark_group;    // FLDFMT +50 in an overmark group, else 0
  uint8_t spare28[4];
  const void* bits;           // the current image
  uint32_t count;             // characters
  HKANJI_CHARREF* first;
  FLDFMT* field;
};

// One character of the chain, in order.
struct HKANJI_CHARREF {
  uint16_t spare0;
  uint16_t fixed_code;        // the decided code of a character fixed in advance, else 0
  HKANJI_CHAR* record;
};

struct HKANJI_FREE_BLOCK;
extern "C" {
using HKanjiDynamicFn = int32_t (*)(HKANJI_DYNAMIC_BLOCK* block);
using HKanjiFreeFn = int32_t (*)(HKANJI_FREE_BLOCK* block);
}

// Handed to LOOSEHAND's `Vesk_HKanji_Free`.
struct HKANJI_FREE_BLOCK {
  HKanjiDynamicFn dynamic_entry;  // CLASSREAD's Vesk_HKanji_Dynamic
  HKANJI_DYNAMIC_BLOCK* dynamic;  // of the same chain
  HKANJI_LINE* lines;
  uint32_t line_count;
  HKANJI_CHARREF* refs;
  uint32_t ref_count;
  uint32_t zero24;
  uint32_t zero28;
  FLDFMT* first;                  // the chain's first field
  const int32_t* excluded;        // FLDFMT +180
  void* work;
  uint32_t work_size;
  void* trace;
  uint32_t trace_size;
};

// The argument record of Vesk_KnjFree_Moji_Ftr, handed by value.
struct HKANJI_FTR_REQ {
  const void* image;
  uint32_t row_bytes;
  uint16_t search_x, search_y, search_width, search_height;
  uint16_t box_x, box_y, box_width, box_height;
  HKANJI_CHARREF* character;
};

// ---------------------------------------------------------------------------
// The callbacks, valid only while Vesk_HKanji_Free runs. Each answers 1
// (done) or 0 (refused) unless said otherwise; a character fixed in advance
// (CCB +42 bit 1) is refused.
// ---------------------------------------------------------------------------
extern "C" {
// Refills lists 2 to 4 from their CCBs, sets the trace size back to 256 and
// resets every line's characters.
GLYPHCORE_API int Vesk_KnjFree_Dynamic_Initial_All(HKANJI_FREE_BLOCK* block);
// Resets the characters `first` (1-based; 0 all) .. `first + count - 1` of
// the line that have a feature address: record and CCB.
GLYPHCORE_API int Vesk_KnjFree_Dynamic_Initial(HKANJI_LINE* line, int first, int count);
// Decides the character with `code`, or with the other character's fixed
// code (moving it there), or takes the CCB's first candidate for code 0.
GLYPHCORE_API int Vesk_KnjFree_Moji_Decision(HKANJI_CHARREF* character, HKANJI_CHARREF* other,
                                             uint16_t code);
// Stores a whole result: box, at most 20 candidates (none rejects the
// character and answers 1), features (at most 480 bytes) and image (512).
GLYPHCORE_API int Vesk_KnjFree_Moji_DecisionExt(HKANJI_CHARREF* character, uint16_t x, uint16_t y,
                                                uint16_t width, uint16_t height, uint32_t count,
                                                const uint16_t* codes, const uint16_t* scores,
                                                uint32_t feature_length, const void* features,
                                                uint32_t image_length, const void* image);
// Cuts, normalises and computes the features of the character in the
// search box; 1 also when the box holds no ink, 0 on failure.
GLYPHCORE_API int Vesk_KnjFree_Moji_Ftr(HKANJI_FTR_REQ request);
// Compares with the handwritten-kanji dictionary (with a 0-ended JIS code
// list, or all of it); answers the decided candidate count.
GLYPHCORE_API int Vesk_KnjFree_Moji_Cmp(HKANJI_CHARREF* character, const uint16_t* class_list);
// Candidate `rank` (1-based): 1 with its code and distance word, 0 when
// there is none.
GLYPHCORE_API int Vesk_KnjFree_Moji_Cmp_Get(HKANJI_CHARREF* character, int rank, uint16_t* code,
                                            uint32_t* score);
// Status 1 rejects the character; any other status asks whether it is.
GLYPHCORE_API int Vesk_KnjFree_Moji_Reject(HKANJI_CHARREF* character, int status);
// Each word holding 0 is filled with the current value, any other value is
// stored: A the dynamic block's restriction word 1, B word 2, C the
// character record's category.
GLYPHCORE_API int Vesk_KnjFree_Moji_Info(HKANJI_FREE_BLOCK* block, uint32_t* word_a,
                                         uint32_t* word_b, HKANJI_CHARREF* character,
                                         uint32_t* word_c);
// Moves an overmark decision to the record of the same group whose CCB
// expects `code` (0: clears it).
GLYPHCORE_API int Vesk_MjRcg_Dynamic_Change_Mark(HKANJI_DYNAMIC_BLOCK* block, HKANJI_CHAR* record,
                                                 uint16_t code);
}
