// The environment dialog on the offscreen platform: its colour buttons,
// its row labels, and the colour choice answered through the hook.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QRadioButton>

#include "Sheetwright/tests/qt_helpers.h"
#include "Sheetwright/widgets/EnvDlg.h"

namespace sheetwright {
namespace {

using testing::out_path;

struct EnvDialog : ::testing::Test {
  QApplication& qt = testing::qt();
  CEnvDlg rec;
  void SetUp() override {
    // Every row a colour of its own.
    for (int row = 0; row < kEnvRows; ++row)
      rec.m_rgb[EnvRowAt(row).flag] = RGB3{static_cast<uint8_t>(row * 16), static_cast<uint8_t>(250 - row * 16), 90};
    rec.m_nDrawMode = 0;
  }
  void TearDown() override { SetColourChoiceHook(nullptr); }
};

TEST_F(EnvDialog, ButtonsShowTheirColoursAndLabelsAreGlyphs) {
  CEnvDialog dlg(rec);
  dlg.show();
  QApplication::processEvents();
  const QImage img = dlg.grab().toImage().convertToFormat(QImage::Format_RGB32);
  img.save(QString::fromStdString(out_path("env-dialog.png")));
  for (int row = 0; row < kEnvRows; ++row) {
    const RGB3 c = rec.m_rgb[EnvRowAt(row).flag];
    const QPoint centre = dlg.RowButton(row)->mapTo(&dlg, dlg.RowButton(row)->rect().center());
    EXPECT_EQ(img.pixelColor(centre), QColor(c.red, c.green, c.blue)) << row;
  }
  // Each row's label has ink, and two labels give different pixels.
  auto label = [&](int row) {
    QCheckBox* box = dlg.RowBox(row);
    return img.copy(QRect(box->mapTo(&dlg, QPoint(0, 0)), box->size()));
  };
  for (int row = 0; row < kEnvRows; ++row) EXPECT_GT(testing::ink_rows(label(row)), 5) << row;
  const QImage a = label(0), b = label(1);
  EXPECT_NE(a.copy(0, 0, std::min(a.width(), b.width()), a.height()),
            b.copy(0, 0, std::min(a.width(), b.width()), b.height()));
}

TEST_F(EnvDialog, ChoosingAColourTicksTheRowAndCancelChangesNothing) {
  rec.m_bUse[2] = 0;
  rec.m_bUse[3] = 0;
  CEnvDialog dlg(rec);
  dlg.show();
  QApplication::processEvents();
  RGB3 offered{};
  SetColourChoiceHook([&](RGB3& c) {
    offered = c;
    c = RGB3{5, 6, 7};
    return IDOK;
  });
  dlg.RowButton(2)->click();
  EXPECT_EQ(offered.red, 32);  // the dialog opens on the button's colour
  EXPECT_TRUE(dlg.RowBox(2)->isChecked());
  EXPECT_EQ(rec.m_bUse[2], 1u);
  EXPECT_EQ(dlg.RowButton(2)->Colour().blue, 7);
  EXPECT_EQ(rec.m_rgb[2].green, 6);

  SetColourChoiceHook([](RGB3& c) {
    c = RGB3{1, 1, 1};
    return IDCANCEL;
  });
  const RGB3 before = rec.m_rgb[3];
  dlg.RowButton(3)->click();
  EXPECT_FALSE(dlg.RowBox(3)->isChecked());
  EXPECT_EQ(rec.m_bUse[3], 0u);
  EXPECT_EQ(rec.m_rgb[3].red, before.red);
  EXPECT_EQ(dlg.RowButton(3)->Colour().red, before.red);

  // The pick mode and the boxes reach the record when the dialog closes.
  dlg.PickButton(1)->click();
  dlg.RowBox(0)->setChecked(true);
  dlg.accept();
  EXPECT_EQ(rec.m_nDrawMode, 1);
  EXPECT_EQ(rec.m_bUse[0], 1u);
}

}  // namespace
}  // namespace sheetwright
