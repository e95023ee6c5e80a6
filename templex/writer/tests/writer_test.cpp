// The definition text writer: the lines it writes, their order and spelling,
// its result codes, and that a failed write leaves the old file as it was.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "templex/writer/tests/wtest.h"

namespace {

using wtest::lines;
using wtest::U;

// The input opens with a comment line of its own; the expected output of the first test has only
// the writer's three-line header, so this line is not carried over.
constexpr std::string_view kHead =
    "$ a definition\r\n"
    "<FMT_VER VER=02>\r\n"
    "<FMT_UNIT X=400 Y=400>\r\n"
    "<IMG SRC=\"a.tif\">\r\n"
    "<SHEET SRC=\"a.skl\">\r\n";

// The smallest field the tests use: one recognition field with one rectangle, which the first test
// shows the writer expanding with its defaults.
constexpr std::string_view kField =
    "<FIELD NAME=\"F1\" SEQ=1 TYPE=RECOG RCG_TYPE=HAND_ANK>\r\n"
    "\t<RECT U=10 D=60 L=10 R=60 TYPE=FIX_HAND_ANK>\r\n"
    "\t</RECT>\r\n"
    "</FIELD>\r\n";

std::string def(std::string_view body) { return std::string(kHead) + std::string(body); }

class Writer : public wtest::WriterTest {
 protected:
  // The lines head_Make_Text_Detail would write for a definition text.
  std::vector<std::string> written(std::string_view text) {
    // The text is written at the fixed moment kWhen, so the date line is the same in every run; rc
    // starts at -1 so a read that never sets it fails.
    int32_t rc = -1;
    auto h = read_text(text, &rc);
    EXPECT_EQ(U(rc), 0u) << h->head_Make_ErrList(0);
    return lines(h->head_Make_TextBytes(wtest::kWhen));
  }
  static bool has_line(const std::vector<std::string>& ls, const std::string& line) {
    return std::find(ls.begin(), ls.end(), line) != ls.end();
  }
  static bool has_prefix(const std::vector<std::string>& ls, const std::string& prefix) {
    // rfind from position 0 can only find the prefix at the start, so this tests "starts with".
    return std::any_of(ls.begin(), ls.end(),
                       [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }
};

TEST_F(Writer, WritesACheckedDefinitionLineByLine) {
  auto h = read_text(def(kField));
  const std::string out = path("out.def");
  // No error-list path is given; the read had no findings, so the definition text itself is
  // written.
  ASSERT_EQ(U(h->head_Make_Text(out.c_str(), nullptr)), 0u);
  const std::vector<std::string> got = lines(wtest::slurp(out));
  // Besides the input's own values, the writer adds ones the input never gave: the output code
  // option, KOHO, THRES, NR and COLS.
  const std::vector<std::string> want = {
      "$",
      "",  // the date, checked below
      "$",
      "<FMT_VER VER=02>",
      "<FMT_UNIT X=400 Y=400>",
      "<IMG SRC=\"a.tif\">",
      "<SHEET SRC=\"a.skl\">",
      "<FIELD NAME=\"F1\" SEQ=1 TYPE=RECOG OPT=\"OUT_CODE=JIS8\" RCG_TYPE=HAND_ANK KOHO=10 "
      "THRES=5>",
      "\t<RECT U=10 D=60 L=10 R=60 NR=5 TYPE=FIX_HAND_ANK COLS=1>",
      "\t</RECT>",
      "</FIELD>",
  };
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    // The second line holds the date of the real moment of writing, so it is matched by pattern
    // below instead.
    if (i != 1) {
      EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
    }
  }
  // "$\t2026年12月14日\t\t09時05分" with the digits of the moment of writing.
  EXPECT_TRUE(std::regex_match(got[1], std::regex("\\$\t\\d{4}\x94\x4e\\d{2}\x8c\x8e\\d{2}\x93\xfa"
                                                  "\t\t\\d{2}\x8e\x9e\\d{2}\x95\xaa")))
      << got[1];
  // Every line ends in CR LF, and nothing else is in the file.
  const std::string bytes = wtest::slurp(out);
  // Eleven LF and eleven CR for eleven lines: each line ends in one CR LF pair and there is no
  // stray line break.
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 11);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\r'), 11);
}

TEST_F(Writer, DateCommentIsShiftJisLocalTime) {
  auto h = read_text(def(kField));
  std::string buf;
  // The header buffer uses bare LF line ends, while the written file uses CR LF; with TZ set to
  // UTC in SetUp, kWhen gives a fixed date and time.
  h->head_Make_TextHeader(wtest::kWhen, buf);
  EXPECT_EQ(buf, "$\n$\t2026年12月14日\t\t09時05分\n$\n");
  EXPECT_NE(buf.find("\x94\x4e"), std::string::npos);  // 年 in Shift-JIS
}

// The full corpus definition, written at a fixed moment, against its
// golden file (QUORREL_UPDATE_GOLDEN=1 regenerates it).
TEST_F(Writer, FullDefinitionMatchesGolden) {
  int32_t rc = -1;
  // The corpus path is relative to the working directory the tests run in.
  auto h = read_file("../../reader/tests/corpus/full.def", &rc);
  ASSERT_EQ(U(rc), 0u) << h->head_Make_ErrList(0);
  EXPECT_TRUE(
      testkit::matches_golden("golden/full.def", h->head_Make_TextBytes(wtest::kWhen)));
}

struct LineCase {
  const char* what;
  std::string text;
  std::vector<std::string> present;  // whole lines
  std::vector<std::string> absent;   // line prefixes
};

TEST_F(Writer, SpellsValuesAsTheReaderReadsThem) {
  const std::string rect = "\t<RECT U=10 D=60 L=10 R=60 TYPE=FIX_HAND_ANK>\r\n\t</RECT>\r\n";
  const std::string jrect = "\t<RECT U=10 D=60 L=10 R=60 TYPE=FIX_HAND_JPN>\r\n\t</RECT>\r\n";
  // Negative offsets and the size settings must come back with their signs and values as given.
  const std::string edge =
      "<EXTRACT SX=-10 SY=20 SKEW=-5 CNV_SX=100 CNV_SY=120 SWDTH=3000 SHIGH=4000>\r\n";
  const LineCase cases[] = {
      {"a method's default category is not written",
       "<FIELD NAME=\"F\" SEQ=1 TYPE=RECOG RCG_TYPE=HAND_ANK>\r\n" + rect + "</FIELD>\r\n",
       {"<FIELD NAME=\"F\" SEQ=1 TYPE=RECOG OPT=\"OUT_CODE=JIS8\" RCG_TYPE=HAND_ANK KOHO=10 "
        "THRES=5>"},
       {}},
      {"one selected character writes every category",
       "<FIELD NAME=\"F\" SEQ=1 TYPE=RECOG RCG_TYPE=HAND_ANK CAT=KAT:ALP:NUM:SYM:HYP:[X]>\r\n" +
           rect + "</FIELD>\r\n",
       {"<FIELD NAME=\"F\" SEQ=1 TYPE=RECOG OPT=\"OUT_CODE=JIS8\" RCG_TYPE=HAND_ANK KOHO=10 "
        "THRES=5 "
        "CAT=KAT:ALP:NUM:SYM:HYP:[X]>"},
       {}},
      {"the name category alone",
       "<FIELD NAME=\"F\" SEQ=1 TYPE=RECOG RCG_TYPE=HAND_JPN CAT=NAM>\r\n" + jrect + "</FIELD>\r\n",
       {"<FIELD NAME=\"F\" SEQ=1 TYPE=RECOG OPT=\"OUT_CODE=S_JIS\" RCG_TYPE=HAND_JPN KOHO=10 "
        "THRES=5 "
        "CAT=NAM>"},
       {}},
      {"one name bit",
       "<FIELD NAME=\"F\" SEQ=1 TYPE=RECOG RCG_TYPE=HAND_JPN CAT=NM1>\r\n" + jrect + "</FIELD>\r\n",
       {"<FIELD NAME=\"F\" SEQ=1 TYPE=RECOG OPT=\"OUT_CODE=S_JIS\" RCG_TYPE=HAND_JPN KOHO=10 "
        "THRES=5 "
        "CAT=NM1>"},
       {}},
      {"an inactive check with no edit expression",
       "<FIELD NAME=\"F\" SEQ=1 TYPE=RECOG RCG_TYPE=HAND_ANK>\r\n\t<POST CHKMUKO=TRUE "
       "CHK=\"F<>'1'\">\r\n"
       "\t</POST>\r\n" +
           rect + "</FIELD>\r\n",
       {"\t<POST CHKMUKO=TRUE CHK=\"F<>'1'\">", "\t</POST>"},
       {}},
      {"an option list",
       "<FIELD NAME=\"F\" SEQ=1 TYPE=RECOG RCG_TYPE=HAND_ANK OPT=\"A\":\"B\":\"C\">\r\n" + rect +
           "</FIELD>\r\n",
       {"<FIELD NAME=\"F\" SEQ=1 TYPE=RECOG OPT=\"A\":\"B\":\"C\" RCG_TYPE=HAND_ANK KOHO=10 "
        "THRES=5>"},
       {}},
      {"the sheet-ID field comes first",
       "<FMT_SHT ID_RCG=EDGE PAGE_RCG=EDGE SID=\"12\">\r\n" + edge +
           "<FIELD NAME=\"A\" SEQ=1 TYPE=RECOG RCG_TYPE=HAND_ANK>\r\n" + rect + "</FIELD>\r\n" +
           "<FIELD NAME=\"S\" SEQ=2 TYPE=RECOG RCG_TYPE=HAND_ANK ID=SID>\r\n"
           "\t<RECT U=10 D=60 L=100 R=160 TYPE=FIX_HAND_ANK COLS=2>\r\n\t</RECT>\r\n</FIELD>\r\n",
       {"<FMT_SHT ID_RCG=EDGE PAGE_RCG=EDGE SID=\"12\">",
        "<EXTRACT SX=-10 SY=20 SKEW=-5 CNV_SX=100 CNV_SY=120 SWDTH=3000 SHIGH=4000>"},
       {}},
      {"a pattern-found sheet with no settings of its own writes no extraction line",
       "<FMT_SHT ID_RCG=PATTERN PAGE_RCG=PATTERN>\r\n<EXTRACT SX=1 SY=1 SKEW=1 CNV_SX=1 "
       "CNV_SY=1>\r\n" +
           std::string(kField),
       {"<FMT_SHT ID_RCG=PATTERN PAGE_RCG=PATTERN>"},
       {"<EXTRACT"}},
      {"a rectangle with its settings",
       "<FIELD NAME=\"F\" SEQ=1 TYPE=RECOG RCG_TYPE=PRINT_ANK_W>\r\n"
       "\t<RECT U=10 D=60 L=10 R=60 TYPE=FREE_TRUE_ANK PP_ELM=OFF FILTER=SMOOTH TAFONT=MS_GOTH "
       "COLS=4>\r\n\t</RECT>\r\n</FIELD>\r\n",
       {"\t<RECT U=10 D=60 L=10 R=60 PP_ELM=OFF FILTER=SMOOTH NR=5 TYPE=FREE_TRUE_ANK "
        "TAFONT=MS_GOTH COLS=4>"},
       {}},
      {"page records, commands and a knowledge record",
       "<FMT_BODY TITLE=\"帳票\">\r\n<USRPRG FUNC1=\"F1\" ARG1=\"x\" FUNC3=\"F3\">\r\n"
       "<CMND ORDER=\"C1\">\r\n<DOCUVANE_PAGE KEYWORD=\"K\">\r\n<FMT_PMARK FORM1=0x00AB>\r\n"
       "<FIELD NAME=\"Y\" SEQ=1 TYPE=RECOG RCG_TYPE=HAND_ANK>\r\n" +
           rect +
           "\t<DOCUVANE_FLD KEY=ON LFORM=YOKO>\r\n\t</DOCUVANE_FLD>\r\n</FIELD>\r\n"
           "<AI NAME=\"住所\" TYPE=ADDRESS YOMI=\"Y\">\r\n",
       {"<FMT_BODY TITLE=\"帳票\">", "<USRPRG FUNC1=\"F1\" ARG1=\"x\" FUNC3=\"F3\">",
        "<CMND ORDER=\"C1\">", "<DOCUVANE_PAGE KEYWORD=\"K\">", "<FMT_PMARK FORM1=0xab>",
        "\t<DOCUVANE_FLD KEY=ON LFORM=YOKO>", "\t</DOCUVANE_FLD>",
        "<AI NAME=\"住所\" TYPE=ADDRESS YOMI=\"Y\">"},
       {}},
  };
  // Present entries must equal a whole written line; absent entries are prefixes no written line
  // may start with.
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto ls = written(def(c.text));
    for (const std::string& p : c.present) EXPECT_TRUE(has_line(ls, p)) << p;
    for (const std::string& a : c.absent) EXPECT_FALSE(has_prefix(ls, a)) << a;
    // This extra check is chosen by the case's description text, so renaming that description
    // silently drops it.
    if (std::string_view(c.what) == "the sheet-ID field comes first") {
      std::vector<std::string> fields;
      for (const auto& l : ls)
        if (l.rfind("<FIELD ", 0) == 0) fields.push_back(l.substr(0, 17));
      EXPECT_EQ(fields, (std::vector<std::string>{"<FIELD NAME=\"S\" S", "<FIELD NAME=\"A\" S"}));
    }
  }
}

TEST_F(Writer, LinesComeInTheirFixedOrder) {
  // The input gives FMT_BODY after the header records, yet the expected order puts it first, so
  // the order comes from the writer and not from the text.
  const auto ls =
      written(def("<FMT_BODY TITLE=\"T\">\r\n<FMT_SHT ID_RCG=EDGE PAGE_RCG=EDGE>\r\n"
                  "<EXTRACT SX=-10 SY=20 SKEW=-5 CNV_SX=100 CNV_SY=120 SWDTH=3000 SHIGH=4000>\r\n"
                  "<USRPRG FUNC1=\"F1\">\r\n<CMND ORDER=\"C1\">\r\n<CMND ORDER=\"C2\">\r\n"
                  "<DOCUVANE_PAGE KEYWORD=\"K\">\r\n<FMT_PMARK FORM1=0x1>\r\n" +
                  std::string(kField) + "<AI NAME=\"N\" TYPE=NAME YOMI=\"F1\">\r\n"));
  std::vector<std::string> tags;
  for (const auto& l : ls) {
    // Skips the empty and "$" header lines; each tag runs to the first space or '>', so rectangle
    // lines keep their leading tab.
    if (l.empty() || l[0] == '$') continue;
    tags.push_back(l.substr(0, l.find_first_of(" >")));
  }
  EXPECT_EQ(tags, (std::vector<std::string>{"<FMT_BODY", "<FMT_VER", "<FMT_UNIT", "<IMG", "<SHEET",
                                            "<FMT_SHT", "<EXTRACT", "<USRPRG", "<CMND", "<CMND",
                                            "<DOCUVANE_PAGE", "<FMT_PMARK", "<FIELD", "\t<RECT",
                                            "\t</RECT", "</FIELD", "<AI"}));
}

// ---- results and failures ------------------------------------------------------

TEST_F(Writer, CheckFindingsWriteTheErrorListInstead) {
  // A definition read without findings, whose only field is then deleted.
  auto h = read_text(def(kField));
  // Deleting the only field leaves a definition the writer's check rejects, although the read
  // itself had no findings.
  ASSERT_EQ(U(h->head_field_delete(h->head_Get_fieldfcp()->fld_Get_no())), 0u);
  const std::string out = path("out.def");
  const std::string err = path("out.err");
  // With findings no definition file appears; the error list goes to the list path instead, with
  // the same text head_Make_ErrList(1) gives.
  EXPECT_EQ(U(h->head_Make_Text(out.c_str(), err.c_str())), 0xE3102680u);
  EXPECT_FALSE(plat::file_exists(out));
  ASSERT_TRUE(plat::file_exists(err));
  EXPECT_EQ(wtest::slurp(err), h->head_Make_ErrList(1));
  EXPECT_EQ(U(h->head_Get_errfcp()->err_Get_code()), 0x800060E3u);
  // Without a list path nothing at all is written.
  EXPECT_EQ(U(h->head_Make_Text(out.c_str(), nullptr)), 0xE3102680u);
  EXPECT_FALSE(plat::file_exists(out));
}

TEST_F(Writer, PathFaultsHaveTheirCodes) {
  auto h = read_text(def(kField));
  struct {
    const char* path;
    uint32_t want;
  } cases[] = {
      {nullptr, 0xE3102600u},
      {"", 0xE3102600u},
      {"no/such/folder/out.def", 0xE3102602u},
      {"Q:\\forms\\out.def", 0xE3102602u},  // a drive no DriveMap names
  };
  // Null and empty paths share one code; a missing folder and a drive letter with no mapping share
  // another.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path ? c.path : "(null)");
    EXPECT_EQ(U(h->head_Make_Text(c.path, nullptr)), c.want);
  }
  // The Detail variant answers a different code for the same missing folder.
  EXPECT_EQ(U(h->head_Make_Text_Detail("no/such/folder/out.def")), 0xE0002602u);
}

TEST_F(Writer, StoredPathsGoThroughTheDriveMap) {
  auto h = read_text(def(kField));
  // Maps drive letter D to the test's work folder in the sandbox, so the path "D:\mapped.def"
  // lands as mapped.def inside dir_.
  sandbox_.set_string(HKEY_LOCAL_MACHINE, testkit::family("DriveMap"), "D", dir_);
  EXPECT_EQ(U(h->head_Make_Text("D:\\mapped.def", nullptr)), 0u);
  EXPECT_TRUE(plat::file_exists(path("mapped.def")));
}

// Files of a folder other than `keep` (a write must leave no temporary file).
std::vector<std::string> folder_files(const std::string& dir) {
  // Every entry but "." and "..", sorted so the listing compares against a fixed vector.
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") out.push_back(n);
    }
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(Writer, AFailedWriteLeavesTheOldFile) {
  auto h = read_text(def(kField));
  const std::string place = sandbox_.make_dir("place");
  const std::string target = place + "/form.def";
  const std::string old = "old definition\r\n";
  testkit::write_bytes(target, old);

  // A full disk: no file may grow past 64 bytes.
  const int full = wtest::in_child([&] {
    // 64 bytes is far below the eleven-line text; SIGXFSZ is ignored inside, so the oversized
    // write fails with an error instead of ending the child.
    wtest::limit_file_size(64);
    return h->head_Make_Text(target.c_str(), nullptr) ==
                   static_cast<int32_t>(0xC3100070u)
               ? 0
               : 1;
  });
  EXPECT_EQ(full, 0) << "a full disk answers 0xC3100070";
  // The failed write must keep the old bytes and leave no other file in the folder.
  EXPECT_EQ(wtest::slurp(target), old);
  EXPECT_EQ(folder_files(place), std::vector<std::string>{"form.def"});

  // A folder the writer may not write in.
  ASSERT_EQ(chmod(place.c_str(), 0555), 0);
  const int ro = wtest::in_child([&] {
    if (!wtest::drop_rights()) return 2;
    return h->head_Make_Text(target.c_str(), nullptr) ==
                   static_cast<int32_t>(0xE3102601u)
               ? 0
               : 1;
  });
  // Restored before the expectations so the final write below can still use the folder if a check
  // above fails.
  chmod(place.c_str(), 0755);
  EXPECT_EQ(ro, 0) << "a read-only folder answers 0xE3102601";
  EXPECT_EQ(wtest::slurp(target), old);
  EXPECT_EQ(folder_files(place), std::vector<std::string>{"form.def"});

  // And the same place, writable again, takes the new text whole.
  EXPECT_EQ(U(h->head_Make_Text(target.c_str(), nullptr)), 0u);
  // The same eleven lines the first test writes.
  EXPECT_EQ(lines(wtest::slurp(target)).size(), 11u);
}

}  // namespace
