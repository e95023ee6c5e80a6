// The logical check through the real logical-check library: statuses after
// failed and holding checks, several pages registered in turn, the field
// callbacks, and the reports of a missing library and of expressions that
// cannot be evaluated.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "OCX/RRLIB/RcgResult.h"
#include "OCX/RRLIB/tests/rr_test_util.h"
#include "outside/PROOFRULE/proofrule.h"
#include "platform/console.h"
#include "testkit/sandbox.h"

namespace {

const char* const kHead = "<DOCUMENT TYPE=OPALITH-PAGE SPEC=02.10>\n<CLASS LABEL=\"L\">\n";

struct Char {
  std::string code;  // the candidate as written (one or two bytes)
  const char* status = "OK";
  const char* set = "S_JIS";
};

std::string field(const char* name, int seq, const std::vector<Char>& chars, const char* check,
                  const char* muko = "FALSE", const char* status = "OK") {
  std::string t = std::string("<FIELD NAME=\"") + name + "\" SEQ=" + std::to_string(seq) +
                  " TYPE=RECOG STATUS=" + status + " L=1 R=500 U=1 D=50>\n";
  if (check != nullptr) t += std::string("<POST CHK=\"") + check + "\" MUKO=" + muko + "></POST>\n";
  for (const Char& c : chars) {
    t += std::string("<CHAR L=1 R=9 U=1 D=50 STATUS=") + c.status + " CODE=" + c.set + ">[" + c.code + "]0</CHAR>\n";
  }
  return t + "</FIELD>\n";
}

// One-byte digits read under JIS8.
std::vector<Char> digits(const std::string& text, const char* first_status = "OK") {
  std::vector<Char> out;
  for (char d : text) out.push_back({std::string(1, d), out.empty() ? first_status : "OK", "JIS8"});
  return out;
}
// Full-width digits.
std::vector<Char> wide_digits(const std::string& text) {
  std::vector<Char> out;
  for (char d : text) out.push_back({std::string("\x82") + static_cast<char>(0x4F + (d - '0'))});
  return out;
}

const char* const kPostalCheck = "LEN(郵便番号) = 7 AND ISNUM(郵便番号)";
const char* const kTotalCheck = "NUM(合計) = NUM(金額) + NUM(税)";

// A page with a postal code (full-width digits), amount, tax and total
// (one-byte digits).
struct Form {
  Form(const std::string& postal, const std::string& amount, const std::string& tax, const std::string& total,
       const char* total_first_status = "OK") {
    const std::string text = kHead + field("郵便番号", 1, wide_digits(postal), kPostalCheck) +
                             field("金額", 2, digits(amount), nullptr) + field("税", 3, digits(tax), nullptr) +
                             field("合計", 4, digits(total, total_first_status), kTotalCheck);
    const auto parsed = rrtest::parse(result, text);
    EXPECT_EQ(parsed.code, 0) << parsed.line << ":" << parsed.column;
    page = result.m_pages.GetAt(0);
  }
  CRRField* get(const char* name) { return page->FindField(name); }
  long check(const char* name) {
    long status = -1;
    EXPECT_EQ(get(name)->LogicalCheck(&status), 0u) << name;
    EXPECT_EQ(status, get(name)->GetStatus());
    return status;
  }
  CRcgResult result;
  CRRPage* page = nullptr;
};

using rrtest::Console;

TEST(LogicalCheck, FailingChecksGiveLogerrAndCorrectionsClearIt) {
  Form f("123456", "100", "10", "120", "REJECT");
  EXPECT_EQ(f.check("郵便番号"), RR_STATUS_LOGERR);
  EXPECT_EQ(f.check("合計"), RR_STATUS_LOGERR);
  EXPECT_EQ(f.get("金額")->GetStatus(), 0);  // fields without a check are left alone
  // Corrections make the checks hold: the status becomes the OR of the
  // characters' statuses (the first digit of the total stays REJECT).
  ASSERT_EQ(f.get("郵便番号")->ChangeString(6, 0, "7"), 0);
  ASSERT_EQ(f.get("合計")->ChangeString(1, 2, "10"), 0);
  EXPECT_EQ(f.check("郵便番号"), RR_STATUS_OK);
  EXPECT_EQ(f.check("合計"), RR_STATUS_REJECT);
}

TEST(LogicalCheck, SwitchedOffCheckKeepsItsStatus) {
  CRcgResult result;
  const std::string text =
      kHead + field("郵便番号", 1, wide_digits("1234567"), kPostalCheck, "TRUE", "LOGERR");
  ASSERT_EQ(rrtest::parse(result, text).code, 0);
  CRRField* f = result.m_pages.GetAt(0)->FindField("郵便番号");
  long status = -1;
  EXPECT_EQ(f->LogicalCheck(&status), 0u);
  EXPECT_EQ(status, RR_STATUS_LOGERR);
  EXPECT_EQ(f->GetStatus(), RR_STATUS_LOGERR);
}

TEST(LogicalCheck, EachPageIsCheckedAgainstItsOwnValues) {
  auto first = std::make_unique<Form>("1234567", "100", "10", "110");
  Form second("12345", "100", "10", "999");
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(first->check("郵便番号"), RR_STATUS_OK);
    EXPECT_EQ(second.check("郵便番号"), RR_STATUS_LOGERR);
    EXPECT_EQ(first->check("合計"), RR_STATUS_OK);
    EXPECT_EQ(second.check("合計"), RR_STATUS_LOGERR);
  }
  // The first page registered with the library goes; the second still checks.
  first.reset();
  EXPECT_EQ(second.check("合計"), RR_STATUS_LOGERR);
  ASSERT_EQ(second.get("合計")->ChangeString(0, 3, "110"), 0);
  EXPECT_EQ(second.check("合計"), RR_STATUS_OK);
  // And a page made after that registers itself.
  Form third("1234567", "1", "2", "4");
  EXPECT_EQ(third.check("合計"), RR_STATUS_LOGERR);
  EXPECT_EQ(second.check("合計"), RR_STATUS_OK);
}

TEST(LogicalCheck, ExpressionNamingAnUnknownFieldIsReportedAndLeavesTheStatus) {
  CRcgResult result;
  const std::string text = kHead + field("合計", 1, digits("5"), "NUM(無い) = 1", "FALSE", "REJECT");
  ASSERT_EQ(rrtest::parse(result, text).code, 0);
  CRRField* f = result.m_pages.GetAt(0)->FindField("合計");
  Console console;
  long status = -1;
  EXPECT_EQ(f->LogicalCheck(&status), 0u);
  EXPECT_EQ(status, RR_STATUS_REJECT);
  EXPECT_EQ(console.text, "論理チェック失敗\nフィールド名 : 合計\nチェック式 : NUM(無い) = 1\n");
}

TEST(LogicalCheck, MissingLibraryIsReportedWithItsPath) {
  testkit::Sandbox sandbox;
  const std::string empty = sandbox.make_dir("nolib");
  Form f("1234567", "1", "2", "3");
  Console console;
  long status = -1;
  unsigned long code = 0;
  {
    rrtest::ScopedEnv folder("QUORREL_LIB_DIR", empty);
    code = f.get("郵便番号")->LogicalCheck(&status);
  }
  EXPECT_EQ(code, 126u);
  EXPECT_EQ(status, -1);  // not handed back on a failure
  EXPECT_EQ(f.get("郵便番号")->GetStatus(), 0);
  EXPECT_EQ(console.text, "論理チェックライブラリ ロード失敗\n" + empty + "/libproofrule.so\n論理チェック失敗\nLogicalCheckInit()\n");
  // With the library in reach again the same page checks.
  EXPECT_EQ(f.check("合計"), RR_STATUS_OK);
}

TEST(LogicalCheck, FieldWithoutPage) {
  CRRField lone("F", 1);
  long status = -1;
  EXPECT_EQ(lone.LogicalCheck(&status), 87u);
  EXPECT_EQ(status, 0);
}

// --- The field callbacks -----------------------------------------------------

struct Record {
  Record() { std::memset(&rec, 0xEE, sizeof rec); }
  PPR_RCGFLD rec;
  uint32_t count() const {
    uint32_t n;
    std::memcpy(&n, &rec, 4);
    return n;
  }
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(&rec) + 330; }
};

TEST(FieldCallbacks, GetfieldWritesTwoByteCodes) {
  std::vector<Char> many;
  for (int i = 0; i < 140; ++i) many.push_back({"\x82\x60"});
  std::vector<Char> mixed = {{"A", "OK", "JIS8"}, {"\x8A\xBF"}, {"\xB6\xDE", "OK", "JIS8"}};
  CRcgResult result;
  ASSERT_EQ(rrtest::parse(result, kHead + field("長い", 1, many, nullptr) + field("混在", 2, mixed, nullptr) +
                                      field("空", 3, {}, nullptr))
                .code,
            0);
  CRRPage* page = result.m_pages.GetAt(0);
  {
    Record r;  // 140 characters: 136 codes fill the area, no zero byte
    EXPECT_EQ(CRRPage::PPA_getfield(page, const_cast<char*>("長い"), &r.rec), 0);
    EXPECT_EQ(r.count(), 136u);
    for (int i = 0; i < 136; ++i) {
      ASSERT_EQ(r.data()[2 * i], 0x82);
      ASSERT_EQ(r.data()[2 * i + 1], 0x60);
    }
  }
  {
    Record r;  // A one-byte A is widened; a kana and its mark become two characters
    EXPECT_EQ(CRRPage::PPA_getfield(page, const_cast<char*>("混在"), &r.rec), 0);
    EXPECT_EQ(r.count(), 4u);
    const std::string expected("\x82\x60\x8A\xBF\x83\x4A\x81\x4A\0", 9);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data()), 9), expected);
    EXPECT_EQ(r.data()[9], 0xEE);  // nothing past the zero byte
  }
  {
    Record r;
    EXPECT_EQ(CRRPage::PPA_getfield(page, const_cast<char*>("空"), &r.rec), 0);
    EXPECT_EQ(r.count(), 0u);
    EXPECT_EQ(r.data()[0], 0);
  }
  Record r;
  EXPECT_EQ(CRRPage::PPA_getfield(page, const_cast<char*>("無い"), &r.rec), -1);
  EXPECT_EQ(r.count(), 0xEEEEEEEEu);
}

TEST(FieldCallbacks, GetlistCopiesTheNames) {
  Form f("1", "1", "1", "1");
  char* names[4] = {};
  char buffer[64];
  long count = -1;
  EXPECT_EQ(CRRPage::PPA_getlist(f.page, &count, names, 3, buffer, sizeof buffer), -2);
  EXPECT_EQ(count, -1);
  EXPECT_EQ(CRRPage::PPA_getlist(f.page, &count, names, 4, buffer, sizeof buffer), 0);
  EXPECT_EQ(count, 4);
  const std::vector<std::string> expected = {"郵便番号", "金額", "税", "合計"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(std::string(names[i]), expected[i]);
  // 9 + 5 + 3 + 5 bytes with the terminators: 22 bytes need a 23-byte buffer.
  EXPECT_EQ(CRRPage::PPA_getlist(f.page, &count, names, 4, buffer, 22), -2);
  EXPECT_EQ(CRRPage::PPA_getlist(f.page, &count, names, 4, buffer, 23), 0);
}

}  // namespace
