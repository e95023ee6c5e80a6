// The message box: a function that answers the Win32 ids, so the logic that
// asks keeps its branches whichever box answers it.
//
// One handler per process shows the boxes: a program installs its Qt box,
// a test its recorder. Without a handler nobody is there to answer, so the
// box goes to the trace console and takes the button a person leaving it
// would take: OK when it has only that one, else Cancel, else No.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/export.h"
#include "platform/window.h"

namespace plat {

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Buttons (low four bits), icon and the Help button.
inline constexpr uint32_t MB_OK = 0x0;
inline constexpr uint32_t MB_OKCANCEL = 0x1;
inline constexpr uint32_t MB_YESNOCANCEL = 0x3;
inline constexpr uint32_t MB_YESNO = 0x4;
inline constexpr uint32_t MB_ICONSTOP = 0x10;
inline constexpr uint32_t MB_ICONQUESTION = 0x20;
inline constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
inline constexpr uint32_t MB_ICONINFORMATION = 0x40;
inline constexpr uint32_t MB_HELP = 0x4000;

struct MessageBoxRequest {
  std::string text;       // Shift-JIS
  uint32_t type = 0;      // MB_ buttons | icon | MB_HELP
  uint32_t help = 0;      // help topic, 0 for none
  std::string caption{};  // Shift-JIS; empty lets the handler choose its title
  HWND owner = nullptr;
};

using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;

// Shows a box and answers IDOK, IDCANCEL, IDYES or IDNO.
PLATFORM_API int MessageBox(HWND owner, const char* text, const char* caption, uint32_t flags,
                            uint32_t help = 0);
PLATFORM_API int ShowMessageBox(const MessageBoxRequest& request);
// Replaces the handler; returns the previous one. Null restores the default.
PLATFORM_API MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
// The answer a box gets when nobody answers it: Cancel, else No, else OK.
PLATFORM_API int DefaultAnswer(uint32_t type);

// A help request. There is no help file: the topic number goes to the trace
// console and nothing is shown.
PLATFORM_API void ShowHelpTopic(uint32_t topic);

}  // namespace plat
