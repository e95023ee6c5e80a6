// The mark control's logic over a real MARK field: loading, the check state
// following the selection in every mode, the field status, Enter, the
// accessors' ranges and the layout figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "OCX/MarkEdit/markedit_logic.h"
#include "OCX/RRLIB/RcgResult.h"

namespace {

using namespace markfix;

// Five marks: "1" REJECT, "2" OK checked, "3" OK, "4" REJECT checked, "5" OK.
std::string mark_text(const char* field_status) {
  std::string t = "<DOCUMENT TYPE=OPALITH-PAGE SPEC=02.10>\n<CLASS LABEL=\"L\" SID=\"0001\">\n";
  t += "<FIELD NAME=\"M\" SEQ=1 TYPE=MARK MARK_TYPE=CHECK MARK_COUNT=5 STATUS=";
  t += field_status;
  t += " L=10 R=300 U=10 D=40>\n";
  const char* rows[5][2] = {{"REJECT", ""}, {"OK", " CHECKED"}, {"OK", ""}, {"REJECT", " CHECKED"}, {"OK", ""}};
  for (int i = 0; i < 5; ++i) {
    // Mark i spans x from 10 + 50i to 40 + 50i, so mark 4 (index 3) starts at 160, the left edge
    // the Enter test later checks.
    t += "<MARK L=" + std::to_string(10 + 50 * i) + " R=" + std::to_string(40 + 50 * i) + " U=10 D=40 STATUS=" +
         rows[i][0] + " CODE=S_JIS>\"" + std::to_string(i + 1) + "\"" + rows[i][1] + "</MARK>\n";
  }
  t += "</FIELD>\n";
  return t;
}

struct FakeHost : MarkEditHost {
  CRRField* field = nullptr;
  std::vector<short> changes;
  int next_field = 0;
  int redraws = 0;
  std::vector<RECT> cursors;
  CRRField* Field() override { return field; }
  bool ListHasFocus() override { return true; }
  void FireChange(short i) override { changes.push_back(i); }
  void SelectNextField() override { ++next_field; }
  // Keeps the mark's rectangle when one is given and the field's otherwise, so tests can read
  // where the image cursor went.
  void SetImageCursor(const RECT& f, const RECT* m) override { cursors.push_back(m != nullptr ? *m : f); }
  void Redraw() override { ++redraws; }
};

struct Rig {
  Rig(int mode, const char* status = "REJECT") : logic(&host) {
    short line, column;
    EXPECT_EQ(result.Analyze(mark_text(status).c_str(), &line, &column), 0);
    host.field = result.m_pages.GetAt(0)->m_fields.GetAt(0);
    logic.List().SetMode(mode);
    // Every list notification reapplies the whole selection (-1) to the marks, so the clicks in
    // these tests change the field at once.
    logic.List().SetNotify([this](int) { logic.ApplySelection(-1); });
    EXPECT_TRUE(logic.Load());
  }
  std::string checks() const {
    std::string s;
    // GetTail is the last index, hence the <=; only bit 0 of the check value counts.
    for (int i = 0; i <= host.field->GetMarks()->GetTail(); ++i) {
      s += (host.field->GetMarks()->GetAt(i)->GetCheck() & 1) ? '1' : '0';
    }
    return s;
  }
  CRcgResult result;
  FakeHost host;
  MarkEditLogic logic;
};

TEST(MarkLogic, LoadShowsTheChecksAsTheSelection) {
  Rig rig(ListModel::kMultiple);
  EXPECT_EQ(rig.logic.ListCount(), 5);
  // Marks 2 and 4 carry CHECKED, so two items are selected, and the field's REJECT status gives
  // colour 1.
  EXPECT_EQ(rig.logic.SelCount(), 2);
  EXPECT_EQ(rig.logic.StatusColour(), 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(rig.logic.List().GetSel(i), i == 1 || i == 3 ? 1 : 0);
  std::string text;
  EXPECT_EQ(rig.logic.GetList(4, text), 0);
  EXPECT_EQ(text, "5");
  Rig single(ListModel::kSingle);  // a single list shows one of the checks
  // Of the two checked marks, the single list shows index 3.
  EXPECT_EQ(single.logic.List().GetCurSel(), 3);
}

TEST(MarkLogic, ClicksCheckAndUncheckMarks) {
  struct Case {
    const char* name;
    int mode;
    std::vector<std::pair<int, bool>> clicks;  // item, shift
    const char* checks;
    std::vector<short> changes;
  };
  // Changes arrive in ascending mark order. Single: clicking 2 unchecks 1 and 3 and checks 2,
  // giving {1, 2, 3}. Extended: a plain click on 0 leaves only 0, giving {0, 1, 3}, and Shift on 2
  // then adds 1 and 2.
  const std::vector<Case> cases = {
      {"single moves the check", ListModel::kSingle, {{2, false}}, "00100", {1, 2, 3}},
      {"multiple toggles", ListModel::kMultiple, {{0, false}, {1, false}}, "10010", {0, 1}},
      {"extended extends with shift", ListModel::kExtended, {{0, false}, {2, true}}, "11100", {0, 1, 3, 1, 2}},
  };
  for (const Case& c : cases) {
    Rig rig(c.mode);
    for (const auto& [item, shift] : c.clicks) rig.logic.List().Click(item, shift, false);
    EXPECT_EQ(rig.checks(), c.checks) << c.name;
    EXPECT_EQ(rig.host.changes, c.changes) << c.name;
    const std::string checks = rig.checks();
    // SelCount must equal the number of checked marks after each case.
    EXPECT_EQ(rig.logic.SelCount(), static_cast<int>(std::count(checks.begin(), checks.end(), '1')));
  }
}

// Changing a mark clears that mark's REJECT, and the field's status follows only once no mark is
// left rejected.
TEST(MarkLogic, ARejectedFieldTakesItsMarksStatusAfterTheFirstChange) {
  Rig rig(ListModel::kMultiple);
  rig.logic.List().Click(0, false, false);  // mark 1 checked: its status becomes 0
  EXPECT_EQ(rig.host.field->GetStatus(), 1);  // mark 4 still REJECT
  EXPECT_EQ(rig.logic.StatusColour(), 1);
  // Unchecking mark 4 clears the last REJECT, so the field status and the colour fall to 0.
  rig.logic.List().Click(3, false, false);
  EXPECT_EQ(rig.host.field->GetStatus(), 0);
  EXPECT_EQ(rig.logic.StatusColour(), 0);
  EXPECT_GE(rig.host.redraws, 1);

  Rig logerr(ListModel::kMultiple, "LOGERR");  // not exactly REJECT: kept
  logerr.logic.List().Click(0, false, false);
  // A field status of 2 (kLogErr) is not replaced by mark edits.
  EXPECT_EQ(logerr.host.field->GetStatus(), 2);
  EXPECT_EQ(logerr.logic.StatusColour(), 2);
}

TEST(MarkLogic, SelectedAccessorsAndRanges) {
  Rig single(ListModel::kSingle);
  // A single list cannot deselect: mark 4 stays checked, and the marks
  // follow the list, which shows one check only.
  EXPECT_EQ(single.logic.PutSelected(3, 0, true), 0);
  EXPECT_EQ(single.checks(), "00010");
  short v = -1;
  EXPECT_EQ(single.logic.GetSelected(3, v), 0);
  EXPECT_EQ(v, 1);
  struct Range {
    int index;
    int hr;
  };
  // Indices -1 and 5 fall outside the five marks and give this same code from both GetSelected and
  // PutSelected; 4 is the last valid index.
  const int bad = static_cast<int>(0x800A017Du);
  const Range ranges[] = {{-1, bad}, {5, bad}, {4, 0}};
  for (const Range& r : ranges) {
    EXPECT_EQ(single.logic.GetSelected(r.index, v), r.hr) << r.index;
    EXPECT_EQ(single.logic.PutSelected(r.index, 1, false), r.hr) << r.index;
  }
  std::string text = "x";
  // Out of range, GetList answers 1 and empties the text it was given.
  EXPECT_EQ(single.logic.GetList(5, text), 1);
  EXPECT_EQ(text, "");
  EXPECT_EQ(single.logic.GetList(-1, text), 1);

  Rig multi(ListModel::kMultiple);
  // Selecting mark 3 in a multiple list checks it alongside marks 2 and 4, fires one change for
  // index 2 and leaves the caret at 0.
  EXPECT_EQ(multi.logic.PutSelected(2, 1, true), 0);
  EXPECT_EQ(multi.checks(), "01110");
  EXPECT_EQ(multi.host.changes, std::vector<short>{2});
  EXPECT_EQ(multi.logic.List().GetCaretIndex(), 0);
}

TEST(MarkLogic, EnterWalksRejectedMarksThenHandsOn) {
  Rig rig(ListModel::kMultiple);
  // FirstRejected finds mark 1, index 0.
  rig.logic.CaretToMark(rig.logic.FirstRejected());
  EXPECT_EQ(rig.logic.List().GetCaretIndex(), 0);
  // Enter moves the caret to the next rejected mark, index 3, and the image cursor to that mark's
  // rectangle, whose left edge is 10 + 50 × 3 = 160.
  rig.logic.EnterNavigation();
  EXPECT_EQ(rig.logic.List().GetCaretIndex(), 3);
  ASSERT_FALSE(rig.host.cursors.empty());
  EXPECT_EQ(rig.host.cursors.back().left, 160);
  EXPECT_EQ(rig.host.next_field, 0);
  // No rejected mark follows index 3, so Enter hands on to the next field.
  rig.logic.EnterNavigation();
  EXPECT_EQ(rig.host.next_field, 1);
  // With field status OK, Enter goes straight to the next field even though marks 1 and 4 are
  // REJECT.
  Rig clean(ListModel::kSingle, "OK");
  clean.logic.EnterNavigation();
  EXPECT_EQ(clean.host.next_field, 1);
}

TEST(MarkLogic, LayoutFigures) {
  struct Case {
    int r, b, columns, appearance, border;
    int x, width, control, column;
  };
  // In the first, second and fourth rows list_width = columns × column_width + border: 3 × 29 + 4
  // = 91, 4 × 21 + 4 = 88 and 4 × 22 + 2 = 90. In every row control_width is list_x + list_width.
  const Case cases[] = {
      {100, 30, 3, 1, 1, 10, 91, 101, 29},
      {100, 30, 4, 1, 1, 10, 88, 98, 21},
      {100, 30, 0, 1, 1, 10, 91, 101, 0},
      {100, 30, 4, 0, 1, 10, 90, 100, 22},  // solid border: 2
      {15, 30, 0, 1, 1, 0, 16, 16, 0},      // too narrow for the strip
      {100, 30, 136, 1, 1, 10, 91, 101, 2}, // more columns than pixels
  };
  for (const Case& c : cases) {
    const Layout l = ComputeLayout(c.r, c.b, c.columns, c.appearance, c.border);
    EXPECT_EQ(l.list_x, c.x) << c.r << " " << c.columns;
    EXPECT_EQ(l.list_width, c.width) << c.columns;
    EXPECT_EQ(l.control_width, c.control) << c.columns;
    EXPECT_EQ(l.column_width, c.column) << c.columns;
    // In every case here the list is one pixel taller than b.
    EXPECT_EQ(l.list_height, c.b + 1);
  }
}

}  // namespace
