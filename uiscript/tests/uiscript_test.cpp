/*
 * Checks the script reader against small script texts, each parsed into a fresh Script. Answers
 * and actions are kept in two separate queues: AnswerBox drains the answers and NextAction drains
 * the actions, each in file order. Bad lines make Parse fail, and the error names the 1-based line
 * number. The tests also cover the default answer for unanswered boxes and the quiet result when
 * the environment variable is unset.
 */
#include "uiscript/uiscript.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

TEST(UiScript, AnswersBoxesInOrderAndRunsActionsInOrder) {
  uiscript::Script s;
  std::string error;
  // The comment line, the CRLF ending and the blank line are all skipped. That leaves two answers
  // (IDYES, IDNO) and three actions: the command, grab with "out.png" (its '\r' stripped), and
  // close.
  ASSERT_TRUE(s.Parse("# a run\nIDYES\n32818\ngrab out.png\r\n\nIDNO\nclose\n", error)) << error;
  const uiscript::BoxButtons yes_no{false, false, true, true};
  EXPECT_EQ(s.AnswerBox("first", yes_no), uiscript::kIdYes);
  EXPECT_EQ(s.AnswerBox("second", yes_no), uiscript::kIdNo);
  // Unanswered: No of a yes/no box.
  EXPECT_EQ(s.AnswerBox("third", yes_no), uiscript::kIdNo);
  auto a = s.NextAction();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->kind, uiscript::Action::Kind::Command);
  EXPECT_EQ(a->command, 32818u);
  a = s.NextAction();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->kind, uiscript::Action::Kind::Grab);
  EXPECT_EQ(a->file, "out.png");
  a = s.NextAction();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->kind, uiscript::Action::Kind::Close);
  EXPECT_FALSE(s.NextAction());
}

TEST(UiScript, UnansweredBoxesTakeCancelThenNoThenOk) {
  struct Case {
    uiscript::BoxButtons b;
    int answer;
  } cases[] = {
      {{true, false, false, false}, uiscript::kIdOk},
      {{false, true, true, true}, uiscript::kIdCancel},
      {{false, false, true, true}, uiscript::kIdNo},
      {{true, true, false, false}, uiscript::kIdCancel},
  };
  // OK alone gives Ok, and any box with Cancel gives Cancel. Yes and No without Cancel gives No.
  for (const Case& c : cases) EXPECT_EQ(uiscript::DefaultAnswer(c.b), c.answer);
}

TEST(UiScript, RefusesLinesItDoesNotKnow) {
  uiscript::Script s;
  std::string error;
  EXPECT_FALSE(s.Parse("IDOK\nclick 3\n", error));
  EXPECT_NE(error.find("line 2"), std::string::npos);
}

TEST(UiScript, InputCommandsCarryTheirTextOrIndex) {
  using Kind = uiscript::Action::Kind;
  struct Case {
    const char* line;
    Kind kind;
    uint32_t index;
    const char* text;
  } cases[] = {
      {"type 5", Kind::Type, 0, "5"},
      {"type \xe6\xbc\xa2 b", Kind::Type, 0, "\xe6\xbc\xa2 b"},  // the inner blank is typed
      {"key Ctrl+Z", Kind::Key, 0, "Ctrl+Z"},
      {"key Return", Kind::Key, 0, "Return"},
      {"ime \xe6\xbc\xa2", Kind::Ime, 0, "\xe6\xbc\xa2"},
      {"candidate 2", Kind::Candidate, 2, ""},
      {"item 4", Kind::Item, 4, ""},
  };
  for (const Case& c : cases) {
    uiscript::Script s;
    std::string error;
    ASSERT_TRUE(s.Parse(c.line, error)) << c.line << ": " << error;
    auto a = s.NextAction();
    ASSERT_TRUE(a) << c.line;
    // Text commands leave the index at 0, and numbered ones leave the text empty.
    EXPECT_EQ(a->kind, c.kind) << c.line;
    EXPECT_EQ(a->command, c.index) << c.line;
    EXPECT_EQ(a->file, c.text) << c.line;
    EXPECT_FALSE(s.NextAction()) << c.line;
  }
  // A command without its argument, or an index that is no whole number.
  for (const char* bad : {"type", "key", "candidate x", "item -1", "item", "candidate 1.5"}) {
    uiscript::Script s;
    std::string error;
    EXPECT_FALSE(s.Parse(bad, error)) << bad;
    EXPECT_NE(error.find("line 1"), std::string::npos) << bad;
  }
}

TEST(UiScript, DragCarriesBothEnds) {
  uiscript::Script s;
  std::string error;
  ASSERT_TRUE(s.Parse("drag 10 20 300 40\n", error)) << error;
  auto a = s.NextAction();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->kind, uiscript::Action::Kind::Drag);
  EXPECT_EQ(std::make_tuple(a->from_x, a->from_y, a->to_x, a->to_y), std::make_tuple(10, 20, 300, 40));
  // Fewer or more than four numbers, a negative one, or a word.
  for (const char* bad : {"drag 1 2 3", "drag 1 2 3 4 5", "drag 1 -2 3 4", "drag a b c d"}) {
    uiscript::Script t;
    EXPECT_FALSE(t.Parse(bad, error)) << bad;
  }
}

TEST(UiScript, UnsetVariableIsInert) {
  unsetenv(uiscript::kScriptVariable);
  std::string error;
  // FromEnvironment clears `error` first, so an empty error with no script means the variable is
  // unset.
  EXPECT_FALSE(uiscript::Script::FromEnvironment(error));
  EXPECT_TRUE(error.empty());
}

}  // namespace
