// The rule-program interpreter for handwritten ANK (internal): runs the
// decision tree of the A1 member on one character and reads the candidate
// codes from the leaf row of the A2 member where the run concludes.
//
// Index
//   entry        elmanks, elmanks_on, elmanks_run, rule_member
//   state        RuleState (the low state bytes that registers 19 and up name)
//   measures     RuleSegment, the segment classes, RuleEvent, the event kinds,
//                the stroke statistics, RuleAnalysis, rule_analyse
//   status       kRuleBadHeight, kRuleBadWidth, the error bits
//
// A program is a sequence of big-endian 16-bit words: word 0 holds the word
// index where the run starts, words 1 and on the entry table of indirect
// calls, and the tree lies at word 0x3000 or beyond, where leaves conclude.
// An instruction is {opcode, operand}; branches, leaves and stores carry one
// more word. The leaf table holds rows of 8 one-byte codes (0 and 127 name
// no code), row n at byte 8n.
//
// Every fetch is checked against its member: a run that leaves its program
// or leaf table, or runs more than kRuleBudget instructions, fails as a
// failed analysis does (the character rejected, answer 0).
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "Moji_Recog/src/fldfmt.h"

namespace glyphcore {

// Answers of elmanks for a box it refuses.
inline constexpr uint32_t kRuleBadHeight = 0xB0005001;
inline constexpr uint32_t kRuleBadWidth = 0xB0005002;
inline constexpr int kLogElmanks = 0x8831;

// Error bits of a run (its error word): one per analysis that failed, and
// the two call faults.
inline constexpr uint16_t kRuleErrSegments = 0x0001;
inline constexpr uint16_t kRuleErrStrokes = 0x0002;  // never raised: events beyond 16 are dropped
inline constexpr uint16_t kRuleErrLinks = 0x0004;    // never raised: strokes link by overlap
inline constexpr uint16_t kRuleErrBend = 0x0008;
inline constexpr uint16_t kRuleErrDent = 0x0010;
inline constexpr uint16_t kRuleErrDistance = 0x0020;
inline constexpr uint16_t kRuleErrSelect = 0x0040;
inline constexpr uint16_t kRuleErrRuns = 0x0080;
inline constexpr uint16_t kRuleErrStackFull = 0x0100;
inline constexpr uint16_t kRuleErrIndirect = 0x8888;
// Status flags (state byte 0).
inline constexpr uint8_t kRuleStatusFailed = 0x10;

// Budget of one run; far above any real program, it stops a jump to itself.
inline constexpr uint32_t kRuleBudget = 1000000;
// Leaves lie at these word indexes.
inline constexpr uint32_t kRuleLeafFirst = 0x3000;
inline constexpr uint32_t kRuleLeafLast = 0x1FFFF;
inline constexpr int kRuleStackDepth = 64;

// ---------------------------------------------------------------------------
// The low state bytes. Register r (19 to 255) is byte r - 19; register 4 is
// the box height and 5 its width; every other register reads 0 and is never
// written.
// ---------------------------------------------------------------------------
enum RuleStateByte : uint8_t {
  kStStatus = 0,      // status flags (0x80, 0x40 from leaves; 0x10 failed)
  kStOpcode = 1,      // the current instruction
  kStOperand = 2,
  kStMode = 3,        // conclusion mode (0x1F)
  kStSecondTry = 4,   // second-try flag (never acted on in mode 0x1F)
  kStPairA1 = 5,      // first selected point, first coordinate
  kStPairB1 = 6,      // second selected point, first coordinate
  kStPairA2 = 7,      // first selected point, second coordinate
  kStPairB2 = 8,      // second selected point, second coordinate
  kStCode0 = 9,       // the three code slots
  kStCode1 = 10,
  kStCode2 = 11,
  kStProfileIndex = 12,
  kStFree = 13,       // 13 .. 236: free for the program
};
inline constexpr size_t kRuleStateBytes = 237;
static_assert(kRuleStateBytes + 19 == 256, "every register from 19 to 255 is a state byte");

// ---------------------------------------------------------------------------
// Measures. Lines are counted inside the box from 0; positions too.
//
// Profiles: per line, the first black position seen from one side.
//   0 from the left, per row (its x)      3 from the right, per row (its x)
//   1 from the top, per column (its y)    2 from the bottom, per column (its y)
// A line without black holds the far side (0: width - 1; 3: 0; 1: height -
// 1; 2: 0).
//
// Segments: stretches of a profile over which it moves by at most 2 pixels
// from line to line. List side + 4 × pass: pass 0 keeps whole smooth
// stretches, pass 1 also cuts them where the profile turns back. A stretch
// whose span (end - start lines) is below 2, or whose change of value is at
// most 7, above its span and with the span below 10 together, is not
// recorded; at most 8 per list, the first ones kept. A segment's points are
// (line, value) on profiles 0 and 1 and (value, line) on 2 and 3, so that
// the bend and dent tests read lines from the first coordinate on 0 and 1
// and from the second on 2 and 3.
// ---------------------------------------------------------------------------
enum RuleSegmentClass : uint8_t {
  kSegSteady = 0,   // the value moves by at most a quarter of the span
  kSegRising = 1,   // it grows from start to end
  kSegFalling = 2,  // it shrinks from start to end
  kSegBent = 3,     // it goes both ways: its range exceeds its change by more than 2
};
// Segment flags (byte 5).
inline constexpr uint8_t kSegFromFirstLine = 0x01;  // starts at the first line with black
inline constexpr uint8_t kSegToLastLine = 0x02;     // ends at the last line with black
struct RuleSegment {  // 16 bytes
  uint8_t start[2];
  uint8_t end[2];
  uint8_t klass;      // a RuleSegmentClass
  uint8_t flags;
  uint8_t low, high;  // the least and greatest value over the stretch
  uint8_t spare[8];
};
static_assert(sizeof(RuleSegment) == 16);
inline constexpr int kRuleSegLists = 8;
inline constexpr int kRuleSegPerList = 8;

// Stroke events: the black runs of each line (rows top to bottom for
// direction 0, columns left to right for 1) matched with the runs of the
// line before, 8-connected.
enum RuleEventKind : uint8_t {
  kEvStart = 0,  // a run touching no run of the line before
  kEvEnd = 1,    // a run of the line before touching no run (the last line's runs all end)
  kEvJoin = 2,   // a run touching two or more runs of the line before
  kEvSplit = 3,  // a run of the line before touching two or more runs
};
struct RuleEvent {
  uint8_t kind;
  uint8_t line;
  uint8_t position;  // the first pixel of the run concerned
};
inline constexpr int kRuleEventsPerDir = 16;
// Stroke statistics S[0 .. 13] (instruction family 0x3_):
//   S[d]        starts in direction d          S[d + 3]    splits
//   S[6 + 4d]   ends                           S[7 + 4d]   joins
//   S[8 + 4d]   joins after a split (closed loops met along d)
//   S[9 + 4d]   starts after the first one (strokes that begin inside)
//   S[2] = min(S[3], S[4]),  S[5] = S[6] + S[10].
inline constexpr int kRuleStrokeStats = 14;

// The analysis of one character, built when an instruction first needs it.
struct RuleAnalysis {
  int width = 0, height = 0;
  uint8_t runs_row[48][10];  // colour-change positions of each row
  uint8_t runs_row_n[48];
  uint8_t runs_col[48][10];
  uint8_t runs_col_n[48];
  int16_t profile[4][128];
  int lines[4];              // rows or columns of each profile
  RuleSegment seg[kRuleSegLists][kRuleSegPerList];
  uint8_t seg_n[kRuleSegLists];
  RuleEvent events[2][kRuleEventsPerDir];
  uint8_t events_n[2];
};

// Builds the analysis of the box (x0, y0, width, height) of a word-order
// image. 0, or the error bit of the analysis that failed (kRuleErrRuns for
// more than 8 lines in a row with more than 10 colour changes,
// kRuleErrSegments for a box without black).
uint16_t rule_analyse(const uint8_t* image, size_t row_bytes, int x0, int y0, int width, int height,
                      RuleAnalysis* out);
// The stroke statistics of an analysis.
void rule_stroke_stats(const RuleAnalysis& a, uint16_t (&s)[kRuleStrokeStats]);

// ---------------------------------------------------------------------------
// The run's outcome (for tests and the pair rules).
// ---------------------------------------------------------------------------
struct RuleOutcome {
  bool failed = false;
  uint16_t error = 0;
  uint32_t concluded_at = 0;  // word index of the concluding instruction
  uint32_t leaf_row = 0;
  uint8_t slots[3] = {127, 127, 127};
  uint8_t status = 0;
  uint32_t steps = 0;
  uint8_t result[256] = {};
};

// Runs `program` on the character of `ccb` (its box and prepared image)
// and fills `ccb` as elmanks does; `outcome` (optional) receives the run.
// The CCB's box must already have passed elmanks's checks.
uint32_t elmanks_run(CCB* ccb, std::span<const uint8_t> program, std::span<const uint8_t> leaves,
                     RuleOutcome* outcome = nullptr);

// The payload of the context's member of `slot` when `p` is it; empty
// otherwise (no context, another block, a slot without a member).
std::span<const uint8_t> rule_member(const CCB& ccb, const uint8_t* p, int slot);

// elmanks over a program and leaf table given with their sizes (the pair
// rules run their program area through it).
uint32_t elmanks_on(CCB* ccb, std::span<const uint8_t> program, std::span<const uint8_t> leaves);

// Interprets the rule program `a1` with the leaf table `a2` on `ccb`: 0, or
// kRuleBadHeight / kRuleBadWidth (recorded under 0x8831, +0 bit 0x2000) for
// a box whose height or width, read as a signed byte, is outside 1 .. 48.
// The members' sizes are taken from the CCB's context; a member that is not
// the context's is not run (rejected). `second` is not used.
uint32_t elmanks(CCB* ccb, const uint8_t* a1, const uint8_t* a2, CCB* second);

}  // namespace glyphcore
