// The scores of a name part's written forms against the kanji boxes, and
// the combined score of a reading and a form.
//
// Index
//   input    KanjiCodes (a box's codes in rank order), ScoreParams
//   tables   ScoredForm, ScoreTables (in the call's work area)
//   steps    score_forms, combined_score
#pragma once
#include <cstddef>
#include <cstdint>

#include "recog/CLASSREAD/name/forms.h"

namespace classread {

inline constexpr int kMaxKanjiCandidates = 20;

struct KanjiCodes {
  uint16_t code[kMaxKanjiCandidates];
  int count;
};
struct ScoredForm {
  uint16_t reading;
  uint16_t score;
  uint16_t codes[6];
};
struct ScoreTables {
  ScoredForm list[kMaxForms];
  size_t count;
};
struct ScoreParams {
  // Every combination of each reading's position codes (the part's switch
  // with 2 or 3 kanji), else the listed forms.
  bool combine = false;
  uint16_t penalty = 0;     // rank of a code no box candidate matches
  bool first_only = false;  // only each box's first code counts
};

// 10 × (n × kanji score + m × reading score) / (n × m), in integers.
int combined_score(int n, int m, int kanji_score, int reading_score);

// Scores the forms into the sorted list (as many entries as there are
// written forms) and answers the index of the first entry with the
// smallest combined score, its score in `best`; -1 when the list is empty.
int score_forms(const ReadingTables& readings, const FormTables& forms, int n, int m, const KanjiCodes* boxes,
                const ScoreParams& p, ScoreTables& t, int& best);

}  // namespace classread
