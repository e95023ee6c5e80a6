// Window handles, the per-thread message queue and timers.
//
// A window handle names a window that the platform made with a window
// procedure; it is opaque and the same in every library of the process, so
// an application can hand its window to a library that posts messages to it
// or shows a box over it. Null is no window. A window belongs to the thread
// that made it: messages posted to it, from any thread, go to that thread's
// queue, and its timers fire there. A thread's queue is made on first use.
#pragma once
#include <cstdint>

#include "platform/export.h"

namespace plat {

struct Window;
using HWND = Window*;

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using WNDPROC = LRESULT (*)(HWND window, uint32_t message, WPARAM wparam, LPARAM lparam);

inline constexpr uint32_t WM_NULL = 0x0000;
inline constexpr uint32_t WM_CLOSE = 0x0010;
inline constexpr uint32_t WM_QUIT = 0x0012;
inline constexpr uint32_t WM_TIMER = 0x0113;
inline constexpr uint32_t WM_USER = 0x0400;

struct MSG {
  HWND hwnd = nullptr;
  uint32_t message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  uint32_t time = 0;
};

// A window of the calling thread whose messages go to `proc` (which may be
// null: such a window only receives posts). `user` is kept for the caller.
PLATFORM_API HWND CreateWindow(WNDPROC proc, void* user = nullptr);
// Removes the window, its timers and its queued messages.
PLATFORM_API bool DestroyWindow(HWND window);
PLATFORM_API bool IsWindow(HWND window);
PLATFORM_API void* GetWindowUserData(HWND window);

// Queues a message for the window's thread; a null window posts to the
// calling thread's own queue. False (last error 1400) for a handle that
// names no window.
PLATFORM_API bool PostMessage(HWND window, uint32_t message, WPARAM wparam, LPARAM lparam);
// Posts WM_QUIT with the exit code to the calling thread's queue.
PLATFORM_API void PostQuitMessage(int exit_code);
// Waits for the next posted message or due timer of the calling thread.
// Answers 0 for WM_QUIT, else 1.
PLATFORM_API int GetMessage(MSG* msg);
// As GetMessage without waiting: false when nothing is there. `remove`
// false leaves the message queued.
PLATFORM_API bool PeekMessage(MSG* msg, bool remove);
// Keyboard translation has nothing to do here; kept so that loops read as
// their Windows form. Answers false.
PLATFORM_API bool TranslateMessage(const MSG* msg);
// Calls the window procedure of the message's window; 0 without one.
PLATFORM_API LRESULT DispatchMessage(const MSG* msg);

// A timer of the window: WM_TIMER with `id` as wParam every `period_ms`,
// first after one period. Setting an existing id restarts it. Answers the id,
// 0 for a bad window.
PLATFORM_API uintptr_t SetTimer(HWND window, uintptr_t id, uint32_t period_ms);
PLATFORM_API bool KillTimer(HWND window, uintptr_t id);

}  // namespace plat
