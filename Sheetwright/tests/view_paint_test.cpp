// The view's pixels under the offscreen platform: outlines in their colours
// at their display rectangles, labels drawn as glyphs, and a picture that
// after any sequence of operations equals a fresh painting of the model.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <fstream>

#include "Sheetwright/Commands.h"
#include "Sheetwright/SheetwrightApp.h"
#include "Sheetwright/dialogs.h"
#include "Sheetwright/msgbox.h"
#include "Sheetwright/tests/box_recorder.h"
#include "Sheetwright/tests/matcher_helpers.h"
#include "Sheetwright/tests/qt_helpers.h"
#include "Sheetwright/widgets/EnvDlg.h"
#include "Sheetwright/widgets/KnowledgeDlg.h"
#include "Sheetwright/widgets/MainFrame.h"
#include "Sheetwright/widgets/QtText.h"
#include "Sheetwright/widgets/ViewWidget.h"
#include "testkit/imagefiles.h"
#include "testkit/sandbox.h"

namespace sheetwright {
namespace {

using testing::out_path;
using testing::qt;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct PaintFixture : ::testing::Test {
  testkit::Sandbox sb;
  std::string dir = sb.make_dir("forms");
  BoxRecorder boxes;
  CSheetwrightApp app;
  std::unique_ptr<CMainFrame> frame;

  void SetUp() override { qt(); }
  // The committed fixture over a blank page, at zoom step 3 (divisor 4).
  void Open() {
    testkit::Bitmap page(800, 1000);
    ASSERT_TRUE(testkit::write_tiff_file(dir + "/apply.tif",
                                         {testkit::TiffPage{page, 200, 200, COMPRESSION_CCITTFAX4, true, ""}}));
    std::ifstream in(std::string(SHEETWRIGHT_TEST_DATA) + "/apply.lyt", std::ios::binary);
    std::ofstream(dir + "/apply.lyt", std::ios::binary) << in.rdbuf();
    app.LoadSettings();
    frame = testing::open_frame(app, {dir + "/apply.tif", dir + "/apply.lyt", dir + "/apply.skl"}, QSize(500, 500),
                                &testing::Quiet());
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
    ASSERT_EQ(View().m_Image.GetZoomDivisor(), 4);
  }
  CSheetwrightView& View() { return frame->View()->View(); }
  QImage Grab() { return frame->View()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  CFrameRec* Field(uint32_t no) {
    for (auto& f : View().m_FieldList)
      if (f->m_nNo == no) return f.get();
    return nullptr;
  }
  // A fresh painting of the model, as a new widget would show it.
  QImage Fresh(QSize size) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(frame->View()->viewport()->palette().color(QPalette::Base));
    QPainter p(&img);
    frame->View()->PaintItems(p, View().OnDraw(), QPoint(0, 0));
    return img;
  }
};

// The pen's colour on a line through (x, y) within its width: one of the
// three pixels across the line.
bool PenAt(const QImage& img, int x, int y, bool vertical, QColor c) {
  for (int d = -1; d <= 1; ++d) {
    const QPoint p = vertical ? QPoint(x + d, y) : QPoint(x, y + d);
    if (img.valid(p) && img.pixelColor(p) == c) return true;
  }
  return false;
}

TEST_F(PaintFixture, OutlinesStandAtTheirDisplayRectanglesInTheirColours) {
  Open();
  Field(2)->m_bSelected = 1;
  frame->View()->viewport()->update();
  const QImage img = Grab();
  img.save(QString::fromStdString(out_path("view-frames.png")));
  const QColor white(255, 255, 255);
  struct Case {
    const char* what;
    int x, y;
    bool vertical;  // the point lies on a vertical edge
    QColor colour;
    int in_x, in_y;  // a point 3 pixels inside that shows the image
  } cases[] = {
      {"handwritten ANKS field, left edge", 25, 31, true, QColor(0, 255, 255), 28, 31},
      {"reading area of field 1, left edge", 80, 31, true, QColor(0, 255, 0), 83, 31},
      {"base mark, bottom edge", 192, 20, false, QColor(0, 0, 255), 192, 17},
      {"non-recognition area, bottom edge", 160, 110, false, QColor(128, 0, 128), 160, 107},
      {"sheet rectangle, top edge", 100, 5, false, QColor(255, 255, 0), 100, 8},
      {"selected form-ID field, left edge", 150, 14, true, QColor(255, 0, 0), 153, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(PenAt(img, c.x, c.y, c.vertical, c.colour)) << img.pixelColor(c.x, c.y).name().toStdString();
    EXPECT_EQ(img.pixelColor(c.in_x, c.in_y), white);
  }
}

// Ink of the label's cell of field 1, whatever colour it has.
int LabelInk(const QImage& img, const CRect& frame_view) {
  int n = 0;
  for (int y = frame_view.top + 3; y < frame_view.bottom - 2; ++y)
    for (int x = frame_view.left + 3; x < frame_view.right - 2; ++x) n += qGray(img.pixel(x, y)) < 100;
  return n;
}

TEST_F(PaintFixture, LabelsAreGlyphsAtDivisorsOneToFour) {
  Open();
  View().m_bShowFieldInfo = 1;
  // Another name of the same length gives other pixels.
  struct Step {
    uint32_t step;
    bool text;
  } steps[] = {{3, true}, {2, true}, {1, true}, {4, false}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.step);
    View().m_Image.SetZoomStep(s.step);
    ASSERT_EQ(View().m_Image.MakeReducedImage(), 0);
    for (int l = FL_READAREA; l <= FL_EXTRACT; ++l) View().SetViewRects(l);
    frame->View()->SetScrollSizes(View().m_Image.GetDispSize());
    frame->View()->ScrollToPosition(CPoint{});
    Field(1)->m_strName = "\x8e\x81\x96\xbc";  // the fixture's name
    const QImage name = Grab();
    name.save(QString::fromStdString(out_path("view-label-step" + std::to_string(s.step) + ".png")));
    Field(1)->m_strName = "\x8f\x5a\x8f\x8a";  // another name, Shift-JIS
    const QImage other = Grab();
    const CRect r = Field(1)->m_rcView;
    if (!s.text) {
      EXPECT_EQ(LabelInk(name, r), 0);
      EXPECT_EQ(name, other);
      continue;
    }
    EXPECT_GT(LabelInk(name, r), 10);
    EXPECT_NE(name, other);
  }
}

TEST_F(PaintFixture, AnySequenceLeavesThePictureOfTheModel) {
  Open();
  CSheetwrightView& v = View();
  v.m_bShowFieldInfo = 1;
  v.m_bPartialExtract = 1;
  for (int i = 0; i < 3; ++i)
    v.AddFrame(0, "", 0, 0, 0, 20 + 30 * i, 180, 40 + 30 * i, 200, FL_EXTRACT, 1, 0, 0)->m_bSelected = i == 1;
  QApplication::processEvents();
  // Select and deselect with the erase and redraw requests the operations
  // make, delete some extraction regions, zoom in and out, and erase and
  // draw the sheet frame around a save.
  Field(1)->m_bSelected = 1;
  v.EraseFrameOutline(Field(1)->m_rcView);
  RedrawAfterErase(v, Field(1)->m_rcView);
  QApplication::processEvents();
  Field(1)->m_bSelected = 0;
  v.EraseFrameOutline(Field(1)->m_rcView);
  RedrawAfterErase(v, Field(1)->m_rcView);
  v.DeleteSelectedExtractRegions();
  ASSERT_EQ(v.GetFrameCount(FL_EXTRACT), 2);
  v.m_ExtractList.front()->m_bSelected = 1;
  v.DeleteSelectedExtractRegions();
  QApplication::processEvents();
  ASSERT_EQ(v.ZoomIn(), 1);
  QApplication::processEvents();
  ASSERT_EQ(v.ZoomOut(), 1);
  v.EraseSheetFrame();
  QApplication::processEvents();
  v.DrawSheetFrame();
  v.m_Pointer.m_rcRubber = CRect{10, 10, 60, 40};
  v.EraseFrameOutline(v.m_Pointer.m_rcRubber);
  QApplication::processEvents();
  const QImage shown = Grab();
  shown.save(QString::fromStdString(out_path("view-sequence.png")));
  const QImage fresh = Fresh(shown.size());
  fresh.save(QString::fromStdString(out_path("view-sequence-fresh.png")));
  EXPECT_EQ(shown, fresh);
  // The band inverts what lies under it: white becomes the band's colour
  // inverted against white, and a second band would restore it.
  const QColor band = shown.pixelColor(10, 25);
  EXPECT_NE(band, QColor(255, 255, 255));
}

TEST_F(PaintFixture, CommandsEnableAndRunThroughTheWindow) {
  Open();
  EXPECT_TRUE(frame->RunCommand(ID_VIEW_ZOOM_IN));
  EXPECT_EQ(View().m_Image.GetZoomStep(), 2u);
  EXPECT_TRUE(frame->RunCommand(ID_VIEW_ZOOM_IN));
  EXPECT_FALSE(frame->RunCommand(ID_VIEW_ZOOM_IN));
  EXPECT_FALSE(frame->Command(ID_VIEW_ZOOM_IN)->isEnabled());
  EXPECT_TRUE(frame->Command(ID_VIEW_READ_AREA)->isChecked());
  EXPECT_TRUE(frame->RunCommand(ID_VIEW_READ_AREA));
  EXPECT_FALSE(frame->Command(ID_VIEW_READ_AREA)->isChecked());
  // Save runs through the window. The fixture's non-recognition areas lie
  // over no free-entry field, so it asks once whether to go on; the blank
  // page then shows no base mark inside the mark frames, which the save
  // reports, keeping the definition as it was.
  EXPECT_TRUE(frame->Command(ID_FILE_SAVE)->isEnabled());
  EXPECT_EQ(frame->Command(ID_FILE_SAVE)->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
  const std::string before = ReadFile(dir + "/apply.lyt");
  boxes.answer = IDYES;
  EXPECT_TRUE(frame->RunCommand(ID_FILE_SAVE));
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_TRUE(qs(boxes.boxes[0].text).startsWith(QString::fromUtf8("以下の条件に該当する矩形枠が存在します。")));
  EXPECT_TRUE(qs(boxes.boxes[1].text).startsWith(QString::fromUtf8("指定された範囲内に基準ﾏｰｸに該当するものがない")));
  EXPECT_EQ(ReadFile(dir + "/apply.lyt"), before);
  EXPECT_EQ(app.GetExitCode(), 1u);
}

// The environment and knowledge commands open their dialogs from the
// window; the colours chosen in the environment dialog repaint the view.
TEST_F(PaintFixture, EnvironmentAndKnowledgeCommandsOpenTheirDialogs) {
  Open();
  int env_runs = 0, knowledge_runs = 0;
  SetColourChoiceHook([](RGB3& c) {
    c = RGB3{10, 20, 30};
    return IDOK;
  });
  SetDialogHandler([&](const DialogRequest& r) {
    if (CEnvDlg* rec = r.Record<CEnvDlg>()) {
      ++env_runs;
      CEnvDialog dlg(*rec);
      dlg.show();
      dlg.RowButton(0)->click();  // "手書きANKSﾌｨｰﾙﾄﾞ枠(&H)"
      dlg.RowBox(5)->setChecked(false);  // "読取り領域枠(&R)"
      dlg.PickButton(1)->click();  // "枠線(&F)"
      dlg.accept();
      return IDOK;
    }
    if (CKnowledgeDlg* rec = r.Record<CKnowledgeDlg>()) {
      ++knowledge_runs;
      CKnowledgeDialog dlg(*rec);
      dlg.show();
      dlg.Button(IDC_AI_CLOSE)->click();
      return IDCANCEL;
    }
    return IDCANCEL;
  });
  EXPECT_TRUE(frame->RunCommand(ID_ENV_SETTINGS));
  EXPECT_TRUE(frame->RunCommand(ID_KNOWLEDGE_INFO));
  SetDialogHandler(nullptr);
  SetColourChoiceHook(nullptr);
  EXPECT_EQ(env_runs, 1);
  EXPECT_EQ(knowledge_runs, 1);
  EXPECT_EQ(app.m_nDrawMode, 1u);
  EXPECT_EQ(app.m_bColorDefault[5], 0u);
  QApplication::processEvents();
  const QImage img = Grab();
  img.save(QString::fromStdString(out_path("view-env-colours.png")));
  EXPECT_TRUE(PenAt(img, 25, 31, true, QColor(10, 20, 30))) << img.pixelColor(25, 31).name().toStdString();
  EXPECT_TRUE(PenAt(img, 80, 31, true, QColor(0, 255, 0))) << img.pixelColor(80, 31).name().toStdString();
  // While a region extraction is prepared, the knowledge command waits.
  View().m_bPartialExtract = 1;
  EXPECT_FALSE(frame->RunCommand(ID_KNOWLEDGE_INFO));
  EXPECT_TRUE(frame->Command(ID_ENV_SETTINGS)->isEnabled());
  View().m_bPartialExtract = 0;
}

TEST(ViewCursors, TheFiveCursorsOfThePointerHaveTheirQtShapes) {
  using C = CSheetwrightView::Cursor;
  const std::pair<C, Qt::CursorShape> cases[] = {{C::kSizeNS, Qt::SizeVerCursor},
                                                 {C::kSizeWE, Qt::SizeHorCursor},
                                                 {C::kCross, Qt::CrossCursor},
                                                 {C::kArrow, Qt::ArrowCursor},
                                                 {C::kSizeAll, Qt::SizeAllCursor}};
  for (const auto& [cursor, shape] : cases) EXPECT_EQ(CViewWidget::CursorShape(cursor), shape);
}

}  // namespace
}  // namespace sheetwright
