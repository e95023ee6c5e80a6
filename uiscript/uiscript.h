// The program-run script: a test aid of the desktop programs (the
// form-definition editor, the review window, the definition checker).
//
// When the environment variable QUORREL_UI_SCRIPT names a file, the program
// reads it at start. Each line is one of:
//   IDOK, IDCANCEL, IDYES, IDNO   the answer for the next message box
//   a number                      a command id to run once the program is idle
//   grab FILE                     the main window as a PNG in FILE
//   rows FILE                     the window's list rows as text in FILE
//                                 (the definition checker)
//   close                         the main window's close request
//   type TEXT                     TEXT (UTF-8) typed key by key
//   key KEYS                      one key with its modifiers, as Qt writes
//                                 a shortcut ("Ctrl+Z", "Return", "Shift+Down")
//   ime TEXT                      an input method's commit of TEXT (UTF-8)
//   candidate N                   item N (from 0) of the candidate menu of
//                                 the character at the caret
//   item N                        a click on item N (from 0) of the list that
//                                 has the focus
//   drag X1 Y1 X2 Y2              a drag of the left button from (X1, Y1) to
//                                 (X2, Y2), in dots of the image shown (the
//                                 editor)
// The input lines (type, key, ime, candidate, item) go to the widget that
// has the focus: the open dialog's while one is open.
// Blank lines and lines starting with '#' are skipped. Answers are used by
// the boxes in order; the other lines run in order, one each time the
// program is idle. A box the script does not answer gets its Cancel button,
// else its No button, else OK. Every box is written to standard error in
// UTF-8 with its answer. Without the variable nothing changes.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace uiscript {

inline constexpr const char* kScriptVariable = "QUORREL_UI_SCRIPT";

// Win32 answers of a box.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// The buttons a box has.
struct BoxButtons {
  bool ok = false, cancel = false, yes = false, no = false;
};

struct Action {
  enum class Kind { Command, Grab, Close, Type, Key, Ime, Candidate, Item, Rows, Drag } kind = Kind::Command;
  uint32_t command = 0;  // also the index of Candidate and Item
  std::string file;      // also the text of Type, Key and Ime
  int32_t from_x = 0, from_y = 0, to_x = 0, to_y = 0;  // a Drag's ends
};

class Script {
 public:
  // The script named by QUORREL_UI_SCRIPT, or none when unset or empty.
  // A file that cannot be read, or a line that is none of the above, is an
  // error: `error` receives its text and none is answered.
  static std::optional<Script> FromEnvironment(std::string& error);
  // Parses a script's text; false with `error` set for a bad line.
  bool Parse(const std::string& text, std::string& error);

  // The answer for a box with these buttons (the next scripted answer, or
  // the default), written to standard error with the box's UTF-8 text.
  int AnswerBox(const std::string& utf8_text, const BoxButtons& buttons);
  // The next action, if any is left.
  std::optional<Action> NextAction();
  bool HasActions() const { return !actions_.empty(); }

 private:
  std::deque<int> answers_;
  std::deque<Action> actions_;
};

// The name of an answer ("IDOK", ...).
const char* AnswerName(int id);
// The answer a box gets when nobody answers it.
int DefaultAnswer(const BoxButtons& buttons);

}  // namespace uiscript
