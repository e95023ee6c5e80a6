// The form information dialog on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "Sheetwright/tests/qt_helpers.h"
#include "Sheetwright/widgets/FormInfoDlg.h"

namespace sheetwright {
namespace {

// Types a text key by key, as a keyboard or input method delivers it.
void type(QWidget* w, const QString& text) {
  // Each character goes through a key press and release carrying its text, so the edit's own input
  // handling, including any length limit, applies; setText would bypass it.
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &release);
  }
}

struct FormInfoDialog : ::testing::Test {
  // Every test shares one application instance; rec starts from its default values.
  QApplication& qt = testing::qt();
  FORMINFO_REC rec;
};

TEST_F(FormInfoDialog, TheSheetIdEditFollowsItsBoxAndKeepsItsText) {
  rec.m_bIdForm = 1;
  rec.m_strFormId = "123";
  CFormInfoDlg dlg(rec, 0, 0);
  dlg.show();
  // The dialog is made active so the focus check below can succeed.
  QApplication::setActiveWindow(&dlg);
  QApplication::processEvents();
  ASSERT_TRUE(dlg.FormIdEdit()->isEnabled());
  // Clearing the box disables the edit and its label but keeps the text. Setting it again enables
  // the edit, restores the text and gives it focus.
  dlg.IdFormBox()->click();
  EXPECT_FALSE(dlg.FormIdEdit()->isEnabled());
  EXPECT_FALSE(dlg.FormIdLabel()->isEnabled());
  EXPECT_EQ(dlg.FormIdEdit()->text(), "123");
  dlg.IdFormBox()->click();
  QApplication::processEvents();
  EXPECT_TRUE(dlg.FormIdEdit()->isEnabled());
  EXPECT_EQ(dlg.FormIdEdit()->text(), "123");
  EXPECT_TRUE(dlg.FormIdEdit()->hasFocus());
  // ReadBack copies the box and the edit into rec.
  dlg.ReadBack();
  EXPECT_EQ(rec.m_bIdForm, 1u);
  EXPECT_EQ(rec.m_strFormId, "123");
}

TEST_F(FormInfoDialog, LimitsCountShiftJisBytes) {
  CFormInfoDlg dlg(rec, 0, 0);
  dlg.show();
  QApplication::processEvents();
  QLineEdit* id = dlg.FormIdEdit();
  // The edit is enabled here so it takes the typed keys whatever the box says.
  id->setEnabled(true);
  type(id, "1234567890123");
  EXPECT_EQ(id->text(), "123456789012");
  id->clear();
  type(id, "12345678901");
  // Eleven digits plus a full-width character, two bytes in Shift JIS, would make 13 bytes against
  // a limit of 12, so the character is refused. After ten digits it fits exactly.
  type(id, QString::fromUtf8("ア"));
  EXPECT_EQ(id->text(), "12345678901") << "a full-width character at the 12th byte";
  id->clear();
  type(id, QString::fromUtf8("1234567890ア"));
  EXPECT_EQ(id->text(), QString::fromUtf8("1234567890ア"));
  // The title holds 32 bytes: 16 full-width characters.
  QLineEdit* title = dlg.TitleEdit();
  type(title, QString::fromUtf8("売上伝票売上伝票売上伝票売上伝票売"));
  EXPECT_EQ(title->text(), QString::fromUtf8("売上伝票売上伝票売上伝票売上伝票"));
}

TEST_F(FormInfoDialog, JapaneseLabelsAreDrawnAsGlyphs) {
  rec.m_bIdForm = 1;  // both labels enabled, in the text colour
  CFormInfoDlg dlg(rec, 0, 0);
  dlg.show();
  QApplication::processEvents();
  const QImage a = dlg.TitleLabel()->grab().toImage();
  const QImage b = dlg.FormIdLabel()->grab().toImage();
  // The title label image is saved for inspection. The checks need more than 20 dark pixels in
  // each label and different left 40-pixel strips, so two identical renderings fail.
  a.save(QString::fromStdString(testing::out_path("forminfo-title-label.png")));
  EXPECT_GT(testing::dark_pixels(a), 20);
  EXPECT_GT(testing::dark_pixels(b), 20);
  EXPECT_NE(a.convertToFormat(QImage::Format_RGB32).copy(0, 0, 40, a.height()),
            b.convertToFormat(QImage::Format_RGB32).copy(0, 0, 40, b.height()));
}

TEST_F(FormInfoDialog, TheHandlerRunsTheDialogAndReadsItBack) {
  rec.m_strTitle = "T";
  const DialogHandler handler = QtDialogHandler(nullptr);
  // The zero-delay timer fires once the handler's modal loop is running. It finds the dialog as
  // the active modal widget, edits it and accepts.
  QTimer::singleShot(0, [] {
    auto* dlg = dynamic_cast<CFormInfoDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    dlg->TitleEdit()->setText("ABC");
    dlg->IdFormBox()->click();
    dlg->FormIdEdit()->setText("77");
    dlg->accept();
  });
  // The handler returns IDOK and reads the dialog's values back into the request's record.
  EXPECT_EQ(handler(DialogRequest{IDD_FORMINFO, &rec, IDC_FORMINFO_FORMID, 0}), IDOK);
  EXPECT_EQ(rec.m_strTitle, "ABC");
  EXPECT_EQ(rec.m_bIdForm, 1u);
  EXPECT_EQ(rec.m_strFormId, "77");
}

}  // namespace
}  // namespace sheetwright
