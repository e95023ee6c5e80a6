// The list box as plain C++ (listmodel.h).
#include "OCX/MarkEdit/listmodel.h"

#include <algorithm>

namespace markfix {

int ListModel::AddString(std::string text) {
  // New items start unselected at the end, and the return value is their index.
  items_.push_back({std::move(text), false});
  return Count() - 1;
}

void ListModel::ResetContent() {
  items_.clear();
  // Caret and anchor go back to 0, while mode and columns are kept.
  caret_ = anchor_ = 0;
}

int ListModel::GetSel(int i) const {
  if (i < 0 || i >= Count()) return LB_ERR;
  return items_[static_cast<size_t>(i)].selected ? 1 : 0;
}

int ListModel::SetSel(bool select, int i) {
  // Works for multiple and extended lists only; an index of -1 sets every item.
  if (mode_ == kSingle) return LB_ERR;
  if (i == -1) {
    for (Item& it : items_) it.selected = select;
    return 0;
  }
  if (i < 0 || i >= Count()) return LB_ERR;
  items_[static_cast<size_t>(i)].selected = select;
  return 0;
}

int ListModel::SetCurSel(int i) {
  if (mode_ != kSingle) return LB_ERR;
  // Every item is cleared first, so -1 clears the selection but still answers LB_ERR.
  if (i < -1 || i >= Count()) return LB_ERR;
  for (Item& it : items_) it.selected = false;
  if (i == -1) return LB_ERR;
  items_[static_cast<size_t>(i)].selected = true;
  caret_ = i;
  return i;
}

int ListModel::GetCurSel() const {
  // Other modes answer the caret index.
  if (mode_ != kSingle) return Count() == 0 ? LB_ERR : caret_;
  for (int i = 0; i < Count(); ++i) {
    if (items_[static_cast<size_t>(i)].selected) return i;
  }
  return LB_ERR;
}

int ListModel::SetCaretIndex(int i) {
  if (i < 0 || i >= Count()) return LB_ERR;
  caret_ = i;
  return 0;
}

int ListModel::SelCount() const {
  return static_cast<int>(std::count_if(items_.begin(), items_.end(), [](const Item& it) { return it.selected; }));
}

void ListModel::select_only(int i) {
  for (int k = 0; k < Count(); ++k) items_[static_cast<size_t>(k)].selected = k == i;
}

// Selects lo..hi inclusive in either order; with keep_others false, every other item is cleared.
void ListModel::select_range(int from, int to, bool keep_others) {
  const int lo = std::min(from, to), hi = std::max(from, to);
  for (int k = 0; k < Count(); ++k) {
    Item& it = items_[static_cast<size_t>(k)];
    if (k >= lo && k <= hi) {
      it.selected = true;
    } else if (!keep_others) {
      it.selected = false;
    }
  }
}

void ListModel::choose(int i, bool shift, bool ctrl) {
  switch (mode_) {
    case kSingle:
      select_only(i);
      anchor_ = i;
      break;
    case kMultiple:
      items_[static_cast<size_t>(i)].selected = !items_[static_cast<size_t>(i)].selected;
      anchor_ = i;
      break;
    default:
      // Extended mode: Shift selects from the anchor, so an anchor of 2 and a Shift click on 5
      // selects items 2 to 5. Other items are kept only with Ctrl, and the anchor stays put.
      if (shift) {
        select_range(anchor_, i, ctrl);
      } else if (ctrl) {
        items_[static_cast<size_t>(i)].selected = !items_[static_cast<size_t>(i)].selected;
        anchor_ = i;
      } else {
        select_only(i);
        anchor_ = i;
      }
      break;
  }
  caret_ = i;
}

void ListModel::Click(int i, bool shift, bool ctrl) {
  if (i < 0 || i >= Count()) return;
  // The selection is copied first so that LBN_SELCHANGE goes out only when some item actually
  // changed.
  std::vector<bool> before;
  for (const Item& it : items_) before.push_back(it.selected);
  choose(i, shift, ctrl);
  bool changed = false;
  for (int k = 0; k < Count(); ++k) changed |= before[static_cast<size_t>(k)] != items_[static_cast<size_t>(k)].selected;
  if (changed) notify(LBN_SELCHANGE);
}

void ListModel::DoubleClick(int i) {
  if (i < 0 || i >= Count()) return;
  notify(LBN_DBLCLK);
}

void ListModel::KeyDown(Key key, bool shift, bool ctrl) {
  if (Count() == 0) return;
  int to = caret_;
  switch (key) {
    case Key::Up:
      to = std::max(0, caret_ - 1);
      break;
    case Key::Down:
      to = std::min(Count() - 1, caret_ + 1);
      break;
    case Key::Home:
      to = 0;
      break;
    case Key::End:
      to = Count() - 1;
      break;
    // Space toggles the caret item through a click, but only outside single mode.
    case Key::Space:
      if (mode_ != kSingle) Click(caret_, shift, ctrl);
      return;
  }
  // In multiple mode, or with Ctrl but no Shift in extended mode, the caret moves without
  // selecting.
  if (mode_ == kMultiple || (mode_ == kExtended && ctrl && !shift)) {
    caret_ = to;  // the caret moves alone
    return;
  }
  // Otherwise the move clicks the target, with Shift extending from the anchor; for example, caret
  // 3 with Down and Shift selects anchor..4.
  Click(to, shift, false);
  caret_ = to;
}

int ListModel::ItemAt(int x, int y, int item_height, int client_height, int top) const {
  if (item_height <= 0 || x < 0 || y < 0) return -1;
  int i;
  // Items run down each column first. With client height 100 and items 20 high there are 5 rows;
  // at column width 50, the point (120, 45) gives 2*5 + 2 = item 12.
  if (columns_ > 0) {
    const int rows = std::max(1, client_height / item_height);
    const int w = std::max(1, column_width_);
    i = (x / w + top) * rows + y / item_height;
  } else {
    i = top + y / item_height;
  }
  return i < Count() ? i : -1;
}

void ListModel::ItemOrigin(int i, int item_height, int client_height, int top, int* x, int* y) const {
  // The inverse of ItemAt: item 12 of the same layout starts at x = (12/5)*50 = 100 and y =
  // (12%5)*20 = 40.
  if (columns_ > 0) {
    const int rows = std::max(1, client_height / std::max(1, item_height));
    *x = (i / rows - top) * column_width_;
    *y = (i % rows) * item_height;
  } else {
    *x = 0;
    *y = (i - top) * item_height;
  }
}

}  // namespace markfix
