// Segmentation rules on hand-made units, profiles and candidates, and the
// entries' stretch handling, results and failures.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "platform/bytes.h"
#include "recog/KanjiFP/seg/seg.h"
#include "recog/KanjiFP/seg/segutil.h"
#include "recog/KanjiFP/tests/seglines.h"

namespace loosehand::test {
namespace {

// Collects every unit's box as {x0, y0, x1, y1} in unit order. A whole line's integration result
// can then be checked with one EXPECT_EQ against a nested vector literal.
std::vector<std::vector<int>> unit_boxes(const SEG_LINECTX& c) {
  std::vector<std::vector<int>> out;
  for (int i = 0; i < c.unit_count; ++i)
    out.push_back({c.units[i].x0, c.units[i].y0, c.units[i].x1, c.units[i].y1});
  return out;
}

// ---------------------------------------------------------------------------
// The parameter set
// ---------------------------------------------------------------------------

TEST(SegParam, ReadsEveryNamedFieldAtItsOffset) {
  // Hand-written bytes: a few fields at known offsets, everything else 0.
  std::vector<uint8_t> bytes(kSegParamSize, 0);
  // Offsets are byte offsets into a kSegParamSize buffer, and each value is stored as a
  // little-endian 32-bit word. Floats go in through bit_cast, so their exact bit pattern is what
  // seg_param_read must decode.
  plat::put_le32(&bytes[4], 3);                                  // containment window
  plat::put_le32(&bytes[12], std::bit_cast<uint32_t>(0.5f));     // rule A width share
  plat::put_le32(&bytes[192], std::bit_cast<uint32_t>(2.0f));    // unit capacity
  plat::put_le32(&bytes[284], 1);                                // recognition
  plat::put_le32(&bytes[380], std::bit_cast<uint32_t>(0.25f));   // triple distance weight
  plat::put_le32(&bytes[532], 1);                                // last-line trim
  plat::put_le32(&bytes[536], 12);
  // Read as a signed 32-bit field, all bits set gives -1 in two's complement, which is why
  // want.trim_last is -1.
  plat::put_le32(&bytes[540], 0xFFFFFFFF);                       // -1
  SEG_PARAM p;
  seg_param_read(bytes.data(), &p);
  SEG_PARAM want;
  want.contain_window = 3;
  want.a_width_share = 0.5f;
  want.unit_capacity = 2.0f;
  want.recognise = 1;
  want.triple_distance = 0.25f;
  want.trim = 1;
  want.trim_before = 12;
  want.trim_last = -1;
  EXPECT_EQ(p, want);
  // The output buffer starts filled with 0xAA. Any byte seg_param_write left untouched would stay
  // 0xAA and fail the comparison, so equality shows the writer also zeroes the bytes no field
  // names.
  std::vector<uint8_t> back(kSegParamSize, 0xAA);
  seg_param_write(&p, back.data());
  EXPECT_EQ(back, bytes);
}

// FILL gives each field from the field list a distinct value 1, 2, 3 and so on, cast to its type.
// Two fields read from or written to the same offset would then fail the round trip.
TEST(SegParam, EveryFieldRoundTripsAndUnnamedBytesStayZero) {
  SEG_PARAM p;
  int i = 1;
#define FILL(name, offset, type) p.name = static_cast<type>(i++);
  LOOSEHAND_SEG_PARAM_FIELDS(FILL)
#undef FILL
  std::vector<uint8_t> bytes(kSegParamSize, 0xFF);
  seg_param_write(&p, bytes.data());
  SEG_PARAM q;
  seg_param_read(bytes.data(), &q);
  EXPECT_EQ(p, q);
  // At each of these offsets no field is placed, and the whole 32-bit word there must read 0 after
  // the write.
  for (size_t at : {0u, 276u, 280u, 300u, 312u, 400u, 404u, 408u, 412u, 464u, 492u, 544u})
    EXPECT_EQ(plat::get_le32(&bytes[at]), 0u) << at;
}

TEST(SegParam, KindsChooseTheirSets) {
  // Kinds 0 and 6 choose no set (-1). Kinds 1 and 2 share set 0, and kinds 3, 4 and 5 take sets 1,
  // 2 and 3.
  const int want[] = {-1, 0, 0, 1, 2, 3, -1};
  for (int kind = 0; kind <= 6; ++kind) EXPECT_EQ(seg_param_set(kind), want[kind]) << kind;
}

TEST(SegParam, TheCommittedTextGivesFourSets) {
  SEG_PARAM sets[kSegParamSets];
  // Only a few values are checked: set 0 recognises and has a unit capacity above 1, and set 3
  // does not recognise.
  ASSERT_TRUE(committed_seg_params(sets));
  EXPECT_EQ(sets[0].recognise, 1);
  EXPECT_EQ(sets[3].recognise, 0);
  EXPECT_GT(sets[0].unit_capacity, 1.0f);
}

TEST(SegParam, TextFaultsAreNamed) {
  struct Case {
    std::string text, error;
  };
  SEG_PARAM p;
  std::string e;
  // Each text fault makes the parser return false and leaves a message in e that begins with the
  // 1-based line number of the fault.
  EXPECT_FALSE(seg_param_from_text("bogus = 1\n", p, &e));
  EXPECT_EQ(e, "line 1: unknown name bogus");
  EXPECT_FALSE(seg_param_from_text("recognise = x\n", p, &e));
  EXPECT_EQ(e, "line 1: bad value for recognise");
  EXPECT_FALSE(seg_param_from_text("recognise = 1\nrecognise = 1\n", p, &e));
  EXPECT_EQ(e, "line 2: repeated name recognise");
  // A text naming only some fields fails as a whole. The message must mention a missing name, but
  // which one is not checked.
  EXPECT_FALSE(seg_param_from_text("recognise = 1\n", p, &e));
  EXPECT_NE(e.find("missing name"), std::string::npos);
  SEG_PARAM sets[kSegParamSets];
  // The multi-set parser needs a [set N] header before any name = value line, and the fault is
  // reported on the first line.
  EXPECT_FALSE(seg_params_from_text("recognise = 1\n", sets, &e));
  EXPECT_EQ(e, "line 1: value before the first [set N]");
}

// ---------------------------------------------------------------------------
// Units and integration
// ---------------------------------------------------------------------------

TEST(Units, ACapacityRatioBelowOneStillHoldsEveryPiece) {
  SegLines s(300, 100);
  const int l = s.add_line();
  // Five boxes 50 pixels apart. A capacity ratio of 0.3 on its own would give room for fewer than
  // five units, yet the context must still hold all five.
  for (int i = 0; i < 5; ++i) s.box(l, 10 + i * 50, 10, 40 + i * 50, 40);
  s.param.unit_capacity = 0.3f;
  std::vector<SEG_LINECTX>& c = s.contexts();
  EXPECT_EQ(c[0].unit_count, 5);
  EXPECT_GE(c[0].unit_capacity, 5);
}

TEST(Integration, RulesOnHandMadeUnits) {
  // Each case gives raw boxes on one line, the segmentation kind, and the unit boxes expected
  // after Seg_integrate_label.
  struct Case {
    const char* what;
    int kind;
    std::vector<std::vector<int>> boxes;  // x0, y0, x1, y1 in one line
    std::vector<std::vector<int>> units;  // after integration
  };
  // Worked first case: the dot's x range 28..32 lies inside both the first unit (10..50) and the
  // second (20..60). Its top 34 is 4 below the first unit's bottom 30, while its bottom 38 is 22
  // above the second's top 60. It therefore joins the first unit, which grows to 10,10,50,38. In
  // the small-unit case the gap back is 40 and the gap forward is 5, so the dot merges forward
  // into 90..140.
  const std::vector<Case> cases = {
      {"a dot inside another unit's x range joins the nearer unit vertically", 4,
       {{10, 10, 50, 30}, {20, 60, 60, 80}, {28, 34, 32, 38}, {70, 10, 110, 80}},
       {{10, 10, 50, 38}, {20, 60, 60, 80}, {70, 10, 110, 80}}},
      {"of two stacked units the one whose x range lies inside the other's joins it", 4,
       {{10, 10, 50, 30}, {5, 60, 55, 80}, {70, 10, 110, 80}}, {{5, 10, 55, 80}, {70, 10, 110, 80}}},
      {"stacked without vertical overlap merge under rule A", 1,
       {{10, 10, 60, 40}, {30, 45, 80, 80}, {100, 10, 150, 80}},
       {{10, 10, 80, 80}, {100, 10, 150, 80}}},
      {"side by side units stay apart", 1,
       {{10, 10, 50, 80}, {60, 10, 100, 80}, {110, 10, 150, 80}},
       {{10, 10, 50, 80}, {60, 10, 100, 80}, {110, 10, 150, 80}}},
      {"a small unit closer to the next joins it", 1,
       {{10, 10, 50, 80}, {90, 40, 95, 45}, {100, 10, 140, 80}},
       {{10, 10, 50, 80}, {90, 10, 140, 80}}},
      {"a small unit halfway between its neighbours joins the next when the gap test allows", 1,
       {{10, 10, 50, 80}, {70, 40, 75, 45}, {95, 10, 135, 80}},
       {{10, 10, 50, 80}, {70, 40, 75, 45}, {95, 10, 135, 80}}},
      {"a small first unit joins the second", 1,
       {{10, 40, 14, 44}, {40, 10, 80, 80}, {100, 10, 140, 80}},
       {{10, 10, 80, 80}, {100, 10, 140, 80}}},
      {"a line of one unit skips the small-unit step", 1, {{10, 40, 14, 44}}, {{10, 40, 14, 44}}},
  };
  for (const Case& t : cases) {
    // Each case gets a fresh 400 × 100 fixture with one line, so no state carries over between
    // cases.
    SegLines s(400, 100);
    const int l = s.add_line();
    for (const auto& b : t.boxes) s.box(l, b[0], b[1], b[2], b[3]);
    s.segparam.kind = static_cast<uint16_t>(t.kind);
    // Kind 4 marks the cases of containment alone.
    if (t.kind == 4) s.param.a_window = s.param.b_window = s.param.c_window = 0, s.param.small_size = 0;
    std::vector<SEG_LINECTX>& c = s.contexts();
    // The first argument is the number of contexts in the array. A return of 0 means success.
    ASSERT_EQ(Seg_integrate_label(1, c.data(), &s.work()), 0);
    // The halfway case keeps three units under the default parameters; the next test shows which
    // settings make it merge.
    EXPECT_EQ(unit_boxes(c[0]), t.units) << t.what;
    // Units point to their pieces, sorted by unit number.
    for (int u = 0; u < c[0].unit_count; ++u)
      for (int k = 0; k < c[0].units[u].piece_count; ++k)
        EXPECT_EQ(c[0].pieces[c[0].units[u].first_piece + k].number, u + 1) << t.what;
  }
}

TEST(Integration, SmallUnitHalfwayJoinsTheNextWhenTheContrastAllows) {
  // Gaps 10 and 10: max = min × 1, so a contrast of 1 lets it merge, and a
  // tie goes to the next unit.
  SegLines s(400, 100);
  const int l = s.add_line();
  s.box(l, 10, 10, 50, 80);
  s.box(l, 60, 40, 65, 45);
  s.box(l, 75, 10, 115, 80);
  // A contrast of 1 accepts two equal gaps (10 and 10), and the small gap share is set low enough
  // for the gap test to pass.
  s.param.small_contrast = 1.0f;
  s.param.small_gap = 0.1f;
  std::vector<SEG_LINECTX>& c = s.contexts();
  ASSERT_EQ(Seg_integrate_label(1, c.data(), &s.work()), 0);
  // The merged unit takes its x range from the small unit's 60 to the next unit's 115, and its y
  // range from the taller box, 10..80.
  EXPECT_EQ(unit_boxes(c[0]), (std::vector<std::vector<int>>{{10, 10, 50, 80}, {60, 10, 115, 80}}));
}

TEST(Integration, RulesDAndEAreSkippedForKindsFourAndFive) {
  // The middle unit overlaps its next neighbour by most of both widths but
  // not vertically enough for rules A to C.
  for (int kind : {1, 2, 3, 4, 5}) {
    SegLines s(400, 200);
    const int l = s.add_line();
    // The middle pair spans x 70..110 and 72..112, overlapping by 38 of roughly 40 columns. In y
    // they span 10..60 and 55..100, sharing only 5 rows.
    s.box(l, 10, 10, 50, 100);
    s.box(l, 70, 10, 110, 60);
    s.box(l, 72, 55, 112, 100);
    s.box(l, 130, 10, 170, 100);
    // Windows of 0 turn off rules A to C, so only rule D or E can merge the middle pair.
    s.param.a_window = s.param.b_window = s.param.c_window = 0;
    s.param.d_overlap = 0.6f;
    s.param.d_smaller = 0.05f;
    s.segparam.kind = static_cast<uint16_t>(kind);
    std::vector<SEG_LINECTX>& c = s.contexts();
    ASSERT_EQ(Seg_integrate_label(1, c.data(), &s.work()), 0);
    // Kinds 1 to 3 merge the pair into one unit, giving 3. Kinds 4 and 5 skip those rules and keep
    // all 4.
    EXPECT_EQ(c[0].unit_count, kind >= 4 ? 4 : 3) << kind;
  }
}

// ---------------------------------------------------------------------------
// Hyphens
// ---------------------------------------------------------------------------

// A complex character: a 5 × 5 grid of strokes, many crossings.
void grid(SegLines& s, int line, int x, int y, int size) {
  // Builds a size × size text raster of '.'. A cell is inked with '#' when its row or column,
  // taken mod 10, falls in 0..2. A 53-pixel square therefore gets 3-pixel bands every 10 pixels,
  // including bands at both edges (0..2 and 50..52).
  std::vector<std::string> rows(static_cast<size_t>(size), std::string(static_cast<size_t>(size), '.'));
  for (int r = 0; r < size; ++r)
    for (int c = 0; c < size; ++c)
      if (r % 10 < 3 || c % 10 < 3) rows[static_cast<size_t>(r)][static_cast<size_t>(c)] = '#';
  // shape draws the raster at (x, y) as one piece on the given line.
  s.shape(line, x, y, rows);
}

TEST(Hyphen, AFlatStrokeBetweenComplexCharactersIsAHyphen) {
  SegLines s(400, 100);
  const int l = s.add_line();
  grid(s, l, 10, 10, 53);
  s.box(l, 80, 35, 110, 38);  // 31 × 4, in the middle band
  grid(s, l, 130, 10, 53);
  std::vector<SEG_LINECTX>& c = s.contexts();
  SEG_WORK& w = s.work();
  ASSERT_EQ(Seg_integrate_label(1, c.data(), &w), 0);
  // The dash and both grids stay separate units, so the hyphen search sees exactly three.
  ASSERT_EQ(c[0].unit_count, 3);
  ASSERT_EQ(Seg_search_hyphen(1, c.data(), &w), 0);
  // Only the middle unit, index 1, is flagged as a hyphen. Its complex neighbour keeps flag 0.
  EXPECT_EQ(c[0].units[1].flag, 1);
  EXPECT_EQ(c[0].units[0].flag, 0);
  EXPECT_EQ(w.hyphen_line, 1);
  EXPECT_EQ(w.hyphen_unit, 2);
}

TEST(Hyphen, TheTestsByCase) {
  // kStart leaves no left neighbour, so the dash becomes the first unit. kComplex surrounds it
  // with grids, and kSimple with solid 53 × 53 boxes.
  enum Neighbours { kStart, kComplex, kSimple };
  struct Case {
    const char* what;
    std::vector<int> dash;  // x0, y0, x1, y1
    Neighbours around;
    int flag;
  };
  const std::vector<Case> cases = {
      {"a line-start stroke wide enough", {10, 35, 50, 38}, kStart, 1},
      {"a line-start stroke too short for the end ratio", {10, 35, 20, 38}, kStart, 0},
      {"a less flat stroke between complex characters fails the crossings", {80, 35, 93, 38}, kComplex, 0},
      {"the same stroke between simple characters passes", {80, 35, 93, 38}, kSimple, 1},
      {"a stroke above the neighbours' middle band", {80, 11, 93, 14}, kSimple, 0},
      {"a very flat stroke above the band is still a hyphen", {80, 11, 110, 14}, kComplex, 1},
      {"a tall bar fails the shape", {80, 20, 110, 50}, kComplex, 0},
  };
  for (const Case& t : cases) {
    SegLines s(400, 100);
    const int l = s.add_line();
    if (t.around == kComplex) grid(s, l, 10, 10, 53);
    if (t.around == kSimple) s.box(l, 10, 10, 62, 62);
    // The dash is drawn after any left neighbour, so its unit index is 0 for kStart and 1
    // otherwise.
    s.box(l, t.dash[0], t.dash[1], t.dash[2], t.dash[3]);
    if (t.around == kSimple) s.box(l, 130, 10, 182, 62);
    else grid(s, l, 130, 10, 53);
    std::vector<SEG_LINECTX>& c = s.contexts();
    SEG_WORK& w = s.work();
    ASSERT_EQ(Seg_integrate_label(1, c.data(), &w), 0);
    ASSERT_EQ(Seg_search_hyphen(1, c.data(), &w), 0);
    // Picks the dash's unit index; the assertion below keeps the index inside the array even when
    // the dash merged away.
    const int at = t.around == kStart ? 0 : 1;
    ASSERT_GT(c[0].unit_count, at);
    EXPECT_EQ(c[0].units[at].flag, t.flag) << t.what;
  }
}

TEST(Hyphen, ACandidateNarrowerThanTheShareOfTheWidestIsNotAHyphen) {
  SegLines s(600, 100);
  const int l = s.add_line();
  grid(s, l, 10, 10, 53);
  // The widest candidate is 51 pixels across (80..130 inclusive) and flags as a hyphen.
  s.box(l, 80, 35, 130, 38);  // 51 wide
  grid(s, l, 150, 10, 53);
  // This dash is 21 wide, below half of 51 (25.5), so it is rejected even though it passes the
  // shape test alone.
  s.box(l, 220, 35, 240, 38);  // 21 wide: below 0.5 × 51
  grid(s, l, 260, 10, 53);
  std::vector<SEG_LINECTX>& c = s.contexts();
  SEG_WORK& w = s.work();
  ASSERT_EQ(Seg_integrate_label(1, c.data(), &w), 0);
  // Grid, dash, grid, dash, grid: five units, with the dashes at indexes 1 and 3.
  ASSERT_EQ(c[0].unit_count, 5);
  ASSERT_EQ(Seg_search_hyphen(1, c.data(), &w), 0);
  EXPECT_EQ(c[0].units[1].flag, 1);
  EXPECT_EQ(c[0].units[3].flag, 0);
}

TEST(Hyphen, AnAddressStretchStopsAtItsHyphen) {
  // 1 2 - 3 on the first line, - 4 on the second: kind 3 keeps the units
  // before the first hyphen and drops the rest of the stretch; kind 1 reads
  // everything.
  struct Case {
    int kind;
    std::vector<size_t> characters;  // per line: characters of the best path
  };
  for (const Case& t : {Case{3, {2, 0}}, Case{1, {4, 2}}}) {
    SegLines s(600, 200);
    const int a = s.add_line();
    s.box(a, 10, 10, 62, 62);
    s.box(a, 75, 10, 127, 62);
    s.box(a, 145, 35, 185, 38);
    s.box(a, 200, 10, 252, 62);
    const int b = s.add_line();
    // The second line opens with a 41 × 4 dash in the middle band of the 53-high character after
    // it.
    s.box(b, 10, 135, 50, 138);
    s.box(b, 70, 110, 122, 162);
    // A maximum candidate width of 1.0 character keeps candidates to single primitives, so
    // character counts equal unit counts.
    s.param.cand_max_width = 1.0f;
    // The fields read as: first value, kind, first line, start x, last line, end x. Lines are
    // 1-based, matching the Stretch cases below.
    s.segparam = HKANJI_SEGPARAM{1, static_cast<uint16_t>(t.kind), 1, 0, 2, 500};
    SEG_NBEST** r = s.run();
    ASSERT_NE(r, nullptr);
    const auto lines = SegLines::paths(r);
    ASSERT_EQ(lines.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
      EXPECT_EQ(lines[i].empty() ? 0u : lines[i][0].characters.size(), t.characters[i]) << t.kind << " line " << i;
    // The result is freed with its n-best array and a null lattice array, the same call shape the
    // lattice tests use the other way round.
    Seg_free_result(r, nullptr);
  }
}

// ---------------------------------------------------------------------------
// Size and guide lines
// ---------------------------------------------------------------------------

TEST(Size, OneUnitGivesItsHeightAndTheDefaultRatio) {
  SegLines s(400, 200);
  const int l = s.add_line();
  // Box coordinates are inclusive: x 10..19 is 10 wide and y 10..69 is 60 high.
  s.box(l, 10, 10, 19, 69);  // 10 × 60: ratio 0.17, outside the band
  std::vector<SEG_LINECTX>& c = s.contexts();
  SEG_WORK& w = s.work();
  ASSERT_EQ(Seg_calc_height(1, c.data(), &w), 0);
  // With one unit the line height is simply that unit's height.
  EXPECT_EQ(c[0].height, 60);
  // No pitch refinement and an even-writing threshold that can't be met leave only the default
  // width ratio.
  s.param.pitch_iterations = 0;
  s.param.even_min_mean = 2;  // never even
  SEG_WORK& w2 = s.work();
  ASSERT_EQ(Seg_calc_width(1, c.data(), &w2), 0);
  // Expected width is the height 60 times the default ratio 0.9f, truncated toward zero, using the
  // same float expression the code is expected to use.
  EXPECT_EQ(c[0].width, static_cast<int>(60 * 0.9f));
}

TEST(Size, TwoIdenticalRatioSamplesGiveThatRatio) {
  SegLines s(400, 200);
  const int l = s.add_line();
  s.box(l, 10, 10, 57, 69);    // 48 × 60: ratio 0.8
  s.box(l, 200, 10, 247, 69);  // the same, far apart
  std::vector<SEG_LINECTX>& c = s.contexts();
  s.param.pitch_iterations = 0;
  // A lower width bound of 5 admits no refinement samples, so only the two ratio samples count.
  s.param.width_lower = 5;  // no refinement samples
  s.param.even_min_mean = 2;
  SEG_WORK& w = s.work();
  ASSERT_EQ(Seg_calc_height(1, c.data(), &w), 0);
  ASSERT_EQ(Seg_calc_width(1, c.data(), &w), 0);
  // Both samples have ratio 0.8 at height 60, so the width is 0.8 × 60 = 48, each box's own width.
  EXPECT_EQ(c[0].width, 48);
}

TEST(Size, PitchWalk) {
  struct Case {
    const char* what;
    std::vector<std::vector<int>> spans;  // x0, x1
    int w, want;
  };
  // Integer traces. Three full cells give (3/2 + 150)/3 = 151/3 = 50. With the short last group
  // 120..129 left out, (2/2 + 100)/2 = 50. Two units inside one cell, 0..49, count as one cell
  // beside 60..109, again giving 50.
  const std::vector<Case> cases = {
      {"cells of the width", {{0, 49}, {60, 109}, {120, 169}}, 50, (3 / 2 + 150) / 3},
      {"a short last group does not pull the pitch down", {{0, 49}, {60, 109}, {120, 129}}, 50, (2 / 2 + 100) / 2},
      {"two units in one cell", {{0, 20}, {25, 49}, {60, 109}}, 50, (2 / 2 + 100) / 2},
  };
  for (const Case& t : cases) {
    SegLines s(400, 100);
    const int l = s.add_line();
    for (const auto& sp : t.spans) s.box(l, sp[0], 10, sp[1], 59);
    std::vector<SEG_LINECTX>& c = s.contexts();
    // pitch_walk takes the line, a trial width and the parameters, and returns the walked pitch.
    EXPECT_EQ(pitch_walk(c[0], t.w, s.param), t.want) << t.what;
  }
}

TEST(Size, EvenWritingTakesTheMeanWidth) {
  SegLines s(600, 100);
  const int l = s.add_line();
  const int widths[] = {40, 44, 42, 46};
  int x = 10;
  for (int w : widths) {
    // Boxes are inclusive, so x..x+w-1 is exactly w wide, with a 10-pixel gap to the next.
    s.box(l, x, 10, x + w - 1, 59);
    x += w + 10;
  }
  std::vector<SEG_LINECTX>& c = s.contexts();
  // The preset width of 30 differs from every box, so a result of 43 proves the mean
  // (40+44+42+46)/4 was taken.
  c[0].height = 50;
  c[0].width = 30;
  ASSERT_EQ(Seg_simple_width(1, c.data(), &s.work()), 0);
  EXPECT_EQ(c[0].width, 43);
  // One unit far too wide: not even, the width stays.
  SegLines u(600, 100);
  const int m = u.add_line();
  u.box(m, 10, 10, 49, 59);
  // A 140-wide unit beside a 40-wide one breaks the even test, so the preset width 30 is left as
  // it was.
  u.box(m, 60, 10, 199, 59);
  std::vector<SEG_LINECTX>& d = u.contexts();
  d[0].height = 50;
  d[0].width = 30;
  ASSERT_EQ(Seg_simple_width(1, d.data(), &u.work()), 0);
  EXPECT_EQ(d[0].width, 30);
}

TEST(Size, GuideLines) {
  struct Case {
    const char* what;
    std::vector<std::vector<int>> boxes;
    int result;
    float us, ui, ls, li;
  };
  const std::vector<Case> cases = {
      {"one point: flat lines through it", {{10, 10, 59, 59}}, 0, 0, 10, 0, 59},
      {"a rising line", {{0, 20, 50, 70}, {100, 10, 150, 60}}, 0, -0.1f, 22.5f, -0.1f, 72.5f},
      {"all points at one x fail", {{10, 10, 59, 59}, {10, 12, 59, 61}}, kSegTable, 0, 0, 0, 0},
  };
  for (const Case& t : cases) {
    SegLines s(400, 100);
    const int l = s.add_line();
    for (const auto& b : t.boxes) s.box(l, b[0], b[1], b[2], b[3]);
    std::vector<SEG_LINECTX>& c = s.contexts();
    c[0].height = 50;
    EXPECT_EQ(Seg_calc_baseline(&c[0], &s.work()), t.result) << t.what;
    // A failing fit sets no lines worth checking, so the numeric checks are skipped.
    if (t.result != 0) continue;
    EXPECT_NEAR(c[0].upper_slope, t.us, 1e-4) << t.what;
    EXPECT_NEAR(c[0].upper_intercept, t.ui, 1e-3) << t.what;
    EXPECT_NEAR(c[0].lower_slope, t.ls, 1e-4) << t.what;
    EXPECT_NEAR(c[0].lower_intercept, t.li, 1e-3) << t.what;
  }
}

// ---------------------------------------------------------------------------
// Division
// ---------------------------------------------------------------------------

std::vector<uint8_t> mask_of(const std::vector<int>& profile, int h) {
  // Builds a row-major w × h mask in which column x is inked from row 0 up to profile[x]-1. The
  // column's ink count then equals profile[x], which must not exceed h.
  const int w = static_cast<int>(profile.size());
  std::vector<uint8_t> m(static_cast<size_t>(w) * h, 0);
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < profile[static_cast<size_t>(x)]; ++y) m[static_cast<size_t>(y) * w + x] = 1;
  return m;
}

TEST(Division, FiveTapEdgesAreCopies) {
  const std::vector<int> p = {10, 0, 20, 0, 30, 0, 40, 0, 50};
  std::vector<int> s(p.size());
  smooth_profile(p.data(), 9, true, s.data());
  // Five-tap trace at index 2: (10 + 0 + 80 + 0 + 30 + 5)/10 = 125/10 = 12 with integer division.
  // The two entries at each end have no full window and copy the nearest computed value.
  EXPECT_EQ(s[2], (10 + 0 + 80 + 0 + 30 + 5) / 10);
  EXPECT_EQ(s[0], s[2]);
  EXPECT_EQ(s[1], s[2]);
  EXPECT_EQ(s[8], s[6]);
  EXPECT_EQ(s[7], s[6]);
  smooth_profile(p.data(), 9, false, s.data());
  // Three-tap trace at index 1: (10 + 0 + 20 + 2)/4 = 32/4 = 8. Only index 0 and index 8 are
  // copies here.
  EXPECT_EQ(s[1], (10 + 0 + 20 + 2) / 4);
  EXPECT_EQ(s[0], s[1]);
  EXPECT_EQ(s[8], s[7]);
}

TEST(Division, CutsFromProfiles) {
  const SEG_PARAM p = seg_test_param();
  std::vector<int> two(100, 40);  // two characters with a light middle
  // A flat profile of 40 with a light valley of 2 in columns 47..52 stands for two characters
  // joined across a faint middle.
  for (int x = 47; x <= 52; ++x) two[static_cast<size_t>(x)] = 2;
  std::vector<int> close = two;   // two valleys 6 apart, the right one deeper
  for (int x = 40; x <= 43; ++x) close[static_cast<size_t>(x)] = 4;
  for (int x = 47; x <= 52; ++x) close[static_cast<size_t>(x)] = 40;
  // close gets a shallow valley of 4 at 40..43 and a zero valley at 48..50, with 47..52 first
  // restored to 40 so only the deeper pit remains there.
  for (int x = 48; x <= 50; ++x) close[static_cast<size_t>(x)] = 0;
  struct Case {
    const char* what;
    std::vector<int> profile;
    int h, W, H;
    std::vector<int> cuts;
  };
  // h is the mask height, and W and H are the character width and height estimates the division
  // compares the unit against.
  const std::vector<Case> cases = {
      {"a unit 4 pixels wide is never divided", {40, 0, 0, 40}, 40, 1, 40, {}},
      {"a clear middle gap is cut at its last deepest column", two, 40, 50, 40, {51}},
      {"the deeper of two close valleys stays", close, 40, 50, 40, {49}},
      {"a unit barely wider than a character stays", two, 40, 90, 40, {}},
  };
  for (const Case& t : cases) {
    const std::vector<uint8_t> m = mask_of(t.profile, t.h);
    std::vector<int> cuts(t.profile.size() + 2);
    // The cut buffer has room for profile size + 2 entries. k_division returns the number of cuts,
    // and a negative return is treated as none by the resize below.
    const int n = k_division(m.data(), static_cast<int>(t.profile.size()), t.h, t.W, t.H, 240, p, cuts.data());
    cuts.resize(static_cast<size_t>(std::max(n, 0)));
    EXPECT_EQ(cuts, t.cuts) << t.what;
  }
}

TEST(Division, DivideLabel) {
  struct Case {
    const char* what;
    int x0, x1;
    std::vector<int> cuts;
    std::vector<std::vector<int>> parts;  // number, x0, x1
  };
  // The cuts split the x axis into numbered intervals: left of 50 is 0, 50..100 is 1, right of 100
  // is 2. A piece wholly inside one interval takes its number. A cut through the piece's body
  // splits it at the cut, with the parts sharing the cut column (10..50 and 50..90). A cut within
  // the edge margin or off a narrow piece's centre is ignored.
  const std::vector<Case> cases = {
      {"a piece wholly between two cuts takes that interval's number", 60, 80, {50, 100}, {{1, 60, 80}}},
      {"a piece right of every cut", 120, 140, {50, 100}, {{2, 120, 140}}},
      {"a cut inside splits the piece", 10, 90, {50}, {{0, 10, 50}, {1, 50, 90}}},
      {"a cut inside the margin is not used", 10, 90, {11}, {{1, 10, 90}}},
      {"a narrow piece is cut only through its centre", 40, 42, {41}, {{0, 40, 41}, {1, 41, 42}}},
      {"a narrow piece is not cut off centre", 40, 42, {40}, {{1, 40, 42}}},
  };
  for (const Case& t : cases) {
    SegLines s(200, 60);
    const int l = s.add_line();
    s.box(l, t.x0, 10, t.x1, 40);
    HKANJI_STRHEAD* head = s.lines();
    SEG_WORK& w = s.work();
    int made = 0;
    // Divides piece 0 of the line. made receives how many pieces now describe it, stored from
    // index 0 of the line's pieces array.
    ASSERT_EQ(Seg_divide_label(0, t.cuts.data(), static_cast<int>(t.cuts.size()), &head->lines[0], &made, &w), 0);
    std::vector<std::vector<int>> parts;
    for (int i = 0; i < made; ++i) {
      const HKANJI_PIECE& p = head->lines[0].pieces[i];
      parts.push_back({p.number, p.x0, p.x1});
    }
    EXPECT_EQ(parts, t.parts) << t.what;
  }
}

TEST(Division, APartWithoutInkAndAFullLineFail) {
  SegLines s(200, 60);
  const int l = s.add_line();
  const uint16_t a = s.box(l, 10, 10, 30, 40);
  // The same label gets a second inked block with blank columns between, so one piece covers two
  // separated inks.
  s.ink(a, 60, 10, 80, 40);  // the same label further right, blank between
  HKANJI_STRHEAD* head = s.lines();
  // The piece box is widened by hand to cover the second block added by ink().
  head->lines[0].pieces[0].x1 = 80;
  SEG_WORK& w = s.work();
  int made = 0;
  const int cuts[] = {40, 50};
  // Cuts at 40 and 50 carve out a middle part with no ink in it, which is reported as kSegTable.
  EXPECT_EQ(Seg_divide_label(0, cuts, 2, &head->lines[0], &made, &w), kSegTable);
  SegLines f(200, 60);
  const int m = f.add_line();
  f.box(m, 10, 10, 90, 40);
  HKANJI_STRHEAD* fh = f.lines();
  // Room for only one piece while the cut needs two, so the call must fail with kSegNoRoom.
  fh->lines[0].piece_capacity = 1;
  const int cut = 50;
  EXPECT_EQ(Seg_divide_label(0, &cut, 1, &fh->lines[0], &made, &f.work()), kSegNoRoom);
  // After the failure the original piece keeps its number 1 and the count stays 1.
  EXPECT_EQ(fh->lines[0].pieces[0].number, 1);
  EXPECT_EQ(fh->lines[0].piece_count, 1);
}

TEST(Division, TouchingCharactersBecomeTwoUnitsAndAnEdgeStripIsDropped) {
  // Two 40 × 40 blocks joined by a thin bar: one piece, one unit.
  SegLines s(300, 100);
  const int l = s.add_line();
  const uint16_t a = s.box(l, 10, 10, 49, 49);
  s.ink(a, 50, 28, 55, 30);
  s.ink(a, 56, 10, 95, 49);
  HKANJI_STRHEAD* head = s.lines();
  head->lines[0].pieces[0].x1 = 95;
  std::vector<SEG_LINECTX>& c = s.contexts();
  // A width estimate of 43 against an 86-wide piece (10..95) makes it about two characters, which
  // invites a cut.
  c[0].width = 43;
  c[0].height = 40;
  ASSERT_EQ(Seg_divide_char(&c[0], &s.work()), 0);
  ASSERT_EQ(c[0].unit_count, 2);
  // The cut falls in or near the bar at 50..55, so the first unit ends by 56 and the second starts
  // from 50.
  EXPECT_LE(c[0].units[0].x1, 56);
  EXPECT_GE(c[0].units[1].x0, 50);
  // The split shows in both the context's piece count and the line's own piece array.
  EXPECT_EQ(c[0].piece_count, 2);
  EXPECT_EQ(head->lines[0].piece_count, 2);

  // A short strip at the left edge is not cut off.
  SegLines e(300, 100);
  const int m = e.add_line();
  const uint16_t b = e.box(m, 10, 45, 29, 49);  // low strip 20 × 5
  e.ink(b, 30, 46, 35, 47);
  e.ink(b, 36, 10, 115, 49);
  HKANJI_STRHEAD* eh = e.lines();
  eh->lines[0].pieces[0].x1 = 115;
  // The piece box covers the strip and the 80-wide block, so its top is set to the block's 10
  // rather than the strip's 45.
  eh->lines[0].pieces[0].y0 = 10;
  std::vector<SEG_LINECTX>& d = e.contexts();
  d[0].width = 80;
  d[0].height = 40;
  // With these ratios the piece is close enough to one character wide that the strip is not cut
  // away and one unit remains.
  e.param.div_ratio = 1.2f;
  e.param.nodiv_width = 1.0f;
  ASSERT_EQ(Seg_divide_char(&d[0], &e.work()), 0);
  EXPECT_EQ(d[0].unit_count, 1);
}

TEST(Division, ALineWithoutASizeEstimateIsLeftUndivided) {
  SegLines s(300, 100);
  const int l = s.add_line();
  s.box(l, 10, 10, 200, 49);
  std::vector<SEG_LINECTX>& c = s.contexts();
  // A width of 0 means no size estimate, so the 191-wide piece is not divided.
  c[0].width = 0;
  c[0].height = 40;
  ASSERT_EQ(Seg_divide_char(&c[0], &s.work()), 0);
  EXPECT_EQ(c[0].unit_count, 1);
}

// ---------------------------------------------------------------------------
// Costs, candidates and selection
// ---------------------------------------------------------------------------

SEG_UNIT unit(int x0, int y0, int x1, int y1, int start, int end) {
  // Builds a unit with the given box and column range start..end. Its size is the truncated
  // geometric mean of the width and height that set_box stores.
  SEG_UNIT u{};
  set_box(u, x0, y0, x1, y1);
  u.start = static_cast<uint16_t>(start);
  u.end = static_cast<uint16_t>(end);
  u.size = static_cast<uint16_t>(std::sqrt(double(u.width) * u.height));
  return u;
}

TEST(Costs, ThreeCoincidingCentresGiveAFiniteTripleCost) {
  SEG_LINECTX c{};
  c.width = 40;
  c.height = 40;
  SEG_PARAM p = seg_test_param();
  const SEG_UNIT a = unit(10, 10, 50, 50, 0, 1);
  // Three identical units have coinciding centres. The cost must stay finite and equal the cost
  // with the distance weight at 0, so the distance term adds nothing in this case.
  const float cost = triple_cost(a, a, a, c, p);
  EXPECT_TRUE(std::isfinite(cost));
  p.triple_distance = 0;
  EXPECT_FLOAT_EQ(cost, triple_cost(a, a, a, c, p));
}

TEST(Costs, SplitIsAfterTheWidestGapTheLaterOnATie) {
  const SEG_UNIT u[] = {unit(0, 0, 10, 10, 0, 1), unit(20, 0, 30, 10, 1, 2), unit(40, 0, 50, 10, 2, 3),
                        unit(80, 0, 90, 10, 3, 4)};
  const SEG_UNIT* path[] = {&u[0], &u[1], &u[2], &u[3]};
  // With inclusive boxes the gaps are 20-10-1 = 9, 9, and 80-50-1 = 29. The widest gap comes
  // before element 3, so the split is 3. With three elements the gaps tie at 9 and the later one
  // wins, giving 2. A single element gives 0.
  EXPECT_EQ(path_split(path, 4), 3);
  EXPECT_EQ(path_split(path, 3), 2);  // gaps 9 and 9: the later
  EXPECT_EQ(path_split(path, 1), 0);
}

TEST(Candidates, OnePrimitiveGivesOnePathWithBothExtraScores) {
  SegLines s(200, 100);
  const int l = s.add_line();
  s.box(l, 10, 10, 49, 49);
  s.param.bonus_one = 3.0f;
  s.param.bonus_two = 5.0f;
  SEG_NBEST** r = s.run();
  ASSERT_NE(r, nullptr);
  const auto lines = SegLines::paths(r);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].size(), 1u);
  EXPECT_EQ(lines[0][0].characters, (std::vector<std::vector<int>>{{1}}));
  s.param.bonus_one = s.param.bonus_two = 0;
  SEG_NBEST** q = s.run();
  ASSERT_NE(q, nullptr);
  // paths() copies r's contents before the second run, so the old scores stay readable. A
  // one-primitive path earns both bonuses, 3 + 5 = 8.
  EXPECT_FLOAT_EQ(lines[0][0].score, SegLines::paths(q)[0][0].score + 8.0f);
  Seg_free_result(r, nullptr);
  Seg_free_result(q, nullptr);
}

TEST(Candidates, TwentyOnePrimitivesKeepTwentyAndLaterLinesGetEmptyLists) {
  SegLines s(1200, 200);
  const int a = s.add_line();
  for (int i = 0; i < 21; ++i) s.box(a, 10 + i * 50, 10, 49 + i * 50, 49);
  const int b = s.add_line();
  s.box(b, 10, 110, 49, 149);
  // Both lines are requested; the last value, 0x7FFF, only needs to reach past every piece.
  s.segparam = HKANJI_SEGPARAM{1, 1, 1, 0, 2, 0x7FFF};
  SEG_NBEST** r = s.run();
  ASSERT_NE(r, nullptr);
  const auto lines = SegLines::paths(r);
  ASSERT_EQ(lines.size(), 2u);
  ASSERT_EQ(lines[0].size(), 1u);
  // Of 21 primitives only 20 become characters in the best path, and the next line then gets an
  // empty list.
  EXPECT_EQ(lines[0][0].characters.size(), 20u);
  EXPECT_TRUE(lines[1].empty());
  Seg_free_result(r, nullptr);
}

TEST(Candidates, CombinationsStopAtTheWidthLimitAndSuccessorsAreIndexed) {
  SegLines s(400, 100);
  const int l = s.add_line();
  for (int i = 0; i < 4; ++i) s.box(l, 10 + i * 22, 10, 29 + i * 22, 49);  // 20 wide, H 40
  std::vector<SEG_LINECTX>& c = s.contexts();
  c[0].height = 40;
  c[0].width = 40;
  int limited = 0;
  // Turning off small merging keeps the four primitives as they are.
  s.param.small_merge = 0;
  ASSERT_EQ(Seg_make_cand(&c[0], &limited, &s.work()), 0);
  EXPECT_EQ(limited, 0);
  EXPECT_EQ(c[0].primitives, 4);
  // Widths up to ⌊40 × 1.45⌋ = 58: single primitives and pairs (42), no triples (64).
  std::vector<std::vector<int>> cols;
  for (int i = 0; i < c[0].unit_count; ++i) cols.push_back({c[0].units[i].start, c[0].units[i].end});
  // Candidates are ordered by start column, then end. Pairs are 42 wide: 10..29 plus a 2-pixel gap
  // plus 20.
  EXPECT_EQ(cols, (std::vector<std::vector<int>>{{0, 1}, {0, 2}, {1, 2}, {1, 3}, {2, 3}, {2, 4}, {3, 4}}));
  // Two candidates start at column 0.
  EXPECT_EQ(c[0].first_count, 2);
  // Candidate 1 covers columns 0..2. Its successors are the candidates starting at column 2,
  // indexes 4 and 5, pointed to as a contiguous run.
  EXPECT_EQ(c[0].units[1].next, &c[0].units[4]);
  EXPECT_EQ(c[0].units[1].next_count, 2);
  // Candidate 6 ends at the last column, so it has no successor.
  EXPECT_EQ(c[0].units[6].next_count, 0);
  // Without recognition every candidate carries the same distance, 600, which is also the value
  // left in unfilled answer slots below.
  for (int i = 0; i < c[0].unit_count; ++i) EXPECT_FLOAT_EQ(c[0].units[i].distance, 600.0f);
}

// A classifier whose answers the test sets per candidate width.
struct FakeAnswers {
  // The fake callbacks share this global state. g_width holds the width of the most recent
  // normalisation, so the comparer can answer per candidate width.
  int regulate_result = 0;
  int features_result = 0;
  std::vector<std::pair<int, std::vector<CCB_CAND>>> by_width;
};
FakeAnswers g_fake;
int g_width = 0;

uint32_t fake_regulate(RGLT_REQ* r) {
  // Remembers the candidate's normalised width. A nonzero return is treated as a failed
  // normalisation.
  g_width = r->width;
  return static_cast<uint32_t>(g_fake.regulate_result);
}
int fake_features(FTR_REQ* f) {
  // Clears the feature output so every candidate gets the same features; only the return code
  // matters.
  std::memset(f->output, 0, 480);
  return g_fake.features_result;
}
uint32_t fake_compare(const float*, const uint16_t*, DIC_LIST*, uint32_t wanted, CCB_CAND* out, uint32_t) {
  // Copies, in order, up to wanted answers stored for the last normalised width. If fewer than
  // wanted, it writes one kNoCandidateRow entry after them as an end mark, and it returns how many
  // it gave.
  uint32_t n = 0;
  for (const auto& [w, answers] : g_fake.by_width)
    if (w == g_width)
      for (const CCB_CAND& a : answers)
        if (n < wanted) out[n++] = a;
  if (n < wanted) out[n] = CCB_CAND{kNoCandidateRow, 0};
  return n;
}

TEST(Recognition, FailedNormalisationAndFeaturesGiveTheirCodes) {
  const SegClassifier table{fake_regulate, fake_features, fake_compare, nullptr};
  set_seg_classifier(&table);
  struct Case {
    int regulate, features, want;
  };
  // Each case sets one callback to fail. Both the direct call and a full run must report it: the
  // code for the former, a null result for the latter.
  for (const Case& t : {Case{0x7002, 0, kSegRegulate}, Case{0, 5, kSegFeatures}, Case{0, 0, 0}}) {
    g_fake = FakeAnswers{};
    g_fake.regulate_result = t.regulate;
    g_fake.features_result = t.features;
    SegLines s(200, 100);
    const int l = s.add_line();
    s.box(l, 10, 10, 49, 49);
    std::vector<SEG_LINECTX>& c = s.contexts();
    c[0].height = 40;
    c[0].width = 40;
    s.param.recognise = 1;
    int limited = 0;
    EXPECT_EQ(Seg_make_cand(&c[0], &limited, &s.work()), t.want);
    s.segparam.kind = 1;
    SEG_NBEST** r = s.run();
    EXPECT_EQ(r == nullptr, t.want != 0);
    Seg_free_result(r, nullptr);
  }
  // Resets the classifier so later tests run without these fakes.
  set_seg_classifier(nullptr);
}

TEST(Recognition, CodesComeFromTheClassRowsAndTheDuplicatePenaltyGoesToTheOthers) {
  // Three primitives 20 wide: singles (20) read 区 at 20, pairs (42) read
  // 区 at 10 with a clear gap. The first pair is the confident reading;
  // the candidates overlapping it that also read 区 are penalised, the last
  // single (columns 2..3) is not.
  constexpr uint16_t kKu = 0xB6E8, kMachi = 0xC4AE;
  // Class rows index the code table: row 0 reads kKu and row 1 reads kMachi. Row 2 stays
  // value-initialised.
  std::vector<CMP_CODETBL> rows(3);
  rows[0].jis = kKu;
  rows[1].jis = kMachi;
  DIC_LIST context{};
  context.k2 = reinterpret_cast<const uint8_t*>(rows.data());
  context.k2_count = 2;
  g_fake = FakeAnswers{};
  // Width-20 candidates answer row 0 at 20, then row 1 at 40 and 45. Width-42 candidates answer
  // row 0 at 10, then row 1 at 40.
  g_fake.by_width = {{20, {{0, 20.0f}, {1, 40.0f}, {1, 45.0f}}}, {42, {{0, 10.0f}, {1, 40.0f}}}};
  const SegClassifier table{fake_regulate, fake_features, fake_compare, nullptr};
  set_seg_classifier(&table);
  SegLines s(400, 100);
  const int l = s.add_line();
  for (int i = 0; i < 3; ++i) s.box(l, 10 + i * 22, 10, 29 + i * 22, 49);
  s.param.recognise = 1;
  s.param.duplicate = 1;
  s.param.small_merge = 0;
  std::vector<SEG_LINECTX>& c = s.contexts();
  c[0].height = 40;
  c[0].width = 40;
  SEG_WORK& w = s.work();
  w.context = &context;
  int limited = 0;
  ASSERT_EQ(Seg_make_cand(&c[0], &limited, &w), 0);
  set_seg_classifier(nullptr);
  ASSERT_EQ(c[0].unit_count, 5);
  std::vector<float> adjust;
  for (int i = 0; i < 5; ++i) adjust.push_back(c[0].units[i].adjust);
  // Order is {0,1}, {0,2}, {1,2}, {1,3}, {2,3}. The confident pair {0,2} keeps 0. {0,1}, {1,2} and
  // {1,3} overlap its columns and also read kKu, so each gets 1. {2,3} starts where {0,2} ends and
  // keeps 0.
  EXPECT_EQ(adjust, (std::vector<float>{1, 0, 1, 1, 0}));
  const SEG_UNIT& single = c[0].units[0];
  EXPECT_EQ(single.code, kKu);
  // Slot 1 holds the second answer's code. Slot 3 lies past the three answers and keeps code 0
  // with distance 600.
  EXPECT_EQ(single.codes[1], kMachi);
  EXPECT_EQ(single.codes[3], 0);
  EXPECT_FLOAT_EQ(single.distances[3], 600.0f);
  // The gap is between the first answer (20) and the first answer with a different code (40): 40 -
  // 20 = 20.
  EXPECT_FLOAT_EQ(single.gap_distance, 20.0f);
  EXPECT_FLOAT_EQ(single.confidence, 20.0f * 20.0f / 60.0f);
  const SEG_UNIT& pair = c[0].units[1];
  // The pair has only two answers, and its confidence is 0.
  EXPECT_FLOAT_EQ(pair.confidence, 0.0f);  // only two answers
  // With the switch off nobody is penalised.
  s.param.duplicate = 0;
  set_seg_classifier(&table);
  std::vector<SEG_LINECTX>& d = s.contexts();
  d[0].height = 40;
  d[0].width = 40;
  SEG_WORK& w2 = s.work();
  w2.context = &context;
  ASSERT_EQ(Seg_make_cand(&d[0], &limited, &w2), 0);
  set_seg_classifier(nullptr);
  for (int i = 0; i < d[0].unit_count; ++i) EXPECT_FLOAT_EQ(d[0].units[i].adjust, 0.0f);
}

TEST(Selection, BestCountKeepsTheLowestScoresAndTiesKeepTheFirstPath) {
  // Four equal units: with best count 3 the list holds three ascending
  // scores, each path covering all four primitives.
  SegLines s(400, 100);
  const int l = s.add_line();
  for (int i = 0; i < 4; ++i) s.box(l, 10 + i * 22, 10, 29 + i * 22, 49);
  s.segparam.best = 3;
  SEG_NBEST** r = s.run();
  ASSERT_NE(r, nullptr);
  const auto lines = SegLines::paths(r);
  ASSERT_EQ(lines[0].size(), 3u);
  // Each path's score is no lower than the one before it, so the best path is first.
  for (size_t i = 1; i < lines[0].size(); ++i) EXPECT_LE(lines[0][i - 1].score, lines[0][i].score);
  for (const Path& p : lines[0]) {
    int pieces = 0;
    // Counts pieces across all characters. Every kept path must cover all four primitives exactly
    // once.
    for (const auto& ch : p.characters) pieces += static_cast<int>(ch.size());
    EXPECT_EQ(pieces, 4);
  }
  Seg_free_result(r, nullptr);
  // All costs 0: every path scores 0, the first found stays.
  SegLines z(400, 100);
  const int m = z.add_line();
  for (int i = 0; i < 3; ++i) z.box(m, 10 + i * 22, 10, 29 + i * 22, 49);
  // Value-initialised parameters make every cost 0. The limits are raised only far enough to allow
  // candidates and units.
  SEG_PARAM zero;
  zero.cand_max_width = 10;
  zero.cand_max_ratio = 10;
  zero.unit_capacity = 2;
  z.param = zero;
  z.segparam.best = 1;
  SEG_NBEST** q = z.run();
  ASSERT_NE(q, nullptr);
  const auto zl = SegLines::paths(q);
  ASSERT_EQ(zl[0].size(), 1u);
  // With all scores tied at 0, the first path found wins, and it reads each primitive as its own
  // character.
  EXPECT_EQ(zl[0][0].characters, (std::vector<std::vector<int>>{{1}, {2}, {3}}));
  Seg_free_result(q, nullptr);
}

TEST(Selection, TheSplitFollowsTheWidestGap) {
  SegLines s(400, 100);
  const int l = s.add_line();
  s.box(l, 10, 10, 49, 49);
  s.box(l, 55, 10, 94, 49);
  // Gaps are 5 (49 to 55), 55 (94 to 150) and 5 (189 to 195), so the widest comes after the second
  // character and the split is 2.
  s.box(l, 150, 10, 189, 49);  // wide gap before the third
  s.box(l, 195, 10, 234, 49);
  SEG_NBEST** r = s.run();
  ASSERT_NE(r, nullptr);
  const auto lines = SegLines::paths(r);
  ASSERT_EQ(lines[0][0].characters.size(), 4u);
  EXPECT_EQ(lines[0][0].split, 2);
  Seg_free_result(r, nullptr);
}

// ---------------------------------------------------------------------------
// Entries and stretches
// ---------------------------------------------------------------------------

std::vector<int> piece_counts(HKANJI_STRHEAD* head) {
  // Snapshot of each line's piece count, used to show an entry call changed nothing.
  std::vector<int> out;
  for (int l = 0; l < head->line_count; ++l) out.push_back(head->lines[l].piece_count);
  return out;
}

TEST(Stretch, Cases) {
  struct Case {
    const char* what;
    HKANJI_SEGPARAM sp;
    std::vector<size_t> characters;  // per result line: characters of the best path
    bool only_null;
  };
  // The fixture has three lines: three pieces, none, then two. Bad line ranges give a list whose
  // first entry is null. Start x 400 lies past line one's pieces, so line one gives nothing and
  // the empty line gives nothing. End x 60 keeps only the last line's first piece (10..49). Start
  // x 60 drops line one's first piece and leaves two.
  const std::vector<Case> cases = {
      {"first line 0", {1, 1, 0, 0, 2, 500}, {}, true},
      {"last line past the count", {1, 1, 1, 0, 4, 500}, {}, true},
      {"first after last", {1, 1, 3, 0, 2, 500}, {}, true},
      {"start x >= end x on one line: one line, no candidates", {1, 1, 1, 300, 1, 200}, {0}, false},
      {"whole stretch", {1, 1, 1, 0, 3, 500}, {3, 0, 2}, false},
      {"start x past the first line's pieces moves to the next line with pieces", {1, 1, 1, 400, 3, 500}, {0, 0, 2}, false},
      {"end x cuts the last line", {1, 1, 1, 0, 3, 60}, {3, 0, 1}, false},
      {"start x inside the first line", {1, 1, 1, 60, 1, 500}, {2}, false},
  };
  for (const Case& t : cases) {
    SegLines s(600, 300);
    const int a = s.add_line();
    for (int i = 0; i < 3; ++i) s.box(a, 10 + i * 50, 10, 49 + i * 50, 49);
    s.add_line();  // no pieces
    const int c = s.add_line();
    for (int i = 0; i < 2; ++i) s.box(c, 10 + i * 50, 210, 49 + i * 50, 249);
    s.segparam = t.sp;
    SEG_NBEST** r = s.run();
    ASSERT_NE(r, nullptr) << t.what;
    if (t.only_null) {
      // A refused stretch still returns an array, but its first entry is null.
      EXPECT_EQ(r[0], nullptr) << t.what;
    } else {
      const auto lines = SegLines::paths(r);
      ASSERT_EQ(lines.size(), t.characters.size()) << t.what;
      for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].empty() ? 0u : lines[i][0].characters.size(), t.characters[i]) << t.what << " line " << i;
    }
    Seg_free_result(r, nullptr);
    // Piece numbers are 1, 2, ... again.
    HKANJI_STRHEAD* head = s.lines();
    for (int l = 0; l < head->line_count; ++l)
      for (int i = 0; i < head->lines[l].piece_count; ++i) EXPECT_EQ(head->lines[l].pieces[i].number, i + 1) << t.what;
  }
}

TEST(Stretch, ThePieceNumbersOfAResultIndexTheLine) {
  // Start inside the line: the results name pieces of the whole line's array.
  SegLines s(600, 100);
  const int a = s.add_line();
  for (int i = 0; i < 3; ++i) s.box(a, 10 + i * 50, 10, 49 + i * 50, 49);
  s.segparam = HKANJI_SEGPARAM{1, 1, 1, 60, 1, 500};
  SEG_NBEST** r = s.run();
  ASSERT_NE(r, nullptr);
  // Starting at x 60 skips piece 1. The characters are named 2 and 3 by their place in the whole
  // line, not 1 and 2 within the stretch.
  EXPECT_EQ(SegLines::paths(r)[0][0].characters, (std::vector<std::vector<int>>{{2}, {3}}));
  Seg_free_result(r, nullptr);
}

TEST(Stretch, TheWrongEntryForTheKindAnswersNullAndTouchesNothing) {
  SegLines s(600, 100);
  const int a = s.add_line();
  for (int i = 0; i < 3; ++i) s.box(a, 10 + i * 50, 10, 49 + i * 50, 49);
  HKANJI_STRHEAD* head = s.lines();
  // A piece numbered 0 must keep that number through a refused call.
  head->lines[0].pieces[1].number = 0;  // a dropped piece stays in place
  const std::vector<int> before = piece_counts(head);
  s.segparam.kind = 2;
  // Kind 2 belongs to the n-best entry, so the lattice entry answers null and changes neither the
  // counts nor the zeroed number.
  EXPECT_EQ(s.run_lattice(), nullptr);
  EXPECT_EQ(piece_counts(head), before);
  EXPECT_EQ(head->lines[0].pieces[1].number, 0);
  s.segparam.kind = 5;
  // Kind 5 belongs to the lattice entry, so the n-best entry answers null in the same way.
  EXPECT_EQ(s.run(), nullptr);
  EXPECT_EQ(head->lines[0].pieces[1].number, 0);
}

TEST(Lattice, ColumnsRunOnFromLineToLine) {
  SegLines s(600, 300);
  const int a = s.add_line();
  for (int i = 0; i < 3; ++i) s.box(a, 10 + i * 50, 10, 49 + i * 50, 49);
  const int b = s.add_line();
  for (int i = 0; i < 2; ++i) s.box(b, 10 + i * 50, 110, 49 + i * 50, 149);
  s.segparam = HKANJI_SEGPARAM{1, 5, 1, 0, 2, 500};
  s.param.cand_max_width = 1.0f;  // single primitives only
  SEG_LATTICE** r = s.run_lattice();
  ASSERT_NE(r, nullptr);
  std::vector<std::vector<int>> cols;
  for (SEG_LATTICE** l = r; *l != nullptr; ++l)
    for (SEG_LATTICE* e = *l; e->pieces != nullptr; ++e) cols.push_back({e->start, e->end, e->pieces[0]});
  // Columns keep counting across lines: line two's primitives are columns 3..5, while their piece
  // numbers restart at 1 within that line.
  EXPECT_EQ(cols, (std::vector<std::vector<int>>{{0, 1, 1}, {1, 2, 2}, {2, 3, 3}, {3, 4, 1}, {4, 5, 2}}));
  Seg_free_result(nullptr, r);
}

TEST(Failures, EveryAllocationFailedInTurnGivesNullAndLeaksNothing) {
  for (int kind : {1, 5}) {
    for (long n = 0;; ++n) {
      SegLines s(600, 300);
      const int a = s.add_line();
      for (int i = 0; i < 3; ++i) s.box(a, 10 + i * 50, 10, 49 + i * 50, 49);
      // A fourth piece, two blocks joined by a bar, forces division, so the division allocations
      // are exercised too.
      const uint16_t t = s.box(a, 170, 10, 209, 49);
      s.ink(t, 210, 28, 215, 30);
      s.ink(t, 216, 10, 255, 49);
      const int b = s.add_line();
      for (int i = 0; i < 2; ++i) s.box(b, 10 + i * 50, 110, 49 + i * 50, 149);
      HKANJI_STRHEAD* head = s.lines();
      head->lines[0].pieces[3].x1 = 255;
      s.segparam = HKANJI_SEGPARAM{3, static_cast<uint16_t>(kind), 1, 0, 2, 500};
      HKANJI_STAGE& st = s.stage();
      freeknj::AllocFault fault;
      // fail_alloc picks which allocation fails. fault.hit reports whether the run got that far;
      // the loop raises n until a run completes without a hit.
      fault.fail_alloc = n;
      freeknj::set_alloc_fault(&fault);
      void* r = kind == 5 ? static_cast<void*>(Seg_multi_segment_lattice(&st)) : static_cast<void*>(Seg_multi_segment(&st));
      freeknj::set_alloc_fault(nullptr);
      // No hit means every allocation of this run has now been failed once, so the whole run must
      // succeed and its result is freed.
      if (!fault.hit) {
        ASSERT_NE(r, nullptr);
        if (kind == 5) Seg_free_result(nullptr, static_cast<SEG_LATTICE**>(r));
        else Seg_free_result(static_cast<SEG_NBEST**>(r), nullptr);
        break;
      }
      EXPECT_EQ(r, nullptr) << "allocation " << n;
      // The line set is still whole and freeable (the fixture frees it).
      for (int l = 0; l < head->line_count; ++l) EXPECT_LE(head->lines[l].piece_count, head->lines[l].piece_capacity);
    }
  }
}

}  // namespace
}  // namespace loosehand::test
