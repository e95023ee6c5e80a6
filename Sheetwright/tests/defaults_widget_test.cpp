// The default-settings sheet on the offscreen platform.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "Sheetwright/Commands.h"
#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/dialogs.h"
#include "Sheetwright/tests/box_recorder.h"
#include "Sheetwright/tests/fields_helpers.h"
#include "Sheetwright/tests/matcher_helpers.h"
#include "Sheetwright/tests/qt_helpers.h"
#include "Sheetwright/widgets/DefPropDlg.h"
#include "Sheetwright/widgets/FormInfoDlg.h"
#include "platform/text.h"
#include "testkit/imagefiles.h"

namespace sheetwright {
namespace {

// Turns a UTF-8 literal into a QString so it can be compared with widget texts, which Qt holds as
// UTF-16.
QString u(const char* utf8) { return QString::fromUtf8(utf8); }
// The model holds Shift-JIS; this file's literals are UTF-8.
std::string sj(const char* utf8) {
  // The result is returned even when the conversion fails; the EXPECT_TRUE only marks the test as
  // failed, so a failed conversion shows up as a wrong value later.
  std::string out;
  EXPECT_TRUE(plat::utf8_to_sjis(utf8, out));
  return out;
}

// Members are built in the order they are declared, so the QApplication exists before any other
// member. BoxRecorder collects the message boxes shown, and sheet is the model each dialog in the
// tests reads and writes.
struct DefaultSheet : ::testing::Test {
  QApplication& qt = testing::qt();
  BoxRecorder boxes;
  CDefPropSheet sheet;
};

TEST_F(DefaultSheet, ShowsFivePagesOfDefaultsAndNoApply) {
  // The model values are set before the dialog is built, so the checks below show that
  // construction loads them into the widgets.
  sheet.m_ImgPage.m_nErase = 1;
  sheet.m_TypePage.m_strFont = sj("MS明朝/MSｺﾞｼｯｸ");
  CDefPropDlg dlg(sheet);
  dlg.show();
  // Lets the show and layout events run before titles, tabs and control states are read.
  QApplication::processEvents();
  EXPECT_EQ(dlg.windowTitle(), u("ﾃﾞﾌｫﾙﾄ設定"));
  std::vector<QString> tabs;
  for (int i = 0; i < dlg.Tabs()->count(); ++i) tabs.push_back(dlg.Tabs()->tabText(i));
  EXPECT_EQ(tabs, (std::vector<QString>{u("手書きANKS"), u("活字ANKS"), u("手書き日本語"), u("ﾏｰｸ"), u("ｲﾒｰｼﾞ")}));
  auto* buttons = dlg.findChild<QDialogButtonBox*>();
  ASSERT_NE(buttons, nullptr);
  // The count of 3 proves that no apply button was added to OK, cancel and help.
  EXPECT_EQ(buttons->buttons().size(), 3) << "OK, cancel and help; no apply";
  // Each of the five pages carries a group box with the same defaults title.
  for (int i = 0; i < dlg.Tabs()->count(); ++i) {
    auto* group = dlg.Tabs()->widget(i)->findChild<QGroupBox*>();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title(), u("ﾃﾞﾌｫﾙﾄ値"));
  }
  // Control takes a page index and a control id; page 4 is the image page. The box shows m_nErase
  // = 1 as checked but stays disabled.
  auto* erase = qobject_cast<QCheckBox*>(dlg.Control(4, IDC_DEF_ERASE));
  ASSERT_NE(erase, nullptr);
  EXPECT_TRUE(erase->isChecked());
  EXPECT_FALSE(erase->isEnabled());
  // Page 1 is the typed ANKS page; its font combo shows the Shift-JIS model string converted back
  // to Unicode.
  auto* font = qobject_cast<QComboBox*>(dlg.Control(1, IDC_DEF_TYPE_FONT));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->currentText(), u("MS明朝/MSｺﾞｼｯｸ"));
}

TEST_F(DefaultSheet, ClicksFollowThePageRules) {
  sheet.m_JpnPage.m_nKanji = 1;
  sheet.m_TypePage.m_strFont = sj("MS明朝");  // not in the list without the Windows fonts
  CDefPropDlg dlg(sheet);
  dlg.show();
  // Offscreen, focusWidget only reports the focus moves checked below once the dialog is the
  // active window.
  QApplication::setActiveWindow(&dlg);
  QApplication::processEvents();
  auto* limit = qobject_cast<QLineEdit*>(dlg.Control(0, IDC_DEF_HAND_LIMIT));
  ASSERT_NE(limit, nullptr);
  EXPECT_FALSE(limit->isEnabled());
  // The click enables the limit edit, moves focus into it and writes m_nCatLimit to the model at
  // once, before OK is pressed.
  qobject_cast<QCheckBox*>(dlg.Control(0, IDC_DEF_HAND_CATLIMIT))->click();
  EXPECT_TRUE(limit->isEnabled());
  EXPECT_EQ(dlg.focusWidget(), limit);
  EXPECT_EQ(sheet.m_HandPage.m_nCatLimit, 1);

  dlg.Tabs()->setCurrentIndex(2);
  auto* num = qobject_cast<QCheckBox*>(dlg.Control(2, IDC_DEF_JPN_NUM));
  auto* list = qobject_cast<QComboBox*>(dlg.Control(2, IDC_DEF_JPN_LIMIT));
  // With m_nKanji = 1 the number box starts disabled. Ticking the category limit then clears the
  // box and keeps it disabled, while the limit list becomes enabled with 7 entries.
  EXPECT_FALSE(num->isEnabled());
  qobject_cast<QCheckBox*>(dlg.Control(2, IDC_DEF_JPN_CATLIMIT))->click();
  EXPECT_FALSE(num->isChecked());
  EXPECT_FALSE(num->isEnabled());
  EXPECT_TRUE(list->isEnabled());
  EXPECT_EQ(list->count(), 7);

  auto* font = qobject_cast<QComboBox*>(dlg.Control(1, IDC_DEF_TYPE_FONT));
  // A font name that is not among the combo entries leaves no current item (-1), so OK stores an
  // empty font.
  EXPECT_EQ(font->currentIndex(), -1);
  // OK takes the texts of every page: the unlisted font becomes none.
  limit->setText("12");
  // The OK button is found by its object name "ok".
  dlg.findChild<QPushButton*>("ok")->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(sheet.m_HandPage.m_strCatLimit, "12");
  EXPECT_EQ(sheet.m_TypePage.m_strFont, "");
  // 2 is the tab that was current when OK was pressed.
  EXPECT_EQ(sheet.m_nErrPage, 2);
}

// The command through the Qt sheet: hiragana in the handwritten ANKS limit
// is refused with its message, and the sheet comes back on its first page
// with the limit text wholly selected; the defaults stay.
TEST_F(DefaultSheet, ARefusedLimitComesBackSelected) {
  testkit::Sandbox sb;
  const std::string dir = sb.make_dir("forms");
  ViewHost host;
  CSheetwrightApp app;
  std::unique_ptr<CSheetwrightView> view;
  // The helper opens a view over a blank page in the sandbox directory; ASSERT_NO_FATAL_FAILURE
  // stops the test if the helper asserted.
  ASSERT_NO_FATAL_FAILURE(testing::OpenOverBlankPage(app, host, view, dir, "defaults", ""));
  // Boxes from opening are dropped, so the single box checked below is the refusal.
  boxes.boxes.clear();
  // A copy of the view's defaults is taken, so that after the cancel the test can show they did
  // not change.
  const DefaultFieldSettings before = view->m_Default;
  // Requests go to real Qt dialogs. answer_modals calls the lambda for each modal CDefPropDlg,
  // with n counting the showings from 1.
  SetDialogHandler(QtDialogHandler(nullptr));
  int shown = 0;
  auto answer = testing::answer_modals<CDefPropDlg>([&](CDefPropDlg& dlg, int n) {
    shown = n;
    // First showing: tick the limit, type a hiragana character, leave page 0 and press OK, so the
    // validation must bring the operator back to page 0.
    if (n == 1) {
      qobject_cast<QCheckBox*>(dlg.Control(0, IDC_DEF_HAND_CATLIMIT))->click();
      auto* e = qobject_cast<QLineEdit*>(dlg.Control(0, IDC_DEF_HAND_LIMIT));
      e->setText(u("1あ"));
      // The operator is on another page when pressing OK.
      dlg.Tabs()->setCurrentIndex(3);
      dlg.findChild<QPushButton*>("ok")->click();
      return;
    }
    // Second showing: the refused edit must be on page 0, focused and fully selected. Rejecting
    // ends the command without storing anything.
    EXPECT_EQ(dlg.Tabs()->currentIndex(), 0);
    auto* e = qobject_cast<QLineEdit*>(dlg.Control(0, IDC_DEF_HAND_LIMIT));
    EXPECT_EQ(dlg.focusWidget(), e);
    EXPECT_EQ(e->selectedText(), u("1あ"));
    dlg.reject();
  });
  // DoCommand returns 1 even though the sheet ended in a cancel.
  EXPECT_EQ(view->DoCommand(ID_OPTIONS_DEFAULT), 1);
  // The answerer is released before the handler is cleared, so no later modal is answered by this
  // lambda.
  answer.reset();
  SetDialogHandler(nullptr);
  EXPECT_EQ(shown, 2);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  // The recorded box text is Shift-JIS and is converted before it is compared.
  EXPECT_EQ(plat::sjis_to_utf8(boxes.boxes[0].text), "字種限定に無効な文字が指示されています。");
  EXPECT_EQ(view->m_Default.strHJisyu, before.strHJisyu);
  EXPECT_EQ(view->m_Default.handCat, before.handCat);
}

TEST_F(DefaultSheet, TheMenuCommandOpensTheSheet) {
  testkit::Sandbox sb;
  const std::string dir = sb.make_dir("form");
  // Writes a one-page blank 400 x 300 CCITT G4 TIFF for the frame to open with -new.
  ASSERT_TRUE(testkit::write_tiff_file(dir + "/f.tif", {testkit::TiffPage{testkit::Bitmap(400, 300), 200, 200,
                                                                          COMPRESSION_CCITTFAX4, true, ""}}));
  CSheetwrightApp app;
  const auto frame = testing::open_frame(app, {"-new", dir + "/f.tif", dir + "/f.lyt", dir + "/f.skl"}, QSize(500, 400),
                                          &testing::Quiet());
  // Gtest evaluates the streamed text only on failure, so boxes[0] is read only when a box exists.
  ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
  // Always enabled; the field sheet needs a selected field.
  EXPECT_TRUE(frame->Command(ID_OPTIONS_DEFAULT)->isEnabled());
  EXPECT_FALSE(frame->Command(ID_FIELD_INFO)->isEnabled());
  std::vector<uint32_t> dialogs;
  // The handler records each dialog id and cancels at once without any UI. Record must hand back
  // the sheet model.
  SetDialogHandler([&](const DialogRequest& r) {
    dialogs.push_back(r.dialog);
    EXPECT_NE(r.Record<CDefPropSheet>(), nullptr);
    return IDCANCEL;
  });
  frame->Command(ID_OPTIONS_DEFAULT)->trigger();
  SetDialogHandler(nullptr);
  // Triggering the action opens exactly one dialog, the defaults sheet.
  EXPECT_EQ(dialogs, std::vector<uint32_t>{IDD_DEFPROP});
}

}  // namespace
}  // namespace sheetwright
