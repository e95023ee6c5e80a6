// Starting programs: found along PATH, one argument per vector entry, no
// shell, waited for or not, Win32 numbers for the failures.
#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/errors.h"
#include "testkit/sandbox.h"

namespace {

// A program that writes each of its arguments on a line of its own to the
// file named by RECORD_TO, then exits with the status named by EXIT_WITH.
std::string write_stub(const std::string& dir, const std::string& name) {
  const std::string path = dir + "/" + name;
  std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$RECORD_TO\"\n"
                         "exit \"${EXIT_WITH:-0}\"\n";
  chmod(path.c_str(), 0755);
  return path;
}

std::string read_all(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct ProcessTest : ::testing::Test {
  testkit::Sandbox sb;
  std::string bin = sb.make_dir("bin");
  std::string record = sb.root() + "/args.txt";
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  void SetUp() override {
    write_stub(bin, "recorder");
    setenv("PATH", (bin + ":" + old_path).c_str(), 1);
    setenv("RECORD_TO", record.c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", old_path.c_str(), 1);
    unsetenv("RECORD_TO");
    unsetenv("EXIT_WITH");
  }
};

TEST_F(ProcessTest, FoundAlongThePathWithEachArgumentWhole) {
  uint32_t status = 99;
  const std::string odd = sb.root() + "/a b;c $(echo x) 'q'.txt";
  ASSERT_EQ(plat::start_process("recorder", {odd, "", "*"}, true, &status), 0u);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(read_all(record), odd + "\n\n*\n");
}

TEST_F(ProcessTest, ExitStatusReachesTheWaitingCaller) {
  setenv("EXIT_WITH", "7", 1);
  uint32_t status = 0;
  ASSERT_EQ(plat::start_process(bin + "/recorder", {}, true, &status), 0u);
  EXPECT_EQ(status, 7u);
}

TEST_F(ProcessTest, FailuresAnswerWin32Numbers) {
  const std::string plain = sb.root() + "/not-executable";
  std::ofstream(plain) << "#!/bin/sh\n";
  chmod(plain.c_str(), 0644);
  struct Case {
    std::string program;
    uint32_t code;
  } cases[] = {
      {"no-such-program-here", 2},
      {sb.root() + "/missing/recorder", 2},
      {plain, 5},
      {"", 87},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    plat::SetLastError(0);
    EXPECT_EQ(plat::start_process(c.program, {"x"}, true), c.code);
    EXPECT_EQ(plat::GetLastError(), c.code);
  }
}

TEST_F(ProcessTest, WithoutWaitingReturnsBeforeTheProgramEnds) {
  const std::string slow = bin + "/slow";
  std::ofstream(slow) << "#!/bin/sh\nsleep 1\nprintf '%s\\n' \"$1\" > \"$RECORD_TO\"\n";
  chmod(slow.c_str(), 0755);
  ASSERT_EQ(plat::start_process("slow", {"done"}, false), 0u);
  EXPECT_EQ(read_all(record), "");
  // The program writes its record a second later, on its own.
  for (int i = 0; i < 200 && read_all(record).empty(); ++i) usleep(50 * 1000);
  EXPECT_EQ(read_all(record), "done\n");
}

// A child spoken to over its standard input and output.
TEST_F(ProcessTest, PipedChildTalksOverTwoEndsAndIsWaitedFor) {
  plat::PipedChild child;
  ASSERT_EQ(plat::start_piped_process("/bin/cat", {}, &child), 0u);
  EXPECT_GT(child.pid, 0);
  EXPECT_GT(child.input, 2);
  EXPECT_GT(child.output, 2);
  ASSERT_EQ(plat::stream_write(child.input, "hello", 5), 0u);
  char got[5] = {};
  ASSERT_EQ(plat::stream_read(child.output, got, 5), 0u);
  EXPECT_EQ(std::string(got, 5), "hello");
  // The end of the child's input ends it; its output then ends too.
  plat::stream_close(&child.input);
  EXPECT_EQ(child.input, -1);
  EXPECT_EQ(plat::stream_read(child.output, got, 1), plat::kErrorBrokenPipe);
  uint32_t code = 99;
  EXPECT_EQ(plat::wait_process(child.pid, 5000, &code), 0u);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(plat::wait_process(child.pid, 0, &code), 87u);  // reaped already
  plat::stream_close(&child.output);
}

TEST_F(ProcessTest, PipedChildBoundedWaitKillAndBrokenPipe) {
  plat::PipedChild child;
  ASSERT_EQ(plat::start_piped_process("/bin/sleep", {"30"}, &child), 0u);
  uint32_t code = 0;
  EXPECT_EQ(plat::wait_process(child.pid, 50, &code), 258u);
  EXPECT_EQ(plat::kill_process(child.pid), 0u);
  EXPECT_EQ(plat::wait_process(child.pid, 5000, &code), 0u);
  EXPECT_EQ(code, 128u + 9u);
  // Nobody reads the far end any more: a write fails without a signal.
  std::string big(1 << 20, 'x');
  EXPECT_EQ(plat::stream_write(child.input, big.data(), big.size()), plat::kErrorBrokenPipe);
  plat::stream_close(&child.input);
  plat::stream_close(&child.output);
}

TEST_F(ProcessTest, PipedChildIsNotSearchedAlongThePath) {
  plat::PipedChild child;
  EXPECT_EQ(plat::start_piped_process("recorder", {}, &child), 2u);
  EXPECT_EQ(child.pid, -1);
  EXPECT_EQ(child.input, -1);
  EXPECT_EQ(plat::start_piped_process("", {}, &child), 87u);
  EXPECT_EQ(plat::start_piped_process("/bin/cat", {}, nullptr), 87u);
  // Its exit status comes back through the bounded wait.
  setenv("EXIT_WITH", "9", 1);
  ASSERT_EQ(plat::start_piped_process(bin + "/recorder", {"a"}, &child), 0u);
  uint32_t code = 0;
  EXPECT_EQ(plat::wait_process(child.pid, 5000, &code), 0u);
  EXPECT_EQ(code, 9u);
  plat::stream_close(&child.input);
  plat::stream_close(&child.output);
}

}  // namespace
