// The message-box function and the help requests.
#include "platform/msgbox.h"

#include <mutex>

#include "platform/console.h"

namespace plat {

namespace {
std::mutex& handler_lock() {
  static std::mutex m;
  return m;
}
MessageBoxHandler& handler() {
  static MessageBoxHandler h;
  return h;
}
}  // namespace

// The low four bits pick the button set: 0x23 (question icon, yes/no/cancel) masks to 3 and
// answers Cancel; an unlisted set, MB_OK among them, answers OK.
int DefaultAnswer(uint32_t type) {
  switch (type & 0xF) {
    case MB_YESNOCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    case MB_OKCANCEL: return IDCANCEL;
    default: return IDOK;
  }
}

int ShowMessageBox(const MessageBoxRequest& request) {
  MessageBoxHandler h;
  {
    std::lock_guard<std::mutex> g(handler_lock());
    // The handler is copied under the lock, so a concurrent SetMessageBoxHandler cannot replace it
    // while it runs.
    h = handler();
  }
  // The handler runs unlocked: a box may run a loop that shows another box.
  if (h) return h(request);
  cprintf("[%s] %s\n", request.caption.c_str(), request.text.c_str());
  return DefaultAnswer(request.type);
}

int MessageBox(HWND owner, const char* text, const char* caption, uint32_t flags, uint32_t help) {
  MessageBoxRequest r;
  // Null texts become empty strings, so a null caption lets the handler choose its title.
  r.text = text ? text : "";
  r.caption = caption ? caption : "";
  r.type = flags;
  r.help = help;
  r.owner = owner;
  return ShowMessageBox(r);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler h) {
  std::lock_guard<std::mutex> g(handler_lock());
  // Taking the old handler and installing the new one happen under one lock, so ShowMessageBox
  // copies either the old or the new one.
  MessageBoxHandler old = std::move(handler());
  handler() = std::move(h);
  return old;
}

void ShowHelpTopic(uint32_t topic) {
  // Topic 0 stands for the help contents.
  if (topic == 0)
    cprintf("help: contents\n");
  else
    cprintf("help: topic %u\n", static_cast<unsigned>(topic));
}

}  // namespace plat
