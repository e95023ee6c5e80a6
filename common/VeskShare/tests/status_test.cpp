// Per-thread block, last status code, event-log report and trace console.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

#include "common/VeskShare/basekit.h"
#include "platform/console.h"
#include "platform/files.h"
#include "common/VeskShare/tests/test_util.h"
#include "testkit/sandbox.h"

namespace {

using basekit_test::ConsoleCapture;
using basekit_test::EventCapture;
using basekit_test::run_in_thread;

// Settings keys used by the sandboxed tests: kLogKey holds LogFileName and LogFileCount, and
// kConsoleKey holds Switch, BufferX and BufferY.
const std::string kLogKey = testkit::family("LOG");
const std::string kConsoleKey = testkit::family("TraceConsole");

uint32_t reg_dword(const std::string& key, const char* name) {
  // A missing value reads back as 0xDEADBEEF, so a setting that was never written fails the
  // equality checks instead of passing as zero.
  return plat::reg_get_dword(HKEY_LOCAL_MACHINE, key.c_str(), name, 0xDEADBEEFu);
}

TEST(ThreadBlock, FreshThreadStartsAtZeroAndKeepsCodesBitForBit) {
  testkit::Sandbox sb;
  // A count of 0 keeps this test from writing any log file when the thread ends.
  sb.set_dword(HKEY_LOCAL_MACHINE, kLogKey, "LogFileCount", 0);
  EventCapture events;
  tagVESKTLS* seen = nullptr;
  // The body runs on a new thread, so GetVeskTLS builds the block there for the first time.
  run_in_thread([&] {
    EXPECT_EQ(Q4vaGetError(), 0u);
    tagVESKTLS* block = GetVeskTLS();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GetVeskTLS(), block);
    EXPECT_NE(block->log, nullptr);
    EXPECT_NE(block->console, nullptr);
    Q4vaSetError(0x40000000u);
    EXPECT_EQ(Q4vaGetError(), 0x40000000u);
    // The code is stored in the block unchanged, with no masking of its high bits.
    EXPECT_EQ(block->last_code, 0x40000000u);
    seen = block;
  });
  // `seen` is set only at the end of the body, so a failed ASSERT inside the thread, which only
  // returns from the lambda, leaves it null here.
  EXPECT_NE(seen, nullptr);
  // Each thread has its own code.
  run_in_thread([] { EXPECT_EQ(Q4vaGetError(), 0u); });
}

struct ReportCase {
  uint32_t code;
  int expect_type;  // -1: nothing reported
};

// Prints the parameter as its code in hex, so gtest shows failing cases by code.
void PrintTo(const ReportCase& c, std::ostream* os) { *os << std::hex << c.code; }

class ThreadEndReport : public ::testing::TestWithParam<ReportCase> {};

// The reporting happens when the thread ends and its block is torn down, not when Q4vaSetError is
// called.
TEST_P(ThreadEndReport, ReportsBySeverityAndWritesTheLog) {
  const ReportCase& c = GetParam();
  testkit::Sandbox sb;
  // The file name gets its number before the extension, so "S.log" with count 1 is written as
  // "S1.log".
  sb.set_string(HKEY_LOCAL_MACHINE, kLogKey, "LogFileName", "S.log");
  sb.set_dword(HKEY_LOCAL_MACHINE, kLogKey, "LogFileCount", 1);
  EventCapture events;
  run_in_thread([&] { Q4vaSetError(c.code); });
  // Going by the cases below, codes whose top two bits are 01, 10 and 11 report event types 4, 2
  // and 1, and codes with top bits 00 report nothing.
  if (c.expect_type < 0) {
    EXPECT_TRUE(events.events().empty());
  } else {
    ASSERT_EQ(events.events().size(), 1u);
    const plat::EventRecord& e = events.events()[0];
    EXPECT_EQ(e.source, "VESKOCR");
    EXPECT_EQ(e.type, c.expect_type);
    EXPECT_EQ(e.category, 1);
    EXPECT_EQ(e.event_id, c.code);
  }
  std::vector<uint8_t> file;
  // The file is written even for codes that report nothing.
  ASSERT_EQ(plat::read_file(sb.state_dir() + "/S1.log", file), 0u);
  // 24576 bytes is three times the 8192-byte stride used in ExitingThreadWritesItsLog.
  EXPECT_EQ(file.size(), 24576u);
}

INSTANTIATE_TEST_SUITE_P(Basekit, ThreadEndReport,
                         ::testing::Values(ReportCase{0, -1}, ReportCase{0x01B10005u, -1},
                                           ReportCase{0x40000001u, 4}, ReportCase{0x80000002u, 2},
                                           ReportCase{0xC0000003u, 1}),
                         [](const ::testing::TestParamInfo<ReportCase>& info) {
                           char name[16];
                           // For example "code_C0000003": 5 + 8 characters plus the terminator fit
                           // in the 16-byte buffer.
                           std::snprintf(name, sizeof name, "code_%08X", info.param.code);
                           return std::string(name);
                         });

TEST(ThreadBlock, CountZeroWritesNoFileButStillReports) {
  testkit::Sandbox sb;
  sb.set_string(HKEY_LOCAL_MACHINE, kLogKey, "LogFileName", "Z.log");
  sb.set_dword(HKEY_LOCAL_MACHINE, kLogKey, "LogFileCount", 0);
  EventCapture events;
  // The event is still reported here, even though no log file is written.
  run_in_thread([] { Q4vaSetError(0xC1230001u); });
  EXPECT_EQ(events.events().size(), 1u);
  EXPECT_FALSE(plat::file_exists(sb.state_dir() + "/Z1.log"));
  EXPECT_FALSE(plat::file_exists(sb.state_dir() + "/Z0.log"));
}

TEST(ThreadBlock, MissingSettingsUseErrorLogAndTenFiles) {
  testkit::Sandbox sb;
  // Each old file holds its own path as its content, so after rotation the content shows which
  // file it came from.
  for (int n = 1; n <= 10; ++n) {
    const std::string name = sb.state_dir() + "/error" + std::to_string(n) + ".log";
    ASSERT_EQ(plat::write_file_atomic(name, name.data(), name.size()), 0u);
  }
  // No settings are written, so the defaults apply: the name "error.log" and ten files.
  run_in_thread([] { common_log(0x01010000u, "x", 1, 0); });
  std::vector<uint8_t> bytes;
  ASSERT_EQ(plat::read_file(sb.state_dir() + "/error1.log", bytes), 0u);
  // error1.log is the new file written at the thread's end; the old files have each moved up one
  // number.
  EXPECT_EQ(bytes.size(), 24576u);
  // error9 moved over error10; the old error10 is gone.
  ASSERT_EQ(plat::read_file(sb.state_dir() + "/error10.log", bytes), 0u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), sb.state_dir() + "/error9.log");
  EXPECT_FALSE(plat::file_exists(sb.state_dir() + "/error11.log"));
}

TEST(ThreadBlock, FailedEventReportIsShownOnTheConsole) {
  testkit::Sandbox sb;
  sb.set_dword(HKEY_LOCAL_MACHINE, kLogKey, "LogFileCount", 0);
  // The sink answers 5 to every report, which makes the report count as failed.
  EventCapture events(5);
  ConsoleCapture console;
  run_in_thread([] { Q4vaSetError(0x80000001u); });
  // The expected text carries the sink's answer 5 as the code and event type 2, the type that a
  // code with top bits 10 reports.
  EXPECT_EQ(console.all(),
            "イベントログの追加に失敗しました。以下の値をメモしてください。\npoint = 2, code = 0x00000005\n"
            "EventType = 0x00000002");
}

// The editor writes the areas itself after an error report and reads the code.
struct WriteFailCase {
  uint32_t before;
  uint32_t after;
};

TEST(ThreadBlock, LogFileThatCannotBeCreatedSetsItsCode) {
  for (const WriteFailCase& c : {WriteFailCase{0, 0xE1B12271u}, WriteFailCase{0x80000001u, 0xE1B12271u},
                                 WriteFailCase{0xC0000001u, 0xC0000001u}}) {
    testkit::Sandbox sb;
    EventCapture events;
    const std::string blocker = sb.root() + "/plain-file";
    ASSERT_EQ(plat::write_file_atomic(blocker, "x", 1), 0u);
    // The state directory is asked for under a plain file, so it can never be made and the log
    // file cannot be created.
    setenv("QUORREL_STATE", (blocker + "/state").c_str(), 1);
    run_in_thread([&] {
      Q4vaSetError(c.before);
      // The write is expected to return 0 when the file cannot be created.
      EXPECT_EQ(GetVeskTLS()->log->WriteAllLogAreas(), 0);
      EXPECT_EQ(Q4vaGetError(), c.after);
      Q4vaSetError(0);  // nothing to report at the thread's end
    });
  }
}

// The thread that exits the process has its areas written at exit too.
TEST(ThreadBlock, ExitingThreadWritesItsLog) {
  testkit::Sandbox sb;
  sb.set_string(HKEY_LOCAL_MACHINE, kLogKey, "LogFileName", "M.log");
  sb.set_dword(HKEY_LOCAL_MACHINE, kLogKey, "LogFileCount", 2);
  EventCapture events;
  // The body runs in a child process; the process exit writes the main thread's log, and the
  // parent reads the file after the child is gone.
  EXPECT_EXIT(
      {
        common_log(0x00090000u, "main", 4, 2);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  std::vector<uint8_t> bytes;
  ASSERT_EQ(plat::read_file(sb.state_dir() + "/M1.log", bytes), 0u);
  ASSERT_EQ(bytes.size(), 24576u);
  // The four bytes "main" are expected at offset 44 of the third 8192-byte area.
  EXPECT_EQ(0, std::memcmp(bytes.data() + 2 * 8192 + 44, "main", 4));
}

TEST(TraceConsole, OpensFromSettingsAndKeepsItsSize) {
  testkit::Sandbox sb;
  sb.set_dword(HKEY_LOCAL_MACHINE, kLogKey, "LogFileCount", 0);
  sb.set_dword(HKEY_LOCAL_MACHINE, kConsoleKey, "Switch", 1);
  sb.set_dword(HKEY_LOCAL_MACHINE, kConsoleKey, "BufferX", 60);
  sb.set_dword(HKEY_LOCAL_MACHINE, kConsoleKey, "BufferY", 40);
  ASSERT_FALSE(plat::console_is_open());
  run_in_thread([] {
    ASSERT_NE(GetVeskTLS(), nullptr);
    EXPECT_TRUE(plat::console_is_open());
    int columns = 0;
    int rows = 0;
    plat::console_get_size(&columns, &rows);
    // BufferX 60 is below the minimum of 80 columns, so the console gets 80; rows 40 is above the
    // minimum of 30 and is kept.
    EXPECT_EQ(columns, 80);
    EXPECT_EQ(rows, 40);
    // A second thread shares the console and leaves it open when it ends.
    run_in_thread([] {
      ASSERT_NE(GetVeskTLS(), nullptr);
      EXPECT_TRUE(plat::console_is_open());
    });
    EXPECT_TRUE(plat::console_is_open());
    plat::console_set_size(120, 55);  // the operator resized it
  });
  // Only the thread that opened the console closes it, and on closing it writes its current size
  // back to the settings.
  EXPECT_FALSE(plat::console_is_open());
  EXPECT_EQ(reg_dword(kConsoleKey, "BufferX"), 120u);
  EXPECT_EQ(reg_dword(kConsoleKey, "BufferY"), 55u);
}

TEST(TraceConsole, SizesTakeTheirLowSixteenBitsWithMinimums) {
  struct Case {
    uint32_t x, y;
    int columns, rows;
  };
  // Only the low 16 bits count, as a signed number: 0x1FFFF gives -1, which becomes the 80
  // minimum, and 0x20064 gives 100.
  for (const Case& c : {Case{60, 40, 80, 40}, Case{81, 31, 81, 31}, Case{0x0001FFFFu, 0x00020064u, 80, 100},
                        Case{0x7FFF, 30, 32767, 30}}) {
    testkit::Sandbox sb;
    sb.set_dword(HKEY_LOCAL_MACHINE, kLogKey, "LogFileCount", 0);
    sb.set_dword(HKEY_LOCAL_MACHINE, kConsoleKey, "Switch", 1);
    sb.set_dword(HKEY_LOCAL_MACHINE, kConsoleKey, "BufferX", c.x);
    sb.set_dword(HKEY_LOCAL_MACHINE, kConsoleKey, "BufferY", c.y);
    run_in_thread([&] {
      ASSERT_NE(GetVeskTLS(), nullptr);
      int columns = 0;
      int rows = 0;
      plat::console_get_size(&columns, &rows);
      EXPECT_EQ(columns, c.columns) << c.x;
      EXPECT_EQ(rows, c.rows) << c.y;
    });
  }
}

TEST(TraceConsole, StaysClosedWithoutSwitch) {
  // A missing Switch and a Switch of 0 both leave the console closed.
  for (const bool present : {false, true}) {
    testkit::Sandbox sb;
    sb.set_dword(HKEY_LOCAL_MACHINE, kLogKey, "LogFileCount", 0);
    if (present) sb.set_dword(HKEY_LOCAL_MACHINE, kConsoleKey, "Switch", 0);
    run_in_thread([] {
      ASSERT_NE(GetVeskTLS(), nullptr);
      EXPECT_FALSE(plat::console_is_open());
    });
  }
}

}  // namespace
