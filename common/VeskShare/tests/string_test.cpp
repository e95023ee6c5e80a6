// String: exact area sizes, the shared empty text, self-use and failure.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "common/VeskShare/VeskString.h"

namespace {

// The text of a default String, kept static so it lives for the whole program. Every empty String
// is expected to point at this same text.
const char* shared_empty() {
  static const String e;
  return e;
}

TEST(String, OrdinaryUse) {
  String name("form");
  name += ".def";
  EXPECT_STREQ(name, "form.def");
  EXPECT_EQ(name.GetLength(), 8u);
  // The area size is the length plus one for the terminator: 8 characters take 9 bytes.
  EXPECT_EQ(name.GetAreaSize(), 9u);
  const String path = String("C:\\forms\\") + name;
  EXPECT_STREQ(path, "C:\\forms\\form.def");
  EXPECT_STREQ(name, "form.def");  // the left operand is unchanged
}

TEST(String, EmptyStringsShareOneText) {
  const String a;
  const String b("");
  // A null pointer builds the same shared empty text as "".
  const String c(static_cast<const char*>(nullptr));
  const String d(a);
  const unsigned short none[] = {0};
  const String e(none);
  const String f(static_cast<const unsigned short*>(nullptr));
  const String g = String("") + "";
  for (const String* s : {&a, &b, &c, &d, &e, &f, &g}) {
    EXPECT_EQ(static_cast<const char*>(*s), shared_empty());
    EXPECT_EQ(s->GetAreaSize(), 1u);
    EXPECT_EQ(s->GetLength(), 0u);
  }
}

TEST(String, SizedConstructorOwnsItsArea) {
  // A sized constructor always owns its area, even for size 0, so the pointer differs from the
  // shared text.
  const String zero(0u);
  EXPECT_NE(static_cast<const char*>(zero), shared_empty());
  EXPECT_EQ(zero.GetAreaSize(), 1u);
  EXPECT_EQ(zero.GetLength(), 0u);
  const String ten(10u);
  // String(10u) holds 10 characters plus the terminator, so its area is 11 bytes.
  EXPECT_EQ(ten.GetAreaSize(), 11u);
  EXPECT_STREQ(ten, "");
}

// One step on a String: its state before, the operation, its state after,
// and whether the area was kept.
struct AreaCase {
  const char* what;
  // With a nonzero start_area, the String is built at that size and then given `start`, so the
  // text sits in a roomier area.
  unsigned start_area;  // 0: built from `start` itself
  const char* start;
  enum Op { kAssign, kAppend } op;
  const char* text;
  const char* expect;
  unsigned expect_area;
  bool same_area;
};

void PrintTo(const AreaCase& c, std::ostream* os) { *os << c.what; }

class AreaRules : public ::testing::TestWithParam<AreaCase> {};

TEST_P(AreaRules, FollowsTheSizeRules) {
  const AreaCase& c = GetParam();
  String s = c.start_area == 0 ? String(c.start) : String(c.start_area);
  // Assigning `start` into the sized area keeps the area, because the text is shorter than it.
  if (c.start_area != 0) s = c.start;
  // The pointer is taken before the step, so the test can tell whether the area was kept.
  const char* before = s;
  if (c.op == AreaCase::kAssign) {
    s = c.text;
  } else {
    s += c.text;
  }
  EXPECT_STREQ(s, c.expect);
  EXPECT_EQ(s.GetLength(), std::strlen(c.expect));
  EXPECT_EQ(s.GetAreaSize(), c.expect_area);
  EXPECT_EQ(static_cast<const char*>(s) == before, c.same_area);
}

INSTANTIATE_TEST_SUITE_P(
    String, AreaRules,
    ::testing::Values(
        AreaCase{"shorter text reuses", 0, "abcde", AreaCase::kAssign, "abcd", "abcd", 6, true},
        AreaCase{"exact fit is replaced", 0, "abcde", AreaCase::kAssign, "vwxyz", "vwxyz", 6, false},
        AreaCase{"longer text grows exactly", 0, "ab", AreaCase::kAssign, "abcdef", "abcdef", 7, false},
        AreaCase{"empty into shared gets own area", 0, "", AreaCase::kAssign, "", "", 1, false},
        AreaCase{"append in place", 10, "abc", AreaCase::kAppend, "de", "abcde", 11, true},
        AreaCase{"append fills exactly", 10, "abcdefgh", AreaCase::kAppend, "ij", "abcdefghij", 11, true},
        AreaCase{"append past the area", 0, "abc", AreaCase::kAppend, "de", "abcde", 6, false},
        AreaCase{"append nothing", 0, "abc", AreaCase::kAppend, "", "abc", 4, true},
        AreaCase{"append to empty", 0, "", AreaCase::kAppend, "x", "x", 2, false}),
    [](const ::testing::TestParamInfo<AreaCase>& info) {
      std::string n = info.param.what;
      // Spaces become underscores, because gtest test names must be identifiers.
      for (char& ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

TEST(String, SelfAssignmentAndSelfAppend) {
  String s("abc");
  const String& same = s;
  s = same;
  EXPECT_STREQ(s, "abc");
  s = static_cast<const char*>(s);
  EXPECT_STREQ(s, "abc");
  // "abc" fills its 4-byte area, so appending itself needs a new 7-byte area while the source text
  // is still being read.
  s += s;  // through a new area
  EXPECT_STREQ(s, "abcabc");
  EXPECT_EQ(s.GetAreaSize(), 7u);

  String roomy(10u);
  roomy = "xyz";
  // The 11-byte area already holds 6 characters plus the terminator, so the append writes into the
  // same area that it reads from.
  roomy += roomy;  // in place
  EXPECT_STREQ(roomy, "xyzxyz");
  EXPECT_EQ(roomy.GetAreaSize(), 11u);

  String tail("hello world");
  // The source "world" lies inside the destination's own area and is shorter than it, so the copy
  // moves overlapping bytes.
  tail = static_cast<const char*>(tail) + 6;  // a part of its own text
  EXPECT_STREQ(tail, "world");
}

TEST(String, CopiesAndConcatenationAreExact) {
  const String a("abc");
  const String copy(a);
  EXPECT_NE(static_cast<const char*>(copy), static_cast<const char*>(a));
  // A copy is sized to the source's text, 3 + 1 = 4 bytes, in an area of its own.
  EXPECT_EQ(copy.GetAreaSize(), 4u);
  const String sum = a + String("de");
  EXPECT_STREQ(sum, "abcde");
  EXPECT_EQ(sum.GetAreaSize(), 6u);
  // Checks that unsigned char text works with both + and = the same way as char text.
  const unsigned char more[] = {'!', 0};
  EXPECT_STREQ(a + more, "abc!");
  String assigned;
  assigned = more;
  EXPECT_STREQ(assigned, "!");
}

TEST(String, NullTextsCountAsEmpty) {
  String s("abc");
  s += static_cast<const char*>(nullptr);
  EXPECT_STREQ(s, "abc");
  s = static_cast<const char*>(nullptr);
  EXPECT_STREQ(s, "");
  EXPECT_STREQ(String("x") + static_cast<const char*>(nullptr), "x");
  // StringText maps a null String pointer to null, and an empty String to "" rather than to null.
  EXPECT_EQ(StringText(nullptr), nullptr);
  EXPECT_STREQ(StringText(&s), "");
}

TEST(String, WideTextsBecomeShiftJis) {
  const unsigned short nihon[] = {0x65E5, 0x672C, 'A', 0};  // 日本A
  const String s(nihon);
  // The expected bytes are the two two-byte Shift_JIS characters followed by 'A', so the length is
  // 2 + 2 + 1 = 5.
  EXPECT_STREQ(s, "\x93\xfa\x96\x7b" "A");
  EXPECT_EQ(s.GetLength(), 5u);
  EXPECT_EQ(s.GetAreaSize(), 6u);
  const unsigned short backslash[] = {'a', '\\', 'b', 0};
  // The backslash is kept as the single byte '\\'.
  EXPECT_STREQ(String(backslash), "a\\b");
  // A character code page 932 cannot hold gives the empty String.
  const unsigned short accented[] = {'c', 'a', 'f', 0x00E9, 0};
  const String bad(accented);
  // Conversion failure gives the shared empty text, not an own area.
  EXPECT_EQ(static_cast<const char*>(bad), shared_empty());
}

TEST(String, AllocationFailureThrowsEight) {
  try {
    const String huge(0xFFFFFFFFu);
    FAIL() << "no exception";
  } catch (uint32_t code) {
    EXPECT_EQ(code, 8u);
  }
}

}  // namespace
