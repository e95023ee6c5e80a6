// quorrel-review started as a person would start it, on a real X display
// (xvfb-run): it opens a generated page and its result, its script selects
// a field, grabs the window, saves the result and closes it.
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <QImage>
#include <gtest/gtest.h>

#include "OCX/RRLIB/RcgResult.h"
#include "OCX/RRMan/tests/page_fixture.h"
#include "testkit/sandbox.h"

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void spill(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

TEST(ReviewWindow, OpensSelectsGrabsSavesAndCloses) {
  testkit::Sandbox sandbox;
  const std::string dir = sandbox.make_dir("review");
  const pagefix::Page page = pagefix::make_page();
  const std::vector<uint8_t> tiff = pagefix::tiff_bytes(page, 4);
  spill(dir + "/page.tif", std::string(tiff.begin(), tiff.end()));
  spill(dir + "/page.txt", page.result);
  spill(dir + "/script", "1001\ngrab " + dir + "/window.png\n302\nclose\n");
  const std::string command = "QUORREL_UI_SCRIPT='" + dir + "/script' '" REVIEW_PROGRAM "' '" + dir + "/page.tif' '" +
                              dir + "/page.txt' '" + dir + "/saved.txt'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  // The saved result is the text RRMan gives: the parsed page written back.
  CRcgResult parsed;
  short line = 0, column = 0;
  ASSERT_EQ(parsed.Analyze(page.result.c_str(), &line, &column), 0);
  String written;
  parsed.WriteString(&written);
  EXPECT_EQ(slurp(dir + "/saved.txt"), std::string(static_cast<const char*>(written), written.GetLength()));

  QImage shot(QString::fromStdString(dir + "/window.png"));
  ASSERT_FALSE(shot.isNull());
  shot.save(QString(REVIEW_PNG_DIR "/review_window.png"));
  EXPECT_GT(shot.width(), 500);
}

}  // namespace
