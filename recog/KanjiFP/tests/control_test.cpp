// The control's road over scripted requests: the set-up checks with the
// ring's exact contents, the region and mark-group tables, the call of the
// restricted recogniser for a field without ink, the scoring rules, a read
// through the plain road, and every stop putting back what the caller
// handed over.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "recog/KanjiFP/common/freeknj.h"
#include "recog/KanjiFP/ctl/control.h"
#include "recog/KanjiFP/exs/exs.h"
#include "recog/KanjiFP/key/key.h"
#include "recog/KanjiFP/tests/drawnline.h"
#include "recog/KanjiFP/tests/freereq.h"
#include "recog/KanjiFP/tests/templatecls.h"
#include "recog/KanjiFP/tests/wordlist.h"

namespace loosehand::test {
namespace {

using Codes = std::vector<uint32_t>;
constexpr float kMax = std::numeric_limits<float>::max();

// A blank page with `lines` plain lines of one record each.
void blank_lines(FreeRequest& r, int lines, uint32_t category = 0) {
  for (int i = 0; i < lines; ++i) r.line(0, 0, 99, 19, 1, category);
}

TEST(Control, WorkAreaSizeIsCheckedFirst) {
  struct Case {
    size_t size;
    int result;
    Codes ring;
  } cases[] = {
      {888463, -1, {kFreeWorkArea}},
      {888464, 0, {kFreeNoInk}},
      {kHKanjiWorkSize, 0, {kFreeNoInk}},
  };
  for (const Case& c : cases) {
    FreeRequest r(100, 20);
    blank_lines(r, 1);
    r.work_size = c.size;
    EXPECT_EQ(r.run(), c.result) << c.size;
    EXPECT_EQ(r.trace(), c.ring) << c.size;
  }
}

TEST(Control, ContextChecksStopWithTheirCodes) {
  struct Case {
    std::string what;
    void (*set)(FreeRequest&);
    Codes ring;
  } cases[] = {
      {"not open", [](FreeRequest& r) { r.open = false; }, {kFreeNotOpen}},
      {"K1 of another raw dimension", [](FreeRequest& r) { r.k1_raw = 176; }, {kFreeNoK1}},
      {"K1 of another output dimension", [](FreeRequest& r) { r.k1_out = 90; }, {kFreeNoK1}},
      {"F1 of another raw dimension", [](FreeRequest& r) { r.f1_raw = 391; }, {kFreeNoF1}},
      {"F1 of another output dimension", [](FreeRequest& r) { r.f1_out = 121; }, {kFreeNoF1}},
      {"no parameter directory", [](FreeRequest& r) { r.f4 = false; }, {kFreeNoDirectory}},
  };
  for (const Case& c : cases) {
    FreeRequest r(100, 20);
    blank_lines(r, 1, 0x400);
    c.set(r);
    EXPECT_EQ(r.run(), 1) << c.what;
    EXPECT_EQ(r.trace(), c.ring) << c.what;
    EXPECT_TRUE(r.calls().empty()) << c.what;
  }
  FreeRequest none(100, 20);
  EXPECT_EQ(none.run(), 1);
  EXPECT_EQ(none.trace(), Codes{kFreeNoLines});
}

TEST(Control, LineAndRegionLimits) {
  struct Case {
    int lines, excluded, result;
    Codes ring;
  } cases[] = {
      {2048, 0, 0, {kFreeNoInk}},
      {2049, 0, 1, {kFreeTooManyLines}},
      {2048, 1, 1, {kFreeTooManyLines}},
      {2047, 1, 0, {kFreeNoInk}},
      {2047, 2, 1, {kFreeTooManyLines}},
  };
  for (const Case& c : cases) {
    FreeRequest r(100, 20);
    blank_lines(r, c.lines);
    for (int i = 0; i < c.excluded; ++i) r.exclude(10, 10, 20, 15);
    EXPECT_EQ(r.run(), c.result) << c.lines << " lines, " << c.excluded << " excluded";
    EXPECT_EQ(r.trace(), c.ring) << c.lines << " lines, " << c.excluded << " excluded";
  }
}

TEST(Control, RegionTableHoldsLinesThenExcludedRectangles) {
  FreeRequest r(200, 60);
  r.line(0, 0, 99, 19, 2, 0x400);
  r.line(0, 20, 99, 39, 1, 0x100);
  r.line(0, 40, 99, 59, 1, 0x100000);
  r.exclude(120, 5, 150, 25);
  ASSERT_EQ(r.run(), 0);
  const auto* regions = reinterpret_cast<const HKANJI_REGION*>(r.work() + freeknj::kRegionsAt);
  struct Want {
    uint16_t kind, subkind, tl_x, tl_y, br_x, br_y;
  } want[] = {{2, 2, 0, 0, 99, 19}, {3, 3, 0, 20, 99, 39}, {2, 4, 0, 40, 99, 59}, {0xFFFF, 0, 120, 5, 150, 25}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(regions[i].kind, want[i].kind) << i;
    EXPECT_EQ(regions[i].subkind, want[i].subkind) << i;
    EXPECT_EQ(regions[i].tl_x, want[i].tl_x) << i;
    EXPECT_EQ(regions[i].tl_y, want[i].tl_y) << i;
    EXPECT_EQ(regions[i].br_x, want[i].br_x) << i;
    EXPECT_EQ(regions[i].br_y, want[i].br_y) << i;
  }
  EXPECT_EQ(regions[4].kind, 0);
}

TEST(Control, AreaKindsFollowTheRecordsMasks) {
  struct Case {
    uint32_t mask;
    uint16_t group;
    uint16_t kind, subkind;
  } cases[] = {
      {0, 0, 1, 0},          {0x400, 0, 2, 2},    {0x800, 0, 2, 1},     {0x10000, 0, 2, 2},
      {0x80000, 0, 2, 3},    {0x100000, 0, 2, 4}, {0x100, 0, 3, 3},     {0x200, 0, 3, 2},
      {0x300, 0, 3, 1},      {0x500, 0, 0, 0},    {0x400, 7, 0x8000, 1},
  };
  for (const Case& c : cases) {
    HKANJI_CHAR rec{};
    rec.category = c.mask;
    HKANJI_CHARREF ref{0, 0, &rec};
    FLDFMT f{};
    f.char_flags = 0x0002;
    HKANJI_LINE l{};
    l.count = 1;
    l.first = &ref;
    l.overmark_group = c.group;
    l.field = &f;
    EXPECT_EQ(freeknj_area_kind(&l), c.kind) << std::hex << c.mask;
    EXPECT_EQ(freeknj_area_subkind(&l, freeknj_area_kind(&l)), c.subkind) << std::hex << c.mask;
  }
  HKANJI_LINE empty{};
  EXPECT_EQ(freeknj_area_kind(&empty), 0);
  EXPECT_EQ(freeknj_area_subkind(&empty, 2), 0);
}

TEST(Control, AFieldWithoutInkCallsTheRecogniserOnlyForAnAddressWithPostalRecords) {
  struct Case {
    std::string what;
    uint32_t kind, postal;
    size_t calls;
  } cases[] = {
      {"address with postal records", 0x400, 2, 1},
      {"address without postal records", 0x400, 0, 0},
      {"name with postal records", 0x100, 2, 0},
      {"address and name", 0x500, 2, 0},
      {"plain", 0, 2, 0},
  };
  for (const Case& c : cases) {
    FreeRequest r(100, 20);
    blank_lines(r, 2, c.kind);
    r.kind = c.kind;
    r.postal(c.postal);
    r.answer = 1;  // the recogniser's answer does not change the result
    EXPECT_EQ(r.run(), 0) << c.what;
    EXPECT_EQ(r.trace(), Codes{kFreeNoInk}) << c.what;
    EXPECT_EQ(r.calls().size(), c.calls) << c.what;
  }
}

// The groups in the work area after a run.
std::vector<HKANJI_MARKGROUP> groups_of(const FreeRequest& r) {
  const auto* g = reinterpret_cast<const HKANJI_MARKGROUP*>(r.work() + freeknj::kGroupsAt);
  std::vector<HKANJI_MARKGROUP> out;
  for (; g->codes[0] != 0; ++g) out.push_back(*g);
  return out;
}

TEST(Control, MarkGroupsAreRunsOfOneGroupNumber) {
  struct Case {
    std::vector<uint16_t> numbers;
    std::vector<std::vector<uint16_t>> codes;
  } cases[] = {
      {{1, 1, 1}, {{0xC5D4, 0xC6BB, 0xC9DC}}},
      {{1, 2, 1}, {{0xC5D4}, {0xC6BB}, {0xC9DC}}},
      {{1, 1, 2}, {{0xC5D4, 0xC6BB}, {0xC9DC}}},
      {{1, 0, 1}, {{0xC5D4}, {0xC9DC}}},
  };
  const uint16_t printed[] = {0xC5D4, 0xC6BB, 0xC9DC};
  for (const Case& c : cases) {
    FreeRequest r(100, 80);
    for (size_t i = 0; i < c.numbers.size(); ++i) {
      const int y = static_cast<int>(i) * 20;
      if (c.numbers[i] == 0) r.line(0, y, 99, y + 19, 1, 0x400);
      else r.line(0, y, 99, y + 19, 1, 0x400, c.numbers[i], printed[i]);
    }
    EXPECT_EQ(r.run(), 0);
    const std::vector<HKANJI_MARKGROUP> g = groups_of(r);
    ASSERT_EQ(g.size(), c.codes.size());
    for (size_t k = 0; k < g.size(); ++k)
      for (size_t m = 0; m < 6; ++m) {
        const uint16_t want = m < c.codes[k].size() ? c.codes[k][m] : 0;
        EXPECT_EQ(m < 5 ? g[k].codes[m] : g[k].spare, want) << k << " " << m;
      }
  }
}

TEST(Control, AGroupTakesTheUnionOfItsMembersAndTheirLastExpectedCode) {
  FreeRequest r(200, 80);
  r.line(10, 5, 40, 20, 1, 0x400, 3, 0xC5D4, 0xC5D4);
  r.line(12, 25, 60, 35, 1, 0x400, 3, 0xC6BB, 0);
  r.line(8, 40, 30, 50, 1, 0x400, 3, 0xB8A9, 0xB8A9);
  ASSERT_EQ(r.run(), 0);
  const std::vector<HKANJI_MARKGROUP> g = groups_of(r);
  ASSERT_EQ(g.size(), 1u);
  EXPECT_EQ(g[0].left, 8);
  EXPECT_EQ(g[0].top, 5);
  EXPECT_EQ(g[0].right, 60);
  EXPECT_EQ(g[0].bottom, 50);
  EXPECT_EQ(g[0].selected, 0xB8A9);
}

TEST(Control, ASixthMemberIsIgnoredAndMakesTheResultOne) {
  for (const int members : {5, 6, 7}) {
    FreeRequest r(100, 160);
    for (int i = 0; i < members; ++i) r.line(0, i * 20, 99, i * 20 + 19, 1, 0x400, 1, 0xC5D4 + i);
    const int want = members > 5 ? 1 : 0;
    EXPECT_EQ(r.run(), want) << members;
    const Codes ring = members > 5 ? Codes{kFreeGroupMembers, kFreeNoInk} : Codes{kFreeNoInk};
    EXPECT_EQ(r.trace(), ring) << members;
    const std::vector<HKANJI_MARKGROUP> g = groups_of(r);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].codes[4], 0xC5D4 + 4);
  }
}

TEST(Control, AFaultyGroupMemberStopsTheRequest) {
  struct Case {
    std::string what;
    uint32_t records;
    uint16_t printed;
    bool mark_word;
  } cases[] = {
      {"no mark word", 1, 0xC5D4, false},
      {"no printed code", 1, 0, true},
      {"two records", 2, 0xC5D4, true},
      {"no record", 0, 0xC5D4, true},
  };
  for (const Case& c : cases) {
    FreeRequest r(100, 40);
    r.line(0, 0, 99, 19, 1, 0x400);
    r.line(0, 20, 99, 39, c.records, 0x400, 1, c.printed, 0, c.mark_word);
    EXPECT_EQ(r.run(), 1) << c.what;
    EXPECT_EQ(r.trace(), Codes{kFreeGroupMember}) << c.what;
  }
}

TEST(Control, TheCoveringRectangleMustBeValidAndOnThePage) {
  struct Case {
    std::string what;
    int x0, y0, x1, y1;
  } cases[] = {
      {"right left of left", 50, 0, 40, 19},
      {"bottom above top", 0, 19, 99, 10},
      {"beyond the page", 0, 0, 100, 19},
      {"left of the page", -5, 0, 50, 19},
  };
  for (const Case& c : cases) {
    FreeRequest r(100, 20);
    r.line(c.x0, c.y0, c.x1, c.y1, 1, 0);
    EXPECT_EQ(r.run(), 1) << c.what;
    EXPECT_EQ(r.trace(), Codes{kFreeCovering}) << c.what;
  }
}

TEST(Control, AddressScoresCountAVeryCloseFirstCandidateAsAlmostT) {
  const float t = 10.0f;
  struct Case {
    std::vector<float> first;
    float want;
  } cases[] = {
      {{0.0f}, 9.9f},
      {{0.0f, 20.1f}, 15.0f},
      {{0.0999f, 0.1f}, (9.9f + 0.1f) / 2},
      {{4.0f, 6.0f}, 5.0f},
      {{}, kMax},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(address_score(c.first.data(), static_cast<uint32_t>(c.first.size()), t), c.want)
        << c.first.size();
}

TEST(Control, NameScoresChargePForEveryCharacterLeftUndecided) {
  const float p = 30.0f;
  struct Case {
    std::vector<float> distances;
    uint32_t characters;
    float want;
  } cases[] = {
      {{10.0f, 20.0f}, 2, 15.0f},
      {{10.0f, 20.0f}, 3, 20.0f},
      {{}, 2, 30.0f},
      {{10.0f, 20.0f, 30.0f}, 2, kMax},
      {{}, 0, kMax},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(name_score(c.distances.data(), static_cast<uint32_t>(c.distances.size()), c.characters, p),
                    c.want);
}

TEST(Control, TheSmallestScoreWinsAndTheFirstOfEqualOnes) {
  struct Case {
    std::vector<float> scores;
    int winner;
  } cases[] = {
      {{5, 5, 5}, 0}, {{6, 5, 5}, 1}, {{6, 7, 5}, 2}, {{kMax, kMax, kMax}, -1}, {{kMax, 3}, 1}, {{}, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(best_alternative(c.scores.data(), static_cast<int>(c.scores.size())), c.winner);
}

TEST(Control, ACommittedWordSharesItsPartsWidthEvenly) {
  struct Case {
    int x0, x1, n;
    std::vector<PartColumn> want;
  } cases[] = {
      {0, 8, 3, {{0, 3}, {3, 3}, {6, 3}}},
      {10, 19, 3, {{10, 3}, {13, 3}, {16, 4}}},
      {0, 6, 4, {{0, 1}, {1, 1}, {2, 1}, {3, 4}}},
      {5, 6, 3, {{5, 2}, {5, 2}, {5, 2}}},
      {0, 49, 1, {{0, 50}}},
  };
  for (const Case& c : cases)
    for (int k = 0; k < c.n; ++k) {
      const PartColumn got = word_part_column(c.x0, c.x1, c.n, k);
      EXPECT_EQ(got.x, c.want[static_cast<size_t>(k)].x) << c.x0 << ".." << c.x1 << " " << k;
      EXPECT_EQ(got.width, c.want[static_cast<size_t>(k)].width) << c.x0 << ".." << c.x1 << " " << k;
    }
}

// Ink only inside printed mark groups: no written line is left, and an
// address hands its postal records once before it ends.
TEST(Control, AnAddressOfMarkGroupsAloneHandsItsPostalRecordsOnce) {
  for (const uint32_t postal : {0u, 2u}) {
    FreeRequest r(200, 40);
    const uint16_t marks[] = {0xC5D4, 0xC6BB, 0xC9DC, 0xB8A9};
    for (int i = 0; i < 4; ++i) {
      r.ink(10 + i * 40, 10, 30 + i * 40, 30);
      r.line(5 + i * 40, 5, 35 + i * 40, 35, 1, 0x400, 1, marks[i]);
    }
    r.kind = 0x400;
    r.postal(postal);
    EXPECT_EQ(r.run(), 0) << postal;
    EXPECT_EQ(r.trace(), Codes{kFreeNoText}) << postal;
    EXPECT_EQ(r.calls().size(), postal != 0 ? 1u : 0u);
  }
}

// Three boxes of ink on one line of three records.
void three_boxes(FreeRequest& r, uint32_t category) {
  r.ink(10, 10, 35, 40);
  r.ink(50, 10, 75, 40);
  r.ink(90, 10, 115, 40);
  r.line(0, 0, 139, 49, 3, category);
}

TEST(Control, APlainFieldIsReadCharacterByCharacter) {
  FreeRequest r(140, 50);
  three_boxes(r, 0);
  const FreeRequest::Handed before = [&] {
    r.block();
    return r.handed();
  }();
  EXPECT_EQ(r.run(), 0);
  EXPECT_EQ(r.trace(), Codes{});
  EXPECT_EQ(r.text(), (std::vector<uint16_t>{0xB0A1, 0xB0A1, 0xB0A1}));
  EXPECT_TRUE(r.calls().empty());
  EXPECT_EQ(r.handed(), before);
  // Each record got its own character's box.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(r.record(i).box[0], 10 + 40 * i) << i;
}

TEST(Control, TheRoadFollowsTheKindFlags) {
  struct Case {
    std::string what;
    uint32_t kind;
    bool calls;
  } cases[] = {
      {"plain", 0, false},
      {"name", 0x100, true},
      {"address", 0x400, true},
      {"both", 0x500, false},
  };
  for (const Case& c : cases) {
    FreeRequest r(140, 50);
    three_boxes(r, c.kind);
    r.kind = c.kind;
    r.postal(2);
    r.block();
    const FreeRequest::Handed before = r.handed();
    const int v = r.run();
    EXPECT_GE(v, 0) << c.what;
    EXPECT_EQ(!r.calls().empty(), c.calls) << c.what;
    EXPECT_EQ(r.handed(), before) << c.what;
  }
}

TEST(Control, TheAddressRoadMarksTheMainPartAndHandsPostalRecordsOnlyToTheLastCall) {
  FreeRequest r(140, 50);
  three_boxes(r, 0x400);
  r.kind = 0x400;
  r.postal(2);
  r.block();
  const FreeRequest::Handed before = r.handed();
  r.run();
  ASSERT_FALSE(r.calls().empty());
  EXPECT_EQ(r.calls()[0].flags & kStageMain, kStageMain);
  EXPECT_EQ(r.calls()[0].postal, 0u);
  int with_postal = 0;
  for (const auto& c : r.calls()) with_postal += c.postal != 0;
  EXPECT_LE(with_postal, 1);
  EXPECT_EQ(r.handed(), before);
}

// Stage A keeps its first decision only, so that the block number is read
// from the second character on; what stage B decides is kept unless its
// first character is a sub-area marker.
TEST(Control, ABlockNumberStartingWithASubAreaMarkerIsDiscarded) {
  constexpr uint16_t kPlainCode = 0xB0A1, kCho = 0xC3FA, kIchi = 0xB0EC, kKou = 0xB9C3;
  struct Case {
    uint16_t first;
    bool kept;
  } cases[] = {{kIchi, true}, {kCho, false}, {kKou, false}};
  for (const Case& c : cases) {
    FreeRequest r(140, 50);
    three_boxes(r, 0x400);
    r.kind = 0x400;
    r.classes({kPlainCode, kCho, kIchi, kKou});
    const uint32_t row = r.row(c.first);
    bool block_stage = false;
    r.on_call = [&](HKANJI_DYNAMIC_BLOCK& d) {
      HKANJI_LIST& own = d.lists[0];
      if ((d.categories & kStageBlock) != 0) {
        block_stage = true;
        for (uint32_t i = 0; i < own.count; ++i)
          if ((own.records[i].flags & kHkResults) != 0) own.records[i].raw.cand[0].row = row;
        return;
      }
      if ((d.categories & kStageMain) == 0) return;
      bool first = true;
      for (uint32_t i = 0; i < own.count; ++i) {
        if ((own.records[i].flags & kHkResults) == 0) continue;
        if (!first) own.records[i].flags &= ~kHkResults;
        first = false;
      }
    };
    r.block();
    const FreeRequest::Handed before = r.handed();
    r.run();
    EXPECT_TRUE(block_stage) << std::hex << c.first;
    const std::vector<uint16_t> text = r.text();
    ASSERT_EQ(text.size(), 3u);
    EXPECT_EQ(text[1] == c.first, c.kept) << std::hex << c.first << " " << text[1];
    EXPECT_EQ(r.handed(), before);
  }
}

// A full name on one line skips one record at the widest gap, between the
// surname and the given name; a given name alone skips none.
TEST(Control, AFullNameSkipsARecordAtItsWidestGap) {
  struct Case {
    std::string what;
    uint32_t category;
    std::vector<int> lefts;  // per record: the left of the box it got, -1 none
  } cases[] = {
      {"full name", 0x300, {10, 40, -1, 130, 160}},
      {"given name", 0x100, {10, 40, 130, 160, -1}},
  };
  for (const Case& c : cases) {
    FreeRequest r(200, 50);
    for (const int x : {10, 40, 130, 160}) r.ink(x, 10, x + 20, 40);
    r.line(0, 0, 199, 49, 5, c.category);
    r.kind = c.category;
    r.run();
    for (size_t i = 0; i < c.lefts.size(); ++i) {
      const HKANJI_CHAR& rec = r.record(i);
      const int left = rec.box[2] != 0 ? rec.box[0] : -1;
      EXPECT_EQ(left, c.lefts[i]) << c.what << " record " << i;
    }
  }
}

TEST(Control, FailedStepsLeaveTheCallersStateAsHandedOver) {
  struct Case {
    std::string what;
    uint32_t kind;
    void (*set)(FreeRequest&);
    uint32_t code;
    int result;
  } cases[] = {
      {"plain road, features fail", 0, [](FreeRequest& r) { r.ftr_fails = true; }, kFreeFeatures, 1},
      {"name road, features fail", 0x100, [](FreeRequest& r) { r.ftr_fails = true; }, kFreeFeatures, 1},
      {"address road, features fail", 0x400, [](FreeRequest& r) { r.ftr_fails = true; }, kFreeFeatures, 1},
      {"name road, the recogniser refuses", 0x100, [](FreeRequest& r) { r.answer = 1; }, 0, 0},
      {"address road, the recogniser refuses", 0x400, [](FreeRequest& r) { r.answer = 1; }, 0, -2},
      {"name road, no recogniser", 0x200, [](FreeRequest& r) { r.with_callback = false; }, 0, 0},
  };
  for (const Case& c : cases) {
    FreeRequest r(140, 50);
    three_boxes(r, c.kind);
    r.kind = c.kind;
    r.postal(1);
    c.set(r);
    r.block();
    const FreeRequest::Handed before = r.handed();
    const int v = r.run();
    if (c.result != -2) {
      EXPECT_EQ(v, c.result) << c.what;
    }
    if (c.code != 0) {
      const Codes ring = r.trace();
      EXPECT_NE(std::find(ring.begin(), ring.end(), c.code), ring.end()) << c.what;
    }
    EXPECT_EQ(r.handed(), before) << c.what;
  }
}

// Every allocation and every release of a road failing in turn: the call
// answers, never crashes, and the caller's state is as handed over.
TEST(Control, EveryAllocationOrReleaseFailureLeavesTheCallersState) {
  for (const uint32_t kind : {0u, 0x100u, 0x400u}) {
    for (const bool release : {false, true}) {
      for (long n = 0;; ++n) {
        FreeRequest r(140, 50);
        three_boxes(r, kind);
        r.kind = kind;
        r.postal(1);
        r.block();
        const FreeRequest::Handed before = r.handed();
        freeknj::AllocFault fault;
        (release ? fault.fail_release : fault.fail_alloc) = n;
        freeknj::set_alloc_fault(&fault);
        const int v = r.run();
        freeknj::set_alloc_fault(nullptr);
        EXPECT_EQ(r.handed(), before) << kind << " " << release << " " << n;
        EXPECT_TRUE(v == 0 || v == 1 || v == -1) << v;
        const Codes ring = r.trace();
        if (std::find(ring.begin(), ring.end(), kFreeRelease) != ring.end()) {
          EXPECT_EQ(v, -1);
        }
        if (!release && n == 0) {
          // The first allocation is the label image.
          EXPECT_EQ(v, -1);
          EXPECT_EQ(ring, Codes{kFreeMemory});
        }
        if (!fault.hit || n > 400) break;
      }
    }
  }
}

}  // namespace
}  // namespace loosehand::test

namespace loosehand::test {
namespace {

constexpr uint16_t kKenCode = 0xB8A9, kToCode = 0xC5D4, kShiCode = 0xBBD4;

// Two written address lines of three characters, one below the other, and
// printed mark groups standing right of the lines given: each a group of
// its own, with its printed mark and the code its record expects.
struct GroupedAddress {
  struct Group {
    int beside;  // 0-based written line the group stands right of
    uint16_t printed, expected;
  };
  explicit GroupedAddress(FreeRequest& r, const std::vector<Group>& groups) {
    for (int l = 0; l < 2; ++l) {
      const int y = l * 55;
      for (const int x : {10, 50, 90}) r.ink(x, y + 10, x + 25, y + 40);
      r.line(0, y, 199, y + 49, 3, 0x400);
    }
    uint16_t number = 1;
    for (const Group& g : groups) {
      const int y = g.beside * 55;
      r.ink(215, y + 10, 240, y + 40);
      r.line(205, y, 295, y + 49, 1, 0x400, number++, g.printed, g.expected);
    }
    r.kind = 0x400;
  }
};

bool holds(const Codes& ring, uint32_t code) { return std::find(ring.begin(), ring.end(), code) != ring.end(); }

// The records each line of a grouped address holds: a record is read when
// its first candidate is set.
std::vector<bool> read_records(const FreeRequest& r) {
  std::vector<bool> read;
  for (const uint16_t code : r.text()) read.push_back(code != 0);
  return read;
}

// The mark groups are read in order from line 1: a group that does not
// stand after line 1 is not read and stage A starts at line 1; one that
// does is read as a word (the test's directory holds no word list, so that
// fails and says so) and stage A starts on the line after it.
TEST(AddressRoad, OnlyAFirstGroupOnLineOneIsRead) {
  struct Case {
    std::string what;
    std::vector<GroupedAddress::Group> groups;
    bool word;                // word recognition was tried
    std::vector<bool> read;   // line 1's three records, line 2's, then the groups'
  } cases[] = {
      {"a group after line 1", {{0, kShiCode, kShiCode}}, true, {false, false, false, true, true, true, false}},
      {"a first group after line 2", {{1, kShiCode, kShiCode}}, false, {true, true, true, true, true, true, false}},
  };
  for (const Case& c : cases) {
    FreeRequest r(300, 110);
    GroupedAddress a(r, c.groups);
    r.postal(1);
    r.block();
    const FreeRequest::Handed before = r.handed();
    r.run();
    const Codes ring = r.trace();
    EXPECT_EQ(holds(ring, kFreeWord), c.word) << c.what;
    EXPECT_FALSE(holds(ring, kFreeKeySearch)) << c.what;
    EXPECT_EQ(read_records(r), c.read) << c.what;
    ASSERT_FALSE(r.calls().empty()) << c.what;
    EXPECT_EQ(r.calls()[0].flags, kStageMain) << c.what;
    EXPECT_EQ(r.handed(), before) << c.what;
  }
}

// A lone group that selects a prefecture mark sends the next line to the
// key search (whose class list is made too short here, so that it records
// that it ran); any other selected code, or a second group, sends it to
// stage A.
TEST(AddressRoad, ALonePrefectureGroupGoesOnWithTheKeySearch) {
  struct Case {
    std::string what;
    std::vector<GroupedAddress::Group> groups;
    bool key_search;
  } cases[] = {
      {"県", {{0, kKenCode, kKenCode}}, true},
      {"都", {{0, kToCode, kToCode}}, true},
      {"市", {{0, kShiCode, kShiCode}}, false},
      {"県 and a second group", {{0, kKenCode, kKenCode}, {1, kShiCode, kShiCode}}, false},
  };
  for (const Case& c : cases) {
    FreeRequest r(300, 110);
    GroupedAddress a(r, c.groups);
    r.key_classes = {kShiCode};
    r.block();
    const FreeRequest::Handed before = r.handed();
    EXPECT_EQ(r.run(), 1) << c.what;
    const Codes ring = r.trace();
    EXPECT_EQ(holds(ring, kKeyRequest), c.key_search) << c.what;
    EXPECT_EQ(holds(ring, kFreeKeySearch), c.key_search) << c.what;
    // Either way stage A reads line 2 only, line 1 being the group's.
    const std::vector<bool> read = read_records(r);
    ASSERT_GE(read.size(), 6u);
    EXPECT_EQ(std::vector<bool>(read.begin(), read.begin() + 6),
              (std::vector<bool>{false, false, false, true, true, true}))
        << c.what;
    EXPECT_EQ(r.handed(), before) << c.what;
  }
}

// A mark group read as a word commits the word's characters on the line
// before the group: each one candidate, the word's code at score 0, with the
// record's 512-byte normalised image and its features; the word's box is
// split evenly between them, the remainder going to the last. The group's
// mark becomes its selected code and stage A goes on with line 2.
TEST(AddressRoad, AGroupWordCommitsOneCandidateAtScoreZeroPerCharacter) {
  constexpr uint16_t kHachi = 0xC8AC, kOu = 0xB2A6, kKo = 0xBBD2;
  FreeRequest r(300, 110);
  r.classes({0xB0A1, kHachi, kOu, kKo});  // the plain classifier answers the first
  GroupedAddress a(r, {{0, kShiCode, kShiCode}});
  Words words;
  words.add(50, 1, 13, {kHachi, kOu, kKo});
  r.word_list = words.bytes();
  r.postal(1);
  r.block();
  const FreeRequest::Handed before = r.handed();
  r.run();
  const Codes ring = r.trace();
  EXPECT_FALSE(holds(ring, kFreeWord));
  const std::vector<FreeRequest::Decision>& d = r.decisions();
  ASSERT_GE(d.size(), 3u);
  // The written line's ink spans x 10..115 and y 10..40 of the page; a
  // word's box keeps one pixel inside the line's top and bottom.
  const uint16_t want_codes[3] = {kHachi, kOu, kKo};
  const PartColumn want_columns[3] = {{10, 35}, {45, 35}, {80, 36}};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(d[k].ref, static_cast<long>(k)) << k;
    EXPECT_EQ(d[k].codes, std::vector<uint16_t>{want_codes[k]}) << k;
    EXPECT_EQ(d[k].scores, std::vector<uint16_t>{0}) << k;
    EXPECT_EQ(d[k].image_length, 512u) << k;
    EXPECT_EQ(d[k].feature_length, 480u) << k;
    EXPECT_EQ(d[k].x, want_columns[k].x) << k;
    EXPECT_EQ(d[k].w, want_columns[k].width) << k;
    EXPECT_EQ(d[k].y, 11) << k;
    EXPECT_EQ(d[k].h, 29) << k;
  }
  const std::vector<HKANJI_MARKGROUP> groups = groups_of(r);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].selected, kShiCode);
  ASSERT_FALSE(r.calls().empty());
  EXPECT_EQ(r.calls()[0].flags, kStageMain);
  const std::vector<bool> read = read_records(r);
  EXPECT_EQ(std::vector<bool>(read.begin(), read.begin() + 6), std::vector<bool>(6, true));
  EXPECT_EQ(r.handed(), before);
}

// With the option word 0 the key search of the road makes no sequence that
// holds a town or a village; with 1 it does for the same line. A line of
// city and ward keeps its sequences under 0.
TEST(AddressRoad, OptionZeroKeepsTownsAndVillagesOutOfTheKeySequences) {
  struct Case {
    std::u32string text;
    bool town_with_one;        // with 1, a sequence ends at the town or village
    bool sequences_with_zero;  // with 0, a sequence without it is left
  } cases[] = {
      {U"静岡県榛原郡吉田町", true, false},
      {U"長野県南佐久郡川上村", true, false},
      {U"広島県広島市中区本町", false, true},
  };
  for (const Case& c : cases) {
    const std::u32string& text = c.text;
    for (const uint32_t option : {1u, 0u}) {
      DrawnLine d(text);
      const testkit::Bitmap& image = d.field.image;
      FreeRequest r(image.width(), image.height(), d.field.dpi);
      r.page(image);
      TemplateClassifier cls(d.field);
      r.classifier(cls.table(), cls.context());
      r.line(0, 0, image.width() - 1, image.height() - 1, static_cast<uint32_t>(text.size()), 0x400);
      r.kind = 0x400;
      r.run(option);
      // The key table in the work area: entries the search did not write
      // keep the test's filler and have no valid part count.
      const auto* keys = reinterpret_cast<const HKANJI_KEY*>(r.work() + freeknj::kKeysAt);
      int sequences = 0, with_town = 0;
      for (size_t k = 0; k < freeknj::kMaxKeys; ++k) {
        if (keys[k].parts == 0 || keys[k].parts > 4) continue;
        ++sequences;
        bool town = false;
        for (int j = 0; j < keys[k].parts; ++j)
          town = town || keys[k].part[j].code == kMachi || keys[k].part[j].code == kMura;
        with_town += town;
      }
      // With 0 a line may give no sequence at all: 郡 alone makes none.
      if (option == 0) {
        EXPECT_EQ(with_town, 0) << sequences << " sequences";
        EXPECT_EQ(sequences > 0, c.sequences_with_zero) << sequences << " sequences";
      } else {
        EXPECT_EQ(with_town > 0, c.town_with_one) << sequences << " sequences";
      }
    }
  }
}

}  // namespace
}  // namespace loosehand::test
