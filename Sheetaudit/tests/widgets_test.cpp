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
#include <QTest>
#include <QTimer>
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

// Builds one QApplication on first call and returns it on every later call. The platform is set to
// offscreen only when QT_QPA_PLATFORM is not already set, because setenv is called with overwrite
// 0. argc and argv are static because QApplication keeps references to them for its whole
// lifetime.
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

// Pumps events until done() holds or 20000 ms have passed, with each pass limited to 50 ms. A
// timeout does not fail here, so each caller asserts the same condition afterwards.
template <typename Done>
void spin(Done done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 20000) qt().processEvents(QEventLoop::AllEvents, 50);
}

// Joins kProfileKey and a section name with one backslash. For example, "Color" gives kProfileKey
// followed by "\Color".
std::string profile_section(const char* name) { return std::string(kProfileKey) + "\\" + name; }

// Runs the whole set through the main frame, checks the rows and the drawn colours, changes
// colours and groups, then checks that the profile written on close is read by a second frame.
TEST(SheetauditWindow, RunShowsTheSetAndKeepsTheProfile) {
  qt();
  testkit::Sandbox sb;
  // The value is written into the sandboxed machine hive before the set is prepared and the frame
  // is built, so the run sees it.
  sb.set_dword(HKEY_LOCAL_MACHINE, testkit::family("TBFormat"), "Def_SIDFLG", 1);
  const std::string dir = satest::prepare_hand_set(sb.make_dir("forms"));
  CommandLine cmd;
  // The definitions are passed in this order, not sorted by name.
  for (const char* n : {"d_todoke.lyt", "b_seikyu.lyt", "c_moushikomi.lyt", "a_nohin.lyt"}) {
    cmd.definitions.push_back(dir + "/" + n);
  }
  cmd.layout = dir + "/layout.dic";

  std::vector<std::string> errors;
  {
    CMainFrame frame(cmd);
    // With a handler set, ShowError hands the text over and shows no modal box, so the run cannot
    // block on a dialog.
    frame.SetErrorHandler([&errors](const std::string& t) { errors.push_back(t); });
    frame.resize(1200, 300);
    frame.show();
    // PostRun only queues the run on a zero timer. The run starts once spin pumps events.
    frame.PostRun();
    spin([&] { return frame.RunDone(); });
    ASSERT_TRUE(frame.RunDone());
    // The run must report exactly one error, with the text kErrorText.
    EXPECT_EQ(errors, std::vector<std::string>{kErrorText});
    EXPECT_TRUE(testkit::matches_golden("golden/hand_rows.txt", frame.List().WriteRows()));

    // B's sheet width cell (row 1, column 12) is drawn in the error colours.
    CListViewOD* view = frame.View();
    // The pixel 2 px in from the cell's left edge lies inside the delegate's 6 px inset for
    // columns other than 0. It samples the background fill, not the glyphs.
    const QRect cell = view->visualRect(view->model()->index(1, 12));
    const QImage shot = view->viewport()->grab().toImage();
    shot.save(QString::fromStdString(std::string(SHEETAUDIT_TEST_OUTPUT) + "/sheetaudit_list.png"));
    EXPECT_EQ(QColor(shot.pixel(cell.left() + 2, cell.center().y())), QColor(255, 0, 0));
    const QRect plain = view->visualRect(view->model()->index(0, 12));
    // Row 0 in the same column is not at fault, so it must not be red.
    EXPECT_NE(QColor(shot.pixel(plain.left() + 2, plain.center().y())), QColor(255, 0, 0));

    // New colours from the colour dialog's record reach the cells and the
    // profile.
    ListColors colors = frame.Profile().colors;
    // Colours are stored as 0x00BBGGRR. 0x00FF00 puts 255 in the green byte, so either byte order
    // reads as green.
    colors.normal_b = 0x00FF00;   // green
    frame.ApplyColors(colors);
    const QImage green = view->viewport()->grab().toImage();
    EXPECT_EQ(QColor(green.pixel(plain.left() + 2, plain.center().y())), QColor(0, 255, 0));
    uint32_t stored = 0;
    // reg_read_dword returns 0 on success, so the assert also proves that SaveColors wrote the
    // key.
    ASSERT_EQ(plat::reg_read_dword(HKEY_CURRENT_USER, profile_section("Color").c_str(), "normal_b", stored), 0u);
    EXPECT_EQ(stored, 0x00FF00u);
    // A dialog built from a record starts with those colours.
    ColorDialog dialog(colors);
    EXPECT_EQ(dialog.Colors().normal_b, 0x00FF00u);

    // The base-mark group comes into view; a header click sorts.
    EXPECT_TRUE(view->isColumnHidden(8));
    frame.Action(ID_MARKS)->trigger();
    EXPECT_FALSE(view->isColumnHidden(8));
    // The signal is emitted twice on column 14, and each emission runs list_.Sort(14). After the
    // second, SortState is ~14 and the first row shows "2".
    view->header()->sectionClicked(14);
    view->header()->sectionClicked(14);
    EXPECT_EQ(frame.List().SortState(), ~14);
    EXPECT_EQ(view->model()->index(0, 0).data().toString(), QStringLiteral("2"));
    // Closing inside the scope runs closeEvent, which writes the window section before the frame
    // is destroyed.
    frame.close();
  }
  // The values are read back after the frame is gone, so they come from the profile and not from
  // live widgets.
  uint32_t column = 0;
  ASSERT_EQ(plat::reg_read_dword(HKEY_CURRENT_USER, profile_section("View").c_str(), "column", column), 0u);
  EXPECT_EQ(column, 7u);
  uint32_t cx = 0;
  ASSERT_EQ(plat::reg_read_dword(HKEY_CURRENT_USER, profile_section("Window").c_str(), "cx", cx), 0u);
  // 1200 is the width given to resize.
  EXPECT_EQ(cx, 1200u);

  // The next start takes the groups from the profile.
  CMainFrame again(CommandLine{});
  // A frame with an empty command line in the same sandbox takes its check marks from the saved
  // column mask.
  EXPECT_TRUE(again.Action(ID_MARKS)->isChecked());
}

// Unpacks 0x00BBGGRR into a QColor. For example, 0x0000FF gives (255, 0, 0).
QColor bgr(uint32_t v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }

// Writes the same sandbox value and builds the same four-definition command line as the first
// test, so other tests can reuse the hand set.
CommandLine hand_set(testkit::Sandbox& sb) {
  sb.set_dword(HKEY_LOCAL_MACHINE, testkit::family("TBFormat"), "Def_SIDFLG", 1);
  const std::string dir = satest::prepare_hand_set(sb.make_dir("forms"));
  CommandLine cmd;
  for (const char* n : {"d_todoke.lyt", "b_seikyu.lyt", "c_moushikomi.lyt", "a_nohin.lyt"}) {
    cmd.definitions.push_back(dir + "/" + n);
  }
  cmd.layout = dir + "/layout.dic";
  return cmd;
}

// Pixels of `shot` inside `r` that differ from `back`.
int ink(const QImage& shot, const QRect& r, const QColor& back) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    // QRect's right() and bottom() are inclusive, and each differing pixel adds the bool result, 0
    // or 1.
    for (int x = r.left(); x <= r.right(); ++x) n += QColor(shot.pixel(x, y)) != back;
  }
  return n;
}

// Checks the delegate's colours for plain, faulty and selected cells, that text and headings
// produce ink, and the widths of the base-mark columns before and after Ctrl+B.
TEST(SheetauditWindow, SelectionGlyphsAndColumnWidths) {
  qt();
  testkit::Sandbox sb;
  CMainFrame frame(hand_set(sb));
  // The handler discards errors so no warning box blocks the run.
  frame.SetErrorHandler([](const std::string&) {});
  frame.resize(1200, 300);
  frame.show();
  frame.PostRun();
  spin([&] { return frame.RunDone(); });
  ASSERT_TRUE(frame.RunDone());
  CListViewOD* view = frame.View();
  const ListColors& colors = frame.Profile().colors;
  auto cell = [&](int row, int col) { return view->visualRect(view->model()->index(row, col)); };
  // Samples the background at the same point as the first test: 2 px in from the left edge, at the
  // vertical centre.
  auto back_at = [](const QImage& shot, const QRect& r) { return QColor(shot.pixel(r.left() + 2, r.center().y())); };

  // The sheet ID cells: B's at fault on red, A's on the palette's base.
  QImage shot = view->viewport()->grab().toImage();
  // The palette Base matching normal_b shows that the profile's defaults come from the system
  // palette.
  EXPECT_EQ(back_at(shot, cell(1, 14)), QColor(255, 0, 0));
  EXPECT_EQ(back_at(shot, cell(0, 14)), bgr(colors.normal_b));
  EXPECT_EQ(bgr(colors.normal_b), view->palette().color(QPalette::Base));
  // Titles are drawn as glyphs: ink in the cell.
  EXPECT_GT(ink(shot, cell(0, 1), bgr(colors.normal_b)), 20);

  // Row B selected: its sheet ID cell in red on the base colour, its other
  // cells in the highlight colours.
  view->selectionModel()->select(view->model()->index(1, 0),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // The grab is taken after the selection, so it shows the selected colours.
  shot = view->viewport()->grab().toImage();
  shot.save(QString::fromStdString(std::string(SHEETAUDIT_TEST_OUTPUT) + "/sheetaudit_selected.png"));
  EXPECT_EQ(back_at(shot, cell(1, 14)), view->palette().color(QPalette::Base));
  bool red_text = false;
  const QRect sid = cell(1, 14);
  // Looks for a clearly red pixel: red at least 200, green and blue at most 60. The outer loop
  // stops once one is found.
  for (int y = sid.top(); y <= sid.bottom() && !red_text; ++y) {
    for (int x = sid.left(); x <= sid.right(); ++x) {
      const QColor c(shot.pixel(x, y));
      if (c.red() >= 200 && c.green() <= 60 && c.blue() <= 60) red_text = true;
    }
  }
  EXPECT_TRUE(red_text);
  // A cell without a fault in the selected row takes the highlight background, which equals
  // select_b by default.
  EXPECT_EQ(back_at(shot, cell(1, 3)), view->palette().color(QPalette::Highlight));
  EXPECT_EQ(bgr(colors.select_b), view->palette().color(QPalette::Highlight));
  EXPECT_GT(ink(shot, cell(1, 3), bgr(colors.select_b)), 5);

  // Headings are glyphs too: two headings give different pixels.
  QHeaderView* header = view->header();
  const QImage heads = header->grab().toImage();
  auto section = [&](int i) {
    // Each section image is 40 px wide from the section's left edge, across the full header
    // height.
    return heads.copy(header->sectionViewportPosition(i), 0, 40, header->height());
  };
  EXPECT_NE(section(1), section(2));

  // The base-mark columns have width 0 until Ctrl+B, then their heading's
  // width plus the margin.
  for (int c = 8; c <= 11; ++c) EXPECT_EQ(header->sectionSize(c), 0) << c;
  // The shortcut reaches the action only in an active window with focus, so the test waits for
  // activation before the key click.
  frame.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
  view->setFocus();
  QTest::keyClick(frame.windowHandle(), Qt::Key_B, Qt::ControlModifier);
  ASSERT_TRUE(frame.Action(ID_MARKS)->isChecked());
  const QFontMetrics fm(view->font());
  for (int c = 8; c <= 11; ++c) {
    const QString heading = view->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    // Rebuild sets the width to max(heading + 16, contents + 8). For these columns the heading
    // wins, so the expected width is the heading's advance plus 16.
    EXPECT_EQ(header->sectionSize(c), fm.horizontalAdvance(heading) + 16) << c;
  }
}

// Opens the colour dialog twice, cancelling first and accepting second, and counts how many of the
// eight Color keys can be read after each.
TEST(SheetauditWindow, ColourDialogOkWritesAndCancelDoesNot) {
  qt();
  testkit::Sandbox sb;
  CMainFrame frame(CommandLine{});
  const char* keys[] = {"normal_f", "normal_b", "select_f", "select_b",
                        "error_f",  "error_b",  "errorsel_f", "errorsel_b"};
  auto stored = [&] {
    int n = 0;
    for (const char* k : keys) {
      uint32_t v = 0;
      n += plat::reg_read_dword(HKEY_CURRENT_USER, profile_section("Color").c_str(), k, v) == 0;
    }
    return n;
  };
  // Cancel runs first. Otherwise the keys saved by OK would still be there and hide a cancel that
  // wrote them.
  for (bool ok : {false, true}) {
    // The zero timer is queued before RunCommand blocks in exec(). It fires inside the dialog's
    // own loop, where activeModalWidget is the colour dialog.
    QTimer::singleShot(0, [ok] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      if (ok) {
        dialog->accept();
      } else {
        dialog->reject();
      }
    });
    EXPECT_TRUE(frame.RunCommand(ID_COLOR));
    // OK calls ApplyColors, and SaveColors writes all eight keys. Cancel writes none.
    EXPECT_EQ(stored(), ok ? 8 : 0) << ok;
  }
}

TEST(SheetauditWindow, FontAndPlacementFromTheProfile) {
  qt();
  // A bare list view gives the default point size, which a stored fontsize of 0 must leave
  // unchanged.
  const int list_size = CListViewOD().font().pointSize();
  struct Case {
    uint32_t fontsize;
    int points;
  } cases[] = {{0, list_size}, {120, 12}};
  for (const Case& c : cases) {
    // Each case gets its own sandbox, so the values written in one case do not reach the next.
    testkit::Sandbox sb;
    sb.set_string(HKEY_CURRENT_USER, profile_section("Window"), "fontface", "Quorrel Test Face");
    sb.set_dword(HKEY_CURRENT_USER, profile_section("Window"), "fontsize", c.fontsize);
    CMainFrame frame(CommandLine{});
    EXPECT_EQ(frame.View()->font().family(), QStringLiteral("Quorrel Test Face")) << c.fontsize;
    EXPECT_EQ(frame.View()->font().pointSize(), c.points) << c.fontsize;
  }

  testkit::Sandbox sb;
  {
    CMainFrame frame(CommandLine{});
    // With no saved placement, the frame takes the profile's default rectangle.
    EXPECT_EQ(frame.geometry(), QRect(19, 13, 600, 172));
    frame.show();
    frame.setGeometry(100, 80, 600, 172);
    // Waits until the window system has applied the move before closing, so closeEvent saves the
    // new position.
    spin([&] { return frame.geometry().topLeft() == QPoint(100, 80); });
    frame.close();
  }
  CMainFrame again(CommandLine{});
  // A second frame reads the position and size saved by the first frame's close.
  EXPECT_EQ(again.geometry().topLeft(), QPoint(100, 80));
  EXPECT_EQ(again.geometry().size(), QSize(600, 172));
}

TEST(SheetauditWindow, DialogTextShowsEachAmpersandOnce) {
  // Each "&&" becomes one "&", so "&&&&" becomes "&&". A lone "&" stays as it is.
  EXPECT_EQ(DialogShownText("a&&b&&&&c"), "a&b&&c");
  EXPECT_EQ(DialogShownText("&"), "&");
}

// Checks that closing other checkers' windows matches whole titles only and removes an endpoint
// whose owner is gone.
TEST(SheetauditInstances, TitlesCloseWindowsAndDeadEndpointsGo) {
  qt();
  testkit::Sandbox sb;
  InstanceEndpoint endpoint;
  // This process listens first, so its own endpoint exists when the others are scanned.
  ASSERT_TRUE(endpoint.Listen());
  // A checker that died left its endpoint behind.
  QDir().mkpath(EndpointFolder());
  // This file has no listener behind it.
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
  // Only the window titled exactly "dialog" counts; "dialog 2" does not match, so the count is 1.
  EXPECT_EQ(CloseOtherInstances({QStringLiteral("dialog")}), 1);
  spin([&] { return !dialog.isVisible(); });
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(other.isVisible());
  // Besides closing the window, the call removed the endpoint nobody was listening on.
  EXPECT_FALSE(QFile::exists(dead));
}

}  // namespace
