// The character correction control's logic (charedit_logic.h).
#include "OCX/CharEdit/charedit_logic.h"

#include <algorithm>

#include "OCX/CharEdit/fieldtext.h"
#include "platform/text.h"

namespace charfix {

// Turns each edit of the text-box model into one edit of the borrowed RECOG field. OnChange runs
// on every model change and calls Commit. Commit compares the new text with the last committed
// text (text_buffer_) and the selection recorded before the change, then issues one ChangeString.
// Input handlers record that selection before they alter the model. Programmatic sets turn
// commit_enabled_ off, so the next Commit only records a new baseline. Display queries read the
// committed text, whose characters are kept two bytes wide.
int& overwrite_mode() {
  static int mode = 1;
  return mode;
}

namespace {

// Copies GetLength bytes instead of stopping at a NUL, and gives an empty string when there is no
// field.
std::string field_text(CRRField* f) {
  if (f == nullptr) return {};
  String s;
  f->GetText(&s);
  return std::string(static_cast<const char*>(s), s.GetLength());
}

// Maps the XY2 edges l, u, r, d onto RECT left, top, right, bottom.
RECT rect_of(const XY2& r) { return RECT{r.l, r.u, r.r, r.d}; }

// Returns null for a missing field or an out-of-range index, so callers need only a null check.
CRRChar* char_at(CRRField* f, int i) {
  if (f == nullptr || i < 0 || i >= f->GetCount()) return nullptr;
  return f->GetChars()->GetAt(i);
}

}  // namespace

CharEditLogic::CharEditLogic(CharEditHost* host) : host_(host) {
  // Every change of the edit model, whether typed or set here, comes back through OnChange.
  edit_.SetChangeHook([this] { OnChange(); });
}

void CharEditLogic::refresh_selection() { edit_.GetSel(&cur_start_, &cur_end_); }

// --- text reload and commit -------------------------------------------------
void CharEditLogic::Reload() {
  CRRField* f = host_->Field();
  if (f == nullptr) {
    edit_.SetText("");
    return;
  }
  const std::string text = field_text(f);
  int s, e;
  edit_.GetSel(&s, &e);
  text_buffer_ = text;
  text_length_ = static_cast<int>(text.size());
  edit_.SetText(text);
  // Keeps the caret at the old selection end, clamped to the new length. For example, an end of 12
  // over a new 8-byte text puts the caret at 8.
  const int at = std::min(e, text_length_);
  edit_.SetSel(at, at);
  host_->Redraw();
}

void CharEditLogic::SetFieldText(bool fire_change) {
  // With commits disabled, the Commit below edits nothing in the field. It records the field's
  // text as the new baseline and fires Change only if asked.
  commit_enabled_ = false;
  edit_.SetText(field_text(host_->Field()));
  Commit(fire_change);
}

void CharEditLogic::OnChange() {
  // The change is measured from the selection it was made over. A selection
  // noted at the last key-down is stale when the caret moved since without
  // one (a click, a candidate, undo, Enter, a refused change put back), and
  // a change then would be committed at the wrong character.
  edit_.SelBeforeChange(&prev_start_, &prev_end_);
  if (commit_enabled_ && !Commit(true)) {
    // Without a field, nothing can be put back. Otherwise the field's text replaces the refused
    // edit, and the caret stays where it was.
    if (host_->Field() == nullptr) return;
    // The field refused the change: the screen shows the field again.
    int s, e;
    edit_.GetSel(&s, &e);
    SetFieldText(false);
    edit_.SetSel(s, e);
    ImageCursor();
  }
  refresh_selection();
  // A one-byte character in the committed text: show the field's own
  // (widened) text instead.
  const CFieldText ft(text_buffer_);
  // Each character should be two bytes. For example, text "ＡB" is 3 bytes for 2 characters, and 4
  // ≠ 3, so the field's text is reloaded.
  if (ft.GetCount() * 2 != text_length_) SetFieldText(false);
  host_->Redraw();
}

bool CharEditLogic::Commit(bool fire_change) {
  if (skip_next_change_) {
    skip_next_change_ = false;
    return true;
  }
  // The pre-change selection is ordered. c is the character index that CFieldText gives for its
  // start byte in the committed text.
  const int p = std::min(prev_start_, prev_end_);
  const int q = std::max(prev_start_, prev_end_);
  const std::string now = edit_.Text();
  const int n = static_cast<int>(now.size());
  int s, e;
  edit_.GetSel(&s, &e);

  bool ok = true;
  if (!commit_enabled_) {
    if (fire_change) host_->FireChange();
  } else if (CRRField* f = host_->Field(); f == nullptr) {
    ok = false;
  } else {
    const int L = text_length_;
    const CFieldText prev(text_buffer_);
    const int c = prev.GetIndex(p);
    // The bytes [from, from + count) of the new text, or failure when they
    // are not there.
    auto bytes = [&](int from, int count, std::string& out) {
      if (from < 0 || count <= 0 || from + count > n) return false;
      out.assign(now, static_cast<size_t>(from), static_cast<size_t>(count));
      return true;
    };
    long r = -1;
    std::string inserted;
    if (p == q) {
      // Caret only, text longer: the n − L new bytes at p are inserted before character c.
      if (n > L) {
        if (bytes(p, n - L, inserted)) r = f->ChangeString(c, 0, inserted.c_str());
      } else if (n < L) {
        // Caret only, text shorter: one character goes. If the caret moved left (Backspace), it is
        // the one before c. For example, with p = 4 and s = 2, character 1 is removed; with
        // Delete, s stays at 4 and character 2 is removed.
        r = f->ChangeString(s < p ? c - 1 : c, 1, nullptr);
      } else if (bytes(p, s - p, inserted)) {
        r = f->ChangeString(c, prev.GetIndex(s) - c, inserted.c_str());
      }
    } else {
      // k counts the characters that were selected.
      const int k = prev.GetIndex(q) - c;
      // The text shrank by exactly the selection, so this is a pure deletion. Otherwise the q − p
      // + n − L bytes at p replace the selection. For example, with p = 4 and q = 6 and a two-byte
      // character typed over it, L = n, 2 bytes are taken and k = 1.
      if (L - n == q - p) {
        r = f->ChangeString(c, k, nullptr);
      } else if (bytes(p, q - p + n - L, inserted)) {
        r = f->ChangeString(c, k, inserted.c_str());
      }
    }
    ok = r == 0;
    if (ok && fire_change) host_->FireChange();
  }
  // Whatever the outcome, the new text and selection become the baseline for the next change, and
  // commits are enabled again.
  text_buffer_ = now;
  text_length_ = n;
  prev_start_ = cur_start_ = s;
  prev_end_ = cur_end_ = e;
  commit_enabled_ = true;
  if (host_->EditHasFocus()) ImageCursor();
  return ok;
}

// --- input ------------------------------------------------------------------
void CharEditLogic::KeyDown(int vk, int shift) {
  // The KeyDown event fires before any handling, even for keys ignored below.
  host_->FireKeyDown(static_cast<short>(vk), static_cast<short>(shift));
  refresh_selection();
  // Records the selection before the key acts, so a change the key causes is measured from it.
  prev_start_ = cur_start_;
  prev_end_ = cur_end_;
  // Bit 1 of shift extends the selection for the movement keys.
  const bool extend = (shift & 1) != 0;
  auto move = [&](EditModel::Key key) {
    edit_.KeyDown(key, extend);
    refresh_selection();
    host_->Redraw();
    ImageCursor();
  };
  switch (vk) {
    case VK_TAB:
      return;
    case VK_END:
      return move(EditModel::Key::End);
    case VK_HOME:
      return move(EditModel::Key::Home);
    case VK_LEFT:
      return move(EditModel::Key::Left);
    case VK_UP:
      return move(EditModel::Key::Up);
    case VK_RIGHT:
      return move(EditModel::Key::Right);
    case VK_DOWN:
      return move(EditModel::Key::Down);
    case VK_INSERT:
      // The mode is a single process-wide static, so the toggle reaches every CharEditLogic at
      // once.
      overwrite_mode() ^= 1;
      host_->Redraw();
      return;
    case VK_DELETE:
      // With Ctrl held it acts as plain Delete.
      edit_.KeyDown(EditModel::Key::Delete, false);
      return;
    default:
      return;
  }
}

void CharEditLogic::KeyUp(int /*vk*/, int /*shift*/) {
  // The caret may have been moved by the key release, so the selection is re-read before
  // redrawing.
  refresh_selection();
  host_->Redraw();
}

namespace {

// A two-byte code that code page 932 holds: anything else would enter the
// edit box as bytes the field's text cannot take, and the two would part.
bool two_byte_character(unsigned code) {
  // The code must fit 16 bits, have a Shift-JIS lead and trail byte, and convert to UTF-16.
  const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  std::u16string wide;
  return code <= 0xFFFF && plat::sjis_lead(static_cast<uint8_t>(code >> 8)) &&
         plat::sjis_trail(static_cast<uint8_t>(code & 0xFF)) && plat::sjis_to_utf16(std::string_view(bytes, 2), wide);
}

}  // namespace

void CharEditLogic::Char(unsigned c) {
  // 127 (Ctrl+Backspace) is dropped. A locked field takes no character.
  if (c == 127 || !host_->EditAllowed()) return;
  // A Shift-JIS lead byte skips the KeyPress event. Any other code goes to the event first, and
  // the value the receiver leaves is used.
  if (!plat::sjis_lead(static_cast<uint8_t>(c))) {
    short k = static_cast<short>(c);
    host_->FireKeyPress(k);
    c = static_cast<unsigned>(k) & 0xFFFF;
  }
  if (c == 9 || c == 10) return;
  if (c == 13) {
    // Enter clears the library's last-focus marker before moving to the next rejected character or
    // field.
    host_->ClearLastFocus();
    EnterNavigation();
    return;
  }
  if (c == 26) {
    CRRField* f = host_->Field();
    if (f == nullptr || !f->CanIUndo()) return;
    int position = 0, length = 0;
    // Undo reports the character position it changed. After reload, the caret is put at that
    // character's byte offset.
    f->Undo(&position, &length);
    SetFieldText(true);
    const CFieldText ft(edit_.Text());
    const int at = ft.GetOffset(position);
    edit_.SetSel(at, at);
    refresh_selection();
    ImageCursor();
    return;
  }
  if (c > 0xFF) {
    // A sink turned the character into a two-byte code.
    if (two_byte_character(c)) type_code(c, false);
    return;
  }
  // A one-byte character with a two-byte equivalent is entered in its wide form, keeping the text
  // two bytes per character.
  const unsigned wide = plat::mbbtombc(c);
  if (wide != c) {
    type_code(wide, false);
    return;
  }
  // What the edit box itself does with the character.
  switch (c) {
    case 8:
      edit_.KeyDown(EditModel::Key::Backspace, false);
      return;
    case 3:
      host_->SetClipboardText(edit_.Selected());
      return;
    case 24:
      // The clipboard is filled only when the box is editable. Cut is called either way.
      if (!edit_.ReadOnly()) host_->SetClipboardText(edit_.Selected());
      edit_.Cut();
      return;
    case 22:
      edit_.Paste(host_->ClipboardText());
      return;
    default:
      if (c >= 0x20) edit_.TypeByte(static_cast<char>(c));
      return;
  }
}

void CharEditLogic::ImeChar(unsigned code) {
  // A locked field takes nothing from the input method either: the
  // replacement below would bypass the read-only edit box.
  if (!host_->EditAllowed()) return;
  // One-byte codes are widened before the KeyPress event sees them.
  if ((code & 0xFF00) == 0) code = plat::mbbtombc(code);
  short k = static_cast<short>(code);
  host_->FireKeyPress(k);
  code = static_cast<unsigned>(k) & 0xFFFF;
  // A code whose high byte is a lead byte goes in as one two-byte character. Codes 0x20 to 0xFF
  // are typed as a single byte, which OnChange later replaces with the field's text.
  if (plat::sjis_lead(static_cast<uint8_t>(code >> 8))) {
    if (two_byte_character(code)) type_code(code, true);
  } else if (code >= 0x20 && code <= 0xFF) {
    edit_.TypeByte(static_cast<char>(code));
  }
}

void CharEditLogic::type_code(unsigned code, bool ime) {
  refresh_selection();
  if (ime) {
    // No KeyDown came before input-method text, so its pre-change selection is recorded here.
    prev_start_ = cur_start_;
    prev_end_ = cur_end_;
  }
  const int len = static_cast<int>(edit_.Text().size());
  // In overwrite mode, with the caret before a character, that character is selected. For example,
  // caret 4 over a two-byte character gives selection 4 to 6, and Commit sees a one-character
  // replacement.
  if (overwrite_mode() == 1 && cur_start_ == cur_end_ && cur_end_ < len) {
    // The character under the caret is replaced: the one change that
    // follows commits as the replacement of one character.
    const CFieldText ft(text_buffer_);
    const int next = ft.GetOffset(ft.GetIndex(cur_start_) + 1);
    if (next > cur_start_) edit_.SetSel(cur_start_, next);
  }
  const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  edit_.ReplaceSel(std::string_view(bytes, 2));
}

void CharEditLogic::Click(int offset, bool shift) {
  if (shift) {
    // With Shift, the selection runs from the existing anchor to the click.
    edit_.SetSel(edit_.Anchor(), offset);
  } else {
    edit_.SetSel(offset, offset);
  }
  refresh_selection();
  host_->Redraw();
  ImageCursor();
}

// --- navigation and candidates ---------------------------------------------
void CharEditLogic::EnterNavigation() {
  CRRField* f = host_->Field();
  if (f == nullptr) return;
  // A field with neither the REJECT nor the LOGERR bit needs no stepping through characters, so
  // focus moves straight to the next field.
  if ((f->GetStatus() & (kReject | kLogErr)) == 0) {
    host_->SelectNextField();
    return;
  }
  refresh_selection();
  const CFieldText ft(text_buffer_);
  const int i = ft.GetIndex(cur_start_);
  const int last = static_cast<int>(f->GetCount()) - 1;
  // A caret at or past the last character has nothing after it, so focus moves to the next field.
  if (i == last + 1 || i == last) {
    host_->SelectNextField();
    return;
  }
  // The caret goes to the next rejected character after the caret. For example, with 5 characters,
  // caret at character 2 and character 3 rejected, the caret goes to byte 6. If none is rejected,
  // focus moves on.
  for (int j = i + 1; j <= last; ++j) {
    const CRRChar* ch = char_at(f, j);
    if (ch != nullptr && (ch->GetStatus() & kReject) != 0) {
      const int at = ft.GetOffset(j);
      edit_.SetSel(at, at);
      refresh_selection();
      host_->Redraw();
      ImageCursor();
      return;
    }
  }
  host_->SelectNextField();
}

std::vector<unsigned> CharEditLogic::CandidateMenu() {
  if (!host_->CandidateOn() || !host_->EditAllowed()) return {};
  CRRField* f = host_->Field();
  if (f == nullptr) return {};
  refresh_selection();
  host_->Redraw();
  ImageCursor();
  // Reads the field's current text, not the committed copy, to find the character at the caret.
  const CFieldText ft(field_text(f));
  const int index = ft.GetIndex(cur_start_);
  const CRRChar* ch = index < ft.GetCount() ? char_at(f, index) : nullptr;
  if (ch == nullptr) return {};
  const int count = ch->GetCandCount();
  // No menu for a character without candidates, or whose only candidate is 0x8140.
  if (count <= 0 || (count == 1 && ch->GetCandAt(0) == 0x8140)) return {};
  std::vector<unsigned> codes;
  for (int i = 0; i < std::min(count, 10); ++i) codes.push_back(ch->GetCandAt(i));
  // The index is remembered so ApplyCandidate edits the same character after the menu closes.
  candidate_index_ = index;
  const int at = ft.GetOffset(index);
  edit_.SetSel(at, at);
  refresh_selection();
  return codes;
}

void CharEditLogic::ApplyCandidate(int k) {
  CRRField* f = host_->Field();
  if (f == nullptr || f->ChangeCandidate(candidate_index_, static_cast<char>(k)) != 0) return;
  SetFieldText(true);
  const CFieldText ft(edit_.Text());
  // The caret goes after the changed character. For example, index 3 gives byte offset 8.
  const int at = ft.GetOffset(candidate_index_ + 1);
  edit_.SetSel(at, at);
  refresh_selection();
  ImageCursor();
}

void CharEditLogic::CaretToFirstRejected() {
  CRRField* f = host_->Field();
  if (f == nullptr) return;
  for (int j = 0; j < f->GetCount(); ++j) {
    const CRRChar* ch = char_at(f, j);
    if (ch != nullptr && (ch->GetStatus() & kReject) != 0) {
      CaretBeforeChar(j);
      return;
    }
  }
}

void CharEditLogic::CaretBeforeChar(int index) {
  const CFieldText ft(edit_.Text());
  const int at = ft.GetOffset(index);
  edit_.SetSel(at, at);
  refresh_selection();
}

// --- display ----------------------------------------------------------------
int CharEditLogic::CaretWidth(int average) const {
  int s, e;
  edit_.GetSel(&s, &e);
  // For example, with average 7: 14 before a two-byte character, 7 at the end or before a one-byte
  // character, and 2 in insertion mode.
  if (overwrite_mode() == 0 || s != e) return 2;
  if (static_cast<size_t>(s) < text_buffer_.size() && plat::sjis_lead(static_cast<uint8_t>(text_buffer_[static_cast<size_t>(s)]))) {
    return average * 2;
  }
  return average;
}

bool CharEditLogic::LogicalError() const {
  CRRField* f = host_->Field();
  return f != nullptr && (f->GetStatus() & kLogErr) != 0;
}

std::vector<CharEditLogic::Rejected> CharEditLogic::RejectedToDraw() const {
  std::vector<Rejected> out;
  CRRField* f = host_->Field();
  // An edit text whose length differs from the committed length has not been measured against the
  // field, so nothing is drawn in the reject colour.
  if (static_cast<int>(edit_.Text().size()) != text_length_ || f == nullptr) return out;
  if ((f->GetStatus() & (kReject | kLogErr)) == 0) return out;
  int s, e;
  edit_.GetSel(&s, &e);
  for (int i = 0; i < f->GetCount(); ++i) {
    const CRRChar* ch = char_at(f, i);
    if (ch == nullptr || (ch->GetStatus() & kReject) == 0) continue;
    // The offset assumes two bytes per character, which OnChange keeps. For example, character 3
    // is at byte 6.
    const int at = 2 * i;
    // Rejected characters inside the selection are skipped. For example, a selection of 4 to 8
    // skips offsets 4 and 6.
    if (at >= s && at < e) continue;
    // The character is drawn as its first candidate code.
    out.push_back({at, ch->GetCandAt(0)});
  }
  return out;
}

void CharEditLogic::ImageCursor() {
  CRRField* f = host_->Field();
  if (f == nullptr) return;
  XY2 fx;
  f->GetXy2(&fx);
  const RECT field = rect_of(fx);
  const CFieldText ft(text_buffer_);
  // Uses the caret recorded at the last refresh or commit. A caret past the last character yields
  // the field rectangle alone.
  const int index = ft.GetIndex(cur_start_);
  const CRRChar* ch = index < ft.GetCount() ? char_at(f, index) : nullptr;
  if (ch == nullptr) {
    host_->SetImageCursor(field, nullptr);
    return;
  }
  XY2 cx;
  ch->GetXy2(&cx);
  const RECT r = rect_of(cx);
  host_->SetImageCursor(field, &r);
}

// Shows the field's rectangle on the views with no character marked.
void CharEditLogic::ImageCursorNone() {
  CRRField* f = host_->Field();
  if (f == nullptr) return;
  XY2 fx;
  f->GetXy2(&fx);
  host_->SetImageCursor(rect_of(fx), nullptr);
}

}  // namespace charfix
