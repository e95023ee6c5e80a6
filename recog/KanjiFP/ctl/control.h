// The control of the free-pitch recogniser: one request block is labelled,
// its lines extracted and rebuilt, segmented in alternative ways, the
// alternatives scored through the restricted recogniser the block names,
// and every decided character written back through the recognition
// library's callbacks. Plain fields, names and addresses each take their
// own road; every road ends in the plain one unless it stops.
//
// Index
//   entries     loosehand::FreeCallbacks, FreeEntries, glyphcore_entries
//   control     loosehand::free_control
//   areas       freeknj_area_kind, freeknj_area_subkind, freeknj_covering_fld
//   codes       loosehand::kFree* trace codes (as recorded)
//   markers     loosehand::kSubAreaMarkers
#pragma once
#include <array>
#include <cstdint>

#include "Moji_Recog/src/handoff.h"
#include "recog/KanjiFP/common/freeknj.h"
#include "recog/KanjiFP/seg/seg.h"

namespace loosehand {

// The recognition library's callbacks the control writes through. The
// library fills them with GLYPHCORE's exports; tests act on their own
// records with theirs.
struct FreeCallbacks {
  int (*initial_all)(HKANJI_FREE_BLOCK* block);
  int (*initial)(HKANJI_LINE* line, int first, int count);
  int (*decision_ext)(HKANJI_CHARREF* character, uint16_t x, uint16_t y, uint16_t width, uint16_t height,
                      uint32_t count, const uint16_t* codes, const uint16_t* scores, uint32_t feature_length,
                      const void* features, uint32_t image_length, const void* image);
  int (*ftr)(HKANJI_FTR_REQ request);
  int (*cmp)(HKANJI_CHARREF* character, const uint16_t* class_list);
  int (*info)(HKANJI_FREE_BLOCK* block, uint32_t* word_a, uint32_t* word_b, HKANJI_CHARREF* character,
              uint32_t* word_c);
};

// Every entry point the control and its stages reach: the classifier the
// stages recognise with, and the callbacks.
struct FreeEntries {
  SegClassifier classifier;
  FreeCallbacks callbacks;
};
// GLYPHCORE's exports and callbacks.
const FreeEntries& glyphcore_entries();

// The whole request: 0 handled, 1 not handled or stopped, -1 memory or a
// work area too small. `option` is the option word of the key and word
// stages. The classifier of `entries` serves the stages while it runs.
int32_t free_control(HKANJI_FREE_BLOCK* block, const FreeEntries& entries, uint32_t option);

// The score of one alternative, from the records the restricted recogniser
// decided: in the address road the mean of their first distances, a
// distance below 0.01 T counting as 0.99 T; in the name road the mean over
// the alternative's characters, each undecided character counting P. The
// float maximum when nothing can be scored.
float address_score(const float* first_distances, uint32_t decided, float t);
float name_score(const float* distances, uint32_t decided, uint32_t characters, float p);
// The alternative with the smallest score, the earlier on a tie; -1 when
// every score is the float maximum.
int best_alternative(const float* scores, int count);

// Character k of n committed over a word part's columns x0 .. x1: its
// left column and width. The width is the part's width shared evenly, the
// remainder going to the last character (or, for more characters than
// columns, every character's width).
struct PartColumn {
  int32_t x, width;
};
PartColumn word_part_column(int32_t x0, int32_t x1, int32_t n, int32_t k);

// Trace codes as they are recorded (this recogniser's bit set).
inline constexpr uint32_t kFreeNotOpen = 0xA8002001;
inline constexpr uint32_t kFreeNoDirectory = 0xA8002002;
inline constexpr uint32_t kFreeNoLines = 0xA8002003;
inline constexpr uint32_t kFreeCovering = 0xA8002004;
inline constexpr uint32_t kFreeMemory = 0xE8002005;
inline constexpr uint32_t kFreeLabelling = 0xA8002006;
inline constexpr uint32_t kFreeRelease = 0xE8002007;
inline constexpr uint32_t kFreeTooManyLines = 0xA8002008;
inline constexpr uint32_t kFreeTooManyGroups = 0xA8002009;
inline constexpr uint32_t kFreeGroupMembers = 0xA800200A;
inline constexpr uint32_t kFreeGroupMember = 0xA800200B;
inline constexpr uint32_t kFreeExtraction = 0xA800200C;
inline constexpr uint32_t kFreeNoText = 0x6800200D;
inline constexpr uint32_t kFreeKeySearch = 0xA800200E;
inline constexpr uint32_t kFreeWord = 0xA800200F;
inline constexpr uint32_t kFreeWordCodes = 0xA8002010;
inline constexpr uint32_t kFreeDecision = 0xA8002011;
inline constexpr uint32_t kFreeSegmentation = 0xA8002012;
inline constexpr uint32_t kFreeCombination = 0xA8002013;
inline constexpr uint32_t kFreeRestSegmentation = 0xA8002014;
inline constexpr uint32_t kFreeRestRecords = 0xA8002015;
inline constexpr uint32_t kFreeEmptyBest = 0xA8002016;
inline constexpr uint32_t kFreeLineExhausted = 0xA8002017;
inline constexpr uint32_t kFreeFeatures = 0xA800201C;
inline constexpr uint32_t kFreeLattice = 0xE8002022;
inline constexpr uint32_t kFreeWorkArea = 0xA8002024;
inline constexpr uint32_t kFreeNoK1 = 0xA8002025;
inline constexpr uint32_t kFreeNoF1 = 0xA8002026;
inline constexpr uint32_t kFreeLabelOutside = 0xA8002027;
inline constexpr uint32_t kFreeNoInk = 0x68002028;
inline constexpr uint32_t kFreeAnalyser = 0xA8000000;  // OR the analyser's result

// Kind flags and category marks.
inline constexpr uint32_t kNameBits = kCatGivenName | kCatSurname;
inline constexpr uint32_t kAddressBits = 0x3F0C00;
inline constexpr uint32_t kStageMain = kCatAddress;
inline constexpr uint32_t kStageBlock = kCatBlock;
inline constexpr uint32_t kStageRest = kCatRest;

// The sub-area markers, Shift-JIS: a block number starting with one is not
// a block number.
inline constexpr std::array<uint16_t, 21> kSubAreaMarkers = {
    0x92AC, 0x8D62, 0x89B3, 0x95B8, 0x929A, 0x95E8, 0x8343, 0x838D, 0x836E, 0x836A, 0x8367,
    0x8360, 0x838A, 0x836B, 0x8392, 0x834A, 0x838C, 0x8350, 0x8260, 0x8261, 0x8262};

}  // namespace loosehand

extern "C" {
// A line's area kind and sub-kind from the OR of its records' category masks.
uint16_t freeknj_area_kind(const HKANJI_LINE* line);
uint16_t freeknj_area_subkind(const HKANJI_LINE* line, uint16_t kind);
// The union of the lines' boxes: 0, or -1 for no lines or an inverted box.
int freeknj_covering_fld(const HKANJI_LINE* lines, uint32_t count, FREEKNJ_RECT* out);
}
