// The edit box of the character correction control, as plain C++: a
// Shift-JIS text with a selection, edited by whole characters.
//
// It behaves as the multi-line edit box the control was designed over:
//  - offsets are bytes; the selection's anchor and caret always lie on
//    character boundaries (a two-byte character is never split);
//  - ReplaceSel puts bytes in place of the selection and leaves the caret
//    after them;
//  - Backspace and Delete remove the selection, or one whole character
//    before or after the caret; the arrows, Home and End move by whole
//    characters (with Shift they extend the selection);
//  - a read-only box refuses input, but the program can still replace text;
//  - every change of the text by input or ReplaceSel is reported once,
//    synchronously, through the change hook; SetText (the control setting
//    its own text) is never reported.
// The widget paints it and turns key presses into its calls; the caret's x
// comes from the font metrics the widget passes in.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace charfix {

// How the widget measures text: the width in pixels of a Shift-JIS text,
// the left edge of the text area and its width (for right and centred
// alignment), and the alignment (0 left, 1 right, 2 centre).
struct EditMetrics {
  std::function<int(std::string_view)> width;
  int left = 0;
  int area_width = 0;
  int alignment = 0;
};

class EditModel {
 public:
  enum class Key { Left, Right, Up, Down, Home, End, Delete, Backspace };

  const std::string& Text() const { return text_; }
  // Sets the text without a change report; the caret goes to 0.
  void SetText(std::string_view text);

  // EM_GETSEL: the selection ordered (start <= end).
  void GetSel(int* start, int* end) const;
  int Anchor() const { return anchor_; }
  int Caret() const { return caret_; }
  // EM_SETSEL: start -1 removes the selection (the caret stays); end -1 or
  // beyond the text is the end; offsets inside a two-byte character move to
  // its start. The anchor is `start`, the caret `end`.
  void SetSel(int start, int end);

  // EM_REPLACESEL: reported as a change when the text changed.
  void ReplaceSel(std::string_view bytes);
  // A key of the user; answers whether the text changed (and was reported).
  // Read-only: Backspace and Delete do nothing.
  bool KeyDown(Key key, bool shift);
  // A typed one-byte character (not Backspace): replaces the selection.
  // Read-only: nothing.
  bool TypeByte(char c);
  // Pastes `bytes` in place of the selection. Read-only: nothing.
  bool Paste(std::string_view bytes);
  // The selected bytes; Cut removes them (reported) unless read-only.
  std::string Selected() const;
  bool Cut();

  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool on) { read_only_ = on; }

  // EM_POSFROMCHAR: the x of byte offset `offset` (cut to the text).
  int PosFromChar(int offset, const EditMetrics& m) const;
  // The character boundary nearest to x.
  int CharFromPos(int x, const EditMetrics& m) const;

  // The offset of the character boundary before / after `offset`.
  int PrevBoundary(int offset) const;
  int NextBoundary(int offset) const;
  // `offset` moved to the start of the character that holds it.
  int Snap(int offset) const;

  void SetChangeHook(std::function<void()> hook) { on_change_ = std::move(hook); }
  // The ordered selection the last change started from: inside the change
  // hook, the range the operator's change was made over.
  void SelBeforeChange(int* start, int* end) const {
    *start = before_start_;
    *end = before_end_;
  }

 private:
  void replace(int start, int end, std::string_view bytes);

  std::string text_;
  int anchor_ = 0;
  int caret_ = 0;
  bool read_only_ = false;
  int before_start_ = 0, before_end_ = 0;
  std::function<void()> on_change_;
};

}  // namespace charfix
