// The ANK after-processing on handwritten fields whose CCBs the tests build:
// one row per rule, each with only its own rule switched on.
#include "Moji_Recog/src/recog/recanks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Moji_Recog/src/ctl/params.h"

namespace {

using namespace glyphcore;

// A position: its first three candidates (0 for none) and its reject state.
struct Pos {
  std::vector<uint8_t> codes;
  bool rejected = false;
};

// Builds one field of handwritten-ANK CCBs. Each CCB is zeroed first so untouched bytes compare
// equal later. Each position is decided, with its candidates scored 10, 20, 30 by rank, so a code
// that moves can be told apart from its score.
std::vector<CCB> field_of(const std::vector<Pos>& positions) {
  std::vector<CCB> ccbs(positions.size());
  for (size_t i = 0; i < positions.size(); ++i) {
    CCB& c = ccbs[i];
    std::memset(&c, 0, sizeof c);
    c.kind = 0xA0;
    c.state = kCcbDecided | (positions[i].rejected ? kCcbRejected : 0);
    c.decided_count = static_cast<uint16_t>(positions[i].codes.size());
    for (size_t k = 0; k < positions[i].codes.size(); ++k)
      c.decided[k] = {positions[i].codes[k], static_cast<uint16_t>(10 * (k + 1))};
  }
  // Only the final CCB carries the end-of-field flag.
  ccbs.back().state |= kCcbLastOfField;
  return ccbs;
}

// The rule switches for the scope.
struct Switches {
  // The global is read at construction and written back on destruction, so each case's rule bits
  // last only for its scope.
  uint32_t saved = rec_chngflg;
  explicit Switches(uint32_t v) { rec_chngflg = v; }
  ~Switches() { rec_chngflg = saved; }
};

struct Case {
  const char* what;
  uint32_t flags;
  std::vector<Pos> field;
  size_t changed;     // the position that changes (npos: none)
  uint8_t new_first;  // its first code afterwards
};

// No index equals this, so every position of such a case must come out byte for byte as it went
// in.
constexpr size_t kNone = static_cast<size_t>(-1);

TEST(RecanksAf, RulesBringTheMeantClassForward) {
  // Bit n of the flags switches rule n on. Bit 31 makes rejected positions and their neighbours be
  // skipped. In the first case, rule 0 sees kana 0x9D followed by a position whose candidates are
  // 0xF0 and 0xBF, and brings 0xBF forward.
  const Case cases[] = {
      {"semi-voiced kana, then 0 read for its mark", 1u << 0, {{{0x9D}}, {{0xF0, 0xBF}}}, 1, 0xBF},
      {"a mark after a letter is 0", 1u << 0, {{{0xC1}}, {{0xBF, 0xC2, 0xF0}}}, 1, 0xF0},
      {"a mark after a kana taking it stays", 1u << 0, {{{0x9E}}, {{0xBF, 0xF0}}}, kNone, 0},
      {"digit, hyphen, then a digit look-alike", 1u << 1, {{{0xF2}}, {{0x60}}, {{0x9A, 0xC1, 0xF1}}}, 2, 0xF1},
      {"digit, hyphen, then a letter not listed", 1u << 1, {{{0xF2}}, {{0x60}}, {{0xC1, 0xF1}}}, kNone, 0},
      {"last position after two digits", 1u << 2, {{{0xF1}}, {{0xF2}}, {{0x92, 0xF4}}}, 2, 0xF4},
      {"not the last position", 1u << 2, {{{0xF1}}, {{0xF2}}, {{0x92, 0xF4}}, {{0xF5}}}, kNone, 0},
      {"kana between letters", 1u << 3, {{{0xC1}}, {{0xBB, 0xF0}}, {{0xC2}}}, 1, 0xF0},
      {"kana between letter and hyphen", 1u << 3, {{{0xC1}}, {{0xBB, 0xF0}}, {{0x60}}}, kNone, 0},
      {"0x9A is never read as 1", 1u << 3, {{{0xC1}}, {{0x9A, 0xF1}}, {{0xC2}}}, kNone, 0},
      {"letter between kana", 1u << 4, {{{0x81}}, {{0xC1, 0xF1, 0x82}}, {{0x83}}}, 1, 0x82},
      {"marks swapped first after a plain kana", 1u << 4, {{{0x81}}, {{0xC1, 0xBF, 0xBE}}, {{0x83}}}, 1,
       0xBE},
      {"hyphen between kana stays", 1u << 4, {{{0x81}}, {{0x60, 0x82}}, {{0x83}}}, kNone, 0},
      {"digit inside kana", 1u << 5, {{{0x81}}, {{0x82}}, {{0xF4, 0x85}}, {{0x83}}, {{0x84}}}, 2, 0x85},
      {"digit inside kana, kept pair", 1u << 5, {{{0x81}}, {{0x86}}, {{0xF4, 0x82}}, {{0x83}}, {{0x84}}},
       kNone, 0},
      {"before a known sequence", 1u << 6,
       {{{0xC1}}, {{0xBB, 0xF0}}, {{0x92}}, {{0xAC}}, {{0x83}}, {{0xA7}}}, 1, 0xF0},
      {"rejected position skipped", 0x80000000u | (1u << 3),
       {{{0xC1}}, {{0xBB, 0xF0}, true}, {{0xC2}}}, kNone, 0},
      {"rejected neighbour skipped", 0x80000000u | (1u << 3),
       {{{0xC1}, true}, {{0xBB, 0xF0}}, {{0xC2}}}, kNone, 0},
      {"rejected position taken without bit 31", 1u << 3, {{{0xC1}}, {{0xBB, 0xF0}, true}, {{0xC2}}}, 1,
       0xF0},
      {"all rules off", 0, {{{0x9D}}, {{0xF0, 0xBF}}}, kNone, 0},
      {"one position", 0x8000007F, {{{0xBF, 0xF0}}}, kNone, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Switches on(c.flags);
    std::vector<CCB> ccbs = field_of(c.field);
    const std::vector<CCB> before = ccbs;
    EXPECT_EQ(recanks_af(ccbs.data()), 0u);
    for (size_t i = 0; i < ccbs.size(); ++i) {
      SCOPED_TRACE(i);
      if (i != c.changed) {
        // Positions that a rule leaves alone are compared whole, so any write to them fails the
        // case.
        EXPECT_EQ(std::memcmp(&ccbs[i], &before[i], sizeof(CCB)), 0);
        continue;
      }
      const CCB& a = ccbs[i];
      // At the changed position only the codes move. The score at rank 0 stays 10, mode bit 0x0400
      // and cut_work1 bit 0x0100 mark the change, the reject bit is cleared even where it was set,
      // and rule_bytes[3] keeps the old first code.
      EXPECT_EQ(a.decided[0].code, c.new_first);
      EXPECT_EQ(a.decided[0].score, 10) << "scores stay in place";
      EXPECT_NE(a.mode & 0x0400, 0);
      EXPECT_NE(a.cut_work1 & 0x0100, 0);
      EXPECT_EQ(a.state & kCcbRejected, 0);
      EXPECT_EQ(a.rule_bytes[3], before[i].decided[0].code);
      // The codes are a permutation of the ones before.
      std::vector<uint16_t> x, y;
      // Sorting both code lists shows that nothing was added or lost, whatever the new order.
      for (int k = 0; k < a.decided_count; ++k) x.push_back(a.decided[k].code), y.push_back(before[i].decided[k].code);
      std::sort(x.begin(), x.end());
      std::sort(y.begin(), y.end());
      EXPECT_EQ(x, y);
    }
  }
}

// The rule-4 swap of the marks comes before the promotion: the voiced mark
// ends first, the letter second, the semi-voiced mark third.
TEST(RecanksAf, MarkSwapThenPromotion) {
  // Starting from 0xC1, 0xBF, 0xBE, swapping the two marks gives 0xC1, 0xBE, 0xBF; bringing 0xBE
  // forward then gives 0xBE, 0xC1, 0xBF.
  Switches on(1u << 4);
  std::vector<CCB> ccbs = field_of({{{0x81}}, {{0xC1, 0xBF, 0xBE}}, {{0x83}}});
  recanks_af(ccbs.data());
  EXPECT_EQ(ccbs[1].decided[0].code, 0xBE);
  EXPECT_EQ(ccbs[1].decided[1].code, 0xC1);
  EXPECT_EQ(ccbs[1].decided[2].code, 0xBF);
}

}  // namespace
