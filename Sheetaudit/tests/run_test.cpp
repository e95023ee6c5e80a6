// The program itself, started once on a real display: it runs the
// hand-worked set, answers its error dialog through the test aid, writes
// its rows, closes on the script's request and ends with status 0.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <set>
#include <string>
#include <vector>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Sheetaudit/tests/sa_helpers.h"
#include "platform/files.h"
#include "testkit/golden.h"
#include "testkit/sandbox.h"

namespace {

TEST(SheetauditProgram, RunsTheSetUnderTheTestAid) {
  testkit::Sandbox sb;
  sb.set_dword(HKEY_LOCAL_MACHINE, testkit::family("TBFormat"), "Def_SIDFLG", 1);
  const std::string dir = satest::prepare_hand_set(sb.make_dir("forms"));
  const std::string script = dir + "/script.txt";
  std::ofstream(script) << "IDOK\nrows " << dir << "/rows.txt\ngrab " << dir << "/window.png\nclose\n";
  const std::string command = std::string("QUORREL_UI_SCRIPT=") + script + " " + SHEETAUDIT_PROGRAM + " " + dir +
                              "/d_todoke.lyt " + dir + "/b_seikyu.lyt -layout " + dir + "/layout.dic " + dir +
                              "/c_moushikomi.lyt " + dir + "/a_nohin.lyt 2>" + dir + "/stderr.txt";
  const int status = std::system(command.c_str());
  // What the program wrote, shown with any failure below.
  std::ifstream err(dir + "/stderr.txt");
  std::stringstream log;
  log << err.rdbuf();
  ASSERT_TRUE(WIFEXITED(status)) << log.str();
  EXPECT_EQ(WEXITSTATUS(status), 0) << log.str();
  std::ifstream in(dir + "/rows.txt", std::ios::binary);
  std::stringstream rows;
  rows << in.rdbuf();
  EXPECT_TRUE(testkit::matches_golden("golden/hand_rows.txt", rows.str()));
  EXPECT_NE(log.str().find("IDOK"), std::string::npos) << log.str();
  EXPECT_TRUE(plat::file_exists(dir + "/layout.dic"));
  EXPECT_TRUE(plat::file_exists(dir + "/window.png"));
}

// The children started and not yet waited for.
std::set<pid_t> running;

// Starts a shell command in the background; answers its process id.
pid_t start(const std::string& command) {
  const pid_t pid = fork();
  if (pid > 0) running.insert(pid);
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", ("exec env " + command).c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// The exit status once the process has ended, -1 while it still runs
// after `seconds`.
int wait_for(pid_t pid, int seconds) {
  for (int i = 0; i <= seconds * 10; ++i) {
    int status = 0;
    if (running.count(pid) == 0) return -2;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      running.erase(pid);
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    usleep(100000);
  }
  return -1;
}

// A file or an endpoint (a socket) at `path`.
bool wait_for_file(const std::string& path, int seconds) {
  for (int i = 0; i <= seconds * 10 && access(path.c_str(), F_OK) != 0; ++i) usleep(100000);
  return access(path.c_str(), F_OK) == 0;
}

// Checkers started offscreen in one state folder close each other; one in
// another state folder is left alone.
TEST(SheetauditProgram, OtherInstancesAreClosed) {
  testkit::Sandbox sb;
  sb.set_dword(HKEY_LOCAL_MACHINE, testkit::family("TBFormat"), "Def_SIDFLG", 1);
  sb.set_dword(HKEY_LOCAL_MACHINE, testkit::family("TraceConsole"), "Switch", 1);
  const std::string dir = satest::prepare_hand_set(sb.make_dir("forms"));
  const std::string apart = satest::prepare_hand_set(sb.make_dir("apart"));
  const std::string other_state = sb.make_dir("other-state");
  auto set_of = [](const std::string& d) {
    return d + "/d_todoke.lyt " + d + "/b_seikyu.lyt -layout " + d + "/layout.dic " + d + "/c_moushikomi.lyt " + d +
           "/a_nohin.lyt";
  };
  const std::string program = std::string("QT_QPA_PLATFORM=offscreen ") + SHEETAUDIT_PROGRAM;

  // One in its own state folder, and the first here: without a script its
  // error dialog stays open.
  const pid_t other = start("QUORREL_STATE=" + other_state + " " + program + " " + set_of(apart) + " 2>" + apart +
                            "/stderr.txt");
  const pid_t first = start(program + " " + set_of(dir) + " 2>" + dir + "/first.txt");
  // Whatever fails below, no checker is left running.
  struct Reaper {
    ~Reaper() {
      for (pid_t p : std::set<pid_t>(running)) {
        kill(p, SIGKILL);
        (void)wait_for(p, 10);
      }
    }
  } reaper;
  ASSERT_TRUE(wait_for_file(dir + "/layout.dic", 60)) << [&] {
    std::ifstream in(dir + "/first.txt");
    std::stringstream t;
    t << in.rdbuf();
    return t.str();
  }();
  ASSERT_TRUE(wait_for_file(sb.state_dir() + "/sheetaudit/checker-" + std::to_string(first), 60));
  sleep(2);   // the update has written its file; the dialog opens next
  EXPECT_EQ(wait_for(first, 0), -1);

  // The second closes the first's dialog, then its window.
  const std::string script = dir + "/second.txt";
  std::ofstream(script) << "IDOK\n";
  const pid_t second = start("QUORREL_UI_SCRIPT=" + script + " " + program + " " + set_of(dir) + " 2>/dev/null");
  EXPECT_EQ(wait_for(first, 60), 0);

  // -kill closes the second and says so on the trace console.
  ASSERT_TRUE(wait_for_file(sb.state_dir() + "/sheetaudit/checker-" + std::to_string(second), 60));
  sleep(2);
  const std::string kill_err = dir + "/kill.txt";
  const int status = std::system((program + " -kill 2>" + kill_err).c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream err(kill_err);
  std::stringstream log;
  log << err.rdbuf();
  EXPECT_NE(log.str().find("Kill other instance of Sheetaudit.exe"), std::string::npos) << log.str();
  EXPECT_EQ(wait_for(second, 60), 0);

  // The checker in the other state folder is still open; its own -kill
  // ends it.
  EXPECT_EQ(wait_for(other, 0), -1);
  (void)std::system(("QUORREL_STATE=" + other_state + " " + program + " -kill 2>/dev/null").c_str());
  EXPECT_EQ(wait_for(other, 60), 0);
}

}  // namespace
