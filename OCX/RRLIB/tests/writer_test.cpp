// The result writers: the text against hand-checked golden files, the
// parse-write fixpoint, and the packed form against a hand-written fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>

#include "OCX/RRLIB/RcgResult.h"
#include "OCX/RRLIB/tests/rr_test_util.h"

namespace {

using rrtest::parse;

// The bytes of a hex fixture: whitespace-separated pairs, '#' lines are notes.
std::string hex_fixture(const std::string& path) {
  std::istringstream in(rrtest::fixture(path));
  std::string line, bytes;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '#') continue;
    std::istringstream words(line);
    std::string w;
    while (words >> w) bytes += static_cast<char>(std::stoul(w, nullptr, 16));
  }
  return bytes;
}

// parse -> write -> parse -> write: the second text equals the first, so
// nothing more is lost after the first rewrite (the packed forms of the
// rewritten text agree too).
std::string rewrite_to_fixpoint(const std::string& original) {
  CRcgResult first;
  const auto read = parse(first, original);
  EXPECT_EQ(read.code, 0) << "text does not parse: line " << read.line << " column " << read.column;
  const std::string once = rrtest::write_text(first);
  CRcgResult second;
  const auto p = parse(second, once);
  EXPECT_EQ(p.code, 0) << "rewritten text does not parse: line " << p.line << " column " << p.column;
  EXPECT_EQ(rrtest::write_text(second), once);
  CRcgResult third;
  EXPECT_EQ(parse(third, once).code, 0);
  EXPECT_EQ(rrtest::write_packed(third), rrtest::write_packed(second));
  return once;
}

TEST(Writer, SampleRewriteEqualsGolden) {
  const std::string once = rewrite_to_fixpoint(rrtest::fixture("data/sample.txt"));
  EXPECT_TRUE(testkit::matches_golden("golden/sample_rewrite.txt", once));
}

TEST(Writer, PageWriterFormsRewriteEqualsGolden) {
  const std::string once = rewrite_to_fixpoint(rrtest::fixture("data/page_writer_forms.txt"));
  EXPECT_TRUE(testkit::matches_golden("golden/page_writer_forms_rewrite.txt", once));
}

// The forms the writer must not lose or reshape: a page number, an empty
// label, negative coordinates (written as the unsigned words they were read
// as), both file-image kinds with their sources, an XY2 box, every status,
// marks of both code sets and a second page.
TEST(Writer, EdgeFormsRewriteEqualsGolden) {
  const std::string once = rewrite_to_fixpoint(rrtest::fixture("data/writer_edges.txt"));
  EXPECT_TRUE(testkit::matches_golden("golden/writer_edges_rewrite.txt", once));
}

// The text in pieces is the whole text, cut only where elements end and
// never held much beyond a piece: a page of many fields, a field of many
// characters, many pages.
TEST(Writer, TextInPiecesIsTheWholeTextCutBetweenElements) {
  const std::string field_head = "<FIELD NAME=\"a\" SEQ=1 TYPE=RECOG L=1>\n";
  std::string many_fields, many_chars, many_pages;
  for (int i = 0; i < 4000; ++i) many_fields += field_head + "</FIELD>\n";
  for (int i = 0; i < 9000; ++i) many_chars += "<CHAR L=1 CODE=S_JIS>[\x82\x50]7</CHAR>\n";
  for (int i = 0; i < 9000; ++i) many_pages += "<PAGE NUMBERING=\"n\"></PAGE>\n";
  const std::string doc = "<DOCUMENT TYPE=OPALITH-PAGE SPEC=02.10>\n";
  const std::string texts[] = {
      rrtest::fixture("data/sample.txt"),
      doc + "<PAGE>\n" + many_fields + "</PAGE>\n",
      doc + "<PAGE>\n" + field_head + many_chars + "</FIELD>\n</PAGE>\n",
      doc + many_pages,
  };
  for (const std::string& text : texts) {
    CRcgResult result;
    ASSERT_EQ(parse(result, text).code, 0);
    struct Got {
      std::string all;
      size_t pieces = 0;
      size_t largest = 0;
    } got;
    const long r = result.WriteText(
        [](const char* data, size_t size, void* context) -> long {
          Got& g = *static_cast<Got*>(context);
          g.all.append(data, size);
          ++g.pieces;
          g.largest = std::max(g.largest, size);
          // A piece ends where an element ends.
          EXPECT_EQ('\n', data[size - 1]);
          return 0;
        },
        &got);
    EXPECT_EQ(0, r);
    const std::string whole = rrtest::write_text(result);
    EXPECT_EQ(whole, got.all);
    EXPECT_EQ(whole.size() / 65536 + 1, got.pieces);
    EXPECT_LT(got.largest, size_t{65536 + 1024});
  }
  // A receiver that stops ends the writing with its answer.
  CRcgResult result;
  ASSERT_EQ(parse(result, doc + many_pages).code, 0);
  int calls = 0;
  EXPECT_EQ(5, result.WriteText(
                   [](const char*, size_t, void* context) -> long {
                     ++*static_cast<int*>(context);
                     return 5;
                   },
                   &calls));
  EXPECT_EQ(1, calls);
  EXPECT_EQ(-1, result.WriteText(nullptr, nullptr));
}

TEST(Writer, ASwitchedOffEmptyCheckAndAnImageFieldsCharactersSurviveARewrite) {
  const std::string text =
      "<DOCUMENT TYPE=OPALITH-PAGE SPEC=02.10>\r\n<CLASS LABEL=\"A\">\r\n"
      "<FIELD NAME=\"I\" SEQ=1 TYPE=IMAGE IMG_TYPE=XY2 STATUS=OK L=1 R=20 U=3 D=40>\r\n"
      "<CHAR L=1 R=10 U=3 D=40 STATUS=OK CODE=S_JIS> [\x82\x60]0</CHAR>\r\n"
      "<POST CHK=\"\" MUKO=TRUE></POST>\r\n</FIELD>\r\n</CLASS>\r\n</DOCUMENT>\r\n";
  const std::string once = rewrite_to_fixpoint(text);
  EXPECT_NE(once.find("<CHAR L=1 R=10 U=3 D=40"), std::string::npos) << once;
  EXPECT_NE(once.find("<POST CHK=\"\" MUKO=TRUE></POST>"), std::string::npos) << once;
}

TEST(Writer, PackedSampleEqualsHexFixture) {
  CRcgResult result;
  ASSERT_EQ(parse(result, rrtest::fixture("data/sample.txt")).code, 0);
  const std::string packed = rrtest::write_packed(result);
  const std::string expected = hex_fixture("golden/sample_packed.hex");
  EXPECT_EQ(packed.size(), expected.size());
  EXPECT_TRUE(testkit::first_difference(expected, packed).empty()) << testkit::first_difference(expected, packed);
}

TEST(Writer, PackedEmptyResultIs51Bytes) {
  CRcgResult result;
  const std::string packed = rrtest::write_packed(result);
  const std::string expected = std::string("OPALITHPACKEDRR") + std::string(16, '\0') +
                               std::string("\x14\0\0\0\x01\0\x01\0\x01\x0A", 10) + std::string(10, '\0');
  EXPECT_EQ(packed, expected);
  EXPECT_EQ(packed.size(), 51u);
  // The buffer is cleared first.
  Bstring out;
  out.Add("junk", 4);
  result.WriteStream(&out);
  EXPECT_EQ(out.GetLength(), 51u);
}

TEST(Writer, PackedRecordsOfEveryKind) {
  CRcgResult result;
  ASSERT_EQ(parse(result, rrtest::fixture("data/page_writer_forms.txt")).code, 0);
  CRRPage* page = result.m_pages.GetAt(0);
  {  // AI: length word 18 + the five strings; NAME, DICT, ZIP, YOMI, KANJI
    Bstring b;
    page->m_ais.GetAt(0)->WriteStream(&b);
    const std::string s(reinterpret_cast<const char*>(b.GetString()), b.GetLength());
    EXPECT_EQ(s, std::string("\x1E\0\0\0\x11\0\x20\0\x04\0\x8C\xC2\x90\x6C\0\0\0\0\x04\0\x83\x88\x83\x7E\x04\0\x8E\x81\x96\xBC", 30));
  }
  {  // a MARK record: 22 + the mark string
    Bstring b;
    page->m_fields.GetAt(4)->GetMarks()->GetAt(0)->WriteStream(&b);
    const std::string s(reinterpret_cast<const char*>(b.GetString()), b.GetLength());
    EXPECT_EQ(s, std::string("\x18\0\0\0\x22\0\x2C\x01\x54\x01\x0A\0\x1E\0\x20\0\0\x01\0\0\x02\0\x82\x50", 24));
  }
  {  // a POST record with its script; a FIELD record's word leaves out its children
    CRRField* f = page->m_fields.GetAt(1);
    Bstring b;
    f->GetPost()->WriteStream(&b);
    ASSERT_EQ(b.GetLength(), 10u + f->GetPost()->GetScript()->GetLength());
    EXPECT_EQ(b.GetString()[0], 10 + f->GetPost()->GetScript()->GetLength());
    EXPECT_EQ(b.GetString()[6], 1);  // MUKO=FALSE
    Bstring whole;
    f->WriteStream(&whole);
    EXPECT_EQ(whole.GetString()[0], 40 + 4);  // "氏名"
    EXPECT_EQ(whole.GetLength(), 48u + 4 + b.GetLength());
  }
}

TEST(Writer, EdgeCasesOfTheText) {
  CRcgResult result;
  CRRPage* page = result.AddPage("");
  ASSERT_NE(page, nullptr);
  CRRPage* numbered = result.AddPage("N-1");
  ASSERT_NE(numbered, nullptr);
  numbered->m_class.PutLabel("");
  numbered->m_class.PutSid("S");
  page->m_class.PutLabel("L");
  const std::string text = rrtest::write_text(result);
  EXPECT_EQ(text,
            "<DOCUMENT TYPE=OPALITH-PAGE SPEC=01.10>\n"
            "<PAGE>\n<CLASS LABEL=\"L\">\n</PAGE>\n"
            "<PAGE NUMBERING=\"N-1\">\n<CLASS LABEL=\"\" SID=\"S\">\n</PAGE>\n");

  // Characters, marks and checks of a parsed field, changed through the setters.
  CRcgResult parsed;
  ASSERT_EQ(parse(parsed, rrtest::recog_text({"CODE=S_JIS>[\x82\x60]1"})).code, 0);
  CRRField* f = parsed.m_pages.GetAt(0)->m_fields.GetAt(0);
  CRRChar* ch = f->GetChars()->GetAt(0);
  ch->PutStatus(3);
  ch->PutCatFlag(0xC);
  ch->PutCatStr("ab");
  ch->PutCandAt(1, 0x0031);  // a one-byte code in an S_JIS character
  ch->PutDiffAt(1, static_cast<short>(40000));
  ch->PutCandCount(2);
  f->PutStatus(0);
  String line;
  ch->WriteString(&line);
  EXPECT_STREQ(line, "<CHAR L=1 R=10 U=1 D=50 CAT=ALP:NUM[ab] CODE=S_JIS> [\x82\x60]1[\x82\x50]40000</CHAR>\n");
  CRRPost* post = f->GetPost();
  String none;
  post->WriteString(&none);
  EXPECT_STREQ(none, "");  // an empty check is not written
  post->PutScript("X>0");
  post->WriteString(&none);
  EXPECT_STREQ(none, "<POST CHK=\"X>0\" MUKO=FALSE></POST>\n");
  ch->PutCatFlag(0x40);  // no keyword for this bit: no CAT without the text
  ch->PutCatStr("");
  String bare;
  ch->WriteString(&bare);
  EXPECT_EQ(std::string(bare).find("CAT="), std::string::npos);
  const std::string all = rrtest::write_text(parsed);
  EXPECT_EQ(all.find("STATUS"), std::string::npos);  // field status 0, character status 3
  CRcgResult again;
  EXPECT_EQ(parse(again, all).code, 0);
}

// Candidate codes that a caller put in (PutCandAt, PutCand) need not be
// characters. The writer must still write a text that reads back, and the
// field's text must stay well-formed Shift-JIS: a lead byte without its
// trail byte would swallow the next character.
TEST(Writer, CandidatesThatAreNoCharacters) {
  const struct {
    uint16_t code;
    uint16_t read_back;  // the candidate after a write and a parse
    const char* text;    // GetText of the field: this character, then Ａ
  } cases[] = {
      {0x8260, 0x8260, "\x82\x60"},
      {0x0031, 0x8250, "1"},             // one byte in an S_JIS character: widened
      {0x00B1, 0x8341, "\xB1"},           // half-width katakana
      {0x0082, 0x8148, "\x81\x48"},        // a lone lead byte
      {0x000A, 0x8148, "\x81\x48"},        // a control byte
      {0x415D, 0x8148, "A]"},            // would read back as 'A' and its bracket
      {0x4142, 0x4142, "AB"},
      {0x8220, 0x8220, "\x81\x48"},        // lead byte, no trail byte
      {0x4182, 0x4182, "\x81\x48"},        // ends in a lead byte
      {0x8200, 0x8148, "\x81\x48"},        // a zero byte
  };
  for (const auto& c : cases) {
    CRcgResult result;
    ASSERT_EQ(parse(result, rrtest::recog_text({"CODE=S_JIS>[\x82\x60]1", "CODE=S_JIS>[\x82\x60]1"})).code, 0);
    CRRField* f = result.m_pages.GetAt(0)->m_fields.GetAt(0);
    f->GetChars()->GetAt(0)->PutCandAt(0, c.code);
    String text;
    f->GetText(&text);
    EXPECT_EQ(std::string(text), std::string(c.text) + "\x82\x60") << std::hex << c.code;
    const std::string once = rrtest::write_text(result);
    CRcgResult again;
    const auto p = parse(again, once);
    ASSERT_EQ(p.code, 0) << std::hex << c.code << " line " << p.line << " column " << p.column;
    CRRField* g = again.m_pages.GetAt(0)->m_fields.GetAt(0);
    EXPECT_EQ(g->GetChars()->GetAt(0)->GetCandAt(0), c.read_back) << std::hex << c.code;
    EXPECT_EQ(g->GetChars()->GetAt(1)->GetCandAt(0), 0x8260) << std::hex << c.code;
    EXPECT_EQ(rrtest::write_text(again), once) << std::hex << c.code;
  }
}

TEST(Writer, SettersRefuseValuesTheTextCannotCarry) {
  CRcgResult result;
  EXPECT_EQ(result.AddPage("a\"b"), nullptr);
  CRRPage* page = result.AddPage("ok");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->AddField("x\"y", 1), nullptr);
  page->m_class.PutLabel("kept");
  page->m_class.PutLabel(std::string(1024, 'x').c_str());
  EXPECT_STREQ(*page->m_class.GetLabel(), "kept");
  page->m_class.PutSid("a\nb");
  EXPECT_STREQ(*page->m_class.GetSid(), "");
  page->m_class.PutLabel(std::string(1023, 'x').c_str());
  EXPECT_EQ(page->m_class.GetLabel()->GetLength(), 1023u);
  CRRField* f = page->AddField("F", 1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetPage(), page);
  EXPECT_EQ(page->FindField("F"), f);
}

}  // namespace
