// The modal-dialog hook.
#include "Sheetwright/dialogs.h"

namespace sheetwright {

namespace {

// Function-local static, so the hook exists on first use whatever the order of static
// initialisation.
DialogHandler& handler() {
  static DialogHandler h;
  return h;
}

}  // namespace

// An empty handler cancels.
int RunDialog(const DialogRequest& request) { return handler() ? handler()(request) : IDCANCEL; }

DialogHandler SetDialogHandler(DialogHandler h) {
  DialogHandler old = std::move(handler());
  handler() = std::move(h);
  return old;
}

}  // namespace sheetwright
