// The character correction control's logic, as plain C++: what the
// control does with its edit box and the borrowed field, without a window.
//
// The widget (CCharEdit) owns one CharEditLogic, paints its edit model and
// turns key presses, characters, input-method commits, clicks and menu
// choices into its calls; the logic turns each change of the edit text into
// one edit of the field (CRRField::ChangeString, ChangeCandidate, Undo) and
// asks its host for what lies outside: the field, the events, the siblings.
//
// Steps, in the order they run:
//   Reload            the field's text into the edit box
//   SetFieldText      the programmatic set (undo, candidates, failures)
//   OnChange          the edit box's change notification
//   Commit            one change of the edit text as one field edit
//   KeyDown / Char / ImeChar / TypeCode   input
//   EnterNavigation   Enter: next rejected character, then next field
//   CandidateMenu / ApplyCandidate
//   CaretWidth, RejectedToDraw, ImageCursor   what the display needs
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "OCX/CharEdit/editmodel.h"
#include "OCX/RRLIB/RcgResult.h"

namespace charfix {

// Win32 virtual-key codes the control handles.
inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_END = 0x23;
inline constexpr int VK_HOME = 0x24;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_INSERT = 0x2D;
inline constexpr int VK_DELETE = 0x2E;

// Field status bits.
inline constexpr unsigned kReject = 1;
inline constexpr unsigned kLogErr = 2;

// The library's overwrite mode: 1 at load (typing replaces the character
// under the caret), 0 insertion; Insert in any control toggles it.
int& overwrite_mode();

class CharEditHost {
 public:
  virtual ~CharEditHost() = default;
  // The borrowed RECOG field; null when there is none.
  virtual CRRField* Field() = 0;
  virtual bool EditHasFocus() = 0;
  virtual bool EditAllowed() = 0;  // the Locked property: false refuses changes
  virtual bool CandidateOn() = 0; // the Candidate property
  // Enter clears the library's last-focus marker.
  virtual void ClearLastFocus() = 0;
  // Events.
  virtual void FireKeyDown(short key, short shift) = 0;
  virtual void FireKeyPress(short& key) = 0;
  virtual void FireChange() = 0;
  // The siblings: SelectNextField(3, FieldName) on the RRMan; the image
  // cursor (`ch` null: no character) on the views.
  virtual void SelectNextField() = 0;
  virtual void SetImageCursor(const RECT& field, const RECT* ch) = 0;
  // The clipboard as Shift-JIS.
  virtual std::string ClipboardText() = 0;
  virtual void SetClipboardText(const std::string& text) = 0;
  // A redraw of the edit box.
  virtual void Redraw() = 0;
};

class CharEditLogic {
 public:
  explicit CharEditLogic(CharEditHost* host);
  CharEditLogic(const CharEditLogic&) = delete;
  CharEditLogic& operator=(const CharEditLogic&) = delete;

  EditModel& Edit() { return edit_; }
  const EditModel& Edit() const { return edit_; }
  const std::string& TextBuffer() const { return text_buffer_; }

  void Reload();
  void SetFieldText(bool fire_change);
  void OnChange();
  bool Commit(bool fire_change);

  // A key went down or up (`shift`: 1 Shift, 2 Ctrl, 4 Alt).
  void KeyDown(int vk, int shift);
  void KeyUp(int vk, int shift);
  // A character (WM_CHAR): one byte, or 8 Backspace, 127 Ctrl+Backspace,
  // 13 Enter, 26 Ctrl+Z, 22 Ctrl+V, 24 Ctrl+X, 3 Ctrl+C.
  void Char(unsigned c);
  // A character from the input method: a one-byte code (high byte 0) or a
  // two-byte code, first byte high.
  void ImeChar(unsigned code);
  // A left click at byte offset `offset` (release: Click is the host's).
  void Click(int offset, bool shift);

  void EnterNavigation();
  // The candidates the menu offers for the character at the caret (at most
  // 10, two-byte codes), empty when no menu is shown; remembers the
  // character.
  std::vector<unsigned> CandidateMenu();
  int CandidateIndex() const { return candidate_index_; }
  void ApplyCandidate(int k);

  // The caret's width: 2 in insertion mode or with a selection, else the
  // average width, doubled before a two-byte character.
  int CaretWidth(int average) const;
  // The characters drawn in the reject colour: their byte offsets and
  // codes, when the edit text is the field's and the field has REJECT or
  // LOGERR, outside the selection.
  struct Rejected {
    int offset;
    unsigned code;
  };
  std::vector<Rejected> RejectedToDraw() const;
  // Is the field's background the logical-error colour?
  bool LogicalError() const;
  // Moves the views' cursor to the character at the caret.
  void ImageCursor();
  void ImageCursorNone();
  // Puts the caret before the first rejected character.
  void CaretToFirstRejected();
  // Puts the caret before character `index` of the field's text.
  void CaretBeforeChar(int index);

 private:
  void refresh_selection();
  void type_code(unsigned code, bool ime);

  CharEditHost* host_;
  EditModel edit_;
  std::string text_buffer_;
  int text_length_ = 0;
  bool commit_enabled_ = true;
  int prev_start_ = 0, prev_end_ = 0;
  int cur_start_ = 0, cur_end_ = 0;
  bool skip_next_change_ = false;
  int candidate_index_ = -1;
};

}  // namespace charfix
