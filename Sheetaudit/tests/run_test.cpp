// The program itself, started once on a real display: it runs the
// hand-worked set, answers its error dialog through the test aid, writes
// its rows, closes on the script's request and ends with status 0.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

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
  std::ofstream(script) << "IDOK\nrows " << dir << "/rows.txt\nclose\n";
  const std::string command = std::string("QUORREL_UI_SCRIPT=") + script + " " + SHEETAUDIT_PROGRAM + " " + dir +
                              "/d_todoke.lyt " + dir + "/b_seikyu.lyt -layout " + dir + "/layout.dic " + dir +
                              "/c_moushikomi.lyt " + dir + "/a_nohin.lyt 2>" + dir + "/stderr.txt";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(dir + "/rows.txt", std::ios::binary);
  std::stringstream rows;
  rows << in.rdbuf();
  EXPECT_TRUE(testkit::matches_golden("golden/hand_rows.txt", rows.str()));
  std::ifstream err(dir + "/stderr.txt");
  std::stringstream log;
  log << err.rdbuf();
  EXPECT_NE(log.str().find("IDOK"), std::string::npos) << log.str();
  EXPECT_TRUE(plat::file_exists(dir + "/layout.dic"));
}

}  // namespace
