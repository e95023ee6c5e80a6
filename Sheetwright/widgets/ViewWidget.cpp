// The view's scroll area.
#include "Sheetwright/widgets/ViewWidget.h"

#include <QApplication>
#include <QPainter>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <algorithm>

#include "Sheetwright/Commands.h"
#include "Sheetwright/MainFrameModel.h"
#include "Sheetwright/widgets/QtText.h"
#include "Sheetwright/widgets/WaitDlg.h"

namespace sheetwright {

// The widget owns the view model and passes itself to the view as the host the view reports back
// to.
CViewWidget::CViewWidget(CSheetwrightApp& app, QWidget* parent) : QAbstractScrollArea(parent) {
  m_view = std::make_unique<CSheetwrightView>(app, *this);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  // Moves without a button reach the view: the status bar and the cursor
  // follow the pointer.
  viewport()->setMouseTracking(true);
}

CViewWidget::~CViewWidget() = default;

// The display bitmap is wrapped as a 1-bit image, clipped to the smaller of the display size and
// the bitmap size. The two colours come from the palette's first two entries. With no palette, or
// one with fewer than two entries, index 0 is white and index 1 is black.
QImage CViewWidget::DisplayImage() const {
  const GlBitmap* bm = m_view->m_Image.GetDispBitmap();
  if (!bm) return QImage();
  const CSize s = m_view->m_Image.GetDispSize();
  const int w = std::min<int>(s.cx, bm->width), h = std::min<int>(s.cy, bm->height);
  QImage img(bm->bits, w, h, static_cast<qsizetype>(bm->bytes_per_line), QImage::Format_Mono);
  const HPALETTE pal = m_view->m_Image.GetPalette();
  QList<QRgb> colours;
  for (int i = 0; i < 2; ++i) {
    const RGBQUAD q = pal && pal->count >= 2 ? pal->entries[i] : (i ? RGBQUAD{0, 0, 0, 0} : RGBQUAD{255, 255, 255, 0});
    colours.push_back(qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue));
  }
  img.setColorTable(colours);
  return img.copy();  // the painter keeps nothing of the control's bits
}

QFont CViewWidget::LabelFont(int height, int width) {
  // "ＭＳ ゴシック" has no file here; IPA Gothic takes its place, fixed
  // pitch at the label table's pixel sizes.
  QFont font(QStringLiteral("IPAGothic"));
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setWeight(QFont::Normal);
  // The stretch below is width * 200 / height percent. Height 16 with width 8 gives 100, which is
  // unstretched; width 12 gives 150. A height of 0 or less leaves the stretch unset.
  font.setPixelSize(height);
  // The table gives the width of a single-byte cell; the face's own cell
  // at this height is half the height.
  if (height > 0) font.setStretch(std::clamp(width * 200 / height, 1, 4000));
  return font;
}

// Every item is shifted by `origin`, the negated scroll offsets. An image item draws the whole
// display image at the origin and ignores its rect. Text is placed by its top, so the ascent is
// added to reach the baseline that drawText expects.
void CViewWidget::PaintItems(QPainter& p, const PaintList& items, QPoint origin) const {
  auto colour = [](RGB3 c) { return QColor(c.red, c.green, c.blue); };
  for (const PaintItem& item : items) {
    const CRect& r = item.rect;
    const QPolygon outline({QPoint(r.left, r.top), QPoint(r.left, r.bottom), QPoint(r.right, r.bottom),
                            QPoint(r.right, r.top), QPoint(r.left, r.top)});
    switch (item.kind) {
      case PaintItem::kImage: {
        const QImage img = DisplayImage();
        if (!img.isNull()) p.drawImage(origin, img);
        break;
      }
      case PaintItem::kOutline:
        p.setPen(QPen(colour(item.colour), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(outline.translated(origin));
        break;
      case PaintItem::kRubber:
        // NOT(source XOR destination) applied twice returns the original pixels, so drawing the
        // same band again erases it. The composition mode is reset afterwards so later items paint
        // normally.
        p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
        p.setPen(QPen(colour(item.colour), 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(outline.translated(origin));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
      case PaintItem::kText: {
        p.setFont(LabelFont(item.font_height, item.font_width));
        p.setPen(colour(item.colour));
        const QFontMetrics m(p.font());
        p.drawText(QPoint(item.x, item.y + m.ascent()) + origin, qs(item.text));
        break;
      }
    }
  }
}

// Any cursor kind not listed here becomes the arrow.
Qt::CursorShape CViewWidget::CursorShape(CSheetwrightView::Cursor c) {
  using C = CSheetwrightView::Cursor;
  switch (c) {
    case C::kSizeNS: return Qt::SizeVerCursor;
    case C::kSizeWE: return Qt::SizeHorCursor;
    case C::kCross: return Qt::CrossCursor;
    case C::kSizeAll: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
  }
}

// The exposed area is cleared to the base colour before the view's paint list is drawn. A document
// point (x, y) lands at (x - h, y - v) for scroll values h and v.
void CViewWidget::paintEvent(QPaintEvent* event) {
  QPainter p(viewport());
  p.setClipRegion(event->region());
  p.fillRect(event->rect(), palette().color(QPalette::Base));
  const QPoint origin(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
  PaintItems(p, m_view->OnDraw(), origin);
}

void CViewWidget::keyPressEvent(QKeyEvent* event) {
  // Enter and Escape start and cancel a partial extraction as characters,
  // whatever the commands' states; never during a press or a copy.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
    m_view->OnChar(event->key() == Qt::Key_Escape ? 27 : 13);
    AfterPointer();
    return;
  }
  // Keys do not scroll while a copy or a drag is under way.
  if (m_view->m_bCopyPending == 1 || m_view->m_bButtonDown == 1) return QAbstractScrollArea::keyPressEvent(event);
  if (event->key() == Qt::Key_Shift) {
    m_view->m_bShiftDown = 1;
    ApplyCursor(m_view->UpdateFrameCursor(DisplayPoint(viewport()->mapFromGlobal(QCursor::pos()))));
    return;
  }
  QScrollBar* h = horizontalScrollBar();
  QScrollBar* v = verticalScrollBar();
  // Home and End move both bars to their ends. The page keys move the vertical bar by a page, and
  // the arrows move one step. Other keys go to the base class.
  switch (event->key()) {
    case Qt::Key_Home:
      h->setValue(h->minimum());
      v->setValue(v->minimum());
      return;
    case Qt::Key_End:
      h->setValue(h->maximum());
      v->setValue(v->maximum());
      return;
    case Qt::Key_PageUp: v->triggerAction(QAbstractSlider::SliderPageStepSub); return;
    case Qt::Key_PageDown: v->triggerAction(QAbstractSlider::SliderPageStepAdd); return;
    case Qt::Key_Up: v->triggerAction(QAbstractSlider::SliderSingleStepSub); return;
    case Qt::Key_Down: v->triggerAction(QAbstractSlider::SliderSingleStepAdd); return;
    case Qt::Key_Left: h->triggerAction(QAbstractSlider::SliderSingleStepSub); return;
    case Qt::Key_Right: h->triggerAction(QAbstractSlider::SliderSingleStepAdd); return;
    default: QAbstractScrollArea::keyPressEvent(event);
  }
}

// The Shift flag is cleared only when no copy or press is under way. Otherwise it stays set and
// the release goes to the base class.
void CViewWidget::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Shift && m_view->m_bCopyPending == 0 && m_view->m_bButtonDown == 0) {
    m_view->m_bShiftDown = 0;
    ApplyCursor(m_view->UpdateFrameCursor(DisplayPoint(viewport()->mapFromGlobal(QCursor::pos()))));
    return;
  }
  QAbstractScrollArea::keyReleaseEvent(event);
}

// Viewport (10, 20) with scroll (100, 50) gives (110, 70). Under capture, a point outside the
// viewport is first pulled to its nearest edge.
CPoint CViewWidget::DisplayPoint(QPoint pos) const {
  if (m_view->m_Pointer.m_bCapture == 1) {
    // The pointer is held inside the view while it has the capture.
    const QRect r = viewport()->rect();
    pos = QPoint(std::clamp(pos.x(), r.left(), r.right()), std::clamp(pos.y(), r.top(), r.bottom()));
  }
  return CPoint{pos.x() + horizontalScrollBar()->value(), pos.y() + verticalScrollBar()->value()};
}

// Only Shift and Control are passed on; every other modifier is dropped.
uint32_t CViewWidget::KeyFlags(Qt::KeyboardModifiers modifiers) {
  uint32_t flags = 0;
  if (modifiers & Qt::ShiftModifier) flags |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) flags |= MK_CONTROL;
  return flags;
}

// Answer 0 with no pending cursor goes back to the default cursor. A cursor the view has set is
// applied once and its flag cleared. A nonzero answer with no pending cursor leaves the current
// cursor as it is.
void CViewWidget::ApplyCursor(int answer) {
  CSheetwrightView& v = *m_view;
  if (answer == 0 && v.m_bCursorSet == 0) {
    viewport()->unsetCursor();
    return;
  }
  if (v.m_bCursorSet == 1) {
    viewport()->setCursor(CursorShape(v.m_curPointer));
    v.m_bCursorSet = 0;
  }
}

// The viewport grabs the mouse while a copy is pending. The grab is released only when neither a
// copy nor a press remains and the viewport still holds it.
void CViewWidget::SyncPointer() {
  CSheetwrightView& v = *m_view;
  // Copy placement holds the pointer until its release; a press is held
  // by Qt's own grab.
  if (v.m_bCopyPending == 1 && QWidget::mouseGrabber() != viewport()) viewport()->grabMouse();
  if (v.m_bCopyPending == 0 && v.m_bButtonDown == 0 && QWidget::mouseGrabber() == viewport()) viewport()->releaseMouse();
  if (v.m_bCursorSet == 1) ApplyCursor(1);
}

// After syncing, the frame's callback runs, which refreshes the command states.
void CViewWidget::AfterPointer() {
  SyncPointer();
  if (m_afterPointer) m_afterPointer();
}

void CViewWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
  m_view->OnLButtonDown(KeyFlags(event->modifiers()), DisplayPoint(event->position().toPoint()));
  AfterPointer();
}

// Without capture, the cursor is asked for again at the new point. With capture, only a cursor the
// view has set is applied. Moves do not call m_afterPointer, so command states are not refreshed
// on every move.
void CViewWidget::mouseMoveEvent(QMouseEvent* event) {
  const CPoint p = DisplayPoint(event->position().toPoint());
  m_view->OnMouseMove(KeyFlags(event->modifiers()), p);
  if (m_view->m_Pointer.m_bCapture == 0)
    ApplyCursor(m_view->UpdateFrameCursor(p));
  else
    ApplyCursor(1);
  SyncPointer();
}

void CViewWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseReleaseEvent(event);
  // The capture has ended by now, so the cursor is asked for again at the release point.
  m_view->OnLButtonUp(KeyFlags(event->modifiers()), DisplayPoint(event->position().toPoint()));
  AfterPointer();
  ApplyCursor(m_view->UpdateFrameCursor(DisplayPoint(event->position().toPoint())));
}

void CViewWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  // Only the double click: the press handler must not run again, or the
  // release that follows would act as a click.
  if (event->button() != Qt::LeftButton) return;
  // The cursor is applied before AfterPointer so that the shape the view set is shown even though
  // the pointer has not moved.
  m_view->OnLButtonDblClk(KeyFlags(event->modifiers()), DisplayPoint(event->position().toPoint()));
  ApplyCursor(m_view->m_bCursorSet ? 1 : 0);
  AfterPointer();
}

void CViewWidget::contextMenuEvent(QContextMenuEvent* event) {
  CPoint at;
  const CPoint client{event->pos().x(), event->pos().y()};
  // The view can refuse, and then no menu appears. `at` is the view's chosen menu position in
  // viewport coordinates, and a keyboard-opened menu passes 1. Command states are refreshed before
  // the menu is built.
  if (!m_view->OnContextMenu(client, event->reason() == QContextMenuEvent::Keyboard ? 1 : 0, at)) return;
  if (m_afterPointer) m_afterPointer();
  QMenu menu(this);
  // Entries are the main window's own actions. Zero adds a separator, and an id with no action is
  // skipped. A menu hook, when set, takes the place of exec.
  for (uint32_t id : ContextMenuCommands()) {
    if (id == 0) {
      menu.addSeparator();
      continue;
    }
    if (QAction* a = m_commandLookup ? m_commandLookup(id) : nullptr) menu.addAction(a);
  }
  const QPoint global = viewport()->mapToGlobal(QPoint(at.x, at.y));
  if (m_menuHook)
    m_menuHook(menu, global);
  else
    menu.exec(global);
}

// Both points are divided by the zoom divisor, taken as at least 1; divisor 2 maps (400, 300) to
// (200, 150). The band must be strictly smaller than the viewport.
bool CViewWidget::DragDots(CPoint from, CPoint to) {
  const int32_t z = std::max<int32_t>(1, m_view->m_Image.GetZoomDivisor());
  const QPoint a(from.x / z, from.y / z), b(to.x / z, to.y / z);
  const QRect band = QRect(a, b).normalized();
  const QSize room = viewport()->size();
  if (band.width() >= room.width() || band.height() >= room.height()) return false;
  horizontalScrollBar()->setValue(band.left());
  verticalScrollBar()->setValue(band.top());
  // The scroll bars may clamp at their maximum, so the actual values are read back and both ends
  // are checked to lie inside the viewport before any event is sent.
  const QPoint scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
  const QPoint start = a - scroll, end = b - scroll;
  if (!viewport()->rect().contains(start) || !viewport()->rect().contains(end)) return false;
  auto send = [this](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    const QPointF global = viewport()->mapToGlobal(QPointF(at));
    QMouseEvent e(type, QPointF(at), global, button, held, Qt::NoModifier);
    QApplication::sendEvent(viewport(), &e);
  };
  // The hand presses on the picture the screen shows, which the view
  // keeps some of its state up to date with as it paints.
  viewport()->repaint();
  // This sends a press at the start, moves through the midpoint to the end, and releases there,
  // all with the left button and no modifiers.
  send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
  // The hand passes through the middle on its way.
  send(QEvent::MouseMove, (start + end) / 2, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
  // And the screen shows at once what the drag made.
  viewport()->repaint();
  return true;
}

CPoint CViewWidget::GetScrollPosition() {
  return CPoint{horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void CViewWidget::ScrollToPosition(CPoint p) {
  horizontalScrollBar()->setValue(p.x);
  verticalScrollBar()->setValue(p.y);
}

void CViewWidget::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

// Content 2000 wide in an 800-wide viewport gives a range of 0 to 1200 with a page step of 800.
// Content smaller than the viewport gives a range of 0 to 0.
void CViewWidget::UpdateScrollBars() {
  const QSize page = viewport()->size();
  horizontalScrollBar()->setRange(0, std::max(0, m_size.cx - page.width()));
  horizontalScrollBar()->setPageStep(page.width());
  verticalScrollBar()->setRange(0, std::max(0, m_size.cy - page.height()));
  verticalScrollBar()->setPageStep(page.height());
}

// Assigning to m_wait destroys any earlier wait dialog first. Loading passes true and extracting
// passes false.
void CViewWidget::ShowWaitDialog() {
  m_wait = std::make_unique<CWaitDlg>();
  m_wait->Create(kWaitLoading, window(), true);
}

void CViewWidget::ShowExtractWaitDialog() {
  m_wait = std::make_unique<CWaitDlg>();
  m_wait->Create(kWaitExtracting, window(), false);
}

void CViewWidget::CloseWaitDialog() { m_wait.reset(); }

void CViewWidget::BeginWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

// Each Begin pushes one override cursor. An End with none pushed does nothing.
void CViewWidget::EndWaitCursor() {
  if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

// The scroll ranges depend on this size, so they are recalculated at once.
void CViewWidget::SetScrollSizes(CSize size) {
  m_size = size;
  UpdateScrollBars();
}

// An empty rect repaints the whole viewport. Any other rect is moved from document to viewport
// coordinates by subtracting the scroll values.
void CViewWidget::Repaint(const CRect& r) {
  if (r == CRect{}) {
    viewport()->update();
    return;
  }
  const QPoint origin(horizontalScrollBar()->value(), verticalScrollBar()->value());
  viewport()->update(QRect(QPoint(r.left, r.top) - origin, QPoint(r.right, r.bottom) - origin));
}

// The text reaches a pane only when the frame has installed a sink, and it is converted from
// Shift-JIS on the way.
void CViewWidget::SetPaneText(int pane, const std::string& text) {
  if (m_paneSink) m_paneSink(pane, qs(text));
}

}  // namespace sheetwright
