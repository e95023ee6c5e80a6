// The list box of the mark correction control, as plain C++.
//
// It behaves as the list box the control was designed over: items with a
// selection state and a caret item; single selection (at most one item,
// set with SetCurSel), multiple selection (a click toggles an item) and
// extended selection (a click selects one item, Shift extends from the
// anchor, Ctrl toggles); several columns of a given width. The program's
// calls answer LB_ERR (-1) where the list box does; selection-change and
// double-click notifications come from user input only.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace markfix {

inline constexpr int LB_ERR = -1;
// Notification codes.
inline constexpr int LBN_SELCHANGE = 1;
inline constexpr int LBN_DBLCLK = 2;

class ListModel {
 public:
  enum Mode { kSingle = 0, kMultiple = 1, kExtended = 2 };

  void SetMode(int mode) { mode_ = mode; }
  int Mode() const { return mode_; }

  // LB_ADDSTRING: the new item's index.
  int AddString(std::string text);
  // LB_RESETCONTENT.
  void ResetContent();
  int Count() const { return static_cast<int>(items_.size()); }
  const std::string& Text(int i) const { return items_[static_cast<size_t>(i)].text; }

  // LB_GETSEL: 1 or 0; LB_ERR for an index out of range.
  int GetSel(int i) const;
  // LB_SETSEL (multiple and extended lists; -1 is every item): 0 or LB_ERR.
  int SetSel(bool select, int i);
  // LB_SETCURSEL (single lists; -1 clears): the index, or LB_ERR (also
  // for -1 and in a multiple or extended list).
  int SetCurSel(int i);
  // LB_GETCURSEL: the selected item of a single list; the caret item of
  // the others; LB_ERR when none.
  int GetCurSel() const;
  // LB_SETCARETINDEX / LB_GETCARETINDEX.
  int SetCaretIndex(int i);
  int GetCaretIndex() const { return caret_; }
  int SelCount() const;

  // User input: a click on item i (-1: outside the items), a double click,
  // and the keys Up, Down, Home, End and Space.
  void Click(int i, bool shift, bool ctrl);
  void DoubleClick(int i);
  enum class Key { Up, Down, Home, End, Space };
  void KeyDown(Key key, bool shift, bool ctrl);

  // Columns (0: one column that scrolls vertically) and LB_SETCOLUMNWIDTH.
  void SetColumns(int columns) { columns_ = columns; }
  int Columns() const { return columns_; }
  void SetColumnWidth(int w) { column_width_ = w; }
  int ColumnWidth() const { return column_width_; }
  // The item at a point of the client area (items `item_height` high in a
  // client `client_height` high, scrolled by `top` items); -1 when none.
  int ItemAt(int x, int y, int item_height, int client_height, int top) const;
  // The top-left corner of item i, as ItemAt counts.
  void ItemOrigin(int i, int item_height, int client_height, int top, int* x, int* y) const;

  void SetNotify(std::function<void(int code)> notify) { notify_ = std::move(notify); }

 private:
  struct Item {
    std::string text;
    bool selected = false;
  };
  void select_only(int i);
  void select_range(int from, int to, bool keep_others);
  void notify(int code) {
    if (notify_) notify_(code);
  }
  void choose(int i, bool shift, bool ctrl);

  int mode_ = kMultiple;
  std::vector<Item> items_;
  int caret_ = 0;
  int anchor_ = 0;
  int columns_ = 0;
  int column_width_ = 0;
  std::function<void(int)> notify_;
};

}  // namespace markfix
