// The address-rest analyser: its lexicon file, the path it chooses through
// hand-made lattices, the shape of its answer, and its life from Initialize
// to End. Japanese literals are Shift-JIS bytes (the target compiles with
// CP932).
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "outside/TITLEREAD/titleread.h"
#include "platform/module.h"

namespace {

// The Shift-JIS codes of a literal's two-byte characters.
std::vector<uint16_t> codes(const char* s) {
  std::vector<uint16_t> out;
  // Reads bytes in pairs, high byte first, and stops when either byte of a pair is zero, so a
  // trailing odd byte is dropped.
  for (const auto* p = reinterpret_cast<const unsigned char*>(s); p[0] != 0 && p[1] != 0; p += 2)
    out.push_back(static_cast<uint16_t>(p[0] << 8 | p[1]));
  return out;
}

std::string write_file(const std::string& name, const std::string& bytes) {
  const std::string path = ::testing::TempDir() + name;
  // Writes in binary mode so the CR LF line endings reach the lexicon parser as written. A second
  // write to the same name replaces the first file.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// A lattice made by hand: {start, end, text of its candidates, distances},
// each candidate one node, ranks counted per character.
struct Char {
  int start, end;
  const char* candidates;
  std::vector<float> distances;
};

class Lattice {
 public:
  // Each candidate becomes one node that takes its character's columns, the distance at its own
  // position and a rank counted from 1. The nodes of every character stay in input order.
  explicit Lattice(const std::vector<Char>& chars) {
    for (const Char& c : chars) {
      const std::vector<uint16_t> cs = codes(c.candidates);
      for (size_t r = 0; r < cs.size(); ++r) {
        HKANJI_LATNODE n{};
        n.start = static_cast<uint16_t>(c.start);
        n.end = static_cast<uint16_t>(c.end);
        n.code = cs[r];
        n.distance = c.distances[r];
        n.rank = static_cast<uint16_t>(r + 1);
        n.category = 0x100000;
        nodes_.push_back(n);
      }
    }
    link();
  }
  HKANJI_LATNODE* first() { return nodes_.empty() ? nullptr : nodes_.data(); }
  std::vector<HKANJI_LATNODE>& nodes() { return nodes_; }
  // The `next` pointers point into `nodes_` storage, so the links are valid only until the vector
  // reallocates. `index` is set to each node's position.
  void link() {
    for (size_t i = 0; i < nodes_.size(); ++i) {
      nodes_[i].index = static_cast<uint16_t>(i);
      nodes_[i].next = i + 1 < nodes_.size() ? &nodes_[i + 1] : nullptr;
    }
  }

 private:
  std::vector<HKANJI_LATNODE> nodes_;
};

struct Answer {
  std::vector<uint16_t> text;   // every element's text, joined
  std::vector<int> indices;     // every element's indices, joined
  std::vector<int> counts;      // per element
};

// Runs the analyser and reads its answer, checking each element's shape.
Answer analyse(Lattice& l) {
  HKANJI_LATANSWER* a = nullptr;
  Answer out;
  // Every check below relies on Analyse answering 0 first.
  EXPECT_EQ(Vesk_KATAGAKI_Analyse(l.first(), &a), 0);
  for (const HKANJI_LATANSWER* e = a; e != nullptr; e = e->next) {
    size_t len = 0;
    while (e->text[len] != 0) ++len;
    EXPECT_EQ(len, e->count);
    EXPECT_GE(e->count, 1);
    EXPECT_LE(e->count, kLatAnswerNodes);
    out.counts.push_back(e->count);
    for (int k = 0; k < e->count; ++k) {
      out.indices.push_back(e->nodes[k]);
      out.text.push_back(e->text[k]);
      // Indexing `nodes()` by the answer's index works because `link` set each `index` to the
      // node's position. This check ties the indices to the text.
      EXPECT_EQ(l.nodes()[e->nodes[k]].code, e->text[k]);
    }
  }
  // Freeing must also null the caller's slot.
  EXPECT_EQ(Vesk_KATAGAKI_Freelist(&a), 0);
  EXPECT_EQ(a, nullptr);
  return out;
}

class Titleread : public ::testing::Test {
 protected:
  void SetUp() override {
    // Covers a `#` comment line, CR LF endings, an empty line and LF endings. The words kept are
    // ビル, マンション, 号室 and 様方.
    const std::string lexicon = "# building and care-of words\r\nビル\r\nマンション\r\n\r\n号室\n様方\n";
    ASSERT_EQ(Vesk_KATAGAKI_Initialize(write_file("lexicon.txt", lexicon).c_str()), 0);
  }
  void TearDown() override { EXPECT_EQ(Vesk_KATAGAKI_End(), 0); }
};

// Without the word, ピ几 costs 2.0. The distances spread from 1.0 to 1.5, so the bonus is 0.5 + 1 =
// 1.5 per node, and ビル costs 2.7 - 3.0 = -0.3 and wins. Indices 1 and 3 are each character's
// second candidate.
TEST_F(Titleread, ALexiconWordAtRankTwoWinsOverTheBestCandidates) {
  // "ビル" with the right candidates second: ピ/ビ and ル/几.
  Lattice l({{0, 1, "ピビ", {1.0f, 1.5f}}, {1, 2, "几ル", {1.0f, 1.2f}}});
  const Answer a = analyse(l);
  EXPECT_EQ(a.text, codes("ビル"));
  EXPECT_EQ(a.indices, (std::vector<int>{1, 3}));
}

TEST_F(Titleread, PathsFollowTheCheapestCoverOfTheColumns) {
  struct Case {
    const char* what;
    std::vector<Char> chars;
    const char* text;
  };
  // In the word case the spread is 3, so the bonus is 4 per node. 号室１ then costs 4 + 4 + 1 - 8 =
  // 1, which beats 呈１ at 2. In the middle case the bonus is 3, so 山様方花 costs 7 - 6 = 1 against 4
  // for 山捧万花.
  const std::vector<Case> cases = {
      {"no word: the best of each column", {{0, 1, "山川", {1, 2}}, {1, 2, "田由", {3, 1}}}, "山由"},
      {"one wide character beats two narrow dearer ones", {{0, 2, "明", {1.5f}}, {0, 1, "日", {1}}, {1, 2, "月", {1}}},
       "明"},
      {"two narrow ones beat a dearer wide one", {{0, 2, "明", {2.5f}}, {0, 1, "日", {1}}, {1, 2, "月", {1}}},
       "日月"},
      {"a word beats a cheaper split of the same columns",
       {{0, 1, "号", {4}}, {1, 2, "室", {4}}, {0, 2, "呈", {1}}, {2, 3, "１", {1}}},
       "号室１"},
      {"the word is found in the middle of the line",
       {{0, 1, "山", {1}}, {1, 2, "捧様", {1, 2}}, {2, 3, "万方", {1, 3}}, {3, 4, "花", {1}}},
       "山様方花"},
  };
  for (const Case& t : cases) {
    Lattice l(t.chars);
    EXPECT_EQ(analyse(l).text, codes(t.text)) << t.what;
  }
}

TEST_F(Titleread, LongPathsAreSplitIntoElementsOfSixtyFourNodes) {
  // 70 characters of one candidate each: node indices 0 to 69.
  std::vector<Char> chars;
  // With one candidate per column, the path is every node in order. That is 70 nodes, which split
  // into one full element of 64 and one of 6.
  for (int c = 0; c < 70; ++c) chars.push_back({c, c + 1, "田", {1}});
  Lattice l(chars);
  const Answer a = analyse(l);
  EXPECT_EQ(a.counts, (std::vector<int>{64, 6}));
  ASSERT_EQ(a.indices.size(), 70u);
  for (int i = 0; i < 70; ++i) EXPECT_EQ(a.indices[static_cast<size_t>(i)], i);
}

TEST_F(Titleread, ImpossibleOrEmptyLatticesAreAnsweredWithoutALeak) {
  // The non-null value checks that Analyse clears the slot for an empty lattice. The pointer is
  // never read.
  HKANJI_LATANSWER* a = reinterpret_cast<HKANJI_LATANSWER*>(0x1);
  EXPECT_EQ(Vesk_KATAGAKI_Analyse(nullptr, &a), 0);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(Vesk_KATAGAKI_Analyse(nullptr, nullptr), titleread::kBadArgument);
  EXPECT_EQ(Vesk_KATAGAKI_Freelist(nullptr), titleread::kBadArgument);
  // After the call above `a` is null, and freeing a null list still answers 0.
  EXPECT_EQ(Vesk_KATAGAKI_Freelist(&a), 0);

  struct Case {
    const char* what;
    std::vector<Char> chars;
    int32_t result;
  };
  // A gap leaves column 1 to 2 uncovered. The spans 0 to 2 and 1 to 3 cannot tile columns 0 to 3
  // without overlap. A zero-width node and a NaN distance are refused as malformed before any
  // search.
  const std::vector<Case> cases = {
      {"a gap between columns 1 and 2", {{0, 1, "山", {1}}, {2, 3, "川", {1}}}, titleread::kNoPath},
      {"an overlap that no split resolves", {{0, 2, "山", {1}}, {1, 3, "川", {1}}}, titleread::kNoPath},
      {"a node that ends where it starts", {{0, 0, "山", {1}}}, titleread::kMalformed},
      {"a distance that is not a number", {{0, 1, "山", {std::numeric_limits<float>::quiet_NaN()}}},
       titleread::kMalformed},
  };
  for (const Case& t : cases) {
    Lattice l(t.chars);
    HKANJI_LATANSWER* out = nullptr;
    EXPECT_EQ(Vesk_KATAGAKI_Analyse(l.first(), &out), t.result) << t.what;
    EXPECT_EQ(out, nullptr) << t.what;
  }

  // A list that loops back on itself stops at the indices' limit.
  Lattice loop({{0, 1, "山", {1}}, {1, 2, "川", {1}}});
  // Node 1 now links back to node 0, so the walk never reaches a null.
  loop.nodes()[1].next = &loop.nodes()[0];
  HKANJI_LATANSWER* out = nullptr;
  EXPECT_EQ(Vesk_KATAGAKI_Analyse(loop.first(), &out), titleread::kMalformed);
  EXPECT_EQ(out, nullptr);
}

TEST(TitlereadLife, InitializeAndEndBalanceAndBadLexiconsAreRefused) {
  // This test does not use the fixture, so no lexicon is held at the start.
  EXPECT_EQ(Vesk_KATAGAKI_End(), titleread::kNotInitialised);
  EXPECT_EQ(Vesk_KATAGAKI_Initialize(nullptr), titleread::kBadArgument);
  // A missing file leaves nothing held, so the End that follows still refuses.
  EXPECT_EQ(Vesk_KATAGAKI_Initialize((::testing::TempDir() + "no-such-lexicon.txt").c_str()), titleread::kNotFound);
  EXPECT_EQ(Vesk_KATAGAKI_End(), titleread::kNotInitialised);

  ASSERT_EQ(Vesk_KATAGAKI_Initialize(write_file("good.txt", "ビル\n").c_str()), 0);
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The last case is 66 bytes forming 33 two-byte characters, one more than the 32 allowed per
  // word.
  const std::vector<Case> cases = {
      {"a one-byte character", "ビルA\n"},
      {"a cut two-byte character", std::string("ビ\x83", 3)},
      {"a lead byte without a trail byte", std::string("\x83\x0A", 2)},
      {"a word of 33 characters", std::string(66, '\x88') + "\n"},
  };
  for (const Case& t : cases)
    EXPECT_EQ(Vesk_KATAGAKI_Initialize(write_file("bad.txt", t.bytes).c_str()), titleread::kMalformed) << t.what;
  // The lexicon read before stays: "ビル" still wins at rank 2.
  Lattice l({{0, 1, "ピビ", {1.0f, 1.5f}}, {1, 2, "几ル", {1.0f, 1.2f}}});
  EXPECT_EQ(analyse(l).text, codes("ビル"));
  EXPECT_EQ(Vesk_KATAGAKI_End(), 0);
  // The second End finds nothing to free.
  EXPECT_EQ(Vesk_KATAGAKI_End(), titleread::kNotInitialised);
  // Without a lexicon the best candidates win.
  Lattice plain({{0, 1, "ピビ", {1.0f, 1.5f}}, {1, 2, "几ル", {1.0f, 1.2f}}});
  EXPECT_EQ(analyse(plain).text, codes("ピ几"));
}

TEST(TitlereadLife, TheRecognisersFindTheEntriesByName) {
  // Loads the library by the name the recognisers use. Calling through the `KATAGAKI_*` pointer
  // types checks that the exported entries work when looked up by name.
  plat::Module m = plat::load_library("TITLEREAD.DLL");
  ASSERT_NE(m, nullptr);
  for (const char* name :
       {"Vesk_KATAGAKI_Initialize", "Vesk_KATAGAKI_Analyse", "Vesk_KATAGAKI_Freelist", "Vesk_KATAGAKI_End"})
    EXPECT_NE(plat::get_proc(m, name), nullptr) << name;
  auto analyse_entry = reinterpret_cast<KATAGAKI_ANALYSE>(plat::get_proc(m, "Vesk_KATAGAKI_Analyse"));
  Lattice l({{0, 1, "山", {1}}});
  HKANJI_LATANSWER* a = nullptr;
  EXPECT_EQ(analyse_entry(l.first(), &a), 0);
  ASSERT_NE(a, nullptr);
  // No lexicon is held here, and a single one-column node gives one element with a count of 1.
  EXPECT_EQ(a->count, 1);
  auto free_entry = reinterpret_cast<KATAGAKI_FREELIST>(plat::get_proc(m, "Vesk_KATAGAKI_Freelist"));
  EXPECT_EQ(free_entry(&a), 0);
  plat::free_library(m);
}

}  // namespace
