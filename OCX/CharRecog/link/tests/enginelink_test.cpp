// The engine link over real pipes, against the scripted engine: the bytes
// each command puts on the wire, how replies are read, and what a dead or
// misbehaving engine leaves behind (nothing: no open end, no process, no
// zombie, a host that is still alive).
#include "OCX/CharRecog/link/enginelink.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "OCX/CharRecog/link/tests/scripted_engine.h"
#include "platform/errors.h"
#include "platform/registry.h"
#include "testkit/sandbox.h"
#include "testkit/testenv.h"

namespace readpanel {
namespace {

const std::string kEngine = SCRIPTED_ENGINE_PATH;

std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}

// A frame as the link writes it: u16 little-endian length, text, terminator.
std::string frame(const std::string& text) {
  const size_t n = text.size() + 1;
  return bytes({static_cast<int>(n & 0xFF), static_cast<int>(n >> 8)}) + text + std::string(1, '\0');
}

// True while /proc holds an entry for the process (running or a zombie).
bool process_exists(int pid) {
  struct stat st;
  return pid > 0 && stat(("/proc/" + std::to_string(pid)).c_str(), &st) == 0;
}

struct LinkTest : ::testing::Test {
  testkit::Sandbox sb;
  std::string script = sb.root() + "/script";
  testkit::Env env{scripted_engine::kScriptVariable, script};
  uint32_t old_bound = SetEngineWaitBoundForTesting(2000);

  ~LinkTest() override { SetEngineWaitBoundForTesting(old_bound); }

  void Script(const std::string& text) { std::ofstream(script) << text; }
  std::string Received() const { return testkit::slurp(script + scripted_engine::kBytesSuffix); }
  std::vector<std::string> Info() const { return testkit::lines_of(script + scripted_engine::kInfoSuffix); }
};

TEST_F(LinkTest, CommandsGoOutFramedAndAreAnsweredInTurn) {
  Script("serve\n");
  EngineLink link;
  ASSERT_EQ(link.Open(kEngine), 0u);
  EXPECT_TRUE(link.IsOpen());
  EXPECT_EQ(link.SendFormats(std::vector<std::string>{"a.lyt", "b.lyt"}), 0u);
  EXPECT_EQ(link.SendLayoutDict("layout.dic"), 0u);
  EXPECT_EQ(link.SendImage("page.tif"), 0u);
  EXPECT_EQ(link.StartRecognition("out.NOT"), 0u);
  const int pid = link.ProcessId();
  link.Close();
  EXPECT_FALSE(process_exists(pid));
  EXPECT_EQ(Received(), frame("SETFMT a.lyt") + frame("SETFMT b.lyt") + frame("SETLAYDICT layout.dic") +
                            frame("SETSCNR ") + frame("SETIMG page.tif") + frame("STARTRCG out.NOT") + frame("QUIT"));
}

TEST_F(LinkTest, WireBytesOfTheShortCommands) {
  Script("serve\n");
  EngineLink link;
  ASSERT_EQ(link.Open(kEngine), 0u);
  const char* none[] = {nullptr};
  EXPECT_EQ(link.SendFormats(none), 0u);  // nothing for an empty list
  EXPECT_EQ(link.Send(EngineCommand::SetScanner, ""), 0u);
  link.Close();
  EXPECT_EQ(Received(), bytes({0x09, 0x00}) + "SETSCNR " + bytes({0}) + bytes({0x05, 0x00}) + "QUIT" + bytes({0}));
}

TEST_F(LinkTest, EngineStartsWithIpcAndHoldsOnlyTheStandardDescriptors) {
  // A descriptor the host leaves inheritable must not reach the engine.
  const int leaky = open("/dev/null", O_RDONLY);
  ASSERT_GE(leaky, 0);
  Script("serve\n");
  EngineLink link;
  ASSERT_EQ(link.Open(kEngine), 0u);
  link.Close();
  close(leaky);
  const std::vector<std::string> info = Info();
  ASSERT_GE(info.size(), 2u);
  EXPECT_EQ(info[0], "args -IPC");
  EXPECT_EQ(info[1], "fds 0 1 2");
}

TEST_F(LinkTest, RepliesParseAsTheirCode) {
  struct Case {
    const char* reply;
    uint32_t code;
  };
  const Case cases[] = {
      {"READY ", 0},                    // exactly six characters
      {"READY 00000000", 0},
      {"READY 61232200", 0x61232200u},
      {"ERROR E0002441", 0xE0002441u},
      {"ERROR e0002441", 0xE0002441u},  // lower-case digits count
      {"READY X1", 0},                  // a seventh character that is no digit
      {"READY 12G4", 0x12u},            // digits up to the first other character
      {"REA", 0},                       // shorter than the reply word
      {"", 0},
  };
  std::string text;
  for (const Case& c : cases) text += std::string("answer SETSCNR ") + c.reply + "\n";
  Script(text);
  EngineLink link;
  ASSERT_EQ(link.Open(kEngine), 0u);
  for (const Case& c : cases) {
    EXPECT_EQ(link.Send(EngineCommand::SetScanner, ""), c.code) << '"' << c.reply << '"';
    EXPECT_FALSE(link.TransferFailed());
  }
  link.Close();

  for (const Case& c : cases) EXPECT_EQ(ParseEngineReply(c.reply, std::strlen(c.reply)), c.code) << c.reply;
  EXPECT_EQ(ParseEngineReply(nullptr, 0), 0u);
}

TEST_F(LinkTest, AnErrorCodeDoesNotStopTheFormatsButSetscnrDecidesNothing) {
  Script("answer SETFMT ERROR C0000002\nanswer SETSCNR ERROR C0000003\n");
  EngineLink link;
  ASSERT_EQ(link.Open(kEngine), 0u);
  EXPECT_EQ(link.SendFormats(std::vector<std::string>{"a.lyt", "b.lyt"}), 0u);  // the last path's reply
  EXPECT_EQ(link.SendImage("p.tif"), 0u);  // SETIMG followed and answered
  link.Close();
  EXPECT_EQ(Received(), frame("SETFMT a.lyt") + frame("SETFMT b.lyt") + frame("SETSCNR ") + frame("SETIMG p.tif") +
                            frame("QUIT"));
}

// Each way an engine can fail a transfer closes the link, reaps the engine
// and leaves the code the control reports.
TEST_F(LinkTest, AFailedTransferClosesTheLinkAndReapsTheEngine) {
  struct Case {
    const char* name;
    const char* script;
    uint32_t code;
  };
  const Case cases[] = {
      {"dies inside a reply", "frame\ncut 5 READY 00000000\nexit 7\n", 7},
      {"exits before reading", "exit 5\n", 5},
      {"reply of 5,000 bytes", "frame\nbig 5000\n", plat::kErrorMoreData},
      {"closes its output", "frame\nexit 42\n", 42},
  };
  for (const Case& c : cases) {
    Script(c.script);
    EngineLink link;
    ASSERT_EQ(link.Open(kEngine), 0u) << c.name;
    const int pid = link.ProcessId();
    EXPECT_EQ(link.SendFormats(std::vector<std::string>{"a.lyt", "b.lyt"}), c.code) << c.name;
    EXPECT_TRUE(link.TransferFailed()) << c.name;
    EXPECT_FALSE(link.IsOpen()) << c.name;
    EXPECT_EQ(link.LastCode(), c.code) << c.name;
    EXPECT_EQ(plat::GetLastError(), c.code) << c.name;
    EXPECT_FALSE(process_exists(pid)) << c.name;
    // The loop stopped at the failed transfer.
    EXPECT_EQ(Received().find("b.lyt"), std::string::npos) << c.name;
    // Nothing further reaches a closed link, and closing it again is harmless.
    link.Close();
    EXPECT_EQ(link.LastCode(), c.code) << c.name;
    std::remove((script + scripted_engine::kBytesSuffix).c_str());
  }
}

TEST_F(LinkTest, AnEngineThatDoesNotEndAfterABrokenTransferIsKilledWith1067) {
  SetEngineWaitBoundForTesting(200);
  Script("frame\nclose-output\nhang\n");
  EngineLink link;
  ASSERT_EQ(link.Open(kEngine), 0u);
  const int pid = link.ProcessId();
  EXPECT_EQ(link.SendLayoutDict("x.dic"), kEngineKilledCode);
  EXPECT_TRUE(link.TransferFailed());
  EXPECT_FALSE(process_exists(pid));
}

TEST_F(LinkTest, AnEngineKilledInsideAReplyLeavesItsSignalCode) {
  // The reply is cut and the engine keeps its output open: the link waits
  // for the rest (replies have no time-out) until the engine is killed.
  Script("frame\ncut 3 READY 00000000\nhang\n");
  EngineLink link;
  ASSERT_EQ(link.Open(kEngine), 0u);
  const int pid = link.ProcessId();
  std::thread killer([pid] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(pid, SIGKILL);
  });
  const uint32_t code = link.SendLayoutDict("x.dic");
  killer.join();
  EXPECT_TRUE(link.TransferFailed());
  EXPECT_EQ(code, 128u + SIGKILL);
  EXPECT_FALSE(process_exists(pid));
}

TEST_F(LinkTest, CloseKillsAnEngineThatNoLongerReadsWith1067) {
  Script("close-input\nhang\n");
  EngineLink link;
  ASSERT_EQ(link.Open(kEngine), 0u);
  const int pid = link.ProcessId();
  // Let the engine close its input first.
  for (int i = 0; i < 2000 && Info().size() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(Info().back(), "input closed");
  link.Close();
  EXPECT_EQ(link.LastCode(), kEngineKilledCode);
  EXPECT_FALSE(process_exists(pid));
}

TEST_F(LinkTest, CloseKillsAnEngineThatAnswersQuitAndKeepsRunningOnceTheBoundHasPassed) {
  SetEngineWaitBoundForTesting(200);
  Script("ignore-quit\n");
  EngineLink link;
  ASSERT_EQ(link.Open(kEngine), 0u);
  const int pid = link.ProcessId();
  link.Close();
  EXPECT_EQ(link.LastCode(), kEngineKilledCode);
  EXPECT_FALSE(process_exists(pid));
  EXPECT_EQ(Received(), frame("QUIT"));
}

TEST_F(LinkTest, AnEngineThatQuitsIsWaitedForAndLeavesItsReplyCode) {
  Script("answer QUIT READY 00000003\n");
  EngineLink link;
  ASSERT_EQ(link.Open(kEngine), 0u);
  const int pid = link.ProcessId();
  link.Close();
  EXPECT_EQ(link.LastCode(), 3u);
  EXPECT_FALSE(process_exists(pid));
}

TEST_F(LinkTest, AClosedLinkOpensAFreshEngine) {
  Script("serve\n");
  EngineLink link;
  ASSERT_EQ(link.Open(kEngine), 0u);
  EXPECT_EQ(link.Open(kEngine), 87u);  // one engine per link
  const int first = link.ProcessId();
  link.Close();
  ASSERT_EQ(link.Open(kEngine), 0u);
  EXPECT_NE(link.ProcessId(), first);
  EXPECT_EQ(link.SendLayoutDict("x"), 0u);
  link.Close();
}

TEST_F(LinkTest, AStartThatFailsLeavesItsWindowsNumber) {
  const std::string dir = sb.make_dir("engines");
  const std::string plain = dir + "/readseer";
  std::ofstream(plain) << "not a program\n";  // not executable
  const std::string text = sb.make_dir("text") + "/readseer";
  std::ofstream(text) << "neither a program nor a script\n";  // executable, but no format
  chmod(text.c_str(), 0755);
  struct Case {
    std::string path;
    uint32_t code;
  };
  const Case cases[] = {
      {dir + "/missing/readseer", 2},
      {dir + "/readseer-none", 2},
      {plain + "/readseer", 3},  // a file where a folder should be
      {plain, 5},
      {dir, 5},
      {text, 193},
      {"", 87},
  };
  for (const Case& c : cases) {
    EngineLink link;
    EXPECT_EQ(link.Open(c.path), c.code) << c.path;
    EXPECT_EQ(link.LastCode(), c.code) << c.path;
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(link.ProcessId(), -1);
  }
}

TEST_F(LinkTest, ACommandTooLongForItsBufferIsRefusedUnwritten) {
  Script("serve\n");
  EngineLink link;
  ASSERT_EQ(link.Open(kEngine), 0u);
  // "SETIMG " (7) + 264 + terminator = 272 fits; one more does not.
  const std::string fits(264, 'p');
  const std::string over(265, 'p');
  EXPECT_EQ(link.Send(EngineCommand::SetImage, fits.c_str()), 0u);
  EXPECT_EQ(link.Send(EngineCommand::SetImage, over.c_str()), plat::kErrorFilenameExcedRange);
  EXPECT_FALSE(link.TransferFailed());
  EXPECT_TRUE(link.IsOpen());
  link.Close();
  EXPECT_EQ(Received(), frame("SETIMG " + fits) + frame("QUIT"));
}

TEST_F(LinkTest, StartRecognitionSetsProductCodeBeforeTheCommandArrives) {
  // A value of another case and another number is overwritten in place.
  sb.set_dword(HKEY_LOCAL_MACHINE, "SOFTWARE\\KORVANT\\quorrel", "productcode", 0);
  Script("serve\n");
  EngineLink link;
  ASSERT_EQ(link.Open(kEngine), 0u);
  EXPECT_EQ(link.StartRecognition("r.NOT"), 0u);
  link.Close();
  const std::vector<std::string> info = Info();
  ASSERT_EQ(info.size(), 3u);
  EXPECT_EQ(info[2], "ProductCode 2");
  EXPECT_EQ(plat::reg_get_dword(HKEY_LOCAL_MACHINE, plat::kFamilyKey, "ProductCode", 0), 2u);
}

TEST_F(LinkTest, TheScriptedEngineWritesItsCannedResultsToTheNamedPaths) {
  std::ofstream(sb.root() + "/first.txt") << "first";
  std::ofstream(sb.root() + "/second.txt") << "second";
  Script("result " + sb.root() + "/first.txt\nresult " + sb.root() + "/second.txt\n");
  EngineLink link;
  ASSERT_EQ(link.Open(kEngine), 0u);
  for (const char* name : {"/r1", "/r2", "/r3"}) EXPECT_EQ(link.StartRecognition((sb.root() + name).c_str()), 0u);
  link.Close();
  EXPECT_EQ(testkit::slurp(sb.root() + "/r1"), "first");
  EXPECT_EQ(testkit::slurp(sb.root() + "/r2"), "second");
  EXPECT_EQ(testkit::slurp(sb.root() + "/r3"), "second");
}

TEST_F(LinkTest, KillRecordsTheCodeItWasGiven) {
  Script("serve\n");
  EngineLink link;
  EXPECT_EQ(link.Kill(9), 0u);  // nothing held: nothing done
  EXPECT_EQ(link.LastCode(), 0u);
  ASSERT_EQ(link.Open(kEngine), 0u);
  const int pid = link.ProcessId();
  EXPECT_EQ(link.Kill(1234), 0u);
  EXPECT_EQ(link.LastCode(), 1234u);
  EXPECT_EQ(link.ProcessId(), -1);
  EXPECT_FALSE(process_exists(pid));
  link.Close();  // the ends go; no engine is left to tell
}

TEST_F(LinkTest, KeywordsAreTheProtocolsTexts) {
  const char* expected[] = {"SETFMT ", "SETLAYDICT ", "SETSCNR ", "SETIMG ", "STARTRCG ", "MAKETMPLT ", "QUIT"};
  for (int i = 0; i < 7; ++i) EXPECT_STREQ(EngineKeyword(static_cast<EngineCommand>(i)), expected[i]);
  EXPECT_EQ(EngineKeyword(static_cast<EngineCommand>(7)), nullptr);
  EXPECT_EQ(EngineKeyword(static_cast<EngineCommand>(-1)), nullptr);
}

}  // namespace
}  // namespace readpanel
