// The one way the editor runs a modal dialog.
//
// A dialog's values are a plain record that the model fills, checks and
// applies; `RunDialog` hands the record to whoever shows dialogs (the Qt
// dialogs in the program, a test's hook in tests), which edits it in place
// and answers the button. A caller that checks the values and finds a
// problem runs the same record again with the control to focus or select,
// so the user's entries stay.
#pragma once
#include <any>
#include <cstdint>
#include <functional>

#include "Sheetwright/msgbox.h"

namespace sheetwright {

struct DialogRequest {
  uint32_t dialog = 0;  // the dialog's resource id (200 form information, ...)
  std::any record;      // a pointer to the dialog's record, edited in place
  uint32_t focus = 0;   // control to focus when the dialog shows; 0 none
  uint32_t select = 0;  // control whose whole text to select; 0 none
  // The record as its type; null for another type.
  template <class Rec>
  Rec* Record() const {
    Rec* const* p = std::any_cast<Rec*>(&record);
    return p ? *p : nullptr;
  }
};

// Shows a dialog and answers IDOK or IDCANCEL. Without a handler every
// dialog is cancelled.
using DialogHandler = std::function<int(const DialogRequest&)>;
int RunDialog(const DialogRequest& request);
// Replaces the handler; returns the previous one. Null removes it.
DialogHandler SetDialogHandler(DialogHandler handler);

template <class Rec>
int RunDialog(uint32_t dialog, Rec& record, uint32_t focus = 0, uint32_t select = 0) {
  return RunDialog(DialogRequest{dialog, &record, focus, select});
}

// Dialog resource ids.
inline constexpr uint32_t IDD_FORMINFO = 200;

}  // namespace sheetwright
