// The view's scroll area.
#include "Sheetwright/widgets/ViewWidget.h"

#include <QApplication>
#include <QPainter>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <algorithm>

#include "Sheetwright/MainFrameModel.h"
#include "Sheetwright/widgets/QtText.h"
#include "Sheetwright/widgets/WaitDlg.h"

namespace sheetwright {

CViewWidget::CViewWidget(CSheetwrightApp& app, QWidget* parent) : QAbstractScrollArea(parent) {
  m_view = std::make_unique<CSheetwrightView>(app, *this);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
}

CViewWidget::~CViewWidget() = default;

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
  font.setPixelSize(height);
  // The table gives the width of a single-byte cell; the face's own cell
  // at this height is half the height.
  if (height > 0) font.setStretch(std::clamp(width * 200 / height, 1, 4000));
  return font;
}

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

void CViewWidget::paintEvent(QPaintEvent* event) {
  QPainter p(viewport());
  p.setClipRegion(event->region());
  p.fillRect(event->rect(), palette().color(QPalette::Base));
  const QPoint origin(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
  PaintItems(p, m_view->OnDraw(), origin);
}

void CViewWidget::keyPressEvent(QKeyEvent* event) {
  // Keys do not scroll while a copy or a drag is under way.
  if (m_view->m_bCopyPending == 1 || m_view->m_bButtonDown == 1) return QAbstractScrollArea::keyPressEvent(event);
  QScrollBar* h = horizontalScrollBar();
  QScrollBar* v = verticalScrollBar();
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

void CViewWidget::UpdateScrollBars() {
  const QSize page = viewport()->size();
  horizontalScrollBar()->setRange(0, std::max(0, m_size.cx - page.width()));
  horizontalScrollBar()->setPageStep(page.width());
  verticalScrollBar()->setRange(0, std::max(0, m_size.cy - page.height()));
  verticalScrollBar()->setPageStep(page.height());
}

void CViewWidget::ShowWaitDialog() {
  m_wait = std::make_unique<CWaitDlg>();
  m_wait->Create(kWaitLoading, window(), true);
}

void CViewWidget::CloseWaitDialog() { m_wait.reset(); }

void CViewWidget::BeginWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

void CViewWidget::EndWaitCursor() {
  if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

void CViewWidget::SetScrollSizes(CSize size) {
  m_size = size;
  UpdateScrollBars();
}

void CViewWidget::Repaint(const CRect& r) {
  if (r == CRect{}) {
    viewport()->update();
    return;
  }
  const QPoint origin(horizontalScrollBar()->value(), verticalScrollBar()->value());
  viewport()->update(QRect(QPoint(r.left, r.top) - origin, QPoint(r.right, r.bottom) - origin));
}

void CViewWidget::SetPaneText(int pane, const std::string& text) {
  if (m_paneSink) m_paneSink(pane, qs(text));
}

}  // namespace sheetwright
