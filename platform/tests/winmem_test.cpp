// Global memory blocks, windows, the message queue and timers.
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/globalmem.h"
#include "platform/window.h"

namespace {

// A GHND block reads as all zeros. Two locks give the same address. GlobalUnlock answers true
// while a lock count remains and false after the last unlock, with the last error still 0, so that
// false means no locks are left rather than a failure.
TEST(GlobalMemory, BlocksAreZeroFilledSizedAndCountLocks) {
  plat::HGLOBAL h = plat::GlobalAlloc(plat::GHND, 4096);
  ASSERT_NE(nullptr, h);
  EXPECT_EQ(4096u, plat::GlobalSize(h));
  auto* p = static_cast<unsigned char*>(plat::GlobalLock(h));
  ASSERT_NE(nullptr, p);
  std::vector<unsigned char> zero(4096, 0);
  EXPECT_EQ(0, std::memcmp(p, zero.data(), zero.size()));
  p[4095] = 7;
  EXPECT_EQ(p, plat::GlobalLock(h));  // a second lock, the same bytes
  EXPECT_TRUE(plat::GlobalUnlock(h));  // one lock remains
  EXPECT_FALSE(plat::GlobalUnlock(h));
  EXPECT_EQ(0u, plat::GetLastError());
  // A successful free answers null; the next test shows that a handle naming no block is handed
  // back instead.
  EXPECT_EQ(nullptr, plat::GlobalFree(h));
}

TEST(GlobalMemory, FailuresLeaveTheirLastError) {
  struct Case {
    const char* what;
    plat::GlobalFault fault;
    uint32_t error;
  } cases[] = {{"allocation", plat::GlobalFault::Alloc, 8}, {"lock", plat::GlobalFault::Lock, 8}};
  for (const Case& c : cases) {
    // Only the lock case needs a real block, and it is allocated before the fault is armed so that
    // the fault strikes GlobalLock, not this GlobalAlloc.
    plat::HGLOBAL h = c.fault == plat::GlobalFault::Lock ? plat::GlobalAlloc(plat::GHND, 16) : nullptr;
    plat::global_fail_next(c.fault);
    // Cleared so that the check below sees only the error left by the failed call.
    plat::SetLastError(0);
    if (c.fault == plat::GlobalFault::Alloc)
      EXPECT_EQ(nullptr, plat::GlobalAlloc(plat::GHND, 16)) << c.what;
    else
      EXPECT_EQ(nullptr, plat::GlobalLock(h)) << c.what;
    EXPECT_EQ(c.error, plat::GetLastError()) << c.what;
    if (h) plat::GlobalFree(h);
  }
  // The fault is used up: the next call succeeds.
  plat::HGLOBAL ok = plat::GlobalAlloc(plat::GHND, 1);
  EXPECT_NE(nullptr, ok);
  plat::GlobalFree(ok);
  // A freed handle names no block any more.
  plat::SetLastError(0);
  EXPECT_EQ(nullptr, plat::GlobalLock(ok));
  // A stale handle leaves a different last error from the 8 left by the injected faults.
  EXPECT_EQ(6u, plat::GetLastError());
  EXPECT_EQ(0u, plat::GlobalSize(ok));
  EXPECT_EQ(ok, plat::GlobalFree(ok));
}

// Shared with record and cleared at the start of each test, since every test in the binary appends
// to the same vector.
std::vector<plat::MSG> g_seen;
// Returns 5 so that the tests can see DispatchMessage hand the procedure's result back.
plat::LRESULT record(plat::HWND w, uint32_t m, plat::WPARAM wp, plat::LPARAM lp) {
  g_seen.push_back(plat::MSG{w, m, wp, lp, 0});
  return 5;
}

TEST(MessageQueue, PostsArriveInOrderAndDispatchToTheProcedure) {
  g_seen.clear();
  plat::HWND w = plat::CreateWindow(&record);
  ASSERT_TRUE(plat::IsWindow(w));
  EXPECT_TRUE(plat::PostMessage(w, plat::WM_USER + 1, 1, 10));
  // A post from another thread goes to the window's thread.
  std::thread([&] { EXPECT_TRUE(plat::PostMessage(w, plat::WM_USER + 2, 2, 20)); }).join();
  EXPECT_TRUE(plat::PostMessage(w, plat::WM_USER + 3, 3, 30));
  // Posted last with a null window, so it goes to this thread's queue behind the three posts.
  // GetMessage answers 0 for it, which ends the loop without dispatching it.
  plat::PostQuitMessage(4);
  plat::MSG m;
  while (plat::GetMessage(&m)) {
    plat::TranslateMessage(&m);
    EXPECT_EQ(5, plat::DispatchMessage(&m));
  }
  // GetMessage still fills m with the quit message when it answers 0.
  EXPECT_EQ(plat::WM_QUIT, m.message);
  EXPECT_EQ(4u, m.wParam);
  ASSERT_EQ(3u, g_seen.size());
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(w, g_seen[i].hwnd);
    EXPECT_EQ(plat::WM_USER + 1 + i, g_seen[i].message);
    EXPECT_EQ(i + 1, g_seen[i].wParam);
    EXPECT_EQ(static_cast<plat::LPARAM>(10 * (i + 1)), g_seen[i].lParam);
  }
  EXPECT_TRUE(plat::DestroyWindow(w));
  EXPECT_FALSE(plat::PostMessage(w, plat::WM_USER, 0, 0));
  // Posting to a destroyed handle fails with the code window.cpp names kErrorInvalidWindowHandle.
  EXPECT_EQ(1400u, plat::GetLastError());
}

TEST(MessageQueue, TimerFiresAfterItsPeriodWithItsId) {
  g_seen.clear();
  plat::HWND w = plat::CreateWindow(&record);
  const uint32_t start = plat::GetTickCount();
  EXPECT_EQ(77u, plat::SetTimer(w, 77, 40));
  plat::MSG m;
  // With nothing due, PeekMessage answers false instead of blocking.
  EXPECT_FALSE(plat::PeekMessage(&m, true));  // not due yet
  ASSERT_EQ(1, plat::GetMessage(&m));
  EXPECT_GE(plat::GetTickCount() - start, 35u);
  EXPECT_EQ(plat::WM_TIMER, m.message);
  EXPECT_EQ(77u, m.wParam);
  plat::DispatchMessage(&m);
  ASSERT_EQ(1u, g_seen.size());
  EXPECT_EQ(w, g_seen[0].hwnd);
  EXPECT_TRUE(plat::KillTimer(w, 77));
  // The second kill finds no such timer left.
  EXPECT_FALSE(plat::KillTimer(w, 77));
  // Sleeping past the 40 ms period means a surviving timer would be due again, so an empty peek
  // shows that it was removed.
  plat::Sleep(60);
  EXPECT_FALSE(plat::PeekMessage(&m, true));  // killed: nothing more
  plat::DestroyWindow(w);
}

}  // namespace
