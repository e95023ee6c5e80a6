// What the checker's tests share: a window double that records the run's
// dialogs, a console catcher, definitions written at test time and blank
// forms drawn beside them.
#pragma once
#include <string>
#include <vector>

#include "Sheetaudit/src/SheetauditDoc.h"

namespace satest {

class RecordingUi : public sheetaudit::SheetauditUi {
 public:
  void ShowWait() override { events.push_back("wait shown"); }
  void CloseWait() override { events.push_back("wait closed"); }
  void ShowError(const std::string& text) override { events.push_back("error: " + text); }
  void Redraw() override { events.push_back("redraw"); }
  std::vector<std::string> errors() const;
  std::vector<std::string> events;
};

// Catches the trace console's lines while it lives.
class ConsoleCatcher {
 public:
  ConsoleCatcher();
  ~ConsoleCatcher();
  ConsoleCatcher(const ConsoleCatcher&) = delete;
  ConsoleCatcher& operator=(const ConsoleCatcher&) = delete;
  std::string text;
};

// A definition titled `title` (none: no title record) found by its sheet
// edges with sheet ID `sid`, or by its layout when `sid` is empty, in
// Shift-JIS with CR LF. Answers the path.
std::string write_definition(const std::string& dir, const std::string& name, const char* title,
                             const std::string& sid, int dpi = 200);
// A blank form as a G4 TIFF at `dpi`: a table whose shape `variant` picks,
// drawn `shift_mm` right of and below its usual place.
void write_blank_form(const std::string& path, int dpi, int variant = 0, double shift_mm = 0);
// The hand-worked set in a folder of the sandbox: the four committed
// definitions with the blank forms of the two told apart by layout.
// Answers the folder.
std::string prepare_hand_set(const std::string& dir);
// Copies a committed fixture of tests/data into `dir`; answers the copy.
std::string copy_fixture(const std::string& dir, const std::string& rel);

}  // namespace satest
