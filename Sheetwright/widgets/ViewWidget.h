// The scroll area that shows the view: it paints the display bitmap of the
// image control and passes the view's requests (repaints, scroll sizes, the
// status bar, the wait dialog) on to the window.
#pragma once
#include <QAbstractScrollArea>
#include <QFont>
#include <QPainter>
#include <QImage>
#include <QMenu>
#include <functional>
#include <memory>

#include "Sheetwright/SheetwrightView.h"

namespace sheetwright {

class CWaitDlg;

class CViewWidget : public QAbstractScrollArea, public ViewHost {
 public:
  CViewWidget(CSheetwrightApp& app, QWidget* parent);
  ~CViewWidget() override;

  CSheetwrightView& View() { return *m_view; }
  // The display bitmap as the view paints it: 1 bit per dot, colour table
  // from the palette.
  QImage DisplayImage() const;
  // Where the status bar's panes go.
  std::function<void(int, const QString&)> m_paneSink;

  // ViewHost
  void ShowWaitDialog() override;
  void ShowExtractWaitDialog() override;
  void CloseWaitDialog() override;
  // True while a "please wait" box is up: the work it announces is running.
  bool Waiting() const { return m_wait != nullptr; }
  void BeginWaitCursor() override;
  void EndWaitCursor() override;
  void SetScrollSizes(CSize size) override;
  void Repaint(const CRect& region) override;
  void SetPaneText(int pane, const std::string& text) override;
  CPoint GetScrollPosition() override;
  void ScrollToPosition(CPoint position) override;

  // The label font at a table's pixel height and cell width.
  static QFont LabelFont(int height, int width);
  // Paints a paint list with the display's (0, 0) at `origin`.
  void PaintItems(QPainter& painter, const PaintList& items, QPoint origin) const;
  // The Qt shape of a cursor the view names.
  static Qt::CursorShape CursorShape(CSheetwrightView::Cursor cursor);
  // The pointer: the command actions the context menu shows (by id), what
  // shows the menu (tests read its rows and place instead), and what runs
  // after each pointer event (the window refreshes its command states).
  std::function<QAction*(uint32_t)> m_commandLookup;
  std::function<void(QMenu&, QPoint)> m_menuHook;
  std::function<void()> m_afterPointer;
  // Grabs or frees the pointer as the view's capture says and applies the
  // cursor it set; the window calls it after a command.
  void SyncPointer();
  // A drag of the left button between two points in image dots, made of
  // the pointer events a person's hand makes: the view first scrolls the
  // start into its corner. False when the band does not fit the view at
  // this zoom (the view is left as it was).
  bool DragDots(CPoint from, CPoint to);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void UpdateScrollBars();
  // The display point of a viewport position, held inside the viewport
  // while the view holds the pointer, and the key flags of the event.
  CPoint DisplayPoint(QPoint pos) const;
  static uint32_t KeyFlags(Qt::KeyboardModifiers modifiers);
  void ApplyCursor(int answer);
  void AfterPointer();

  std::unique_ptr<CSheetwrightView> m_view;
  std::unique_ptr<CWaitDlg> m_wait;
  CSize m_size{1, 1};
};

}  // namespace sheetwright
