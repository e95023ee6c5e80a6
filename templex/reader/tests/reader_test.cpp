// The definition reader: hand-written definitions read into trees that equal
// their golden dumps; faults on known lines give exact error lists; the scan,
// the builders and their bounds answer their codes; damaged and missing files
// give their file-level codes.
//
// Fixtures (Shift-JIS, CR LF): corpus/*.def are the definitions that read
// cleanly (also the fuzzer's seeds), faults.def holds faults on known lines,
// golden/ the expected dumps and error lists. src/*.def.txt are the UTF-8
// sources of the definitions (make_corpus.py turns them into the fixtures);
// QUORREL_UPDATE_GOLDEN=1 rewrites the golden files from the actual bytes.
//
// This file is compiled with Shift-JIS literals, so the definition texts
// written below are Shift-JIS bytes, as files hold them.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/VeskShare/basekit.h"

#include "platform/files.h"
#include "templex/tbformat.h"
#include "testkit/golden.h"
#include "testkit/sandbox.h"

namespace {

using namespace std::string_literals;

// Codes are compared as unsigned, so hex constants such as 0xE3002680, which are negative as
// int32_t, compare without sign conversion.
uint32_t U(int32_t c) { return static_cast<uint32_t>(c); }

// Puts a CR before every LF, so "a\nb" becomes "a\r\nb". A text that already had CR LF would get a
// second CR, so the texts passed here use LF alone.
std::string crlf(std::string_view t) {
  std::string out;
  for (char c : t) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// One entry of a head's error list. The defaulted equality compares both members, so comparing
// vectors checks line, code and order together.
struct Finding {
  uint32_t line;
  uint32_t code;
  bool operator==(const Finding&) const = default;
};

// Lets gtest print a failing Finding with its code in hex, the way the expected lists are written.
void PrintTo(const Finding& f, std::ostream* os) {
  *os << "{" << f.line << ", 0x" << std::hex << f.code << std::dec << "}";
}

// Follows the list from head_Get_errfcp through err_Get_np until null, keeping the head's own
// order.
std::vector<Finding> findings(const CTBFMT_HEAD& h) {
  std::vector<Finding> out;
  for (const CTBFMT_ERR* e = h.head_Get_errfcp(); e; e = e->err_Get_np())
    out.push_back({e->err_Get_TextLine(), U(e->err_Get_code())});
  return out;
}

// Just the codes, for cases that do not state lines.
std::vector<uint32_t> codes(const CTBFMT_HEAD& h) {
  std::vector<uint32_t> out;
  for (const Finding& f : findings(h)) out.push_back(f.code);
  return out;
}

// The four required tags on lines 1 to 4.
constexpr std::string_view kHead =
    "<FMT_VER VER=3>\n<FMT_UNIT X=200 Y=200>\n<IMG SRC=\"a.tif\">\n<SHEET SRC=\"a.skl\">\n";

// One handwritten ANK field with one rectangle of 4 columns.
std::string ank(std::string_view name, int seq, std::string_view extra = "") {
  return "<FIELD NAME=\"" + std::string(name) + "\" SEQ=" + std::to_string(seq) +
         " TYPE=RECOG RCG_TYPE=HAND_ANK" + std::string(extra) +
         ">\n<RECT U=10 D=40 L=10 R=100 TYPE=FIX_HAND_ANK COLS=4>\n</RECT>\n</FIELD>\n";
}

// Each test constructs its own sandbox; registry values and directories set through it hold for
// the rest of that test.
class ReaderTest : public ::testing::Test {
 protected:
  // Reads a text written with LF line ends as the file would hold it (CR LF).
  int32_t read(std::string_view text, uint16_t sts = 0) {
    // A new head for every read, so findings and state from the previous read cannot carry over.
    // The status bits are put before the scan starts.
    head_ = std::make_unique<CTBFMT_HEAD>();
    head_->head_Put_sts(sts);
    // The converted text is kept in text_, so the pointers given to head_Text_search stay valid
    // until the next read replaces it.
    text_ = crlf(text);
    const auto* p = reinterpret_cast<const unsigned char*>(text_.data());
    return head_->head_Text_search(p, p + text_.size());
  }
  CTBFMT_HEAD& head() { return *head_; }
  // Sets MSG_DETAIL under the TBFormat family in the sandbox registry; the faults test sets it to
  // 1 for its detailed golden.
  void set_detail(uint32_t v) {
    sandbox_.set_dword(HKEY_LOCAL_MACHINE, testkit::family("TBFormat"), "MSG_DETAIL", v);
  }
  // A path inside the sandbox's files directory; the file itself is not created here.
  std::string file(const std::string& name) { return sandbox_.make_dir("files") + "/" + name; }

  testkit::Sandbox sandbox_;
  std::unique_ptr<CTBFMT_HEAD> head_;
  std::string text_;
};

// ---- the corpus -------------------------------------------------------------------

TEST_F(ReaderTest, CorpusReadsIntoTreesEqualToTheirGoldenDumps) {
  // Each corpus file must read with 0, leave an empty error list and dump to its golden tree.
  for (const char* name : {"minimal", "full", "invoice"}) {
    SCOPED_TRACE(name);
    CTBFMT_HEAD h;
    const std::string path = std::string("corpus/") + name + ".def";
    EXPECT_EQ(U(h.head_Make_Class(path.c_str(), nullptr)), 0u);
    EXPECT_EQ(h.head_Get_errfcp(), nullptr);
    EXPECT_TRUE(testkit::matches_golden(std::string("golden/") + name + ".dump",
                                        h.head_Dump_Tree()));
  }
}

TEST_F(ReaderTest, InvoiceLinksAddressFieldsAndKnowsItsSheetIdField) {
  CTBFMT_HEAD h;
  ASSERT_EQ(U(h.head_Make_Class("corpus/invoice.def", nullptr)), 0u);
  const CTBFMT_FIELD* sid = h.head_Get_SIDfieldcp();
  ASSERT_NE(sid, nullptr);
  EXPECT_STREQ(sid->fld_Get_constname(), "帳票ID");
  // The AI block's ZIP and KANJI lists hold field numbers, so the first entry of each must equal
  // the number of the field found by that name.
  const CTBFMT_AI* ai = h.head_Get_aifcp();
  ASSERT_NE(ai, nullptr);
  uint32_t zip[11] = {}, knj[11] = {};
  ai->ai_Get_zipno(zip);
  ai->ai_Get_knjno(knj);
  EXPECT_EQ(zip[0], h.head_field_search("郵便番号")->fld_Get_no());
  EXPECT_EQ(knj[0], h.head_field_search("住所")->fld_Get_no());
}

// ---- faults and the error list -----------------------------------------------------

TEST_F(ReaderTest, FaultsOnKnownLinesGiveTheErrorListByteForByte) {
  // The RECT on line 11 has an undefined attribute: its block stays open, so
  // the RECT on line 12 and the </RECT> on line 14 are out of place and the
  // field ends without a rectangle.
  const std::vector<Finding> expected = {
      {7, 0xC0001000}, {11, 0xC0007000}, {12, 0xC0000010}, {14, 0xC0000010},
      {15, 0xC000708A}, {16, 0xC0006050}, {18, 0xC0006090}, {21, 0xC000708A},
      {22, 0xC0000010}, {23, 0xC000505A}, {28, 0xC0001322}};
  // The plain case runs first because set_detail is never undone. After the detail case, every
  // later list in this test would use the detailed form.
  struct Case { const char* golden; bool detail; };
  for (const Case& c : {Case{"golden/faults.err", false}, Case{"golden/faults_detail.err", true}}) {
    SCOPED_TRACE(c.golden);
    if (c.detail) set_detail(1);
    // Each case writes its own file, so the second golden is never compared with bytes left by the
    // first.
    const std::string out = file(c.detail ? "detail.err" : "plain.err");
    CTBFMT_HEAD h;
    EXPECT_EQ(U(h.head_Make_Class("faults.def", out.c_str())), 0xE3002680u);  // the member
    // Both cases must produce the same eleven findings; only the written list differs.
    EXPECT_EQ(findings(h), expected);
    EXPECT_TRUE(testkit::matches_golden(c.golden, testkit::read_bytes(out)));
  }
}

TEST_F(ReaderTest, LineCounterCountsEachLineEndOnceInMultiLineTags) {
  // Values of every kind end a line inside a tag; the fault after them must
  // carry its own line number.
  const std::string text = std::string(kHead) +
                           "<FIELD NAME=\"A\"\n"               // 5: string
                           "  SEQ=1\n"                          // 6: number
                           "  TYPE=RECOG\n"                     // 7: keyword
                           "  RCG_TYPE=HAND_ANK CAT=NUM\n"      // 8: category
                           "  >\n"                              // 9
                           "<RECT U=10 D=40\n"                  // 10
                           "  L=10 R=100 TYPE=FIX_HAND_ANK\n"   // 11
                           "  COLS=4>\n"                        // 12
                           "</RECT>\n"                          // 13
                           "</FIELD>\n"                         // 14
                           "$ comment\n"                        // 15
                           "<FMT_UNIT X=200 Y=200>\n";          // 16: twice
  EXPECT_EQ(U(read(text)), 0xE3002680u);
  EXPECT_EQ(findings(head()), (std::vector<Finding>{{16, 0xC0002000}}));
}

TEST_F(ReaderTest, ErrorListAfterTheWholeCheckHasTheWritingForm) {
  // Sequences 1 and 3: every tag reads, the whole-definition check finds the
  // gap, and the line counter is 0 afterwards.
  const std::string path = file("allcheck.def");
  // The file gets the CR LF bytes directly, because head_Make_Class reads from disk rather than
  // through the fixture's read helper.
  const std::string text = crlf(std::string(kHead) + ank("A", 1) + ank("B", 3));
  ASSERT_EQ(plat::write_file_atomic(path, text.data(), text.size(), false), 0u);
  const std::string out = file("allcheck.err");
  CTBFMT_HEAD h;
  EXPECT_EQ(U(h.head_Make_Class(path.c_str(), out.c_str())), 0xE3002680u);
  EXPECT_EQ(h.head_Get_TextLine(), 0u);
  EXPECT_TRUE(testkit::matches_golden("golden/allcheck.err", testkit::read_bytes(out)));
}

// A row holds the line right-aligned in nine columns, the code in lower-case hex, and the name
// padded or cut to 32 bytes, each followed by a blank. For example, "短い" is 4 bytes followed by 28
// blanks.
TEST_F(ReaderTest, ErrorListCutsNamesToThirtyTwoBytesWithoutSplittingACharacter) {
  struct Case { const char* name; const char* field; };
  const Case cases[] = {
      // 40 single-byte characters: the first 32.
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef"},
      // Bytes 32 and 33 form one character: 31 bytes and a blank.
      {"Aあいうえおかきくけこさしすせそたち", "Aあいうえおかきくけこさしすせそ "},
      {"短い", "短い                            "},
  };
  for (const Case& c : cases) {
    CTBFMT_HEAD h;
    // The line and name are put before the error is created, and the row must show both.
    h.head_Put_TextLine(3);
    h.head_Put_name(c.name);
    h.head_err_creat(static_cast<int32_t>(0xC0006010u));
    const std::string list = h.head_Make_ErrList(0);
    const std::string row = std::string("        3 c0006010 ") + c.field + " ";
    EXPECT_NE(list.find(row), std::string::npos) << c.name;
  }
}

TEST_F(ReaderTest, ErrorListLeavesOutCodesWithoutText) {
  CTBFMT_HEAD h;
  h.head_err_creat(static_cast<int32_t>(0x80001113u));  // no text in the table
  h.head_err_creat(static_cast<int32_t>(0xC0006010u));
  const std::string list = h.head_Make_ErrList(0);
  EXPECT_EQ(list.find("80001113"), std::string::npos);
  EXPECT_NE(list.find("        1 c0006010 "), std::string::npos);
  // Mode 1 asks for the writing form whatever the line counter says: the
  // row after the header and rule lines starts with the code.
  const std::string w = h.head_Make_ErrList(1);
  // Skips the first two CR LF pairs, the header and rule lines. The third line then begins with
  // the code, with no line-number column before it.
  const size_t row = w.find("\r\n", w.find("\r\n") + 2) + 2;
  EXPECT_EQ(w.compare(row, 10, " c0006010 "), 0);
}

TEST(TextRoutines, SpaceSkipAndWordLength) {
  const char t[] = "  \tNAME = x";
  // Both routines are static and need no head. Over the two blanks and the TAB alone, sptag finds
  // no other byte and answers null. Over the whole text it answers t + 3, the N of NAME.
  EXPECT_EQ(CTBFMT_HEAD::head_TextDel_sptag(t, t + 3), nullptr);
  EXPECT_EQ(CTBFMT_HEAD::head_TextDel_sptag(t, t + sizeof(t) - 1), t + 3);
  // The word length stops at the blank after NAME (4) or at the range's end (2).
  EXPECT_EQ(CTBFMT_HEAD::head_TextGetLengthRSV_chr(t + 3, t + sizeof(t) - 1), 4);
  EXPECT_EQ(CTBFMT_HEAD::head_TextGetLengthRSV_chr(t + 3, t + 5), 2);
}

TEST_F(ReaderTest, ErrorListFileCodes) {
  CTBFMT_HEAD h;
  h.head_err_creat(static_cast<int32_t>(0xC0006010u));
  // An empty path and a path under a directory that does not exist both answer the same code.
  EXPECT_EQ(U(h.err_Out_file("", 0)), 0xE4BC2611u);
  EXPECT_EQ(U(h.err_Out_file((file("x") + "/no/such/dir/a.err").c_str(), 0)),
            0xE4BC2611u);
  // A read with findings whose error list cannot be written answers the
  // writer's code.
  CTBFMT_HEAD r;
  EXPECT_EQ(U(r.head_Make_Class("faults.def", "Q:\\unmapped\\a.err")), 0xE4BC2611u);
}

// ---- the scan -----------------------------------------------------------------------

struct TextCase {
  // One scan case: the text written with LF, the expected return, and the expected codes in list
  // order.
  const char* what;
  std::string text;
  uint32_t rc;
  std::vector<uint32_t> codes;
  std::vector<uint32_t> lines = {};  // the findings' lines, where a case states them
};

class ScanTest : public ReaderTest {
 protected:
  // Cases run in turn, each on a fresh head with status 0; a failure names its case through the
  // trace.
  void check(const std::vector<TextCase>& cases) {
    for (const TextCase& c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(U(read(c.text)), c.rc);
      EXPECT_EQ(codes(head()), c.codes);
      if (!c.lines.empty()) {
        std::vector<uint32_t> lines;
        for (const Finding& f : findings(head())) lines.push_back(f.line);
        EXPECT_EQ(lines, c.lines);
      }
    }
  }
};

const std::string H(kHead);

// A TAB after the tag name fails while a CR reads, and lower-case names read like upper-case ones.
// A value opened with a quote or '[' hides '>' until it closes, so an open quote leaves the tag
// unclosed.
TEST_F(ScanTest, TagsCommentsAndSections) {
  check({
      {"lower-case tag, attribute and keyword names",
       H + "<field name=\"A\" seq=1 type=recog rcg_type=hand_ank>\n"
           "<rect u=10 d=40 l=10 r=100 type=fix_hand_ank cols=4>\n</rect>\n</field>\n",
       0, {}},
      {"TAB after the tag name", H + "<FMT_BODY\tTITLE=\"x\">\n", 0xE3002680, {0xC0000000}},
      {"CR after the tag name", H + "<FMT_BODY\nTITLE=\"x\">\n" + ank("A", 1), 0, {}},
      {"'>' inside a quoted string and inside brackets",
       H + "<FIELD NAME=\"A\" SEQ=1 TYPE=RECOG RCG_TYPE=HAND_ANK CAT=NUM:[>]>\n"
           "<RECT U=10 D=40 L=10 R=100 TYPE=FIX_HAND_ANK COLS=4>\n</RECT>\n"
           "<POST CHK=\"A>0\">\n</POST>\n</FIELD>\n",
       0, {}},
      {"lines outside tags are ignored", "$ c\nx <FMT_VER VER=9>\n" + H + ank("A", 1), 0, {}},
      {"a '<' as the last byte", H + "<", 0xE3002680, {0xC0000000}},
      {"first tag unclosed", "<FMT_VER VER=3\n", 0xE3002605, {0xC0000000}},
      {"unknown tag", H + "<FMT_NONE>\n", 0xE3002680, {0xC0000000}},
      {"a tag name running into the next word", H + "<CMNDX ORDER=\"a\">\n", 0xE3002680,
       {0xC0000000}},
      {"once-only tag given twice", H + "<FMT_VER VER=3>\n", 0xE3002680, {0xC0001000}},
      {"CHAR directly inside FIELD",
       H + "<FIELD NAME=\"A\" SEQ=1 TYPE=RECOG RCG_TYPE=HAND_ANK>\n<CHAR CAT=NUM>\n"
           "<RECT U=10 D=40 L=10 R=100 TYPE=FIX_HAND_ANK COLS=4>\n</RECT>\n</FIELD>\n",
       0xE3002680, {0xC0000010}},
      {"RECT outside a field", H + "<RECT U=1 D=2 L=1 R=2 TYPE=IMAGE>\n", 0xE3002680,
       {0xC0000010}},
      {"/FIELD with a rectangle open",
       H + "<FIELD NAME=\"A\" SEQ=1 TYPE=RECOG RCG_TYPE=HAND_ANK>\n"
           "<RECT U=10 D=40 L=10 R=100 TYPE=FIX_HAND_ANK COLS=4>\n</FIELD>\n",
       0xE3002680, {0xC0000010}},
      {"closing tag without its opening tag", H + "</POST>\n", 0xE3002680, {0xC0000010}},
      {"a field's document block left open ends with the field",
       H + "<FIELD NAME=\"A\" SEQ=1 TYPE=RECOG RCG_TYPE=HAND_ANK>\n"
           "<RECT U=10 D=40 L=10 R=100 TYPE=FIX_HAND_ANK COLS=4>\n</RECT>\n"
           "<DOCUVANE_FLD KEY=ON>\n</FIELD>\n" +
           "<FIELD NAME=\"B\" SEQ=2 TYPE=RECOG RCG_TYPE=HAND_ANK>\n"
           "<RECT U=10 D=40 L=10 R=100 TYPE=FIX_HAND_ANK COLS=4>\n</RECT>\n"
           "<DOCUVANE_FLD KEY=ON>\n</DOCUVANE_FLD>\n</FIELD>\n",
       0, {}},
      {"a field block without RECT", H + "<FIELD NAME=\"A\" SEQ=1 TYPE=RECOG RCG_TYPE=HAND_ANK>\n"
                                         "</FIELD>\n",
       0xE3002680, {0xC000708A}},
      {"an empty value ends the attribute list",
       H + "<FIELD NAME= SEQ=1 TYPE=RECOG RCG_TYPE=HAND_ANK>\n</FIELD>\n", 0xE3002680,
       {0xC0006010}},
      {"a quote left open ends at the end of the text", H + "<FIELD NAME=\"A>\n</FIELD>\n",
       0xE3002680, {0xC0000000}},
      {"a value running past the '>' is empty", H + "<CMND ORDER=[\">]>\n" + ank("A", 1), 0, {}},
  });
}

TEST_F(ScanTest, RequiredTags) {
  // Each missing required tag answers its own code, 0xE3002605 to 0xE3002608 in tag order, with no
  // finding. The <BAD> after an unsupported version or density would add 0xC0000000 if the read
  // went on, so its absence shows the read stopped.
  check({
      {"no FMT_VER", "<FMT_UNIT X=200 Y=200>\n<IMG SRC=\"a\">\n<SHEET SRC=\"b\">\n", 0xE3002605, {}},
      {"no FMT_UNIT", "<FMT_VER VER=3>\n<IMG SRC=\"a\">\n<SHEET SRC=\"b\">\n", 0xE3002606, {}},
      {"no IMG", "<FMT_VER VER=3>\n<FMT_UNIT X=200 Y=200>\n<SHEET SRC=\"b\">\n", 0xE3002607, {}},
      {"no SHEET", "<FMT_VER VER=3>\n<FMT_UNIT X=200 Y=200>\n<IMG SRC=\"a\">\n", 0xE3002608, {}},
      {"no SHEET, pages found by their edges",
       "<FMT_VER VER=3>\n<FMT_UNIT X=200 Y=200>\n<IMG SRC=\"a\">\n"
       "<FMT_SHT ID_RCG=EDGE PAGE_RCG=EDGE>\n" + ank("A", 1),
       0xE3002680, {0x800040E1}},
      {"version 4 stops at once", "<FMT_VER VER=4>\n<FMT_UNIT X=1 Y=1>\n<BAD>\n", 0xE3002605,
       {0xC0001018}},
      {"density not supported stops", "<FMT_VER VER=3>\n<FMT_UNIT X=100 Y=200>\n<BAD>\n",
       0xE3002606, {0xC0001048}},
  });
}

TEST_F(ReaderTest, StatusBitsStopTheReadEarly) {
  // The same text is read three ways. Bit 15 stops after the first field, and bit 0 stops after
  // the sheet-ID field, which is the second. Status 0 reads on to the <BAD> at the end, which only
  // then is reported.
  const std::string text =
      H + "<FMT_SHT ID_RCG=PATTERN PAGE_RCG=PATTERN SID=\"12\">\n" + ank("A", 1) +
      "<FIELD NAME=\"ID\" SEQ=2 TYPE=RECOG RCG_TYPE=HAND_ANK ID=SID CAT=NUM>\n"
      "<RECT U=10 D=40 L=10 R=100 TYPE=FIX_HAND_ANK COLS=2>\n</RECT>\n</FIELD>\n" +
      ank("C", 3) + "<BAD>\n";
  // Bit 15: only the first field.
  EXPECT_EQ(U(read(H + ank("A", 1) + ank("B", 2) + "<BAD>\n", 0x8000)), 0u);
  EXPECT_EQ(head().head_Get_fldcnt(), 1u);
  // Bit 0: up to the sheet-ID field.
  EXPECT_EQ(U(read(text, 0x0001)), 0u);
  EXPECT_EQ(head().head_Get_fldcnt(), 2u);
  // Read in full, the bad tag at the end is found.
  EXPECT_EQ(U(read(text, 0)), 0xE3002680u);
  EXPECT_EQ(head().head_Get_fldcnt(), 3u);
  // Opened with others, a definition without a sheet ID says so.
  EXPECT_EQ(U(read(H + ank("A", 1), 0x0001)), 0xE3002660u);
}

// ---- the builders -------------------------------------------------------------------

TEST_F(ScanTest, BuilderFaults) {
  // F is a FIELD tag whose block stays open, R a rectangle and E the closing tags; cases assemble
  // their blocks from these.
  const std::string F = "<FIELD NAME=\"A\" SEQ=1 TYPE=RECOG RCG_TYPE=HAND_ANK>\n";
  const std::string R = "<RECT U=10 D=40 L=10 R=100 TYPE=FIX_HAND_ANK COLS=4>\n";
  const std::string E = "</RECT>\n</FIELD>\n";
  // Where a FIELD tag fails, its later RECT also answers 0xC00070EF, and a field left without
  // rectangles answers 0xC000708A, as the paired codes show. The NUL cases use s-literals so the
  // NUL stays in the text. Their lines show the finding sits on the tag's own line.
  check({
      {"MARK without MARK_TYPE", H + "<FIELD NAME=\"A\" SEQ=1 TYPE=MARK>\n</FIELD>\n", 0xE3002680,
       {0xC0006090}},
      {"IMAGE without IMG_TYPE", H + "<FIELD NAME=\"A\" SEQ=1 TYPE=IMAGE>\n</FIELD>\n",
       0xE3002680, {0xC00060C0}},
      {"BAR_TYPE given", H + "<FIELD NAME=\"A\" SEQ=1 TYPE=RECOG BAR_TYPE=NW7>\n</FIELD>\n",
       0xE3002680, {0xC0006000}},
      {"TYPE=BAR_CODE", H + "<FIELD NAME=\"A\" SEQ=1 TYPE=BAR_CODE>\n</FIELD>\n", 0xE3002680,
       {0xC0006000}},
      {"RCG_TYPE=HAND is no keyword",
       H + "<FIELD NAME=\"A\" SEQ=1 TYPE=RECOG RCG_TYPE=HAND>\n</FIELD>\n", 0xE3002680,
       {0xC0006050}},
      {"NAME given twice", H + "<FIELD NAME=\"A\" NAME=\"B\" SEQ=1>\n</FIELD>\n", 0xE3002680,
       {0xC0006011}},
      {"OPT malformed", H + "<FIELD NAME=\"A\" SEQ=1 OPT=\"a\"::\"b\">\n</FIELD>\n", 0xE3002680,
       {0xC0006042}},
      {"CAT undefined keyword", H + ank("A", 1, " CAT=NUM:XYZ"), 0xE3002680,
       {0xC0006084, 0xC00070EF}},
      {"CAT keyword run into other text", H + ank("A", 1, " CAT=NUM;[1]"), 0xE3002680,
       {0xC0006084, 0xC00070EF}},
      {"CAT lists without a separator", H + ank("A", 1, " CAT=[1][2]"), 0xE3002680,
       {0xC0006083, 0xC00070EF}},
      // The bracket hides every later '>': the tag never closes.
      {"CAT unclosed list", H + ank("A", 1, " CAT=[12"), 0xE3002680, {0xC0000000}},
      {"RECT without a current field",
       H + "<FIELD NAME=\"A\" SEQ=1 TYPE=RECOG RCG_TYPE=HAND>\n" + R + E, 0xE3002680,
       {0xC0006050, 0xC00070EF}},
      {"RECT TYPE of two keywords", H + F + "<RECT U=10 D=40 L=10 R=100 TYPE=FIX_HAND_ANK:INVALID>\n" + E,
       0xE3002680, {0xC0007089, 0xC000708A}},
      {"RECT TYPE of a type and no keyword",
       H + F + "<RECT U=10 D=40 L=10 R=100 TYPE=FIX_HAND_ANK:FIX>\n" + E, 0xE3002680,
       {0xC0007080, 0xC000708A}},
      {"RECT U missing", H + F + "<RECT D=40 L=10 R=100 TYPE=FIX_HAND_ANK>\n" + E, 0xE3002680,
       {0xC0007010, 0xC000708A}},
      {"CHAR attribute other than CAT", H + F + R + "<CHAR X=1>\n" + E, 0xE3002680,
       {0xC0008000}},
      {"CHAR CAT twice", H + F + R + "<CHAR CAT=NUM CAT=ALP>\n" + E, 0xE3002680, {0xC0008011}},
      {"FMT_SHT ID_RCG twice", H + "<FMT_SHT ID_RCG=PATTERN ID_RCG=PATTERN PAGE_RCG=PATTERN>\n",
       0xE3002680, {0xC0001211}},
      {"FMT_SHT unknown attribute", H + "<FMT_SHT XX=1>\n", 0xE3002680, {0xC0001201}},
      {"EXTRACT before FMT_SHT", H + "<EXTRACT SX=1>\n", 0xE3002680, {0xC00015E3}},
      {"EXTRACT missing what EDGE needs",
       H + "<FMT_SHT ID_RCG=EDGE PAGE_RCG=EDGE>\n<EXTRACT SX=1>\n", 0xE3002680, {0xC00015E1}},
      {"USRPRG ARG2 without FUNC2", H + "<USRPRG ARG2=\"x\">\n", 0xE3002680, {0xC0001322}},
      {"CMND twice", H + "<CMND ORDER=\"a\" ORDER=\"b\">\n", 0xE3002680, {0xC0001411}},
      {"POST outside a field block", H + "<POST CHK=\"1\">\n", 0xE3002680, {0xC0000010}},
      {"POST given twice in one field",
       H + F + R + "</RECT>\n<POST CALC=\"1\">\n</POST>\n<POST CALC=\"2\">\n</POST>\n</FIELD>\n",
       0xE3002680, {0xC00061E0}},
      {"FMT_PMARK not hexadecimal", H + "<FMT_PMARK FORM1=1234>\n", 0xE3002680, {0xC0001712}},
      {"AI names a field that comes later", H + "<AI NAME=\"K\" TYPE=ADDRESS KANJI=\"A\">\n" +
                                               ank("A", 1),
       0xE3002680, {0xC000505A}},
      {"AI with more ZIP fields than 3",
       H + ank("A", 1) + "<AI NAME=\"K\" TYPE=ADDRESS ZIP=\"A\":\"A\":\"A\":\"A\">\n",
       0xE3002680, {0xC0005038}},
      {"AI DCS keeps its own codes", H + "<AI NAME=\"K\" TYPE=NAME DCS=ON DCS=OFF>\n",
       0xE3002680, {0xC0005060}},
      {"AI DCS malformed", H + "<AI NAME=\"K\" TYPE=NAME DCS=MAYBE>\n", 0xE3002680,
       {0xC0005061}},
      {"FIELD OPT twice keeps its own code",
       H + "<FIELD NAME=\"A\" OPT=\"a\" OPT=\"b\">\n</FIELD>\n", 0xE3002680, {0xC0006040}},
      {"number with a sign", H + ank("A", 1, " KOHO=-3"),
       0xE3002680, {0xC0006062, 0xC00070EF}},
      {"number too large for its field", H + ank("A", 1, " THRES=65536"), 0xE3002680,
       {0xC0006072, 0xC00070EF}},
      // A NUL byte is no part of a text: a value holding one is malformed on
      // its tag's line, never read as the text before the NUL.
      {"a NUL inside a field name", H + ank("AB\0CD"s, 1), 0xE3002680, {0xC0006010, 0xC00070EF},
       {5, 6}},
      {"a title beginning with a NUL", H + "<FMT_BODY TITLE=\"\0T\">\n"s + ank("A", 1),
       0xE3002680, {0xC0001112}, {5}},
      {"a NUL after a double-byte lead byte in a quoted value",
       H + "<CMND ORDER=\"\x82\0x\">\n"s + ank("A", 1), 0xE3002680, {0xC0001412}, {5}},
      {"a NUL inside a name of a quoted list",
       H + ank("A", 1) + "<AI NAME=\"K\" TYPE=ADDRESS KANJI=\"A\":\"A\0\">\n"s, 0xE3002680,
       {0xC0005050}, {9}},
      {"a NUL inside a bracketed category list", H + ank("A", 1, " CAT=[1\0002]"s), 0xE3002680,
       {0xC0006083, 0xC00070EF}, {5, 6}},
  });
}

TEST_F(ReaderTest, BuildersApplyWhatTheRecordsHold) {
  // A version-2 definition, in which BASE=42abc reads as 42.
  const std::string text =
      "<FMT_VER VER=2>\n<FMT_UNIT X=200 Y=200>\n<IMG SRC=\"a.tif\">\n<SHEET SRC=\"a.skl\">\n"
      "<FMT_SHT ID_RCG=PAT PAGE_RCG=PATTERN>\n"
      "<FIELD NAME=\"J\" SEQ=1 TYPE=RECOG RCG_TYPE=HAND_JPN BASE=42abc>\n"
      "<RECT U=10 D=40 L=10 R=100 TYPE=FIX_HAND_JPN COLS=1 NR=9>\n<CHAR>\n</RECT>\n"
      "<POST CHKMUKO=T CHK=\"J>0\" CALC=\"1\">\n</POST>\n</FIELD>\n";
  ASSERT_EQ(U(read(text)), 0u);
  // PAT is taken as PATTERN.
  EXPECT_EQ(head().head_Get_fshtcp()->fsht_Get_idrcg(), 1u);
  const CTBFMT_FIELD* f = head().head_Get_fieldfcp();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->fld_Get_base(), 42u);
  const CTBFMT_RECT* r = f->fld_Get_rectfp();
  // NR is not applied in a version-2 definition (the default stays).
  EXPECT_NE(r->rect_Get_nr(), 9u);
  // A CHAR without CAT in a handwritten Japanese field takes 0x8000.
  EXPECT_EQ(r->rect_Get_charfp()->char_Get_constCatp()->cat_Get_catflg(), 0x8000u);
  // CHKMUKO=T stores the check switched off.
  EXPECT_EQ(f->fld_Get_postcp()->post_Get_chksts(), 0u);
  EXPECT_EQ(f->fld_Get_postcp()->post_Get_calcsts(), 1u);
}

TEST_F(ReaderTest, KeywordsReadToTheirValues) {
  // Each case pairs an RCG_TYPE with a rectangle TYPE. The field attribute and rectangle type must
  // equal those keywords' table values, for example PRINT_JPN 0x100 and DCV_PRINT_JPN 0x40.
  struct Case { const char* rcg; const char* rect; uint16_t attr; uint16_t type; };
  const Case recog[] = {
      {"HAND_ANK", "FREE_HAND_ANK", 0x1, 0x2},     {"HAND_JPN", "FREE_HAND_JPN", 0x2, 0x20},
      {"PRINT_ANK_B", "FIX_PRINT_ANK", 0x4, 0x4},  {"PRINT_ANK_M", "FIX_PRINT_ANK", 0x8, 0x4},
      {"PRINT_ANK_O", "FREE_PRINT_ANK", 0x10, 0x8}, {"PRINT_ANK_W", "FREE_TRUE_ANK", 0x20, 0x100},
      {"PRINT_JPN", "DCV_PRINT_JPN", 0x100, 0x40},
  };
  for (const Case& c : recog) {
    SCOPED_TRACE(c.rcg);
    ASSERT_EQ(U(read(H + "<FIELD NAME=\"A\" SEQ=1 TYPE=RECOG RCG_TYPE=" + c.rcg +
                     ">\n<RECT U=10 D=40 L=10 R=100 TYPE=" + c.rect + " COLS=4>\n</RECT>\n"
                     "</FIELD>\n")),
              0u);
    EXPECT_EQ(head().head_Get_fieldfcp()->fld_Get_attr(), c.attr);
    EXPECT_EQ(head().head_Get_fieldfcp()->fld_Get_rectfp()->rect_Get_type(), c.type);
  }
  const std::pair<const char*, uint16_t> images[] = {{"XY2", 4}, {"XY4", 8}, {"TIF", 2}, {"BMP", 1}};
  for (const auto& [kw, v] : images) {
    ASSERT_EQ(U(read(H + "<FIELD NAME=\"A\" SEQ=1 TYPE=IMAGE IMG_TYPE=" + kw +
                     ">\n<RECT U=10 D=40 L=10 R=100 TYPE=IMAGE>\n</RECT>\n</FIELD>\n")),
              0u)
        << kw;
    EXPECT_EQ(head().head_Get_fieldfcp()->fld_Get_attr(), v) << kw;
  }
  const std::pair<const char*, uint16_t> layouts[] = {
      {"IMG_NORL", 1}, {"IMG_R90", 2}, {"IMG_R180", 4}, {"IMG_R270", 8}};
  for (const auto& [kw, v] : layouts) {
    // EXTRACT reads signed SX and SKEW here, while KOHO=-3 among the builder cases is refused with
    // 0xC0006062.
    ASSERT_EQ(U(read(H + "<FMT_SHT ID_RCG=EDGE PAGE_RCG=EDGE>\n<EXTRACT SX=-10 SY=20 SKEW=-5 CNV_SX=50 "
                         "CNV_SY=60 SWDTH=1500 SHIGH=2000 LAYOUT=" + kw + ">\n" + ank("A", 1))),
              0u)
        << kw;
    EXPECT_EQ(head().head_Get_extrcp()->extr_Get_layout(), v) << kw;
  }
}

TEST_F(ReaderTest, ATagThatFailsLeavesNoCurrentRecordForTheTagsOfItsBlock) {
  // The second FIELD (and then the second RECT) has an attribute the tag does
  // not know, so its builder never runs: what follows inside its block must
  // not land in the field (or rectangle) read before it.
  const std::string F1 = "<FIELD NAME=\"A\" SEQ=1 TYPE=RECOG RCG_TYPE=HAND_ANK>\n";
  const std::string R = "<RECT U=10 D=40 L=10 R=100 TYPE=FIX_HAND_ANK COLS=4>\n";
  EXPECT_EQ(U(read(H + F1 + R + "</RECT>\n</FIELD>\n" +
                   "<FIELD NAME=\"B\" SEQ=2 TYPE=RECOG RCG_TYPE=HAND_ANK XX=1>\n" + R +
                   "<CHAR CAT=NUM>\n</RECT>\n<POST CHK=\"1\">\n</POST>\n</FIELD>\n")),
            0xE3002680u);
  // The first code is the failed FIELD. Its RECT, CHAR and POST then each answer their own EF code
  // instead of attaching to field A.
  EXPECT_EQ(codes(head()), (std::vector<uint32_t>{0xC0006000, 0xC00070EF, 0xC00080EF,
                                                  0xC00061EF}));
  const CTBFMT_FIELD* a = head().head_Get_fieldfcp();
  ASSERT_NE(a, nullptr);
  // Field A keeps only its own rectangle and gets no POST.
  EXPECT_EQ(a->fld_Get_rectcnt(), 1u);
  EXPECT_EQ(a->fld_Get_postcp(), nullptr);

  EXPECT_EQ(U(read(H + F1 + R + "</RECT>\n<RECT U=50 D=90 L=10 R=100 TYPE=FIX_HAND_ANK XX=1>\n"
                   "<CHAR CAT=NUM>\n</RECT>\n</FIELD>\n")),
            0xE3002680u);
  // This time the second RECT fails, so its CHAR answers 0xC00080EF and the first rectangle gets
  // no CHAR.
  EXPECT_EQ(codes(head()), (std::vector<uint32_t>{0xC0007000, 0xC00080EF}));
  EXPECT_EQ(head().head_Get_fieldfcp()->fld_Get_rectfp()->rect_Get_charfp(), nullptr);
}

TEST_F(ScanTest, VersionsAndDensitiesBeyondSixteenBitsAreNotSupported) {
  // A well-formed number too large for the record is an unsupported version
  // or density, which stops the read; it is never cut to a supported one.
  const std::string rest = "<IMG SRC=\"a\">\n<SHEET SRC=\"b\">\n<BAD>\n";
  // X and Y are both checked, and 65736 in either gives 0xE3002606. A 33-digit version is instead
  // reported as a bad number, 0xC0001010, and the read goes on to the <BAD> tag rather than
  // stopping.
  check({
      {"version 65539", "<FMT_VER VER=65539>\n<FMT_UNIT X=200 Y=200>\n" + rest, 0xE3002605,
       {0xC0001018}},
      {"version of 32 digits", "<FMT_VER VER=" + std::string(32, '9') + ">\n" + rest, 0xE3002605,
       {0xC0001018}},
      {"version of 33 digits", "<FMT_VER VER=" + std::string(33, '9') + ">\n" + rest.substr(0, 0) +
       "<FMT_UNIT X=200 Y=200>\n" + rest, 0xE3002680, {0xC0001010, 0xC0000000}},
      {"density 65736", "<FMT_VER VER=3>\n<FMT_UNIT X=65736 Y=200>\n" + rest, 0xE3002606,
       {0xC0001048}},
      {"density 65736 across", "<FMT_VER VER=3>\n<FMT_UNIT X=200 Y=65736>\n" + rest, 0xE3002606,
       {0xC0001048}},
  });
}

TEST_F(ReaderTest, FieldEndChecksMarkCountAndSheetIdOnTheEndTagLine) {
  const std::string M2 =
      "<RECT U=10 D=40 L=10 R=50 TYPE=FIX_HAND_ANK>\n</RECT>\n"
      "<RECT U=10 D=40 L=60 R=100 TYPE=FIX_HAND_ANK>\n</RECT>\n</FIELD>\n";  // 6 to 10
  // Without MARK_COUNT the count becomes the number of rectangles.
  ASSERT_EQ(U(read(H + "<FIELD NAME=\"M\" SEQ=1 TYPE=MARK MARK_TYPE=CHECK>\n" + M2)), 0u);
  EXPECT_EQ(head().head_Get_fieldfcp()->fld_Get_markcnt(), 2u);
  // More marks to fill than rectangles: found at the end tag.
  EXPECT_EQ(U(read(H + "<FIELD NAME=\"M\" SEQ=1 TYPE=MARK MARK_TYPE=CHECK MARK_COUNT=3>\n" + M2)),
            0xE3002680u);
  EXPECT_EQ(findings(head()), (std::vector<Finding>{{10, 0xC00060A8}}));

  // Opened with others, the read stops after the sheet-ID field, unless that
  // field ends with a finding: then it goes on, and the finding is reported.
  const std::string text =
      H + "<FMT_SHT ID_RCG=PATTERN PAGE_RCG=PATTERN SID=\"12\">\n"                 // 5
          "<FIELD NAME=\"ID\" SEQ=1 TYPE=RECOG RCG_TYPE=HAND_ANK ID=SID CAT=NUM>\n"  // 6
          "<RECT U=10 D=40 L=10 R=100 TYPE=FIX_HAND_ANK COLS=3>\n</RECT>\n</FIELD>\n" +  // 7-9
      ank("B", 2) + "<BAD>\n";
  EXPECT_EQ(U(read(text, 0x0001)), 0xE3002680u);
  EXPECT_EQ(findings(head()), (std::vector<Finding>{{9, 0xC00060E9}, {14, 0xC0000000}}));
  EXPECT_EQ(head().head_Get_fldcnt(), 2u);
}

TEST_F(ReaderTest, ImageOrDictionaryFileNameWrongStopsTheRead) {
  const std::string v = "<FMT_VER VER=3>\n<FMT_UNIT X=200 Y=200>\n";
  // A bad character in IMG SRC or SHEET SRC ends the read with the same return as a missing tag of
  // that kind. The <BAD> after it is never reported, and in the first case neither is the SHEET.
  EXPECT_EQ(U(read(v + "<IMG SRC=\"a*b\">\n<BAD>\n<SHEET SRC=\"b\">\n")), 0xE3002607u);
  EXPECT_EQ(codes(head()), (std::vector<uint32_t>{0xC0003018}));
  EXPECT_EQ(U(read(v + "<IMG SRC=\"a\">\n<SHEET SRC=\"b?\">\n<BAD>\n")), 0xE3002608u);
  EXPECT_EQ(codes(head()), (std::vector<uint32_t>{0xC0004018}));
}

TEST_F(ReaderTest, TitleTakesTheDocumentImagingFormWhenTheProductSettingIsOn) {
  // The plain title refuses a '$'; the document-imaging form drops it.
  const std::string text = H + "<FMT_BODY TITLE=\"A$B\">\n" + ank("A", 1);
  // With SHWTPRODUCT 0, the '$' is refused and no body record is kept.
  sandbox_.set_dword(HKEY_LOCAL_MACHINE, testkit::family("TBFormat"), "SHWTPRODUCT", 0);
  EXPECT_EQ(U(read(text)), 0xE3002680u);
  EXPECT_EQ(head().head_Get_bodycp(), nullptr);
  sandbox_.set_dword(HKEY_LOCAL_MACHINE, testkit::family("TBFormat"), "SHWTPRODUCT", 1);
  ASSERT_EQ(U(read(text)), 0u);
  const CTBFMT_BODY* b = head().head_Get_bodycp();
  ASSERT_NE(b, nullptr);
  unsigned char t[64] = {};
  b->body_Get_title(t);
  EXPECT_STREQ(reinterpret_cast<const char*>(t), "AB");
}

// The records of trace area 2 of the calling thread that carry `module`,
// oldest first (a fresh thread's area has not wrapped): their 24 data bytes.
std::vector<std::vector<uint8_t>> area2_records(uint16_t module) {
  // No trace block or log for the thread yields no records.
  std::vector<std::vector<uint8_t>> out;
  tagVESKTLS* block = GetVeskTLS();
  if (!block || !block->log) return out;
  const uint8_t* area = block->log->GetLogAreas()->area[2];
  const uint32_t size = block->log->GetLogAreas()->size[2];
  if (!area) return out;
  // Records start after the area header. Each one begins with a 16-bit little-endian length and a
  // 16-bit module, and its data starts 8 bytes in. The loop needs 8 bytes left for that header,
  // and it stops at a zero length or at a record that would run past the area.
  for (uint32_t at = LogSupport::kHeaderSize; at + 8 <= size;) {
    const uint16_t len = static_cast<uint16_t>(area[at] | (area[at + 1] << 8));
    if (len == 0 || at + len > size) break;
    if ((area[at + 2] | (area[at + 3] << 8)) == module)
      out.emplace_back(area + at + 8, area + at + len);
    at += len;
  }
  return out;
}

// Form A: kind | 0x10, 15 zero bytes, two 32-bit values (little-endian).
std::vector<uint8_t> form_a(uint8_t kind, uint32_t first, uint32_t second) {
  // Kind 128 gives a first byte of 0x90; first = 3 becomes bytes 16 to 19 as 03 00 00 00.
  std::vector<uint8_t> d(24, 0);
  d[0] = static_cast<uint8_t>(kind | 0x10);
  for (int i = 0; i < 4; ++i) {
    d[16 + i] = static_cast<uint8_t>(first >> (8 * i));
    d[20 + i] = static_cast<uint8_t>(second >> (8 * i));
  }
  return d;
}

TEST_F(ReaderTest, TraceRecordsOfTheReadAndOfEveryTag) {
  // Two tags at known offsets; the read stops at the missing FMT_UNIT.
  const std::string path = file("trace.def");
  // "$\r\n" is 3 bytes, so <FMT_VER VER=3> runs from 3 to 17. After CR LF and two blanks, <IMG
  // SRC="a"> runs from 22 to 34. No FMT_UNIT follows, so the read ends with 0xE3002606.
  const std::string text = "$\r\n<FMT_VER VER=3>\r\n  <IMG SRC=\"a\">";
  ASSERT_EQ(plat::write_file_atomic(path, text.data(), text.size(), false), 0u);
  int32_t rc = 0;
  std::vector<std::vector<uint8_t>> reads, tags;
  // The read and the record collection run on the same new thread, since the areas belong to the
  // calling thread.
  std::thread worker([&] {
    CTBFMT_HEAD h;
    rc = h.head_Make_Class(path.c_str(), nullptr);
    reads = area2_records(0x300);
    tags = area2_records(0x301);
  });
  worker.join();
  EXPECT_EQ(U(rc), 0xE3002606u);
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0][0], 0x11);  // entry; its values are the path texts' addresses
  EXPECT_EQ(reads[1], form_a(128, 0, 0));
  // Each tag record carries the offsets of its '<' and its '>' from the start of the text.
  const std::vector<std::vector<uint8_t>> expected = {form_a(64, 3, 17), form_a(64, 22, 34)};
  EXPECT_EQ(tags, expected);
}

// ---- bounds --------------------------------------------------------------------------

TEST_F(ScanTest, FixedLimitsRefuseLongerInput) {
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // The digits repeat, so any prefix gives a selection of exactly the wanted length.
  const std::string digits = repeat("0123456789", 26);  // 260 characters
  const std::string F = "<FIELD NAME=\"A\" SEQ=1 TYPE=RECOG RCG_TYPE=HAND_ANK>\n";
  const std::string M = "<FIELD NAME=\"M\" SEQ=1 TYPE=MARK MARK_TYPE=CHECK>\n";
  const std::string E = "</RECT>\n</FIELD>\n";
  // H.substr(16) drops H's 16-byte FMT_VER line, which the long tag replaces. 31 attributes in one
  // tag read, while 32 leave the tag unread. The 256-character selection limit counts all lists of
  // one CAT together, so 200 + 57 fails like 257 in one list. The MARK_ON value of 544 letters
  // plus "X" with its quotes is 547 bytes.
  check({
      {"31 attributes", "<FMT_VER" + repeat(" VER=3", 31) + ">\n" + H.substr(16) + ank("A", 1),
       0, {}},
      {"32 attributes", "<FMT_VER" + repeat(" VER=3", 32) + ">\n" + H.substr(16), 0xE3002680,
       {0xC0000000}},
      {"256 selected characters", H + ank("A", 1, " CAT=[" + digits.substr(0, 256) + "]"), 0, {}},
      {"257 selected characters", H + ank("A", 1, " CAT=[" + digits.substr(0, 257) + "]"),
       0xE3002680, {0xC0006083, 0xC00070EF}},
      {"257 characters in two lists",
       H + ank("A", 1, " CAT=[" + digits.substr(0, 200) + "]:[" + digits.substr(0, 57) + "]"),
       0xE3002680, {0xC0006083, 0xC00070EF}},
      {"IMG SRC of 259 bytes",
       "<FMT_VER VER=3>\n<FMT_UNIT X=200 Y=200>\n<IMG SRC=\"" + repeat("a", 259) +
           "\">\n<SHEET SRC=\"b\">\n" + ank("A", 1),
       0, {}},
      {"IMG SRC of 260 bytes",
       "<FMT_VER VER=3>\n<FMT_UNIT X=200 Y=200>\n<IMG SRC=\"" + repeat("a", 260) +
           "\">\n<SHEET SRC=\"b\">\n",
       0xE3002680, {0xC0003010}},
      {"AI DICT of 260 bytes",
       H + "<AI NAME=\"K\" TYPE=NAME DICT=\"" + repeat("d", 260) + "\">\n", 0xE3002680,
       {0xC0005070}},
      {"SID of 25 bytes",
       H + "<FMT_SHT ID_RCG=PATTERN PAGE_RCG=PATTERN SID=\"" + repeat("1", 25) + "\">\n",
       0xE3002680, {0xC0001252}},
      {"SID of 13 characters",
       H + "<FMT_SHT ID_RCG=PATTERN PAGE_RCG=PATTERN SID=\"" + repeat("1", 13) + "\">\n",
       0xE3002680, {0xC0001252}},
      {"rectangle MARK_ON of 273 bytes",
       H + M + "<RECT U=10 D=40 L=10 R=100 TYPE=FIX_HAND_ANK MARK_ON=\"" + repeat("x", 273) +
           "\">\n" + E,
       0xE3002680, {0xC00070C2, 0xC000708A}},
      {"field MARK_ON of two characters", H + "<FIELD NAME=\"M\" SEQ=1 TYPE=MARK MARK_TYPE=CHECK "
                                              "MARK_ON=\"XY\">\n</FIELD>\n",
       0xE3002680, {0xC00060B0}},
      {"field MARK_ON value of 547 bytes",
       H + "<FIELD NAME=\"M\" SEQ=1 TYPE=MARK MARK_TYPE=CHECK MARK_ON=" + repeat("a", 544) +
           "\"X\">\n</FIELD>\n",
       0xE3002680, {0xC00060B0}},
  });
}

// ---- files ---------------------------------------------------------------------------

TEST_F(ReaderTest, FileLevelCodes) {
  CTBFMT_HEAD h;
  // A null, empty or missing path answers 0xE3002600; an unmapped drive or a 520-character path
  // answers 0xE3002602.
  EXPECT_EQ(U(h.head_Make_Class(nullptr, nullptr)), 0xE3002600u);
  EXPECT_EQ(U(h.head_Make_Class("", nullptr)), 0xE3002600u);
  EXPECT_EQ(U(h.head_Make_Class(file("none.def").c_str(), nullptr)), 0xE3002600u);
  EXPECT_EQ(U(h.head_Make_Class("Q:\\forms\\a.def", nullptr)), 0xE3002602u);
  EXPECT_EQ(U(h.head_Make_Class(std::string(520, 'a').c_str(), nullptr)), 0xE3002602u);
  // A 0-byte file is not an empty text: it cannot be mapped.
  const std::string empty = file("empty.def");
  ASSERT_EQ(plat::write_file_atomic(empty, "", 0, false), 0u);
  EXPECT_EQ(U(h.head_Make_Class(empty.c_str(), nullptr)), 0xE3002603u);
  // A file-level failure adds nothing to the error list.
  EXPECT_EQ(h.head_Get_errfcp(), nullptr);
}

TEST_F(ReaderTest, StoredPathsUseBackslashes) {
  const std::string dir = sandbox_.make_dir("forms");
  const std::string text = crlf(std::string(kHead) + ank("A", 1));
  ASSERT_EQ(plat::write_file_atomic(dir + "/a.def", text.data(), text.size(), false), 0u);
  // The file was written with '/', and it is read back through a path whose last separator is a
  // backslash.
  std::string stored = dir + "\\a.def";
  CTBFMT_HEAD h;
  EXPECT_EQ(U(h.head_Make_Class(stored.c_str(), nullptr)), 0u);
}

TEST_F(ReaderTest, TruncatedAndBinaryInputs) {
  const std::vector<uint8_t> full = testkit::read_bytes("corpus/full.def");
  ASSERT_FALSE(full.empty());
  const std::string text(full.begin(), full.end());
  // Ten bytes into "<FIELD NAME=" is still inside the tag.
  const std::string::size_type in_tag = text.find("<FIELD NAME=") + 10;
  // last is the final code in the error list, or 0 when the list is empty.
  struct Case { const char* what; std::string bytes; uint32_t rc; uint32_t last; };
  // </FIELD> is 8 bytes plus CR LF, so + 10 cuts on a line end and that text reads with 0. + 5
  // keeps only "<FMT_", and + 1 keeps just the lead byte of a double-byte character. The binary
  // case states its length of 11 because it holds NUL bytes.
  const std::vector<Case> cases = {
      {"cut inside the first FIELD tag", text.substr(0, in_tag), 0xE3002680, 0xC0000000},
      {"cut after the first field", text.substr(0, text.find("</FIELD>") + 10), 0, 0},
      {"cut inside FMT_UNIT", text.substr(0, text.find("<FMT_UNIT") + 5), 0xE3002606, 0xC0000000},
      {"cut inside a double-byte character", text.substr(0, text.find("全項目帳票") + 1),
       0xE3002680, 0xC0000000},
      {"binary bytes", std::string("\x00\x01<\xff\x81\x3e\x82>\x00\x8e\x3c", 11), 0xE3002605,
       0xC0000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CTBFMT_HEAD h;
    const auto* p = reinterpret_cast<const unsigned char*>(c.bytes.data());
    EXPECT_EQ(U(h.head_Text_search(p, p + c.bytes.size())), c.rc);
    const std::vector<uint32_t> got = codes(h);
    EXPECT_EQ(got.empty() ? 0u : got.back(), c.last);
  }
}

}  // namespace
