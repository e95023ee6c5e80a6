// Scoring written forms against the kanji boxes: ranks and penalties, the
// combinations of position codes (variants included), the order of equal
// scores, and the combined score.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "recog/CLASSREAD/name/scoring.h"

namespace {

using classread::KanjiCodes;
using classread::ScoreParams;

constexpr uint16_t kSawa = 0xC2F4, kSawaOld = 0xDFB7, kTa = 0xC5C4, kYama = 0xBBB3, kNo = 0xC7B7;

KanjiCodes box(std::vector<uint16_t> codes) {
  KanjiCodes b{};
  for (size_t i = 0; i < codes.size(); ++i) b.code[i] = codes[i];
  b.count = static_cast<int>(codes.size());
  return b;
}

struct Scoring {
  std::unique_ptr<classread::ReadingTables> r{new classread::ReadingTables{}};
  std::unique_ptr<classread::FormTables> f{new classread::FormTables{}};
  std::unique_ptr<classread::ScoreTables> s{new classread::ScoreTables{}};
  int best = 0;
  // Kept readings with their scores, and forms (reading, codes).
  Scoring(std::vector<uint16_t> reading_scores, std::vector<std::pair<uint16_t, std::vector<uint16_t>>> forms) {
    r->kept_count = reading_scores.size();
    for (size_t i = 0; i < reading_scores.size(); ++i) r->kept[i].score = reading_scores[i];
    f->form_count = forms.size();
    for (size_t i = 0; i < forms.size(); ++i) {
      f->forms[i] = {forms[i].first, {}};
      for (size_t k = 0; k < forms[i].second.size(); ++k) {
        f->forms[i].codes[k] = forms[i].second[k];
        // Each distinct code once, with its variant partner.
        classread::PositionCodes& p = f->positions[forms[i].first][k];
        for (const uint16_t c : {forms[i].second[k], classread::variant_of(forms[i].second[k])})
          if (c != 0 && std::find(p.code, p.code + p.count, c) == p.code + p.count) p.code[p.count++] = c;
      }
    }
  }
  int run(int n, int m, std::vector<KanjiCodes> boxes, ScoreParams p) {
    return classread::score_forms(*r, *f, n, m, boxes.data(), p, *s, best);
  }
};

TEST(Scoring, CombinedScores) {
  const struct {
    int n, m, kanji, reading, combined;
  } cases[] = {
      {4, 2, 2, 4, 20},    // every rank 1
      {3, 2, 3, 3, 25},    // 10 × (9 + 6) / 6
      {3, 3, 3, 12, 50},   // a reading far down
      {2, 2, 20, 2, 110},  // kanji at the penalty
  };
  for (const auto& c : cases) EXPECT_EQ(classread::combined_score(c.n, c.m, c.kanji, c.reading), c.combined);
}

TEST(Scoring, FormsByRankWithTheBestCombinedFirst) {
  Scoring s({3, 4}, {{0, {kYama, kTa}}, {1, {kSawaOld, kTa}}, {1, {kSawa, kTa}}});
  const ScoreParams plain{false, 9, false};
  // Box 1 offers 沢 first, 山 second.
  const int at = s.run(3, 2, {box({kSawa, kYama}), box({kTa})}, plain);
  ASSERT_EQ(s.s->count, 3u);
  EXPECT_EQ(s.s->list[0].codes[0], kSawa);
  EXPECT_EQ(s.s->list[0].score, 2);
  EXPECT_EQ(s.s->list[1].codes[0], kYama);
  EXPECT_EQ(s.s->list[2].score, 9 + 1);  // 澤 is no candidate
  // 沢田 (kanji 2, reading 4) gives 10 × (6 + 8) / 6 = 23; 山田 (3, 3) 25.
  EXPECT_EQ(at, 0);
  EXPECT_EQ(s.best, 23);
  // Only the first code counts.
  s.run(3, 2, {box({kSawa, kYama}), box({kTa})}, {false, 9, true});
  EXPECT_EQ(s.s->list[0].codes[0], kSawa);
  EXPECT_EQ(s.s->list[1].score, 9 + 1);
}

// The combinations of a reading's position codes: 澤 listed brings 沢, which
// the box offers; equal scores keep the order they were made in.
TEST(Scoring, CombinationsOfThePositionCodes) {
  Scoring s({3}, {{0, {kSawaOld, kTa}}, {0, {kSawaOld, kNo}}});
  const int at = s.run(3, 2, {box({kSawa}), box({kTa, kNo})}, {true, 9, false});
  // Combinations: 澤田 澤野 沢田 沢野, but the list holds two entries.
  ASSERT_EQ(s.s->count, 2u);
  EXPECT_EQ(at, 0);
  EXPECT_EQ(s.s->list[0].codes[0], kSawa);
  EXPECT_EQ(s.s->list[0].codes[1], kTa);
  EXPECT_EQ(s.s->list[0].score, 2);
  EXPECT_EQ(s.s->list[1].codes[1], kNo);
  EXPECT_EQ(s.best, classread::combined_score(3, 2, 2, 3));
  // Forms mode: a code 0 (a form shorter than the boxes) takes the penalty.
  Scoring short_form({3}, {{0, {kSawa}}});
  short_form.run(3, 2, {box({kSawa}), box({kTa})}, {false, 9, false});
  EXPECT_EQ(short_form.s->list[0].score, 1 + 9);
  // No form: nothing to choose.
  Scoring none({3}, {});
  EXPECT_EQ(none.run(3, 2, {box({kSawa}), box({kTa})}, {false, 9, false}), -1);
}

}  // namespace
