// Loading the form at start: the steps in order, the codes of each failure,
// and the exit request.
#include <gtest/gtest.h>
#include <tiffio.h>

#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/errreport.h"
#include "Sheetwright/profile.h"
#include "platform/registry.h"
#include "Sheetwright/msgbox.h"
#include "Sheetwright/tests/image_helpers.h"
#include "Sheetwright/tests/matcher_helpers.h"
#include "common/VeskShare/basekit.h"
#include "testkit/imagefiles.h"
#include "testkit/sandbox.h"

namespace sheetwright {
namespace {

// Records host callbacks in the order they arrive and keeps the last scroll size, so tests can
// check which host calls loading makes.
struct StartHost : ViewHost {
  std::vector<std::string> steps;
  CSize scroll;
  void ShowWaitDialog() override { steps.push_back("wait"); }
  void CloseWaitDialog() override { steps.push_back("close-wait"); }
  // A scroll size is kept as a value rather than logged as a step.
  void SetScrollSizes(CSize s) override { scroll = s; }
  void Repaint(const CRect&) override { steps.push_back("paint"); }
};

// The handlers answer every message box with IDOK and count close requests. TearDown removes them
// because their lambdas capture this fixture.
struct StartFixture : ::testing::Test {
  testkit::Sandbox sb;
  std::string dir = sb.make_dir("forms");
  std::vector<MessageBoxRequest> boxes;
  int closes = 0;
  void SetUp() override {
    SetMessageBoxHandler([this](const MessageBoxRequest& r) {
      boxes.push_back(r);
      return IDOK;
    });
    SetCloseRequestHandler([this] { ++closes; });
  }
  void TearDown() override {
    SetMessageBoxHandler(nullptr);
    SetCloseRequestHandler(nullptr);
  }
};

TEST_F(StartFixture, NewFormLoadsAndShowsAtTheProfileZoom) {
  testkit::Bitmap page(800, 600);
  // One rule line on an otherwise blank page.
  page.fill_rect(100, 100, 700, 103);
  ASSERT_TRUE(testkit::write_tiff_file(dir + "/form.tif", {testkit::TiffPage{page, 300, 300, COMPRESSION_CCITTFAX4, true, ""}}));
  CSheetwrightApp app;
  app.m_CommandArgs = {"-new", dir + "/form.tif", dir + "/form.lyt", dir + "/form.skl"};
  StartHost host;
  CSheetwrightView view(app, host);
  // A page of one rule line gives the matcher no anchor patterns; its
  // warning is not what this test is about.
  view.m_pMatcher = &testing::Quiet();
  view.OnInitialUpdate();
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(closes, 0);
  // The loading flag is cleared once loading ends. m_bExisting stays 0 because "-new" makes a new
  // definition.
  EXPECT_EQ(view.m_bLoading, 0u);
  EXPECT_EQ(app.m_bExisting, 0u);
  EXPECT_EQ(view.m_Image.GetZoomStep(), 3u);
  // At zoom step 3 the divisor is 4: 800 x 600 dots become 200 x 150.
  EXPECT_EQ(host.scroll, (CSize{200, 150}));
  // The wait dialog opens before the first paint and closes after it.
  EXPECT_EQ(host.steps, (std::vector<std::string>{"wait", "paint", "close-wait"}));
  ASSERT_NE(view.m_Image.GetWorkBits(), nullptr);
  // A second first update only draws.
  view.OnInitialUpdate();
  EXPECT_EQ(host.steps.back(), "paint");
}

TEST_F(StartFixture, FailuresBecomeTheEditorsCodesAndEndTheRun) {
  const std::string dir_ = dir;
  // Writes a blank 1-bit bitmap at 200 dpi; deep writes a 24-bit one.
  auto bmp = [&](const char* name, int w, int h) {
    testkit::Bitmap b(w, h);
    testkit::write_bytes(dir_ + "/" + name, testkit::bmp_bytes(b, 200, 200, false));
    return dir_ + "/" + name;
  };
  auto deep = [&](const char* name) {
    testkit::write_bytes(dir_ + "/" + name, testkit::bmp_bytes_deep(300, 300, 24, 200));
    return dir_ + "/" + name;
  };
  struct Case {
    std::string image;
    uint32_t code;
    const char* text_start;
  } cases[] = {
      {bmp("narrow.bmp", 127, 300), 0xE7932C09u, "幅または高さが128ﾋﾟｸｾﾙ未満"},
      {deep("colour.bmp"), 0xE7932C0Au, "2値以外の帳票ｲﾒｰｼﾞは扱えません。"},
      {dir + "/missing.tif", 0xE7932C00u, "ﾌｧｲﾙの読み込みに失敗しました。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    boxes.clear();
    closes = 0;
    CSheetwrightApp app;
    // Three arguments with no "-new", so an existing form is opened.
    app.m_CommandArgs = {c.image, dir + "/f.lyt", dir + "/f.skl"};
    StartHost host;
    CSheetwrightView view(app, host);
    view.OnInitialUpdate();
    ASSERT_EQ(boxes.size(), 1u);
    // rfind from position 0 returns 0 only when the text starts with the expected prefix.
    EXPECT_EQ(boxes[0].text.rfind(c.text_start, 0), 0u);
    EXPECT_EQ(Q4vaGetError(), c.code);
    EXPECT_EQ(closes, 1);
    // Each failure sets the exit code to all ones.
    EXPECT_EQ(app.GetExitCode(), 0xFFFFFFFFu);
    // The wait dialog is closed on failure too.
    EXPECT_EQ(host.steps.back(), "close-wait");
  }
}

TEST_F(StartFixture, CommandLineFailureEndsTheRunWithoutLoading) {
  CSheetwrightApp app;
  // Two arguments are too few, so the command line is rejected before any loading.
  app.m_CommandArgs = {"a.tif", "b.lyt"};
  StartHost host;
  CSheetwrightView view(app, host);
  view.OnInitialUpdate();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("e6232c06"), std::string::npos);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(app.GetExitCode(), 0xFFFFFFFFu);
  // No host call at all, not even the wait dialog.
  EXPECT_TRUE(host.steps.empty());
}

TEST_F(StartFixture, ViewSettingsRoundTripAndTheirDefaults) {
  {
    CSheetwrightApp app;
    ViewHost host;
    CSheetwrightView view(app, host);
    EXPECT_EQ(view.m_bShowReadArea, 1u);
    EXPECT_DOUBLE_EQ(view.m_AutoFrame.whMax, 10.0);
    EXPECT_EQ(view.m_AutoFrame.oneChk, 15);
    EXPECT_EQ(view.m_Default.typeJpnCat, 0xFE000000u);
    EXPECT_EQ(view.m_nKatamuki, 1u);
    EXPECT_EQ(view.m_nFrameOverCheck, 255u);
    view.m_AutoFrame.htMin = 2.5;
    view.m_Default.strHJisyu = "ABC";
  }
  std::vector<plat::RegValue> values;
  ASSERT_EQ(plat::reg_list_values(HKEY_CURRENT_USER, ProfileKey("Make Field").c_str(), values), 0u);
  int doubles = 0;
  for (const auto& v : values)
    if (v.type == REG_SZ && v.data.size() == 15 && v.data[7] == '.') ++doubles;
  EXPECT_EQ(doubles, 7);
  EXPECT_EQ(GetProfileString("Make Field", "AutoFrame HT Min", ""), "0000002.500000");
  CSheetwrightApp app;
  ViewHost host;
  // A new view reads back the values the first view saved.
  CSheetwrightView view(app, host);
  EXPECT_DOUBLE_EQ(view.m_AutoFrame.htMin, 2.5);
  EXPECT_EQ(view.m_Default.strHJisyu, "ABC");
}

}  // namespace
}  // namespace sheetwright
