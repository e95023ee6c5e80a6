// The rule-program interpreter: its checks before a run, the conclusion,
// every opcode family on small drawn characters whose measures are known
// from the drawing, and the faults that end a run.
#include "Moji_Recog/src/recog/elmanks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Moji_Recog/src/glyphcore_helpers.h"
#include "Moji_Recog/src/tagen/tagen.h"
#include "Moji_Recog/src/tests/ruletest.h"
#include "platform/bytes.h"

namespace {

using namespace glyphcore;
using gctest::decided_codes;
using gctest::rule_ccb;
using gctest::RuleContext;
using testkit::Bitmap;

// A closed loop, 8 × 8.
Bitmap ring() {
  return Bitmap::from_text({
      "..####..",
      ".#....#.",
      "#......#",
      "#......#",
      "#......#",
      "#......#",
      ".#....#.",
      "..####..",
  });
}

// A "<": its left side comes in to the middle row and goes out again.
Bitmap chevron() {
  return Bitmap::from_text({
      "........#",
      "......##.",
      "....##...",
      "..##.....",
      "##.......",
      "..##.....",
      "....##...",
      "......##.",
      "........#",
  });
}

// A "Y": two strokes that join, then one stem.
Bitmap fork() {
  return Bitmap::from_text({
      "#.....#",
      "#.....#",
      ".#...#.",
      "..#.#..",
      "...#...",
      "...#...",
      "...#...",
  });
}

// Rows black from the given left edges to column 9.
Bitmap left_edges(std::initializer_list<int> lefts) {
  Bitmap b(10, static_cast<int>(lefts.size()));
  int y = 0;
  for (int x : lefts) b.fill_rect(x, y, 9, y), ++y;
  return b;
}

// A program that runs `body` at word 0x3000 and concludes with leaf row 2
// (code 0xF2); row 3 holds 0xF3 and row 4 0xF4 for branches to take.
std::string program(const std::string& body) {
  return "start s\norg 0x3000\ns:\n" + body +
         "\nleaf 2\nrow 2: 0xF2\nrow 3: 0xF3\nrow 4: 0xF4\nrow 5: 0x81 127 0 0xC1\n";
}

struct Outcome {
  uint32_t rc;
  RuleOutcome out;
  std::unique_ptr<CCB> ccb;
};

Outcome run(const std::string& text, const Bitmap& b, uint16_t category = gctest::kAllKinds) {
  RuleContext ctx(text);
  Outcome r{0, {}, rule_ccb(b, ctx.dic(), category)};
  r.rc = elmanks_run(r.ccb.get(), ctx.program(), ctx.leaves(), &r.out);
  r.ccb->dic = nullptr;
  return r;
}

// The stored result bytes 0 .. n-1 of a run that ends at leaf 2.
std::vector<uint8_t> stored(const std::string& body, const Bitmap& b, size_t n) {
  const Outcome r = run(program(body), b);
  EXPECT_FALSE(r.out.failed) << body << " error " << std::hex << r.out.error;
  return std::vector<uint8_t>(r.out.result, r.out.result + n);
}

// The error records of the ring that carry `status`, under `function_id`.
int error_records(uint32_t status, int function_id) {
  const uint8_t* ring = logging_buffer + 49184;
  const uint32_t end = plat::get_le32(logging_buffer + 16);
  int n = 0;
  for (uint32_t at = 0; at + 32 <= end && at + 32 <= 0x4000;) {
    const uint32_t size = plat::get_le32(ring + at);
    if (size < 32) break;
    if (plat::get_le32(ring + at + 8) == status && plat::get_le16(ring + at + 28) == function_id) ++n;
    at += size;
  }
  return n;
}

TEST(Elmanks, ReadsTheLeafWhereTheRunConcludes) {
  // A loop goes to row 3, anything else to row 4.
  const std::string text = program("stroke.A 0x10 loop\nleaf 4\nloop: leaf 3");
  for (const auto& [b, code] : {std::pair{ring(), 0xF3}, std::pair{fork(), 0xF4}}) {
    RuleContext ctx(text);
    auto ccb = rule_ccb(b, ctx.dic());
    EXPECT_EQ(elmanks(ccb.get(), ctx.dic()->a1, ctx.dic()->a2, nullptr), 0u);
    EXPECT_EQ(decided_codes(*ccb), std::vector<uint8_t>{static_cast<uint8_t>(code)});
    EXPECT_EQ(ccb->decided[0].score, 0);
    EXPECT_EQ(ccb->state, kCcbDecided | kCcbFeatures);
    EXPECT_EQ(ccb->mode & 0x8000, 0x8000);
  }
}

// The classifier control reads a handwritten-ANK field without dictionary
// classification with the context's rule program, CCB by CCB; a box the
// interpreter refuses stops the call with its code.
TEST(Elmanks, ClassifierControlRunsTheProgramOnItsField) {
  RuleContext ctx(program("stroke.A 0x10 loop\nleaf 4\nloop: leaf 3"));
  const Bitmap shapes[3] = {ring(), fork(), left_edges({9, 9})};
  auto field = std::make_unique<CCB[]>(3);
  for (int i = 0; i < 3; ++i) {
    std::memcpy(static_cast<void*>(&field[i]), rule_ccb(shapes[i], ctx.dic()).get(), sizeof(CCB));
    field[i].image_state = 0x0002;
  }
  field[1].category = kKindLetter;  // 0xF4 is not a letter: rejected
  field[2].state = kCcbLastOfField;
  EXPECT_EQ(tagen_rcg(field.get(), nullptr), 0u);
  EXPECT_EQ(decided_codes(field[0]), std::vector<uint8_t>{0xF3});
  EXPECT_EQ(field[0].step, 1);
  EXPECT_EQ(field[0].history & 0x0001, 0x0001);
  EXPECT_EQ(field[1].state & kCcbRejected, kCcbRejected);
  EXPECT_EQ(field[1].step, 0x81);
  EXPECT_EQ(decided_codes(field[2]), std::vector<uint8_t>{0xF4});

  field[0].state = 0;
  field[0].norm_box[3] = 49;
  field[1].state = 0;
  EXPECT_EQ(tagen_rcg(field.get(), nullptr), kRuleBadHeight);
  EXPECT_EQ(field[0].state & kCcbError, kCcbError);
  EXPECT_EQ(field[1].state & kCcbDecided, 0) << "the call stopped before it";
  for (int i = 0; i < 3; ++i) field[i].dic = nullptr;
}

TEST(Elmanks, ChecksBeforeTheRun) {
  const size_t before = error_records(0x80085001, kLogElmanks);
  struct Case {
    const char* what;
    void (*change)(CCB&);
    uint32_t rc;
    uint16_t state;  // the bits of +0 expected afterwards
    std::vector<uint8_t> codes;
  };
  const Case cases[] = {
      {"box 49 high", [](CCB& c) { c.norm_box[3] = 49; }, kRuleBadHeight, kCcbError, {}},
      {"box 0 high", [](CCB& c) { c.norm_box[3] = 0; }, kRuleBadHeight, kCcbError, {}},
      {"height as a signed byte", [](CCB& c) { c.norm_box[3] = 0x80; }, kRuleBadHeight, kCcbError, {}},
      {"box 0 wide", [](CCB& c) { c.norm_box[2] = 0; }, kRuleBadWidth, kCcbError, {}},
      {"already rejected", [](CCB& c) { c.state = kCcbRejected; }, 0, kCcbRejected | kCcbDecided, {}},
      {"not to be classified", [](CCB& c) { c.state = kCcbNotClassified; }, 0,
       kCcbNotClassified | kCcbDecided, {}},
      {"blank: the space without a run", [](CCB& c) { c.image_state = kPosBlank; }, 0,
       kCcbFeatures | kCcbDecided, {0x40}},
      {"+42 bit 0x0002", [](CCB& c) { c.char_flags = 0x0002; }, 0, kCcbFeatures | kCcbDecided, {}},
      {"no program", [](CCB& c) { c.dic = nullptr; }, 0, kCcbRejected | kCcbDecided, {}},
      {"box outside the image area: too far right", [](CCB& c) { c.norm_box[0] = 41; }, 0,
       kCcbRejected | kCcbDecided, {}},
      {"box outside the image area: too low", [](CCB& c) { c.norm_box[1] = 78; }, 0,
       kCcbRejected | kCcbDecided, {}},
      {"odd image rows", [](CCB& c) { c.image_row_bytes = 5; }, 0, kCcbRejected | kCcbDecided, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RuleContext ctx(program(""));
    auto ccb = rule_ccb(ring(), ctx.dic());
    c.change(*ccb);
    EXPECT_EQ(elmanks(ccb.get(), ctx.dic()->a1, ctx.dic()->a2, nullptr), c.rc);
    EXPECT_EQ(ccb->state, c.state);
    EXPECT_EQ(decided_codes(*ccb), c.codes);
  }
  // The two boxes too high were recorded under the interpreter's log id.
  EXPECT_EQ(error_records(0x80085001, kLogElmanks) - before, 3u);
}

TEST(Elmanks, MembersThatAreNotTheContextsAreNotRun) {
  RuleContext ctx(program(""));
  auto ccb = rule_ccb(ring(), ctx.dic());
  const std::vector<uint8_t> other(ctx.program().begin(), ctx.program().end());
  EXPECT_EQ(elmanks(ccb.get(), other.data(), ctx.dic()->a2, nullptr), 0u);
  EXPECT_EQ(ccb->state, kCcbRejected | kCcbDecided);
}

TEST(Elmanks, LeafRowGivesItsAllowedCodesInOrder) {
  struct Case {
    const char* what;
    uint16_t category;
    std::vector<uint8_t> codes;
  };
  const Case cases[] = {
      {"only letters: 0x81 and the no-codes 127 and 0 are passed over", kKindLetter, {0xC1}},
      {"letters and katakana", kKindLetter | kKindKatakana, {0x81, 0xC1}},
      {"digits only: nothing left, rejected", kKindDigit, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome r = run(program("leaf 5"), ring(), c.category);
    EXPECT_EQ(decided_codes(*r.ccb), c.codes);
    for (uint16_t i = 0; i < r.ccb->decided_count; ++i) EXPECT_EQ(r.ccb->decided[i].score, 0);
    EXPECT_EQ((r.ccb->state & kCcbRejected) != 0, c.codes.empty());
  }
}

TEST(Elmanks, WhereTheRunConcludes) {
  struct Case {
    const char* what;
    std::string text;
    bool rejected;
    uint32_t at;
    uint32_t steps;
  };
  const Case cases[] = {
      {"start word at a leaf at 0x3000 concludes at once", program(""), false, 0x3000, 1},
      {"a leaf below 0x3000 rejects", "start 0x20\norg 0x20\nleaf 2\nrow 2: 0xF2", true, 0x20, 1},
      {"a leaf past the leaf table rejects", program("leaf 9"), true, 0x3000, 1},
      {"a concluding branch ends where it stands", program("nop.7\njmp 0x02 3"), false, 0x3001, 2},
      {"a jump past the program fails", program("jmp 0x7000"), true, 0x7000, 2},
      {"a jump to itself fails after its budget", program("l: jmp l"), true, 0x3000, kRuleBudget + 1},
      {"fail", program("fail.3"), true, 0x3000, 1},
      {"a return without a call fails", program("ret"), true, 0x3000, 1},
      {"a branch whose word is past the end fails", "start 0x3000\norg 0x3000\nword 0xC000", true,
       0x3000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome r = run(c.text, ring());
    EXPECT_EQ(r.out.failed || (r.ccb->state & kCcbRejected) != 0, c.rejected);
    EXPECT_EQ((r.ccb->state & kCcbRejected) != 0, c.rejected);
    EXPECT_EQ(r.out.concluded_at, c.at);
    EXPECT_EQ(r.out.steps, c.steps);
    EXPECT_EQ(r.ccb->state & kCcbFeatures, kCcbFeatures);
    if (r.out.failed) {
      EXPECT_EQ(r.out.status & kRuleStatusFailed, kRuleStatusFailed);
    }
  }
}

// ---------------------------------------------------------------------------
// Measures
// ---------------------------------------------------------------------------
TEST(RuleAnalysis, ProfilesSegmentsAndEventsOfTheRing) {
  const Bitmap b = ring();
  const testkit::PackedImage w = b.to_word_order(6);
  RuleAnalysis a;
  ASSERT_EQ(rule_analyse(w.bits.data(), 6, 0, 0, 8, 8, &a), 0);
  const int16_t left[8] = {2, 1, 0, 0, 0, 0, 1, 2}, right[8] = {5, 6, 7, 7, 7, 7, 6, 5};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(a.profile[0][i], left[i]);
    EXPECT_EQ(a.profile[1][i], left[i]);
    EXPECT_EQ(a.profile[2][i], right[i]);
    EXPECT_EQ(a.profile[3][i], right[i]);
  }
  // Pass 0: each side one steady stretch over all 8 lines.
  ASSERT_EQ(a.seg_n[0], 1);
  EXPECT_EQ(a.seg[0][0].klass, kSegSteady);
  EXPECT_EQ(a.seg[0][0].start[0], 0);  // (line, value) on the left side
  EXPECT_EQ(a.seg[0][0].start[1], 2);
  EXPECT_EQ(a.seg[0][0].end[0], 7);
  EXPECT_EQ(a.seg[0][0].flags, kSegFromFirstLine | kSegToLastLine);
  ASSERT_EQ(a.seg_n[3], 1);
  EXPECT_EQ(a.seg[3][0].start[0], 5);  // (value, line) on the right side
  EXPECT_EQ(a.seg[3][0].start[1], 0);
  // Pass 1 cuts where the profile turns back: lines 0 .. 5 fall, 6 .. 7
  // are too short to keep.
  ASSERT_EQ(a.seg_n[4], 1);
  EXPECT_EQ(a.seg[4][0].klass, kSegFalling);
  EXPECT_EQ(a.seg[4][0].end[0], 5);
  ASSERT_EQ(a.seg_n[7], 1);
  EXPECT_EQ(a.seg[7][0].klass, kSegRising);
  // Rows: start, split, join, end.
  ASSERT_EQ(a.events_n[0], 4);
  EXPECT_EQ(a.events[0][0].kind, kEvStart);
  EXPECT_EQ(a.events[0][1].kind, kEvSplit);
  EXPECT_EQ(a.events[0][2].kind, kEvJoin);
  EXPECT_EQ(a.events[0][2].line, 7);
  EXPECT_EQ(a.events[0][3].kind, kEvEnd);
}

TEST(RuleAnalysis, TooManyBusyLinesFail) {
  // 9 lines in a row with 12 changes each fail; 8 do not.
  for (int rows : {8, 9}) {
    Bitmap b(24, rows + 2);
    for (int y = 1; y <= rows; ++y)
      for (int x = 0; x < 12; ++x) b.set(2 * x, y);
    const testkit::PackedImage w = b.to_word_order(6);
    RuleAnalysis a;
    EXPECT_EQ(rule_analyse(w.bits.data(), 6, 0, 0, 24, rows + 2, &a), rows > 8 ? kRuleErrRuns : 0) << rows;
  }
}

// Stores S[k] + 1 of the stroke statistics through each opcode.
std::string stroke_body(std::initializer_list<int> opcodes) {
  std::string s;
  int k = 0;
  for (int op : opcodes) {
    char b[96];
    std::snprintf(b, sizeof b, "stroke.%X 0 n%d\nn%d: store %d\n", op & 0x0F, k, k, k);
    s += b;
    ++k;
  }
  return s;
}

TEST(RuleFamilies, StrokeStatistics) {
  // 0x30 gives 0; 0x31 .. 0x33 S[0 .. 2]; 0x35 .. 0x37 S[3 .. 5]; 0x38 ..
  // 0x3F S[6 .. 13]. Each is stored plus one (threshold 0).
  const std::string body =
      stroke_body({0x30, 0x31, 0x32, 0x33, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F});
  struct Case {
    const char* what;
    Bitmap b;
    std::vector<uint8_t> s;  // S + 1 in the order above
  };
  const Case cases[] = {
      // One start, split, join and end each way: a loop both ways.
      {"ring", ring(), {1, 2, 2, 2, 2, 2, 3, 2, 2, 2, 1, 2, 2, 2, 1}},
      // Rows: the arms start (the second after the first), join, the stem
      // ends; columns: one stroke from left to right.
      {"fork", fork(), {1, 3, 2, 1, 1, 1, 3, 2, 2, 1, 2, 2, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(stored(body, c.b, c.s.size()), c.s);
  }
}

TEST(RuleFamilies, ThresholdTestAndBranch) {
  // The ring's list 0 holds one steady segment: v = 1.
  struct Case {
    const char* what;
    uint8_t operand;
    uint8_t acc;
    uint8_t code;
  };
  const Case cases[] = {
      {"t 0: v + 1, taken", 0x00, 2, 0xF3},
      {"t 1: v + 1, taken", 0x10, 2, 0xF3},
      {"t 2: 0, not taken", 0x20, 0, 0xF2},
      {"t 2 inverted: 1, taken", 0xA0, 1, 0xF3},
      {"t 1 inverted: 0, not taken", 0x90, 0, 0xF2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char body[160];
    std::snprintf(body, sizeof body, "seg.0 0x%02X yes\nstore 0\nleaf 2\nyes: store 0\nleaf 3", c.operand);
    const Outcome r = run(program(body), ring());
    EXPECT_EQ(r.out.result[0], c.acc);
    EXPECT_EQ(decided_codes(*r.ccb), std::vector<uint8_t>{c.code});
  }
}

TEST(RuleFamilies, SegmentAndShortCounts) {
  struct Case {
    const char* what;
    std::string op;
    Bitmap b;
    uint8_t count;
  };
  const Case cases[] = {
      {"list 0, steady", "seg.0", ring(), 1},
      {"list 0, falling", "seg.2", ring(), 0},
      {"list 3 (right), steady", "seg.C", ring(), 1},
      {"list 4 (left, pass 1), falling", "segp.2", ring(), 1},
      {"list 7 (right, pass 1), rising", "segp.D", ring(), 1},
      {"list 0 of the chevron, bent", "seg.3", chevron(), 1},
      {"short steady stretches of list 0", "short.0", ring(), 1},
      {"short steady stretches of list 3", "short.C", ring(), 1},
      {"short steady stretches of the chevron", "short.0", chevron(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(stored(c.op + " 0 n\nn: store 0", c.b, 1)[0], c.count + 1);
  }
}

TEST(RuleFamilies, SelectionDistanceAndRegisters) {
  struct Case {
    const char* what;
    std::string body;
    std::vector<uint8_t> result;
  };
  const std::string regs = "ldr 24\nstore 0\nldr 26\nstore 1\nldr 25\nstore 2\nldr 27\nstore 3";
  const Case cases[] = {
      {"first steady segment of list 0, its start", "pick.0 0x00\n" + regs, {0, 2, 0, 0}},
      {"its end", "pick.0 0x40\n" + regs, {7, 2, 0, 0}},
      {"into the second pair", "pick.0 0x48\n" + regs, {0, 0, 7, 2}},
      {"last segment of list 3", "pick.6 0x20\n" + regs, {5, 0, 0, 0}},
      {"dx: left start minus right start", "dx.0 0x18\nstore 0", {0xFB}},
      {"dy: their lines", "dy.0 0x18\nstore 0", {2}},
      {"dx: a point less itself", "dx.0 0x00\nstore 0", {0}},
      {"height and width registers; others read 0", "ldr 4\nstore 0\nldr 5\nstore 1\nldr 10\nstore 2",
       {8, 8, 0}},
      {"unnamed registers are never written", "ldi 9\nstl 10\nstl 40\nldr 10\nstore 0\nldr 40\nstore 1",
       {0, 9}},
      {"profile at the index register", "ldi 3\nstl 31\nprof 0\nstore 0\nprof 2\nstore 1", {0, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(stored(c.body, ring(), c.result.size()), c.result);
  }
  // No segment of the class asked for: the run fails with its error bit.
  for (const auto& [body, bit] : {std::pair{"pick.1 0x80", kRuleErrSelect}, std::pair{"dx.1 0x80", kRuleErrDistance},
                                  std::pair{"bend.1 0x80 2", kRuleErrBend}, std::pair{"dent.1 0x80 2", kRuleErrDent}}) {
    SCOPED_TRACE(body);
    const Outcome r = run(program(body), ring());
    EXPECT_TRUE(r.out.failed);
    EXPECT_EQ(r.out.error, bit);
    EXPECT_EQ(r.ccb->state & kCcbRejected, kCcbRejected);
  }
}

TEST(RuleFamilies, BendDentAndArea) {
  struct Case {
    const char* what;
    std::string op;
    Bitmap b;
    uint8_t acc;
  };
  const Case cases[] = {
      // Ring, left side: d = 0 - (1 + 1) / 2 = -1.
      {"ring: within 2 of its chord", "bend.0 0x04", ring(), 1},
      {"ring: not bent in", "bend.0 0x08", ring(), 0},
      {"ring: not bent out", "bend.0 0x00", ring(), 0},
      // Chevron, left side (bent): d = 0 - (6 + 6) / 2 = -6.
      {"chevron: bent in", "bend.1 0x88", chevron(), 1},
      {"chevron: not within 2", "bend.1 0x84", chevron(), 0},
      // Left edges 2,2,1,0,0,1,2,2: walked over lines 0 .. 6, a dent of 2
      // down, 2 up with no flat step after it: z1 = 1, so B.
      {"dent 2 + 2, B 0", "dent.0 0x00", left_edges({2, 2, 1, 0, 0, 1, 2, 2}), 0},
      {"dent 2 + 2, B 1", "dent.0 0x04", left_edges({2, 2, 1, 0, 0, 1, 2, 2}), 1},
      // 3 down, 3 up: deep, 1 - B.
      {"dent 3 + 3", "dent.1 0x80", left_edges({3, 3, 2, 1, 0, 1, 2, 3, 3, 3}), 1},
      {"dent 3 + 3, B 1", "dent.1 0x84", left_edges({3, 3, 2, 1, 0, 1, 2, 3, 3, 3}), 0},
      // 1 down, 3 up after a flat bottom: one step of 1 and 4 in all: 1 - B.
      {"dent 1 + 3", "dent.0 0x00", left_edges({3, 3, 2, 2, 3, 4, 5, 5, 5}), 1},
      // A notch of 1 + 1 with a one-point bottom is passed over: B.
      {"small notch passed over", "dent.0 0x00", left_edges({1, 1, 0, 1, 1, 1, 1}), 0},
      {"small notch passed over, B 1", "dent.0 0x04", left_edges({1, 1, 0, 1, 1, 1, 1}), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(stored(c.op + " n\nn: store 0", c.b, 1)[0], c.acc);
  }
  // Area of the ring's left profile over lines 1 .. 6: S = 2, A = 6; on
  // the right side (sides 2 and 3 read the second pair): S = 40, A = 36.
  struct Area {
    const char* what;
    std::string op;
    uint8_t acc;
  };
  const Area areas[] = {
      {"S - A >= 0 fails", "area.0 0x00", 0},
      {"inverted", "area.2 0x00", 1},
      {"0 < A - S < 5 fails", "area.1 0x14", 0},
      {"A - S = 4 is not below 4", "area.1 0x10", 1},
      {"right side: S - A = 4 >= 4", "area.C 0x10", 1},
  };
  for (const Area& c : areas) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(stored("ldi 1\nstl 24\nstl 25\nldi 6\nstl 26\nstl 27\n" + c.op + " n\nn: store 0", ring(), 1)[0], c.acc);
  }
}

TEST(RuleFamilies, AccumulatorArithmetic) {
  struct Case {
    const char* what;
    std::string body;
    uint16_t acc;
  };
  // Register 32 (state byte 13) holds 5 in every case.
  const Case cases[] = {
      {"acc - R", "ldi 7\nsubr 32", 2},
      {"acc - I wraps", "ldi 3\nsubi 5", 0xFFFE},
      {"acc + R", "ldi 7\naddr 32", 12},
      {"acc + I", "ldi 7\naddi 200", 207},
      {"acc / R", "ldi 17\ndivr 32", 3},
      {"acc / I", "ldi 17\ndivi 4", 4},
      {"acc / a register holding 0 leaves acc", "ldi 17\ndivr 33", 17},
      {"acc / 0 leaves acc", "ldi 17\ndivi 0", 17},
      {"division is unsigned", "ldi 0\nsubi 2\ndivi 2", 0x7FFF},
      {"acc × R", "ldi 7\nmulr 32", 35},
      {"acc × I", "ldi 200\nmuli 200", 40000},
      {"high byte = R", "ldi 7\nhir 32", 0x0507},
      {"high byte = I", "ldi 7\nhii 0x12", 0x1207},
      {"low byte = R", "hii 0x12\nlor 32", 0x1205},
      {"low byte = I", "hii 0x12\nloi 0x34", 0x1234},
      {"acc = R", "hii 0x12\nldr 32", 5},
      {"acc = I", "hii 0x12\nldi 9", 9},
      {"R = high byte", "hii 0x12\nsth 34\nldr 34", 0x12},
      {"R = low byte", "ldi 0x34\nstl 34\nldi 0\nldr 34", 0x34},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> r =
        stored("ldi 5\nstl 32\n" + c.body + "\nstore 0\nsth 40\nldr 40\nstore 1", ring(), 2);
    EXPECT_EQ(r[0] | r[1] << 8, c.acc);
  }
}

TEST(RuleFamilies, JumpsOnTheAccumulator) {
  struct Case {
    const char* op;
    uint16_t acc;
    bool taken;
  };
  const Case cases[] = {
      {"jge", 0, true},      {"jge", 0x7FFF, true}, {"jge", 0x8000, false}, {"jlt", 0xFFFF, true},
      {"jlt", 1, false},     {"jz", 0, true},       {"jz", 0x0100, false},  {"jz", 0x0001, false},
      {"jnz", 0x0100, true}, {"jnz", 0, false},     {"jmp", 0x8000, true},
  };
  for (const Case& c : cases) {
    char body[128];
    std::snprintf(body, sizeof body, "hii %u\nloi %u\n%s yes\nleaf 2\nyes: leaf 3", c.acc >> 8, c.acc & 0xFF, c.op);
    const Outcome r = run(program(body), ring());
    EXPECT_EQ(decided_codes(*r.ccb), std::vector<uint8_t>{static_cast<uint8_t>(c.taken ? 0xF3 : 0xF2)})
        << c.op << " " << c.acc;
  }
}

TEST(RuleFamilies, CallsAndReturns) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<uint8_t> codes;
    uint16_t error;
  };
  const auto deep = [](int depth) {
    std::string s = "start s\norg 0x3000\ns: ldi " + std::to_string(depth) +
                    "\nstl 32\nr: ldr 32\njz bottom\nsubi 1\nstl 32\ncall r\nret\nbottom: leaf 3\n";
    return s + "row 3: 0xF3\n";
  };
  const Case cases[] = {
      {"direct call returns after its target word", program("call sub\nleaf 3\nsub: ret"), {0xF3}, 0},
      // Operand 4N (and 0x02 for a concluding call) names entry word N.
      {"indirect call, acc >= 0: the target is taken",
       "entry 5 sub\n" + program("ldi 0\nicall.0 0x14 yes\nleaf 2\nyes: leaf 3\nsub: ret"), {0xF3}, 0},
      {"indirect call, acc < 0: on after the target word",
       "entry 5 sub\n" + program("icall.0 0x14 yes\nleaf 4\nyes: leaf 3\nsub: ldi 0\nsubi 1\nret"), {0xF4}, 0},
      {"indirect call concluding with its leaf row",
       "entry 5 sub\n" + program("icall.0 0x16 3\nleaf 2\nsub: ret"), {0xF3}, 0},
      {"a slot of 0 fails", program("icall.0 0x14 yes\nyes: leaf 3"), {}, kRuleErrIndirect},
      {"a slot whose high byte is 0 fails", "entry 5 0x40\n" + program("icall.0 0x14 yes\nyes: leaf 3"), {},
       kRuleErrIndirect},
      {"63 calls deep", deep(63), {0xF3}, 0},
      {"a call with 63 positions on the stack", deep(64), {}, kRuleErrStackFull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome r = run(c.text, ring());
    EXPECT_EQ(decided_codes(*r.ccb), c.codes);
    EXPECT_EQ(r.out.error, c.error);
    EXPECT_EQ((r.ccb->state & kCcbRejected) != 0, c.codes.empty());
  }
}

TEST(RuleFamilies, LeafFlagsAndStore) {
  // Opcode 0x08 keeps only the first code in the slots; every allowed
  // code of the row is still decided.
  const Outcome r = run(program("ldi 0x55\nstore 0x20\nleaf.E 6") + "row 6: 0xF1 0xF2 0xF3\n", ring());
  EXPECT_EQ(r.out.slots[0], 0xF1);
  EXPECT_EQ(r.out.slots[1], 127);
  EXPECT_EQ(r.out.status & 0xC0, 0xC0);
  EXPECT_EQ(decided_codes(*r.ccb), (std::vector<uint8_t>{0xF1, 0xF2, 0xF3}));
  EXPECT_EQ(r.out.result[0x20], 0x55);
}

}  // namespace
