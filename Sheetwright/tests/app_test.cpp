// The application object: command line, scanner values, settings, exit code
// and the dialogs' utilities.
#include <gtest/gtest.h>

#include <clocale>
#include <algorithm>
#include <cstring>

#include "Sheetwright/SheetwrightApp.h"
#include "Sheetwright/errreport.h"
#include "Sheetwright/msgbox.h"
#include "Sheetwright/tests/box_recorder.h"
#include "Sheetwright/profile.h"
#include "platform/registry.h"
#include "common/VeskShare/basekit.h"
#include "testkit/sandbox.h"

namespace sheetwright {
namespace {

// The expected temporaries replace the last character of each name with '$', as in "img.tif" to
// "img.ti$". The error file is the definition's name with ".err", and the image base is the image
// name without its extension.
TEST(CommandLine, NewDefinitionWithTemporaryNames) {
  testkit::Sandbox sb;
  CSheetwrightApp app;
  ASSERT_EQ(app.ReadCommandLine({"-new", "img.tif", "form.lyt", "form.skl"}), 1);
  EXPECT_EQ(app.m_bExisting, 0u);
  EXPECT_EQ(app.m_pszImageName, "img.tif");
  EXPECT_EQ(app.m_pszImageTemp, "img.ti$");
  EXPECT_EQ(app.m_pszDefTemp, "form.ly$");
  EXPECT_EQ(app.m_pszDictTemp, "form.sk$");
  EXPECT_EQ(app.m_pszErrorFile, "form.err");
  EXPECT_EQ(app.m_pszImageBase, "img");
  EXPECT_EQ(app.m_bCmdLineRead, 1u);
}

// The expectations show that options are matched regardless of case. "-scnrX" still takes a value
// as the scanner option, while "-newer" neither marks a new definition nor counts as a name.
TEST(CommandLine, TableOfArgumentLists) {
  struct Case {
    std::vector<std::string> args;
    int result;
    uint32_t existing;
    std::string image, def, dict, scanner, fname;
  } cases[] = {
      // A first name with blanks stays whole (the shell removed its quotes).
      {{"C:\\My Forms\\a b.tif", "f.lyt", "f.skl"}, 1, 1, "C:\\My Forms\\a b.tif", "f.lyt", "f.skl", "", ""},
      {{"-NEW", "a.bmp", "b.lyt", "c.skl"}, 1, 0, "a.bmp", "b.lyt", "c.skl", "", ""},
      {{"-newer", "a.bmp", "b.lyt", "c.skl"}, 1, 1, "a.bmp", "b.lyt", "c.skl", "", ""},
      {{"-Scnr", "S1", "a.bmp", "b.lyt", "c.skl"}, 1, 1, "a.bmp", "b.lyt", "c.skl", "S1", ""},
      {{"-scnrX", "name", "a.bmp", "b.lyt", "c.skl"}, 1, 1, "a.bmp", "b.lyt", "c.skl", "name", ""},
      {{"-FNAME", "F", "a.bmp", "b.lyt", "c.skl"}, 1, 1, "a.bmp", "b.lyt", "c.skl", "", "F"},
      // An empty scanner word gives no scanner.
      {{"-scnr", "", "a.bmp", "b.lyt", "c.skl"}, 1, 1, "a.bmp", "b.lyt", "c.skl", "", ""},
      // Words after the third name are ignored.
      {{"A", "B", "C", "-new"}, 1, 1, "A", "B", "C", "", ""},
      // An option never serves as a pending option's value.
      {{"-scnr", "-new", "A", "B", "C"}, 0, 0, "B", "C", "", "A", ""},
      {{"a.bmp", "b.lyt"}, 0, 1, "a.bmp", "b.lyt", "", "", ""},
      {{}, 0, 1, "", "", "", "", ""},
  };
  for (const Case& c : cases) {
    // Each case gets its own sandbox and recorder so registry values and boxes do not carry over
    // between cases.
    testkit::Sandbox sb;
    BoxRecorder boxes;
    CSheetwrightApp app;
    SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args[0]);
    EXPECT_EQ(app.ReadCommandLine(c.args), c.result);
    EXPECT_EQ(app.m_bExisting, c.existing);
    EXPECT_EQ(app.m_pszImageName, c.image);
    EXPECT_EQ(app.m_pszDefName, c.def);
    EXPECT_EQ(app.m_pszDictName, c.dict);
    EXPECT_EQ(app.m_pszScanner, c.scanner);
    EXPECT_EQ(app.m_pszFileNameOpt, c.fname);
    EXPECT_EQ(app.m_bFileNameOpt, c.fname.empty() ? 0u : 1u);
    // A failing command line shows exactly one box; an accepted one shows none.
    EXPECT_EQ(boxes.boxes.size(), c.result == 1 ? 0u : 1u);
  }
}

TEST(CommandLine, MissingNameReportsTheWordsJoined) {
  testkit::Sandbox sb;
  BoxRecorder boxes;
  CSheetwrightApp app;
  EXPECT_EQ(app.ReadCommandLine({"-scnr", "-new", "A", "B", "C"}), 0);
  // The error is recorded and its code appears in lowercase hex in the box text. The line is not
  // marked as read.
  EXPECT_EQ(Q4vaGetError(), 0xE6232C06u);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_NE(boxes.boxes[0].text.find("e6232c06"), std::string::npos);
  EXPECT_EQ(app.m_bCmdLineRead, 0u);
}

// Each value is looked up separately: the scanner's own key first, then the common key, then 0.
// The common value is written as "bottomDisableLines" with a different case and is still found.
// With no scanner named, only the common key applies, giving 70.
TEST(CommandLine, ScannerValuesFallBackOneByOne) {
  testkit::Sandbox sb;
  const std::string common = testkit::family("Scanner");
  const std::string own = common + "\\S1";
  sb.set_dword(HKEY_LOCAL_MACHINE, own, "TopDisableLines", 7);
  sb.set_dword(HKEY_LOCAL_MACHINE, common, "TopDisableLines", 70);
  sb.set_dword(HKEY_LOCAL_MACHINE, common, "bottomDisableLines", 8);
  sb.set_dword(HKEY_LOCAL_MACHINE, own, "BlackFrame", 1);
  {
    CSheetwrightApp app;
    ASSERT_EQ(app.ReadCommandLine({"-scnr", "S1", "a", "b", "c"}), 1);
    EXPECT_EQ(app.m_nDisableLines[0], 7u);   // the scanner's own
    EXPECT_EQ(app.m_nDisableLines[1], 8u);   // the common key's
    EXPECT_EQ(app.m_nDisableLines[2], 0u);   // neither
    EXPECT_EQ(app.m_nDisableLines[3], 0u);
    EXPECT_EQ(app.m_nBlackFrame, 1u);
  }
  {
    CSheetwrightApp app;
    ASSERT_EQ(app.ReadCommandLine({"a", "b", "c"}), 1);
    EXPECT_EQ(app.m_nDisableLines[0], 70u);
    EXPECT_EQ(app.m_nBlackFrame, 0u);
  }
}

// Loading leaves an existing profile colour unchanged and fills the others with defaults. Running
// the destructor writes only four values to the machine key. The OUTPUT key keeps just the one
// value the test set. The colour section ends up with 19 × 3 + 18 = 75 values.
TEST(Settings, DefaultsAndWhatIsWrittenBack) {
  testkit::Sandbox sb;
  // Values the editor reads but never writes.
  sb.set_dword(HKEY_LOCAL_MACHINE, testkit::family("OUTPUT"), "Blackout", 1);
  sb.set_dword(HKEY_CURRENT_USER, ProfileKey("Frame Colors"), "Active Frame Red", 12);
  {
    CSheetwrightApp app;
    app.LoadSettings();
    EXPECT_EQ(app.m_nBlackout, 1u);
    EXPECT_EQ(app.m_rgbFrame[6].red, 12);
    EXPECT_EQ(app.m_rgbFrame[4].red, 255);
    EXPECT_EQ(app.m_rgbFrame[10].green, 0);
    EXPECT_EQ(app.m_rgbFrame[10].red, 128);
    EXPECT_EQ(app.m_nFreeMargin, 10u);
    EXPECT_EQ(app.m_strTextEditor, "notepad.exe");
    EXPECT_EQ(app.m_strRosterPath, "SHEETROSTER.exe");
    EXPECT_EQ(app.m_nVersion, 768u);
    EXPECT_EQ(app.m_nDrawMode, 0u);
  }  // the destructor saves
  std::vector<plat::RegValue> machine;
  ASSERT_EQ(plat::reg_list_values(HKEY_LOCAL_MACHINE, kMachineKey, machine), 0u);
  std::vector<std::string> names;
  for (const auto& v : machine) names.push_back(v.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Free Margin", "lyt FileCheck", "SHEETROSTER", "Version"}));
  EXPECT_EQ(plat::reg_get_dword(HKEY_LOCAL_MACHINE, kMachineKey, "Version", 0), 768u);
  // Blackout and the scanner values are never written.
  std::vector<plat::RegValue> output;
  ASSERT_EQ(plat::reg_list_values(HKEY_LOCAL_MACHINE, testkit::family("OUTPUT").c_str(), output), 0u);
  EXPECT_EQ(output.size(), 1u);
  EXPECT_NE(plat::reg_key_exists(HKEY_LOCAL_MACHINE, testkit::family("Scanner").c_str()), 0u);
  std::vector<plat::RegValue> colours;
  ASSERT_EQ(plat::reg_list_values(HKEY_CURRENT_USER, ProfileKey("Frame Colors").c_str(), colours), 0u);
  EXPECT_EQ(colours.size(), 19u * 3 + 18);
  EXPECT_EQ(GetProfileInt("Frame Colors", "Active Frame Red", 0), 12u);
  EXPECT_EQ(GetProfileString("Etc", "Text Editor", ""), "notepad.exe");
}

// For example, 10.0 formats as "10.000000" (9 characters) and is padded with five zeros to 14. The
// comma-locale part runs only where that locale exists. The old locale name is copied because the
// next `setlocale` call may overwrite the returned text.
TEST(Settings, ProfileDoublesAreLocaleFree) {
  testkit::Sandbox sb;
  struct Case {
    double v;
    const char* text;
  } cases[] = {{10.0, "0000010.000000"}, {0.0, "0000000.000000"}, {3.25, "0000003.250000"}, {-1.5, "-000001.500000"}};
  for (const Case& c : cases) EXPECT_EQ(FormatProfileDouble(c.v), c.text);
  // Under a comma-decimal locale the text still reads with '.'.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = old ? old : "C";
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
    WriteProfileDouble("Make Field", "AutoFrame WH Max", 10.0);
    EXPECT_EQ(GetProfileString("Make Field", "AutoFrame WH Max", ""), "0000010.000000");
    EXPECT_DOUBLE_EQ(GetProfileDouble("Make Field", "AutoFrame WH Max", 0), 10.0);
    EXPECT_DOUBLE_EQ(ParseProfileDouble("0000003.500000", 0), 3.5);
  }
  std::setlocale(LC_NUMERIC, saved.c_str());
  // Empty and unreadable texts both give the fallback.
  EXPECT_DOUBLE_EQ(ParseProfileDouble("", 4.0), 4.0);
  EXPECT_DOUBLE_EQ(ParseProfileDouble("x", 4.0), 4.0);
}

// The exit code starts at 1 because nothing has been saved. Once a save succeeds it is 0, however
// the document changes after that. A requested exit code overrides both.
TEST(ExitCode, RequestedElseUnsavedElseZero) {
  testkit::Sandbox sb;
  CSheetwrightApp app;
  EXPECT_EQ(app.GetExitCode(), 1u);
  app.m_bNotSaved = 0;  // a save succeeded
  app.m_bModified = 1;  // later changes do not matter
  EXPECT_EQ(app.GetExitCode(), 0u);
  RequestExit(0xFFFFFFFFu);
  EXPECT_EQ(app.GetExitCode(), 0xFFFFFFFFu);
}

TEST(Utilities, NumericTextAndSortByKey) {
  struct Case {
    const char* text;
    int point, result;
  } cases[] = {{"", 0, 1}, {"0123", 0, 1}, {"1.5", 0, 0}, {"1.5", 1, 1}, {"-1", 1, 0}, {"1 ", 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(IsNumericText(c.text, c.point), c.result) << c.text;

  std::vector<SortRec> recs;
  uint32_t seed = 5;
  for (int i = 0; i < 200; ++i) {
    // A fixed seed makes the keys the same in every run. Every third key has its top bit set, so
    // the keys also test unsigned ordering.
    seed = seed * 1103515245u + 12345u;
    recs.push_back(SortRec{static_cast<uint32_t>(i), seed % 50 + (i % 3 == 0 ? 0x80000000u : 0u), 0});
  }
  // `SortByKey(10, 150, …)` sorts an inclusive range, so the expected run is the 141 records from
  // index 10 through 150.
  std::vector<SortRec> expect(recs.begin() + 10, recs.begin() + 151);
  std::sort(expect.begin(), expect.end(), [](const SortRec& a, const SortRec& b) { return a.key < b.key; });
  SortByKey(10, 150, recs.data());
  for (size_t i = 0; i < expect.size(); ++i) EXPECT_EQ(recs[10 + i].key, expect[i].key);
  // Records outside the range must keep their places; the first and last are checked by their `a`
  // field.
  EXPECT_EQ(recs[0].a, 0u);
  EXPECT_EQ(recs[199].a, 199u);
}

}  // namespace
}  // namespace sheetwright
