// The environment command without a display: the dialog answered through
// the hook as an operator would, the settings it leaves, and what the
// profile holds after they are saved.
#include <gtest/gtest.h>

#include "Sheetwright/Commands.h"
#include "Sheetwright/EnvSettings.h"
#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/dialogs.h"
#include "Sheetwright/profile.h"
#include "Sheetwright/tests/fields_helpers.h"

namespace sheetwright {
namespace {

// Compares the three channels, since RGB3 is not compared directly here.
bool Same(RGB3 a, RGB3 b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

struct Env : testing::FieldView {
  // Each test starts from an opened field view. TearDown clears the hook, so a failing test cannot
  // leave its handler to later tests.
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Open()); }
  void TearDown() override { SetDialogHandler(nullptr); }
};

TEST(EnvRows, EachRowShowsItsKindAndTheKindsWithoutARowKeepTheirFlags) {
  // The rows' flags: every flagged kind but 14, 16 and 17, each once.
  bool seen[kEnvKinds] = {};
  // Every row maps to a distinct flag kind, and kinds 14, 16 and 17 have no row.
  for (int row = 0; row < kEnvRows; ++row) {
    const int flag = EnvRowAt(row).flag;
    ASSERT_TRUE(flag >= 0 && flag < kEnvKinds);
    EXPECT_FALSE(seen[flag]) << row;
    seen[flag] = true;
  }
  for (int flag : {14, 16, 17}) EXPECT_FALSE(seen[flag]) << flag;
  struct Case {
    int flag;
    const char* entry;
    RGB3 fixed;
  };
  // Names and fixed colours are checked for kinds with and without a row.
  const Case cases[] = {{0, "HandAnks Field", {0, 255, 255}}, {5, "ReadArea Frame", {0, 255, 0}},
                        {11, "BaseM Frame", {0, 0, 255}},     {13, "Part Frame", {0, 128, 0}},
                        {14, "TypeJapan Field", {0, 255, 255}}, {15, "InfoDef Field", {0, 0, 0}},
                        {17, "Code Field", {0, 255, 0}}};
  for (const Case& c : cases) {
    EXPECT_STREQ(FrameColourName(EnvColourEntry(c.flag)), c.entry) << c.flag;
    EXPECT_TRUE(Same(EnvFixedColour(c.flag), c.fixed)) << c.flag;
  }
}

TEST_F(Env, OkWritesTheChosenColoursFlagsAndPickMode) {
  // The kinds without a row: one uses its own colour, one the fixed one.
  app.m_bColorDefault[14] = 1;
  app.m_rgbFrame[15] = {1, 2, 3};
  app.m_bColorDefault[16] = 0;
  app.m_rgbFrame[17] = {4, 5, 6};
  // Flag 5 keeps its own colour here; the dialog unticks it, so OK writes the fixed green into
  // slot 5.
  app.m_bColorDefault[5] = 1;
  app.m_rgbFrame[5] = {7, 8, 9};
  const RGB3 rubber = app.m_rgbFrame[14];
  host.repaints.clear();
  int runs = 0;
  SetDialogHandler([&](const DialogRequest& r) {
    CEnvDlg* d = r.Record<CEnvDlg>();
    EXPECT_EQ(r.dialog, IDD_ENV);
    if (!d) return IDCANCEL;
    ++runs;
    EXPECT_EQ(d->m_nDrawMode, 0);
    EXPECT_EQ(d->m_bUse[5], 1u);
    EXPECT_TRUE(Same(d->m_rgb[14], {1, 2, 3}));
    // TakeColour both stores the colour and ticks the row's use flag.
    d->TakeColour(0, {10, 20, 30});  // "手書きANKSﾌｨｰﾙﾄﾞ枠(&H)"
    EXPECT_EQ(d->m_bUse[0], 1u);
    d->m_bUse[5] = 0;  // "読取り領域枠(&R)" unticked
    d->m_nDrawMode = 1;  // "枠線(&F)"
    return IDOK;
  });
  EXPECT_EQ(view->DoCommand(ID_ENV_SETTINGS), 1);
  ASSERT_EQ(runs, 1);
  EXPECT_TRUE(Same(app.m_rgbFrame[0], {10, 20, 30}));
  EXPECT_EQ(app.m_bColorDefault[0], 1u);
  EXPECT_TRUE(Same(app.m_rgbFrame[5], {0, 255, 0}));
  EXPECT_EQ(app.m_bColorDefault[5], 0u);
  EXPECT_TRUE(Same(app.m_rgbFrame[15], {1, 2, 3}));
  EXPECT_TRUE(Same(app.m_rgbFrame[17], {0, 0, 255}));
  // The rubber band's slot has no row and is not touched by OK.
  EXPECT_TRUE(Same(app.m_rgbFrame[14], rubber));
  EXPECT_EQ(app.m_nDrawMode, 1u);
  ASSERT_FALSE(host.repaints.empty());
  // After OK the view asks for repaints, and the last request is an empty rectangle.
  EXPECT_EQ(host.repaints.back(), CRect{});
  // With the outline mode a press in a frame's middle takes it only with
  // Shift held.
  const CRect frame{10, 10, 60, 40};
  // In outline mode a press in the middle of a frame hits it only when the last argument, Shift,
  // is set.
  EXPECT_EQ(view->FrameHitCode({35, 25}, frame, 0), HT_NONE);
  EXPECT_NE(view->FrameHitCode({35, 25}, frame, 1), HT_NONE);

  // The profile after the view's end.
  app.SaveSettings();
  struct Value {
    const char* section;
    const char* name;
    uint32_t value;
  };
  const Value values[] = {{"Frame Colors", "HandAnks Field Red", 10}, {"Frame Colors", "HandAnks Field Green", 20},
                          {"Frame Colors", "HandAnks Field Blue", 30}, {"Frame Colors", "HandAnks Color Default", 1},
                          {"Frame Colors", "Read Color Default", 0},   {"Env", "Draw Mode", 1}};
  // The default 99 is returned for a missing entry, so an entry that was not written fails the
  // check.
  for (const Value& v : values) EXPECT_EQ(GetProfileInt(v.section, v.name, 99), v.value) << v.name;
}

TEST_F(Env, CancelChangesNothing) {
  RGB3 saved[kFrameColourCount];
  uint32_t flags[kColourDefaultCount];
  std::copy(std::begin(app.m_rgbFrame), std::end(app.m_rgbFrame), saved);
  std::copy(std::begin(app.m_bColorDefault), std::end(app.m_bColorDefault), flags);
  host.repaints.clear();
  // The handler changes colours, flags and mode in the dialog record, then cancels; none of this
  // may reach the app.
  SetDialogHandler([](const DialogRequest& r) {
    CEnvDlg* d = r.Record<CEnvDlg>();
    d->TakeColour(3, {1, 1, 1});
    d->m_bUse[0] = 1;
    d->m_nDrawMode = 1;
    return IDCANCEL;
  });
  view->RunEnvSettings();
  for (int i = 0; i < kFrameColourCount; ++i) EXPECT_TRUE(Same(app.m_rgbFrame[i], saved[i])) << i;
  for (int i = 0; i < kColourDefaultCount; ++i) EXPECT_EQ(app.m_bColorDefault[i], flags[i]) << i;
  // 0 is the draw mode the dialog starts with, and cancel leaves it in place with no repaint.
  EXPECT_EQ(app.m_nDrawMode, 0u);
  EXPECT_TRUE(host.repaints.empty());
}

}  // namespace
}  // namespace sheetwright
