// A scripted pointer run over the editor's main window under the offscreen
// platform: QtTest key and mouse events reach the view's viewport, the
// frames end where a hand-written table says, the band shows during a drag
// and nothing of it after the release, the cursor follows the frames, and
// the context menu holds the command table's actions.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <iterator>
#include <vector>

#include "Sheetwright/Commands.h"
#include "Sheetwright/SheetwrightApp.h"
#include "Sheetwright/tests/box_recorder.h"
#include "Sheetwright/tests/matcher_helpers.h"
#include "Sheetwright/tests/qt_helpers.h"
#include "Sheetwright/widgets/MainFrame.h"
#include "Sheetwright/widgets/ViewWidget.h"
#include "testkit/formgen.h"
#include "testkit/imagefiles.h"
#include "testkit/sandbox.h"

namespace sheetwright {
namespace {

using testing::out_path;
using testing::qt;

struct PointerRun : ::testing::Test {
  testkit::Sandbox sb;
  std::string dir = sb.make_dir("forms");
  BoxRecorder boxes;
  CSheetwrightApp app;
  std::unique_ptr<CMainFrame> frame;
  int grabs = 0;

  void SetUp() override { qt(); }
  // A new definition over a rendered 200-dpi form, shown at divisor 2.
  void Open() {
    testkit::FormCanvas form(120.0, 100.0, 200);
    form.grid(60.0, 60.0, {10.0, 10.0, 10.0}, {8.0}, 2);
    testkit::Bitmap page = testkit::Bitmap::from_byte_order(form.bits(), form.stride(), form.width(), form.height());
    ASSERT_TRUE(testkit::write_tiff_file(dir + "/run.tif",
                                         {testkit::TiffPage{page, 200, 200, COMPRESSION_CCITTFAX4, true, ""}}));
    app.LoadSettings();
    frame = testing::open_frame(app, {"-new", dir + "/run.tif", dir + "/run.lyt", dir + "/run.skl"}, QSize(700, 600),
                                &testing::Quiet());
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
    while (View().m_Image.GetZoomDivisor() > 2) ASSERT_TRUE(frame->RunCommand(ID_VIEW_ZOOM_IN));
    while (View().m_Image.GetZoomDivisor() < 2) ASSERT_TRUE(frame->RunCommand(ID_VIEW_ZOOM_OUT));
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    View().m_bAreaEdit = 0;
  }
  CSheetwrightView& View() { return frame->View()->View(); }
  QWidget* Port() { return frame->View()->viewport(); }
  QImage Grab() { return Port()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  QImage Fresh() {
    // A new view widget's painting of the same model.
    QImage img(Port()->size(), QImage::Format_RGB32);
    img.fill(Port()->palette().color(QPalette::Base));
    QPainter p(&img);
    frame->View()->PaintItems(p, View().OnDraw(), QPoint(0, 0));
    return img;
  }
  void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held, Qt::KeyboardModifiers mods) {
    QMouseEvent e(type, QPointF(at), QPointF(Port()->mapToGlobal(at)), button, held, mods);
    QApplication::sendEvent(Port(), &e);
    QApplication::processEvents();
  }
  void Press(QPoint at, Qt::KeyboardModifiers mods = {}) {
    Send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, mods);
  }
  void MoveHeld(QPoint at, Qt::KeyboardModifiers mods = {}) {
    Send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton, mods);
  }
  void Hover(QPoint at) { Send(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, {}); }
  // The release, then the picture checked against a fresh one.
  void Release(QPoint at, Qt::KeyboardModifiers mods = {}) {
    Send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, mods);
    CheckPictureIsTheModels();
  }
  void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = {}) {
    Press(from, mods);
    MoveHeld((from + to) / 2, mods);
    MoveHeld(to, mods);
    Release(to, mods);
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = {}) {
    QTest::keyClick(frame.get(), key, mods);
    QApplication::processEvents();
    CheckPictureIsTheModels();
  }
  void CheckPictureIsTheModels() {
    const QImage shown = Grab();
    shown.save(QString::fromStdString(out_path("pointer-run-" + std::to_string(++grabs) + ".png")));
    EXPECT_EQ(shown, Fresh()) << "grab " << grabs;
    EXPECT_EQ(View().m_Pointer.m_rcRubber, CRect{}) << "grab " << grabs;
  }
  std::vector<CRect> Dots(int list) {
    std::vector<CRect> out;
    for (const auto& f : *View().m_pFrameList[list]) out.push_back(f->m_rcDots);
    return out;
  }
};

TEST_F(PointerRun, ScriptedEditingEndsAtTheTable) {
  Open();
  Key(Qt::Key_E, Qt::ControlModifier);
  ASSERT_EQ(View().m_bAreaEdit, 1u) << "Ctrl+E";
  // Three areas drawn by rubber band, one of them from bottom right.
  Drag(QPoint(20, 20), QPoint(60, 40));
  Drag(QPoint(120, 40), QPoint(80, 20));
  Drag(QPoint(20, 60), QPoint(60, 80));
  ASSERT_EQ(Dots(FL_READAREA), (std::vector<CRect>{{40, 40, 120, 80}, {160, 40, 240, 80}, {40, 120, 120, 160}}));
  // A band with Ctrl selects the first two; Ctrl+H makes them a field.
  Drag(QPoint(10, 10), QPoint(130, 50), Qt::ControlModifier);
  ASSERT_EQ(View().CountSelectedFrames(FL_READAREA), 2);
  Key(Qt::Key_H, Qt::ControlModifier);
  ASSERT_EQ(View().m_FieldList.size(), 1u);
  CFrameRec* field = View().m_FieldList.front().get();

  // The field moved by (30, 20); halfway, the band is there and the frame
  // is not at its old place.
  const QColor field_colour = [&] {
    const RGB3 c = View().FrameTypeColour(FT_HANK);
    return QColor(c.red, c.green, c.blue);
  }();
  const QColor active = [&] {
    const RGB3 c = View().ColourEntry("Active Frame");
    return QColor(c.red, c.green, c.blue);
  }();
  Press(QPoint(70, 30));
  MoveHeld(QPoint(85, 40));
  MoveHeld(QPoint(100, 50));
  const QImage mid = Grab();
  mid.save(QString::fromStdString(out_path("pointer-run-drag.png")));
  ASSERT_EQ(View().m_rcTrack, (CRect{50, 40, 150, 60}));
  const QImage fresh_mid = Fresh();
  int band = 0;
  for (int x = 50; x <= 150; ++x) band += mid.pixel(x, 40) != qRgb(255, 255, 255);
  EXPECT_GT(band, 20) << "the band's dashes along the top of the outline";
  for (int y = 22; y <= 38; ++y)
    for (int x = 18; x <= 22; ++x) {
      const QColor c = mid.pixelColor(x, y);
      EXPECT_NE(c, field_colour) << x << "," << y;
      EXPECT_NE(c, active) << x << "," << y;
    }
  Release(QPoint(100, 50));
  EXPECT_EQ(field->m_rcDots, (CRect{100, 80, 300, 120}));

  // A Ctrl-drag copies the third area; the copy command and a click copy
  // the copy.
  Drag(QPoint(40, 70), QPoint(40, 110), Qt::ControlModifier);
  ASSERT_TRUE(frame->RunCommand(ID_EDIT_COPY));
  EXPECT_EQ(QWidget::mouseGrabber(), Port()) << "copy placement holds the pointer";
  Hover(QPoint(200, 100));
  Press(QPoint(200, 100));
  Release(QPoint(200, 100));
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  // A resize of the third area's bottom edge, taken back by Ctrl+Z.
  Drag(QPoint(40, 80), QPoint(40, 90));
  ASSERT_EQ((*std::next(View().m_ReadAreaList.begin(), 2))->m_rcDots, (CRect{40, 120, 120, 180}));
  Key(Qt::Key_Z, Qt::ControlModifier);

  const std::vector<CRect> areas{{100, 80, 180, 120}, {220, 80, 300, 120}, {40, 120, 120, 160},
                                 {40, 200, 120, 240}, {400, 200, 480, 240}};
  EXPECT_EQ(Dots(FL_READAREA), areas);
  EXPECT_EQ(Dots(FL_FIELD), (std::vector<CRect>{{100, 80, 300, 120}}));
  std::vector<CRect> model;
  const CTBFMT_FIELD* f = View().m_Head.head_field_searchNO(field->m_nNo);
  for (const CTBFMT_RECT* r = f ? f->fld_Get_rectfp() : nullptr; r; r = r->rect_Get_np())
    model.push_back(CRect{r->rect_Get_leftx(), r->rect_Get_lefty(), r->rect_Get_rightx(), r->rect_Get_righty()});
  EXPECT_EQ(model, (std::vector<CRect>{areas[0], areas[1]}));
  EXPECT_TRUE(boxes.boxes.empty());
  (void)fresh_mid;
}

TEST_F(PointerRun, CursorAndContextMenu) {
  Open();
  View().m_bAreaEdit = 1;
  Drag(QPoint(20, 20), QPoint(60, 40));
  Drag(QPoint(100, 20), QPoint(140, 40));
  View().ClearSelection(FL_READAREA);
  View().m_bAddToSelection = 0;
  View().SelectReadAreaByRect(View().m_ReadAreaList.back()->m_rcView);
  ASSERT_TRUE(frame->RunCommand(ID_FIELD_HANK));
  struct Case {
    const char* what;
    QPoint at;
    Qt::CursorShape shape;
  } cases[] = {
      {"top edge of an area", {40, 20}, Qt::SizeVerCursor},
      {"left edge of an area", {20, 30}, Qt::SizeHorCursor},
      {"inside an area", {40, 30}, Qt::ArrowCursor},
      {"a field", {120, 30}, Qt::ArrowCursor},
  };
  for (const Case& c : cases) {
    Hover(c.at);
    EXPECT_EQ(Port()->cursor().shape(), c.shape) << c.what;
  }

  // The menu: the command table's actions in order, with its separators,
  // at the view's corner plus (2, 2) from the keyboard.
  std::vector<uint32_t> rows;
  QPoint shown_at;
  frame->View()->m_menuHook = [&](QMenu& menu, QPoint at) {
    shown_at = at;
    for (QAction* a : menu.actions()) rows.push_back(a->isSeparator() ? 0u : a->data().toUInt());
  };
  QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(-1, -1), QPoint(-1, -1));
  QApplication::sendEvent(Port(), &key);
  const std::vector<uint32_t> expected(ContextMenuCommands().begin(), ContextMenuCommands().end());
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(shown_at, Port()->mapToGlobal(QPoint(2, 2)));
  rows.clear();
  QContextMenuEvent mouse(QContextMenuEvent::Mouse, QPoint(50, 60), Port()->mapToGlobal(QPoint(50, 60)));
  QApplication::sendEvent(Port(), &mouse);
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(shown_at, Port()->mapToGlobal(QPoint(50, 60)));
}

}  // namespace
}  // namespace sheetwright
