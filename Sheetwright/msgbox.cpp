// The message-box function and the help requests.
#include "Sheetwright/msgbox.h"

#include "platform/console.h"

namespace sheetwright {

namespace {
// The handler lives in a function-local static so it exists on first use, whatever the order of
// static initialisation.
MessageBoxHandler& handler() {
  static MessageBoxHandler h;
  return h;
}
}  // namespace

// The low four bits of `type` select the button set. The default is the declining button of that
// set.
int DefaultAnswer(uint32_t type) {
  switch (type & 0xF) {
    case MB_YESNOCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    case 0x1: return IDCANCEL;  // OK and Cancel
    default: return IDOK;
  }
}

int ShowMessageBox(const MessageBoxRequest& request) {
  if (handler()) return handler()(request);
  return DefaultAnswer(request.type);
}

// Returns the previous handler so the caller can restore it. Installing null makes
// `ShowMessageBox` fall back to `DefaultAnswer`.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler h) {
  MessageBoxHandler old = std::move(handler());
  handler() = std::move(h);
  return old;
}

void ShowHelpTopic(uint32_t topic) {
  if (topic == 0)
    plat::cprintf("help: contents\n");
  else
    plat::cprintf("help: topic %u\n", static_cast<unsigned>(topic));
}

}  // namespace sheetwright
