// The region settings dialog and the frame detail dialogs under the
// offscreen platform: enabling rules, the spins, the buttons' answers and
// what the dialogs read back, and labels drawn as glyphs.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "Sheetwright/AreaSetting.h"
#include "Sheetwright/tests/qt_helpers.h"
#include "Sheetwright/widgets/AreaSetDlg.h"

namespace sheetwright {
namespace {

// Fixture whose SetUp calls testing::qt() before every test, so each test builds its widgets only
// after that helper has run.
struct AreaDialogs : ::testing::Test {
  void SetUp() override { testing::qt(); }
};

// Record with size mode and auto mode both 1, which leaves the four size edits disabled in the
// dialog; the low bounds of 1.0 and the highs of 127.5 and 89.4 set the range the spins step
// within.
AREASET_REC SizesOff() {
  AREASET_REC rec;
  rec.m_nSizeMode = 1;
  rec.m_nAutoMode = 1;
  rec.m_nEntryKind = 0;
  rec.m_strMinW = "3";
  rec.m_strMaxW = "10";
  rec.m_strMinH = "1";
  rec.m_strMaxH = "10";
  rec.m_dWidthLow = rec.m_dHeightLow = 1.0;
  rec.m_dWidthHigh = 127.5;
  rec.m_dHeightHigh = 89.4;
  return rec;
}

TEST_F(AreaDialogs, RegionSettingsEnableStepAndAnswer) {
  AREASET_REC rec = SizesOff();
  // The dialog is built over rec and asked to select the maximum-height edit; the checks below
  // read rec itself, so the dialog writes its answer back into the caller's record.
  CAreaSetDlg dlg(rec, IDC_MAXH, nullptr);
  dlg.show();
  QApplication::processEvents();
  // With both modes at 1 the edits are disabled while the spins' arrows stay enabled, and every
  // edit caps its text at 7 characters.
  for (uint32_t id : {IDC_MINW, IDC_MAXW, IDC_MINH, IDC_MAXH}) {
    EXPECT_FALSE(dlg.Spin(id)->Edit()->isEnabled()) << id;
    EXPECT_TRUE(dlg.Spin(id)->Up()->isEnabled()) << id << ": the spins stay";
    EXPECT_EQ(dlg.Spin(id)->Edit()->maxLength(), 7);
  }
  EXPECT_FALSE(dlg.KindButton(0)->isEnabled());
  EXPECT_FALSE(dlg.DetailsButton()->isEnabled());
  // Clicking the first size and auto buttons sets both modes to 0, which enables the edits and the
  // details button.
  dlg.SizeButton(0)->click();
  dlg.AutoButton(0)->click();
  EXPECT_TRUE(dlg.Spin(IDC_MINW)->Edit()->isEnabled());
  EXPECT_TRUE(dlg.DetailsButton()->isEnabled());
  // Whole-number steps within the range; the text stays as typed otherwise.
  dlg.Spin(IDC_MINW)->Up()->click();
  EXPECT_EQ(dlg.Spin(IDC_MINW)->Edit()->text(), "4");
  dlg.Spin(IDC_MINH)->Down()->click();
  EXPECT_EQ(dlg.Spin(IDC_MINH)->Edit()->text(), "1");
  // The dialog does not check the text: Partial answers IDPARTIAL and copies "1.2.3" unchanged
  // into rec, leaving validation to the model's checks.
  dlg.Spin(IDC_MAXW)->Edit()->setText("1.2.3");
  dlg.PartialButton()->click();
  EXPECT_EQ(dlg.result(), IDPARTIAL);
  EXPECT_EQ(rec.m_nSizeMode, 0);
  EXPECT_EQ(rec.m_nAutoMode, 0);
  EXPECT_EQ(rec.m_strMinW, "4");
  EXPECT_EQ(rec.m_strMaxW, "1.2.3");
}

TEST_F(AreaDialogs, TheHandlerAnswersPartialExtraction) {
  AREASET_REC rec = SizesOff();
  // The zero-delay timer fires only once RunAreaDialogs has entered the dialog's modal loop; it
  // finds the dialog as the active modal widget and presses Partial, without which the call would
  // not return.
  QTimer::singleShot(0, [] {
    auto* dlg = dynamic_cast<CAreaSetDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    dlg->PartialButton()->click();
  });
  EXPECT_EQ(RunAreaDialogs(DialogRequest{IDD_AREASET, &rec, 0, 0}, nullptr), IDPARTIAL);
  int other = 0;
  // Dialog id 200 with an int record is not one the function runs, and the answer is 0.
  EXPECT_EQ(RunAreaDialogs(DialogRequest{200, &other, 0, 0}, nullptr), 0);
}

TEST_F(AreaDialogs, DetailDialogsFollowTheirBoxes) {
  CHARFRAME_REC c;
  c.m_bJoin = 0;
  c.m_bBlock = 1;
  c.m_strGap = "abc";
  c.m_strBlockWidth = "0";
  c.m_dGapMax = c.m_dWidthMax = 127.5;
  // Join 0 disables the gap spin and block 1 enables the width spin.
  CCharFrameDlg cd(c, 0, nullptr);
  EXPECT_FALSE(cd.GapSpin()->isEnabled());
  EXPECT_TRUE(cd.WidthSpin()->isEnabled());
  EXPECT_FALSE(cd.DefaultsButton()->isEnabled());
  // Clicking the join box enables the gap and a second click disables it again; done(IDOK) then
  // writes back join 0 and leaves the disabled gap's text "abc" as it was.
  cd.JoinBox()->click();
  EXPECT_TRUE(cd.GapSpin()->isEnabled());
  cd.JoinBox()->click();
  cd.done(IDOK);
  EXPECT_EQ(c.m_bJoin, 0);
  EXPECT_EQ(c.m_strGap, "abc");
  // The model's check then makes the disabled gap "0".
  EXPECT_EQ(CheckCharFrameInput(c), 0u);
  EXPECT_EQ(c.m_strGap, "0");

  MARKFRAME_REC m;
  m.m_bJoin = 1;
  m.m_nDirection = 0;
  m.m_strGap = "200";
  m.m_dGapMaxH = 127.5;
  m.m_dGapMaxV = 300.0;
  CMarkFrameDlg md(m, 0, nullptr);
  // Direction 1 clamps the gap to its horizontal maximum: 200 exceeds 127.5 and is shown as the
  // whole number "127".
  md.DirectionButton(1)->click();
  EXPECT_EQ(md.GapSpin()->Edit()->text(), "127");
  // Join goes from 1 to 0, which disables both the gap edit and the direction buttons.
  md.JoinBox()->click();
  EXPECT_FALSE(md.GapSpin()->Edit()->isEnabled());
  EXPECT_FALSE(md.DirectionButton(0)->isEnabled());
}

TEST_F(AreaDialogs, JapaneseLabelsAreGlyphs) {
  AREASET_REC rec = SizesOff();
  CAreaSetDlg dlg(rec, 0, nullptr);
  dlg.show();
  QApplication::processEvents();
  // The whole dialog is saved as a PNG under the test output path; only the caption label is
  // asserted on.
  const QImage img = dlg.grab().toImage();
  img.save(QString::fromStdString(testing::out_path("area-settings.png")));
  const QImage label = dlg.CaptionLabel()->grab().toImage();
  // More than 20 dark pixels shows that the caption was actually drawn.
  EXPECT_GT(testing::dark_pixels(label), 20);
  // "ｻｲｽﾞ :" and "自動抽出 :" differ as glyphs, not as equal boxes.
  QLabel other(dlg.CaptionLabel()->parentWidget());
  other.setText(QString::fromUtf8("自動抽出 :"));
  other.resize(dlg.CaptionLabel()->size());
  other.show();
  QApplication::processEvents();
  const QImage b = other.grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_NE(label.convertToFormat(QImage::Format_RGB32).copy(0, 0, 30, label.height()), b.copy(0, 0, 30, b.height()));
}

}  // namespace
}  // namespace sheetwright
