// The editor's one message box: a function that answers the Win32 ids, so
// the logic keeps its branches whichever box (Qt, a test's hook, the
// program-run script) answers it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace sheetwright {

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Box types as the editor asks for them.
inline constexpr uint32_t MB_OK = 0x0;
inline constexpr uint32_t MB_YESNOCANCEL = 0x3;
inline constexpr uint32_t MB_YESNO = 0x4;
inline constexpr uint32_t MB_ICONSTOP = 0x10;
inline constexpr uint32_t MB_ICONQUESTION = 0x20;
inline constexpr uint32_t MB_HELP = 0x4000;

struct MessageBoxRequest {
  std::string text;      // Shift-JIS
  uint32_t type = 0;     // MB_ buttons | icon | MB_HELP
  uint32_t help = 0;     // help topic, 0 for none
};

using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;

// Shows a box and answers IDOK, IDCANCEL, IDYES or IDNO. Without a handler
// (a model test that installed none) the box answers its Cancel or No
// button, or OK when it has only that one.
int ShowMessageBox(const MessageBoxRequest& request);
// Replaces the handler; returns the previous one. Null removes it.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
// The answer a box gets when nobody answers it: Cancel, else No, else OK.
int DefaultAnswer(uint32_t type);

// A help request. There is no help file: the topic number goes to the trace
// console and nothing is shown.
void ShowHelpTopic(uint32_t topic);

}  // namespace sheetwright
