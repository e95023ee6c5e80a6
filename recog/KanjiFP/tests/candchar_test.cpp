// Whole-range alternatives: the combinations of the lines' segmentations,
// the three kept, and the character images cut from the label image.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/bitimage.h"
#include "recog/KanjiFP/ctl/reconstruct.h"
#include "recog/KanjiFP/tests/seglines.h"

namespace loosehand::test {
namespace {

// Best lists written by hand: per line, per alternative {score, split,
// characters (piece numbers)}.
struct Alt {
  float score;
  int split;
  std::vector<std::vector<int16_t>> characters;
};

// Builds the null-ended lists the reconstructor reads from the hand-written alternatives. Each
// character becomes a zero-ended array of piece numbers, each alternative a null-ended array of
// those, and each line a SEG_NBEST array ended by {nullptr, 0, 0}. Every array is held through a
// unique_ptr, so the addresses handed out stay fixed however the outer vectors grow.
class Cuts {
 public:
  explicit Cuts(const std::vector<std::vector<Alt>>& lines) {
    for (const auto& line : lines) {
      std::vector<SEG_NBEST> list;
      for (const Alt& a : line) {
        std::vector<int16_t*> chars;
        for (const auto& c : a.characters) {
          numbers_.push_back(std::make_unique<std::vector<int16_t>>(c));
          // Piece numbers start at 1, so 0 can end the list.
          numbers_.back()->push_back(0);
          chars.push_back(numbers_.back()->data());
        }
        chars.push_back(nullptr);
        pointers_.push_back(std::make_unique<std::vector<int16_t*>>(chars));
        list.push_back(SEG_NBEST{pointers_.back()->data(), a.score, a.split});
      }
      // A line with no alternatives still gets a list holding only this end entry.
      list.push_back(SEG_NBEST{nullptr, 0, 0});
      lists_.push_back(std::make_unique<std::vector<SEG_NBEST>>(list));
      heads_.push_back(lists_.back()->data());
    }
    heads_.push_back(nullptr);
  }
  // The pointer to pass as the cut lists: one head per line, ended by a null pointer.
  SEG_NBEST* const* data() const { return heads_.data(); }

 private:
  std::vector<std::unique_ptr<std::vector<int16_t>>> numbers_;
  std::vector<std::unique_ptr<std::vector<int16_t*>>> pointers_;
  std::vector<std::unique_ptr<std::vector<SEG_NBEST>>> lists_;
  std::vector<SEG_NBEST*> heads_;
};

struct Node {
  int line, number, brk;
  int x0, y0, x1, y1;
};

// Walks the list after the head; the head itself is a sentinel and is never copied.
std::vector<Node> nodes(const HKANJI_CANDCHAR& head) {
  std::vector<Node> out;
  for (const HKANJI_CANDCHAR* n = head.next; n != nullptr; n = n->next)
    out.push_back(Node{n->line, n->number, n->break_mark, n->x0, n->y0, n->x1, n->y1});
  return out;
}

// Lines of one or two 10 × 10 pieces each.
void lines_of(SegLines& s, int count, int pieces = 1) {
  for (int l = 0; l < count; ++l) {
    const int a = s.add_line();
    for (int p = 0; p < pieces; ++p) s.box(a, 5 + p * 20, 5 + l * 20, 14 + p * 20, 14 + l * 20);
  }
}

// Writes best, first and last into the stage's segmentation parameters, then returns the
// reconstructor's result code.
int reconstruct(SegLines& s, const Cuts& cuts, int best, int first, int last, HKANJI_CANDCHAR* heads) {
  s.segparam = HKANJI_SEGPARAM{static_cast<uint16_t>(best), 1, static_cast<uint16_t>(first), 0,
                               static_cast<uint16_t>(last), 0x7FFF};
  return freeknj_image_reconstruct(nullptr, &s.stage(), cuts.data(), heads);
}

TEST(Combinations, TenLinesOfThreeAreAllScoredAndAnEleventhIsNotCombined) {
  // Scores 3, 2, 1 on every line: the cheapest combination is the last one
  // numbered, so every one of the 59,049 was summed to find it.
  SegLines s(60, 240);
  lines_of(s, 11);
  // Eleven identical lines, each with three one-character alternatives scored 3, 2 and 1.
  std::vector<std::vector<Alt>> lines(11, {{3, 0, {{1}}}, {2, 0, {{1}}}, {1, 0, {{1}}}});
  Cuts cuts(lines);
  HKANJI_CANDCHAR heads[3] = {};
  ASSERT_EQ(reconstruct(s, cuts, 3, 1, 11, heads), 0);
  for (int j = 0; j < 3; ++j) {
    const std::vector<Node> n = nodes(heads[j]);
    ASSERT_EQ(n.size(), 10u) << j;
    EXPECT_EQ(n.back().line, 10);
  }
  // The best takes alternative 3 everywhere; the next two differ in one line.
  for (const HKANJI_CANDCHAR* n = heads[0].next; n != nullptr; n = n->next) EXPECT_FLOAT_EQ(n->cut->score, 1.0f);
  float second = 0;
  for (const HKANJI_CANDCHAR* n = heads[1].next; n != nullptr; n = n->next) second += n->cut->score;
  // The runner-up takes score 2 in one line and 1 in the other nine: 2 + 9 = 11.
  EXPECT_FLOAT_EQ(second, 11.0f);
  freeknj_image_destruct(heads);
  // Destruct empties each head as well as freeing its nodes.
  EXPECT_EQ(heads[0].next, nullptr);
}

TEST(Combinations, ListsBuiltFollowTheBestCountAndTheCombinationCount) {
  struct Case {
    const char* what;
    int best;
    std::vector<std::vector<Alt>> lines;
    std::vector<size_t> sizes;        // nodes per list
    std::vector<float> first_scores;  // the cut score of each list's first node
  };
  // In each case the line's alternatives are a one-character cut and a two-character cut of the
  // same two pieces. The sizes show which alternative each list took.
  const std::vector<Case> cases = {
      {"n = 1 builds one list", 1, {{{2, 0, {{1}}}, {1, 0, {{1}, {2}}}}}, {2, 0, 0}, {1}},
      {"two combinations with n = 3 leave the third head empty", 3, {{{2, 0, {{1}}}, {1, 0, {{1}, {2}}}}}, {2, 1, 0}, {1, 2}},
      {"equal totals keep the smaller combination number first", 3, {{{1, 0, {{1}}}, {1, 0, {{1}, {2}}}}}, {1, 2, 0}, {1, 1}},
  };
  for (const Case& t : cases) {
    SegLines s(60, 60);
    lines_of(s, 1, 2);
    Cuts cuts(t.lines);
    HKANJI_CANDCHAR heads[3] = {};
    ASSERT_EQ(reconstruct(s, cuts, t.best, 1, 1, heads), 0) << t.what;
    for (int j = 0; j < 3; ++j) {
      EXPECT_EQ(nodes(heads[j]).size(), t.sizes[static_cast<size_t>(j)]) << t.what << " list " << j;
      if (heads[j].next != nullptr) {
        EXPECT_FLOAT_EQ(heads[j].next->cut->score, t.first_scores[static_cast<size_t>(j)]) << t.what;
      }
    }
    freeknj_image_destruct(heads);
  }
}

TEST(Combinations, AnEmptyLineAddsNothingAndDoesNotStopTheRest) {
  SegLines s(60, 80);
  lines_of(s, 3, 2);
  Cuts cuts({{{1, 1, {{1}, {2}}}}, {}, {{1, 0, {{1, 2}}}}});
  HKANJI_CANDCHAR heads[3] = {};
  ASSERT_EQ(reconstruct(s, cuts, 3, 1, 3, heads), 0);
  const std::vector<Node> n = nodes(heads[0]);
  ASSERT_EQ(n.size(), 3u);
  EXPECT_EQ((std::vector<int>{n[0].line, n[1].line, n[2].line}), (std::vector<int>{1, 1, 3}));
  EXPECT_EQ((std::vector<int>{n[0].number, n[1].number, n[2].number}), (std::vector<int>{1, 2, 1}));
  // The cut's split 1 marks its second character.
  EXPECT_EQ((std::vector<int>{n[0].brk, n[1].brk, n[2].brk}), (std::vector<int>{0, 1, 0}));
  EXPECT_EQ((std::vector<int>{n[2].x0, n[2].y0, n[2].x1, n[2].y1}), (std::vector<int>{5, 45, 34, 54}));
  EXPECT_EQ(nodes(heads[1]).size(), 0u);
  freeknj_image_destruct(heads);
}

TEST(Combinations, NothingToCombineAndFailingBoxesAreReported) {
  {
    SegLines s(60, 60);
    lines_of(s, 2);
    Cuts cuts({{}, {}});
    HKANJI_CANDCHAR heads[3] = {};
    // With no alternatives on any line the result is 2 and no list is built.
    EXPECT_EQ(reconstruct(s, cuts, 3, 1, 2, heads), 2);
    EXPECT_EQ(s.trace(), (std::vector<uint32_t>{kCtlNothing}));
  }
  {
    SegLines s(60, 60);
    lines_of(s, 1);
    Cuts cuts({{{1, 0, {{1}}}}});
    s.lines()->lines[0].pieces[0].x1 = 2;  // right of left: no box
    HKANJI_CANDCHAR heads[3] = {};
    EXPECT_EQ(reconstruct(s, cuts, 3, 1, 1, heads), 1);
    EXPECT_EQ(s.trace(), (std::vector<uint32_t>{kCtlBox}));
    freeknj_image_destruct(heads);
  }
  {
    SegLines s(60, 60);
    lines_of(s, 1);
    Cuts cuts({{{1, 0, {{1}}}}});
    s.lines()->lines[0].pieces[0].x1 = 70;  // past the label image
    HKANJI_CANDCHAR heads[3] = {};
    EXPECT_EQ(reconstruct(s, cuts, 3, 1, 1, heads), 1);
    EXPECT_EQ(s.trace(), (std::vector<uint32_t>{kCtlImage}));
    freeknj_image_destruct(heads);
  }
}

TEST(Characters, ImagesEqualTheirPiecesLabelPixels) {
  // A 17-pixel character of two pieces, one of them shaped, beside another
  // label inside its box that must not show.
  SegLines s(60, 40);
  const int l = s.add_line();
  s.shape(l, 3, 5, {"#.....", "##....", "###...", "####..", "#####."});
  s.box(l, 12, 5, 19, 9);
  s.box(l, 9, 6, 10, 7);  // inside the character's box, not one of its pieces
  Cuts cuts({{{1, 0, {{1, 3}}}}});
  HKANJI_CANDCHAR heads[3] = {};
  ASSERT_EQ(reconstruct(s, cuts, 1, 1, 1, heads), 0);
  const HKANJI_CANDCHAR* n = heads[0].next;
  ASSERT_NE(n, nullptr);
  // The two pieces span x 3..19 (17 columns) and y 5..9 (5 rows).
  EXPECT_EQ(n->image.width, 17);
  EXPECT_EQ(n->image.height, 5);
  EXPECT_EQ(n->image.row_bytes, 4);
  EXPECT_EQ(n->image.side, 64);
  EXPECT_EQ(n->image.size, 64);
  const auto* bits = static_cast<const uint8_t*>(n->image.source);
  const EXS_IMAGE& image = s.image();
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 17; ++x) {
      // Character pixel (x, y) sits at (x + 3, y + 5) in the label image, the box's top-left
      // corner.
      const uint16_t v = image.labels[static_cast<size_t>(y + 5) * image.width + x + 3];
      EXPECT_EQ(plat::bits::get_w(bits, 4, x, y), v == 1 || v == 2) << x << "," << y;
    }
  FREEKNJ_RECT r;
  const int16_t none[] = {0};
  // A piece list holding only its end marker answers -1 and leaves a zero rectangle.
  EXPECT_EQ(freeknj_label_rect(s.lines()->lines[0].pieces, none, &r), -1);
  EXPECT_EQ(freeknj_rect_is_zero(&r), 1);
  freeknj_image_destruct(heads);
}

// Fails allocation k of the run for k = 0, 1, 2, …. The first k the run never reaches ends the
// loop, and that run must succeed.
TEST(Combinations, EveryAllocationFailedInTurnAnswersMinusOne) {
  for (long k = 0;; ++k) {
    SegLines s(60, 80);
    lines_of(s, 3, 2);
    Cuts cuts({{{1, 1, {{1}, {2}}}, {2, 0, {{1, 2}}}}, {}, {{1, 0, {{1, 2}}}}});
    HKANJI_CANDCHAR heads[3] = {};
    HKANJI_STAGE& st = s.stage();
    s.segparam = HKANJI_SEGPARAM{3, 1, 1, 0, 3, 0x7FFF};
    freeknj::AllocFault fault;
    fault.fail_alloc = k;
    freeknj::set_alloc_fault(&fault);
    const int r = freeknj_image_reconstruct(nullptr, &st, cuts.data(), heads);
    // The fault is removed before the lists are freed, so only the reconstruction itself meets it.
    freeknj::set_alloc_fault(nullptr);
    freeknj_image_destruct(heads);
    if (!fault.hit) {
      EXPECT_EQ(r, 0);
      break;
    }
    EXPECT_EQ(r, -1) << k;
    // Each failed allocation leaves exactly one memory code in the trace.
    EXPECT_EQ(s.trace(), (std::vector<uint32_t>{kCtlMemory})) << k;
  }
}

}  // namespace
}  // namespace loosehand::test
