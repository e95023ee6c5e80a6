// The edit box as plain C++ (editmodel.h).
#include "OCX/CharEdit/editmodel.h"

#include <algorithm>
#include <cstdlib>

#include "OCX/CharEdit/fieldtext.h"

namespace charfix {

void EditModel::SetText(std::string_view text) {
  text_.assign(text);
  // Both ends go back to 0 so the selection can never point past a shorter text; the change hook
  // is not called.
  anchor_ = caret_ = 0;
}

void EditModel::GetSel(int* start, int* end) const {
  *start = std::min(anchor_, caret_);
  *end = std::max(anchor_, caret_);
}

// The walk starts at 0 because one byte alone does not show whether it begins a character. With a
// two-byte character at 0 followed by "A", offset 1 gives 0 and offset 2 gives 2.
int EditModel::Snap(int offset) const {
  const int len = static_cast<int>(text_.size());
  if (offset < 0) return 0;
  if (offset >= len) return len;
  int i = 0;
  while (i < len) {
    const int next = i + (CFieldText::IsDoubleAt(text_, static_cast<size_t>(i)) ? 2 : 1);
    if (next > offset) return i;
    i = next;
  }
  return len;
}

// Returns the start of the last character that begins before `offset`. With the same text, offset
// 3 gives 2, offset 2 gives 0, and 0 or a negative offset gives 0.
int EditModel::PrevBoundary(int offset) const {
  int prev = 0;
  for (int i = 0; i < static_cast<int>(text_.size()) && i < offset;) {
    prev = i;
    i += CFieldText::IsDoubleAt(text_, static_cast<size_t>(i)) ? 2 : 1;
  }
  return std::min(prev, std::max(offset, 0));
}

int EditModel::NextBoundary(int offset) const {
  const int len = static_cast<int>(text_.size());
  // Snapping first means an offset inside a character steps to the next character's start, not to
  // that character's second byte.
  const int at = Snap(offset);
  if (at >= len) return len;
  return at + (CFieldText::IsDoubleAt(text_, static_cast<size_t>(at)) ? 2 : 1);
}

void EditModel::SetSel(int start, int end) {
  const int len = static_cast<int>(text_.size());
  // With start -1 the selection collapses onto the caret, and `end` is ignored.
  if (start == -1) {
    anchor_ = caret_;
    return;
  }
  if (end < 0 || end > len) end = len;
  // A start that is out of range is not checked above; Snap clamps it to 0..len.
  anchor_ = Snap(start);
  caret_ = Snap(end);
}

// Callers pass ordered boundaries. The selection is recorded before the edit, so SelBeforeChange
// inside the hook gives the range that was edited. Replacing an empty range with nothing is not
// reported.
void EditModel::replace(int start, int end, std::string_view bytes) {
  const bool changed = end > start || !bytes.empty();
  GetSel(&before_start_, &before_end_);
  // Built by appending: GCC 12 at -O3 warns falsely (overlap) on replace().
  std::string out;
  out.reserve(text_.size() + bytes.size());
  out.append(text_, 0, static_cast<size_t>(start));
  out.append(bytes);
  out.append(text_, static_cast<size_t>(end), std::string::npos);
  text_ = std::move(out);
  anchor_ = caret_ = start + static_cast<int>(bytes.size());
  if (changed && on_change_) on_change_();
}

void EditModel::ReplaceSel(std::string_view bytes) {
  int s, e;
  GetSel(&s, &e);
  replace(s, e, bytes);
}

bool EditModel::KeyDown(Key key, bool shift) {
  int s, e;
  GetSel(&s, &e);
  const int len = static_cast<int>(text_.size());
  // Moving never changes the text, so this returns false. Without Shift the anchor follows the
  // caret, which collapses the selection.
  auto move = [&](int to) {
    if (!shift) anchor_ = to;
    caret_ = to;
    return false;
  };
  switch (key) {
    case Key::Left:
      // When there is a selection and no Shift, Left stops at the selection's start and does not
      // move a further character.
      if (!shift && s != e) return move(s);
      return move(PrevBoundary(caret_));
    case Key::Right:
      if (!shift && s != e) return move(e);
      return move(NextBoundary(caret_));
    case Key::Up:
    case Key::Home:
      return move(0);
    case Key::Down:
    case Key::End:
      return move(len);
    case Key::Delete:
      if (read_only_) return false;
      if (s != e) {
        replace(s, e, {});
        return true;
      }
      // Delete at the end of the text changes nothing, so the hook is not called and the result is
      // false.
      if (caret_ >= len) return false;
      replace(caret_, NextBoundary(caret_), {});
      return true;
    case Key::Backspace:
      if (read_only_) return false;
      if (s != e) {
        replace(s, e, {});
        return true;
      }
      if (caret_ <= 0) return false;
      replace(PrevBoundary(caret_), caret_, {});
      return true;
  }
  return false;
}

bool EditModel::TypeByte(char c) {
  if (read_only_) return false;
  ReplaceSel(std::string_view(&c, 1));
  return true;
}

bool EditModel::Paste(std::string_view bytes) {
  if (read_only_) return false;
  int s, e;
  GetSel(&s, &e);
  // An empty paste over an empty selection is refused. Over a selection, empty bytes delete it.
  if (s == e && bytes.empty()) return false;
  replace(s, e, bytes);
  return true;
}

std::string EditModel::Selected() const {
  int s, e;
  GetSel(&s, &e);
  return text_.substr(static_cast<size_t>(s), static_cast<size_t>(e - s));
}

bool EditModel::Cut() {
  int s, e;
  GetSel(&s, &e);
  if (read_only_ || s == e) return false;
  replace(s, e, {});
  return true;
}

int EditModel::PosFromChar(int offset, const EditMetrics& m) const {
  const int at = std::clamp(offset, 0, static_cast<int>(text_.size()));
  const int total = m.width ? m.width(text_) : 0;
  int x0 = m.left;
  // Right alignment puts the text's end at the area's right edge. Centre splits the spare width:
  // left 4, area 100 and total 40 give x0 = 34.
  if (m.alignment == 1) x0 = m.left + m.area_width - total;
  if (m.alignment == 2) x0 = m.left + (m.area_width - total) / 2;
  return x0 + (m.width ? m.width(std::string_view(text_).substr(0, static_cast<size_t>(at))) : 0);
}

int EditModel::CharFromPos(int x, const EditMetrics& m) const {
  int best = 0;
  int best_d = -1;
  // Every boundary is tried, the text's end included. The strict `<` keeps the earlier boundary
  // when two are equally near.
  for (int i = 0;;) {
    const int d = std::abs(PosFromChar(i, m) - x);
    if (best_d < 0 || d < best_d) {
      best = i;
      best_d = d;
    }
    if (i >= static_cast<int>(text_.size())) break;
    i = NextBoundary(i);
  }
  return best;
}

}  // namespace charfix
