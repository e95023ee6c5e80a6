// The result text parser: the page writer's documents, the error codes with
// their positions, and the edge cases of the format.
#include <gtest/gtest.h>

#include <string>

#include "OCX/RRLIB/RcgResult.h"
#include "platform/console.h"
#include "OCX/RRLIB/tests/rr_test_util.h"

namespace {

using rrtest::parse;

const char kHead[] = "<DOCUMENT TYPE=OPALITH-PAGE SPEC=02.10>\n<PAGE>\n<CLASS LABEL=\"A\">\n";

TEST(Parser, SampleOfThePageWriter) {
  CRcgResult result;
  const auto p = parse(result, rrtest::fixture("data/sample.txt"));
  ASSERT_EQ(p.code, 0) << "line " << p.line << " column " << p.column;
  EXPECT_EQ(p.line, 11);  // after the last line end
  EXPECT_EQ(p.column, 1);
  EXPECT_EQ(result.GetInputFormat(), 2);
  EXPECT_EQ(result.m_document.GetSpec(), 0x0214);  // 02.10 reads as 02.20
  ASSERT_EQ(result.m_pages.GetTail(), 0);
  CRRPage* page = result.m_pages.GetAt(0);
  EXPECT_STREQ(*page->GetNumbering(), "");
  EXPECT_STREQ(*page->m_class.GetLabel(), "帳票");
  EXPECT_STREQ(*page->m_class.GetSid(), "0001");
  ASSERT_EQ(page->m_fields.GetTail(), 1);

  CRRField* zip = page->m_fields.GetAt(0);
  EXPECT_STREQ(*zip->GetName(), "郵便番号");
  EXPECT_EQ(zip->GetSeq(), 1);
  EXPECT_EQ(zip->GetType2(), 1);
  EXPECT_EQ(zip->GetStatus(), 1);
  EXPECT_EQ(zip->GetCount(), 2);
  EXPECT_EQ(zip->GetPage(), page);
  XY2 xy;
  zip->GetXy2(&xy);
  EXPECT_EQ(xy.l, 100);
  EXPECT_EQ(xy.d, 260);
  const CRRChar* c1 = zip->GetChars()->GetAt(1);
  EXPECT_EQ(c1->GetStatus(), 1);
  EXPECT_EQ(c1->GetCatFlag(), 0x4u);
  EXPECT_EQ(c1->GetCandCount(), 2);
  EXPECT_EQ(c1->GetCandAt(0), 0x8252);  // ３
  EXPECT_EQ(c1->GetDiffAt(0), 55);
  EXPECT_EQ(c1->GetCandAt(1), 0x8257);
  String text;
  zip->GetText(&text);
  EXPECT_STREQ(text, "１３");

  // The mark field of the character form keeps its characters.
  CRRField* name = page->m_fields.GetAt(1);
  EXPECT_EQ(name->GetType2(), 2);
  EXPECT_EQ(name->GetMarkType(), 1);
  EXPECT_EQ(name->GetMarkCount(), 1);
  EXPECT_EQ(name->GetChars()->GetTail(), 1);
  EXPECT_EQ(name->GetMarks()->GetTail(), -1);
  EXPECT_EQ(name->GetChars()->GetAt(0)->GetCandAt(0), 0x8140);
}

TEST(Parser, WhatThePageWriterAlsoEmits) {
  CRcgResult result;
  const auto p = parse(result, rrtest::fixture("data/page_writer_forms.txt"));
  ASSERT_EQ(p.code, 0) << "line " << p.line << " column " << p.column;
  CRRPage* page = result.m_pages.GetAt(0);
  EXPECT_EQ(page->m_class.GetAssumed(), 1);
  ASSERT_EQ(page->m_ais.GetTail(), 0);
  const CRRAi* ai = page->m_ais.GetAt(0);
  EXPECT_EQ(ai->GetType(), 0x20);
  EXPECT_STREQ(*ai->GetDict(), "");
  EXPECT_EQ(ai->GetZip(), nullptr);
  EXPECT_STREQ(*ai->GetYomi(), "ヨミ");

  CRRField* yomi = page->m_fields.GetAt(0);
  EXPECT_STREQ(*yomi->GetOption(), "\"A\":\"B\":");  // the final ':' is kept
  EXPECT_EQ(yomi->GetType1(), 0x80);
  EXPECT_EQ(yomi->GetPost()->GetSw(), -1);  // an empty check: kept, empty
  EXPECT_STREQ(*yomi->GetPost()->GetScript(), "");
  const CRRChar* ch = yomi->GetChars()->GetAt(0);
  EXPECT_EQ(ch->GetCatFlag(), 0x4u | 0x80000000u | 0x10000000u);
  EXPECT_STREQ(*ch->GetCatStr(), "ab");

  CRRField* image = page->m_fields.GetAt(2);
  XY2 box;
  image->GetXy2(&box);
  EXPECT_EQ(box.l, 10);
  EXPECT_EQ(box.r, 90);
  EXPECT_EQ(box.u, 18);
  EXPECT_EQ(box.d, 82);
  XY4 corners;
  image->GetXy4(&corners);
  EXPECT_EQ(corners.x2, 12);
  EXPECT_EQ(corners.y4, 18);

  // One-byte codes: the text keeps them as one byte each.
  CRRField* jis8 = page->m_fields.GetAt(3);
  EXPECT_EQ(jis8->GetChars()->GetAt(0)->GetCode(), 1);
  EXPECT_EQ(jis8->GetChars()->GetAt(0)->GetCandAt(1), '7');
  String text;
  jis8->GetText(&text);
  EXPECT_EQ(text.GetLength(), 2u);
  EXPECT_STREQ(text, "1\xB1");

  CRRField* marks = page->m_fields.GetAt(4);
  EXPECT_EQ(marks->GetMarkType(), 2);
  EXPECT_EQ(marks->GetMarkCount(), 2);
  EXPECT_EQ(marks->GetMarksStatus(), 1);
  marks->GetText(&text);
  EXPECT_STREQ(text, "１");
  EXPECT_EQ(page->GetStatus(), 1);
}

// One text per error code, with the line and column where reading stops
// (the byte at which the fault was found; columns count bytes, a tab four,
// and five after an attribute's key).
struct ErrorCase {
  const char* file;
  long code;
  short line;
  short column;
};

TEST(Parser, ErrorCorpusGivesCodeLineAndColumn) {
  const ErrorCase cases[] = {
      {"errors/undefined_attribute.txt", -1, 4, 17},  // NUMBER=1 on a FIELD
      {"errors/string_too_long.txt", -2, 3, 1038},    // the 1024th byte of LABEL
      {"errors/number_too_large.txt", -3, 4, 21},     // SEQ=65535
      {"errors/syntax.txt", -4, 3, 21},               // LABEL<tab>"A": no '=' (tabs count 4 and 5)
      {"errors/attribute_missing.txt", -5, 4, 22},    // an AI without TYPE, after CR LF lines
      {"errors/tag_missing.txt", -6, 5, 14},          // a POST without MUKO
      {"errors/undefined_keyword.txt", -8, 4, 28},    // TYPE=TEXT
      {"errors/page_not_closed.txt", -1, 4, 1},       // the end of the text inside a PAGE
      {"errors/version_unknown.txt", -5, 1, 39},      // SPEC=03.00
      // Inside CLASS and DOCUMENT a new line starts at column 0 and carriage
      // returns are not counted.
      {"errors/class_over_lines.txt", -1, 5, 4},
  };
  for (const ErrorCase& c : cases) {
    CRcgResult result;
    const auto p = parse(result, rrtest::fixture(c.file));
    EXPECT_EQ(p.code, c.code) << c.file;
    EXPECT_EQ(p.line, c.line) << c.file;
    EXPECT_EQ(p.column, c.column) << c.file;
  }
}

TEST(Parser, EdgeCasesOfTheFormat) {
  const std::string field = "<FIELD NAME=\"F\" SEQ=1 TYPE=RECOG L=1 R=2 U=3 D=4>\n";
  const std::string long1023(1023, 'x');
  struct Case {
    std::string text;
    long code;
  } cases[] = {
      {"", -4},
      {"   \r\n ", -4},  // nothing but blanks: the end where a tag should be
      {"<DOCUMENT TYPE=OPALITH-PAGE SPEC=02.10>\n", -5},
      {"<DOCUMENT TYPE=OPALITH-PAGE SPEC=100.10>\n<CLASS>\n", -3},
      {"<DOCUMENT TYPE=OPALITH-PAGE SPEC=01.20>\n<CLASS>\n", 0},
      {"<DOCUMENT TYPE=OPALITH-PAGE SPEC=01.30>\n<CLASS>\n", -5},
      {"<DOCUMENT TYPE=TEXT SPEC=02.10>\n<CLASS>\n", -8},
      {"x<DOCUMENT>", -4},
      {std::string(kHead) + "<CLASS LABEL=\"" + long1023 + "\">\n</PAGE>\n", 0},
      {std::string(kHead) + "<FIELD NAME=\"F\" SEQ=65534 TYPE=RECOG L=1 R=2 U=3 D=4></FIELD></PAGE>", 0},
      {std::string(kHead) + "<FIELD NAME=\"F\" SEQ=1 TYPE=MARK MARK_COUNT=255 L=1></FIELD></PAGE>", -3},
      {std::string(kHead) + "<FIELD NAME=\"F\" SEQ=1 TYPE=MARK MARK_COUNT=254 L=1></FIELD></PAGE>", 0},
      {std::string(kHead) + "<FIELD NAME=\"F\" SEQ=1 TYPE=RECOG MARKS=1 L=1></FIELD></PAGE>", -4},
      {std::string(kHead) + "<FIELD NAME=\"F\" SEQ=1 TYPE=RECOG X5=1 L=1></FIELD></PAGE>", -4},
      {std::string(kHead) + "<FIELD NAME=\"F\" SEQ=1 TYPE=RECOG L=1 \x82\xA0></FIELD></PAGE>", -1},
      {std::string(kHead) + "<FIELD NAME=\"F\" SEQ=1 TYPE=RECOG></FIELD></PAGE>", -5},
      {std::string(kHead) + "<FIELD NAME=\"F\" TYPE=RECOG L=1></FIELD></PAGE>", -5},
      {std::string(kHead) + "<FIELD NAME=\"F\" SEQ=1 TYPE=IMAGE></FIELD></PAGE>", -5},
      {std::string(kHead) + "<FIELD NAME=\"F\" SEQ=1 TYPE=IMAGE IMG_TYPE=BMP></FIELD></PAGE>", -5},
      {std::string(kHead) + "<FIELD NAME=\"F\" SEQ=1 TYPE=IMAGE IMG_TYPE=TIFF SRC=\"a.tif\"></FIELD></PAGE>", 0},
      {std::string(kHead) + "<FIELD NAME=\"F\" SEQ=1 TYPE=IMAGE IMG_TYPE=XY4></FIELD></PAGE>", -5},
      {std::string(kHead) + "<FIELD NAME=\"F\" SEQ=1 TYPE=IMAGE IMG_TYPE=XY4 Y3=1></FIELD></PAGE>", 0},
      {std::string(kHead) + "<FIELD NAME=\"a\tb\" SEQ=1 TYPE=RECOG L=1></FIELD></PAGE>", -4},
      {std::string(kHead) + "<FIELD NAME=\"F\" SEQ=1 TYPE=RECOG L=1></PAGE>", -4},  // FIELD not closed
      {std::string(kHead) + field + "<CHAR L=1 R=2 U=3 D=4 CODE=S_JIS>[\x82\x60]12</CHAR>\n</FIELD></PAGE>", 0},
      {std::string(kHead) + field + "<CHAR L=1 R=2 U=3 D=4 CODE=S_JIS>[\x82\x60]65536</CHAR>\n</FIELD></PAGE>", -3},
      {std::string(kHead) + field + "<CHAR L=1 R=2 U=3 D=4 CODE=S_JIS>[\x82\x60 12</CHAR>\n</FIELD></PAGE>", -4},
      {std::string(kHead) + field + "<CHAR L=40000 R=2 U=3 D=4>[\x82\x60]1</CHAR>\n</FIELD></PAGE>", -5},
      {std::string(kHead) + field + "<CHAR L=1 R=2 U=3 D=4 CAT=NUM[ab></FIELD></PAGE>", -4},  // ']' missing
      {std::string(kHead) + field + "<CHAR L=1 R=2 U=3 D=4>[\x82\x60]1<MARK></CHAR>\n</FIELD></PAGE>", -4},
      {std::string(kHead) + field + "<MARK L=0 R=0 U=0 D=0>\"a\"</MARK>\n</FIELD></PAGE>", -5},
      {std::string(kHead) + field + "<MARK L=1>CHECKED</MARK>\n</FIELD></PAGE>", -4},
      {std::string(kHead) + field + "<POST CHK=\"x\"></POST>\n</FIELD></PAGE>", -6},
      {std::string(kHead) + field + "<POST CHK=\"x\" MUKO=TRUE><X></POST>\n</FIELD></PAGE>", -4},
      {std::string(kHead) + "<AI NAME=\"\" TYPE=NAME>\n</PAGE>", -5},
      {std::string(kHead) + "<NOTE X=\"1\"><FIELD NAME=\"x\"></NOTE>\n</PAGE>", 0},
      {std::string(kHead) + "<NOTE>\n</PAGE>", 0},  // a name directly followed by '>'
      {std::string(kHead) + "<NOTE X=\"1\"\x01></NOTE>\n</PAGE>", -4},
  };
  for (const Case& c : cases) {
    CRcgResult result;
    EXPECT_EQ(parse(result, c.text).code, c.code) << c.text.substr(0, 200);
  }
}

// The empty template of the page writer: one-byte sheet-ID characters under
// CODE=S_JIS, no status, zero rectangles.
TEST(Parser, EmptyTemplateOfThePageWriter) {
  CRcgResult result;
  const std::string text =
      "<DOCUMENT TYPE=OPALITH-PAGE SPEC=02.10>\n<CLASS LABEL=\"T\" SID=\"12\">\n"
      "<FIELD NAME=\"ID\" SEQ=1 TYPE=RECOG ID=SID STATUS=OK L=1 R=2 U=3 D=4>\r\n"
      "<CHAR L=0 R=0 U=0 D=0 CODE=S_JIS>[1]0</CHAR>\n<CHAR L=0 R=0 U=0 D=0 CODE=S_JIS>[\x82\x51]0</CHAR>\n"
      "</FIELD>\n";
  ASSERT_EQ(parse(result, text).code, 0);
  CRRField* f = result.m_pages.GetAt(0)->m_fields.GetAt(0);
  EXPECT_EQ(f->GetChars()->GetAt(0)->GetCandAt(0), '1');
  EXPECT_EQ(f->GetChars()->GetAt(1)->GetCandAt(0), 0x8251);
  String s;
  f->GetText(&s);
  EXPECT_STREQ(s, "1\x82\x51");
  // Written back as two-byte characters, which read back the same.
  const std::string once = rrtest::write_text(result);
  EXPECT_NE(once.find("[\x82\x50]0"), std::string::npos);
  CRcgResult again;
  ASSERT_EQ(parse(again, once).code, 0);
  EXPECT_EQ(rrtest::write_text(again), once);
}

// A mark field read with the character fields under JIS8: the half-width
// mark text of a voiced kana is two bytes, kept as one candidate code.
TEST(Parser, Jis8MarkTextOfTwoBytes) {
  CRcgResult result;
  const std::string text =
      "<DOCUMENT TYPE=OPALITH-PAGE SPEC=02.10>\n<CLASS LABEL=\"T\">\n"
      "<FIELD NAME=\"M\" SEQ=1 TYPE=MARK MARK_TYPE=CHECK MARK_COUNT=0 STATUS=OK L=1 R=2 U=3 D=4>\r\n"
      "<CHAR L=1 R=2 U=3 D=4 STATUS=OK CODE=JIS8>[ ]0[\xB6\xDE]12</CHAR>\n"
      "<CHAR L=5 R=6 U=3 D=4 STATUS=OK CODE=JIS8>[\xCA\xDF]0[ ]87</CHAR>\n"
      "<CHAR L=7 R=8 U=3 D=4 STATUS=OK CODE=JIS8>[\xDE]0[1]3</CHAR>\n"
      "</FIELD>\n";
  ASSERT_EQ(parse(result, text).code, 0);
  IndexedTable<CRRChar>* chars = result.m_pages.GetAt(0)->m_fields.GetAt(0)->GetChars();
  EXPECT_EQ(chars->GetAt(0)->GetCandAt(0), 0x20);
  EXPECT_EQ(chars->GetAt(0)->GetCandAt(1), 0xB6DE);
  EXPECT_EQ(chars->GetAt(1)->GetCandAt(0), 0xCADF);
  EXPECT_EQ(chars->GetAt(2)->GetCandAt(0), 0xDE);  // the mark alone is one byte
  // Written back (as S_JIS, since not every code is one byte) and read again.
  const std::string once = rrtest::write_text(result);
  CRcgResult again;
  ASSERT_EQ(parse(again, once).code, 0);
  EXPECT_EQ(again.m_pages.GetAt(0)->m_fields.GetAt(0)->GetChars()->GetAt(0)->GetCandAt(1), 0xB6DE);
  EXPECT_EQ(rrtest::write_text(again), once);
}

TEST(Parser, ClassWithoutPageOpensOnePageForTheRest) {
  CRcgResult result;
  const std::string text =
      "<DOCUMENT TYPE=OPALITH-PAGE SPEC=02.10>\n<CLASS LABEL=\"A\">\n<AI NAME=\"n\" TYPE=NAME>\n"
      "<FIELD NAME=\"F1\" SEQ=1 TYPE=RECOG L=1></FIELD>\n<FIELD NAME=\"F2\" SEQ=2 TYPE=RECOG L=1></FIELD>\n";
  ASSERT_EQ(parse(result, text).code, 0);
  ASSERT_EQ(result.m_pages.GetTail(), 0);
  CRRPage* page = result.m_pages.GetAt(0);
  EXPECT_EQ(page->GetSpec(), 0x0214);
  EXPECT_EQ(page->m_ais.GetTail(), 0);
  EXPECT_EQ(page->m_fields.GetTail(), 1);
  EXPECT_EQ(page->m_fields.GetAt(1)->GetSpec(), 0x0214);
}

TEST(Parser, AttributesAndCandidates) {
  CRcgResult result;
  const std::string text = std::string(kHead) +
                           "<FIELD NAME=\"F\" SEQ=7 TYPE=RECOG OPT=\"a\": \"b\" L=1 R=2 U=3 D=4 MARK_ON=\"x\">\n"
                           "<CHAR L=1 R=2 U=3 D=4 CAT=NUM:ALP[ab] CODE=S_JIS>"
                           "[\x82\x60]12[\x82\x61]1[\x82\x62]2[\x82\x63]3[\x82\x64]4[\x82\x65]5[\x82\x66]6"
                           "[\x82\x67]7[\x82\x68]8[\x82\x69]9[\x82\x6A]10</CHAR>\n"
                           "<CHAR L=1 R=2 U=3 D=4 CAT=[\x82\x5D]>[\x82\x60]1</CHAR>\n"
                           "</FIELD>\n<PAGE NUMBERING=\"inner\"></PAGE>\n</PAGE>\n";
  const auto p = parse(result, text);
  ASSERT_EQ(p.code, 0) << p.line << ":" << p.column;
  CRRField* f = result.m_pages.GetAt(0)->m_fields.GetAt(0);
  EXPECT_STREQ(*f->GetOption(), "\"a\":\"b\"");
  const CRRChar* c = f->GetChars()->GetAt(0);
  EXPECT_EQ(c->GetCatFlag(), 0xCu);
  EXPECT_STREQ(*c->GetCatStr(), "ab");
  EXPECT_EQ(c->GetCandCount(), 10);  // the eleventh is read and dropped
  EXPECT_EQ(c->GetCandAt(0), 0x8260);
  EXPECT_EQ(c->GetDiffAt(0), 12);
  EXPECT_EQ(c->GetCandAt(9), 0x8269);
  // A trail byte that looks like ']' belongs to its character.
  EXPECT_STREQ(*f->GetChars()->GetAt(1)->GetCatStr(), "\x82\x5D");
  EXPECT_EQ(f->GetChars()->GetAt(1)->GetCatFlag(), 0u);
  // A PAGE inside a page is skipped, and so is everything up to its end.
  EXPECT_STREQ(*result.m_pages.GetAt(0)->GetNumbering(), "");
}

// Elements of other kinds are passed over up to their closing tag. A text
// that starts with CLASS is read by the root as one page read from its
// start, so the same text read by a page alone (which scans for closing
// tags) and by the root (which looks them up) must end alike: code, line,
// column and tree.
TEST(Parser, SkippedElementsEndAlikeScannedOrLookedUp) {
  const std::string head = "<CLASS LABEL=\"A\">\n";
  const std::string field = "<FIELD NAME=\"F\" SEQ=1 TYPE=RECOG L=1 R=2 U=3 D=4>\n";
  const std::string tail = field + "<CHAR L=1 R=2 U=3 D=4>[\x82\x60]1</CHAR>\n</FIELD>\n";
  const std::string bodies[] = {
      "<NOTE X=\"1\">a\t\tb</NOTE>\t" + tail,              // closed
      "<NOTE>\n" + tail,                                   // never closed: read on behind the start tag
      "<NOTE>\n" + tail + "</NOTE>\n",                     // closed after everything else
      "<NOTE>\x01</NOTE>\n" + tail,                        // a control byte before the closing tag
      "<NOTE>\n" + tail + "\x02",                          // never closed, a control byte further on
      "<N\x01TE>x</N\x01TE>\x02" + tail,                    // a closing tag holding a control byte
      "<NOTE>x</NOTE>\x02" + tail,                         // a control byte right behind the closing tag
      "<X><X><X>\t</X>y</X>" + tail,                       // the first closing tag ends them all
      "<>\t</>" + tail,                                    // an empty name
      "<AB>x</ABC>\t</AB>" + tail,                         // a longer name first
      "<a</b x>\t</b>\t</a</b>" + tail,                    // a name holding "</"
      "<PAGE NUMBERING=\"p\">\t<FIELD></PAGE>\t" + tail,   // a page inside the page
      "<NOTE>\x82\xA0</NOTE>" + tail + "x",                 // ends on a stray byte
      field + "<DOCUVANE_FLD KEY=ON>\t</DOCUVANE_FLD>\n<CHAR L=1 R=2 U=3 D=4>[\x82\x60]1</CHAR>\n</FIELD>\n",
      field + "<MEMO>\n<CHAR L=1 R=2 U=3 D=4>[\x82\x60]1</CHAR>\n</FIELD>\n",
      "<DOCUVANE_PAGE KEYWORD=\"K\">\r\n" + tail + "<DOCUVANE_PAGE KEYWORD=\"L\">\r\n" + tail,
  };
  for (const std::string& body : bodies) {
    const std::string text = head + body;
    CRcgResult root;
    const auto looked_up = parse(root, text);
    CRRPage page("");
    const char* cursor = text.c_str();
    short line = 1, column = 1;
    const long code = page.Analyze(&cursor, &line, &column, 0);
    ASSERT_TRUE(code != 0 || cursor[1] == 0) << "the page ended before the text: " << body;
    EXPECT_EQ(looked_up.code, code) << body;
    EXPECT_EQ(looked_up.line, line) << body;
    EXPECT_EQ(looked_up.column, column) << body;
    ASSERT_EQ(root.m_pages.GetTail(), 0) << body;
    String a, b;
    root.m_pages.GetAt(0)->WriteString(&a);
    page.WriteString(&b);
    EXPECT_STREQ(a, b) << body;
  }
}

TEST(Parser, PackedMarkerReadsNothing) {
  CRcgResult result;
  EXPECT_EQ(parse(result, "  PACKEDRR whatever").code, 0);
  EXPECT_EQ(result.GetInputFormat(), 1);
  EXPECT_EQ(result.m_pages.GetTail(), -1);
}

TEST(Parser, MessageBoxWritesToTheTraceConsole) {
  std::string seen;
  plat::console_attach();
  plat::console_set_sink([&](const std::string& sjis) { seen += sjis; });
  RRLIB_MessageBox(-2, 3, 15);
  RRLIB_MessageBox(-99, 1, 1);
  plat::console_set_sink(nullptr);
  plat::console_detach();
  EXPECT_NE(seen.find("認識結果解析エラー"), std::string::npos);
  EXPECT_NE(seen.find("エラー行：3, 桁：15\n記述されている文字列が長すぎます。"), std::string::npos);
  EXPECT_NE(seen.find("未定義のエラーコードです。デバッグしましょう。"), std::string::npos);
}

}  // namespace
