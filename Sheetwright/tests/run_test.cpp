// The program itself, started as a shell would start it, under the display
// this test is given (CTest starts it under xvfb-run): a new form opens its
// window and shows the form at the profile's zoom step, a form with fields
// is saved by its command and ends with status 0 (1 without the save), and
// a short command line ends the run with the report and status 255.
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

TEST(ProgramRun, SaveCommandReplacesTheFilesAndEndsWithStatus0) {
  struct Case {
    const char* script;
    int status;
    bool saved;
  } cases[] = {{"32818\nclose\n", 0, true}, {"close\n", 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    testkit::Sandbox sb;
    const std::string dir = sb.make_dir("save");
    testkit::Bitmap page(800, 1000);
    ASSERT_TRUE(testkit::write_tiff_file(dir + "/form.tif", {testkit::TiffPage{page, 200, 200, COMPRESSION_CCITTFAX4, true, ""}}));
    // An edge-method form whose edges are stored, with one field.
    const std::string definition =
        "<FMT_VER VER=3>\r\n<FMT_UNIT X=200 Y=200>\r\n<IMG SRC=\"form.tif\">\r\n<SHEET SRC=\"form.skl\">\r\n"
        "<FMT_SHT ID_RCG=EDGE PAGE_RCG=EDGE>\r\n"
        "<EXTRACT SX=5 SY=20 SKEW=8192 CNV_SX=5 CNV_SY=20 SWDTH=780 SHIGH=970>\r\n"
        "<FIELD NAME=\"AMOUNT\" SEQ=1 TYPE=RECOG RCG_TYPE=HAND_ANK CAT=NUM>\r\n"
        "\t<RECT U=220 D=270 L=200 R=400 TYPE=FIX_HAND_ANK COLS=4>\r\n\t</RECT>\r\n</FIELD>\r\n";
    std::ofstream(dir + "/form.lyt", std::ios::binary) << definition;
    std::ofstream(dir + "/script") << c.script;
    const std::string cmd = "cd " + quoted(dir) + " && QUORREL_UI_SCRIPT=" + quoted(dir + "/script") + " " +
                            quoted(SHEETWRIGHT_PROGRAM) + " form.tif form.lyt form.skl 2> " + quoted(dir + "/err");
    EXPECT_EQ(run(cmd), c.status) << read_text(dir + "/err");
    const std::string written = read_text(dir + "/form.lyt");
    EXPECT_EQ(written != definition, c.saved);
    if (c.saved) {
      EXPECT_NE(written.find("NAME=\"AMOUNT\""), std::string::npos);
      EXPECT_EQ(read_text(dir + "/form.skl"), "SKL FILE DUMMY DATA!!");
    } else {
      EXPECT_FALSE(std::filesystem::exists(dir + "/form.skl"));
    }
  }
}

// The scripted run does what a person does on a new form, through the same
// dialogs: an area drawn with area editing on becomes a printed-character
// field, whose property sheet takes its name and number of characters by
// the sheet's access keys, and the form information dialog its title.
TEST(ProgramRun, ScriptedPersonMakesANamedFieldOnANewForm) {
  testkit::Sandbox sb;
  const std::string dir = sb.make_dir("person");
  // A 200 dpi form with one framed row.
  testkit::Bitmap page(1200, 1000);
  page.fill_rect(200, 200, 700, 203);
  page.fill_rect(200, 297, 700, 300);
  page.fill_rect(200, 200, 203, 300);
  page.fill_rect(697, 200, 700, 300);
  ASSERT_TRUE(testkit::write_tiff_file(dir + "/form.tif", {testkit::TiffPage{page, 200, 200, COMPRESSION_CCITTFAX4, true, ""}}));
  // 32782 area editing, 32804 a printed-character field, 32789 its
  // properties, 32816 the form information, 32818 save.
  std::ofstream(dir + "/script") << "32782\ndrag 220 215 680 285\n32804\n32789\n"
                                    "key Alt+F\ntype AMOUNT\nkey Alt+E\ntype 6\nkey Return\n"
                                    "32816\nkey Alt+S\ntype SAMPLE\nkey Return\n32818\nclose\n";
  const std::string cmd = "cd " + quoted(dir) + " && QUORREL_UI_SCRIPT=" + quoted(dir + "/script") + " " +
                          quoted(SHEETWRIGHT_PROGRAM) + " -new form.tif form.lyt form.skl 2> " + quoted(dir + "/err");
  EXPECT_EQ(run(cmd), 0) << read_text(dir + "/err");
  const std::string written = read_text(dir + "/form.lyt");
  EXPECT_NE(written.find("<FMT_BODY TITLE=\"SAMPLE\">"), std::string::npos) << written;
  const size_t field = written.find("<FIELD NAME=\"AMOUNT\"");
  ASSERT_NE(field, std::string::npos) << written << read_text(dir + "/err");
  EXPECT_NE(written.find("TYPE=FREE_TRUE_ANK COLS=6", field), std::string::npos) << written;
  EXPECT_NE(written.find("RCG_TYPE=PRINT_ANK", field), std::string::npos) << written;
  EXPECT_TRUE(std::filesystem::exists(dir + "/form.skl"));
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
