// READSEER's frames, commands and replies, and the program over raw bytes:
// what it answers without a form set, how it ends, and what it writes to
// standard output (replies, nothing else).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "outside/READSEER/readseer.h"
#include "platform/errors.h"
#include "platform/process.h"
#include "testkit/sandbox.h"

namespace readseer {
namespace {

const std::string kProgram = READSEER_PATH;

// Builds a frame as the program expects it: a little-endian u16 length n counting the text and its
// terminator, then both; "QUIT" gives 05 00 'Q' 'U' 'I' 'T' 00, seven bytes in all.
std::string frame(const std::string& text) {
  const size_t n = text.size() + 1;
  std::string f;
  f.push_back(static_cast<char>(n & 0xFF));
  f.push_back(static_cast<char>(n >> 8));
  return f + text + std::string(1, '\0');
}

// The expected reply: the length 15 as 0F 00, the 14 characters of text, and a terminator, 17
// bytes. The literal is given its length because it holds a zero byte.
std::string reply(const char* text) {
  return std::string("\x0f\x00", 2) + text + std::string(1, '\0');
}

TEST(ReadseerFrames, FramesAreTakenOneByOne) {
  const std::string two = frame("SETFMT a.lyt") + frame("QUIT");
  const auto* data = reinterpret_cast<const uint8_t*>(two.data());
  size_t used = 0;
  std::string text;
  ASSERT_EQ(parse_frame(data, two.size(), &used, &text), FrameStatus::kFrame);
  EXPECT_EQ(text, "SETFMT a.lyt");
  // "SETFMT a.lyt" is 12 characters; with the terminator, n is 13, and the two length bytes make
  // 15.
  EXPECT_EQ(used, 15u);
  // data + used and two.size() - used are worked out before the call, which sets used back to 0 at
  // its start.
  ASSERT_EQ(parse_frame(data + used, two.size() - used, &used, &text), FrameStatus::kFrame);
  EXPECT_EQ(text, "QUIT");

  struct Case {
    std::string bytes;
    FrameStatus status;
  };
  // 271 characters and a terminator make n = 272, which equals kMaxFrame, the longest length
  // accepted.
  const std::string longest = frame(std::string(271, 'x'));
  // The length is read low byte first: "\x11\x01" is 0x0111 = 273, one above kMaxFrame, so it is
  // bad with no body at all. A single "\x05" still lacks the length's second byte.
  const Case cases[] = {
      {"", FrameStatus::kIncomplete},
      {std::string("\x05", 1), FrameStatus::kIncomplete},
      {std::string("\x05\x00QU", 4), FrameStatus::kIncomplete},
      {std::string("\x00\x00", 2), FrameStatus::kBad},        // nothing to read
      {std::string("\x11\x01", 2), FrameStatus::kBad},        // 273 bytes: above the buffer
      {std::string("\xff\xff", 2), FrameStatus::kBad},
      {std::string("\x04\x00QUIT", 6), FrameStatus::kBad},    // no terminator
      {longest, FrameStatus::kFrame},                          // 272 bytes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_frame(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &used, &text), c.status)
        << c.bytes.size();
  }
}

TEST(ReadseerFrames, CommandsAreToldByTheirExactKeyword) {
  struct Case {
    std::string text;
    CommandKind kind;
    const char* argument;
  };
  // Each keyword carries its trailing blank and is compared by case, so "SETFMT" and "QUIT " are
  // unknown. A text holding a zero byte is unknown and has an empty argument.
  const Case cases[] = {
      {"SETFMT a b.lyt", CommandKind::kSetFormat, "a b.lyt"},
      {"SETLAYDICT ", CommandKind::kSetLayoutDict, ""},
      {"SETSCNR ", CommandKind::kSetScanner, ""},
      {"SETIMG p.tif", CommandKind::kSetImage, "p.tif"},
      {"STARTRCG r.NOT", CommandKind::kStartRecognition, "r.NOT"},
      {"MAKETMPLT x", CommandKind::kMakeTemplate, "x"},
      {"QUIT", CommandKind::kQuit, ""},
      {"QUIT ", CommandKind::kUnknown, ""},
      {"SETFMT", CommandKind::kUnknown, ""},  // the keyword's blank is part of it
      {"setfmt a.lyt", CommandKind::kUnknown, ""},
      {std::string("SETIMG a\0b", 10), CommandKind::kUnknown, ""},
      {"", CommandKind::kUnknown, ""},
  };
  for (const Case& c : cases) {
    const Command got = split_command(c.text);
    EXPECT_EQ(got.kind, c.kind) << c.text;
    EXPECT_EQ(got.argument, c.argument) << c.text;
  }
}

TEST(ReadseerFrames, RepliesCarryTheirWordByTheCodesSeverity) {
  // The word comes from bits 31 and 30 together. 0x80000001 sets only bit 31, so its reply is
  // READY; 0xE0002441 sets both, so its reply is ERROR.
  EXPECT_EQ(make_reply(0), reply("READY 00000000"));
  EXPECT_EQ(make_reply(0x61232200u), reply("READY 61232200"));
  EXPECT_EQ(make_reply(0x80000001u), reply("READY 80000001"));
  EXPECT_EQ(make_reply(0xE0002441u), reply("ERROR E0002441"));
  EXPECT_EQ(make_reply(0xC0000032u), reply("ERROR C0000032"));
}

// The program started with its input and output on two ends of ours.
struct Program {
  plat::PipedChild child;
  // With no arguments given, the program is started with "-IPC", the only command line it accepts.
  explicit Program(const std::vector<std::string>& args = {"-IPC"}) {
    EXPECT_EQ(plat::start_piped_process(kProgram, args, &child), 0u);
  }
  // A program that is still running is killed and waited for, so it does not outlive the test.
  ~Program() {
    plat::stream_close(&child.input);
    plat::stream_close(&child.output);
    if (child.pid > 0) {
      plat::kill_process(child.pid);
      uint32_t ignored = 0;
      (void)plat::wait_process(child.pid, 10000, &ignored);
    }
  }
  void Send(const std::string& bytes) { EXPECT_EQ(plat::stream_write(child.input, bytes.data(), bytes.size()), 0u); }
  std::string Read(size_t n) {
    std::string got(n, '\0');
    EXPECT_EQ(plat::stream_read(child.output, got.data(), n), 0u);
    return got;
  }
  // Closes our side and answers the program's exit code.
  uint32_t End() {
    // Closing our input gives the program an end of input. Between frames, that makes it close the
    // library and exit with 0.
    plat::stream_close(&child.input);
    uint32_t code = 999;
    EXPECT_EQ(plat::wait_process(child.pid, 20000, &code), 0u);
    // Marks the child as gone, so the destructor kills nothing.
    child.pid = -1;
    return code;
  }
  // Whatever the program wrote after what was read: nothing, when it kept
  // to its replies.
  std::string Rest() {
    std::string rest;
    char c;
    while (plat::stream_read(child.output, &c, 1) == 0) rest.push_back(c);
    return rest;
  }
};

TEST(ReadseerProgram, AnswersWhatNeedsNoFormAndQuits) {
  testkit::Sandbox sb;
  // The page library's trace lines are switched on: they must not reach
  // the replies.
  sb.set_dword(HKEY_LOCAL_MACHINE, testkit::family("TraceConsole"), "Switch", 1);
  Program p;
  p.Send(frame("SETSCNR "));
  // Each reply is read as 17 bytes: the two length bytes and 15 more.
  EXPECT_EQ(p.Read(17), reply("READY 00000000"));
  p.Send(frame("MAKETMPLT x.txt"));
  EXPECT_EQ(p.Read(17), reply("ERROR C0000032"));
  p.Send(frame("HELLO"));
  // "HELLO" matches no keyword, so the reply carries kBadCommand.
  EXPECT_EQ(p.Read(17), reply("ERROR C0000057"));
  p.Send(frame("QUIT"));
  EXPECT_EQ(p.Read(17), reply("READY 00000000"));
  // After QUIT the program returns from main. Any byte still on its output would have come from
  // something other than a reply.
  EXPECT_EQ(p.Rest(), "");
  EXPECT_EQ(p.End(), 0u);
}

TEST(ReadseerProgram, HowItEnds) {
  testkit::Sandbox sb;
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> args;
    uint32_t exit_code;
  };
  // "\x0e\x00SETF" announces 14 bytes but sends 4, so the input ends inside a frame. The 273-byte
  // case is refused from its length alone.
  const Case cases[] = {
      {"end of input between frames", frame("SETSCNR "), {"-IPC"}, 0},
      {"end of input at once", "", {"-IPC"}, 0},
      {"a length above 272", std::string("\x11\x01", 2) + std::string(273, 'x'), {"-IPC"}, kExitBadFrame},
      {"no terminator", std::string("\x04\x00QUIT", 6), {"-IPC"}, kExitBadFrame},
      {"end of input inside a frame", std::string("\x0e\x00SETF", 6), {"-IPC"}, kExitBadFrame},
      {"without -IPC", "", {}, kExitBadCommandLine},
      {"with more", "", {"-IPC", "x"}, kExitBadCommandLine},
  };
  for (const Case& c : cases) {
    Program p(c.args);
    // With empty input nothing is sent, and End closes our side at once.
    if (!c.input.empty()) p.Send(c.input);
    EXPECT_EQ(p.End(), c.exit_code) << c.name;
  }
}

}  // namespace
}  // namespace readseer
