// The pair rules against the whole program: random decision trees of the
// counting tests over random leaf rows, read on rendered digits; the
// cache's reuse, eviction and relocation; and the cases that run the whole
// program instead.
#include "Moji_Recog/src/pair/pair.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Moji_Recog/src/ctl/workmem.h"
#include "Moji_Recog/src/dicwrite.h"
#include "Moji_Recog/src/field/fldrcg.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "Moji_Recog/src/recog/elmanks.h"
#include "Moji_Recog/src/tests/ruleprograms.h"
#include "Moji_Recog/src/tests/ruletest.h"
#include "platform/bytes.h"
#include "testkit/glyph.h"

namespace {

using namespace glyphcore;

// A random binary tree of counting tests in the assembler's layout: each
// test falls through to its left subtree and branches to its right one,
// or concludes with a leaf row.
struct TreeWriter {
  // Shared with the caller; every pick advances it, so one seed always yields the same program
  // text.
  std::mt19937& rng;
  // Leaf rows run from 2 to rows-1; for rows 10 that is 2 to 9, matching the rows random_tree
  // writes.
  int rows;
  // Counter for the right-branch labels r0, r1, …, so every label in one text is distinct.
  int labels = 0;
  std::string text;

  // A value from 0 to n-1 by rng modulo n; n must be positive.
  int pick(int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); }
  void leaf_row() { text += "leaf " + std::to_string(2 + pick(rows - 2)) + "\n"; }
  std::string test() {
    static const char* const kFamilies[] = {"seg", "segp", "stroke", "short"};
    char b[40];
    // The operand is (0..7) shifted left by 4, with bit 0x80 added at random. For example, picks 3
    // and 1 give 0xB0, so the low hex digit is always 0.
    std::snprintf(b, sizeof b, "%s.%X 0x%02X", kFamilies[pick(4)], pick(16), (pick(8) << 4) | (pick(2) << 7));
    return b;
  }
  void node(int depth) {
    if (depth == 0 || pick(5) == 0) return leaf_row();
    if (pick(6) == 0) {  // a concluding test, then the fall-through
      std::string t = test();
      // The operand's last digit is always '0', so it becomes '2' (0xB0 turns into 0xB2), and the
      // test names a leaf row instead of a label.
      t[t.size() - 1] = static_cast<char>(t.back() == '0' ? '2' : t.back());
      text += t + " " + std::to_string(2 + pick(rows - 2)) + "\n";
      return node(depth - 1);
    }
    // A branching test names a fresh label. The left subtree follows as fall-through, and the
    // right subtree is written after the label, each one level shallower.
    const std::string right = "r" + std::to_string(labels++);
    text += test() + " " + right + "\n";
    node(depth - 1);
    text += right + ":\n";
    node(depth - 1);
  }
};

// The text is a header, a tree no deeper than `depth`, and rows 2 to rows-1, each listing one to
// three codes drawn from `codes` with repeats possible.
std::string random_tree(std::mt19937& rng, int depth, const std::vector<uint8_t>& codes, int rows) {
  TreeWriter w{rng, rows, 0, ""};
  w.text = "start t\norg 0x3000\nt: head\n";
  w.node(depth);
  for (int r = 2; r < rows; ++r) {
    w.text += "row " + std::to_string(r) + ":";
    // The bound is re-drawn on each pass, but k = 0 always passes and k = 3 never does, so a row
    // gets one to three codes.
    for (int k = 0; k < 1 + w.pick(3); ++k) w.text += " " + std::to_string(codes[w.pick(static_cast<int>(codes.size()))]);
    w.text += "\n";
  }
  return w.text;
}

// Rendered digits, cut to their ink.
std::vector<testkit::Bitmap> digits() {
  // Five digits per font whose path is found, so up to ten bitmaps; a font without a path is
  // skipped.
  std::vector<testkit::Bitmap> out;
  for (testkit::Font f : {testkit::Font::DejaVuSans, testkit::Font::OcrB}) {
    if (testkit::font_path(f).empty()) continue;
    testkit::GlyphRenderer r(f);
    for (char32_t d : {U'0', U'1', U'6', U'7', U'8'}) out.push_back(r.render(d, 11.0, 240).bitmap);
  }
  return out;
}

// A character of the field with its two best candidates, in a context that
// holds a driver work area.
struct PairRig {
  gctest::RuleContext rules;
  // A zeroed driver work area hung on the dictionary, so pair_check keeps its cache in work->pair.
  // The destructor unhooks it before the member is freed.
  std::unique_ptr<FLD_WORK> work = std::make_unique<FLD_WORK>();
  std::unique_ptr<CCB> ccb;

  explicit PairRig(const std::string& text) : rules(text) {
    std::memset(static_cast<void*>(work.get()), 0, sizeof(FLD_WORK));
    rules.dic()->field_work = work.get();
  }
  ~PairRig() { rules.dic()->field_work = nullptr; }
  void character(const testkit::Bitmap& b, uint16_t category = kKindDigit) {
    ccb = gctest::rule_ccb(b, rules.dic(), category);
    // The original stays marked as compared; verdict() runs engines only on copies of it.
    ccb->state = kCcbCompared;
  }
  void candidates(uint8_t a, uint8_t b) {
    ccb->decided_count = 2;
    // Two candidates with values 10 and 20. history is cleared so that bit 0x0400 after a run
    // reflects that run alone.
    ccb->decided[0] = {a, 10};
    ccb->decided[1] = {b, 20};
    ccb->history = 0;
  }
  // A copy with state and candidates cleared and strictness 5; the case with strictness 10 below
  // sends pair_check to the whole program.
  std::unique_ptr<CCB> copy() const {
    auto c = std::make_unique<CCB>(*ccb);
    c->state = 0;
    c->decided_count = 0;
    c->strictness = 5;
    return c;
  }
  // The first code the engine decides on a copy (0 when it rejects).
  uint8_t verdict(uint32_t (*engine)(CCB*, const uint8_t*, const uint8_t*, CCB*), uint32_t* rc = nullptr) {
    auto c = copy();
    // Each engine reads the dictionary's a1 and a2 and gets the original CCB as its last argument;
    // pair_check sets bit 0x0400 in that CCB's history when it read a tree.
    const uint32_t r = engine(c.get(), rules.dic()->a1, rules.dic()->a2, ccb.get());
    if (rc != nullptr) *rc = r;
    return (c->state & kCcbRejected) != 0 || c->decided_count == 0 ? 0 : static_cast<uint8_t>(c->decided[0].code);
  }
  const PAIR_CACHE& cache() const { return work->pair; }
};

TEST(PairCheck, ReducedTreesGiveTheWholeProgramsVerdict) {
  const std::vector<testkit::Bitmap> chars = digits();
  ASSERT_FALSE(chars.empty());
  // Leaf rows draw from these seven codes, while the pairs use only the first five.
  const std::vector<uint8_t> codes = {0xF0, 0xF1, 0xF6, 0xF7, 0xF8, 0, 127};
  const uint8_t pairs[][2] = {{0xF0, 0xF6}, {0xF1, 0xF7}, {0xF6, 0xF8}, {0xF0, 0xF8}, {0xF7, 0xF0}};
  std::mt19937 rng(77);
  int reduced = 0, agreeing = 0;
  for (int program = 0; program < 16; ++program) {
    // Depth 7 and 10 rows give leaf rows 2 to 9.
    const std::string text = random_tree(rng, 7, codes, 10);
    SCOPED_TRACE(text);
    PairRig rig(text);
    for (const testkit::Bitmap& b : chars) {
      rig.character(b);
      for (const auto& p : pairs) {
        rig.candidates(p[0], p[1]);
        const uint8_t whole = rig.verdict(elmanks);
        uint32_t rc = 0;
        const uint8_t pair = rig.verdict(pair_check, &rc);
        // Every pair_check run returns 0, whether it read a tree or ran the whole program.
        ASSERT_EQ(rc, 0u);
        const bool tree = (rig.ccb->history & 0x0400) != 0;
        reduced += tree ? 1 : 0;
        // When the whole program picks one of the pair, pair_check must agree. Otherwise a reduced
        // tree rejects, and a run without a tree gives the whole program's verdict, 0 included.
        if (whole == p[0] || whole == p[1]) {
          EXPECT_EQ(pair, whole);
          ++agreeing;
        } else if (tree) {
          EXPECT_EQ(pair, 0) << "a verdict outside the pair is a reject";
        } else {
          EXPECT_EQ(pair, whole) << "without a tree the whole program ran";
        }
      }
    }
  }
  // Many pairs were decided by reduced trees, and many by one of the pair.
  std::printf("[ pairs ] %d reduced, %d decided by one of the pair\n", reduced, agreeing);
  // Thresholds make sure the random programs really exercise both paths rather than passing
  // vacuously.
  EXPECT_GT(reduced, 100);
  EXPECT_GT(agreeing, 50);
}

std::vector<uint8_t> many_codes(const uint8_t* kinds, uint16_t category) {
  // Takes up to 32 codes from 0x41 upward, skipping 127, whose kind bits meet `category`; the kind
  // table is indexed by code.
  std::vector<uint8_t> out;
  for (int c = 0x41; c < 0xFF && out.size() < 32; ++c)
    if (c != 127 && (kinds[c] & category) != 0) out.push_back(static_cast<uint8_t>(c));
  return out;
}

TEST(PairCheck, TheCacheKeepsEvictsAndMovesTrees) {
  const uint16_t category = kKindDigit | kKindLetter | kKindKatakana;
  const uint8_t* kinds = moji_kind_table(0xA0, nullptr);
  const std::vector<uint8_t> codes = many_codes(kinds, category);
  ASSERT_EQ(codes.size(), 32u);
  PairRig rig(gctest::balanced_tree(codes));
  rig.character(testkit::Bitmap::from_text({".##.", "#..#", "#..#", ".##."}), category);

  // The same pair in the other order finds its tree.
  rig.candidates(codes[0], codes[31]);
  // The first pair builds the cache's only entry.
  const uint8_t first = rig.verdict(pair_check);
  ASSERT_EQ(rig.cache().count, 1);
  rig.candidates(codes[31], codes[0]);
  EXPECT_EQ(rig.verdict(pair_check), first);
  EXPECT_EQ(rig.cache().count, 1) << "no new tree";
  EXPECT_EQ(rig.ccb->history & 0x0400, 0x0400);

  // 256 distinct pairs fill the cache; the 257th evicts the largest tree.
  std::vector<std::pair<uint8_t, uint8_t>> asked;
  // Pairs come in the order (0,1) … (0,31), (1,2), …; the counts 31+30+…+23 reach 243 at i = 8, so
  // the 257th pair is (codes[9], codes[23]).
  for (size_t i = 0; i < codes.size() && asked.size() < 257; ++i)
    for (size_t k = i + 1; k < codes.size() && asked.size() < 257; ++k) asked.emplace_back(codes[i], codes[k]);
  std::vector<uint8_t> expected;
  for (const auto& [a, b] : asked) {
    rig.candidates(a, b);
    const uint8_t whole = rig.verdict(elmanks);
    // The verdict pair_check should give: the whole program's code when it is one of the pair,
    // else 0.
    expected.push_back(whole == a || whole == b ? whole : 0);
  }
  for (size_t i = 0; i < 256; ++i) {
    rig.candidates(asked[i].first, asked[i].second);
    EXPECT_EQ(rig.verdict(pair_check), expected[i]) << i;
  }
  // The largest tree, the later of equal ones.
  int32_t largest = 0;
  std::pair<uint8_t, uint8_t> largest_pair;
  // Using >= makes the later of equal sizes win, as eviction is expected to choose.
  for (uint32_t e = 0; e < rig.cache().count; ++e)
    if (rig.cache().entries[e].size >= largest)
      largest = rig.cache().entries[e].size,
      largest_pair = {rig.cache().entries[e].first, rig.cache().entries[e].second};
  size_t largest_at = 0;
  // The pairs are all distinct, so exactly one index matches the largest entry.
  for (size_t i = 0; i < asked.size(); ++i)
    if (asked[i] == largest_pair) largest_at = i;
  ASSERT_EQ(rig.cache().count, 256);
  const int32_t free_before = rig.cache().free;
  rig.candidates(asked[256].first, asked[256].second);
  EXPECT_EQ(rig.verdict(pair_check), expected[256]);
  EXPECT_EQ(rig.cache().count, 256);
  // The new tree takes the last slot, 255.
  const PAIR_ENTRY& newest = rig.cache().entries[255];
  EXPECT_EQ(newest.first, asked[256].first);
  // Free space grows by the evicted tree and shrinks by the new one. For example, evicting 120
  // bytes for an 80-byte tree raises free by 40.
  EXPECT_EQ(rig.cache().free, free_before + largest - newest.size);
  bool still_there = false;
  for (uint32_t e = 0; e < rig.cache().count; ++e)
    still_there = still_there || (rig.cache().entries[e].first == asked[largest_at].first &&
                                  rig.cache().entries[e].second == asked[largest_at].second);
  EXPECT_FALSE(still_there) << "the largest tree went";
  // The trees that moved keep their verdicts, read from the cache.
  for (size_t i = 0; i < 257; ++i) {
    if (i == largest_at) continue;
    // Reversed order, so each lookup also checks that the pair is found either way round.
    rig.candidates(asked[i].second, asked[i].first);
    EXPECT_EQ(rig.verdict(pair_check), expected[i]) << i;
    EXPECT_EQ(rig.ccb->history & 0x0400, 0x0400);
  }
  // No lookup added an entry, so all 256 verdicts were read from cached trees.
  EXPECT_EQ(rig.cache().count, 256) << "every later pair came from the cache";
}

// A test between one of the pair and a code outside it stays in the
// reduced tree: dropping it would answer the code of the pair where the
// whole program answers neither.
TEST(PairCheck, NeitherIsKeptApartFromACode) {
  // stroke.A branches to loop (row 2, 0xF0), seg.0 branches to other (row 4, 0xF1), and the
  // fall-through leaf is row 3 (0xF8).
  PairRig rig(
      "start t\norg 0x3000\nt: head\nstroke.A 0x10 loop\nseg.0 0xF0 other\nleaf 3\nother: leaf 4\n"
      "loop: leaf 2\nrow 2: 0xF0\nrow 3: 0xF8\nrow 4: 0xF1\n");
  rig.character(testkit::Bitmap::from_text({"##", "##"}));  // no loop, no steady stretch: 0xF1
  rig.candidates(0xF0, 0xF8);
  EXPECT_EQ(rig.verdict(elmanks), 0xF1);
  EXPECT_EQ(rig.verdict(pair_check), 0) << "neither of the pair: rejected";
  ASSERT_EQ(rig.cache().count, 1);
  EXPECT_EQ(rig.cache().entries[0].size, 46 + 4 + 4 + 4) << "both tests kept, one way of each a leaf";
}

TEST(PairCheck, CasesThatRunTheWholeProgram) {
  // One test only: the branch reaches row 2 (0xF0), and the fall-through reaches row 3 with its
  // two codes 0xF1 and 0xF7.
  const std::string text =
      "start t\norg 0x3000\nt: head\nstroke.A 0x10 loop\nleaf 3\nloop: leaf 2\n"
      "row 2: 0xF0\nrow 3: 0xF1 0xF7\n";
  struct Case {
    const char* what;
    uint8_t a, b;
    void (*change)(PairRig&, CCB&);
  };
  // Each case makes pair_check run the whole program, so no tree is cached and bit 0x0400 stays
  // clear.
  const Case cases[] = {
      {"a code never deciding under the categories", 0xF0, 0xF7, [](PairRig&, CCB&) {}},
      {"strictness 10", 0xF0, 0xF1, [](PairRig&, CCB& copy) { copy.strictness = 10; }},
      {"no driver work area", 0xF0, 0xF1, [](PairRig& r, CCB&) { r.rules.dic()->field_work = nullptr; }},
      {"a candidate outside the categories", 0xF0, 0xC1, [](PairRig&, CCB&) {}},
      {"one candidate", 0xF0, 0xF1, [](PairRig& r, CCB&) { r.ccb->decided_count = 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PairRig rig(text);
    rig.character(testkit::Bitmap::from_text({"##", "##"}));  // no loop: row 3
    rig.candidates(c.a, c.b);
    auto copy = rig.copy();
    // `change` may edit the copy or the rig; the case that clears field_work has it restored at
    // the end of the loop.
    c.change(rig, *copy);
    EXPECT_EQ(pair_check(copy.get(), rig.rules.dic()->a1, rig.rules.dic()->a2, rig.ccb.get()), 0u);
    EXPECT_EQ(gctest::decided_codes(*copy), (std::vector<uint8_t>{0xF1, 0xF7})) << "the whole program's row";
    // The count is read through rig.work, so it holds even when field_work was unhooked.
    EXPECT_EQ(rig.work->pair.count, 0);
    EXPECT_EQ(rig.ccb->history & 0x0400, 0);
    rig.rules.dic()->field_work = rig.work.get();
  }
}

TEST(PairCheck, NoMemoryForTheNodeList) {
  PairRig rig("start t\norg 0x3000\nt: head\nstroke.A 0x10 loop\nleaf 3\nloop: leaf 2\nrow 2: 0xF0\nrow 3: 0xF1\n");
  rig.character(testkit::Bitmap::from_text({"##", "##"}));
  rig.candidates(0xF0, 0xF1);
  WorkMemWatch watch(1);
  uint32_t rc = 0;
  rig.verdict(pair_check, &rc);
  EXPECT_EQ(rc, kPairNoMemory);
  // pair_check reports kPairNoMemory and leaves no work allocation outstanding.
  EXPECT_EQ(watch.outstanding(), 0u);
  // The log's end offset is at byte 16, and records start at offset 49184. Each record holds its
  // size at 0, its code at 8 and its source tag at 28.
  const uint32_t end = plat::get_le32(logging_buffer + 16);
  bool recorded = false;
  for (uint32_t at = 0; at + 32 <= end;) {
    const uint8_t* r = logging_buffer + 49184 + at;
    const uint32_t size = plat::get_le32(r);
    // A size under 32 stops the walk, so a zeroed record cannot loop forever.
    if (size < 32) break;
    recorded = recorded || (plat::get_le32(r + 8) == kPairNoMemory && plat::get_le16(r + 28) == kLogPairCheck);
    at += size;
  }
  EXPECT_TRUE(recorded);
}

TEST(PairEntry, TheStringCheckChoosesThePairRules) {
  // Class records of category 0x04 with one string "F1 F0" (matches the
  // candidates F0, F1) or "F6 F7" (does not).
  for (const bool match : {true, false}) {
    SCOPED_TRACE(match);
    PairRig rig("start t\norg 0x3000\nt: head\nstroke.A 0x10 loop\nleaf 3\nloop: leaf 2\nrow 2: 0xF0\nrow 3: 0xF1\n");
    dicw::ClassRecord rec;
    rec.key = kKindDigit;
    rec.strings = 1;
    // 32 zero bytes come ahead of the class records; a5 points past them while map[5] covers the
    // whole buffer.
    std::vector<uint8_t> a5(32, 0);
    const std::vector<uint8_t> body = dicw::class_records_bytes(std::span(&rec, 1), 0);
    a5.insert(a5.end(), body.begin(), body.end());
    // A length byte of 2 followed by the two codes, written at kDpRowsEnd within the record body.
    const uint8_t s[3] = {2, static_cast<uint8_t>(match ? 0xF1 : 0xF6), static_cast<uint8_t>(match ? 0xF0 : 0xF7)};
    std::memcpy(&a5[32 + kDpRowsEnd], s, 3);
    rig.rules.dic()->a5 = a5.data() + 32;
    rig.rules.dic()->map[5] = {a5.data(), nullptr, nullptr, static_cast<uint32_t>(a5.size())};
    rig.character(testkit::Bitmap::from_text({"##", "##"}));
    rig.candidates(0xF0, 0xF1);
    // The verdict is 0xF1 either way; only whether a tree was cached differs.
    EXPECT_EQ(rig.verdict(pair_entry), 0xF1);
    EXPECT_EQ(rig.cache().count, match ? 1 : 0);
    // Unhooked before the vector goes out of scope, so the dictionary keeps no pointer into freed
    // bytes.
    rig.rules.dic()->a5 = nullptr;
  }
}

}  // namespace
