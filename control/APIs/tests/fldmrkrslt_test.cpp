// The mark part of the result object: its records, the clean-up calls and
// the one call into the mark library, through a recording double and
// through the mark library stand-in on a rendered page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "control/APIs/tests/pgtest.h"
#include "control/image/pgframe.h"
#include "control/mark/fldmrkrslt.h"
#include "platform/memory.h"
#include "testkit/markdraw.h"

namespace {

using pgtest::code;
using pgtest::kGrid;
using testkit::Bitmap;

// Page resolution for every rendered page; it matches the X=240 Y=240 unit written into each form
// header by read_form.
constexpr int kDpi = 240;

std::unique_ptr<CTBFMT_HEAD> read_form(const std::string& body) {
  // Prefixes the given fields with a fixed version, unit, image and sheet header, so each test
  // supplies only its FIELD blocks.
  return pgtest::read_definition("<FMT_VER VER=3>\n<FMT_UNIT X=240 Y=240>\n<IMG SRC=\"m.tif\">\n<SHEET SRC=\"m.skl\">\n" + body);
}

// Builds a 46-unit square mark rectangle whose top-left corner is (l, u); mark_rect(100, 100)
// gives U=100 D=146 L=100 R=146, and extra lands inside the tag as additional attributes.
std::string mark_rect(int l, int u, const std::string& extra = "") {
  return "<RECT U=" + std::to_string(u) + " D=" + std::to_string(u + 46) + " L=" + std::to_string(l) +
         " R=" + std::to_string(l + 46) + " TYPE=FIX_HAND_ANK" + extra + ">\n</RECT>\n";
}

std::unique_ptr<CImage> page_of(const Bitmap& drawing) { return pgtest::page_of(drawing, kDpi); }

// The shared mapping and clean-up recorder, plus the mark call.
struct MarkEngines final : pgtest::CleanupRecorder {
  // Status handed back by every mark call; the answer test sets information, warning and error
  // values here.
  TRW_STATUS marks_answer = 0;
  std::vector<std::vector<TRW_MRKINFO>> lists;  // copies of what the mark call saw
  // One entry per mark call, holding for each record a copy of its rectcnt rectangles, so the
  // tests can inspect them after the call has returned.
  std::vector<std::vector<std::vector<TRW_MRKRECT>>> entries;
  TRW_STATUS ChkOvrMrks(const TRW_IMAGE* cur, const TRW_IMAGE* work, TRW_MRKINFO** list, const TRW_PARAM*,
                        int32_t pagemark) override {
    check(cur);
    check(work);
    calls.push_back("marks pagemark " + std::to_string(pagemark));
    lists.emplace_back();
    entries.emplace_back();
    // The list is walked up to its null pointer; each record is copied by value and its rectangles
    // are copied separately, because the record copy keeps only the pointer.
    for (TRW_MRKINFO** p = list; *p != nullptr; ++p) {
      lists.back().push_back(**p);
      entries.back().emplace_back((*p)->rects, (*p)->rects + (*p)->rectcnt);
    }
    return marks_answer;
  }
};

class MarkPart : public ::testing::Test {
 protected:
  // The 700 by 500 drawing carries two filled blocks, and the scope routes the part's library
  // calls to eng for the fixture's lifetime.
  void SetUp() override {
    eng.drawing = Bitmap(700, 500);
    eng.drawing.fill_rect(100, 100, 140, 110);
    eng.drawing.fill_rect(400, 300, 402, 460);
    scope = std::make_unique<pgtest::EnginesScope>(&eng);
  }
  void set_filter(uint32_t v) { pgtest::set_image_filter(sb, v); }
  // Each call renders fresh current and work pages from eng.drawing, so a test can change the
  // drawing before building a part; the grid goes in only for method 1, and the field count comes
  // from the form.
  std::unique_ptr<pgctl::FldMrkRslt> part(CTBFMT_HEAD& form, uint32_t method = pgctl::kPageMethodMatch) {
    current = page_of(eng.drawing);
    work = page_of(eng.drawing);
    return std::make_unique<pgctl::FldMrkRslt>(current.get(), work.get(), method,
                                               method == 1 ? kGrid : nullptr, &param, nullptr,
                                               form.head_Get_fldcnt());
  }
  testkit::Sandbox sb;
  MarkEngines eng;
  std::unique_ptr<pgtest::EnginesScope> scope;
  std::unique_ptr<CImage> current, work;
  TRW_PARAM param{};
};

// Method 0 needs nothing, method 1 needs both grid and param, methods 2 and 4 need the edge
// record, method 3 and a field count of 0 are rejected; every rejection throws code 0x01510057.
TEST_F(MarkPart, ConstructionChecksItsArguments) {
  EDGE_POSREC edge{};
  CImage* none = nullptr;
  struct Case {
    uint32_t method;
    bool grid, param, edge;
    uint32_t fields;
    bool ok;
  } cases[] = {
      {0, false, false, false, 3, true}, {1, true, true, false, 3, true},  {1, false, true, false, 3, false},
      {1, true, false, false, 3, false}, {2, false, false, true, 3, true}, {4, false, false, true, 3, true},
      {2, false, false, false, 3, false}, {4, true, true, false, 3, false}, {3, true, true, true, 3, false},
      {0, false, false, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "method " << c.method << " fields " << c.fields);
    try {
      // Null images are enough here, since only the argument check is under test.
      pgctl::FldMrkRslt p(none, none, c.method, c.grid ? kGrid : nullptr, c.param ? &param : nullptr,
                          c.edge ? &edge : nullptr, c.fields);
      EXPECT_TRUE(c.ok);
    } catch (const pgctl::Failure& f) {
      EXPECT_FALSE(c.ok);
      EXPECT_EQ(f.code, 0x01510057u);
    }
  }
}

// Q1 has four rectangles, one of them INVALID; TXT is a character field; Q2 is ROUND with THRES=0;
// Q3 is later marked as read with the characters, so only Q1 and Q2 should reach the mark call.
TEST_F(MarkPart, RecordsCarryTheFieldAndTheConvertedCornersAndOneCallCoversAll) {
  auto form = read_form(
      "<FIELD NAME=\"Q1\" SEQ=1 TYPE=MARK MARK_TYPE=CHECK MARK_COUNT=1 THRES=7 MARK_FORM1=0x0B MARK_FORM2=0x0C>\n" +
      mark_rect(100, 100, " MARK_INF1=9 MARK_INF2=4") + mark_rect(200, 100) +
      "<RECT U=100 D=146 L=300 R=346 TYPE=INVALID>\n</RECT>\n" + mark_rect(400, 100, " MARK_INF1=21") +
      "</FIELD>\n"
      "<FIELD NAME=\"TXT\" SEQ=2 TYPE=RECOG RCG_TYPE=HAND_ANK>\n"
      "<RECT U=300 D=340 L=100 R=300 TYPE=FIX_HAND_ANK COLS=4>\n</RECT>\n</FIELD>\n"
      "<FIELD NAME=\"Q2\" SEQ=3 TYPE=MARK MARK_TYPE=ROUND THRES=0>\n" + mark_rect(100, 400) + "</FIELD>\n"
      "<FIELD NAME=\"Q3\" SEQ=4 TYPE=MARK MARK_TYPE=NUMBER>\n" + mark_rect(200, 400) + "</FIELD>\n");
  auto p = part(*form);
  p->MarkReadWithCharacters(4);  // an overmark field: never seen by the mark library
  ASSERT_EQ(p->Recognise(*form), 1) << std::hex << code();
  ASSERT_EQ(eng.lists.size(), 1u);
  EXPECT_TRUE(eng.views_as_drawn);
  const std::vector<TRW_MRKINFO>& list = eng.lists[0];
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].seq, 1);
  EXPECT_EQ(list[0].markcnt, 1);
  EXPECT_EQ(list[0].rectcnt, 3);  // the INVALID rectangle is passed over
  EXPECT_EQ(list[0].attr, kMarkAttrCheck);
  EXPECT_EQ(list[0].thres, 7);
  // MARK_FORM1=0x0B and MARK_FORM2=0x0C arrive as 11 and 12.
  EXPECT_EQ(list[0].markform1, 11u);
  EXPECT_EQ(list[0].markform2, 12u);
  EXPECT_EQ(list[0].result, 0u);
  EXPECT_EQ(list[1].seq, 3);
  EXPECT_EQ(list[1].attr, kMarkAttrRound);
  EXPECT_EQ(list[1].thres, 0);
  EXPECT_EQ(list[1].rectcnt, 1);
  const auto& e = eng.entries[0][0];
  const uint32_t inf1[] = {9, 0, 21};
  const int left[] = {100, 200, 400};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(e[i].markinf1, inf1[i]);
    // Top-left, bottom-left, bottom-right, top-right through the mapping.
    const int l = left[i], r = left[i] + 46, t = 100, b = 146;
    // The expected mapping shifts x by 13 plus y/50 and shifts y by 7; for the first box,
    // (100,100) becomes (115,107) and (146,146) becomes (161,153).
    const int want[4][2] = {{l + 13 + t / 50, t + 7}, {l + 13 + b / 50, b + 7}, {r + 13 + b / 50, b + 7},
                            {r + 13 + t / 50, t + 7}};
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(e[i].corner[k].x, want[k][0]) << k;
      EXPECT_EQ(e[i].corner[k].y, want[k][1]) << k;
    }
    EXPECT_EQ(e[i].state, 0);
  }
  EXPECT_EQ(e[0].markinf2, 4u);
  // The slots: records for 1 and 3, nothing for the character field, the
  // overmark field left as read with the characters.
  EXPECT_NE(p->Record(1), nullptr);
  // A character field gets an empty slot and no record.
  EXPECT_EQ(p->Record(2), nullptr);
  EXPECT_NE(p->Record(3), nullptr);
  EXPECT_EQ(p->Slot(4)->state, pgctl::MarkSlot::State::read_with_characters);
  EXPECT_EQ(p->Slot(2)->state, pgctl::MarkSlot::State::empty);
  EXPECT_EQ(p->Slot(1)->state, pgctl::MarkSlot::State::record);
  EXPECT_EQ(p->Record(1)->rects[2].markinf1, 21u);
}

TEST_F(MarkPart, NoCallWithoutMarkFields) {
  auto form = read_form(
      "<FIELD NAME=\"TXT\" SEQ=1 TYPE=RECOG RCG_TYPE=HAND_ANK>\n"
      "<RECT U=300 D=340 L=100 R=300 TYPE=FIX_HAND_ANK COLS=4>\n</RECT>\n</FIELD>\n"
      "<FIELD NAME=\"Q\" SEQ=2 TYPE=MARK MARK_TYPE=CHECK>\n" + mark_rect(100, 100) + "</FIELD>\n");
  // Without a page method, and with its only mark field read with the characters, the part has no
  // record to send.
  auto p = part(*form, pgctl::kPageMethodNone);
  p->MarkReadWithCharacters(2);
  ASSERT_EQ(p->Recognise(*form), 1);
  EXPECT_TRUE(eng.lists.empty());
  // rfind with position 0 is a prefix test, so this counts every recorded call whose text starts
  // with "marks".
  EXPECT_EQ(std::count_if(eng.calls.begin(), eng.calls.end(),
                          [](const std::string& s) { return s.rfind("marks", 0) == 0; }),
            0);
}

// Bit 0 of the filter adds a rule cut, and a nonzero NR adds a noise cut; both act on the
// converted box 115 107 161 153, the rule cut comes first, and the mark call always comes last.
TEST_F(MarkPart, CleanUpCallsFollowTheFilterAndTheNoiseValue) {
  struct Case {
    uint32_t filter;
    int nr;  // 0.1 mm
    std::vector<std::string> calls;
  } cases[] = {
      {0, 0, {}},
      {1, 0, {"fvlcut 115 107 161 153"}},
      {0, 1, {"noisecut 115 107 161 153 size 1 1"}},    // 0.94 pixels + 0.5
      {1, 2, {"fvlcut 115 107 161 153", "noisecut 115 107 161 153 size 2 2"}},
      {3, 16, {"fvlcut 115 107 161 153", "noisecut 115 107 161 153 size 15 15"}},  // 15.1
      {2, 20, {"noisecut 115 107 161 153 size 19 19"}},  // 18.9: bit 1 alone is no rule cut
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "filter " << c.filter << " nr " << c.nr);
    set_filter(c.filter);
    auto form = read_form("<FIELD NAME=\"Q\" SEQ=1 TYPE=MARK MARK_TYPE=CHECK>\n" +
                          mark_rect(100, 100, " NR=" + std::to_string(c.nr)) + "</FIELD>\n");
    // The recorder is shared across cases, so it is cleared before each part is built.
    eng.calls.clear();
    auto p = part(*form);
    EXPECT_EQ(p->ImageFilter(), c.filter);
    ASSERT_EQ(p->Recognise(*form), 1);
    std::vector<std::string> want = c.calls;
    want.push_back("marks pagemark 0");
    EXPECT_EQ(eng.calls, want);
    EXPECT_TRUE(eng.views_as_drawn);
  }
  // Halves round up, and each axis takes its own resolution.
  EXPECT_EQ(pgctl::tenth_mm_to_pixels(127, 1), 1u);  // 0.5
  EXPECT_EQ(pgctl::tenth_mm_to_pixels(381, 1), 2u);  // 1.5
  EXPECT_EQ(pgctl::tenth_mm_to_pixels(400, 3), 5u);  // 4.72
  EXPECT_EQ(pgctl::tenth_mm_to_pixels(400, 30), 47u);
}

// Information and warning statuses from the mark call still count as success, while an error
// status fails and becomes the code; a failing rule cut or noise cut fails with 0xC1540057
// instead.
TEST_F(MarkPart, AnswersOfTheLibrariesAcceptedOrFailed) {
  struct Case {
    const char* what;
    int fvlcut, noisecut;
    TRW_STATUS marks;
    int ok;
    uint32_t code;
  } cases[] = {
      {"information", 0, 0, 0x40000123u, 1, 0},
      {"warning", 0, 0, 0x80000123u, 1, 0},
      {"error", 0, 0, 0xC0000123u, 0, 0xC0000123u},
      {"rule cut fails", -1, 0, 0, 0, 0xC1540057u},
      {"noise cut out of memory", 0, -2, 0, 0, 0xC1540057u},
  };
  // Filter 1 together with NR=3 makes both clean-up calls run, so a failure can be injected into
  // either one.
  set_filter(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto form = read_form("<FIELD NAME=\"Q\" SEQ=1 TYPE=MARK MARK_TYPE=CHECK>\n" + mark_rect(100, 100, " NR=3") +
                          "</FIELD>\n");
    eng.fvlcut_answer = c.fvlcut;
    eng.noisecut_answer = c.noisecut;
    eng.marks_answer = c.marks;
    // The code is reset so that a failure left by one case cannot show up in the next.
    pgctl::set_code(0);
    auto p = part(*form);
    EXPECT_EQ(p->Recognise(*form), c.ok);
    EXPECT_EQ(code(), c.code);
    // The record stays in its slot for destruction either way.
    EXPECT_NE(p->Record(1), nullptr);
  }
}

TEST_F(MarkPart, TheMarkLibraryJudgesRenderedBoxes) {
  // Through the real engines and the mark library stand-in: a page method
  // without conversion, boxes printed on the blank form with their blank
  // shares recorded, then ticked.
  scope.reset();
  Bitmap blank(600, 300);
  const testkit::MarkBox boxes[] = {{100, 100, 47, 47}, {200, 100, 47, 47}, {300, 100, 47, 47},
                                    {400, 100, 47, 47}};
  for (const auto& b : boxes) testkit::draw_box_border(blank, b, 2);
  // Only the fourth box gets a printed label, which gives it a larger blank share than the plain
  // boxes.
  testkit::draw_label(blank, boxes[3], U"有", testkit::Font::IpaGothic, 10, kDpi);
  std::string rects;
  for (const auto& b : boxes)
    rects += mark_rect(b.x, b.y, " MARK_INF1=" + std::to_string(testkit::black_share_permille(blank, b)));
  // Box 0 stays blank; boxes 1 to 3 receive a check, a fill and a circle.
  Bitmap filled = blank;
  testkit::draw_check(filled, boxes[1], 3);
  testkit::fill_mark(filled, boxes[2], 2);
  testkit::draw_circle(filled, boxes[3], 3);
  auto form = read_form("<FIELD NAME=\"Q\" SEQ=1 TYPE=MARK MARK_TYPE=CHECK MARK_COUNT=4>\n" + rects + "</FIELD>\n");
  eng.drawing = filled;
  auto p = part(*form, pgctl::kPageMethodNone);
  ASSERT_EQ(p->Recognise(*form), 1) << std::hex << code();
  const TRW_MRKINFO* r = p->Record(1);
  ASSERT_NE(r, nullptr);
  // Each marked box is expected to read 1, including the labelled box with the circle, while the
  // untouched box reads 0.
  const uint8_t want[] = {0, 1, 1, 1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r->rects[i].state, want[i]) << i;
  EXPECT_EQ(r->result, 0u);
}

}  // namespace
