// The shared lines of the result document against hand-written bytes: the
// header, a field with its check, characters and marks, and the forms each
// writer relies on (left-out attributes, an empty category, wide numbers).
#include <gtest/gtest.h>

#include <string>

#include "common/resultdoc/resultdoc.h"

namespace {

// The writers are called in the order the document is written, and the result is compared with
// exact bytes. document_line(2, 10) yields SPEC=02.10. Each candidate writes its code as two
// bytes, high byte first, inside brackets and then its score, so 0x8250 with score 0 becomes
// [\x82\x50]0.
TEST(ResultDoc, APageOfOneFieldReadsAsTheDocumentIsWritten) {
  std::string out;
  resultdoc::document_line(out, 2, 10);
  // With the last argument false, no IDSYSTEM attribute is written; the edge cases show that true
  // adds IDSYSTEM=ASSUMED.
  resultdoc::class_line(out, "L", "0001", false);
  resultdoc::field_open(out, "F", 1);
  // field_open leaves the tag open, so attributes the writers do not cover can go between it and
  // status.
  out += " TYPE=RECOG";
  resultdoc::status(out, "OK");
  resultdoc::box(out, 1, 20, 3, 40);
  // The FIELD tag is closed by the caller, not by box.
  out += ">\n";
  resultdoc::post_line(out, "F>0", false, "\n");
  // The last argument false gives CODE=S_JIS, and true gives CODE=JIS8; unlike field_open,
  // char_open closes its own tag.
  resultdoc::char_open(out, 1, 10, 3, 40, "OK", "NUM", false);
  out += ' ';
  resultdoc::candidate(out, 0x8250, false, 0);
  resultdoc::candidate(out, 0x8251, false, 31);
  out += "</CHAR>\n";
  // The sixth member chooses the code the same way as char_open, and the last one, true, appends
  // CHECKED after the quoted text.
  resultdoc::mark_line(out, {1, 9, 1, 9, "REJECT", true, "a", true});
  EXPECT_EQ(out,
            "<DOCUMENT TYPE=OPALITH-PAGE SPEC=02.10>\n"
            "<CLASS LABEL=\"L\" SID=\"0001\">\n"
            "<FIELD NAME=\"F\" SEQ=1 TYPE=RECOG STATUS=OK L=1 R=20 U=3 D=40>\n"
            "<POST CHK=\"F>0\" MUKO=FALSE></POST>\n"
            "<CHAR L=1 R=10 U=3 D=40 STATUS=OK CAT=NUM CODE=S_JIS> [\x82\x50]0[\x82\x51]31</CHAR>\n"
            "<MARK L=1 R=9 U=1 D=9 STATUS=REJECT CODE=JIS8>\"a\" CHECKED</MARK>\n");
}

TEST(ResultDoc, LeftOutAttributesAndTheirEdges) {
  struct Case {
    const char* what;
    std::string got;
    const char* want;
  };
  // Each case runs one writer into a fresh string, so a case checks that call's bytes alone.
  auto line = [](auto write) {
    std::string s;
    write(s);
    return s;
  };
  const Case cases[] = {
      {"a class without label or sid", line([](std::string& s) { resultdoc::class_line(s, nullptr, nullptr, false); }),
       "<CLASS>\n"},
      {"an empty label, assumed", line([](std::string& s) { resultdoc::class_line(s, "", nullptr, true); }),
       "<CLASS LABEL=\"\" IDSYSTEM=ASSUMED>\n"},
      {"a three-digit minor version", line([](std::string& s) { resultdoc::document_line(s, 1, 255); }),
       "<DOCUMENT TYPE=OPALITH-PAGE SPEC=01.255>\n"},
      {"negative and wide numbers", line([](std::string& s) { resultdoc::box(s, -5, 65535, 0, 4294967296); }),
       " L=-5 R=65535 U=0 D=4294967296"},
      {"corners in the order given",
       line([](std::string& s) { resultdoc::corners(s, {10, 12, 90, 88}, {20, 80, 82, 18}); }),
       " X1=10 Y1=20 X2=12 Y2=80 X3=90 Y3=82 X4=88 Y4=18"},
      {"a switched-off check ends as asked",
       line([](std::string& s) { resultdoc::post_line(s, "", true, "\r\n"); }),
       "<POST CHK=\"\" MUKO=TRUE></POST>\r\n"},
      {"a character without status, with an empty category",
       line([](std::string& s) { resultdoc::char_open(s, 0, 0, 0, 0, nullptr, "", true); }),
       "<CHAR L=0 R=0 U=0 D=0 CAT= CODE=JIS8>"},
      {"a one-byte candidate keeps the low byte only",
       line([](std::string& s) { resultdoc::candidate(s, 0x1231, true, 65535); }), "[1]65535"},
      {"a mark without status or text",
       line([](std::string& s) { resultdoc::mark_line(s, {0, 32767, 1, 9, nullptr, false, "", false}); }),
       "<MARK L=0 R=32767 U=1 D=9 CODE=S_JIS>\"\"</MARK>\n"},
  };
  // The what text names the failing case, because a plain loop over the table would not show which
  // one failed.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

}  // namespace
