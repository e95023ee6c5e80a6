// The main window: tool bar, status bar and the view, placed where it was
// last closed, with the close decision of the model.
#pragma once
#include <QMainWindow>
#include <map>

#include "Sheetwright/MainFrameModel.h"

class QAction;
class QLabel;
class QToolBar;

namespace sheetwright {

class CSheetwrightApp;
class CViewWidget;

class CMainFrame : public QMainWindow {
 public:
  explicit CMainFrame(CSheetwrightApp& app);
  ~CMainFrame() override;

  // Shows the window in its stored placement (the first activation).
  void ActivateFrame();
  CViewWidget* View() const { return m_view; }
  QToolBar* ToolBar() const { return m_toolBar; }
  QLabel* Pane(int i) const { return m_panes[i]; }
  // The command table, by id; null for an id it does not hold.
  QAction* Command(uint32_t id) const;
  // Runs a command as its menu entry or button would.
  bool RunCommand(uint32_t id);
  // Sets every action's enable and check state from the command table.
  void UpdateCommandStates();
  // The save the close decision calls.
  CloseHooks m_closeHooks;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QAction* AddCommand(uint32_t id, const QString& text);
  // The window's parts, built in this order by the constructor.
  void BuildMenus();
  void BuildToolBar();
  void BuildStatusBar();
  void ConnectCommands();
  void SavePlacement();

  CSheetwrightApp& m_app;
  CSubFrame m_subFrame;
  CViewWidget* m_view = nullptr;
  QToolBar* m_toolBar = nullptr;
  QLabel* m_panes[2] = {};
  std::map<uint32_t, QAction*> m_commands;
  bool m_placementSaved = false;
};

}  // namespace sheetwright
