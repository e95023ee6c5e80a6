// The widgets under the offscreen platform: the main window's bars and
// placement, the message box, the wait dialog's glyphs and the view's
// painting. Pictures a person should look at go under the build tree.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QtTest/QTest>
#include <cstdlib>

#include "Sheetwright/MainFrameModel.h"
#include "Sheetwright/SheetwrightApp.h"
#include "Sheetwright/errreport.h"
#include "Sheetwright/msgbox.h"
#include "Sheetwright/profile.h"
#include "Sheetwright/Commands.h"
#include "Sheetwright/tests/qt_helpers.h"
#include "Sheetwright/widgets/MainFrame.h"
#include "Sheetwright/widgets/QtMessageBox.h"
#include "Sheetwright/widgets/QtText.h"
#include "Sheetwright/widgets/ViewWidget.h"
#include "Sheetwright/widgets/WaitDlg.h"
#include "platform/console.h"
#include "testkit/imagefiles.h"
#include "testkit/sandbox.h"

namespace sheetwright {
namespace {

using testing::dark_pixels;
using testing::out_path;
using testing::qt;

// Exercises the real widgets under Qt: each test gets a fresh Sandbox and calls qt() in SetUp
// before building anything. The tests construct a CSheetwrightApp with a main frame or a dialog
// and drive them through the entry points the program uses (RunCommand, close, MakeQtMessageBox
// and RunQtMessageBox, CWaitDlg::Create, open_frame). They then check visible state: action ids
// and enabling, profile entries, icons and answers, positions and sampled pixels. Modal loops are
// answered by single-shot timers that fire inside them, and console output is captured through a
// sink.
struct WidgetFixture : ::testing::Test {
  testkit::Sandbox sb;
  void SetUp() override { qt(); }
};

TEST_F(WidgetFixture, ToolBarAndStatusBar) {
  CSheetwrightApp app;
  CMainFrame frame(app);
  QToolBar* bar = frame.ToolBar();
  EXPECT_EQ(bar->windowTitle(), QString::fromUtf8("標準"));
  std::vector<uint32_t> ids;
  // Separators are recorded as 0, so the comparison below holds only if ToolBarEntries() marks
  // separators with 0 in the same positions.
  for (QAction* a : bar->actions()) ids.push_back(a->isSeparator() ? 0u : a->data().toUInt());
  const auto expect = ToolBarEntries();
  // Copying into a vector makes EXPECT_EQ check length and order, not just membership.
  EXPECT_EQ(ids, std::vector<uint32_t>(expect.begin(), expect.end()));
  // With no form only help, the area-editing switch, the region settings
  // and the knowledge records work.
  for (QAction* a : bar->actions()) {
    if (!a->isSeparator()) {
      const uint32_t id = a->data().toUInt();
      // Streaming the id names the action whose enabled state is wrong.
      EXPECT_EQ(a->isEnabled(), id == ID_HELP_FINDER || id == ID_VIEW_AREA_EDIT || id == ID_FORM_AREASET ||
                                    id == ID_KNOWLEDGE_INFO)
          << id;
    }
  }
  EXPECT_EQ(frame.statusBar()->findChildren<QLabel*>().size(), 2);
  ASSERT_NE(frame.Pane(0), nullptr);
  ASSERT_NE(frame.Pane(1), nullptr);
  EXPECT_TRUE(frame.Command(ID_APP_ABOUT) != nullptr);
  // A help request writes its topic to the trace console and shows nothing.
  std::string console;
  plat::console_attach();
  // The lambda holds console by reference; the sink is reset to nullptr before the checks so no
  // later console write reaches it.
  plat::console_set_sink([&](const std::string& t) { console += t; });
  EXPECT_TRUE(frame.RunCommand(ID_HELP_FINDER));
  plat::console_set_sink(nullptr);
  EXPECT_NE(console.find("help"), std::string::npos);
}

TEST_F(WidgetFixture, PlacementIsKeptBetweenRuns) {
  CSheetwrightApp app;
  {
    WriteProfileInt("Window size", "max", 0);
    // The profile is seeded with a known non-maximised placement, four zero-padded numbers, so the
    // first frame does not depend on what the profile held before.
    WriteProfileString("Window size", "Rect", "0010 0010 0500 0400");
    CMainFrame frame(app);
    frame.ActivateFrame();
    frame.setGeometry(100, 80, 600, 500);
    QApplication::processEvents();
    // The checks below read the placement only after this frame is gone, so it must be written
    // when the frame closes.
    ASSERT_TRUE(frame.close());
  }
  // The geometry (100, 80, 600, 500) is stored as left, top, right, bottom: right 100 + 600 = 700,
  // bottom 80 + 500 = 580, each padded to four digits.
  EXPECT_EQ(GetProfileString("Window size", "Rect", ""), "0100 0080 0700 0580");
  // The default 9 makes a missing key fail instead of passing as 0.
  EXPECT_EQ(GetProfileInt("Window size", "icon", 9), 0u);
  EXPECT_EQ(GetProfileInt("Window size", "max", 9), 0u);
  {
    CMainFrame frame(app);
    frame.ActivateFrame();
    QApplication::processEvents();
    EXPECT_FALSE(frame.isMaximized());
    // A second frame reads the saved rectangle back and restores it exactly.
    EXPECT_EQ(frame.geometry(), QRect(100, 80, 600, 500));
    // Maximising before close must store max as 1, and the third frame then opens maximised.
    frame.showMaximized();
    QApplication::processEvents();
    ASSERT_TRUE(frame.close());
  }
  EXPECT_EQ(GetProfileInt("Window size", "max", 9), 1u);
  CMainFrame frame(app);
  frame.ActivateFrame();
  QApplication::processEvents();
  EXPECT_TRUE(frame.isMaximized());
  frame.close();
}

TEST_F(WidgetFixture, RealMessageBoxCarriesTextAndAHelpButtonThatKeepsItOpen) {
  // The model's texts are Shift-JIS.
  MessageBoxRequest r{FindMessage(0xE0002C06u, 0).text, MB_OK | MB_ICONSTOP | MB_HELP, 26302};
  QMessageBox* box = MakeQtMessageBox(r, nullptr);
  EXPECT_EQ(box->text(), QString::fromUtf8("ﾌｧｲﾙの読み込みに失敗しました。"));
  EXPECT_EQ(box->icon(), QMessageBox::Critical);
  QAbstractButton* help = box->button(QMessageBox::Help);
  ASSERT_NE(help, nullptr);
  ASSERT_NE(box->button(QMessageBox::Ok), nullptr);
  std::string console;
  plat::console_attach();
  plat::console_set_sink([&](const std::string& t) { console += t; });
  bool was_open_after_help = false;
  // RunQtMessageBox blocks in the box's modal loop, so the clicks are queued on a timer that fires
  // 50 ms into it.
  QTimer::singleShot(50, [&] {
    help->click();
    // Processing events lets the Help click be handled before visibility is read; the box must
    // still be open afterwards.
    QApplication::processEvents();
    was_open_after_help = box->isVisible();
    box->grab().save(QString::fromStdString(out_path("message-box.png")));
    box->button(QMessageBox::Ok)->click();
  });
  EXPECT_EQ(RunQtMessageBox(box), IDOK);
  plat::console_set_sink(nullptr);
  EXPECT_TRUE(was_open_after_help);
  EXPECT_NE(console.find("26302"), std::string::npos);
  // The box has no parent, so the test deletes it.
  delete box;

  // Topic 0 and no Help flag; only the icon and the No answer, which maps to IDNO, are checked.
  QMessageBox* q = MakeQtMessageBox({"?", MB_YESNOCANCEL | MB_ICONQUESTION, 0}, nullptr);
  EXPECT_EQ(q->icon(), QMessageBox::Question);
  QTimer::singleShot(50, [&] { q->button(QMessageBox::No)->click(); });
  EXPECT_EQ(RunQtMessageBox(q), IDNO);
  delete q;
}

TEST_F(WidgetFixture, WaitDialogDrawsItsJapaneseTextAsGlyphs) {
  QWidget parent;
  parent.setGeometry(0, 0, 800, 600);
  // The parent is shown so its frame geometry is the one the dialog centres on.
  parent.show();
  CWaitDlg dlg;
  // The last argument false centres on the parent; the second dialog passes true and is centred on
  // the screen instead.
  ASSERT_TRUE(dlg.Create(kWaitSaving, &parent, false));
  EXPECT_EQ(dlg.Label()->text(), QString::fromUtf8("書式定義情報の確認、保存中です。しばらくお待ちください。"));
  const QImage label = dlg.Label()->grab().toImage();
  label.save(QString::fromStdString(out_path("wait-dialog.png")));
  // More than 50 dark pixels shows the label painted text rather than an empty area.
  EXPECT_GT(dark_pixels(label), 50);
  const QRect pf = parent.frameGeometry();
  // The frame rectangle is turned into edges: right = left + width, bottom = top + height.
  const CPoint at = CenterOnParent(CRect{pf.left(), pf.top(), pf.left() + pf.width(), pf.top() + pf.height()},
                                   dlg.width(), dlg.height());
  EXPECT_EQ(dlg.pos(), QPoint(at.x, at.y));
  // Two different kanji give different pixels: glyphs, not boxes.
  auto glyph = [](const char* utf8) {
    QLabel l(QString::fromUtf8(utf8));
    l.adjustSize();
    return l.grab().toImage();
  };
  const QImage a = glyph("書"), b = glyph("定");
  EXPECT_GT(dark_pixels(a), 0);
  EXPECT_NE(a, b);

  CWaitDlg centred;
  ASSERT_TRUE(centred.Create(kWaitLoading, &parent, true));
  // The expected spot uses the size of the screen the parent is on.
  const QSize screen = parent.screen()->size();
  const CPoint c = CenterOnScreen(screen.width(), screen.height(), centred.width(), centred.height());
  EXPECT_EQ(centred.pos(), QPoint(c.x, c.y));
  EXPECT_EQ(centred.windowTitle(), QString::fromUtf8("書式定義"));
}

TEST_F(WidgetFixture, ViewPaintsTheReducedFormWithThePalette) {
  const std::string dir = sb.make_dir("form");
  testkit::Bitmap page(800, 600);
  // Two horizontal rules at dot rows 100 and 400 and one vertical rule at columns 40 to 43, each
  // three dots thick.
  page.fill_rect(40, 100, 760, 103);
  page.fill_rect(40, 400, 760, 403);
  page.fill_rect(40, 100, 43, 403);
  // One page with Group 4 fax compression, written into the sandbox directory that the form paths
  // below point into.
  ASSERT_TRUE(testkit::write_tiff_file(dir + "/f.tif", {testkit::TiffPage{page, 300, 300, COMPRESSION_CCITTFAX4, true, ""}}));
  CSheetwrightApp app;
  // The frame opens a new form from the image with its .lyt and .skl paths, in a 700 by 500
  // window.
  const auto frame = testing::open_frame(app, {"-new", dir + "/f.tif", dir + "/f.lyt", dir + "/f.skl"}, QSize(700, 500));
  const QImage shown = frame->View()->viewport()->grab().toImage();
  shown.save(QString::fromStdString(out_path("view-step3.png")));
  // At step 3 the rule lines stand at a quarter of their dot positions.
  EXPECT_LT(qGray(shown.pixel(100, 25)), 128);
  EXPECT_LT(qGray(shown.pixel(100, 100)), 128);
  EXPECT_LT(qGray(shown.pixel(10, 60)), 128);
  EXPECT_GT(qGray(shown.pixel(100, 60)), 128);
  EXPECT_GT(qGray(shown.pixel(195, 60)), 128);
}

}  // namespace
}  // namespace sheetwright
