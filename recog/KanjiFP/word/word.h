// Word recognition of free-pitch addresses: the place name between two key
// characters (or in front of a printed mark group) is cut out, normalised
// by line density to 64 × 64, and compared as one word with the templates
// of only the dictionary words that can stand there: the kind the following
// key names, and a child of the word before.
//
// Index
//   records     HKANJI_WORD, loosehand::WordPart, WordList
//   entries     Kf_wordctl, Kf_wordrcg
//   candidates  Kf_wordcat, Kf_wordlist
//   region      Kf_region, Kf_sotowaku
//   comparison  Kf_norm, Kf_wordcmp, Kf_keep, Kf_wcode2code
//   results     Kf_choice, Kf_eval, Kf_outputs
//
// The word list (dictionary member F2) is read in place: 64-byte entries,
// little-endian: +0 identifier (prefectures their JIS X 0401 number, 48
// standing for 1 as well), +36 kind (0 prefecture, 1 city, 2 ward, 3
// district, 4 town, 5 village), +38 parent (0 for prefectures; a
// prefecture's number, or the position + 1 of the parent entry), +44 the
// word's internal codes, 0-terminated, at most ten. Every entry is also a
// class row of the word comparison. Scans stop at 4,001 entries, at the
// terminator row (identifier 0) or at the member's end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Moji_Recog/src/classify.h"
#include "Moji_Recog/src/dicfile.h"
#include "recog/KanjiFP/common/freeknj.h"
#include "recog/KanjiFP/key/key.h"

// The recognised word of an address body or a mark group.
struct HKANJI_WORD {
  uint16_t codes[4][6];  // each part's first six internal codes, 0-terminated when shorter
  uint16_t ids[4];       // each part's best identifier
  uint16_t marks[4];     // each part's suffix code
  uint16_t parts;
  uint16_t sequence;     // the key sequence chosen
  float score;           // the average best distance (Kf_wordctl), the best distance (Kf_wordrcg)
  int16_t x0[4], y0[4], x1[4], y1[4];
};
static_assert(sizeof(HKANJI_WORD) * freeknj::kMaxWords <= freeknj::kWordsSize);

namespace loosehand {

inline constexpr uint32_t kWordTrace = 0x6C0A0000;
inline constexpr int kWordEntryBytes = glyphcore::kWordRow;
inline constexpr int kWordScan = glyphcore::kWordListMostRows;
inline constexpr int kWordMostCandidates = 1500;
inline constexpr int kWordCodes = glyphcore::kWordRowMostChars;
inline constexpr int kWordResults = 20;
inline constexpr uint16_t kOnlyFirst = 0xFFF0;
inline constexpr uint16_t kTied = 0xFFF1;

// Reason numbers (positive: no word).
enum WordReason : int {
  kWordEmptyRegion = 0x2000,
  kWordDegenerate = 0x2001,
  kWordKnownPrefecture = 0x2010,
  kWordNoKind = 0x2011,
  kWordTooManyPrefectures = 0x2012,
  kWordFirstHasParent = 0x2013,
  kWordPrevious = 0x2020,
  kWordTooManyKeys = 0x2021,
  kWordNoKey = 0x2022,
  kWordUnknownId = 0x2023,
  kWordListMemory = 0x2024,
  kWordTooManyCandidates = 0x2025,
  kWordCodeUnknown = 0x2030,
  kWordCodeEmpty = 0x2031,
  kWordAspect = 0x2040,
  kWordTieOfKinds = 0x2042,
  kWordNarrow = 0x2050,
  kWordLow = 0x2051,
  kWordLine = 0x2052,
  kWordNoSequence = 0x2061,
  kWordNormPosition = 0x2070,
  kWordNormMemory = 0x2071,
  kWordNormSize = 0x2072,
  kWordMemory = 0x3000,
  kWordFeatures = 0x3001,
  kWordNoMatch = 0x3002,
  kWordSmall = 0x3003,
  kWordNoMarkWord = 0x4000,
};

// The word list in place, bounded by its member's size.
struct WordList {
  const uint8_t* base = nullptr;
  size_t entries = 0;  // usable entries: up to the terminator, the end, or 4,001
  WordList() = default;
  WordList(const uint8_t* data, size_t bytes);
  uint16_t id(size_t i) const;
  uint16_t kind(size_t i) const;
  uint16_t parent(size_t i) const;
  // The entry's codes, at most ten, without the terminator.
  std::vector<uint16_t> codes(size_t i) const;
  const uint8_t* entry(size_t i) const { return base + i * kWordEntryBytes; }
  // The position of the entry with identifier `id`, or -1.
  long find(uint16_t id) const;
};

// The suffix code of entry i.
uint16_t word_suffix(const WordList& list, size_t i);
// The kind a suffix key asks for (都, 道, 府 as 県), -1 for no key.
int key_kind(uint16_t key);

// A part's result.
struct WordPart {
  uint16_t best = 0, second = 0, marker = 0;
  uint16_t best_suffix = 0, second_suffix = 0;
  float distance = 0;
  float margin = 0;
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool found = false;
};

// The parameters of entry 4: a first 32-bit word, then Dmax1, Mmin and
// Dmax2 as signed 32-bit values, the 16 bytes the directory gives it.
struct WordLimits {
  int32_t dmax1 = 0, mmin = 0, dmax2 = 0;
};
WordLimits word_limits(const uint8_t* entry);

// Candidate positions for the previous identifiers (0-terminated or ended by
// a marker) and the suffix keys. 0, or the reason.
int Kf_wordlist(const WordList& list, const uint16_t* previous, const uint16_t* keys, int key_count,
                std::vector<size_t>& out);
// The same from a previous-identifier list and one key.
int Kf_wordcat(const WordList& list, const uint16_t* previous, uint16_t key, std::vector<size_t>& out);
// Entry codes by identifier: 0, 0x2030 or 0x2031.
int Kf_wcode2code(const WordList& list, uint16_t id, std::vector<uint16_t>& codes);
// The region of key j of a sequence: 0 or 0x2050 to 0x2052.
int Kf_region(const HKANJI_STAGE& stage, const HKANJI_KEY& key, int j, int32_t (&box)[4]);
// Shrinks the box to its labelled pixels: 0, 0x2000, 0x2001.
int Kf_sotowaku(const EXS_IMAGE& image, int32_t (&box)[4]);
// Normalises the box of the label image by line density into 512 bytes
// (64 rows of four 16-bit words, bit 15 leftmost): 0, or 0x2070 to 0x2072.
int Kf_norm(const EXS_IMAGE& image, const int32_t (&box)[4], uint8_t* out);
// Decides the part from the comparison's results: 0 with the part found,
// 0 without (no word), or 0x2030, 0x2031, 0x2040, 0x2042.
int Kf_keep(const WordList& list, const CCB_CAND* results, uint32_t count, const std::vector<size_t>& cands,
            double aspect, const WordLimits& limits, WordPart& part);

}  // namespace loosehand

extern "C" {
// Reads the words of every key sequence and keeps the sequence with the
// largest average margin: 0 with `word` written; a positive reason when no
// word was accepted; -100 memory; -101 an invalid request; -102 more than
// three previous identifiers.
int32_t Kf_wordctl(HKANJI_STAGE* stage, const HKANJI_KEY* keys, int32_t count, HKANJI_WORD* word);
// Reads the word in front of a mark group: 0 (also with an empty record when
// the option is 0 and a 町 or 村 is among the codes); 0x4000 or a reason
// when no word was accepted; -200 an invalid request; -201 memory; -202 all
// six code words are suffix keys; -203 the first is none; -204 a region of
// 8 pixels or narrower; -205 more than three previous identifiers.
int32_t Kf_wordrcg(HKANJI_STAGE* stage, const uint16_t* group, HKANJI_WORD* word);
}
