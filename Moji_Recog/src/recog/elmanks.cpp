// The rule-program interpreter for handwritten ANK.
//
// Index
//   analysis     line_runs, make_profiles, make_segments, make_events,
//                rule_analyse, rule_stroke_stats
//   machine      Machine: fetches, registers, selection, the measuring
//                families, arithmetic, calls, conclusion
//   entry        elmanks_run, elmanks
//
// The machine lives on the stack of one call; each analysis is built once
// per run, when an instruction first needs it, and the counts drawn from
// it once more after each rebuild.
#include "Moji_Recog/src/recog/elmanks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "platform/bitimage.h"

namespace glyphcore {
namespace {

// Interprets a rule program of 16-bit instruction words over a character's bitmap and turns the
// leaf row it ends on into decided candidates. rule_analyse builds the colour changes of every row
// and column, the four outline profiles taken from them, segments cut from those profiles, and the
// start, end, join and split events of black runs. Machine starts at the word index held in word 0
// and keeps an accumulator, a state block that registers 19 and up address, a call stack and
// lazily built counts. Its measuring instructions select segments, set the accumulator and branch.
// elmanks_on screens the CCB and its box, then elmanks_run runs the machine under a step budget
// and keeps the allowed codes of the final leaf row.
constexpr int kMaxChanges = 10;
constexpr int kMaxBusyLines = 8;
constexpr int kImageBytes = 512;

// ---------------------------------------------------------------------------
// Analysis
// ---------------------------------------------------------------------------
struct Pixels {
  const uint8_t* bits;
  size_t stride;
  int x0, y0;
  // Coordinates are relative to the box; x0 and y0 move them into the image.
  bool at(int x, int y) const { return plat::bits::get_w(bits, stride, x0 + x, y0 + y); }
};

// The colour changes of one line (the first kMaxChanges); answers the
// number of changes seen in all.
int line_runs(const Pixels& px, bool rows, int line, int length, uint8_t (&out)[kMaxChanges],
              uint8_t* kept) {
  int n = 0, seen = 0;
  bool prev = false;
  // Running one past the end reads white there, so a run touching the last pixel still gets its
  // closing change. E.g. pixels 0 1 1 0 1 give changes 1, 3, 4, 5: even entries start runs, odd
  // ones end them (exclusive), and the answer is 4.
  for (int i = 0; i <= length; ++i) {
    const bool black = i < length && (rows ? px.at(i, line) : px.at(line, i));
    if (black != prev) {
      // Only the first 10 changes are kept, but `seen` still counts the rest so make_runs can spot
      // busy lines.
      if (n < kMaxChanges) out[n++] = static_cast<uint8_t>(i);
      ++seen;
      prev = black;
    }
  }
  *kept = static_cast<uint8_t>(n);
  return seen;
}

// Runs of every row and column; kRuleErrRuns for more than 8 lines in a
// row with more than 10 changes.
uint16_t make_runs(const Pixels& px, RuleAnalysis& a) {
  int busy = 0;
  for (int y = 0; y < a.height; ++y) {
    // `busy` counts consecutive lines with more than 10 changes and resets on a quieter line. Nine
    // such lines in a row fail; the same number scattered does not.
    busy = line_runs(px, true, y, a.width, a.runs_row[y], &a.runs_row_n[y]) > kMaxChanges ? busy + 1 : 0;
    if (busy > kMaxBusyLines) return kRuleErrRuns;
  }
  busy = 0;
  for (int x = 0; x < a.width; ++x) {
    busy = line_runs(px, false, x, a.height, a.runs_col[x], &a.runs_col_n[x]) > kMaxChanges ? busy + 1 : 0;
    if (busy > kMaxBusyLines) return kRuleErrRuns;
  }
  return 0;
}

// Side 0 is the first black x of each row and side 3 the last; side 1 is the first black y of each
// column and side 2 the last. `lines` gives each side's number of lines.
void make_profiles(const RuleAnalysis& in, RuleAnalysis& a) {
  a.lines[0] = a.lines[3] = a.height;
  a.lines[1] = a.lines[2] = a.width;
  for (int y = 0; y < a.height; ++y) {
    const int n = in.runs_row_n[y];
    // A blank row reads width - 1 from the left and 0 from the right; blank columns do the same
    // with the height.
    a.profile[0][y] = static_cast<int16_t>(n > 0 ? in.runs_row[y][0] : a.width - 1);
    // The kept change list always has an even length and ends on a closing change, so the last
    // black pixel is one before it: changes 1, 3, 4, 5 give 4.
    a.profile[3][y] = static_cast<int16_t>(n > 0 ? in.runs_row[y][n - 1] - (n % 2 == 0 ? 1 : 0) : 0);
  }
  for (int x = 0; x < a.width; ++x) {
    const int n = in.runs_col_n[x];
    a.profile[1][x] = static_cast<int16_t>(n > 0 ? in.runs_col[x][0] : a.height - 1);
    a.profile[2][x] = static_cast<int16_t>(n > 0 ? in.runs_col[x][n - 1] - (n % 2 == 0 ? 1 : 0) : 0);
  }
}

bool line_has_black(const RuleAnalysis& a, int side, int line) {
  // Sides 0 and 3 run along rows, sides 1 and 2 along columns.
  return (side == 0 || side == 3 ? a.runs_row_n[line] : a.runs_col_n[line]) > 0;
}

void record_segment(RuleAnalysis& a, int list, int side, int s, int e, int first, int last) {
  const int16_t* v = a.profile[side];
  const int span = e - s;
  const int change = std::abs(v[e] - v[s]);
  // Drops segments of fewer than 2 lines and short steep ones. Span 2 with change 5 is dropped (5
  // <= 7, 5 > 2, 7 < 10); span 6 with change 5 is kept.
  if (span < 2 || (change <= 7 && change > span && change + span < 10)) return;
  // A list holds at most kRuleSegPerList segments; later ones are lost.
  if (a.seg_n[list] >= kRuleSegPerList) return;
  RuleSegment& g = a.seg[list][a.seg_n[list]++];
  std::memset(&g, 0, sizeof g);
  int lo = v[s], hi = v[s];
  for (int i = s; i <= e; ++i) lo = std::min<int>(lo, v[i]), hi = std::max<int>(hi, v[i]);
  // Points of sides 0 and 1 are stored as (line, value), those of sides 2 and 3 as (value, line);
  // line_of and value_of undo this.
  const bool lines_first = side == 0 || side == 1;
  auto put = [&](uint8_t (&p)[2], int line) {
    p[lines_first ? 0 : 1] = static_cast<uint8_t>(line);
    p[lines_first ? 1 : 0] = static_cast<uint8_t>(v[line]);
  };
  put(g.start, s);
  put(g.end, e);
  const int delta = v[e] - v[s];
  // Bent when the values stray more than 2 beyond the end-to-end change. Steady when the change is
  // at most a quarter of the span (span 8, delta 2). Otherwise rising or falling by the sign of
  // the change.
  if (hi - lo > change + 2) g.klass = kSegBent;
  else if (std::abs(delta) * 4 <= span) g.klass = kSegSteady;
  else g.klass = delta > 0 ? kSegRising : kSegFalling;
  // first and last are the outermost lines of this side that hold black.
  g.flags = static_cast<uint8_t>((s == first ? kSegFromFirstLine : 0) | (e == last ? kSegToLastLine : 0));
  g.low = static_cast<uint8_t>(lo);
  g.high = static_cast<uint8_t>(hi);
}

void make_segments(RuleAnalysis& a) {
  for (int side = 0; side < 4; ++side) {
    const int n = a.lines[side];
    int first = -1, last = -1;
    for (int i = 0; i < n; ++i)
      if (line_has_black(a, side, i)) last = i, first = first < 0 ? i : first;
    const int16_t* v = a.profile[side];
    // Pass 0 fills lists 0-3 and cuts only at blank lines and at steps above 2. Pass 1 fills lists
    // 4-7 and also cuts where the profile turns: steps +1, 0, -1 make one pass-0 segment but two
    // in pass 1.
    for (int pass = 0; pass < 2; ++pass) {
      const int list = side + 4 * pass;
      int s = -1, dir = 0;
      // Running to i == n closes a segment that reaches the last line.
      for (int i = 0; i <= n; ++i) {
        const bool black = i < n && line_has_black(a, side, i);
        bool cut = !black;
        if (black && s >= 0) {
          const int d = v[i] - v[i - 1];
          if (std::abs(d) > 2) cut = true;
          else if (pass == 1 && d != 0 && dir != 0 && (d > 0) != (dir > 0)) cut = true;
          if (!cut && d != 0) dir = d;
        }
        if (cut && s >= 0) {
          record_segment(a, list, side, s, i - 1, first, last);
          s = -1;
        }
        // A cut on a black line starts the next segment at that same line.
        if (black && s < 0) s = i, dir = 0;
      }
    }
  }
}

// The runs of line `i` of direction d as [begin, end) pairs.
int black_runs(const RuleAnalysis& a, int d, int i, uint8_t (&b)[5], uint8_t (&e)[5], int length) {
  // Pairs even and odd changes into at most five runs; an unpaired last start would end at
  // `length`.
  const uint8_t* ch = d == 0 ? a.runs_row[i] : a.runs_col[i];
  const int n = d == 0 ? a.runs_row_n[i] : a.runs_col_n[i];
  int k = 0;
  for (int j = 0; j < n && k < 5; j += 2, ++k) {
    b[k] = ch[j];
    e[k] = j + 1 < n ? ch[j + 1] : static_cast<uint8_t>(length);
  }
  return k;
}

void make_events(RuleAnalysis& a) {
  for (int d = 0; d < 2; ++d) {
    const int lines = d == 0 ? a.height : a.width;
    const int length = d == 0 ? a.width : a.height;
    a.events_n[d] = 0;
    auto add = [&](uint8_t kind, int line, int pos) {
      if (a.events_n[d] < kRuleEventsPerDir)
        a.events[d][a.events_n[d]++] = {kind, static_cast<uint8_t>(line), static_cast<uint8_t>(pos)};
    };
    uint8_t pb[5], pe[5], cb[5], ce[5];
    int pn = 0;
    // An extra pass with no runs at i == lines ends every run of the last line.
    for (int i = 0; i <= lines; ++i) {
      const int cn = i < lines ? black_runs(a, d, i, cb, ce, length) : 0;
      // 8-connected: runs touch when they overlap or meet at a corner.
      auto touch = [&](int p, int c) { return cb[c] <= pe[p] && pb[p] <= ce[c]; };
      for (int c = 0; c < cn; ++c) {
        int n = 0;
        for (int p = 0; p < pn; ++p) n += touch(p, c) ? 1 : 0;
        // A run touching no run of the previous line starts a stroke, and one touching two or more
        // joins them. A previous run touching no current run ended at line i - 1, and one touching
        // two or more splits.
        if (n == 0) add(kEvStart, i, cb[c]);
        else if (n >= 2) add(kEvJoin, i, cb[c]);
      }
      for (int p = 0; p < pn; ++p) {
        int n = 0;
        for (int c = 0; c < cn; ++c) n += touch(p, c) ? 1 : 0;
        if (n == 0) add(kEvEnd, i - 1, pb[p]);
        else if (n >= 2) add(kEvSplit, i - 1, pb[p]);
      }
      std::memcpy(pb, cb, sizeof pb);
      std::memcpy(pe, ce, sizeof pe);
      pn = cn;
    }
  }
}

}  // namespace

// Builds the analysis of the width x height box at (x0, y0) into `out`, resetting it first.
// Answers 0, kRuleErrRuns for busy lines, or kRuleErrSegments when no row has black. Segments and
// events are built only after both checks pass.
uint16_t rule_analyse(const uint8_t* image, size_t row_bytes, int x0, int y0, int width, int height,
                      RuleAnalysis* out) {
  RuleAnalysis& a = *out;
  a = RuleAnalysis{};
  a.width = width;
  a.height = height;
  const Pixels px{image, row_bytes, x0, y0};
  if (const uint16_t e = make_runs(px, a); e != 0) return e;
  // The profiles read the runs just written into the same analysis.
  make_profiles(a, a);
  bool any = false;
  for (int y = 0; y < height; ++y) any = any || a.runs_row_n[y] > 0;
  if (!any) return kRuleErrSegments;
  make_segments(a);
  make_events(a);
  return 0;
}

// Counts the events of each direction d (0 rows, 1 columns). s[d] is starts, s[d+3] splits,
// s[6+4d] ends, s[7+4d] joins, s[8+4d] joins listed after a split, and s[9+4d] starts after the
// first. Then s[2] takes the smaller split count and s[5] the ends of both directions.
void rule_stroke_stats(const RuleAnalysis& a, uint16_t (&s)[kRuleStrokeStats]) {
  std::memset(s, 0, sizeof s);
  for (int d = 0; d < 2; ++d) {
    bool split_seen = false;
    int starts = 0;
    for (int k = 0; k < a.events_n[d]; ++k) {
      const RuleEvent& e = a.events[d][k];
      switch (e.kind) {
        case kEvStart:
          ++s[d];
          if (starts++ > 0) ++s[9 + 4 * d];
          break;
        case kEvEnd: ++s[6 + 4 * d]; break;
        case kEvJoin:
          ++s[7 + 4 * d];
          if (split_seen) ++s[8 + 4 * d];
          break;
        case kEvSplit:
          ++s[d + 3];
          split_seen = true;
          break;
        default: break;
      }
    }
  }
  s[2] = std::min(s[3], s[4]);
  s[5] = static_cast<uint16_t>(s[6] + s[10]);
}

namespace {

// ---------------------------------------------------------------------------
// The machine
// ---------------------------------------------------------------------------
struct Machine {
  std::span<const uint8_t> prog;
  std::span<const uint8_t> leaves;
  const uint8_t* image = nullptr;
  size_t row_bytes = 0;
  int x0 = 0, y0 = 0, width = 0, height = 0;

  // Accumulator. Bit 15 is read as the sign by branches 0xC1 and 0xC2 and by returns from indirect
  // calls.
  uint16_t acc = 0;
  // State block. Register r >= 19 is byte r - 19; the status, codes, point pairs and profile index
  // live here too.
  uint8_t st[kRuleStateBytes] = {};
  uint32_t stack[kRuleStackDepth] = {};
  // Return positions in bytes; bit 24 marks an indirect call.
  int depth = 0;
  uint32_t pc = 0;  // byte offset
  // The word index reported as concluded_at on a conclusion or a failure.
  uint32_t here = 0;  // word index of the current instruction
  bool done = false;
  RuleOutcome out;

  bool analysed = false;
  RuleAnalysis an;
  // Per-list class counts, short-segment counts and stroke statistics, each built once and dropped
  // by rebuild.
  bool hist_ready[kRuleSegLists] = {};
  uint8_t hist[kRuleSegLists][4] = {};
  bool shorts_ready[4] = {};
  uint8_t shorts[4] = {};
  bool stats_ready = false;
  uint16_t stats[kRuleStrokeStats] = {};

  // Fails the run: no codes, status flag 0x10.
  void fail(uint16_t error_bits = 0) {
    out.error |= error_bits;
    out.failed = true;
    st[kStStatus] |= kRuleStatusFailed;
    // 127 fills the three code slots, the same value the run starts with.
    out.slots[0] = out.slots[1] = out.slots[2] = 127;
    out.concluded_at = here;
    done = true;
  }

  // Reads the big-endian word at byte `byte`; false past the program's end.
  bool word_at(uint64_t byte, uint16_t* w) const {
    if (byte + 2 > prog.size()) return false;
    *w = static_cast<uint16_t>(prog[byte] << 8 | prog[byte + 1]);
    return true;
  }
  // The word after the current instruction; fails the run when outside.
  bool next_word(uint16_t* w) {
    if (word_at(static_cast<uint64_t>(pc) + 2, w)) return true;
    fail();
    return false;
  }

  int reg(uint8_t r) const {
    // Registers 4 and 5 read the box height and width, 19 and up read state bytes, and all others
    // read 0.
    if (r == 4) return height;
    if (r == 5) return width;
    return r >= 19 ? st[r - 19] : 0;
  }
  void set_reg(uint8_t r, uint8_t v) {
    // Only registers 19 and up can be written, so 4 and 5 stay read-only.
    if (r >= 19) st[r - 19] = v;
  }

  bool ensure_analysis() {
    if (analysed) return true;
    // Builds the analysis on first use. A failing build fails the run with its error bits and
    // leaves `analysed` false.
    if (const uint16_t e = rule_analyse(image, row_bytes, x0, y0, width, height, &an); e != 0) {
      fail(e);
      return false;
    }
    analysed = true;
    return true;
  }
  // The analysis depends only on the character box, which no instruction
  // changes, so a rebuild keeps it and only drops the counts drawn from it.
  // Recomputing it each time let a short loop of rebuilds run for seconds
  // inside the step budget.
  void rebuild() {
    std::memset(hist_ready, 0, sizeof hist_ready);
    std::memset(shorts_ready, 0, sizeof shorts_ready);
    stats_ready = false;
    ensure_analysis();
  }

  // Concludes with leaf row `row` (the codes of its first three places, or
  // only its first one).
  void conclude(uint32_t row, bool first_only) {
    out.concluded_at = here;
    out.leaf_row = row;
    done = true;
    const uint64_t at = static_cast<uint64_t>(row) * 8;
    if (at + 8 > leaves.size()) {  // a leaf outside the leaf area
      fail();
      return;
    }
    // With first_only, slots 1 and 2 are 127. The slots are mirrored into the state block's code
    // bytes.
    for (int i = 0; i < 3; ++i) out.slots[i] = first_only && i > 0 ? 127 : leaves[at + i];
    std::memcpy(st + kStCode0, out.slots, 3);
  }

  // A taken branch: jump to the target, or conclude with that leaf row
  // when the operand has bit 0x02.
  void take(uint8_t operand, uint16_t word) {
    // Operand bit 0x02 concludes with row `word`, and bit 0x01 then also sets the second-try flag.
    // Otherwise bit 0x01 is bit 16 of the target word index: word 0x0010 with bit 0x01 jumps to
    // word 0x10010, byte 0x20020.
    if ((operand & 0x02) != 0) {
      if ((operand & 0x01) != 0) st[kStSecondTry] = 1;
      conclude(word, false);
      return;
    }
    pc = (static_cast<uint32_t>(word) | (static_cast<uint32_t>(operand & 0x01) << 16)) * 2;
  }
  void branch(uint8_t operand, bool taken) {
    // Every branch carries its target in the next word. Not taken skips both words; taken goes
    // through take. A target word past the end fails the run even when the branch is not taken.
    uint16_t w = 0;
    if (!next_word(&w)) return;
    if (taken) take(operand, w);
    else pc += 4;
  }
  // Threshold test and branch of the counting families.
  void threshold(uint8_t operand, int v) {
    // t is operand bits 4-6. A count below t gives 0 and any other count v gives v + 1, so a pass
    // is nonzero even for 0 with t = 0; bit 0x80 turns the result into 1 or 0. E.g. t = 2, v = 3
    // gives acc 4 and the branch is taken; with 0x80, acc 0 and not taken.
    const int t = (operand >> 4) & 7;
    int a = v < t ? 0 : v + 1;
    if ((operand & 0x80) != 0) a = a == 0 ? 1 : 0;
    acc = static_cast<uint16_t>(a);
    branch(operand, a != 0);
  }

  // Selects a segment end point: list, class, order (0 first, 1 second, 2
  // last), end or start; stores it into pair 1 or 2.
  const RuleSegment* select(int list, int klass, int order) {
    // Collects the segments of `list` whose class (low 2 bits) equals `klass`, with order 2
    // picking the last. Null when too few match or the order is 3. Also null, with the run failed,
    // when the analysis cannot be built; callers tell the two apart by `done`.
    if (!ensure_analysis()) return nullptr;
    const RuleSegment* found[kRuleSegPerList];
    int n = 0;
    for (int i = 0; i < an.seg_n[list]; ++i)
      if ((an.seg[list][i].klass & 3) == klass) found[n++] = &an.seg[list][i];
    const int want = order == 2 ? n - 1 : order;
    if (order > 2 || want < 0 || want >= n) return nullptr;
    return found[want];
  }
  void store_pair(int pair, const uint8_t (&p)[2]) {
    st[pair == 0 ? kStPairA1 : kStPairB1] = p[0];
    st[pair == 0 ? kStPairA2 : kStPairB2] = p[1];
  }

  int profile_at(int side, int line) const {
    return line >= 0 && line < an.lines[side] ? an.profile[side][line] : 0;
  }
  static int line_of(int side, const uint8_t (&p)[2]) { return side == 0 || side == 1 ? p[0] : p[1]; }
  static int value_of(int side, const uint8_t (&p)[2]) { return side == 0 || side == 1 ? p[1] : p[0]; }

  // 0xA_: select and store an end point.
  void op_select(uint8_t op, uint8_t operand) {
    // The list is op bits 1-3, the class op bit 0 then operand bit 7, the order operand bits 4-5.
    // Operand 0x40 takes the end point, and 0x08 stores into pair B.
    const int list = (op >> 1) & 7;
    const int klass = (op & 1) * 2 + (operand >> 7);
    const RuleSegment* g = select(list, klass, (operand >> 4) & 3);
    if (done) return;
    if (g == nullptr) return fail(kRuleErrSelect);
    store_pair((operand & 0x08) != 0 ? 1 : 0, (operand & 0x40) != 0 ? g->end : g->start);
    pc += 2;
  }

  // 0x4_, 0x5_: difference of two selected points.
  void op_distance(uint8_t op, uint8_t operand) {
    // The first segment is chosen from op as in op_select, always at order 0. The second comes
    // from v = operand >> 2: its list is v bits 1-3 and its class v bit 0 then v bit 4.
    const RuleSegment* g1 = select((op >> 1) & 7, (op & 1) * 2 + (operand >> 7), 0);
    if (done) return;
    const uint8_t v = static_cast<uint8_t>(operand >> 2);
    const RuleSegment* g2 = g1 != nullptr ? select((v >> 1) & 7, (v & 1) * 2 + ((v >> 4) & 1), 0) : nullptr;
    if (done) return;
    if (g1 == nullptr || g2 == nullptr) return fail(kRuleErrDistance);
    const uint8_t(&p1)[2] = (operand & 0x40) != 0 ? g1->end : g1->start;
    store_pair(0, p1);
    store_pair(1, g2->start);
    const int k = (op >> 4) == 4 ? 0 : 1;
    // k is 0 for 0x4_ and 1 for 0x5_. The 16-bit result wraps, so p1[0] = 10 against 14 gives
    // 0xFFFC, which the sign branches read as negative.
    acc = static_cast<uint16_t>(p1[k] - g2->start[k]);
    pc += 2;
  }

  // 0x6_: is the segment's middle bent away from its chord?
  void op_bend(uint8_t op, uint8_t operand) {
    // side is op bits 1-2, the low bits of the list, so lists 4-7 use the profiles of sides 0-3.
    const int side = (op >> 1) & 3;
    const RuleSegment* g = select((op >> 1) & 7, (op & 1) * 2 + (operand >> 7), (operand >> 4) & 3);
    if (done) return;
    if (g == nullptr) return fail(kRuleErrBend);
    store_pair(0, g->start);
    store_pair(1, g->end);
    // Probes one line inside each end and the line midway. d is the middle's value minus the
    // average of the two probes: probes 10 and 14 with a middle of 16 give d = 4, a hit for the
    // default test but not for 0x04 (within 2) or 0x08 (below -2).
    const int a = line_of(side, g->start) + 1;
    const int b = line_of(side, g->end) - 1;
    const int va = profile_at(side, a), vb = profile_at(side, b), vm = profile_at(side, (a + b) / 2);
    const int d = vm - (va + vb) / 2;
    bool hit;
    if ((operand & 0x04) != 0) hit = d >= -2 && d <= 2;
    else if ((operand & 0x08) != 0) hit = d < -2;
    else hit = d > 2;
    acc = hit ? 1 : 0;
    branch(operand, hit);
  }

  // 0x7_: the first real dent of the segment's stretch of profile.
  void op_dent(uint8_t op, uint8_t operand) {
    const int side = (op >> 1) & 3;
    const RuleSegment* g = select((op >> 1) & 7, (op & 1) * 2 + (operand >> 7), (operand >> 4) & 3);
    if (done) return;
    if (g == nullptr) return fail(kRuleErrDent);
    store_pair(0, g->start);
    store_pair(1, g->end);
    const int from = line_of(side, g->start), to = line_of(side, g->end);
    const bool falls_down = side == 0 || side == 3;
    // Steps: -1 fall, 0 flat, +1 rise, with their sizes.
    int kind[128], size[128], n = 0;
    // prev starts at the start point's value, the profile at `from`, so the first step is always
    // flat; the steps cover lines from to to - 1.
    int prev = value_of(side, g->start);
    for (int i = from; i < to && n < 128; ++i) {
      const int v = profile_at(side, i);
      const int d = v - prev;
      prev = v;
      // A fall is a decreasing value on sides 0 and 3 and an increasing one on sides 1 and 2.
      const bool fall = falls_down ? d < 0 : d > 0;
      kind[n] = d == 0 ? 0 : (fall ? -1 : 1);
      size[n++] = std::abs(d);
    }
    // B (operand 0x04) is the answer when no dent qualifies.
    const int B = (operand & 0x04) != 0 ? 1 : 0;
    int i = 0, flats_before = 0;
    while (i < n && kind[i] != -1) flats_before = kind[i] == 0 ? flats_before + 1 : 0, ++i;
    int z0 = flats_before + 1;
    int result = B;
    // Each dent is a fall of total size e, a flat bottom, then rises of total size f with their
    // flats, up to the next fall.
    while (i < n) {
      int e = 0, f = 0, bottom = 0, rise_flats = 0;
      while (i < n && kind[i] == -1) e += size[i++];
      while (i < n && kind[i] == 0) ++bottom, ++i;
      while (i < n && kind[i] != -1) {
        if (kind[i] == 1) f += size[i];
        else ++rise_flats;
        ++i;
      }
      // Flats that close the rise lie just before the next fall.
      const int z1 = rise_flats + 1;
      // A dent of size 3 or less with no bottom is ignored, and its rise flats become the z0 of
      // the next dent.
      if (e + f <= 3 && bottom == 0) {
        z0 = z1;
        continue;
      }
      // Otherwise the first remaining dent decides. A fall of 3, one flat and a rise of 1 give e +
      // f = 4 with f == 1, so 1 - B. e = 2, f = 2 gives 1 - B only when z0 and z1 are both 2 or
      // more. Any other dent gives 1 - B when e + f is 5 or more.
      if ((e == 1 || f == 1) && e + f >= 4) result = 1 - B;
      else if (e == 2 && f == 2) result = (z1 < 2 || z0 < 2) ? B : 1 - B;
      else result = e + f < 5 ? B : 1 - B;
      break;
    }
    acc = static_cast<uint16_t>(result);
    branch(operand, result != 0);
  }

  // 0x8_: area under the profile between two positions against its chord.
  void op_area(uint8_t op, uint8_t operand) {
    // side is op bits 2-3 and op bit 3 picks pair B. The two stored lines are swapped into order.
    if (!ensure_analysis()) return;
    const int side = (op >> 2) & 3;
    const bool second = (op & 0x08) != 0;
    int p = st[second ? kStPairB1 : kStPairA1], q = st[second ? kStPairB2 : kStPairA2];
    if (p > q) std::swap(p, q);
    int64_t s = 0;
    for (int i = p; i <= q; ++i) s += profile_at(side, i);
    const int64_t a = static_cast<int64_t>(profile_at(side, p) + profile_at(side, q)) * (q - p + 1) / 2;
    // operand / 4 drops bits 0-1, which branch reads.
    const int64_t limit = operand / 4;
    // With op bit 0 clear, a hit is a profile sum above the chord by limit or more (21 - 16 = 5 >=
    // 4 with operand 16). With it set, a hit is anything except a shortfall smaller than limit. Op
    // bit 1 inverts the test.
    bool hit = (op & 0x01) == 0 ? s - a >= limit : !(a - s > 0 && a - s < limit);
    if ((op & 0x02) != 0) hit = !hit;
    acc = hit ? 1 : 0;
    branch(operand, hit);
  }

  // op 0x1_ counts lists 0-3 and 0x2_ lists 4-7, chosen by op bits 2-3. The value is how many of
  // the list's segments have class op bits 0-1, counted once per build.
  void op_count(uint8_t op, uint8_t operand, int list) {
    if (!ensure_analysis()) return;
    if (!hist_ready[list]) {
      std::memset(hist[list], 0, 4);
      for (int i = 0; i < an.seg_n[list]; ++i) ++hist[list][an.seg[list][i].klass & 3];
      hist_ready[list] = true;
    }
    threshold(operand, hist[list][op & 3]);
  }

  void op_short(uint8_t op, uint8_t operand) {
    if (!ensure_analysis()) return;
    const int list = (op >> 2) & 3;
    if (!shorts_ready[list]) {
      const int side = list;
      int n = 0;
      for (int i = 0; i < an.seg_n[list]; ++i) {
        const RuleSegment& g = an.seg[list][i];
        if ((g.klass & 3) == kSegSteady && line_of(side, g.end) - line_of(side, g.start) <= 9) ++n;
      }
      shorts[list] = static_cast<uint8_t>(n);
      shorts_ready[list] = true;
    }
    threshold(operand, shorts[list]);
  }

  // Op bit 3 reads statistic 6 + op bits 0-2 (6 to 13). Otherwise op bit 2 reads statistic op bits
  // 0-2 minus 2 (2 to 5). Otherwise op bits 0-1 give 0 for 0 and statistics 0 to 2 for 1 to 3.
  void op_stroke(uint8_t op, uint8_t operand) {
    if (!ensure_analysis()) return;
    if (!stats_ready) {
      rule_stroke_stats(an, stats);
      stats_ready = true;
    }
    int v;
    if ((op & 0x08) != 0) v = stats[6 + (op & 7)];
    else if ((op & 0x04) != 0) v = stats[(op & 7) - 2];
    else v = (op & 3) == 0 ? 0 : stats[(op & 3) - 1];
    threshold(operand, v);
  }

  // Even cases take register `operand` and odd cases the operand itself: subtract, add, divide (a
  // zero divisor leaves acc unchanged), multiply, set the high or low byte, load. Cases 14 and 15
  // store acc's high or low byte into register `operand`. All arithmetic wraps at 16 bits.
  void op_arith(uint8_t op, uint8_t operand) {
    const uint16_t r = static_cast<uint16_t>(reg(operand));
    const uint16_t i = operand;
    switch (op & 0x0F) {
      case 0: acc = static_cast<uint16_t>(acc - r); break;
      case 1: acc = static_cast<uint16_t>(acc - i); break;
      case 2: acc = static_cast<uint16_t>(acc + r); break;
      case 3: acc = static_cast<uint16_t>(acc + i); break;
      case 4: if (r != 0) acc = static_cast<uint16_t>(acc / r); break;
      case 5: if (i != 0) acc = static_cast<uint16_t>(acc / i); break;
      case 6: acc = static_cast<uint16_t>(acc * r); break;
      case 7: acc = static_cast<uint16_t>(acc * i); break;
      case 8: acc = static_cast<uint16_t>((acc & 0x00FF) | (r & 0xFF) << 8); break;
      case 9: acc = static_cast<uint16_t>((acc & 0x00FF) | i << 8); break;
      case 10: acc = static_cast<uint16_t>((acc & 0xFF00) | (r & 0xFF)); break;
      case 11: acc = static_cast<uint16_t>((acc & 0xFF00) | i); break;
      case 12: acc = static_cast<uint16_t>(r & 0xFF); break;
      case 13: acc = i; break;
      case 14: set_reg(operand, static_cast<uint8_t>(acc >> 8)); break;
      case 15: set_reg(operand, static_cast<uint8_t>(acc)); break;
    }
    pc += 2;
  }

  void push(uint32_t position) {
    // One slot of kRuleStackDepth stays unused, and a full stack fails the run.
    if (depth >= kRuleStackDepth - 1) return fail(kRuleErrStackFull);
    stack[depth++] = position;
  }

  void op_indirect(uint8_t op, uint8_t operand) {
    // The slot is the instruction word halved and masked to an even byte offset below 0x800: word
    // 0xB234 reads its start word at byte 0x11A. A start of 0 or below 0x100 fails, and the call
    // pushes its own position marked with bit 24.
    const uint32_t slot = ((static_cast<uint32_t>(op) * 256 + operand) / 2) & 0x7FE;
    uint16_t start = 0;
    if (!word_at(slot, &start) || start == 0 || (start >> 8) == 0) return fail(kRuleErrIndirect);
    push(pc | 0x01000000u);
    if (done) return;
    pc = static_cast<uint32_t>(start) * 2;
  }

  void op_return() {
    // Resumes at the calling instruction, whose word and following target word must both lie
    // inside the program. A marked indirect call with a non-negative acc then takes that target as
    // a branch; any other return continues 4 bytes on, past the target word.
    if (depth == 0) return fail();
    const uint32_t position = stack[--depth];
    const uint32_t at = position & 0x00FFFFFFu;
    uint16_t w = 0;
    if (!word_at(at, &w) || !word_at(static_cast<uint64_t>(at) + 2, &w)) return fail();
    const uint8_t operand = prog[at + 1];
    // here points back at the call, so a conclusion through its target reports the call's word.
    here = at / 2;
    pc = at;
    if ((position & 0x01000000u) != 0 && static_cast<int16_t>(acc) >= 0) take(operand, w);
    else pc = at + 4;
  }

  void step() {
    here = pc / 2;
    uint16_t w = 0;
    if (!word_at(pc, &w)) return fail();
    const uint8_t op = static_cast<uint8_t>(w >> 8), operand = static_cast<uint8_t>(w);
    st[kStOpcode] = op;
    st[kStOperand] = operand;
    // The sign is sampled before the instruction runs; branches 0xC1 and 0xC2 test it.
    const bool negative = (acc & 0x8000) != 0;
    switch (op >> 4) {
      // 0x0_ is a leaf. Op bits 0x04 and 0x02 set status flags 0x80 and 0x40, 0x01 sets the
      // second-try flag, and 0x08 keeps only the first code; the row is the next word.
      case 0x0: {
        uint16_t row = 0;
        if (!next_word(&row)) return;
        if ((op & 0x04) != 0) st[kStStatus] |= 0x80;
        if ((op & 0x02) != 0) st[kStStatus] |= 0x40;
        if ((op & 0x01) != 0) st[kStSecondTry] = 1;
        return conclude(row, (op & 0x08) != 0);
      }
      case 0x1: return op_count(op, operand, (op >> 2) & 3);
      case 0x2: return op_count(op, operand, 4 + ((op >> 2) & 3));
      case 0x3: return op_stroke(op, operand);
      case 0x4:
      case 0x5: return op_distance(op, operand);
      case 0x6: return op_bend(op, operand);
      case 0x7: return op_dent(op, operand);
      case 0x8: return op_area(op, operand);
      case 0x9: return op_short(op, operand);
      case 0xA: return op_select(op, operand);
      // The target word is read here only to check that it lies inside the program; op_return
      // reads it again.
      case 0xB: {
        uint16_t target = 0;
        if (!next_word(&target)) return;
        return op_indirect(op, operand);
      }
      case 0xC:
        switch (op) {
          case 0xC0: return branch(operand, true);
          case 0xC1: return branch(operand, !negative);
          case 0xC2: return branch(operand, negative);
          case 0xC3: return branch(operand, acc == 0);
          case 0xC4: return branch(operand, acc != 0);
          // A direct call pushes its own unmarked position, so its return resumes past its target
          // word.
          case 0xC5: {
            uint16_t target = 0;
            if (!next_word(&target)) return;
            push(pc);
            if (done) return;
            pc = (static_cast<uint32_t>(target) | (static_cast<uint32_t>(operand & 0x01) << 16)) * 2;
            return;
          }
          case 0xC6: return op_return();
          case 0xCC:
            rebuild();
            if (!done) pc += 2;
            return;
          // Loads the profile of side operand bits 0-1 at the line held in the state block's
          // profile index, or 0 outside that side's lines.
          case 0xCF:
            if (!ensure_analysis()) return;
            acc = static_cast<uint16_t>(profile_at(operand & 3, st[kStProfileIndex]));
            pc += 2;
            return;
          default: pc += 2; return;  // no operation
        }
      case 0xD: return op_arith(op, operand);
      case 0xE: return fail();
      // Stores acc's low byte into the result slot named by the next word's high byte, then skips
      // both words.
      case 0xF: {
        uint16_t next = 0;
        if (!next_word(&next)) return;
        out.result[next >> 8] = static_cast<uint8_t>(acc);
        pc += 4;
        return;
      }
    }
  }
};

// Marks the CCB rejected and decided with no candidates.
void reject(CCB& ccb) {
  ccb.state |= kCcbRejected | kCcbDecided;
  ccb.decided_count = 0;
}

// A code is allowed when the kind table exists and the code's kind shares a bit with the CCB's
// category.
bool allowed(const CCB& ccb, const uint8_t* kinds, uint8_t code) {
  return kinds != nullptr && (kinds[code] & ccb.category) != 0;
}

}  // namespace

// Runs `program` over the CCB's normalized box and records the outcome. Answers 0 in every case,
// leaving the verdict in the CCB.
uint32_t elmanks_run(CCB* ccb, std::span<const uint8_t> program, std::span<const uint8_t> leaves,
                     RuleOutcome* outcome) {
  Machine machine;
  Machine* m = &machine;
  m->prog = program;
  m->leaves = leaves;
  m->image = ccb->image;
  m->row_bytes = ccb->image_row_bytes;
  m->x0 = ccb->norm_box[0];
  m->y0 = ccb->norm_box[1];
  m->width = ccb->norm_box[2];
  m->height = ccb->norm_box[3];
  m->st[kStMode] = 0x1F;
  m->st[kStCode0] = m->st[kStCode1] = m->st[kStCode2] = 127;
  uint16_t start = 0;
  // The start word index is word 0. A program under 2 bytes fails before any step, and the loop
  // never runs.
  if (!m->word_at(0, &start)) m->fail();
  m->pc = static_cast<uint32_t>(start) * 2;
  while (!m->done) {
    // Every step is counted before it runs and must stay within kRuleBudget.
    if (++m->out.steps > kRuleBudget) {
      m->fail();
      break;
    }
    m->step();
  }
  m->out.status = m->st[kStStatus];
  ccb->state |= kCcbFeatures;
  const RuleOutcome& out = m->out;
  if (outcome != nullptr) *outcome = out;
  // A conclusion must come from an instruction in the leaf range, words kRuleLeafFirst to
  // kRuleLeafLast. A failed run or a conclusion anywhere else rejects.
  if (out.failed || out.concluded_at < kRuleLeafFirst || out.concluded_at > kRuleLeafLast) {
    reject(*ccb);
    return 0;
  }
  const uint8_t* kinds = moji_kind_table(ccb->kind, ccb->dic);
  // The row lies inside the leaves, since conclude fails otherwise.
  const uint8_t* row = leaves.data() + static_cast<size_t>(out.leaf_row) * 8;
  uint16_t n = 0;
  // All eight codes of the row count here, not only the three slots, skipping 0, 127 and codes
  // outside the category.
  for (int i = 0; i < 8 && n < 8; ++i) {
    const uint8_t code = row[i];
    if (code == 0 || code == 127 || !allowed(*ccb, kinds, code)) continue;
    ccb->decided[n++] = {code, 0};
  }
  if (n == 0) {
    reject(*ccb);
    return 0;
  }
  ccb->decided_count = n;
  ccb->mode |= 0x8000;
  ccb->state |= kCcbDecided;
  return 0;
}

std::span<const uint8_t> rule_member(const CCB& ccb, const uint8_t* p, int slot) {
  const DIC_LIST* dic = ccb.dic;
  // Accepts `p` only when it points exactly at the data after the header of dictionary map slot
  // `slot`. The span then runs to the slot's end; otherwise it is empty.
  if (dic == nullptr || p == nullptr || dic->map[slot].view == nullptr ||
      dic->map[slot].size < kDicHeaderSize || dic->map[slot].view + kDicHeaderSize != p)
    return {};
  return {p, dic->map[slot].size - kDicHeaderSize};
}

uint32_t elmanks_on(CCB* ccb, std::span<const uint8_t> program, std::span<const uint8_t> leaves) {
  // Unclassified or rejected CCBs end decided with no candidates.
  if ((ccb->state & (kCcbNotClassified | kCcbRejected)) != 0) {
    ccb->decided_count = 0;
    ccb->state |= kCcbDecided;
    return 0;
  }
  // A blank position decides the single code 0x40 without running the program.
  if ((ccb->image_state & kPosBlank) != 0) {
    ccb->decided[0] = {0x40, 0};
    ccb->decided_count = 1;
    ccb->mode |= 0x8000;
    ccb->state |= kCcbFeatures | kCcbDecided;
    return 0;
  }
  if ((ccb->char_flags & 0x0002) != 0) {
    ccb->decided_count = 0;
    ccb->state |= kCcbFeatures | kCcbDecided;
    return 0;
  }
  if (program.empty() || leaves.empty()) {
    reject(*ccb);
    return 0;
  }
  // The low byte is read as signed, so 200 reads as -56 and fails like 0. Height is checked first,
  // so its error wins.
  const int height = static_cast<int8_t>(ccb->norm_box[3] & 0xFF);
  const int width = static_cast<int8_t>(ccb->norm_box[2] & 0xFF);
  if (height < 1 || height > 48 || width < 1 || width > 48) {
    const bool tall = height < 1 || height > 48;
    ocr_erset(kLogElmanks, tall ? 0x80085001 : 0x80085002, tall ? 0x5001 : 0x5002, 0, nullptr);
    ccb->state |= kCcbError;
    return tall ? kRuleBadHeight : kRuleBadWidth;
  }
  // The box must lie inside the CCB's image area.
  const uint64_t rb = ccb->image_row_bytes;
  const uint64_t right = static_cast<uint64_t>(ccb->norm_box[0]) + ccb->norm_box[2];
  const uint64_t bottom = static_cast<uint64_t>(ccb->norm_box[1]) + ccb->norm_box[3];
  // Row bytes must be even and nonzero, the box's right edge within rb * 8 pixels, and its rows
  // within 512 bytes: with 8 row bytes the box may reach row 64.
  if (rb == 0 || rb % 2 != 0 || right > rb * 8 || bottom * rb > kImageBytes || ccb->norm_box[2] > 48 ||
      ccb->norm_box[3] > 48) {
    reject(*ccb);
    return 0;
  }
  return elmanks_run(ccb, program, leaves);
}

uint32_t elmanks(CCB* ccb, const uint8_t* a1, const uint8_t* a2, CCB* /*second*/) {
  ocr_log(7, kLogElmanks, 79, 0);
  // The program comes from dictionary slot 1 and the leaves from slot 2. A pointer that is not
  // exactly a slot's data gives an empty span, which rejects.
  const uint32_t rc = elmanks_on(ccb, rule_member(*ccb, a1, 1), rule_member(*ccb, a2, 2));
  ocr_log(0, kLogElmanks, 207, static_cast<int32_t>(rc));
  return rc;
}

}  // namespace glyphcore
