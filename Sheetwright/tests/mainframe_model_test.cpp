// The main window's rules without a window: placement, the close decision,
// the tool bar's entries and the wait dialog's place.
#include <gtest/gtest.h>

#include "Sheetwright/MainFrameModel.h"
#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/msgbox.h"
#include "Sheetwright/profile.h"
#include "testkit/sandbox.h"

namespace sheetwright {
namespace {

// Saves a normal placement with a tool-bar state, then reads both back through the profile.
TEST(Placement, NormalWindowIsWrittenAndReadBack) {
  testkit::Sandbox sb;
  WindowPlacement p;
  p.normal = CRect{100, 80, 700, 580};
  p.show = ShowState::Normal;
  const std::vector<uint8_t> bar = {1, 2, 3};
  CSubFrame::SaveWindowPlacement(p, &bar);
  // Each coordinate is written as four zero-padded digits, so 100 becomes 0100.
  EXPECT_EQ(GetProfileString("Window size", "Rect", ""), "0100 0080 0700 0580");
  EXPECT_EQ(GetProfileInt("Window size", "icon", 9), 0u);
  EXPECT_EQ(GetProfileInt("Window size", "max", 9), 0u);
  CSubFrame frame;
  WindowPlacement back;
  ASSERT_TRUE(frame.ActivateFrame(back));
  EXPECT_EQ(back.normal, (CRect{100, 80, 700, 580}));
  EXPECT_EQ(back.show, ShowState::Normal);
  // Only the first activation restores the placement and returns true.
  EXPECT_FALSE(frame.ActivateFrame(back));  // only the first activation
  std::vector<uint8_t> state;
  ASSERT_TRUE(CSubFrame::LoadBarState(state));
  EXPECT_EQ(state, bar);
}

TEST(Placement, ShowStatesAndDefaults) {
  struct Case {
    ShowState show;
    bool restore_max;
    ShowState reopened;
  } cases[] = {
      {ShowState::Maximized, false, ShowState::Maximized},
      // A minimised window never reopens minimised.
      {ShowState::Minimized, true, ShowState::Maximized},
      {ShowState::Minimized, false, ShowState::Normal},
  };
  for (const Case& c : cases) {
    testkit::Sandbox sb;
    WindowPlacement p;
    p.normal = CRect{1, 2, 300, 400};
    p.show = c.show;
    p.restoreToMaximized = c.restore_max;
    CSubFrame::SaveWindowPlacement(p, nullptr);
    // Each case uses its own sandbox, so the profile is empty before the save.
    EXPECT_EQ(CSubFrame::LoadWindowPlacement().show, c.reopened);
  }
  testkit::Sandbox sb;
  // With nothing saved, the window opens maximised over 10, 10, 500, 400.
  WindowPlacement none = CSubFrame::LoadWindowPlacement();
  EXPECT_EQ(none.show, ShowState::Maximized);
  EXPECT_EQ(none.normal, (CRect{10, 10, 500, 400}));
  WriteProfileString("Window size", "Rect", "0100 0080 0700");  // too short
  EXPECT_EQ(CSubFrame::LoadWindowPlacement().normal, (CRect{10, 10, 500, 400}));
  CRect r;
  // A leading minus takes one of the four digit places: -010 reads as -10.
  EXPECT_TRUE(ParsePlacementRect("-010 0020 0300 0400", r));
  EXPECT_EQ(r, (CRect{-10, 20, 300, 400}));
}

// The close decision for each combination of extraction, modified flag, field presence, answer and
// save result. The table counts the questions asked and the saves tried.
TEST(CloseDecision, Table) {
  struct Case {
    uint32_t extracting, modified;
    bool has_field;
    int answer;
    int save_result;
    bool closes;
    int questions, saves;
  } cases[] = {
      {1, 1, true, IDYES, 1, false, 0, 0},   // during a region extraction nothing happens
      {0, 0, true, IDYES, 1, true, 0, 0},    // not modified
      {0, 1, false, IDYES, 1, true, 1, 0},   // no field: asks, closes unless No
      {0, 1, false, IDNO, 1, false, 1, 0},
      {0, 1, true, IDYES, 1, true, 1, 1},    // Yes saves and closes after a good save
      {0, 1, true, IDYES, 0, false, 1, 1},   // a failed save keeps the window
      {0, 1, true, IDCANCEL, 1, false, 1, 0},
      {0, 1, true, IDNO, 1, true, 1, 0},
  };
  // Each case gets a fresh sandbox, application and view, so no state carries over from the
  // previous case.
  for (const Case& c : cases) {
    testkit::Sandbox sb;
    CSheetwrightApp app;
    ViewHost host;
    CSheetwrightView view(app, host);
    view.m_bPartialExtract = c.extracting;
    app.m_bModified = c.modified;
    // One FL_FIELD frame gives the view a field, which turns the question into Yes/No/Cancel.
    if (c.has_field) view.AddFrame(4, "F", 1, 0, 0, 0, 0, 10, 10, FL_FIELD, 1, 0, 0);
    int questions = 0, saves = 0;
    std::vector<uint32_t> types;
    SetMessageBoxHandler([&](const MessageBoxRequest& r) {
      ++questions;
      types.push_back(r.type);
      return c.answer;
    });
    CloseHooks hooks;
    // The save hook counts calls and returns the case's result, where 0 is a failed save.
    hooks.save = [&] {
      ++saves;
      return c.save_result;
    };
    EXPECT_EQ(OnCloseDecision(app, view, hooks), c.closes);
    SetMessageBoxHandler(nullptr);
    EXPECT_EQ(questions, c.questions);
    EXPECT_EQ(saves, c.saves);
    if (questions) {
      EXPECT_EQ(types[0], (c.has_field ? MB_YESNOCANCEL : MB_YESNO) | MB_ICONQUESTION);
    }
  }
}

TEST(ToolBar, EntriesInOrderWithGaps) {
  const std::vector<uint32_t> expect = {32818, 0,     32772, 32773, 0,     32782, 0,     32786,
                                        32787, 0,     32789, 32790, 0,     32791, 0,     32803,
                                        32804, 32805, 32806, 32807, 32809, 0,     57667};
  // 0 marks a gap between groups of command IDs.
  EXPECT_EQ(std::vector<uint32_t>(ToolBarEntries().begin(), ToolBarEntries().end()), expect);
  EXPECT_STREQ(ToolBarTitle(), "標準");
}

TEST(WaitDialog, Placement) {
  EXPECT_EQ(CenterOnScreen(1024, 768, 300, 80).x, 360);
  // Vertically centred: (768 − 80) / 2 = 344.
  EXPECT_EQ(CenterOnScreen(1024, 768, 300, 80).y, 344);
  EXPECT_EQ(CenterOnParent(CRect{0, 0, 800, 600}, 300, 80).x, 248);
  // Within the parent: (600 − 80) / 2 = 260.
  EXPECT_EQ(CenterOnParent(CRect{0, 0, 800, 600}, 300, 80).y, 260);
  EXPECT_STREQ(WaitDialogCaption(kWaitLoading), "書式定義");
  // Saving has an empty caption.
  EXPECT_STREQ(WaitDialogCaption(kWaitSaving), "");
}

}  // namespace
}  // namespace sheetwright
