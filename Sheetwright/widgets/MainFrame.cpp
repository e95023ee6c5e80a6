// The main window.
#include "Sheetwright/widgets/MainFrame.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include "Sheetwright/SheetwrightApp.h"
#include "Sheetwright/msgbox.h"
#include "Sheetwright/widgets/AboutDlg.h"
#include "Sheetwright/widgets/QtText.h"
#include "Sheetwright/widgets/ViewWidget.h"

namespace sheetwright {

namespace {
// A menu entry's text without its key hint (the tab and what follows).
QString MenuLabel(uint32_t id) { return qs(CommandMenuText(id)).section('\t', 0, 0); }
}  // namespace

CMainFrame::CMainFrame(CSheetwrightApp& app) : m_app(app) {
  setWindowTitle(qs(AppTitle()));
  m_view = new CViewWidget(app, this);
  setCentralWidget(m_view);

  // The tool bar: its buttons are the command table's actions; the
  // operations behind most of them come later and stay disabled until then.
  m_toolBar = new QToolBar(qs(ToolBarTitle()), this);
  m_toolBar->setObjectName("ToolBar59392");
  for (uint32_t id : ToolBarEntries()) {
    if (id == 0) {
      m_toolBar->addSeparator();
      continue;
    }
    QAction* a = Command(id);
    if (!a) {
      a = AddCommand(id, MenuLabel(id));
      a->setEnabled(false);
    }
    m_toolBar->addAction(a);
  }
  addToolBar(Qt::TopToolBarArea, m_toolBar);

  // The status bar: two panes.
  for (int i = 0; i < 2; ++i) {
    m_panes[i] = new QLabel(this);
    m_panes[i]->setObjectName(QString("pane%1").arg(i));
    if (i == 0)
      statusBar()->addWidget(m_panes[i], 1);
    else
      statusBar()->addPermanentWidget(m_panes[i]);
  }
  m_view->m_paneSink = [this](int pane, const QString& text) {
    if (pane >= 0 && pane < 2) m_panes[pane]->setText(text);
  };

  // The help menu's commands.
  QMenu* help = menuBar()->addMenu(qs(HelpMenuTitle()));
  QAction* topics = Command(ID_HELP_FINDER);
  topics->setEnabled(true);
  connect(topics, &QAction::triggered, this, [] { ShowHelpTopic(0); });
  help->addAction(topics);
  QAction* about = AddCommand(ID_APP_ABOUT, MenuLabel(ID_APP_ABOUT));
  connect(about, &QAction::triggered, this, [this] { OnAppAbout(this); });
  help->addAction(about);
  QAction* f1 = AddCommand(ID_HELP, QString());
  f1->setShortcut(Qt::Key_F1);
  addAction(f1);
  connect(f1, &QAction::triggered, this, [] { ShowHelpTopic(0); });
}

CMainFrame::~CMainFrame() = default;

QAction* CMainFrame::AddCommand(uint32_t id, const QString& text) {
  auto* a = new QAction(text, this);
  a->setData(id);
  m_commands[id] = a;
  return a;
}

QAction* CMainFrame::Command(uint32_t id) const {
  const auto it = m_commands.find(id);
  return it == m_commands.end() ? nullptr : it->second;
}

bool CMainFrame::RunCommand(uint32_t id) {
  QAction* a = Command(id);
  if (!a || !a->isEnabled()) return false;
  a->trigger();
  return true;
}

void CMainFrame::ActivateFrame() {
  WindowPlacement p;
  if (!m_subFrame.ActivateFrame(p)) {
    show();
    return;
  }
  std::vector<uint8_t> state;
  if (CSubFrame::LoadBarState(state))
    restoreState(QByteArray(reinterpret_cast<const char*>(state.data()), static_cast<qsizetype>(state.size())));
  setGeometry(p.normal.left, p.normal.top, p.normal.Width(), p.normal.Height());
  switch (p.show) {
    case ShowState::Maximized: showMaximized(); break;
    case ShowState::Minimized: showMinimized(); break;
    default: showNormal(); break;
  }
}

void CMainFrame::SavePlacement() {
  if (m_placementSaved) return;
  m_placementSaved = true;
  WindowPlacement p;
  const QRect g = (isMaximized() || isMinimized()) ? normalGeometry() : geometry();
  p.normal = CRect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
  p.show = isMinimized() ? ShowState::Minimized : isMaximized() ? ShowState::Maximized : ShowState::Normal;
  p.restoreToMaximized = isMinimized() && (windowState() & Qt::WindowMaximized);
  const QByteArray s = saveState();
  const std::vector<uint8_t> bar(s.begin(), s.end());
  CSubFrame::SaveWindowPlacement(p, &bar);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  if (!OnCloseDecision(m_app, m_view->View(), m_closeHooks)) {
    event->ignore();
    return;
  }
  SavePlacement();
  event->accept();
}

void CMainFrame::keyPressEvent(QKeyEvent* event) { QMainWindow::keyPressEvent(event); }

}  // namespace sheetwright
