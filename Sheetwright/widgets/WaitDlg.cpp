// The wait dialog.
#include "Sheetwright/widgets/WaitDlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "Sheetwright/MainFrameModel.h"
#include "Sheetwright/msgbox.h"
#include "Sheetwright/widgets/QtText.h"

namespace sheetwright {

CWaitDlg::CWaitDlg() : QDialog(nullptr) {}

// Stores the parent and placement choice, then sizes the dialog to its label and shows it before
// placing it, so width() and height() are the laid-out size used for centring.
bool CWaitDlg::Create(int templ, QWidget* parent, bool center_screen) {
  m_pParent = parent;
  m_bCenterScreen = center_screen;
  setModal(false);
  const char* caption = WaitDialogCaption(templ);
  // An empty caption gives a frameless box with no title bar.
  if (*caption) {
    setWindowTitle(qs(caption));
  } else {
    setWindowFlag(Qt::FramelessWindowHint);
  }
  m_label = new QLabel(qs(WaitDialogText(templ)), this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_label);
  adjustSize();
  show();
  const int w = width(), h = height();
  // Without a parent the dialog stays where the window system put it.
  if (m_pParent) {
    CPoint at;
    if (m_bCenterScreen) {
      const QScreen* screen = m_pParent->screen() ? m_pParent->screen() : QApplication::primaryScreen();
      // Falls back to the primary screen, then to 1024 by 768 when no screen is known.
      const QSize s = screen ? screen->size() : QSize(1024, 768);
      at = CenterOnScreen(s.width(), s.height(), w, h);
    } else {
      // The frame rectangle becomes a CRect whose right and bottom are left plus width and top
      // plus height.
      const QRect r = m_pParent->frameGeometry();
      at = CenterOnParent(CRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}, w, h);
    }
    move(at.x, at.y);
  }
  // Let it paint once before the thread goes back to its work.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  return true;
}

void CWaitDlg::keyPressEvent(QKeyEvent* event) {
  // F1 opens help topic 0 and is consumed here.
  if (event->key() == Qt::Key_F1) {
    ShowHelpTopic(0);
    return;
  }
  // Escape must not close the announcement while the operation runs.
  if (event->key() == Qt::Key_Escape) return;
  QDialog::keyPressEvent(event);
}

}  // namespace sheetwright
