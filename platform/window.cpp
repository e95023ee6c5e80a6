// Windows and message queues. Every queue sits in one process-wide table
// behind one lock, so that a post from any thread reaches the owner's queue
// and wakes its GetMessage.
#include "platform/window.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/clock.h"
#include "platform/errors.h"

namespace plat {

namespace {

// Set as the last error by each call that is given a handle with no window.
constexpr uint32_t kErrorInvalidWindowHandle = 1400;
using Clock = std::chrono::steady_clock;

// A repeating timer; due is its next firing, and it moves forward each time take removes it.
struct Timer {
  HWND window;
  uintptr_t id;
  std::chrono::milliseconds period;
  Clock::time_point due;
};

// One per thread. wake is notified on each post and timer change and is waited on by GetMessage
// with the state lock held.
struct Queue {
  std::condition_variable wake;
  std::deque<MSG> posted;
  std::vector<Timer> timers;
};

}  // namespace

// The handle is the Window's own address, returned by CreateWindow. queue stays valid because
// queue entries are never erased.
struct Window {
  WNDPROC proc = nullptr;
  void* user = nullptr;
  Queue* queue = nullptr;  // the owning thread's; queues live as long as the process
};

namespace {

// windows is keyed by the very pointer it owns, so a handle is checked by value without being
// dereferenced, and a freed handle is simply not found.
struct State {
  std::mutex lock;
  std::unordered_map<std::thread::id, std::unique_ptr<Queue>> queues;
  std::map<Window*, std::unique_ptr<Window>> windows;
};

State& state() {
  static State* s = new State;  // reachable from every library until exit
  return *s;
}

// The calling thread's queue; the state's lock is held.
Queue* own_queue(State& s) {
  // operator[] makes an empty entry on a thread's first call, which is then filled.
  std::unique_ptr<Queue>& q = s.queues[std::this_thread::get_id()];
  if (!q) q = std::make_unique<Queue>();
  return q.get();
}

Window* find_window(State& s, HWND w) {
  auto it = s.windows.find(w);
  return it == s.windows.end() ? nullptr : it->second.get();
}

// Takes the next message: posted messages first, then the earliest due timer.
bool take(Queue& q, MSG* msg, bool remove, Clock::time_point now) {
  // Posts always come first, so a timer waits while any post is queued.
  if (!q.posted.empty()) {
    if (msg) *msg = q.posted.front();
    if (remove) q.posted.pop_front();
    return true;
  }
  Timer* due = nullptr;
  for (Timer& t : q.timers)
    if (t.due <= now && (!due || t.due < due->due)) due = &t;
  if (!due) return false;
  // A peek without remove leaves due unchanged, so the same timer shows again.
  if (msg) {
    *msg = MSG{due->window, WM_TIMER, due->id, 0, GetTickCount()};
  }
  // Rescheduled from now, not from the old due time, so a late timer fires once rather than
  // catching up. For example, with a 40 ms period taken 30 ms late, the next due time is now plus
  // 40.
  if (remove) due->due = now + due->period;
  return true;
}

}  // namespace

HWND CreateWindow(WNDPROC proc, void* user) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  auto w = std::make_unique<Window>();
  w->proc = proc;
  w->user = user;
  // Binds the window to the creating thread's queue, so posts from any thread go there.
  w->queue = own_queue(s);
  Window* raw = w.get();
  s.windows.emplace(raw, std::move(w));
  return raw;
}

bool DestroyWindow(HWND window) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  Window* w = find_window(s, window);
  if (!w) {
    SetLastError(kErrorInvalidWindowHandle);
    return false;
  }
  Queue& q = *w->queue;
  // Drops pending posts and timers for the window. A message already taken still reaches
  // DispatchMessage, which finds no window and answers 0.
  std::erase_if(q.posted, [&](const MSG& m) { return m.hwnd == window; });
  std::erase_if(q.timers, [&](const Timer& t) { return t.window == window; });
  s.windows.erase(window);
  return true;
}

bool IsWindow(HWND window) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return find_window(s, window) != nullptr;
}

void* GetWindowUserData(HWND window) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  Window* w = find_window(s, window);
  return w ? w->user : nullptr;
}

bool PostMessage(HWND window, uint32_t message, WPARAM wparam, LPARAM lparam) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  Queue* q = nullptr;
  // A null window posts to the caller's own queue; PostQuitMessage relies on this.
  if (window) {
    Window* w = find_window(s, window);
    if (!w) {
      SetLastError(kErrorInvalidWindowHandle);
      return false;
    }
    q = w->queue;
  } else {
    q = own_queue(s);
  }
  q->posted.push_back(MSG{window, message, wparam, lparam, GetTickCount()});
  q->wake.notify_all();
  return true;
}

void PostQuitMessage(int exit_code) {
  PostMessage(nullptr, WM_QUIT, static_cast<WPARAM>(exit_code), 0);
}

int GetMessage(MSG* msg) {
  State& s = state();
  // A unique_lock, because the waits below release and retake it.
  std::unique_lock<std::mutex> g(s.lock);
  Queue* q = own_queue(s);
  MSG m;
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (take(*q, &m, true, now)) break;
    // Sleeps until the earliest due timer, or until a post when there are no timers. The loop
    // rechecks after every wake, including spurious ones.
    Clock::time_point next = Clock::time_point::max();
    for (const Timer& t : q->timers)
      if (t.due < next) next = t.due;
    if (next == Clock::time_point::max())
      q->wake.wait(g);
    else
      q->wake.wait_until(g, next);
  }
  if (msg) *msg = m;
  // The message is copied out even for WM_QUIT, which answers 0.
  return m.message == WM_QUIT ? 0 : 1;
}

bool PeekMessage(MSG* msg, bool remove) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return take(*own_queue(s), msg, remove, Clock::now());
}

bool TranslateMessage(const MSG*) { return false; }

LRESULT DispatchMessage(const MSG* msg) {
  // Messages with no window, such as WM_QUIT, are never dispatched.
  if (!msg || !msg->hwnd) return 0;
  WNDPROC proc = nullptr;
  {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    Window* w = find_window(s, msg->hwnd);
    if (w) proc = w->proc;
  }
  // The procedure runs unlocked: it may post, make windows or set timers.
  return proc ? proc(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

uintptr_t SetTimer(HWND window, uintptr_t id, uint32_t period_ms) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  Window* w = find_window(s, window);
  if (!w) {
    SetLastError(kErrorInvalidWindowHandle);
    return 0;
  }
  Queue& q = *w->queue;
  const auto period = std::chrono::milliseconds(period_ms);
  // Setting an existing id resets its period and due time rather than adding a second timer.
  for (Timer& t : q.timers) {
    if (t.window == window && t.id == id) {
      t.period = period;
      t.due = Clock::now() + period;
      // Wakes a waiting GetMessage so that it recomputes its deadline, which may now be sooner.
      q.wake.notify_all();
      return id;
    }
  }
  q.timers.push_back(Timer{window, id, period, Clock::now() + period});
  q.wake.notify_all();
  return id;
}

bool KillTimer(HWND window, uintptr_t id) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  Window* w = find_window(s, window);
  if (!w) {
    SetLastError(kErrorInvalidWindowHandle);
    return false;
  }
  // Answers false when no such timer exists, without setting a last error.
  const size_t n = std::erase_if(w->queue->timers, [&](const Timer& t) { return t.window == window && t.id == id; });
  return n > 0;
}

}  // namespace plat
