// The command table: every row present once, and the enable and check
// states the view's state gives.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <unistd.h>

#include "Sheetwright/Commands.h"
#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/tests/matcher_helpers.h"
#include "Sheetwright/errreport.h"
#include "Sheetwright/tests/box_recorder.h"
#include "Sheetwright/tests/fields_helpers.h"
#include "testkit/imagefiles.h"
#include "testkit/sandbox.h"

namespace sheetwright {
namespace {

// Every id must appear once and there are 34 rows; sampled rows carry the menu text with its tab
// and key, the key again on its own, and a location, and rows with empty text can still have a key
// or a location.
TEST(CommandTable, HoldsEveryCommandOnceWithItsKeyAndLocation) {
  std::set<uint32_t> ids;
  // insert returns false as its second member for a duplicate, and the test then prints that id.
  for (const CommandRow& r : CommandTable()) EXPECT_TRUE(ids.insert(r.id).second) << r.id;
  EXPECT_EQ(ids.size(), 34u);
  struct Case {
    uint32_t id;
    const char* text;
    const char* key;
    uint32_t location;
  } cases[] = {
      {32818, "上書き保存(&S)\tCtrl+S", "Ctrl+S", 1840},
      {32771, "", "", 1840},
      {32786, "拡大(&B)\t+", "+", 1936},
      {32784, "ﾌｨｰﾙﾄﾞ 枠/位置決め枠表示(&F)", "", 1992},
      {32825, "認識対象外領域作成(&O)", "", 2005},
      {57670, "", "F1", 0},
  };
  for (const Case& c : cases) {
    const CommandRow* r = FindCommand(c.id);
    ASSERT_NE(r, nullptr) << c.id;
    EXPECT_STREQ(r->menu_text, c.text);
    EXPECT_STREQ(r->key, c.key);
    EXPECT_EQ(r->location, c.location);
  }
}

struct CommandFixture : testing::ViewTest {
  // Opens over a blank page, loading apply.lyt from the test data directory when fixture is set;
  // the box text is streamed only on failure, so the index is read only when a box exists.
  void Open(bool fixture) {
    ASSERT_NO_FATAL_FAILURE(testing::OpenOverBlankPage(
        app, host, view, dir, "apply", fixture ? std::string(SHEETWRIGHT_TEST_DATA) + "/apply.lyt" : std::string()));
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
  }
};

TEST_F(CommandFixture, StatesFollowTheView) {
  Open(true);
  struct Case {
    const char* what;
    std::function<void(CSheetwrightView&)> set;
    uint32_t id;
    // An example: zoom step 1 disables zoom in but leaves zoom out enabled, and step 8 does the
    // reverse.
    bool rule;  // enabled by the command's rule over this view state
  } cases[] = {
      {"save with fields", [](CSheetwrightView&) {}, ID_FILE_SAVE, true},
      {"save during a region extraction", [](CSheetwrightView& v) { v.m_bPartialExtract = 1; }, ID_FILE_SAVE, false},
      {"save without a field", [](CSheetwrightView& v) { v.DeleteAllFrames(FL_FIELD); }, ID_FILE_SAVE_ASK, false},
      {"zoom in at step 1", [](CSheetwrightView& v) { v.m_Image.SetZoomStep(1); }, ID_VIEW_ZOOM_IN, false},
      {"zoom out at step 1", [](CSheetwrightView& v) { v.m_Image.SetZoomStep(1); }, ID_VIEW_ZOOM_OUT, true},
      {"zoom out at step 8", [](CSheetwrightView& v) { v.m_Image.SetZoomStep(8); }, ID_VIEW_ZOOM_OUT, false},
      {"zoom in at step 8", [](CSheetwrightView& v) { v.m_Image.SetZoomStep(8); }, ID_VIEW_ZOOM_IN, true},
      {"close during extraction", [](CSheetwrightView& v) { v.m_bPartialExtract = 1; }, ID_APP_EXIT, false},
      {"cancel during extraction", [](CSheetwrightView& v) { v.m_bPartialExtract = 1; }, 32820, true},
      {"start without regions", [](CSheetwrightView&) {}, 32819, false},
      {"handwritten field from a free area",
       [](CSheetwrightView& v) { v.m_ReadAreaList.back()->m_bSelected = 1; }, 32803, true},
      {"image field over a selected image field",
       [](CSheetwrightView& v) {
         // Selects exactly the image fields and clears the selection on all the others.
         for (auto& f : v.m_FieldList) f->m_bSelected = f->m_nType == FT_IMAG;
       },
       32803, false},
      {"printed field over a selected handwritten field",
       [](CSheetwrightView& v) { v.m_FieldList.front()->m_bSelected = 1; }, 32804, true},
      {"exclusion area from a free area", [](CSheetwrightView& v) { v.m_ReadAreaList.back()->m_bSelected = 1; },
       32825, true},
      {"positioning info on a non-recognition frame",
       [](CSheetwrightView& v) { v.m_PosFrameList.front()->m_bSelected = 1; }, 32815, false},
      {"positioning info on a base mark", [](CSheetwrightView& v) { v.m_PosFrameList.back()->m_bSelected = 1; },
       32815, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reopening for every case gives each setter the fixture's fresh state.
    Open(true);
    c.set(*view);
    EXPECT_EQ(CommandRuleState(*view, c.id).enabled, c.rule);
    // The operations of later work stay disabled whatever their rule says.
    EXPECT_EQ(GetCommandState(*view, c.id).enabled, c.rule && IsCommandWired(c.id));
  }
  // These ids must all report as wired, so their effective state equals their rule.
  for (uint32_t wired : {57643u, 32773u, 32782u, 32816u, 32803u, 32804u, 32805u, 32806u, 32807u, 32825u, 32809u, 32815u,
                         32789u, 32772u, 32791u, 32819u, 32820u, 32817u, 32790u, 32814u})
    EXPECT_TRUE(IsCommandWired(wired)) << wired;
}

TEST_F(CommandFixture, CheckMarksFollowTheirSwitches) {
  Open(true);
  struct Case {
    uint32_t id;
    // A pointer to member lets one loop set each switch on the view.
    uint32_t CSheetwrightView::*flag;
  } cases[] = {{32782, &CSheetwrightView::m_bAreaEdit},
               {32783, &CSheetwrightView::m_bShowReadArea},
               {32784, &CSheetwrightView::m_bShowFieldFrame},
               {32785, &CSheetwrightView::m_bShowFieldInfo}};
  for (const Case& c : cases)
    for (uint32_t on : {0u, 1u}) {
      (*view).*c.flag = on;
      const CommandState s = CommandRuleState(*view, c.id);
      EXPECT_TRUE(s.checkable);
      EXPECT_EQ(s.checked, on == 1) << c.id;
    }
  // The field-frame switch clears the information switch; the information
  // switch works only while field frames are shown.
  view->m_bShowFieldFrame = view->m_bShowFieldInfo = 1;
  // Trace: with both switches on, hiding the frames clears the information switch; toggling the
  // information while the frames are hidden leaves it at 0; once the frames are shown again it
  // turns on.
  view->ToggleShowFieldFrame();
  EXPECT_EQ(view->m_bShowFieldInfo, 0u);
  view->ToggleShowFieldInfo();
  EXPECT_EQ(view->m_bShowFieldInfo, 0u);
  view->ToggleShowFieldFrame();
  view->ToggleShowFieldInfo();
  EXPECT_EQ(view->m_bShowFieldInfo, 1u);
}

TEST_F(CommandFixture, ListViewerNeedsASavedDefinitionAndDoesNotWait) {
  // Without the fixture layout there is no saved definition, so the viewer is refused with a stop
  // box.
  Open(false);
  view->RunListViewer();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text,
            "書式定義情報を見つけることができませんでした。\n上書き保存コマンドを選択して、書式定義情報を作成してから起動してください。");
  EXPECT_EQ(boxes.boxes[0].type, MB_OK | MB_ICONSTOP);

  // Writing any content at the definition's path is enough to get past the existence check.
  std::ofstream(app.m_pszDefName) << "saved";
  // No viewer is shipped: without a setting the start fails.
  boxes.boxes.clear();
  EXPECT_EQ(view->RunListViewer(), 0);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text,
            "書式定義一覧表示の起動に失敗しました。\n起動するために必要なファイルがそろっているか確認してください。");

  // A stub viewer gets the definition's name and runs on its own.
  const std::string record = sb.root() + "/viewer-args.txt";
  const std::string stub = sb.root() + "/viewer";
  // The stub sleeps one second before writing its arguments joined by '|', so a missing record
  // right after the call returns shows that RunListViewer did not wait for it.
  std::ofstream(stub) << "#!/bin/sh\nsleep 1\nprintf '%s|' \"$@\" > '" << record << "'\n";
  // The script needs the execute bit to be started.
  chmod(stub.c_str(), 0755);
  app.m_strRosterPath = stub;
  boxes.boxes.clear();
  EXPECT_EQ(view->RunListViewer(), 1);
  EXPECT_TRUE(boxes.boxes.empty());
  std::ifstream early(record);
  EXPECT_FALSE(early.good());
  std::string got;
  // Polls up to 200 times at 50 ms each, about 10 seconds, until the stub has written its line.
  for (int i = 0; i < 200 && got.empty(); ++i) {
    usleep(50 * 1000);
    std::ifstream in(record);
    std::getline(in, got);
  }
  // The viewer gets exactly one argument, the definition's path.
  EXPECT_EQ(got, app.m_pszDefName + "|");
}

}  // namespace
}  // namespace sheetwright
