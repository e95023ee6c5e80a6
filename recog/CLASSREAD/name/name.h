// The name recogniser's work area and parameters.
//
// Index
//   parameters  NameParams, name_params
//   work area   kPositionListRoom, NameWork
#pragma once
#include <cstddef>
#include <cstdint>

#include "recog/CLASSREAD/name/scoring.h"

namespace classread {

// The name recogniser's values of the K3 parameter area (kK3Candidates ..
// kK3Acceptance in dicfile.h).
struct NameParams {
  uint16_t candidates = 0;     // C: candidates of a box that count
  uint16_t kana_penalty = 0;   // rank of an unmatched kana
  uint16_t keep = 0;           // K: readings kept
  uint16_t kanji_penalty = 0;  // rank of an unmatched kanji
  uint16_t acceptance = 0;     // the highest combined score still read
};
// Read from a K3 parameter area that reaches past kK3Acceptance.
NameParams name_params(const uint8_t* area);

// Room for a position's distinct codes over every written form: the
// forms' bound on all positions' codes, and one reading's more.
inline constexpr size_t kPositionListRoom = kMaxPositionTotal + kPositionCodes * kMaxKanjiBoxes;

// Every table of one call, laid in the call's work area.
struct NameWork {
  ReadingTables readings;
  FormTables forms;
  ScoreTables scores;
  KanaBox kana[kMaxKanaBoxes];
  KanjiCodes kanji[kMaxKanjiBoxes];
  uint16_t position_list[kPositionListRoom + 1];  // 0-terminated
};

}  // namespace classread
