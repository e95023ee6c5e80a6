// The program itself, started as a shell would start it, under the display
// this test is given (CTest starts it under xvfb-run): a new form opens its
// window and shows the form at the profile's zoom step, and a short command
// line ends the run with the report and status 255.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <tiffio.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "testkit/imagefiles.h"
#include "testkit/sandbox.h"

namespace {

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs a shell command line; answers the exit status (-1 when it did not
// exit normally).
int run(const std::string& command) {
  const int rc = std::system(command.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

TEST(ProgramRun, NewFormOpensItsWindowAndClosesWithStatus1) {
  testkit::Sandbox sb;
  const std::string dir = sb.make_dir("run");
  // A 300 dpi form with three long rule lines.
  testkit::Bitmap page(1200, 1000);
  const int rows[3] = {200, 480, 800};
  for (int y : rows) page.fill_rect(100, y, 1099, y + 3);
  ASSERT_TRUE(testkit::write_tiff_file(dir + "/form.tif", {testkit::TiffPage{page, 300, 300, COMPRESSION_CCITTFAX4, true, ""}}));
  {
    std::ofstream script(dir + "/script");
    script << "grab " << dir << "/grab.png\nclose\n";
  }
  const std::string cmd = "cd " + quoted(dir) + " && QUORREL_UI_SCRIPT=" + quoted(dir + "/script") + " " +
                          quoted(SHEETWRIGHT_PROGRAM) + " -new form.tif form.lyt form.skl 2> " + quoted(dir + "/err");
  EXPECT_EQ(run(cmd), 1) << read_text(dir + "/err");
  QImage grab(QString::fromStdString(dir + "/grab.png"));
  ASSERT_FALSE(grab.isNull()) << read_text(dir + "/err");
  // Rows of the grab that hold a long dark run: the rule lines at a quarter
  // of their dot positions (zoom step 3), wherever the view sits in the
  // window.
  std::vector<int> dark_rows;
  for (int y = 0; y < grab.height(); ++y) {
    int run_length = 0, best = 0;
    for (int x = 0; x < grab.width(); ++x) {
      run_length = qGray(grab.pixel(x, y)) < 100 ? run_length + 1 : 0;
      best = std::max(best, run_length);
    }
    if (best >= 240 && best <= 260) dark_rows.push_back(y);
  }
  ASSERT_EQ(dark_rows.size(), 3u);
  EXPECT_EQ(dark_rows[1] - dark_rows[0], (rows[1] - rows[0]) / 4);
  EXPECT_EQ(dark_rows[2] - dark_rows[1], (rows[2] - rows[1]) / 4);
}

TEST(ProgramRun, ShortCommandLineReportsAndEndsWith255) {
  testkit::Sandbox sb;
  const std::string dir = sb.make_dir("short");
  {
    std::ofstream script(dir + "/script");
    script << "# no answers: the box gets OK\n";
  }
  const std::string cmd = "cd " + quoted(dir) + " && QUORREL_UI_SCRIPT=" + quoted(dir + "/script") + " " +
                          quoted(SHEETWRIGHT_PROGRAM) + " a.tif b.lyt 2> " + quoted(dir + "/err");
  EXPECT_EQ(run(cmd), 255);
  const std::string err = read_text(dir + "/err");
  const size_t box = err.find("box: ");
  ASSERT_NE(box, std::string::npos) << err;
  const size_t answer = err.find("\nanswer: IDOK", box);
  ASSERT_NE(answer, std::string::npos) << err;
  EXPECT_EQ(err.substr(answer - 8, 8), "e6232c06");
  std::string logs;
  for (const auto& e : std::filesystem::directory_iterator(sb.state_dir()))
    if (e.path().extension() == ".log") logs += " " + quoted(e.path().string());
  ASSERT_FALSE(logs.empty());
  EXPECT_EQ(run(quoted(QUORREL_LOG_PROGRAM) + logs + " > " + quoted(dir + "/log.txt")), 0);
  EXPECT_NE(read_text(dir + "/log.txt").find("module 0x623"), std::string::npos);
}

}  // namespace
