// The readings of one part of a name field: the dictionary's readings that
// start with a candidate of the first kana box, those whose sound marks
// fold into n kana, each scored by the ranks of its kana among the boxes'
// candidates, the best kept.
//
// Index
//   bounds     kMaxReadings, kMaxLongerReadings, kMaxKept, kMaxKanaBoxes, kMaxBoxCandidates
//   input      KanaBox (a box's candidates as EBCDIC kana)
//   tables     ReadingTables (in the call's work area), KeptReading
//   steps      find_readings
#pragma once
#include <cstddef>
#include <cstdint>

#include "recog/CLASSREAD/name/namedic.h"

namespace classread {

inline constexpr size_t kMaxReadings = 30000;
inline constexpr size_t kMaxLongerReadings = 2000;
inline constexpr size_t kMaxKept = 100;
inline constexpr int kMaxKanaBoxes = 10;
inline constexpr int kMaxBoxCandidates = 20;

// A kana box's candidates in rank order: the EBCDIC kana of each, and the
// kana without its sound mark where the class table gives one (0 else).
struct KanaBox {
  uint8_t code[kMaxBoxCandidates];
  uint8_t plain[kMaxBoxCandidates];
  int count;
};

struct KeptReading {
  NameEntry entry;  // the key folded to n kana
  uint16_t score;
};

// The working tables, cleared as each step starts.
struct ReadingTables {
  NameEntry readings[kMaxReadings];
  size_t reading_count;
  NameEntry longer[kMaxLongerReadings];
  KeptReading kept[kMaxKept];
  size_t kept_count;
};

// Codes a failed step answers (the caller traces them).
inline constexpr uint32_t kReadingLookupFailed = 0xA3002004;
inline constexpr uint32_t kReadingListTooLong = 0xA3102003;
inline constexpr uint32_t kTooManyReadings = 0xA3002015;
inline constexpr uint32_t kFirstCodeZero = 0x63102003;

struct ReadingParams {
  bool given = false;        // the given name's columns, else the surname's
  int candidates = 0;        // C: candidates of a box that count
  uint16_t penalty = 0;      // rank of a kana no candidate matches
  int keep = 0;              // K: readings kept
};

// Collects and scores the readings for `n` boxes (1 .. kMaxKanaBoxes).
// Answers the number kept (0 when none was found), or -1 with the failure
// in `code`. `notes` receives codes that are traced without failing (a
// first candidate of code 0), at most `note_room` of them.
int find_readings(const NameDic& dic, const ReadingParams& p, const KanaBox* boxes, int n, ReadingTables& t,
                  uint32_t& code, uint32_t* notes, size_t note_room, size_t& note_count);

}  // namespace classread
