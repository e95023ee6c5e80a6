// The checker's document and run.
//
// The document owns the loaded definitions, kept sorted by title, with one
// path and one check record each. The run loads every definition named on
// the command line, checks them against each other and brings the layout
// dictionary in step, telling a small interface (implemented by the window,
// recorded by tests) when to show and close its dialogs.
//
//   CommandLine, ParseCommandLine   the checker's arguments
//   SheetauditUi                    what the run asks of the window
//   CSheetauditDoc                  LoadDefinition(s), CheckDefinitions,
//                                   UpdateLayoutDictionary, Run
//   ErrorListPath, BlankFormPath    the files beside a definition
//   ErrorDialogText, WaitDialogLeft, WaitDialogTop   the dialogs' pure parts
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Sheetaudit/src/sheetken_link.h"
#include "Sheetaudit/tbfidchk/src/tbfidchk.h"
#include "templex/tbformat.h"

namespace plat {
class AtomicFile;
}

namespace sheetaudit {

// The definition error dialog's title and fixed text, the wait dialog's,
// the main window's title: Shift-JIS, defined where the model's literals
// are, so that code built without Shift-JIS literals (the widgets) reads
// the same bytes.
extern const char kErrorTitle[];
extern const char kErrorText[];
extern const char kWaitTitle[];
extern const char kWaitText[];
extern const char kMainTitle[];

struct CommandLine {
  std::vector<std::string> definitions;   // in command-line order
  std::string layout;                     // empty when none was given
  bool kill = false;                      // exactly one argument, "-kill"
};

// Prints each argument followed by a blank to the trace console. An
// argument beginning with "-" is a flag; one beginning with "/" is a flag
// only when it holds no other "/" (so absolute paths stay paths). The flag
// word "layout" (compared exactly) makes the next plain argument the layout
// dictionary path; other flags are ignored.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

class SheetauditUi {
 public:
  virtual ~SheetauditUi() = default;
  virtual void ShowWait() = 0;
  virtual void CloseWait() = 0;
  // The definition error dialog, modal; `text` as ErrorDialogText made it.
  virtual void ShowError(const std::string& text) = 0;
  virtual void Redraw() = 0;
};

// "form.lyt" -> "form.err"; the extension is searched in the file name
// only, and a name without one gets ".err" appended.
std::string ErrorListPath(const std::string& path);
// The blank form beside a definition: the same rule with "tif".
std::string BlankFormPath(const std::string& path);

// The dialog's text: every "&" doubled, cut at a whole character so that it
// fits a 512-byte buffer with its terminator.
std::string ErrorDialogText(const std::string& text);
// The wait dialog's left edge: centred plus 4, the three lowest bits clear.
int WaitDialogLeft(int screen_width, int dialog_width);
// Its top edge: centred vertically.
int WaitDialogTop(int screen_height, int dialog_height);

class CSheetauditDoc {
 public:
  CSheetauditDoc();
  ~CSheetauditDoc();
  CSheetauditDoc(const CSheetauditDoc&) = delete;
  CSheetauditDoc& operator=(const CSheetauditDoc&) = delete;

  // Tests put a SHEETKEN double here; the default loads the library.
  void SetSheetken(std::unique_ptr<SheetkenLink> link) { sheetken_ = std::move(link); }
  // Creates the dictionary's temporary file for a resolved path and answers
  // its Windows error; tests put a failing one here (the default opens it).
  using OutputOpener = std::function<uint32_t(plat::AtomicFile& file, const std::string& path)>;
  void SetOutputOpener(OutputOpener opener) { opener_ = std::move(opener); }

  // Reads one definition and inserts it by title; a failure is shown in
  // the error dialog and the definition is left out. True when loaded.
  bool LoadDefinition(const std::string& path, SheetauditUi& ui);
  // Drops what is loaded and loads every path in order.
  void LoadDefinitions(const std::vector<std::string>& paths, SheetauditUi& ui);
  // Fills the check records and compares them: 1 without a warning, else 0.
  int CheckDefinitions();
  // Brings the layout dictionary in step with the definitions that have
  // no sheet ID: 1 when in step or nothing had to be done, else 0 with the
  // failure's text in the buffer.
  int UpdateLayoutDictionary(const std::string& path, char* message, size_t size);
  // Load, check, update, with the dialogs; `error_dialog` is the window's
  // option to show the definition error dialog after a warning.
  void Run(const CommandLine& cmd, SheetauditUi& ui, bool error_dialog);

  size_t GetCount() const { return heads_.size(); }
  const std::string& GetPath(size_t i) const { return paths_[i]; }
  const CTBFMT_HEAD* GetDefinition(size_t i) const { return heads_[i].get(); }
  const IDCHK_RECORD* GetRecord(size_t i) const { return records_[i].get(); }

 private:
  void Insert(const std::string& path, std::unique_ptr<CTBFMT_HEAD> head);
  void Clear();

  std::vector<std::string> paths_;
  std::vector<std::unique_ptr<CTBFMT_HEAD>> heads_;
  std::vector<std::unique_ptr<IDCHK_RECORD>> records_;
  std::unique_ptr<SheetkenLink> sheetken_;
  OutputOpener opener_;
};

}  // namespace sheetaudit
