// The edit box: whole-character editing, selection, read-only, change
// reports and caret positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "OCX/CharEdit/editmodel.h"

namespace {

using charfix::EditModel;
using Key = EditModel::Key;

// Watched records the text after each reported change, so a test counts the changes by the
// vector's size and can see what each one left behind.
struct Watched {
  Watched() {
    edit.SetChangeHook([this] { changes.push_back(edit.Text()); });
  }
  EditModel edit;
  std::vector<std::string> changes;
};

// Selections and expected results are byte offsets into "山A田", where each kanji takes two bytes
// and the A takes one.
TEST(EditModel, KeysMoveAndDeleteWholeCharacters) {
  struct Case {
    const char* name;
    int anchor, caret;
    Key key;
    bool shift;
    const char* text;  // after the key
    int s, e;          // selection after the key
    bool changed;
  };
  // Over "山A田": boundaries 0, 2, 3, 5.
  const Case cases[] = {
      {"left over a kanji", 2, 2, Key::Left, false, "山A田", 0, 0, false},
      {"right over a kanji", 3, 3, Key::Right, false, "山A田", 5, 5, false},
      {"shift right extends", 0, 0, Key::Right, true, "山A田", 0, 2, false},
      {"left collapses a selection", 2, 5, Key::Left, false, "山A田", 2, 2, false},
      {"end", 0, 0, Key::End, false, "山A田", 5, 5, false},
      {"home", 5, 5, Key::Home, false, "山A田", 0, 0, false},
      {"backspace after a kanji", 2, 2, Key::Backspace, false, "A田", 0, 0, true},
      {"delete before a kanji", 3, 3, Key::Delete, false, "山A", 3, 3, true},
      {"delete a selection", 0, 3, Key::Delete, false, "田", 0, 0, true},
      {"backspace at the start", 0, 0, Key::Backspace, false, "山A田", 0, 0, false},
      {"delete at the end", 5, 5, Key::Delete, false, "山A田", 5, 5, false},
  };
  // Each case uses a fresh Watched, so change counts never carry over from one case to the next.
  for (const Case& c : cases) {
    Watched w;
    w.edit.SetText("山A田");
    w.edit.SetSel(c.anchor, c.caret);
    w.edit.KeyDown(c.key, c.shift);
    int s, e;
    w.edit.GetSel(&s, &e);
    EXPECT_EQ(w.edit.Text(), c.text) << c.name;
    EXPECT_EQ(s, c.s) << c.name;
    EXPECT_EQ(e, c.e) << c.name;
    EXPECT_EQ(w.changes.size(), c.changed ? 1u : 0u) << c.name;
    // For "delete a selection", anchor 0 and caret 3 must be reported as 0..3 even though the
    // caret ends at 0.
    if (c.changed) {
      // The change reports the selection it was made over, not the range
      // it removed.
      w.edit.SelBeforeChange(&s, &e);
      EXPECT_EQ(s, std::min(c.anchor, c.caret)) << c.name;
      EXPECT_EQ(e, std::max(c.anchor, c.caret)) << c.name;
    }
  }
}

TEST(EditModel, SetSelSnapsAndSetTextIsNotReported) {
  Watched w;
  w.edit.SetText("山田");
  EXPECT_TRUE(w.changes.empty());
  // Both ends fall back to the start of the character they land in. Byte 1 goes to 0 and byte 3
  // goes to 2.
  w.edit.SetSel(1, 3);  // inside both characters
  EXPECT_EQ(w.edit.Anchor(), 0);
  EXPECT_EQ(w.edit.Caret(), 2);
  // A caret of -1 selects to the end of the text, which is byte 4.
  w.edit.SetSel(0, -1);
  EXPECT_EQ(w.edit.Caret(), 4);
  w.edit.SetSel(-1, 0);  // drops the selection, caret stays
  EXPECT_EQ(w.edit.Anchor(), 4);
  // The full-width Ｘ takes two bytes, so the caret moves from 4 to 6. This edit is reported, while
  // SetText was not.
  w.edit.ReplaceSel("Ｘ");
  EXPECT_EQ(w.edit.Text(), "山田Ｘ");
  EXPECT_EQ(w.edit.Caret(), 6);
  ASSERT_EQ(w.changes.size(), 1u);
}

// Read-only turns away keys, typed bytes, paste and cut, and none of them is reported. ReplaceSel
// still edits the text and reports the change.
TEST(EditModel, ReadOnlyRefusesInputButNotTheProgram) {
  Watched w;
  w.edit.SetText("山");
  w.edit.SetReadOnly(true);
  w.edit.SetSel(2, 2);
  EXPECT_FALSE(w.edit.KeyDown(Key::Backspace, false));
  EXPECT_FALSE(w.edit.TypeByte('a'));
  EXPECT_FALSE(w.edit.Paste("x"));
  EXPECT_FALSE(w.edit.Cut());
  EXPECT_TRUE(w.changes.empty());
  w.edit.ReplaceSel("田");
  EXPECT_EQ(w.edit.Text(), "山田");
  EXPECT_EQ(w.changes.size(), 1u);
}

TEST(EditModel, CaretPositionsFollowTheMetrics) {
  EditModel edit;
  edit.SetText("山A田");
  charfix::EditMetrics m;
  // Each byte is 7 pixels wide, so the five bytes are 35 wide and byte 3 sits at 21.
  m.width = [](std::string_view t) { return static_cast<int>(t.size()) * 7; };
  m.left = 3;
  m.area_width = 100;
  EXPECT_EQ(edit.PosFromChar(0, m), 3);
  EXPECT_EQ(edit.PosFromChar(3, m), 3 + 21);
  // An index past the end maps to the end of the text, at 3 + 35.
  EXPECT_EQ(edit.PosFromChar(99, m), 3 + 35);
  m.alignment = 1;
  // Right alignment starts the text at left + area_width - 35, which is 68.
  EXPECT_EQ(edit.PosFromChar(0, m), 3 + 100 - 35);
  m.alignment = 2;
  // Centring leaves (100 - 35) / 2 = 32 pixels before the text, and byte 5 lies 35 further on.
  EXPECT_EQ(edit.PosFromChar(5, m), 3 + (100 - 35) / 2 + 35);
  m.alignment = 0;
  // Boundaries 2 and 3 sit 14 and 21 pixels in. An x of 15 gives 2 and an x of 20 gives 3. Points
  // left of the text give 0.
  EXPECT_EQ(edit.CharFromPos(3 + 15, m), 2);
  EXPECT_EQ(edit.CharFromPos(3 + 20, m), 3);
  EXPECT_EQ(edit.CharFromPos(-50, m), 0);
}

}  // namespace
