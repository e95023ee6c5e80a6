// Memory shortage on purpose: this program replaces the global operators new
// and delete so that the n-th allocation without exceptions (how the library
// makes elements, edit records and saved characters) fails. The parser then
// answers -7 where it stopped, and an edit is refused whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "OCX/RRLIB/RcgResult.h"
#include "OCX/RRLIB/tests/rr_test_util.h"

namespace {
int g_fail_at = 0;  // 0: never; n: the n-th nothrow allocation from now fails
int g_seen = 0;

void arm(int n) {
  g_fail_at = n;
  g_seen = 0;
}
}  // namespace

void* operator new(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (g_fail_at != 0 && ++g_seen == g_fail_at) return nullptr;
  return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

TEST(MemoryShortage, ParserAnswersMinus7WhereAnElementCouldNotBeMade) {
  const std::string text = rrtest::fixture("data/sample.txt");
  // The sample makes 1 page, 2 fields and 4 characters: 7 elements.
  const struct {
    int fail_at;
    short line;
    short column;
  } cases[] = {
      {1, 2, 7},  // the page opened by CLASS: reading stops behind the tag name
      {2, 3, 7},  // the first FIELD
      {3, 4, 6},  // its first CHAR
      {7, 9, 6},  // the last CHAR
  };
  for (const auto& c : cases) {
    CRcgResult result;
    short line = 0, column = 0;
    arm(c.fail_at);
    const long code = result.Analyze(text.c_str(), &line, &column);
    arm(0);
    EXPECT_EQ(code, -7) << c.fail_at;
    EXPECT_EQ(line, c.line) << c.fail_at;
    EXPECT_EQ(column, c.column) << c.fail_at;
  }
  CRcgResult result;
  short line = 0, column = 0;
  arm(8);
  EXPECT_EQ(result.Analyze(text.c_str(), &line, &column), 0);
  arm(0);
}

// Whatever allocation fails, ChangeString answers -2 and leaves the field
// and its undo ring exactly as they were.
TEST(MemoryShortage, FailedChangeStringChangesNothing) {
  const struct {
    int position, length;
    const char* text;
  } edits[] = {{1, 2, "XYZW"}, {0, 3, "Q"}, {1, 2, nullptr}, {3, 0, "ab"}, {2, 0, "abc"}};
  for (const auto& e : edits) {
    CRcgResult result;
    short line, column;
    const std::string text = rrtest::recog_text(
        {"CODE=S_JIS>[\x82\x60]1[\x82\x61]2", "STATUS=REJECT CODE=S_JIS>[\x82\x61]1",
         "CODE=S_JIS>[\x82\x62]1"},
        "REJECT");
    ASSERT_EQ(result.Analyze(text.c_str(), &line, &column), 0);
    CRRField* field = result.m_pages.GetAt(0)->m_fields.GetAt(0);
    ASSERT_EQ(field->ChangeCandidate(0, 1), 0);  // one edit in the ring already
    const std::string before = rrtest::field_state(*field);
    int failures = 0;
    for (int n = 1;; ++n) {
      arm(n);
      const long r = field->ChangeString(e.position, e.length, e.text);
      arm(0);
      if (r == 0) break;
      ++failures;
      ASSERT_EQ(r, -2) << n;
      ASSERT_EQ(rrtest::field_state(*field), before) << n;
      int p, l;
      field->Undo(&p, &l);  // undoes the older edit, not a half-made one
      EXPECT_EQ(p, 0);
      EXPECT_EQ(l, 1);
      ASSERT_EQ(field->ChangeCandidate(0, 1), 0);
      ASSERT_EQ(rrtest::field_state(*field), before);
    }
    EXPECT_GT(failures, 0);
    int p, l;
    field->Undo(&p, &l);  // the edit that went through is undone whole
    EXPECT_EQ(rrtest::field_state(*field), before);
  }
}

}  // namespace

namespace {

// A packed record that cannot be appended makes WriteStream answer -1
// instead of handing back a buffer that silently lacks it.
TEST(MemoryShortage, PackedWriterReportsAFailedAppend) {
  CRcgResult result;
  short line = 0, column = 0;
  const std::string text = rrtest::fixture("data/sample.txt");
  ASSERT_EQ(result.Analyze(text.c_str(), &line, &column), 0);
  Bstring whole;
  ASSERT_EQ(result.WriteStream(&whole), 0);
  int failures = 0;
  for (int n = 1;; ++n) {
    Bstring out;
    arm(n);
    const long r = result.WriteStream(&out);
    arm(0);
    if (r == 0) {
      EXPECT_EQ(out.GetLength(), whole.GetLength());
      break;
    }
    ++failures;
    EXPECT_EQ(r, -1) << n;
  }
  EXPECT_GT(failures, 0);
}

}  // namespace
