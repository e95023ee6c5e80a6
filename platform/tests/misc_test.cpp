// Errors, per-thread slots, time, memory, console, event log, modules.
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <vector>
#include <thread>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/memory.h"
#include "platform/module.h"
#include "platform/text.h"
#include "platform/thread.h"

namespace {

TEST(Errors, ErrnoTableAndPerThreadLastError) {
  const int table[][2] = {{0, 0},       {ENOENT, 2},        {ENOTDIR, 3},   {EMFILE, 4},      {EACCES, 5},
                          {EPERM, 5},    {EISDIR, 5},        {ENOMEM, 8},    {EXDEV, 17},      {EROFS, 19},
                          {EBUSY, 32},   {EEXIST, 80},       {EINVAL, 87},   {ENOSPC, 112},    {ENOTEMPTY, 145},
                          {ENAMETOOLONG, 206}, {ENOSYS, 50}};
  for (const auto& row : table)
    EXPECT_EQ(static_cast<uint32_t>(row[1]), plat::win32_from_errno(row[0])) << "errno " << row[0];
  plat::SetLastError(0x40000000u);
  uint32_t other = 1;
  std::thread([&] { other = plat::GetLastError(); }).join();
  EXPECT_EQ(0u, other);
  EXPECT_EQ(0x40000000u, plat::GetLastError());
}

std::atomic<int> g_released{0};

TEST(ThreadSlot, ReleasesEachThreadsValueAtItsEnd) {
  g_released = 0;
  {
    plat::ThreadSlot slot([](void* v) {
      delete static_cast<int*>(v);
      ++g_released;
    });
    ASSERT_TRUE(slot.valid());
    std::thread([&] {
      EXPECT_EQ(nullptr, slot.get());
      EXPECT_TRUE(slot.set(new int(1)));
    }).join();
    EXPECT_EQ(1, g_released.load());
    EXPECT_TRUE(slot.set(new int(2)));  // this thread's value goes with the slot
    EXPECT_EQ(2, *static_cast<int*>(slot.get()));
  }
  EXPECT_EQ(2, g_released.load());
}

TEST(ThreadSlot, ReleaseMayStillConvertText) {
  // A thread's C++ per-thread objects are gone before its exit hooks run;
  // the hooks (a log file written at a thread's end) still convert text.
  static std::string converted;
  {
    plat::ThreadSlot slot([](void*) {
      std::string out;
      if (!plat::utf8_to_sjis(reinterpret_cast<const char*>(u8"終了"), out)) out = "?";
      converted = plat::sjis_to_utf8(out);
    });
    std::thread([&] {
      plat::sjis_to_utf8("warm");  // the thread's converters exist
      EXPECT_TRUE(slot.set(&slot));
    }).join();
  }
  EXPECT_EQ(reinterpret_cast<const char*>(u8"終了"), converted);
}

TEST(Clock, TickMovesForward) {
  const uint32_t a = plat::GetTickCount();
  plat::Sleep(20);
  const uint32_t b = plat::GetTickCount();
  EXPECT_GE(static_cast<uint32_t>(b - a), 15u);
  EXPECT_GT(plat::unix_time32(), 1600000000u);
}

TEST(Memory, BlocksAreZeroedAndFreedByAddress) {
  auto* p = static_cast<uint8_t*>(vm_alloc(10000));
  ASSERT_NE(nullptr, p);
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(0, p[i]);
  EXPECT_EQ(10000u, vm_size(p));
  p[9999] = 1;
  vm_free(p);
  vm_free(nullptr);
  EXPECT_EQ(nullptr, vm_alloc(0));
}

TEST(Memory, ForeignAddressesAreRefusedAndReported) {
  // A release of something vm_alloc did not hand out would damage the
  // heap; it is refused with 87 and an event record, and the process goes on.
  std::vector<plat::EventRecord> events;
  plat::event_set_sink([&](const plat::EventRecord& r) {
    events.push_back(r);
    return 0u;
  });
  auto* block = static_cast<uint8_t*>(vm_alloc(64));
  ASSERT_NE(nullptr, block);
  int on_stack = 0;
  void* from_malloc = std::malloc(64);
  vm_free(block);
  void* foreign[] = {&on_stack, from_malloc, block /* released already */, block + 16};
  for (void* p : foreign) {
    plat::SetLastError(0);
    vm_free(p);
    EXPECT_EQ(plat::kErrorInvalidParameter, plat::GetLastError());
    EXPECT_EQ(0u, vm_size(p));
  }
  std::free(from_malloc);
  plat::event_set_sink(nullptr);
  ASSERT_EQ(4u, events.size());
  EXPECT_EQ(plat::kEventError, events[0].type);
  EXPECT_EQ(87u, events[0].event_id);
}

TEST(Console, LinesGoToTheSinkOnlyWhileOpen) {
  std::string seen;
  plat::console_set_sink([&](const std::string& t) { seen += t; });
  plat::console_detach();
  plat::cprintf("closed %d\n", 1);
  EXPECT_TRUE(plat::console_attach());
  EXPECT_FALSE(plat::console_attach());  // one console per process
  plat::cprintf("open %d\n", 2);
  plat::console_detach();
  plat::console_set_sink(nullptr);
  EXPECT_EQ("open 2\n", seen);
}

TEST(EventLog, SinkReceivesEvents) {
  std::vector<plat::EventRecord> seen;
  plat::event_set_sink([&](const plat::EventRecord& r) {
    seen.push_back(r);
    return 0u;
  });
  EXPECT_EQ(0u, plat::report_event("VESKOCR", plat::kEventError, 1, 0xC1B00008u));
  plat::event_set_sink(nullptr);
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ("VESKOCR", seen[0].source);
  EXPECT_EQ(0xC1B00008u, seen[0].event_id);
}

TEST(Module, NamesMapToTheSystemFolder) {
  EXPECT_EQ("libproofrule.so", plat::library_file_name("PROOFRULE.dll"));
  EXPECT_EQ("libmarksense.so", plat::library_file_name("MarkSense.DLL"));
  EXPECT_EQ("libplatform.so", plat::library_file_name("platform"));
  EXPECT_EQ(nullptr, plat::load_library("../evil.dll"));
  EXPECT_EQ(126u, plat::GetLastError());
  EXPECT_EQ(nullptr, plat::load_library("NOSUCHLIB.dll"));
  // The platform library itself is in the folder and can be loaded by name;
  // a decorated name finds the plain export.
  plat::Module m = plat::load_library("PLATFORM.dll");
  ASSERT_NE(nullptr, m) << plat::library_folder();
  EXPECT_NE(nullptr, plat::get_proc(m, "vm_alloc"));
  EXPECT_NE(nullptr, plat::get_proc(m, "_vm_alloc@4"));
  EXPECT_EQ(nullptr, plat::get_proc(m, "no_such_function"));
  EXPECT_EQ(127u, plat::GetLastError());
  // Only the module's own exports: not what its dependencies export (several
  // libraries export helpers under one name).
  plat::SetLastError(0);
  EXPECT_EQ(nullptr, plat::get_proc(m, "malloc"));
  EXPECT_EQ(127u, plat::GetLastError());
  EXPECT_EQ(nullptr, plat::get_proc(m, "_malloc@4"));
  // A library without a version record reports 0.0.0.0.
  EXPECT_EQ(0u, plat::module_version(m));
  plat::free_library(m);
  EXPECT_EQ(0u, plat::module_version(nullptr));
}

TEST(Module, VersionsCompareInTheirPartOrder) {
  EXPECT_EQ(0x00030001000A0002u, plat::file_version(3, 1, 10, 2));
  EXPECT_LT(plat::file_version(3, 1, 10, 2), plat::file_version(3, 1, 10, 3));
  EXPECT_LT(plat::file_version(3, 1, 10, 65535), plat::file_version(3, 1, 11, 0));
  EXPECT_LT(plat::file_version(2, 65535, 65535, 65535), plat::file_version(3, 0, 0, 0));
}

}  // namespace
