// The document and the run: the command line, loading by title, the
// hand-worked set of four definitions, and the dialogs' pure parts.
#include "Sheetaudit/src/SheetauditDoc.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Sheetaudit/tests/sa_helpers.h"
#include "outside/TIDINGS/tidings.h"
#include "platform/files.h"
#include "testkit/sandbox.h"

namespace {

using sheetaudit::CommandLine;
using sheetaudit::CSheetauditDoc;

std::set<int> bits_of(const IDCHK_RECORD* r) {
  std::set<int> out;
  for (int b = 0; b < IDC_BITS; ++b) {
    if (idc_TestWarning(b, r)) out.insert(b);
  }
  return out;
}

std::string title(const CSheetauditDoc& doc, size_t i) {
  const CTBFMT_BODY* body = doc.GetDefinition(i)->head_Get_bodycp();
  return body ? std::string(static_cast<const char*>(body->body_Get_consttitle())) : "(none)";
}

// The hand-worked set: two definitions with sheet IDs at their edges, two
// told apart by their layout, given out of order with a new dictionary.
TEST(SheetauditDoc, HandWorkedSet) {
  testkit::Sandbox sb;
  sb.set_dword(HKEY_LOCAL_MACHINE, testkit::family("TBFormat"), "Def_SIDFLG", 1);
  const std::string dir = satest::prepare_hand_set(sb.make_dir("forms"));

  satest::ConsoleCatcher console;
  const CommandLine cmd = sheetaudit::ParseCommandLine(
      {dir + "/d_todoke.lyt", dir + "/b_seikyu.lyt", "-layout", dir + "/layout.dic", dir + "/c_moushikomi.lyt",
       dir + "/a_nohin.lyt"});
  ASSERT_EQ(cmd.definitions.size(), 4u);
  EXPECT_EQ(cmd.layout, dir + "/layout.dic");

  CSheetauditDoc doc;
  satest::RecordingUi ui;
  doc.Run(cmd, ui, true);

  ASSERT_EQ(doc.GetCount(), 4u);
  const char* titles[] = {"A-納品書", "B-請求書", "C-申込書", "D-届出書"};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(title(doc, i), titles[i]);
  // A and B were read to their sheet-ID field, C and D in full.
  const uint16_t status[] = {1, 1, 0, 0};
  const uint32_t fields[] = {1, 1, 2, 1};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(doc.GetDefinition(i)->head_Get_sts(), status[i]) << i;
    EXPECT_EQ(doc.GetDefinition(i)->head_Get_fldcnt(), fields[i]) << i;
  }

  const std::set<int> c_bits = {32, 34, 36, 96, 98, 99, 101};
  std::set<int> d_bits = c_bits;
  d_bits.insert({1, 2});
  EXPECT_EQ(bits_of(doc.GetRecord(0)), std::set<int>{});
  EXPECT_EQ(bits_of(doc.GetRecord(1)), (std::set<int>{35, 64}));
  EXPECT_EQ(bits_of(doc.GetRecord(2)), c_bits);
  EXPECT_EQ(bits_of(doc.GetRecord(3)), d_bits);
  // Both sheet-ID rectangles come out at one place once the origins are out.
  for (size_t i = 0; i < 2; ++i) {
    const IDCHK_AREA& a = doc.GetRecord(i)->area[0];
    EXPECT_EQ(std::vector<int>({a.cnvleft, a.cnvtop, a.cnvright, a.cnvbottom}),
              std::vector<int>({1300, 30, 1460, 80}));
  }
  EXPECT_EQ(doc.CheckDefinitions(), 0);

  EXPECT_EQ(ui.events, (std::vector<std::string>{"wait shown", "redraw", "wait closed",
                                                 std::string("error: ") + sheetaudit::kErrorText}));
  for (const char* name : {"d_todoke.lyt", "b_seikyu.lyt", "c_moushikomi.lyt", "a_nohin.lyt"}) {
    EXPECT_NE(console.text.find("書式定義展開 " + dir + "/" + name + " "), std::string::npos) << name;
  }
  EXPECT_NE(console.text.find("レイアウト登録完 C-申込書 "), std::string::npos);
  EXPECT_NE(console.text.find("レイアウト登録完 D-届出書 "), std::string::npos);
  EXPECT_EQ(console.text.find("レイアウト登録完 A"), std::string::npos);
  EXPECT_TRUE(plat::file_exists(dir + "/layout.dic"));
}

TEST(SheetauditDoc, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> defs;
    std::string layout;
    bool kill;
  } cases[] = {
      {{"a.lyt", "b.lyt", "-layout", "c:\\dic\\layout.dic"}, {"a.lyt", "b.lyt"}, "c:\\dic\\layout.dic", false},
      {{"a.lyt", "-layout"}, {"a.lyt"}, "", false},
      {{"/LAYOUT", "x.dic", "a.lyt"}, {"x.dic", "a.lyt"}, "", false},
      {{"/layout", "x.dic", "a.lyt"}, {"a.lyt"}, "x.dic", false},
      {{"/srv/forms/a.lyt", "-layout", "/srv/forms/l.dic"}, {"/srv/forms/a.lyt"}, "/srv/forms/l.dic", false},
      {{"-x", "a.lyt", "-Layout", "b.lyt"}, {"a.lyt", "b.lyt"}, "", false},
      {{"-kill"}, {}, "", true},
      {{"-kill", "a.lyt"}, {"a.lyt"}, "", false},
  };
  for (const Case& c : cases) {
    satest::ConsoleCatcher console;
    const CommandLine cmd = sheetaudit::ParseCommandLine(c.args);
    EXPECT_EQ(cmd.definitions, c.defs) << c.args[0];
    EXPECT_EQ(cmd.layout, c.layout) << c.args[0];
    EXPECT_EQ(cmd.kill, c.kill) << c.args[0];
    if (!c.kill) {
      EXPECT_EQ(console.text.substr(0, c.args[0].size() + 1), c.args[0] + " ");
    }
  }
}

TEST(SheetauditDoc, FilesBesideADefinition) {
  struct Case {
    const char* path;
    const char* err;
    const char* tif;
  } cases[] = {
      {"form.lyt", "form.err", "form.tif"},
      {"form", "form.err", "form.tif"},
      {"forms/v1.2/bill", "forms/v1.2/bill.err", "forms/v1.2/bill.tif"},
      {"forms\\v1.2\\bill.x.lyt", "forms\\v1.2\\bill.x.err", "forms\\v1.2\\bill.x.tif"},
      {"a.", "a.err", "a.tif"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sheetaudit::ErrorListPath(c.path), c.err);
    EXPECT_EQ(sheetaudit::BlankFormPath(c.path), c.tif);
  }
}

TEST(SheetauditDoc, LoadingSortsByTitleAndReportsFailures) {
  testkit::Sandbox sb;
  const std::string dir = sb.make_dir("forms");
  const std::string b = satest::write_definition(dir, "b.lyt", "B", "0001");
  const std::string a1 = satest::write_definition(dir, "a1.lyt", "A", "0002");
  const std::string a2 = satest::write_definition(dir, "a2", "A", "");
  const std::string bad = dir + "/broken";
  // Fields out of order: a finding the error list names.
  const std::string bad_text =
      "<FMT_VER VER=3>\r\n<FMT_UNIT X=200 Y=200>\r\n<IMG SRC=\"x.tif\">\r\n<SHEET SRC=\"x.skl\">\r\n"
      "<FMT_SHT ID_RCG=PATTERN PAGE_RCG=PATTERN>\r\n<FIELD NAME=\"NO\" SEQ=2 TYPE=RECOG RCG_TYPE=HAND_ANK CAT=NUM>\r\n"
      "\t<RECT U=300 D=350 L=300 R=500 TYPE=FIX_HAND_ANK COLS=4>\r\n\t</RECT>\r\n</FIELD>\r\n";
  ASSERT_EQ(plat::write_file_atomic(bad, bad_text.data(), bad_text.size()), 0u);

  CSheetauditDoc doc;
  satest::RecordingUi ui;
  doc.LoadDefinitions({b, a1, dir + "/missing.lyt", a2, bad}, ui);
  ASSERT_EQ(doc.GetCount(), 3u);
  EXPECT_EQ(doc.GetPath(0), a1);
  EXPECT_EQ(doc.GetPath(1), a2);
  EXPECT_EQ(doc.GetPath(2), b);
  // Each failure gets its own dialog with the message library's text.
  EXPECT_EQ(ui.errors().size(), 2u);
  for (const std::string& e : ui.errors()) EXPECT_FALSE(e.empty());
  // A path without an extension gets its error list with ".err" appended.
  EXPECT_TRUE(plat::file_exists(dir + "/broken.err"));

  // A definition without a title record goes in front of all.
  const std::string untitled = satest::write_definition(dir, "u.lyt", nullptr, "0003");
  EXPECT_TRUE(doc.LoadDefinition(untitled, ui));
  EXPECT_EQ(doc.GetPath(0), untitled);
}

TEST(SheetauditDoc, UntitledDefinitionsAndLoadFailures) {
  testkit::Sandbox sb;
  const std::string dir = sb.make_dir("forms");
  const std::string a = satest::write_definition(dir, "a.lyt", "A", "0001");
  const std::string b = satest::write_definition(dir, "b.lyt", "B", "0002");
  const std::string u = satest::write_definition(dir, "u.lyt", nullptr, "0003");
  struct Case {
    std::vector<std::string> given;
    std::vector<std::string> held;
  } cases[] = {
      {{b, u, a}, {a, u, b}},
      {{u, b, a}, {a, b, u}},
  };
  for (const Case& c : cases) {
    CSheetauditDoc doc;
    satest::RecordingUi ui;
    doc.LoadDefinitions(c.given, ui);
    std::vector<std::string> held;
    for (size_t i = 0; i < doc.GetCount(); ++i) held.push_back(doc.GetPath(i));
    EXPECT_EQ(held, c.held);
  }

  // A missing definition is told in the message library's text of the
  // reader's code, and left out.
  CSheetauditDoc doc;
  satest::RecordingUi ui;
  doc.LoadDefinitions({a, dir + "/missing.lyt"}, ui);
  EXPECT_EQ(doc.GetCount(), 1u);
  char text[512] = {};
  GetVeskMessage(0xE0002600, text, sizeof text);
  EXPECT_EQ(ui.errors(), std::vector<std::string>{sheetaudit::ErrorDialogText(text)});

  // A faulty definition in a folder with a dot leaves its error list beside it.
  const std::string folder = sb.make_dir("forms/v1.2");
  const std::string bad =
      "<FMT_VER VER=3>\r\n<FMT_UNIT X=200 Y=200>\r\n<IMG SRC=\"x.tif\">\r\n<SHEET SRC=\"x.skl\">\r\n"
      "<FMT_SHT ID_RCG=PATTERN PAGE_RCG=PATTERN>\r\n<FIELD NAME=\"NO\" SEQ=2 TYPE=RECOG RCG_TYPE=HAND_ANK CAT=NUM>\r\n"
      "\t<RECT U=300 D=350 L=300 R=500 TYPE=FIX_HAND_ANK COLS=4>\r\n\t</RECT>\r\n</FIELD>\r\n";
  ASSERT_EQ(plat::write_file_atomic(folder + "/bill", bad.data(), bad.size()), 0u);
  EXPECT_FALSE(doc.LoadDefinition(folder + "/bill", ui));
  EXPECT_TRUE(plat::file_exists(folder + "/bill.err"));
  EXPECT_FALSE(plat::file_exists(dir + "/v1.err"));
}

// The skew turns a corner by its other coordinate over the skew before the
// origin is taken out.
TEST(SheetauditDoc, SkewTurnsTheIdFieldCorners) {
  testkit::Sandbox sb;
  const std::string dir = sb.make_dir("forms");
  const std::string text =
      "<FMT_VER VER=3>\r\n<FMT_UNIT X=400 Y=400>\r\n<IMG SRC=\"s.tif\">\r\n<SHEET SRC=\"s.skl\">\r\n"
      "<FMT_BODY TITLE=\"S\">\r\n<FMT_SHT ID_RCG=EDGE PAGE_RCG=EDGE SID=\"0001\">\r\n"
      "<EXTRACT SX=50 SY=60 SKEW=4096 CNV_SX=50 CNV_SY=60 SWDTH=3307 SHIGH=4677>\r\n"
      "<FIELD NAME=\"ID\" SEQ=1 TYPE=RECOG RCG_TYPE=PRINT_ANK_B ID=SID CAT=NUM>\r\n"
      "\t<RECT U=4100 D=4150 L=100 R=300 TYPE=FIX_PRINT_ANK COLS=4>\r\n\t</RECT>\r\n</FIELD>\r\n";
  ASSERT_EQ(plat::write_file_atomic(dir + "/s.lyt", text.data(), text.size()), 0u);
  CSheetauditDoc doc;
  satest::RecordingUi ui;
  ASSERT_TRUE(doc.LoadDefinition(dir + "/s.lyt", ui)) << (ui.errors().empty() ? "" : ui.errors()[0]);
  EXPECT_EQ(doc.CheckDefinitions(), 1);
  const IDCHK_AREA& a = doc.GetRecord(0)->area[0];
  // left 100 + 4100 / 4096 - 50; right 300 + 4150 / 4096 - 50; the tops
  // lose nothing, 100 and 300 being below the skew.
  EXPECT_EQ(std::vector<int>({a.cnvleft, a.cnvtop, a.cnvright, a.cnvbottom}),
            std::vector<int>({51, 4040, 251, 4090}));
}

TEST(SheetauditDoc, DialogParts) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"a&b", "a&&b"},
      {"&&", "&&&&"},
      {"帳票", "帳票"},
  };
  for (const Case& c : cases) EXPECT_EQ(sheetaudit::ErrorDialogText(c.in), c.out);
  // Cut within 511 bytes at a whole character, an "&" kept whole.
  EXPECT_EQ(sheetaudit::ErrorDialogText(std::string(510, 'x') + "帳").size(), 510u);
  EXPECT_EQ(sheetaudit::ErrorDialogText(std::string(510, 'x') + "&").size(), 510u);
  EXPECT_EQ(sheetaudit::ErrorDialogText(std::string(600, 'x')).size(), 511u);

  EXPECT_EQ(sheetaudit::WaitDialogLeft(1920, 300), 808);   // 810 + 4 = 814, low bits cleared
  EXPECT_EQ(sheetaudit::WaitDialogLeft(800, 301), 248);
  // A 300 x 80 dialog on a 1024 x 768 screen.
  EXPECT_EQ(sheetaudit::WaitDialogLeft(1024, 300), 360);
  EXPECT_EQ(sheetaudit::WaitDialogTop(768, 80), 344);
}

}  // namespace
