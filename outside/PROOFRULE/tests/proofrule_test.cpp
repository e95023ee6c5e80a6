// Tests of the certification library over a small form held by the test:
// a field lister and a field describer written here, as the form-definition
// model and the page API provide them.
#include "outside/PROOFRULE/proofrule.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/module.h"

namespace {

// Holds the form that the callbacks answer from: each field as a name and its data, in list order,
// and a count of describer calls that lets a test see how often the library asked for a value.
struct Form {
  std::vector<std::pair<std::string, std::string>> fields;  // name, data
  int describer_calls = 0;
};

// Field lister over a Form. It copies each name with its NUL into `buffer`, one after another, and
// points names[n] at the copy. It returns -2 as soon as the next name would not fit in `size`
// bytes or `capacity` pointers are used up; the header says the library then retries with more
// space. A null argument gives -9, an ordinary failure.
long list_names(void* context, long* count, char** names, long capacity, char* buffer,
                unsigned int size) {
  if (context == nullptr || count == nullptr || names == nullptr || buffer == nullptr) return -9;
  auto* form = static_cast<Form*>(context);
  *count = 0;
  size_t used = 0;
  long n = 0;
  for (const auto& f : form->fields) {
    // The size test counts the NUL, so a 6-byte name needs 7 free bytes. The capacity test stops
    // before a pointer would be stored past the array.
    if (used + f.first.size() + 1 > size || n >= capacity) return -2;
    std::memcpy(buffer + used, f.first.c_str(), f.first.size() + 1);
    names[n++] = buffer + used;
    used += f.first.size() + 1;
  }
  *count = n;
  return 0;
}

// Field describer over a Form. It matches `name` byte for byte, so "amount" never finds AMOUNT.
// Every call is counted, whether the field is found or not.
long describe(void* context, char* name, PPR_RCGFLD* out) {
  auto* form = static_cast<Form*>(context);
  ++form->describer_calls;
  for (const auto& f : form->fields) {
    if (f.first == name) {
      // At most the 272-byte area is copied. A value exactly that long gets no NUL, which is the
      // case ReadsAFullDataAreaWithoutTerminator builds.
      size_t n = std::min(f.second.size(), sizeof out->data);
      std::memcpy(out->data, f.second.data(), n);  // a full area carries no NUL
      if (n < sizeof out->data) out->data[n] = '\0';
      out->columns = static_cast<uint32_t>(n);
      return 0;
    }
  }
  // Any nonzero answer means no such field. PPR_eval reports this as PPR_E_FIELD, as the MISSING
  // case of EvaluationFailuresLeaveTheCheckFailed expects.
  return static_cast<long>(0x80000000u);
}

// Registers the form the way the page API does: {describer, lister, 0} with
// exactly two context words.
class Registered : public ::testing::Test {
 protected:
  // The fields cover integers, a fraction, an empty value, full-width digits and letters, two-byte
  // and half-width katakana names, a name that needs brackets, a keyword used as a name, and
  // values with a sign or blanks around them.
  void SetUp() override {
    form.fields = {
        {"AMOUNT", "1200"},   {"TAX", "96"},       {"TOTAL", "1296"},   {"RATE", "0.1"},
        {"ZIP", "1500001"},   {"CODE", "A12"},     {"EMPTY", ""},       {"WIDE", "１２３"},
        {"氏名", "山田太郎"}, {"ｶﾅ", "ﾔﾏﾀﾞ"},      {"Zip-Code", "150"}, {"ゾ表", "x"},
        {"AND", "7"},         {"WIDEA", "ＡＢＣ"}, {"SPACED", " 42 "},  {"NEG", "-5"},
    };
    // If registration fails, the test stops here and TearDown still runs PPR_end.
    ASSERT_EQ(PPR_init(table, contexts), 0);
  }
  // Ending after each test keeps the process-wide registration from reaching the next test,
  // including the plain TEST cases that expect none.
  void TearDown() override { PPR_end(); }

  // Certifies as the check of AMOUNT, so the `field` of every finding reads AMOUNT.
  int certify(const char* expression, PPR_CERTINFO& info) {
    return PPR_certify(&info, "AMOUNT", expression);
  }

  Form form;
  // Two callbacks, then the null entry that ends the table. The knowledge lister is left out, so
  // two context words are enough.
  PPR_CALLBACK table[3] = {reinterpret_cast<PPR_CALLBACK>(&describe),
                           reinterpret_cast<PPR_CALLBACK>(&list_names), nullptr};
  void* contexts[2] = {&form, &form};
};

// Certification and evaluation of the same text agree. 1200 + 96 = 1296 and ZIP has 7 characters,
// so the first check holds (0). 1296 > 1296 is false, so the second gives 1.
TEST_F(Registered, CertifiesAndEvaluatesAnOrdinaryCheck) {
  PPR_CERTINFO info;
  ASSERT_EQ(certify("AMOUNT + TAX = TOTAL AND LEN(ZIP) = 7", info), 0);
  EXPECT_EQ(info.code, 0);
  EXPECT_STREQ(info.field, "AMOUNT");

  int32_t result = -1;
  ASSERT_EQ(PPR_eval(&result, "TOTAL", "AMOUNT + TAX = TOTAL AND LEN(ZIP) = 7"), 0);
  EXPECT_EQ(result, 0);  // holds
  ASSERT_EQ(PPR_eval(&result, "TOTAL", "AMOUNT + TAX > TOTAL"), 0);
  EXPECT_EQ(result, 1);  // does not hold
}

TEST_F(Registered, EvaluatesOverFieldData) {
  struct Case {
    const char* expression;
    int32_t expected;  // 0 holds, 1 does not
  };
  // Worked values: AMOUNT * RATE is 1200 * 0.1 = 120. AMOUNT / 7 is 171.428571428…, which matches
  // 171.428571 at six places. 0.1 + 0.2 = 0.3 holds because the numbers are decimal fixed point. A
  // 26-digit number times 10 overflows, so its check is invalid and does not hold.
  const Case cases[] = {
      // comparisons, numeric when either side is a number
      {"AMOUNT = 1200", 0},
      {"AMOUNT <> 1200", 1},
      {"AMOUNT < 1200.5", 0},
      {"AMOUNT <= 1199", 1},
      {"AMOUNT > 99", 0},
      {"AMOUNT >= 1200", 0},
      {"NEG < 0", 0},
      {"SPACED = 42", 0},
      // arithmetic, fixed point
      {"AMOUNT * RATE = 120", 0},
      {"0.1 + 0.2 = 0.3", 0},
      {"TOTAL - AMOUNT - TAX = 0", 0},
      {"AMOUNT / 7 = 171.428571", 0},
      {"-AMOUNT + 1200 = 0", 0},
      {"2 + 3 * 4 = 14", 0},
      {"(2 + 3) * 4 = 20", 0},
      {"10 - 2 - 3 = 5", 0},
      // boolean
      {"AMOUNT = 1 OR TAX = 96", 0},
      {"AMOUNT = 1200 AND TAX = 1", 1},
      {"NOT AMOUNT = 1", 0},
      {"NOT (AMOUNT = 1200 AND TAX = 96)", 1},
      {"AMOUNT = 1 or not TAX = 1", 0},
      // functions
      {"LEN(ZIP) = 7", 0},
      {"LEN(氏名) = 4", 0},
      {"LEN(EMPTY) = 0", 0},
      {"LEN('ab''c') = 4", 0},
      {"ISNUM(ZIP)", 0},
      {"ISNUM(CODE)", 1},
      {"ISNUM(EMPTY)", 1},
      {"ISNUM(WIDE)", 0},
      {"ISNUM(RATE)", 0},
      {"NUM(WIDE) = 123", 0},
      {"NUM(SPACED) + 1 = 43", 0},
      {"+ZIP = 1500001", 0},
      // text comparisons: bytes, after folding full-width ASCII forms
      {"CODE = 'A12'", 0},
      {"CODE = 'a12'", 1},
      {"CODE < 'B'", 0},
      {"氏名 = '山田太郎'", 0},
      {"WIDEA = 'ABC'", 0},
      {"WIDE = '123'", 0},
      {"ZIP = '01500001'", 1},
      {"ZIP = 1500001.0", 0},
      {"ｶﾅ = 'ﾔﾏﾀﾞ'", 0},
      {"EMPTY = ''", 0},
      // names written in brackets, keywords as names
      {"[Zip-Code] = 150", 0},
      {"[AND] = 7", 0},
      {"[ゾ表] = 'x'", 0},
      {"ゾ表 = 'x'", 0},
      // invalid values: the check does not hold, unless AND/OR decide first
      {"CODE > 1", 1},
      {"NOT CODE > 1", 1},
      {"AMOUNT / 0 = 0", 1},
      {"ISNUM(CODE) AND CODE > 1", 1},
      {"NOT ISNUM(CODE) OR CODE > 1", 0},
      {"99999999999999999999999999 * 10 > 0", 1},
      // an empty check holds
      {"", 0},
      {"   ", 0},
  };
  // Each case starts from -1, so a result that the call never wrote shows up as a failure. The
  // expression is streamed so that a failing case can be told apart.
  for (const Case& c : cases) {
    int32_t result = -1;
    EXPECT_EQ(PPR_eval(&result, "AMOUNT", c.expression), 0) << c.expression;
    EXPECT_EQ(result, c.expected) << c.expression;
  }
}

TEST_F(Registered, WidenedAndOneByteDataCompareAlike) {
  // The page API hands a field's text in one-byte form; the result library
  // widens every one-byte character on its own (ﾀﾞ becomes タ゛). A check must
  // give the same answer for both.
  struct Case {
    const char* narrow;
    const char* wide;
    const char* expression;
    int32_t expected;
  };
  // Each case runs over the one-byte data and over its full-width form. ﾔﾏﾀﾞ widened one character
  // at a time is four characters, so LEN is 4 either way.
  const Case cases[] = {
      {"ﾔﾏﾀﾞ", "ヤマタ゛", "V = 'ﾔﾏﾀﾞ'", 0},
      {"ﾔﾏﾀﾞ", "ヤマタ゛", "LEN(V) = 4", 0},
      {"2024/01/01", "２０２４／０１／０１", "V = '2024/01/01'", 0},
      {"(03)1234-5678", "（０３）１２３４－５６７８", "V = '(03)1234-5678'", 0},
      {"A#1_x", "Ａ＃１＿ｘ", "V = 'A#1_x'", 0},
      {"-1.5", "－１．５", "ISNUM(V) AND V < 0 AND V = -1.5", 0},
      {"ｱｲｳ", "アイウ", "V = 'ｱｲｳ'", 0},
      {"ｱｲｳ", "アイウ", "V = 'ｱｲｴ'", 1},
  };
  for (const Case& c : cases) {
    for (const char* data : {c.narrow, c.wide}) {
      // V is added before each run and removed after it, so the form holds one V at a time and the
      // fields from SetUp stay as they were.
      form.fields.push_back({"V", data});
      int32_t result = -1;
      EXPECT_EQ(PPR_eval(&result, "V", c.expression), 0) << c.expression;
      EXPECT_EQ(result, c.expected) << c.expression << " over " << data;
      form.fields.pop_back();
    }
  }
  // A character that no single byte widens to is not folded.
  form.fields.push_back({"V", "ダ"});
  int32_t result = -1;
  // The call returns 0 although the check fails: a comparison that does not match is an answer,
  // not a failure.
  ASSERT_EQ(PPR_eval(&result, "V", "V = 'ﾀﾞ'"), 0);
  EXPECT_EQ(result, 1);
}

TEST_F(Registered, IsNumTestsTheShapeWhateverTheLength) {
  // A long code of digits (an account number) is numeric even though it is
  // beyond the range of the arithmetic.
  form.fields.push_back({"LONG", std::string(40, '7')});
  // 30 full-width digits are 60 bytes, yet LEN counts 30 characters, and ISNUM accepts them as
  // digits.
  form.fields.push_back({"LONGW", "１２３４５６７８９０１２３４５６７８９０１２３４５６７８９０"});
  struct Case {
    const char* expression;
    int32_t expected;
  };
  // LONG has 40 digits, more than NUM's 26, so ISNUM holds while LONG > 0 is invalid. In ' -12.50
  // ', blanks, a sign, digits, a dot and digits fit the shape. '1.' and '.5' lack digits on one
  // side of the dot, and '1e3' has a letter.
  const Case cases[] = {
      {"ISNUM(LONG)", 0},       {"ISNUM(LONGW) AND LEN(LONGW) = 30", 0},
      {"NOT ISNUM(LONG)", 1},   {"LONG > 0", 1},  // its value is invalid
      {"ISNUM(' -12.50 ')", 0}, {"ISNUM('1.')", 1},
      {"ISNUM('.5')", 1},       {"ISNUM('+')", 1},
      {"ISNUM('--1')", 1},      {"ISNUM('1 2')", 1},
      {"ISNUM('1e3')", 1},
  };
  for (const Case& c : cases) {
    int32_t result = -1;
    EXPECT_EQ(PPR_eval(&result, "LONG", c.expression), 0) << c.expression;
    EXPECT_EQ(result, c.expected) << c.expression;
  }
}

// Three references to AMOUNT, one of them in brackets, cause a single describer call during this
// evaluation.
TEST_F(Registered, AsksForEachFieldOnce) {
  int32_t result = -1;
  ASSERT_EQ(PPR_eval(&result, "AMOUNT", "AMOUNT > 0 AND AMOUNT < 9999 AND [AMOUNT] <> 5"), 0);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(form.describer_calls, 1);
}

TEST_F(Registered, EvaluationFailuresLeaveTheCheckFailed) {
  struct Case {
    const char* expression;
    int code;
  };
  const Case cases[] = {
      {"MISSING = 1", PPR_E_FIELD},
      {"AMOUNT = ", PPR_EVAL_CODE(PPR_F_SYNTAX)},
      {"AMOUNT + 1", PPR_EVAL_CODE(PPR_F_NOT_CONDITION)},
      {"LEN(AMOUNT = 1) = 1", PPR_EVAL_CODE(PPR_F_TYPE)},
  };
  for (const Case& c : cases) {
    // The result starts at 0, so each case proves that a failed call writes 1.
    int32_t result = 0;
    EXPECT_EQ(PPR_eval(&result, "AMOUNT", c.expression), c.code) << c.expression;
    EXPECT_EQ(result, 1) << c.expression;
  }
}

TEST_F(Registered, CertificationFindings) {
  struct Case {
    const char* expression;
    int code;
    int32_t position;
    const char* token;
  };
  // Positions are byte offsets. In "AMOUNT = MISSING" the name starts at byte 9. "(AMOUNT > 1"
  // fails at 11, the end of the text, with an empty token. A compare takes one operator, so the
  // second operator, at 11, is the syntax finding in both chained cases. NOT over a field is a
  // type finding reported at NOT.
  const Case cases[] = {
      {"AMOUNT > 0", 0, -1, ""},
      {"", 0, -1, ""},
      {"AMOUNT = MISSING", PPR_F_UNKNOWN_FIELD, 9, "MISSING"},
      {"[氏 名] = 'x'", PPR_F_UNKNOWN_FIELD, 0, "氏 名"},
      {"amount > 0", PPR_F_UNKNOWN_FIELD, 0, "amount"},  // names are exact
      {"AMOUNT = ", PPR_F_SYNTAX, 9, ""},
      {"AMOUNT 1", PPR_F_SYNTAX, 7, "1"},
      {"(AMOUNT > 1", PPR_F_SYNTAX, 11, ""},
      {"AMOUNT < 1 < 2", PPR_F_SYNTAX, 11, "<"},
      {"AMOUNT = 'abc", PPR_F_UNTERMINATED, 9, "'abc"},
      {"[AMOUNT = 1", PPR_F_UNTERMINATED, 0, "[AMOUNT = 1"},
      {"[] = 1", PPR_F_SYNTAX, 0, "[]"},
      {"AMOUNT = 1 & TAX", PPR_F_BAD_CHAR, 11, "&"},
      {"AMOUNT = 1\x01", PPR_F_BAD_CHAR, 10, "\x01"},
      {"AMOUNT = \x81", PPR_F_BAD_CHAR, 9, "\x81"},
      {"AMOUNT + 1", PPR_F_NOT_CONDITION, 7, "+"},
      {"CODE", PPR_F_NOT_CONDITION, 0, "CODE"},
      {"NOT AMOUNT", PPR_F_TYPE, 0, "NOT"},
      {"(AMOUNT > 1) + 1 > 0", PPR_F_TYPE, 13, "+"},
      {"AMOUNT > 1 = TAX > 1", PPR_F_SYNTAX, 11, "="},
      {"ISNUM(5)", PPR_F_TYPE, 0, "ISNUM"},
      {"SQRT(AMOUNT) > 1", PPR_F_UNKNOWN_FUNCTION, 0, "SQRT"},
      {"AMOUNT > 123456789012345678901234567", PPR_F_NUMBER, 9, "123456789012345678901234567"},
  };
  for (const Case& c : cases) {
    PPR_CERTINFO info;
    // The 0x5A fill shows that certification clears the record: position reads -1 and token reads
    // empty on a clean result, instead of leftover bytes.
    std::memset(&info, 0x5A, sizeof info);
    ASSERT_EQ(certify(c.expression, info), 0) << c.expression;
    EXPECT_EQ(info.code, c.code) << c.expression;
    EXPECT_EQ(info.position, c.position) << c.expression;
    EXPECT_STREQ(info.token, c.token) << c.expression;
    EXPECT_STREQ(info.field, "AMOUNT") << c.expression;
  }
}

TEST_F(Registered, ALeadByteNeverSwallowsAClosingQuote) {
  // 0x27 and 0x20 are no trail bytes: read as one character with the lead
  // byte, they would end nothing and shift the rest of the text.
  struct Case {
    const char* expression;
    int code;
    int32_t position;
  };
  // In the first case the lead byte 0x83 is at offset 8 and the quote after it is no trail byte,
  // so the finding is the lead byte. In "[CODE\x83]", 0x83 and 0x5D form one character, so the
  // bracket stays open. 0x1F after 0x81 is no trail byte, so offset 7 is reported.
  const Case cases[] = {
      {"CODE = '\x83''", PPR_F_BAD_CHAR, 8},
      {"CODE = 'a\x83 ' OR CODE = 'b'", PPR_F_BAD_CHAR, 9},
      {"[CODE\x83]", PPR_F_UNTERMINATED, 0},  // 0x5D is a trail byte: the bracket is not closed
      {"[AMOUNT\x81\x1f] > 0", PPR_F_BAD_CHAR, 7},
      {"CODE = '\x83\x5d'", 0, -1},  // a whole two-byte character
  };
  for (const Case& c : cases) {
    PPR_CERTINFO info;
    ASSERT_EQ(certify(c.expression, info), 0) << c.expression;
    EXPECT_EQ(info.code, c.code) << c.expression;
    EXPECT_EQ(info.position, c.position) << c.expression;
  }
  // The reference search reads no further than the bad byte either.
  int32_t words[2] = {0, 0};
  const char* names[] = {"CODE", nullptr};
  // Only the CODE before the bad byte at offset 9 is counted; the CODE after OR is never reached,
  // so the count is 1.
  ASSERT_EQ(PPR_chkfld(words, names, "CODE = 'a\x83 ' OR CODE = 'b'"), 0);
  EXPECT_EQ(words[1], 1);
}

// The nesting limit is 32: 32 parentheses pass and 33 fail. 33 NOTs fail too, because unary
// operators count toward the same limit.
TEST_F(Registered, BoundsNestingAndLength) {
  auto nested = [](int depth) {
    return std::string(static_cast<size_t>(depth), '(') + "AMOUNT > 0" +
           std::string(static_cast<size_t>(depth), ')');
  };
  PPR_CERTINFO info;
  ASSERT_EQ(certify(nested(PPR_MAX_NESTING).c_str(), info), 0);
  EXPECT_EQ(info.code, 0);
  ASSERT_EQ(certify(nested(PPR_MAX_NESTING + 1).c_str(), info), 0);
  EXPECT_EQ(info.code, PPR_F_TOO_COMPLEX);

  std::string nots;
  for (int i = 0; i <= PPR_MAX_NESTING; ++i) nots += "NOT ";
  ASSERT_EQ(certify((nots + "AMOUNT > 0").c_str(), info), 0);
  EXPECT_EQ(info.code, PPR_F_TOO_COMPLEX);

  // 3000 unary minus signs fit in 4096 bytes but far exceed 32 levels. PPR_eval reports the
  // finding and does not evaluate.
  std::string minus(3000, '-');
  int32_t result = 0;
  EXPECT_EQ(PPR_eval(&result, "AMOUNT", (minus + "1 > 0").c_str()),
            PPR_EVAL_CODE(PPR_F_TOO_COMPLEX));

  // A long flat chain is not nesting: 1000 terms evaluate.
  std::string sum = "1";
  // The chain has 1000 terms and 999 '+', 1999 bytes before " = 1000", all on one level.
  for (int i = 1; i < 1000; ++i) sum += "+1";
  EXPECT_EQ(PPR_eval(&result, "AMOUNT", (sum + " = 1000").c_str()), 0);
  EXPECT_EQ(result, 0);

  // 4097 blanks exceed the length limit. The limit wins over the rule that a blank check has no
  // finding, and position is -1 because no single byte is at fault.
  std::string too_long(PPR_MAX_EXPRESSION + 1, ' ');
  ASSERT_EQ(certify(too_long.c_str(), info), 0);
  EXPECT_EQ(info.code, PPR_F_TOO_COMPLEX);
  EXPECT_EQ(info.position, -1);
}

TEST_F(Registered, ReadsAFullDataAreaWithoutTerminator) {
  // The result library fills all 272 bytes with 136 two-byte codes.
  std::string full;
  // 136 two-byte codes are exactly 272 bytes, so the area has no NUL. LEN = 136 shows the library
  // read to the end of the area and stopped there.
  for (int i = 0; i < 136; ++i) full += "１";
  form.fields.push_back({"FULL", full});
  int32_t result = -1;
  ASSERT_EQ(PPR_eval(&result, "FULL", "LEN(FULL) = 136"), 0);
  EXPECT_EQ(result, 0);
}

TEST_F(Registered, ListerSpaceGrowsAndItsAnswersAreChecked) {
  // Names are F plus digits plus 40 x. With their NULs, 10 * 43 + 90 * 44 + 900 * 45 = 44890 bytes
  // and 1000 pointers. list_names answers -2 whenever the offered space is smaller, and the
  // library must retry with more until F999… is found.
  for (int i = 0; i < 1000; ++i)
    form.fields.push_back({"F" + std::to_string(i) + std::string(40, 'x'), "1"});
  PPR_CERTINFO info;
  std::string name = "F999" + std::string(40, 'x');
  ASSERT_EQ(certify((name + " = 1").c_str(), info), 0);
  EXPECT_EQ(info.code, 0);
}

// Answers success but with a pointer outside the offered buffer.
long lister_out_of_buffer(void*, long* count, char** names, long, char*, unsigned int) {
  static char elsewhere[] = "AMOUNT";
  names[0] = elsewhere;
  *count = 1;
  return 0;
}

// Claims one name more than the pointer capacity allows.
long lister_too_many(void*, long* count, char**, long capacity, char*, unsigned int) {
  *count = capacity + 1;
  return 0;
}

// Fills the whole buffer with 'A', so the one name has no NUL inside the buffer.
long lister_unterminated(void*, long* count, char** names, long, char* buffer, unsigned int size) {
  std::memset(buffer, 'A', size);
  names[0] = buffer;
  *count = 1;
  return 0;
}

// Always asks for more space, so the library must stop retrying at some point and fail.
long lister_always_short(void*, long* count, char**, long, char*, unsigned int) {
  *count = 0;
  return -2;
}

long lister_fails(void*, long*, char**, long, char*, unsigned int) { return -9; }

// Each lister's answer makes certification return PPR_E_LISTER, and the finding record stays
// cleared (code 0) because no expression finding was reached.
TEST(Lister, NonsenseAnswersAreRefused) {
  for (auto* lister : {&lister_out_of_buffer, &lister_too_many, &lister_unterminated,
                       &lister_always_short, &lister_fails}) {
    PPR_CALLBACK table[] = {reinterpret_cast<PPR_CALLBACK>(&describe),
                            reinterpret_cast<PPR_CALLBACK>(lister), nullptr};
    Form form;
    void* contexts[] = {&form, &form};
    ASSERT_EQ(PPR_init(table, contexts), 0);
    PPR_CERTINFO info;
    EXPECT_EQ(PPR_certify(&info, "F", "AMOUNT > 1"), PPR_E_LISTER);
    EXPECT_EQ(info.code, 0);
    PPR_end();
  }
}

TEST(Lifecycle, InitAndEnd) {
  PPR_end();  // without PPR_init: nothing happens
  int32_t result = 0;
  EXPECT_EQ(PPR_eval(&result, "A", "A = 1"), PPR_E_NOTINIT);
  EXPECT_EQ(result, 1);
  PPR_CERTINFO info;
  EXPECT_EQ(PPR_certify(&info, "A", "A = 1"), PPR_E_NOTINIT);
  // Findings that need no field list are still found.
  EXPECT_EQ(PPR_certify(&info, "A", "A = "), 0);
  EXPECT_EQ(info.code, PPR_F_SYNTAX);

  // Each PPR_init replaces the registration: the last page's data counts.
  Form first{{{"A", "1"}}, 0};
  Form second{{{"A", "2"}}, 0};
  // Only the describer is registered, so one context word is enough. The null entry ends the table
  // before a lister would be read.
  PPR_CALLBACK table[] = {reinterpret_cast<PPR_CALLBACK>(&describe), nullptr};
  void* c1[] = {&first};
  void* c2[] = {&second};
  ASSERT_EQ(PPR_init(table, c1), 0);
  ASSERT_EQ(PPR_eval(&result, "A", "A = 1"), 0);
  EXPECT_EQ(result, 0);
  // A second PPR_init without PPR_end switches to `second`, where A is 2, so A = 1 no longer
  // holds.
  ASSERT_EQ(PPR_init(table, c2), 0);
  ASSERT_EQ(PPR_eval(&result, "A", "A = 1"), 0);
  EXPECT_EQ(result, 1);
  // Without a lister certification cannot resolve names.
  EXPECT_EQ(PPR_certify(&info, "A", "A = 1"), PPR_E_NOTINIT);
  PPR_end();
  // After PPR_end the describer is gone again. The PPR_end that follows, with nothing registered,
  // is allowed.
  EXPECT_EQ(PPR_eval(&result, "A", "A = 1"), PPR_E_NOTINIT);
  PPR_end();

  // The editor registers all three callbacks with three context words.
  PPR_CALLBACK full[] = {reinterpret_cast<PPR_CALLBACK>(&describe),
                         reinterpret_cast<PPR_CALLBACK>(&list_names),
                         reinterpret_cast<PPR_CALLBACK>(&lister_fails), nullptr};
  // lister_fails sits in the knowledge-lister slot. Certification still returns 0 with no finding,
  // as that lister is stored but not used.
  void* c3[] = {&first, &first, &first};
  ASSERT_EQ(PPR_init(full, c3), 0);
  EXPECT_EQ(PPR_certify(&info, "A", "A = 1"), 0);
  EXPECT_EQ(info.code, 0);
  PPR_end();
}

TEST(Arguments, NullsAreRefused) {
  int32_t result = 0;
  PPR_CERTINFO info;
  int32_t words[2] = {0, 0};
  const char* names[] = {"A", nullptr};
  EXPECT_EQ(PPR_init(nullptr, nullptr), PPR_E_PARAM);
  PPR_CALLBACK table[] = {reinterpret_cast<PPR_CALLBACK>(&describe), nullptr};
  // A callback is given, so a null context list is refused.
  EXPECT_EQ(PPR_init(table, nullptr), PPR_E_PARAM);
  EXPECT_EQ(PPR_eval(nullptr, "A", "A = 1"), PPR_E_PARAM);
  // Even with a null expression, the result is written as 1.
  EXPECT_EQ(PPR_eval(&result, "A", nullptr), PPR_E_PARAM);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(PPR_certify(nullptr, "A", "A = 1"), PPR_E_PARAM);
  EXPECT_EQ(PPR_certify(&info, nullptr, "A = 1"), PPR_E_PARAM);
  EXPECT_EQ(PPR_certify(&info, "A", nullptr), PPR_E_PARAM);
  EXPECT_EQ(PPR_chkfld(nullptr, names, "A = 1"), PPR_E_PARAM);
  EXPECT_EQ(PPR_chkfld(words, nullptr, "A = 1"), PPR_E_PARAM);
  EXPECT_EQ(PPR_chkfld(words, names, nullptr), PPR_E_PARAM);
}

TEST(Chkfld, TellsWhetherAnExpressionRefersToAField) {
  struct Case {
    const char* name;
    const char* expression;
    int32_t refers;  // first word: 0 when it does
    int32_t count;
  };
  const Case cases[] = {
      {"TAX", "AMOUNT + TAX = TOTAL", 0, 1},
      {"TAX", "AMOUNT = TOTAL", 1, 0},
      {"TAX", "TAX > 0 AND [TAX] < 9", 0, 2},
      {"TAX", "'TAX' = CODE", 1, 0},   // a text literal is no reference
      {"LEN", "LEN(CODE) = 1", 1, 0},  // a function is no reference
      {"LEN", "LEN = 1", 0, 1},
      {"AND", "[AND] = 1 AND X = 1", 0, 1},
      {"TAX", "TAXES = 1", 1, 0},
      {"Zip-Code", "[Zip-Code] = 1", 0, 1},
      {"氏名", "LEN(氏名) > 0", 0, 1},
      {"ゾ", "[ゾ] = 1", 0, 1},              // trail byte 0x5D is not the closing bracket
      {"TAX", "TAX = 'unterminated", 0, 1},  // read up to the first unreadable byte
      {"TAX", "", 1, 0},
  };
  // Tokens decide: 'TAX' in quotes is a text literal, LEN followed by '(' is a function, and TAXES
  // is another name. In "[AND] = 1 AND X = 1" only the bracketed AND counts. No registration is
  // needed for any case.
  for (const Case& c : cases) {
    int32_t words[2] = {0, 0};
    const char* names[] = {c.name, nullptr};
    ASSERT_EQ(PPR_chkfld(words, names, c.expression), 0) << c.expression;
    EXPECT_EQ(words[0], c.refers) << c.expression;
    EXPECT_EQ(words[1], c.count) << c.expression;
  }
}

TEST(Messages, CodeTextsAreShiftJisAndBounded) {
  char buffer[4096];
  ASSERT_GT(Get_PPR_Message(PPR_E_NOTINIT, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "ﾃﾞｰﾀﾁｪｯｸﾗｲﾌﾞﾗﾘが初期化されていません。");
  // An evaluation code has the text of its finding.
  Get_PPR_Message(PPR_EVAL_CODE(PPR_F_SYNTAX), buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "ﾃﾞｰﾀﾁｪｯｸ式の構文に誤りがあります。");
  Get_PPR_Message(PPR_F_SYNTAX, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "ﾃﾞｰﾀﾁｪｯｸ式の構文に誤りがあります。");
  Get_PPR_Message(0x12345678, buffer, sizeof buffer);
  EXPECT_NE(std::string(buffer).find("0x12345678"), std::string::npos);

  // "定義..." starts with two two-byte characters: a cut never splits one.
  char small[6];
  // The 0x7F fill shows that no byte after the NUL is written.
  std::memset(small, 0x7F, sizeof small);
  // A size of 5 allows 4 text bytes: two two-byte characters. A size of 4 allows 3 bytes, but the
  // second character would be split, so only 2 are written. A size of 1 leaves room for the NUL
  // alone, and a size of 0 gives -1.
  EXPECT_EQ(Get_PPR_Message(PPR_F_UNKNOWN_FIELD, small, 5), 4);
  EXPECT_EQ(std::string(small), "定義");
  EXPECT_EQ(small[5], 0x7F);
  EXPECT_EQ(Get_PPR_Message(PPR_F_UNKNOWN_FIELD, small, 4), 2);
  EXPECT_EQ(std::string(small), "定");
  EXPECT_EQ(Get_PPR_Message(PPR_F_UNKNOWN_FIELD, small, 1), 0);
  EXPECT_EQ(small[0], '\0');
  EXPECT_EQ(Get_PPR_Message(PPR_F_UNKNOWN_FIELD, small, 0), -1);
  EXPECT_EQ(Get_PPR_Message(PPR_F_UNKNOWN_FIELD, nullptr, 10), -1);
}

TEST(Messages, FindingTextNamesFieldPlaceAndToken) {
  Form form{{{"金額", "1"}}, 0};
  PPR_CALLBACK table[] = {reinterpret_cast<PPR_CALLBACK>(&describe),
                          reinterpret_cast<PPR_CALLBACK>(&list_names), nullptr};
  void* contexts[] = {&form, &form};
  ASSERT_EQ(PPR_init(table, contexts), 0);
  PPR_CERTINFO info;
  // 金額 is 4 bytes and " > " is 3 more, so 合計 is at offset 7, which the text shows as byte 8. The
  // end of "金額 >" is at offset 6 and is shown as 7.
  ASSERT_EQ(PPR_certify(&info, "金額", "金額 > 合計"), 0);
  char buffer[4096];
  Get_PPRPT_Message(&info, buffer, sizeof buffer);
  EXPECT_STREQ(buffer,
               "ﾌｨｰﾙﾄﾞ「金額」: 定義されていないﾌｨｰﾙﾄﾞ名が指定されています。(8ﾊﾞｲﾄ目「合計」)");
  ASSERT_EQ(PPR_certify(&info, "金額", "金額 >"), 0);
  Get_PPRPT_Message(&info, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "ﾌｨｰﾙﾄﾞ「金額」: ﾃﾞｰﾀﾁｪｯｸ式の構文に誤りがあります。(7ﾊﾞｲﾄ目 式の終わり)");
  ASSERT_EQ(PPR_certify(&info, "金額", "金額 > 1"), 0);
  Get_PPRPT_Message(&info, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "ﾃﾞｰﾀﾁｪｯｸ式に誤りはありません。");
  // The offending byte itself (a control byte, a lead byte without its
  // trail) is shown as '?', so that it cannot pair with the closing bracket.
  ASSERT_EQ(PPR_certify(&info, "金額", "金額 > \x81"), 0);
  Get_PPRPT_Message(&info, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "ﾌｨｰﾙﾄﾞ「金額」: ﾃﾞｰﾀﾁｪｯｸ式に使用できない文字があります。(8ﾊﾞｲﾄ目「?」)");
  ASSERT_EQ(PPR_certify(&info, "金額", "金額 > \x02"), 0);
  Get_PPRPT_Message(&info, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "ﾌｨｰﾙﾄﾞ「金額」: ﾃﾞｰﾀﾁｪｯｸ式に使用できない文字があります。(8ﾊﾞｲﾄ目「?」)");
  PPR_end();

  // A record of garbage with no terminators is read within its areas.
  std::memset(&info, 0x41, sizeof info);
  // The record has no NULs and a huge position. The call still returns a positive length, reading
  // each area only within its size.
  info.position = 0x7FFFFFFF;
  EXPECT_GT(Get_PPRPT_Message(&info, buffer, sizeof buffer), 0);
  EXPECT_EQ(Get_PPRPT_Message(nullptr, buffer, sizeof buffer), -1);
}

TEST(Loading, EntryPointsAreFoundByName) {
  plat::Module module = plat::load_library("PROOFRULE.dll");
  ASSERT_NE(module, nullptr);
  for (const char* name : {"PPR_init", "PPR_eval", "PPR_end", "PPR_certify", "PPR_chkfld",
                           "Get_PPRPT_Message", "Get_PPR_Message"})
    EXPECT_NE(plat::get_proc(module, name), nullptr) << name;
  // Calls through the pointer type declared for callers that load the library by name. B is not
  // the listed A, so words[0] is 1.
  auto chkfld = reinterpret_cast<PFN_PPR_chkfld>(plat::get_proc(module, "PPR_chkfld"));
  int32_t words[2] = {0, 0};
  const char* names[] = {"A", nullptr};
  EXPECT_EQ(chkfld(words, names, "B = 1"), 0);
  EXPECT_EQ(words[0], 1);
  plat::free_library(module);
}

}  // namespace
