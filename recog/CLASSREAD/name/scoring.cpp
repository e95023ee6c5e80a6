// Scoring the written forms: each code's rank among its box's codes, the
// sorted list, and the combined score with the reading's.
#include "recog/CLASSREAD/name/scoring.h"

#include <cstring>

namespace classread {
namespace {

// Answers the 1-based rank of `code` among the box's counted candidates, only the first when
// `first_only` is set; code 0 or no match gets the penalty rank.
int rank_of(uint16_t code, const KanjiCodes& box, const ScoreParams& p) {
  if (code == 0) return p.penalty;
  const int c = p.first_only ? (box.count > 0 ? 1 : 0) : box.count;
  for (int j = 0; j < c && j < kMaxKanjiCandidates; ++j)
    if (box.code[j] == code) return j + 1;
  return p.penalty;
}

// Inserts into the list of `capacity` entries: before the entries of equal
// score, or after them.
void insert(ScoreTables& t, size_t capacity, const ScoredForm& f, bool after_equals) {
  size_t at = 0;
  while (at < t.count && (t.list[at].score < f.score || (after_equals && t.list[at].score == f.score))) ++at;
  // An insertion point at or past capacity means the list is full and every kept entry scores no
  // worse, so the form is dropped.
  if (at >= capacity) return;
  // When full, only capacity−1 entries shift, dropping the last. With capacity 3 and insertion at
  // 1, one entry moves and the old third is lost.
  const size_t kept = t.count < capacity ? t.count : capacity - 1;
  std::memmove(&t.list[at + 1], &t.list[at], (kept - at) * sizeof(ScoredForm));
  t.list[at] = f;
  if (t.count < capacity) ++t.count;
}

}  // namespace

int combined_score(int n, int m, int kanji_score, int reading_score) {
  if (n <= 0 || m <= 0) return 0x7FFF;
  // With n=2, m=3, kanji score 4 and reading score 5, this gives 10×(8+15)/6 = 38.
  return 10 * (n * kanji_score + m * reading_score) / (n * m);
}

int score_forms(const ReadingTables& readings, const FormTables& forms, int n, int m, const KanjiCodes* boxes,
                const ScoreParams& p, ScoreTables& t, int& best) {
  t.count = 0;
  best = 0x7FFF;
  // The list holds as many entries as there are written forms, even when combinations are
  // enumerated, so the worst combinations fall off.
  const size_t capacity = forms.form_count;
  if (m < 1 || m > 6 || capacity == 0) return -1;
  // Combining only works for 2 or 3 positions because `pick` has three slots.
  if (p.combine && (m == 2 || m == 3)) {
    for (size_t r = 0; r < readings.kept_count; ++r) {
      const PositionCodes* pos = forms.positions[r];
      bool empty = false;
      for (int k = 0; k < m; ++k) empty = empty || pos[k].count == 0;
      if (empty) continue;
      int pick[3] = {0, 0, 0};
      for (;;) {
        ScoredForm f{static_cast<uint16_t>(r), 0, {}};
        int score = 0;
        for (int k = 0; k < m; ++k) {
          f.codes[k] = pos[k].code[pick[k]];
          score += rank_of(f.codes[k], boxes[k], p);
        }
        f.score = static_cast<uint16_t>(score);
        insert(t, capacity, f, true);
        int k = m - 1;
        while (k >= 0 && ++pick[k] == pos[k].count) pick[k--] = 0;
        if (k < 0) break;
      }
    }
  } else {
    for (size_t i = 0; i < forms.form_count; ++i) {
      const WrittenForm& w = forms.forms[i];
      ScoredForm f{w.reading, 0, {}};
      int score = 0;
      for (int k = 0; k < m; ++k) {
        f.codes[k] = w.codes[k];
        score += rank_of(w.codes[k], boxes[k], p);
      }
      f.score = static_cast<uint16_t>(score);
      insert(t, capacity, f, false);
    }
  }
  int at = -1;
  for (size_t i = 0; i < t.count; ++i) {
    const int s = combined_score(n, m, t.list[i].score, readings.kept[t.list[i].reading].score);
    // A strict comparison keeps the first entry among equal combined scores.
    if (s < best) {
      best = s;
      at = static_cast<int>(i);
    }
  }
  return at;
}

}  // namespace classread
