// The positioning information dialog on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <string>

#include "Sheetwright/tests/qt_helpers.h"
#include "Sheetwright/widgets/FormInfoDlg.h"
#include "Sheetwright/widgets/PositioningDlg.h"
#include "platform/console.h"

namespace sheetwright {
namespace {

// Each test shares the one offscreen application, with a fresh record that the dialog reads and
// writes.
struct PositioningDialog : ::testing::Test {
  QApplication& qt = testing::qt();
  POSITIONING_REC rec;
};

// Kinds 0 to 3 check the matching button. Both -1 and the out-of-range 7 check none, and ReadBack
// then stores -1.
TEST_F(PositioningDialog, FillsItsButtonsFromTheKindAndCanShowNone) {
  struct Case {
    int kind;
    int checked;  // -1 none
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {-1, -1}, {7, -1}};
  for (const Case& c : cases) {
    rec.m_nKind = c.kind;
    CPositioningDlg dlg(rec);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(dlg.Button(k)->isChecked(), k == c.checked) << c.kind << " " << k;
    dlg.ReadBack();
    EXPECT_EQ(rec.m_nKind, c.checked);
  }
}

// The four buttons sit in two boxes but act as one exclusive choice, and SetKind(-1) can clear it
// after a click.
TEST_F(PositioningDialog, TheFourButtonsAcrossBothGroupsAreOneChoice) {
  rec.m_nKind = -1;  // frames of several types
  CPositioningDlg dlg(rec);
  dlg.show();
  QApplication::processEvents();
  dlg.Button(1)->click();
  EXPECT_EQ(dlg.Kind(), 1);
  // A button of the other box takes the choice over.
  dlg.Button(3)->click();
  EXPECT_EQ(dlg.Kind(), 3);
  EXPECT_FALSE(dlg.Button(1)->isChecked());
  // A checked button stays checked when clicked again.
  dlg.Button(3)->click();
  EXPECT_EQ(dlg.Kind(), 3);
  // The group can show none again after a choice.
  dlg.SetKind(-1);
  EXPECT_EQ(dlg.Kind(), -1);
  dlg.Button(2)->click();
  EXPECT_EQ(dlg.Kind(), 2);
  // Closing reads the record back whichever way.
  dlg.reject();
  // Even reject copies the current choice into the record.
  EXPECT_EQ(rec.m_nKind, 2);
}

// The help button and F1 each write one help line to the console sink, and the dialog stays open.
TEST_F(PositioningDialog, HelpButtonAndF1WriteTheTopic) {
  CPositioningDlg dlg(rec);
  dlg.show();
  QApplication::processEvents();
  std::string console;
  plat::console_attach();
  plat::console_set_sink([&](const std::string& t) { console += t; });
  dlg.findChild<QPushButton*>("help")->click();
  QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  QApplication::sendEvent(&dlg, &f1);
  // The sink is cleared before the check, so later output cannot change `console`.
  plat::console_set_sink(nullptr);
  EXPECT_EQ(console, "help: topic 49110\nhelp: topic 49110\n");
  EXPECT_TRUE(dlg.isVisible());
}

// The handler runs the dialog modally and answers IDOK or IDCANCEL by how it closed. The record is
// updated either way.
TEST_F(PositioningDialog, TheHandlerRunsItAndAnswersTheButton) {
  const DialogHandler handler = QtDialogHandler(nullptr);
  struct Case {
    bool ok;
    int answer;
  } cases[] = {{true, IDOK}, {false, IDCANCEL}};
  for (const Case& c : cases) {
    rec.m_nKind = 0;
    // A zero-delay timer fires inside the handler's modal loop, where the dialog is the active
    // modal widget.
    QTimer::singleShot(0, [&c] {
      auto* dlg = dynamic_cast<CPositioningDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(dlg, nullptr);
      EXPECT_TRUE(dlg->Button(0)->isChecked());
      dlg->Button(2)->click();
      if (c.ok)
        dlg->accept();
      else
        dlg->reject();
    });
    EXPECT_EQ(handler(DialogRequest{IDD_POSITIONING, &rec, 0, 0}), c.answer);
    // Even after a cancel, the record holds the clicked choice.
    EXPECT_EQ(rec.m_nKind, 2);
  }
}

}  // namespace
}  // namespace sheetwright
