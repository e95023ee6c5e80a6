// The main window.
#include "Sheetwright/widgets/MainFrame.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <functional>
#include <map>

#include "Sheetwright/Commands.h"
#include "Sheetwright/SheetwrightApp.h"
#include "Sheetwright/errreport.h"
#include "Sheetwright/msgbox.h"
#include "Sheetwright/widgets/AboutDlg.h"
#include "Sheetwright/widgets/QtText.h"
#include "Sheetwright/widgets/ViewWidget.h"

namespace sheetwright {

namespace {
// A menu entry's text without its key hint (the tab and what follows).
QString MenuLabel(uint32_t id) {
  const CommandRow* row = FindCommand(id);
  return qs(row ? row->menu_text : CommandMenuText(id)).section('\t', 0, 0);
}
}  // namespace

CMainFrame::CMainFrame(CSheetwrightApp& app) : m_app(app) {
  setWindowTitle(qs(AppTitle()));
  m_view = new CViewWidget(app, this);
  setCentralWidget(m_view);
  BuildMenus();
  BuildToolBar();
  BuildStatusBar();
  ConnectCommands();
  m_view->m_commandLookup = [this](uint32_t id) { return Command(id); };
  m_view->m_afterPointer = [this] { UpdateCommandStates(); };
  UpdateCommandStates();
}

// The menus: one action per row of the command table.
void CMainFrame::BuildMenus() {
  std::map<CommandMenu, QMenu*> menus;
  for (const CommandRow& row : CommandTable()) {
    QAction* a = AddCommand(row.id, MenuLabel(row.id));
    if (*row.key) a->setShortcut(QKeySequence(QString::fromLatin1(row.key)));
    if (row.menu == CommandMenu::kNone) {
      addAction(a);
      continue;
    }
    QMenu*& menu = menus[row.menu];
    if (!menu) {
      menu = menuBar()->addMenu(qs(CommandMenuTitle(row.menu)));
      connect(menu, &QMenu::aboutToShow, this, [this] { UpdateCommandStates(); });
    }
    if (row.separator_before && !menu->isEmpty()) menu->addSeparator();
    menu->addAction(a);
  }
}

// The tool bar: its buttons are the command table's actions; those whose
// rule disables them stay disabled.
void CMainFrame::BuildToolBar() {
  m_toolBar = new QToolBar(qs(ToolBarTitle()), this);
  m_toolBar->setObjectName("ToolBar59392");
  for (uint32_t id : ToolBarEntries()) {
    if (id == 0) {
      m_toolBar->addSeparator();
      continue;
    }
    m_toolBar->addAction(Command(id));
  }
  addToolBar(Qt::TopToolBarArea, m_toolBar);
}

// The status bar: two panes, the view's texts shown in them.
void CMainFrame::BuildStatusBar() {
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
}

// Each command's action runs its operation when its rule, asked at the
// moment, enables it.
void CMainFrame::ConnectCommands() {
  CSheetwrightView& view = m_view->View();
  auto on = [this](uint32_t id, std::function<void()> run) {
    connect(Command(id), &QAction::triggered, this, [this, id, run = std::move(run)] {
      // A key reaches its command whatever the menu showed: the rule is
      // asked now (a press or a copy placement disables nearly all).
      if (!GetCommandState(m_view->View(), id).enabled) return;
      run();
      m_view->SyncPointer();
      UpdateCommandStates();
    });
  };
  on(ID_HELP_FINDER, [] { ShowHelpTopic(0); });
  on(ID_HELP, [] { ShowHelpTopic(0); });
  on(ID_APP_ABOUT, [this] { OnAppAbout(this); });
  on(ID_FILE_SAVE, [&view] { view.OnFileSave(1); });
  on(ID_FILE_SAVE_ASK, [&view] { view.OnFileSave(0); });
  m_closeHooks.save = [&view] { return view.SaveDefinition(1); };
  on(ID_FILE_LIST, [&view] { view.RunListViewer(); });
  on(ID_APP_EXIT, [this] { close(); });
  on(ID_VIEW_TOOLBAR, [this] { m_toolBar->setVisible(!m_toolBar->isVisible()); });
  on(ID_VIEW_STATUS_BAR, [this] { statusBar()->setVisible(!statusBar()->isVisible()); });
  on(ID_VIEW_READ_AREA, [&view] { view.ToggleShowReadArea(); });
  for (uint32_t id : kViewCommands) on(id, [&view, id] { view.DoCommand(id); });
  for (uint32_t id : {ID_EDIT_COPY, ID_FORM_AREASET, ID_FORM_EXTRACT_START, ID_FORM_EXTRACT_CANCEL})
    on(id, [&view, id] { view.DoCommand(id); });
  on(ID_VIEW_FIELD_FRAME, [&view] { view.ToggleShowFieldFrame(); });
  on(ID_VIEW_FIELD_INFO, [&view] { view.ToggleShowFieldInfo(); });
  on(ID_VIEW_ZOOM_IN, [&view] {
    LogLocation(1936);
    view.ZoomIn();
  });
  on(ID_VIEW_ZOOM_OUT, [&view] {
    LogLocation(1937);
    view.ZoomOut();
  });
}

void CMainFrame::UpdateCommandStates() {
  for (auto& [id, action] : m_commands) {
    CommandState s = GetCommandState(m_view->View(), id);
    if (id == ID_VIEW_TOOLBAR) s.checked = !m_toolBar->isHidden();
    if (id == ID_VIEW_STATUS_BAR) s.checked = !statusBar()->isHidden();
    action->setEnabled(s.enabled);
    action->setCheckable(s.checkable);
    if (s.checkable) action->setChecked(s.checked);
  }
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
  UpdateCommandStates();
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
    case ShowState::Maximized:
      // A display without a window manager does not maximise: the window
      // then takes the screen's free area itself, so the whole tool bar
      // and most of the form show (a window manager maximises it anyway).
      if (const QScreen* screen = this->screen()) setGeometry(screen->availableGeometry());
      showMaximized();
      break;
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
