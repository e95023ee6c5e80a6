// The mark correction control's logic (markedit_logic.h).
#include "OCX/MarkEdit/markedit_logic.h"

#include <algorithm>

namespace markfix {

namespace {

constexpr int S_OK = 0;
constexpr int S_FALSE = 1;
constexpr int CTL_E_INVALIDPROPERTYARRAYINDEX = static_cast<int>(0x800A017Du);

// XY2's l, u, r, d become RECT left, top, right, bottom.
RECT rect_of(const XY2& r) { return RECT{r.l, r.u, r.r, r.d}; }

// Returns null for a missing field or an index past the tail, so callers may pass a caret of any
// value.
CRRMark* mark_at(CRRField* f, int i) {
  if (f == nullptr || i < 0 || i > f->GetMarks()->GetTail()) return nullptr;
  return f->GetMarks()->GetAt(i);
}

}  // namespace

// r and b are the right and bottom coordinates, so widths add 1; past 20 pixels the list starts at
// 10, leaving the strip. For example, r 99 with 4 columns, border style 1 and appearance 1 gives
// list_x 10 and width 90. The inner 86 is cut to 84, making width 88, columns of 21 and a control
// width of 98.
Layout ComputeLayout(int r, int b, int columns, int appearance, int border_style) {
  Layout out;
  out.list_width = r + 1;
  out.list_x = 0;
  if (r + 1 > 20) {
    out.list_x = 10;
    out.list_width = r - 9;
  }
  out.list_height = b + 1;
  if (columns > 0) {
    int border = border_style == 0 ? 0 : (appearance != 0 ? 4 : 2);
    border = std::min(border, out.list_width);
    int inner = out.list_width - border;
    if (inner >= columns) {
      inner -= inner % columns;
      out.list_width = border + inner;
    }
    // When the inner width is no greater than the column count, each column is 2 pixels.
    out.column_width = columns < inner ? inner / columns : 2;
  }
  out.control_width = out.list_width + out.list_x;
  return out;
}

MarkEditLogic::MarkEditLogic(MarkEditHost* host) : host_(host) {}

bool MarkEditLogic::Load() {
  // Everything is cleared before the field is fetched, so without a field the list is empty and
  // loaded_ is false.
  list_count_ = sel_count_ = 0;
  status_cache_ = 0;
  loaded_ = false;
  mark_texts_.clear();
  selected_flags_.clear();
  CRRField* f = host_->Field();
  list_.ResetContent();
  if (f == nullptr) return false;
  // One item is made per mark slot up to the tail; a missing mark stops the load with loaded_
  // false.
  const int marks = f->GetMarks()->GetTail() + 1;
  mark_texts_.assign(static_cast<size_t>(marks), std::string());
  selected_flags_.assign(static_cast<size_t>(marks), 0);
  int checked = 0;
  for (int i = 0; i < marks; ++i) {
    const CRRMark* m = mark_at(f, i);
    if (m == nullptr) return false;
    const String* s = m->GetMarkStr();
    mark_texts_[static_cast<size_t>(i)].assign(static_cast<const char*>(*s), s->GetLength());
    const bool on = (m->GetCheck() & 1) != 0;
    selected_flags_[static_cast<size_t>(i)] = on ? 1 : 0;
    checked += on;
    if (list_.AddString(mark_texts_[static_cast<size_t>(i)]) < 0) return false;
    // no_apply keeps the load from writing checks back to the marks it has just read.
    if (!SelectItem(i, on, false, true)) return false;
  }
  if (list_.Mode() != ListModel::kSingle) list_.SetCaretIndex(0);
  loaded_ = true;
  // The count comes from the field, and GetList and GetSelected also check indices against it.
  list_count_ = static_cast<int>(f->GetCount());
  sel_count_ = checked;
  // Kept to detect status changes in ApplySelection and to pick the colour.
  status_cache_ = f->GetStatus();
  return true;
}

bool MarkEditLogic::SelectItem(int index, bool wanted, bool toggle, bool no_apply) {
  const int current = list_.GetSel(index);
  if (current == LB_ERR) return false;
  // Nothing is done when the item already has the wanted state.
  if (!toggle && (current == 1) == wanted) return true;
  const bool now = toggle ? current == 0 : wanted;
  if (list_.Mode() != ListModel::kSingle) {
    if (list_.SetSel(now, index) == LB_ERR) return false;
  } else if (now && list_.SetCurSel(index) == LB_ERR) {
    return false;
  }
  // Single mode can clear another item, so every mark is applied; otherwise only this one is.
  if (!no_apply) ApplySelection(list_.Mode() == ListModel::kSingle ? -1 : index);
  return true;
}

bool MarkEditLogic::ApplySelection(int only) {
  // A re-entrant call, such as a notify during applying, returns at once; Release clears the flag
  // on every exit.
  if (apply_guard_) return true;
  apply_guard_ = true;
  struct Release {
    bool& flag;
    ~Release() { flag = false; }
  } release{apply_guard_};
  CRRField* f = host_->Field();
  if (f == nullptr) return false;
  const int first = only < 0 ? 0 : only;
  // A negative only means every item.
  const int last = only < 0 ? list_.Count() - 1 : only;
  bool any = false;
  for (int i = first; i <= last; ++i) {
    CRRMark* m = mark_at(f, i);
    if (m == nullptr || static_cast<size_t>(i) >= selected_flags_.size()) continue;
    const bool selected = list_.GetSel(i) == 1;
    const bool checked = (m->GetCheck() & 1) != 0;
    if (selected == checked) continue;
    // Bit 0 of the check is set or cleared while the other bits are kept, and the mark's status is
    // reset.
    m->PutCheck(static_cast<unsigned char>(selected ? (m->GetCheck() | 1) : (m->GetCheck() & ~1)));
    m->PutStatus(0);
    selected_flags_[static_cast<size_t>(i)] = selected ? 1 : 0;
    sel_count_ += selected ? 1 : -1;
    any = true;
    // A rejected field takes its status from its marks again.
    if (f->GetStatus() == kReject) f->PutStatus(f->GetMarksStatus());
    host_->FireChange(static_cast<short>(i));
  }
  if (!any) return false;
  // Redraws only when the field's status, and so the colour, changed.
  if (f->GetStatus() != status_cache_) {
    status_cache_ = f->GetStatus();
    host_->Redraw();
  }
  if (host_->ListHasFocus()) ImageCursor();
  return true;
}

void MarkEditLogic::CaretToMark(int i) {
  if (list_.Mode() == ListModel::kSingle) {
    list_.SetCurSel(i);
  } else {
    list_.SetCaretIndex(i);
  }
}

int MarkEditLogic::FirstRejected() {
  CRRField* f = host_->Field();
  if (f == nullptr) return -1;
  for (int i = 0; i <= f->GetMarks()->GetTail(); ++i) {
    const CRRMark* m = mark_at(f, i);
    if (m != nullptr && (m->GetStatus() & kReject) != 0) return i;
  }
  return -1;
}

void MarkEditLogic::EnterNavigation() {
  CRRField* f = host_->Field();
  if (f == nullptr) return;
  // Only a rejected or logically failed field searches for a rejected mark after the caret.
  // Otherwise, or when none follows, the host selects the next field.
  if ((status_cache_ & (kReject | kLogErr)) != 0) {
    const int k = list_.GetCaretIndex();
    const int last = f->GetMarks()->GetTail();
    for (int j = k + 1; j <= last; ++j) {
      const CRRMark* m = mark_at(f, j);
      if (m != nullptr && (m->GetStatus() & kReject) != 0) {
        CaretToMark(j);
        ImageCursor();
        host_->Redraw();
        return;
      }
    }
  }
  host_->SelectNextField();
}

int MarkEditLogic::StatusColour() const {
  // A logical error outranks a rejection.
  if ((status_cache_ & kLogErr) != 0) return 2;
  if ((status_cache_ & kReject) != 0) return 1;
  return 0;
}

int MarkEditLogic::GetList(int index, std::string& out) const {
  out.clear();
  if (!loaded_ || index < 0 || index >= list_count_ || static_cast<size_t>(index) >= mark_texts_.size()) {
    return S_FALSE;
  }
  out = mark_texts_[static_cast<size_t>(index)];
  return S_OK;
}

int MarkEditLogic::GetSelected(int index, short& value) const {
  value = 0;
  // The index is checked before loaded_, so a bad index answers the error even before a load.
  if (index < 0 || index >= list_count_ || static_cast<size_t>(index) >= selected_flags_.size()) {
    return CTL_E_INVALIDPROPERTYARRAYINDEX;
  }
  if (!loaded_) return S_FALSE;
  value = static_cast<short>(selected_flags_[static_cast<size_t>(index)]);
  return S_OK;
}

int MarkEditLogic::PutSelected(int index, short value, bool run_time) {
  if (index < 0 || index >= list_count_ || static_cast<size_t>(index) >= selected_flags_.size()) {
    return CTL_E_INVALIDPROPERTYARRAYINDEX;
  }
  if (!loaded_) return S_FALSE;
  // At design time a valid put is accepted but changes nothing.
  if (!run_time) return S_OK;
  const bool ok = SelectItem(index, value != 0, false, false);
  // Outside single mode, the caret returns to item 0 after each put.
  if (list_.Mode() != ListModel::kSingle) list_.SetCaretIndex(0);
  return ok ? S_OK : S_FALSE;
}

void MarkEditLogic::ImageCursor() {
  CRRField* f = host_->Field();
  if (f == nullptr) return;
  XY2 fx;
  f->GetXy2(&fx);
  // Uses the caret's mark, or the field alone when the list is empty or the caret has no mark.
  const CRRMark* m = list_.Count() > 0 ? mark_at(f, list_.GetCaretIndex()) : nullptr;
  if (m == nullptr) {
    host_->SetImageCursor(rect_of(fx), nullptr);
    return;
  }
  XY2 mx;
  m->GetXy2(&mx);
  const RECT r = rect_of(mx);
  host_->SetImageCursor(rect_of(fx), &r);
}

void MarkEditLogic::ImageCursorNone() {
  CRRField* f = host_->Field();
  if (f == nullptr) return;
  XY2 fx;
  f->GetXy2(&fx);
  host_->SetImageCursor(rect_of(fx), nullptr);
}

}  // namespace markfix
