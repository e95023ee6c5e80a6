// The delimited record of a page (OutCSV_Rel00) and the full-width /
// half-width table it converts with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OCX/RRLIB/RcgResult.h"
#include "OCX/RRLIB/rr_internal.h"
#include "OCX/RRLIB/tests/rr_test_util.h"
#include "platform/text.h"

// Gives the table tests direct calls to CRRPage's two conversions. to_half turns a two-byte
// full-width code into its half-width form, and to_full does the reverse.
struct RRTestAccess {
  static unsigned short to_half(unsigned short code) { return CRRPage::intelligence_MBtoSB(code); }
  static unsigned short to_full(unsigned short code) { return CRRPage::intelligence_SBtoMB(code); }
};

namespace {

// Document and class header in front of every page built here. Page parses kHead plus the field
// text, so the helpers below only produce FIELD elements.
const char* const kHead = "<DOCUMENT TYPE=OPALITH-PAGE SPEC=02.10>\n<CLASS LABEL=\"L\">\n";

// opt goes in just before STATUS and must end with its own space, as "OPT=\"OUT_CODE=JIS8\": "
// does. chars is a run of CHAR elements made by ch.
std::string recog(const char* name, int seq, const std::string& chars, const char* opt = "") {
  return std::string("<FIELD NAME=\"") + name + "\" SEQ=" + std::to_string(seq) + " TYPE=RECOG " + opt +
         "STATUS=OK L=1 R=500 U=1 D=50>\n" + chars + "</FIELD>\n";
}
// body lists candidates as a bracketed character followed by a number, e.g. "[Ａ]0[Ｂ]4". An empty
// body makes a character without candidates. Pass code "JIS8" for one-byte characters.
std::string ch(const std::string& body, const char* code = "S_JIS") {
  return std::string("<CHAR L=1 R=9 U=1 D=50 STATUS=OK CODE=") + code + ">" + body + "</CHAR>\n";
}
// The text is written between quotes, and CHECKED follows only when checked is true.
std::string mark(const char* text, bool checked) {
  return std::string("<MARK L=1 R=9 U=1 D=9 STATUS=OK CODE=S_JIS>\"") + text + "\"" +
         (checked ? " CHECKED" : "") + "</MARK>\n";
}
// count is written as MARK_COUNT. The "MARK with no marks" case pairs count 0 with no MARK
// elements and expects -1.
std::string mark_field(const char* name, int seq, const std::string& marks, int count, const char* opt = "") {
  return std::string("<FIELD NAME=\"") + name + "\" SEQ=" + std::to_string(seq) +
         " TYPE=MARK MARK_TYPE=CHECK MARK_COUNT=" + std::to_string(count) + " " + opt + "STATUS=OK L=1 R=500 U=1 D=50>\n" +
         marks + "</FIELD>\n";
}
std::string image_field(const char* name, int seq) {
  return std::string("<FIELD NAME=\"") + name + "\" SEQ=" + std::to_string(seq) +
         " TYPE=IMAGE IMG_TYPE=TIFF SRC=\"a.tif\" STATUS=OK L=1 R=500 U=1 D=50>\n</FIELD>\n";
}

// Holds the parsed result and its first page together, since the page belongs to result and is
// only valid while result lives.
struct Page {
  explicit Page(const std::string& fields) {
    const auto parsed = rrtest::parse(result, kHead + fields);
    EXPECT_EQ(parsed.code, 0) << parsed.line << ":" << parsed.column;
    page = result.m_pages.GetAt(0);
  }
  // Measures with a null buffer and size 0, then writes into a buffer of exactly the measured
  // size. Both calls must give the same answer.
  std::string out(const char* terminator, char separator, char quote, long* code) {
    const long size = page->OutCSV_Rel00(nullptr, 0, terminator, separator, quote);
    // A measured size of 0 or less still gets a one-byte buffer, so data() is never null. The
    // returned string is then empty.
    std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : 1));
    *code = page->OutCSV_Rel00(buffer.data(), size > 0 ? size : 1, terminator, separator, quote);
    EXPECT_EQ(*code, size);
    return std::string(buffer.data(), static_cast<size_t>(size > 0 ? size : 0));
  }
  CRcgResult result;
  CRRPage* page = nullptr;
};

// Splits one CSV record (RFC 4180 quoting) into its values.
std::vector<std::string> csv_values(const std::string& line) {
  // Starting with one empty value means a record without separators yields exactly one value, and
  // a separator at the end yields a trailing empty one.
  std::vector<std::string> values(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // Inside quotes, a doubled quote stands for one literal quote and consumes both characters.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        values.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        values.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      values.emplace_back();
    } else if (c == '\r' || c == '\n') {
      // An unquoted CR or LF ends the record. Whatever follows the terminator is ignored.
      break;
    } else {
      values.back() += c;
    }
  }
  return values;
}

// Every kind of value a page holds, in one page.
std::string every_kind() {
  return recog("漢字", 1, ch("[漢]0[僕]5") + ch("[Ａ]0[Ｂ]4") + ch("[ア]0[マ]3")) +
         recog("不明", 2, ch("") + ch("[１]0")) +
         recog("半角", 3, ch("[1]0[7]5", "JIS8") + ch("[A]0", "JIS8") + ch("[\xB6\xDE]0[\xB6]3", "JIS8")) +
         mark_field("選択", 4, mark("１", true) + mark("２", false) + mark("３", true), 3) +
         image_field("画像", 5) +
         recog("変換", 6, ch("[Ａ]0") + ch("[１]0") + ch("[ガ]0"), "OPT=\"OUT_CODE=JIS8\": ");
}

TEST(Export, EveryKindOfValueAsOneRecord) {
  Page p(every_kind());
  long code = 0;
  const std::string record = p.out("\r\n", ',', '"', &code);
  // Written by hand: kanji, full-width and kana as two bytes, a character
  // without candidates as the full-width '?', one-byte codes (and a kana
  // with its sound mark) as they were read, the checked marks only, no
  // image field, and the converted field in half-width form.
  const std::string expected =
      "\"\x8A\xBF\x82\x60\x83\x41\","
      "\"\x81\x48\x82\x50\","
      "\"1A\xB6\xDE\","
      "\"\x82\x50\x82\x52\","
      "\"A1\xB6\xDE\"\r\n";
  EXPECT_EQ(record, expected);
  // The written length excludes any closing NUL, and no value may contain one.
  EXPECT_EQ(record.find('\0'), std::string::npos);
  // A CSV reader working on the record as UTF-8 finds the five values
  // (compared here in Shift-JIS, the form this source's texts have).
  std::vector<std::string> values;
  // Each value is converted back from UTF-8 to Shift-JIS so it can be compared with this file's
  // literals. A failed conversion stops the test.
  for (const std::string& v : csv_values(plat::sjis_to_utf8(record))) {
    std::string sjis;
    ASSERT_TRUE(plat::utf8_to_sjis(v, sjis));
    values.push_back(sjis);
  }
  EXPECT_EQ(values, (std::vector<std::string>{"漢Ａア", "？１", "1Aｶﾞ", "１３", "A1ｶﾞ"}));
}

// The measured size is the exact byte count. Any buffer smaller than that answers -2 instead of a
// truncated record.
TEST(Export, MeasuredSizeFitsExactlyAndOneByteLessDoesNot) {
  Page p(every_kind());
  const long size = p.page->OutCSV_Rel00(nullptr, 0, "\r\n", ',', '"');
  ASSERT_GT(size, 2);
  std::vector<char> buffer(static_cast<size_t>(size));
  EXPECT_EQ(p.page->OutCSV_Rel00(buffer.data(), 0, "\r\n", ',', '"'), size);  // size 0 only measures
  EXPECT_EQ(p.page->OutCSV_Rel00(buffer.data(), size, "\r\n", ',', '"'), size);
  EXPECT_EQ(p.page->OutCSV_Rel00(buffer.data(), size - 1, "\r\n", ',', '"'), -2);
  // Short by one inside a value rather than in the terminator.
  EXPECT_EQ(p.page->OutCSV_Rel00(buffer.data(), size - 3, "\r\n", ',', '"'), -2);
  // With no terminator and a one-byte buffer, not even the first quoted value fits.
  EXPECT_EQ(p.page->OutCSV_Rel00(buffer.data(), 1, nullptr, ',', '"'), -2);
}

// One row of the table test. separator and quote are plain chars because 0 is a meaningful value
// for both: quote 0 turns quoting off, and separator 0 is written as a NUL byte.
struct Case {
  const char* what;
  std::string fields;
  const char* terminator;
  char separator;
  char quote;
  long result;       // -1, -2, or the record's length
  std::string bytes;  // the record when it is written
};

TEST(Export, Cases) {
  // Traced: quoted AB is 1+4+1 = 6 bytes, the comma 1, quoted C 1+2+1 = 4, and "\r\n" 2, which
  // gives the 13 expected below.
  const std::string ab = recog("A", 1, ch("[Ａ]0") + ch("[Ｂ]0"));
  const std::string c = recog("C", 2, ch("[Ｃ]0"));
  // A field with no CHAR elements. It yields an empty value, which vanishes entirely when quote is
  // 0.
  const std::string empty = recog("E", 1, "");
  const std::vector<Case> cases = {
      {"only an image field: the terminator", image_field("I", 1), "\r\n", ',', '"', 2, "\r\n"},
      {"only an image field, no terminator", image_field("I", 1), nullptr, ',', '"', 0, ""},
      {"AB and C quoted", ab + c, "\r\n", ',', '"', 13, "\"\x82\x60\x82\x61\",\"\x82\x62\"\r\n"},
      {"AB and C without quote", ab + c, nullptr, '\t', 0, 7, "\x82\x60\x82\x61\t\x82\x62"},
      // With quote 0 the separator waits until something was written: an
      // empty first field vanishes, and the next value has no separator.
      {"quote 0, empty first field", empty + recog("C", 2, ch("[Ｃ]0")), nullptr, ',', 0, 2, "\x82\x62"},
      {"quote 0, empty middle field", ab + recog("E", 2, "") + recog("C", 3, ch("[Ｃ]0")), nullptr, ',', 0, 8,
       "\x82\x60\x82\x61,,\x82\x62"},
      {"quoted empty first field", empty + c, nullptr, ',', '"', 7, "\"\",\"\x82\x62\""},
      {"separator 0 is written", ab + c, nullptr, 0, 0, 7, std::string("\x82\x60\x82\x61\0\x82\x62", 7)},
      {"no candidates", recog("Q", 1, ch("")), nullptr, ',', 0, 2, "\x81\x48"},
      {"OUT_CODE=JIS8 digit and letter", recog("J", 1, ch("[Ａ]0") + ch("[１]0"), "OPT=\"OUT_CODE=JIS8\": "), nullptr,
       ',', 0, 2, "A1"},
      {"OUT_CODE=JIS8 kanji", recog("J", 1, ch("[Ａ]0") + ch("[漢]0"), "OPT=\"OUT_CODE=JIS8\": "), nullptr, ',', 0, -1,
       ""},
      {"OUT_CODE=JIS8 one-byte code", recog("J", 1, ch("[7]0", "JIS8"), "OPT=\"OUT_CODE=JIS8\": "), nullptr, ',', 0, 1,
       "7"},
      {"MARK with no checked mark", mark_field("M", 1, mark("１", false) + mark("２", false), 2), nullptr, ',', '"', 2,
       "\"\""},
      {"MARK with no marks", mark_field("M", 1, "", 0), nullptr, ',', '"', -1, ""},
      {"MARK string not two bytes", mark_field("M", 1, mark("12", true) + mark("3", true), 2), nullptr, ',', '"', -1,
       ""},
      {"MARK under OUT_CODE=JIS8",
       recog("A", 1, ch("[Ａ]0")) + mark_field("M", 2, mark("２", true), 1, "OPT=\"OUT_CODE=JIS8\": "), nullptr, ',',
       0, 4, "\x82\x60,2"},
  };
  // Each case is measured and then written into a 64-byte buffer prefilled with 'x'. Both answers
  // must equal the expected result, and the bytes are compared only when the answer is a length.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Page p(k.fields);
    const long measured = p.page->OutCSV_Rel00(nullptr, 0, k.terminator, k.separator, k.quote);
    EXPECT_EQ(measured, k.result);
    std::vector<char> buffer(64, 'x');
    const long written = p.page->OutCSV_Rel00(buffer.data(), 64, k.terminator, k.separator, k.quote);
    EXPECT_EQ(written, k.result);
    if (written >= 0) {
      EXPECT_EQ(std::string(buffer.data(), static_cast<size_t>(written)), k.bytes);
    }
  }
}

// Both records fail as a whole with -1, already at the measuring call.
TEST(Export, MissingElementsAndOtherTypesCannotBeWritten) {
  Page p(recog("A", 1, ch("[Ａ]0")) + recog("B", 2, ch("[Ｂ]0")));
  // The second field, so one good field is emitted before the bad one is reached.
  CRRField* field = p.page->m_fields.GetAt(1);
  // A candidate of 0 would put a NUL byte into the record.
  field->GetChars()->GetAt(0)->PutCandAt(0, 0);
  EXPECT_EQ(p.page->OutCSV_Rel00(nullptr, 0, nullptr, ',', '"'), -1);
  // A field without a type.
  Page q(recog("A", 1, ch("[Ａ]0")));
  // AddField appends a field with name and SEQ but no TYPE, which the writer cannot handle.
  ASSERT_NE(q.page->AddField("X", 2), nullptr);
  EXPECT_EQ(q.page->OutCSV_Rel00(nullptr, 0, nullptr, ',', '"'), -1);
}

TEST(HalfWidthTable, EveryPairRoundTrips) {
  int pairs = 0;
  // Each pair is checked in both directions. A code that appeared in two pairs with different
  // partners would fail one of them.
  for (const rrlib::HalfWidthPair& pair : rrlib::kHalfWidthTable) {
    ASSERT_NE(pair.half, nullptr);
    ASSERT_NE(pair.full, nullptr);
    const unsigned short half = rrlib::half_code(pair);
    const unsigned short full = rrlib::full_code(pair);
    SCOPED_TRACE(pair.full);
    EXPECT_EQ(RRTestAccess::to_half(full), half);
    EXPECT_EQ(RRTestAccess::to_full(half), full);
    ++pairs;
  }
  // The table size is fixed at 184, so an added or lost pair fails here even if it round-trips.
  EXPECT_EQ(pairs, 184);
}

TEST(HalfWidthTable, Cases) {
  // A half-width code keeps its one-byte character in the high byte and a sound mark, or 0, in the
  // low byte.
  EXPECT_EQ(RRTestAccess::to_half(0x8260), 0x4100);  // Ａ
  EXPECT_EQ(RRTestAccess::to_half(0x834B), 0xB6DE);  // ガ as ｶ and ﾞ
  // A code with no counterpart, such as a kanji or 0, converts to 0.
  EXPECT_EQ(RRTestAccess::to_half(0x8ABF), 0);       // a kanji
  EXPECT_EQ(RRTestAccess::to_half(0), 0);
  EXPECT_EQ(RRTestAccess::to_full(0xB6DE), 0x834B);
  EXPECT_EQ(RRTestAccess::to_full(0x5C00), 0x818F);  // backslash with the yen sign
  EXPECT_EQ(RRTestAccess::to_full(0x7E00), 0x8150);
  EXPECT_EQ(RRTestAccess::to_full(0x2700), 0x8166);
  EXPECT_EQ(RRTestAccess::to_full(0x2200), 0x8168);
  EXPECT_EQ(RRTestAccess::to_full(0x6000), 0x8165);
  EXPECT_EQ(RRTestAccess::to_full(0x2000), 0x8140);
  EXPECT_EQ(RRTestAccess::to_full(0xB000), 0x815B);  // ｰ
  // A one-byte code missing from the table also gives 0 in the full-width direction.
  EXPECT_EQ(RRTestAccess::to_full(0x8000), 0);
}

}  // namespace
