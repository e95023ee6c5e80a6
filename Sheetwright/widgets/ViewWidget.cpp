// The view's scroll area.
#include "Sheetwright/widgets/ViewWidget.h"

#include <QApplication>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>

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

void CViewWidget::paintEvent(QPaintEvent* event) {
  QPainter p(viewport());
  const QImage img = DisplayImage();
  if (img.isNull()) return;
  const QPoint origin(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
  const QRect target = event->rect();
  p.drawImage(target, img, target.translated(-origin));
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
