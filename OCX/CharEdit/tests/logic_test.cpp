// The control logic over real result fields: every keystroke script commits
// exactly the edits a direct use of the field would make, undo gives the
// original back, and Enter, the candidate menu and the display rules act on
// the field's statuses.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OCX/CharEdit/charedit_logic.h"
#include "OCX/CharEdit/fieldtext.h"
#include "OCX/RRLIB/RcgResult.h"

namespace {

using namespace charfix;

// One character of a generated field: its status and candidates.
struct CharSpec {
  const char* status;
  std::vector<std::string> cands;
};

// Builds the text of one page holding a single field F with status field_status. Each character
// gets a 20-unit-wide rectangle, so the first is 100..119 and the second 120..139. Its candidates
// follow in brackets, each trailed by a number rising by 5 from 10.
std::string result_text(const std::vector<CharSpec>& chars, const char* field_status) {
  std::string t = "<DOCUMENT TYPE=OPALITH-PAGE SPEC=02.10>\n<CLASS LABEL=\"L\" SID=\"0001\">\n";
  t += "<FIELD NAME=\"F\" SEQ=1 TYPE=RECOG STATUS=";
  t += field_status;
  t += " L=100 R=900 U=10 D=50>\n<POST CHK=\"\" MUKO=TRUE></POST>\n";
  int x = 100;
  for (const CharSpec& c : chars) {
    t += "<CHAR L=" + std::to_string(x) + " R=" + std::to_string(x + 19) + " U=10 D=50 STATUS=" + c.status +
         " CODE=S_JIS>";
    int diff = 10;
    for (const std::string& cand : c.cands) {
      t += " [" + cand + "]" + std::to_string(diff);
      diff += 5;
    }
    t += "</CHAR>\n";
    // Without the wrap, the 4000th character of the full-field test would start at 100 + 20 * 3999
    // = 80080.
    x = x >= 20000 ? 100 : x + 20;  // rectangles stay in 16 bits
  }
  t += "</FIELD>\n";
  return t;
}

// The default field: 山 (OK), 田 (REJECT), 花 (OK).
std::vector<CharSpec> three_chars() {
  // The first candidate of each character is the one the field shows, which is why the default
  // text reads 山田花.
  return {{"OK", {"山", "出"}}, {"REJECT", {"田", "由", "甲"}}, {"OK", {"花", "化"}}};
}

// Parses the text, which must give 0, and keeps the first page's first field. field points into
// result, so it is valid only while this object lives.
struct Result {
  explicit Result(const std::string& text) {
    short line, column;
    EXPECT_EQ(result.Analyze(text.c_str(), &line, &column), 0);
    field = result.m_pages.GetAt(0)->m_fields.GetAt(0);
  }
  std::string text() const {
    String s;
    field->GetText(&s);
    return std::string(s);
  }
  // Serialises the whole result, so comparing two written() strings also compares statuses and
  // candidates, not only the text.
  std::string written() {
    String s;
    EXPECT_EQ(result.WriteString(&s), 0);
    return std::string(s);
  }
  CRcgResult result;
  CRRField* field = nullptr;
};

// Records each host call so tests can check what the control asked for and in what order.
struct FakeHost : CharEditHost {
  CRRField* field = nullptr;
  // EditAllowed returns this value, so setting it to false makes the control refuse edits.
  bool locked = true;
  bool candidate = true;
  bool focus = true;
  std::string clipboard;
  std::vector<std::string> events;  // "KeyDown 65", "KeyPress 97", "Change"
  int next_field = 0;
  int last_focus_cleared = 0;
  // Each cursor call stores the character rectangle with true, or the field rectangle with false
  // when no character was given.
  std::vector<std::pair<RECT, bool>> cursors;
  // Lets a test rewrite the key code before it is recorded, as an event sink changing the key
  // would.
  std::function<void(short&)> on_keypress;

  CRRField* Field() override { return field; }
  bool EditHasFocus() override { return focus; }
  bool EditAllowed() override { return locked; }
  bool CandidateOn() override { return candidate; }
  void ClearLastFocus() override { ++last_focus_cleared; }
  void FireKeyDown(short key, short shift) override {
    events.push_back("KeyDown " + std::to_string(key) + " " + std::to_string(shift));
  }
  void FireKeyPress(short& key) override {
    if (on_keypress) on_keypress(key);
    events.push_back("KeyPress " + std::to_string(key));
  }
  void FireChange() override { events.push_back("Change"); }
  void SelectNextField() override { ++next_field; }
  void SetImageCursor(const RECT& f, const RECT* ch) override {
    cursors.push_back({ch != nullptr ? *ch : f, ch != nullptr});
  }
  std::string ClipboardText() override { return clipboard; }
  void SetClipboardText(const std::string& t) override { clipboard = t; }
  void Redraw() override {}
  // Counts Change events, so a test can compare them with the number of field edits it expects.
  int changes() const {
    int n = 0;
    for (const std::string& e : events) n += e == "Change";
    return n;
  }
};

// A control over the first copy of a result; a twin copy takes the edits
// directly.
struct Rig {
  // Both copies parse the same text, so they start equal. logic is declared last, so host and
  // edited are already built when it takes &host. Reload runs only after host.field is set.
  explicit Rig(const std::string& text) : edited(text), twin(text), logic(&host) {
    host.field = edited.field;
    logic.Reload();
  }
  // Turns a character index into a byte offset through CFieldText, because each two-byte character
  // takes two bytes in the edit text; index 1 in 山田花 is offset 2.
  void caret(int index) {
    const CFieldText ft(logic.Edit().Text());
    logic.Edit().SetSel(ft.GetOffset(index), ft.GetOffset(index));
  }
  Result edited;
  Result twin;
  FakeHost host;
  CharEditLogic logic;
};

// Sends the upper-case key code with the key-down, as a keyboard would ('a' 97 becomes 65), and
// then the character itself.
void type(CharEditLogic& l, char c) {
  l.KeyDown(c >= 'a' && c <= 'z' ? c - 32 : c, 0);
  l.Char(static_cast<unsigned char>(c));
}
// Backspace arrives both as VK_BACK and as character 8.
void backspace(CharEditLogic& l) {
  l.KeyDown(VK_BACK, 0);
  l.Char(8);
}
// Delete arrives only as a key-down, with no character after it.
void del(CharEditLogic& l) { l.KeyDown(VK_DELETE, 0); }
// Ctrl+Z is 'Z' with shift state 2, followed by control character 26.
void undo(CharEditLogic& l) {
  l.KeyDown('Z', 2);
  l.Char(26);
}

// One direct ChangeString call on the twin: replace length characters at position with text.
struct Edit {
  int position;
  int length;
  const char* text;  // null deletes
};

struct Script {
  const char* name;
  // The value overwrite_mode() is given before the script runs: 1 overwrites, 0 inserts.
  int overwrite;
  int caret;  // character index before the script
  std::function<void(Rig&)> run;
  std::vector<Edit> edits;
  const char* shown;  // the edit text afterwards
};

// overwrite_mode() is shared by every control and every test, so it is set back to 1 after each
// test.
class OverwriteMode : public ::testing::Test {
 protected:
  void TearDown() override { overwrite_mode() = 1; }
};

TEST_F(OverwriteMode, KeystrokeScriptsCommitExactlyTheFieldsEdits) {
  const std::vector<Script> scripts = {
      {"A over a character", 1, 1, [](Rig& r) { type(r.logic, 'A'); }, {{1, 1, "Ａ"}}, "山Ａ花"},
      {"A at the end in overwrite mode", 1, 3, [](Rig& r) { type(r.logic, 'A'); }, {{3, 0, "Ａ"}}, "山田花Ａ"},
      {"A inserted", 0, 1, [](Rig& r) { type(r.logic, 'A'); }, {{1, 0, "Ａ"}}, "山Ａ田花"},
      {"backspace after a kanji", 1, 2, [](Rig& r) { backspace(r.logic); }, {{1, 1, nullptr}}, "山花"},
      {"delete before a kanji", 1, 1, [](Rig& r) { del(r.logic); }, {{1, 1, nullptr}}, "山花"},
      {"three selected replaced by one", 1, 0,
       [](Rig& r) {
         // Byte offsets 0..6 cover all three two-byte characters, hence the single edit {0, 3}.
         r.logic.Edit().SetSel(0, 6);
         type(r.logic, 'A');
       },
       {{0, 3, "Ａ"}},
       "Ａ"},
      {"a paste of one-byte characters", 0, 1,
       [](Rig& r) {
         // The twin's edit passes "ab" to ChangeString, yet the edit box is expected to show ａｂ.
         r.host.clipboard = "ab";
         // Ctrl+V is 'V' with shift state 2, followed by character 22.
         r.logic.KeyDown('V', 2);
         r.logic.Char(22);
       },
       {{1, 0, "ab"}},
       "山ａｂ田花"},
      {"an input-method character", 0, 0, [](Rig& r) { r.logic.ImeChar(0x8ABF); }, {{0, 0, "漢"}}, "漢山田花"},
      {"an input-method character over one", 1, 0, [](Rig& r) { r.logic.ImeChar(0x8ABF); }, {{0, 1, "漢"}},
       "漢田花"},
      {"two typed, one deleted", 0, 3,
       [](Rig& r) {
         // Three Change events are expected: the backspace is its own edit {4, 1} removing ｙ,
         // rather than taking back the typed character.
         type(r.logic, 'x');
         type(r.logic, 'y');
         backspace(r.logic);
       },
       {{3, 0, "ｘ"}, {4, 0, "ｙ"}, {4, 1, nullptr}},
       "山田花ｘ"},
      {"ctrl+z with nothing to undo", 1, 1, [](Rig& r) { undo(r.logic); }, {}, "山田花"},
      {"a byte without a full-width form is put back", 0, 1, [](Rig& r) { r.logic.Char(0x80); }, {}, "山田花"},
  };
  for (const Script& s : scripts) {
    SCOPED_TRACE(s.name);
    // The mode is set before the Rig is built, so the script runs under it from the first key.
    overwrite_mode() = s.overwrite;
    Rig rig(result_text(three_chars(), "REJECT"));
    const std::string original = rig.edited.text();
    rig.caret(s.caret);
    s.run(rig);
    // Replaying the script's expected edits on the twin gives the reference result.
    for (const Edit& e : s.edits) ASSERT_EQ(rig.twin.field->ChangeString(e.position, e.length, e.text), 0);
    EXPECT_EQ(rig.edited.written(), rig.twin.written());
    EXPECT_EQ(rig.logic.Edit().Text(), s.shown);
    EXPECT_EQ(rig.logic.Edit().Text(), rig.edited.text());
    // There is exactly one Change per committed edit, so the scripts that commit nothing must fire
    // none.
    EXPECT_EQ(rig.host.changes(), static_cast<int>(s.edits.size()));
    // The undo ring holds the same edits: undoing both step by step keeps
    // them equal, and the control's Ctrl+Z gives the original back.
    while (rig.edited.field->CanIUndo()) {
      ASSERT_TRUE(rig.twin.field->CanIUndo());
      undo(rig.logic);
      int p, l;
      rig.twin.field->Undo(&p, &l);
      EXPECT_EQ(rig.edited.written(), rig.twin.written());
      EXPECT_EQ(rig.logic.Edit().Text(), rig.edited.text());
    }
    EXPECT_FALSE(rig.twin.field->CanIUndo());
    EXPECT_EQ(rig.edited.text(), original);
  }
}

// A change that reaches the edit box without a key-down of its own (a paste
// as a menu or the input method delivers it) after the caret moved by other
// means is committed at the caret, not where the last key went down.
TEST_F(OverwriteMode, AChangeAfterTheCaretMovedWithoutAKeyIsCommittedWhereItWasMade) {
  struct Case {
    const char* name;
    std::function<void(Rig&)> move;           // the control, from the caret at 0
    std::function<void(Result&)> twin_move;   // the same, directly on the twin
    int at;                                   // where the paste lands
    const char* shown;
  };
  // Click(4) is a byte offset, so it lands at character 2 (山田 is four bytes). From 0, Enter stops
  // at the rejected 田, which is index 1.
  const std::vector<Case> cases = {
      {"a click", [](Rig& r) { r.logic.Click(4, false); }, [](Result&) {}, 2, "山田あ花"},
      {"a candidate",
       [](Rig& r) {
         r.caret(1);
         ASSERT_FALSE(r.logic.CandidateMenu().empty());
         r.logic.ApplyCandidate(2);
       },
       [](Result& t) { ASSERT_EQ(t.field->ChangeCandidate(1, 2), 0); }, 2, "山甲あ花"},
      {"undo",
       [](Rig& r) {
         r.caret(1);
         del(r.logic);
         r.logic.Char(26);
       },
       [](Result& t) {
         int p, l;
         ASSERT_EQ(t.field->ChangeString(1, 1, nullptr), 0);
         t.field->Undo(&p, &l);
       },
       1, "山あ田花"},
      {"Enter to the next rejected character", [](Rig& r) { r.logic.Char(13); }, [](Result&) {}, 1, "山あ田花"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Insert mode makes the paste add a character, so its position shows where it was committed.
    overwrite_mode() = 0;
    Rig rig(result_text(three_chars(), "REJECT"));
    // The caret starts at 0, so a paste committed at the last key position would differ from one
    // committed at the caret.
    rig.caret(0);
    c.move(rig);
    c.twin_move(rig.twin);
    rig.host.clipboard = "あ";
    // Character 22 without a key-down of its own stands for the paste that arrives by other means.
    rig.logic.Char(22);
    ASSERT_EQ(rig.twin.field->ChangeString(c.at, 0, "あ"), 0);
    EXPECT_EQ(rig.logic.Edit().Text(), c.shown);
    EXPECT_EQ(rig.logic.Edit().Text(), rig.edited.text());
    EXPECT_EQ(rig.edited.written(), rig.twin.written());
  }
}

// The two Rigs share overwrite_mode(), so Insert on a also makes b's 'A' insert. CaretWidth(8) is
// 2 in insert mode or over a selection, and 16 in overwrite mode before a two-byte character.
TEST_F(OverwriteMode, InsertTogglesTheSharedMode) {
  Rig a(result_text(three_chars(), "OK"));
  Rig b(result_text(three_chars(), "OK"));
  a.logic.KeyDown(VK_INSERT, 0);
  EXPECT_EQ(overwrite_mode(), 0);
  b.caret(0);
  type(b.logic, 'A');
  EXPECT_EQ(b.edited.text(), "Ａ山田花");
  EXPECT_EQ(b.logic.CaretWidth(8), 2);
  b.logic.KeyDown(VK_INSERT, 0);
  b.caret(0);
  EXPECT_EQ(b.logic.CaretWidth(8), 16);  // before a two-byte character
  b.logic.Edit().SetSel(0, 2);
  EXPECT_EQ(b.logic.CaretWidth(8), 2);  // a selection
}

// The sink turns 'a' into 'b' before the control uses it. The events show key code 65, the changed
// key 98, then one Change.
TEST_F(OverwriteMode, EventsArriveInOrderAndASinkChangesTheCharacter) {
  Rig rig(result_text(three_chars(), "OK"));
  rig.caret(3);
  rig.host.on_keypress = [](short& k) {
    if (k == 'a') k = 'b';
  };
  type(rig.logic, 'a');
  EXPECT_EQ(rig.edited.text(), "山田花ｂ");
  const std::vector<std::string> expected = {"KeyDown 65 0", "KeyPress 98", "Change"};
  EXPECT_EQ(rig.host.events, expected);
}

// Every input path is refused on a locked field, including Enter, which must not move on to the
// next field.
TEST_F(OverwriteMode, ALockedFieldTakesNothing) {
  Rig rig(result_text(three_chars(), "REJECT"));
  rig.host.locked = false;
  rig.logic.Edit().SetReadOnly(true);
  const std::string before = rig.edited.written();
  rig.caret(1);
  type(rig.logic, 'A');
  backspace(rig.logic);
  del(rig.logic);
  rig.logic.ImeChar(0x8ABF);
  rig.logic.Char(13);
  EXPECT_EQ(rig.edited.written(), before);
  EXPECT_EQ(rig.host.next_field, 0);
  EXPECT_TRUE(rig.logic.CandidateMenu().empty());
}

// 4000 two-byte characters fill the field, so byte offset 8000 is its end. The refused character
// leaves no undo step and no Change, and the edit box is put back to the field's text.
TEST_F(OverwriteMode, AFieldFullUpRefusesTheNextCharacterAndShowsItsText) {
  std::vector<CharSpec> chars(4000, CharSpec{"OK", {"あ"}});
  Rig rig(result_text(chars, "OK"));
  overwrite_mode() = 0;
  rig.logic.Edit().SetSel(8000, 8000);
  type(rig.logic, 'A');
  EXPECT_EQ(rig.edited.field->GetCount(), 4000);
  EXPECT_FALSE(rig.edited.field->CanIUndo());
  EXPECT_EQ(rig.logic.Edit().Text(), rig.edited.text());
  EXPECT_EQ(rig.host.changes(), 0);
  // Deleting one makes room again.
  backspace(rig.logic);
  type(rig.logic, 'A');
  EXPECT_EQ(rig.edited.field->GetCount(), 4000);
  EXPECT_EQ(rig.logic.Edit().Text().substr(7998), "Ａ");
}

// The rejected characters are at 0, 2 and 4. Enter from 0 goes on to 2 rather than staying put,
// and each stop sets the image cursor to that character's rectangle, whose left edge is 100 + 20 *
// index.
TEST_F(OverwriteMode, EnterWalksRejectedCharactersThenHandsOn) {
  std::vector<CharSpec> chars = {{"REJECT", {"一"}}, {"OK", {"二"}}, {"REJECT", {"三"}},
                                 {"OK", {"四"}},     {"REJECT", {"五"}}, {"OK", {"六"}}};
  Rig rig(result_text(chars, "REJECT"));
  rig.caret(0);
  const int stops[] = {2, 4};
  for (int stop : stops) {
    rig.logic.KeyDown(VK_RETURN, 0);
    rig.logic.Char(13);
    EXPECT_EQ(rig.logic.Edit().Caret(), stop * 2);
    EXPECT_EQ(rig.host.next_field, 0);
    ASSERT_FALSE(rig.host.cursors.empty());
    EXPECT_EQ(rig.host.cursors.back().first.left, 100 + 20 * stop);
  }
  // Three Enters in all clear the last focus three times. The third finds nothing rejected after
  // index 4 and calls SelectNextField.
  rig.logic.Char(13);  // no rejected character after the fifth
  EXPECT_EQ(rig.host.next_field, 1);
  EXPECT_EQ(rig.host.last_focus_cleared, 3);

  // With the field's status OK, Enter goes straight to the next field and the caret stays at 0,
  // even though some characters are REJECT.
  Rig clean(result_text(chars, "OK"));  // neither REJECT nor LOGERR
  clean.caret(0);
  clean.logic.Char(13);
  EXPECT_EQ(clean.host.next_field, 1);
  EXPECT_EQ(clean.logic.Edit().Caret(), 0);
}

// Twelve candidates give a menu of ten, and menu[3] is the fourth candidate. Applying it matches
// ChangeCandidate(0, 3), moves the caret past the character to offset 2 and fires one Change.
TEST_F(OverwriteMode, CandidateMenuContentAndApply) {
  std::vector<std::string> twelve = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十", "百", "千"};
  std::vector<CharSpec> chars = {{"REJECT", twelve}, {"OK", {"\x81\x40"}}, {"OK", {"山", "出"}}};
  Rig rig(result_text(chars, "REJECT"));
  rig.caret(0);
  const std::vector<unsigned> menu = rig.logic.CandidateMenu();
  ASSERT_EQ(menu.size(), 10u);
  EXPECT_EQ(menu[3], CFieldText::CodeOf("四"));
  rig.logic.ApplyCandidate(3);
  ASSERT_EQ(rig.twin.field->ChangeCandidate(0, 3), 0);
  EXPECT_EQ(rig.edited.written(), rig.twin.written());
  EXPECT_EQ(rig.logic.Edit().Text().substr(0, 2), "四");
  EXPECT_EQ(rig.logic.Edit().Caret(), 2);
  EXPECT_EQ(rig.host.changes(), 1);

  struct Case {
    const char* name;
    int index;
    bool locked, candidate;
  };
  const Case none[] = {
      {"only the full-width space", 1, true, true},
      {"at the end", 3, true, true},
      {"locked", 2, false, true},
      {"candidates off", 2, true, false},
  };
  // The same rig is reused, and each case sets both flags, so no case inherits the previous one's.
  for (const Case& c : none) {
    rig.host.locked = c.locked;
    rig.host.candidate = c.candidate;
    rig.caret(c.index);
    EXPECT_TRUE(rig.logic.CandidateMenu().empty()) << c.name;
  }
}

// The selection 4..6 covers the third character, so only the rejected character at offset 0 is
// reported. Putting status 0 on the field empties the list, so the field's status governs it.
TEST_F(OverwriteMode, RejectedCharactersOutsideTheSelectionAreDrawnInTheirColour) {
  std::vector<CharSpec> chars = {{"REJECT", {"一"}}, {"OK", {"二"}}, {"REJECT", {"三"}}};
  Rig rig(result_text(chars, "REJECT"));
  rig.logic.Edit().SetSel(4, 6);
  std::vector<CharEditLogic::Rejected> drawn = rig.logic.RejectedToDraw();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].offset, 0);
  EXPECT_EQ(drawn[0].code, CFieldText::CodeOf("一"));
  EXPECT_FALSE(rig.logic.LogicalError());
  rig.edited.field->PutStatus(kLogErr);
  EXPECT_TRUE(rig.logic.LogicalError());
  rig.edited.field->PutStatus(0);
  EXPECT_TRUE(rig.logic.RejectedToDraw().empty());
}

}  // namespace
