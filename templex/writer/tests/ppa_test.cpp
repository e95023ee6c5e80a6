// The certification callbacks over a definition, alone and driving the
// certification library.
#include <cstring>
#include <map>

#include "templex/writer/tests/wtest.h"

namespace {

using wtest::U;

// The opening records every definition in this file starts with; each test appends its fields and
// knowledge records after it.
constexpr std::string_view kHead =
    "<FMT_VER VER=02>\r\n<FMT_UNIT X=400 Y=400>\r\n<IMG SRC=\"a.tif\">\r\n<SHEET "
    "SRC=\"a.skl\">\r\n";

// Builds one recognition field with a single rectangle spanning rows 10 to 60 and columns left to
// left+40, so callers space the lefts 50 apart to keep rectangles from touching; `rest` carries
// the field's own attributes and `inner` goes between the rectangle's tags.
std::string field(const std::string& name, int seq, const std::string& rest, int left,
                  const std::string& recttype, const std::string& inner = "") {
  return "<FIELD NAME=\"" + name + "\" SEQ=" + std::to_string(seq) + " " + rest +
         ">\r\n\t<RECT U=10 D=60 L=" + std::to_string(left) + " R=" + std::to_string(left + 40) +
         " TYPE=" + recttype + ">\r\n" + inner + "\t</RECT>\r\n</FIELD>\r\n";
}

class Callbacks : public wtest::WriterTest {
 protected:
  // Reads the text through a file and expects a zero result; rc starts at -1 so a read that never
  // sets it still fails, and the reader's error list is printed to show why.
  std::unique_ptr<CTBFMT_HEAD> read_ok(const std::string& body) {
    int32_t rc = -1;
    auto h = read_text(std::string(kHead) + body, &rc);
    EXPECT_EQ(U(rc), 0u) << h->head_Make_ErrList(0);
    return h;
  }
};

TEST_F(Callbacks, ListsFieldNamesIntoTheCallersBuffer) {
  auto h = read_ok(field("A", 1, "TYPE=RECOG RCG_TYPE=HAND_ANK", 10, "FIX_HAND_ANK") +
                   field("BB", 2, "TYPE=RECOG RCG_TYPE=HAND_ANK", 60, "FIX_HAND_ANK") +
                   field("CCC", 3, "TYPE=RECOG RCG_TYPE=HAND_ANK", 110, "FIX_HAND_ANK"));
  // Names are packed back to back with their terminators: "A\0" at 0, "BB\0" at 2, "CCC\0" at 5, 9
  // bytes in all, so 9 is the smallest buffer size that fits.
  char buffer[16];
  char* names[4] = {};
  long count = -1;
  ASSERT_EQ(CTBFMT_HEAD::PPA_getlist(h.get(), &count, names, 3, buffer, 9), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(names[0], buffer + 0);
  EXPECT_EQ(names[1], buffer + 2);
  EXPECT_EQ(names[2], buffer + 5);
  EXPECT_STREQ(names[2], "CCC");

  struct {
    long capacity;
    unsigned size;
  } too_small[] = {{3, 8}, {2, 16}, {0, 16}};
  for (const auto& c : too_small) {
    count = -1;
    EXPECT_EQ(CTBFMT_HEAD::PPA_getlist(h.get(), &count, names, c.capacity, buffer, c.size), -2);
    EXPECT_EQ(count, 0);
  }
  // A null head, count, name array or buffer each answers -9.
  EXPECT_EQ(CTBFMT_HEAD::PPA_getlist(nullptr, &count, names, 3, buffer, 9), -9);
  EXPECT_EQ(CTBFMT_HEAD::PPA_getlist(h.get(), nullptr, names, 3, buffer, 9), -9);
  EXPECT_EQ(CTBFMT_HEAD::PPA_getlist(h.get(), &count, nullptr, 3, buffer, 9), -9);
  EXPECT_EQ(CTBFMT_HEAD::PPA_getlist(h.get(), &count, names, 3, nullptr, 9), -9);
}

// Fields 1-3 are unlinked; 4 and 5 are postal-code fields and 6 the kanji
// field of one knowledge record. Field 4's name is 42 bytes long.
const std::string kLongZip = "ZZ" + std::string("郵郵郵郵郵郵郵郵郵郵郵郵郵郵郵郵郵郵郵郵");

// The knowledge record lists two postal-code fields, the long-named one first, and one kanji
// field.
std::string linked_fields() {
  return field("A", 1, "TYPE=RECOG RCG_TYPE=HAND_ANK", 10, "FIX_HAND_ANK") +
         field("B", 2, "TYPE=RECOG RCG_TYPE=HAND_ANK", 60, "FIX_HAND_ANK") +
         field("C", 3, "TYPE=RECOG RCG_TYPE=HAND_ANK", 110, "FIX_HAND_ANK") +
         field(kLongZip, 4, "TYPE=RECOG RCG_TYPE=HAND_ANK", 160, "FIX_HAND_ANK") +
         field("Z2", 5, "TYPE=RECOG RCG_TYPE=HAND_ANK", 210, "FIX_HAND_ANK") +
         field("K", 6, "TYPE=RECOG RCG_TYPE=HAND_JPN", 260, "FIX_HAND_JPN") +
         "<AI NAME=\"AD\" TYPE=ADDRESS ZIP=\"" + kLongZip + "\":\"Z2\" KANJI=\"K\">\r\n";
}

TEST_F(Callbacks, ListsKnowledgeFieldsByList) {
  auto h = read_ok(linked_fields());
  PPA_AILIST entries[4];
  // Fills the entries with 0x7F bytes so a part the call leaves unwritten cannot pass as zero.
  std::memset(entries, 0x7F, sizeof entries);
  long count = -1;
  ASSERT_EQ(CTBFMT_HEAD::PPA_getailist(h.get(), entries, &count, 3), 0);
  EXPECT_EQ(count, 3);
  // The first entry of the postal-code list carries that list's length (2) and the entry after it
  // 0; the kanji list of one field carries 1.
  EXPECT_EQ(entries[0].count, 2u);
  EXPECT_EQ(entries[1].count, 0u);
  EXPECT_EQ(entries[2].count, 1u);
  // The 42-byte name is cut after its last whole character within 33 bytes.
  EXPECT_EQ(std::string(entries[0].name), kLongZip.substr(0, 32));
  EXPECT_STREQ(entries[1].name, "Z2");
  EXPECT_STREQ(entries[2].name, "K");

  count = -1;
  // Room for 2 entries where 3 are needed answers -2; unlike PPA_getlist, the count is not
  // touched.
  EXPECT_EQ(CTBFMT_HEAD::PPA_getailist(h.get(), entries, &count, 2), -2);
  EXPECT_EQ(count, -1);  // left as it was
  EXPECT_EQ(CTBFMT_HEAD::PPA_getailist(h.get(), nullptr, &count, 3), -9);
  EXPECT_EQ(CTBFMT_HEAD::PPA_getailist(h.get(), entries, nullptr, 3), -9);
}

TEST_F(Callbacks, DescribesAField) {
  auto h = read_ok(field("N", 1, "TYPE=RECOG RCG_TYPE=HAND_ANK CAT=NUM:HYP", 10, "FIX_HAND_ANK") +
                   field("M", 2, "TYPE=MARK MARK_TYPE=CHECK", 60, "FIX_HAND_ANK") +
                   field("I", 3, "TYPE=IMAGE IMG_TYPE=TIF", 110, "IMAGE") +
                   // Every column has its own characters: the field's set is not read.
                   "<FIELD NAME=\"C\" SEQ=4 TYPE=RECOG RCG_TYPE=HAND_ANK CAT=KAT>\r\n"
                   "\t<RECT U=10 D=60 L=160 R=200 TYPE=FIX_HAND_ANK COLS=2>\r\n"
                   "\t\t<CHAR CAT=ALP>\r\n\t\t<CHAR CAT=[X]>\r\n\t</RECT>\r\n</FIELD>\r\n" +
                   field("J", 5, "TYPE=RECOG RCG_TYPE=HAND_JPN CAT=NAM", 210, "FIX_HAND_JPN") +
                   field("P", 6, "TYPE=RECOG RCG_TYPE=PRINT_JPN", 260, "DCV_PRINT_JPN"));
  struct Case {
    const char* name;
    uint32_t columns;
    const char* keyword;
    const char* category;
  } cases[] = {
      {"N", 1, "HAND_ANK", "NUM:HYP"},
      {"M", 1, "MARK", ""},
      {"I", 0, "IMAGE", "as the caller had it"},
      {"C", 2, "HAND_ANK", "ALP:[X]"},
      {"J", 1, "HAND_JPN", "NAM:NM1:NM2"},
      // Only the low 16 bits of a keyword are compared: the extended
      // categories of printed Japanese never show.
      {"P", 1, "PRINT_JPN", ""},
  };
  // For each field, checks the column count (0 for the image field, the COLS of the rectangle for
  // C, otherwise 1), the recognition keyword and the category text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PPR_RCGFLD f;
    // Fills the record with 'Q' and presets the category so the checks see which parts the call
    // writes: the image field leaves the category as it was, every other case overwrites it, and
    // data is cleared in every case.
    std::memset(&f, 'Q', sizeof f);
    std::strcpy(f.category, "as the caller had it");
    std::string name = c.name;
    ASSERT_EQ(CTBFMT_HEAD::PPA_getfield(h.get(), name.data(), &f), 0);
    EXPECT_EQ(f.columns, c.columns);
    EXPECT_STREQ(f.keyword, c.keyword);
    EXPECT_STREQ(f.category, c.category);
    EXPECT_EQ(f.data[0], '\0');
  }
  PPR_RCGFLD f{};
  char none[] = "none";
  // An unknown name answers -1; a null name, record or head answers -9.
  EXPECT_EQ(CTBFMT_HEAD::PPA_getfield(h.get(), none, &f), -1);
  EXPECT_EQ(CTBFMT_HEAD::PPA_getfield(h.get(), nullptr, &f), -9);
  EXPECT_EQ(CTBFMT_HEAD::PPA_getfield(h.get(), none, nullptr), -9);
  EXPECT_EQ(CTBFMT_HEAD::PPA_getfield(nullptr, none, &f), -9);
}

// ---- the certification library driven through the callbacks -----------------

// The recognised data a page would give, handed over by a describer of the
// test's own on top of PPA_getfield.
struct Page {
  CTBFMT_HEAD* head;
  std::map<std::string, std::string> data;
};

// The describer handed to PPR_init: PPA_getfield fills the description and any nonzero result is
// passed on unchanged; then the page's recognised text for that name is added, or -1 is answered
// when the page has none.
long describe(void* context, char* name, PPR_RCGFLD* field) {
  auto* page = static_cast<Page*>(context);
  if (const long rc = CTBFMT_HEAD::PPA_getfield(page->head, name, field)) return rc;
  const auto it = page->data.find(name);
  if (it == page->data.end()) return -1;
  // Copies at most one byte less than the data buffer holds.
  std::strncpy(field->data, it->second.c_str(), sizeof field->data - 1);
  return 0;
}

class Certification : public Callbacks {
 protected:
  // Ends the library's registration after each test so callbacks bound to one test's definition do
  // not outlive it.
  void TearDown() override { PPR_end(); }
};

TEST_F(Certification, CertifiesAndEvaluatesACheckOverTwoFields) {
  auto h = read_ok(field("Amount", 1, "TYPE=RECOG RCG_TYPE=HAND_ANK CAT=NUM", 10, "FIX_HAND_ANK") +
                   field("Limit", 2, "TYPE=RECOG RCG_TYPE=HAND_ANK CAT=NUM", 60, "FIX_HAND_ANK") +
                   "<FIELD NAME=\"Total\" SEQ=3 TYPE=RECOG RCG_TYPE=HAND_ANK CAT=NUM>\r\n"
                   "\t<POST CHK=\"Amount <= Limit AND Amount > Spare\">\r\n\t</POST>\r\n"
                   "\t<RECT U=10 D=60 L=110 R=150 TYPE=FIX_HAND_ANK>\r\n\t</RECT>\r\n</FIELD>\r\n");
  Page page{h.get(), {{"Amount", "120"}, {"Limit", "500"}}};
  // The callbacks are registered in this order (describer, field lister, knowledge lister) with a
  // null end; contexts pairs with them by position, so the describer gets the Page and both
  // listers the head itself.
  const PPR_CALLBACK callbacks[] = {reinterpret_cast<PPR_CALLBACK>(&describe),
                                    reinterpret_cast<PPR_CALLBACK>(&CTBFMT_HEAD::PPA_getlist),
                                    reinterpret_cast<PPR_CALLBACK>(&CTBFMT_HEAD::PPA_getailist),
                                    nullptr};
  void* const contexts[] = {&page, h.get(), h.get()};
  ASSERT_EQ(PPR_init(callbacks, contexts), 0);

  PPR_CERTINFO info;
  // The call answers 0 and puts the finding in info.code: 0 when every name is known,
  // PPR_F_UNKNOWN_FIELD with the name in info.token when one is not.
  ASSERT_EQ(PPR_certify(&info, "Total", "Amount <= Limit"), 0);
  EXPECT_EQ(info.code, 0);
  ASSERT_EQ(PPR_certify(&info, "Total", "Amount <= Spare"), 0);
  EXPECT_EQ(info.code, PPR_F_UNKNOWN_FIELD) << "the lister gave the definition's fields";
  EXPECT_STREQ(info.token, "Spare");

  int32_t result = -1;
  // PPR_eval reads field data through the describer at each call, so changing page.data between
  // calls changes the outcome: result 0 when the check holds, 1 when it fails.
  ASSERT_EQ(PPR_eval(&result, "Total", "Amount <= Limit"), 0);
  EXPECT_EQ(result, 0) << "120 <= 500 holds";
  page.data["Amount"] = "900";
  ASSERT_EQ(PPR_eval(&result, "Total", "Amount <= Limit"), 0);
  EXPECT_EQ(result, 1) << "900 <= 500 does not";

  // The model's own certification of its stored checks reaches the same
  // registration: the check of Total names a field the form lacks.
  PPR_CERTINFO findings[4];
  int found = -1;
  // Room for 4 findings; the stored check "Amount <= Limit AND Amount > Spare" yields exactly one,
  // for Spare.
  ASSERT_EQ(h->head_ChkOrSet_postchk(findings, 4, 0, &found), 0);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(findings[0].code, PPR_F_UNKNOWN_FIELD);
}

}  // namespace
