// The mark correction control's logic, as plain C++: the field's marks as
// list items whose selection is the marks' check state.
//
// The widget (CMarkEdit) owns one MarkEditLogic, paints its list model and
// turns clicks and keys into its calls; the logic loads the list from the
// borrowed MARK field, applies selection changes to the marks, walks the
// rejected marks with Enter and lays the control out.
//
// Steps: Load, SelectItem, ApplySelection, EnterNavigation, the List and
// Selected accessors, ImageCursor, ComputeLayout.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "OCX/MarkEdit/listmodel.h"
#include "OCX/RRLIB/RcgResult.h"

namespace markfix {

inline constexpr unsigned kReject = 1;
inline constexpr unsigned kLogErr = 2;

class MarkEditHost {
 public:
  virtual ~MarkEditHost() = default;
  // The borrowed MARK field; null when there is none.
  virtual CRRField* Field() = 0;
  virtual bool ListHasFocus() = 0;
  virtual void FireChange(short index) = 0;
  virtual void SelectNextField() = 0;
  virtual void SetImageCursor(const RECT& field, const RECT* mark) = 0;
  virtual void Redraw() = 0;
};

// Where the list and the control go in a rectangle R wide and B high.
struct Layout {
  int list_x = 0;
  int list_width = 0;
  int list_height = 0;
  int control_width = 0;  // the list plus the strip on its left
  int column_width = 0;   // 0: one column
};
// `border`: 4 for a 3-D border, 2 for a solid one, 0 without.
Layout ComputeLayout(int r, int b, int columns, int appearance, int border_style);

class MarkEditLogic {
 public:
  explicit MarkEditLogic(MarkEditHost* host);
  MarkEditLogic(const MarkEditLogic&) = delete;
  MarkEditLogic& operator=(const MarkEditLogic&) = delete;

  ListModel& List() { return list_; }

  // Loads the list from the field; false when a list operation failed or
  // there is no field.
  bool Load();
  bool SelectItem(int index, bool wanted, bool toggle, bool no_apply);
  // Applies the list's selection to mark `only` (-1: every mark); false
  // when nothing changed.
  bool ApplySelection(int only);
  void EnterNavigation();
  // Mark i becomes the caret item (multiple, extended) or the selected one.
  void CaretToMark(int i);
  // The first mark with REJECT; -1 when none.
  int FirstRejected();

  int ListCount() const { return list_count_; }
  int SelCount() const { return sel_count_; }
  unsigned StatusCache() const { return status_cache_; }
  // 0 BackColor, 1 RejectBackColor, 2 LogicalBackColor.
  int StatusColour() const;

  // The List, Selected accessors with their HRESULTs.
  int GetList(int index, std::string& out) const;
  int GetSelected(int index, short& value) const;
  int PutSelected(int index, short value, bool run_time);

  void ImageCursor();
  void ImageCursorNone();

 private:
  MarkEditHost* host_;
  ListModel list_;
  std::vector<std::string> mark_texts_;
  std::vector<int> selected_flags_;
  bool loaded_ = false;
  int list_count_ = 0;
  int sel_count_ = 0;
  unsigned status_cache_ = 0;
  bool apply_guard_ = false;
};

}  // namespace markfix
