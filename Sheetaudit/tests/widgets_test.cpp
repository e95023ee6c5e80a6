// The checker's windows on the offscreen platform: the run through the
// main frame, the list's colours as drawn, the column groups and the
// profile, and the endpoints that close other checkers' windows.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <cstdlib>

#include <gtest/gtest.h>

#include "Sheetaudit/tests/sa_helpers.h"
#include "Sheetaudit/widgets/MainFrame.h"
#include "Sheetaudit/widgets/instances.h"
#include "platform/registry.h"
#include "testkit/golden.h"
#include "testkit/sandbox.h"

namespace {

using namespace sheetaudit;

QApplication& qt() {
  static int argc = 1;
  static char name[] = "sheetaudit_widget_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QApplication(argc, argv);
  }();
  return *app;
}

template <typename Done>
void spin(Done done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 20000) qt().processEvents(QEventLoop::AllEvents, 50);
}

std::string profile_section(const char* name) { return std::string(kProfileKey) + "\\" + name; }

TEST(SheetauditWindow, RunShowsTheSetAndKeepsTheProfile) {
  qt();
  testkit::Sandbox sb;
  sb.set_dword(HKEY_LOCAL_MACHINE, testkit::family("TBFormat"), "Def_SIDFLG", 1);
  const std::string dir = satest::prepare_hand_set(sb.make_dir("forms"));
  CommandLine cmd;
  for (const char* n : {"d_todoke.lyt", "b_seikyu.lyt", "c_moushikomi.lyt", "a_nohin.lyt"}) {
    cmd.definitions.push_back(dir + "/" + n);
  }
  cmd.layout = dir + "/layout.dic";

  std::vector<std::string> errors;
  {
    CMainFrame frame(cmd);
    frame.SetErrorHandler([&errors](const std::string& t) { errors.push_back(t); });
    frame.resize(1200, 300);
    frame.show();
    frame.PostRun();
    spin([&] { return frame.RunDone(); });
    ASSERT_TRUE(frame.RunDone());
    EXPECT_EQ(errors, std::vector<std::string>{kErrorText});
    EXPECT_TRUE(testkit::matches_golden("golden/hand_rows.txt", frame.List().WriteRows()));

    // B's sheet width cell (row 1, column 12) is drawn in the error colours.
    CListViewOD* view = frame.View();
    const QRect cell = view->visualRect(view->model()->index(1, 12));
    const QImage shot = view->viewport()->grab().toImage();
    shot.save(QString::fromStdString(std::string(SHEETAUDIT_TEST_OUTPUT) + "/sheetaudit_list.png"));
    EXPECT_EQ(QColor(shot.pixel(cell.left() + 2, cell.center().y())), QColor(255, 0, 0));
    const QRect plain = view->visualRect(view->model()->index(0, 12));
    EXPECT_NE(QColor(shot.pixel(plain.left() + 2, plain.center().y())), QColor(255, 0, 0));

    // New colours from the colour dialog's record reach the cells and the
    // profile.
    ListColors colors = frame.Profile().colors;
    colors.normal_b = 0x00FF00;   // green
    frame.ApplyColors(colors);
    const QImage green = view->viewport()->grab().toImage();
    EXPECT_EQ(QColor(green.pixel(plain.left() + 2, plain.center().y())), QColor(0, 255, 0));
    uint32_t stored = 0;
    ASSERT_EQ(plat::reg_read_dword(HKEY_CURRENT_USER, profile_section("Color").c_str(), "normal_b", stored), 0u);
    EXPECT_EQ(stored, 0x00FF00u);
    ColorDialog dialog(colors);
    EXPECT_EQ(dialog.Colors().normal_b, 0x00FF00u);

    // The base-mark group comes into view; a header click sorts.
    EXPECT_TRUE(view->isColumnHidden(8));
    frame.Action(ID_MARKS)->trigger();
    EXPECT_FALSE(view->isColumnHidden(8));
    view->header()->sectionClicked(14);
    view->header()->sectionClicked(14);
    EXPECT_EQ(frame.List().SortState(), ~14);
    EXPECT_EQ(view->model()->index(0, 0).data().toString(), QStringLiteral("2"));
    frame.close();
  }
  uint32_t column = 0;
  ASSERT_EQ(plat::reg_read_dword(HKEY_CURRENT_USER, profile_section("View").c_str(), "column", column), 0u);
  EXPECT_EQ(column, 7u);
  uint32_t cx = 0;
  ASSERT_EQ(plat::reg_read_dword(HKEY_CURRENT_USER, profile_section("Window").c_str(), "cx", cx), 0u);
  EXPECT_EQ(cx, 1200u);

  // The next start takes the groups from the profile.
  CMainFrame again(CommandLine{});
  EXPECT_TRUE(again.Action(ID_MARKS)->isChecked());
}

TEST(SheetauditWindow, DialogTextShowsEachAmpersandOnce) {
  EXPECT_EQ(DialogShownText("a&&b&&&&c"), "a&b&&c");
  EXPECT_EQ(DialogShownText("&"), "&");
}

TEST(SheetauditInstances, TitlesCloseWindowsAndDeadEndpointsGo) {
  qt();
  testkit::Sandbox sb;
  InstanceEndpoint endpoint;
  ASSERT_TRUE(endpoint.Listen());
  // A checker that died left its endpoint behind.
  QDir().mkpath(EndpointFolder());
  const QString dead = EndpointFolder() + QStringLiteral("/checker-999999999");
  QFile f(dead);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();

  QWidget dialog;
  dialog.setWindowTitle(QStringLiteral("dialog"));
  dialog.show();
  QWidget other;
  other.setWindowTitle(QStringLiteral("dialog 2"));
  other.show();
  EXPECT_EQ(CloseOtherInstances({QStringLiteral("dialog")}), 1);
  spin([&] { return !dialog.isVisible(); });
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(other.isVisible());
  EXPECT_FALSE(QFile::exists(dead));
}

}  // namespace
