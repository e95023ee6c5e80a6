// Field editing with undo: ChangeString, ChangeCandidate, Undo and the ring
// of the 20 newest edits; candidate order of a character.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "OCX/RRLIB/RcgResult.h"
#include "OCX/RRLIB/tests/rr_test_util.h"

namespace {

using rrtest::field_state;

// A parsed result with one RECOG field of five characters A..E, each with
// two or three candidates; the first character has categories and a text,
// the second is REJECT (and so is the field, unless a test says otherwise).
struct FieldFixture {
  explicit FieldFixture(const char* status = "REJECT") {
    const std::string text = rrtest::recog_text(
        {"STATUS=OK CAT=NUM:ALP[xy] CODE=S_JIS>[\x82\x60]10[\x82\x61]20[\x82\x62]30",
         "STATUS=REJECT CODE=S_JIS>[\x82\x61]11[\x82\x62]21",
         "STATUS=OK CODE=S_JIS>[\x82\x62]12[\x82\x63]22",
         "STATUS=OK CODE=S_JIS>[\x82\x63]13[\x82\x64]23",
         "STATUS=OK CODE=S_JIS>[\x82\x64]14[\x82\x60]24"},
        status);
    short line, column;
    EXPECT_EQ(result.Analyze(text.c_str(), &line, &column), 0);
    field = result.m_pages.GetAt(0)->m_fields.GetAt(0);
  }
  std::string text() const {
    String s;
    field->GetText(&s);
    return std::string(s);
  }
  CRcgResult result;
  CRRField* field = nullptr;
};

TEST(Edit, OrdinaryEditAndUndo) {
  FieldFixture fx;
  const std::string before = field_state(*fx.field);
  EXPECT_EQ(fx.text(), "ＡＢＣＤＥ");
  EXPECT_EQ(fx.field->ChangeString(1, 2, "X"), 0);  // replace two by one
  EXPECT_EQ(fx.text(), "ＡＸＤＥ");
  EXPECT_EQ(fx.field->GetCount(), 4);
  const CRRChar* changed = fx.field->GetChars()->GetAt(1);
  EXPECT_EQ(changed->GetCandAt(0), 0x8277);  // Ｘ in front of the old candidates
  EXPECT_EQ(changed->GetCandAt(1), 0x8261);
  EXPECT_EQ(changed->GetStatus(), 0);
  int position = -1, length = -1;
  fx.field->Undo(&position, &length);
  EXPECT_EQ(position, 1);
  EXPECT_EQ(length, 2);
  EXPECT_EQ(field_state(*fx.field), before);
  EXPECT_EQ(fx.field->CanIUndo(), 0);
}

TEST(Edit, ChangeStringCases) {
  {  // appending takes the first character's categories
    FieldFixture fx;
    EXPECT_EQ(fx.field->ChangeString(5, 0, "ab"), 0);
    EXPECT_EQ(fx.field->GetCount(), 7);
    const CRRChar* added = fx.field->GetChars()->GetAt(6);
    EXPECT_EQ(added->GetCandCount(), 1);
    EXPECT_EQ(added->GetCandAt(0), 0x8282);
    EXPECT_EQ(added->GetDiffAt(0), 0);
    EXPECT_EQ(added->GetStatus(), 0);
    EXPECT_EQ(added->GetCatFlag(), 0xCu);
    EXPECT_STREQ(*added->GetCatStr(), "xy");
    int p, l;
    fx.field->Undo(&p, &l);
    EXPECT_EQ(p, 5);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(fx.field->GetCount(), 5);
    EXPECT_EQ(fx.field->GetChars()->GetTail(), 4);
  }
  {  // a delete puts the same object back
    FieldFixture fx;
    CRRChar* third = fx.field->GetChars()->GetAt(2);
    EXPECT_EQ(fx.field->ChangeString(2, 1, nullptr), 0);
    EXPECT_EQ(fx.text(), "ＡＢＤＥ");
    int p, l;
    fx.field->Undo(&p, &l);
    EXPECT_EQ(fx.field->GetChars()->GetAt(2), third);
    EXPECT_EQ(l, 1);
  }
  {  // one-byte characters become full-width; a two-byte text stays
    FieldFixture fx;
    EXPECT_EQ(fx.field->ChangeString(0, 2, "A1"), 0);
    EXPECT_EQ(fx.field->GetChars()->GetAt(0)->GetCandAt(0), 0x8260);
    EXPECT_EQ(fx.field->GetChars()->GetAt(1)->GetCandAt(0), 0x8250);
    EXPECT_EQ(fx.field->ChangeString(0, 1, "\x88\x9F\"\xB1"), 0);  // 亜, '"', half-width ｱ
    EXPECT_EQ(fx.text(), "亜”ア１ＣＤＥ");
  }
  FieldFixture fx;
  const std::string before = field_state(*fx.field);
  const struct {
    int position, length;
    const char* text;
  } refused[] = {
      {0, 0, nullptr}, {0, 0, ""},      {-1, 1, "a"},     {6, 0, "a"},     {0, -1, "a"},
      {4, 2, "a"},     {0, 1, "\x01"},  {0, 1, "a\x81"},  {0, 1, "\x81\x20"}, {0, 1, "\x80"},
      // A length from outside whose sum with the position does not fit an int.
      {1, INT_MAX, "a"}, {5, INT_MAX, nullptr}, {INT_MAX, INT_MAX, "a"},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(fx.field->ChangeString(r.position, r.length, r.text), -1) << r.position << "," << r.length;
  }
  EXPECT_EQ(fx.field->ChangeString(5, 0, std::string(3995, 'a').c_str()), 0);  // 4000 exactly
  EXPECT_EQ(fx.field->ChangeString(0, 0, "a"), -1);                          // 4001
  int p, l;
  fx.field->Undo(&p, &l);
  EXPECT_EQ(field_state(*fx.field), before);
  EXPECT_EQ(fx.field->CanIUndo(), 0);  // the refused edits logged nothing

  fx.field->PutCount(9);  // a count that does not match the characters
  EXPECT_EQ(fx.field->ChangeString(0, 1, "a"), -1);
  EXPECT_EQ(fx.field->ChangeCandidate(0, 1), -1);
}

TEST(Edit, FieldStatusFollowsTheEdits) {
  {
    FieldFixture fx("REJECT");
    EXPECT_EQ(fx.field->ChangeString(1, 1, "b"), 0);  // the only REJECT character
    EXPECT_EQ(fx.field->GetStatus(), 0);
    int p, l;
    fx.field->Undo(&p, &l);
    EXPECT_EQ(fx.field->GetStatus(), 1);
  }
  {
    FieldFixture fx("LOGERR");
    EXPECT_EQ(fx.field->ChangeString(1, 1, "b"), 0);
    EXPECT_EQ(fx.field->GetStatus(), 2);
    int p, l;
    fx.field->Undo(&p, &l);
    EXPECT_EQ(fx.field->GetStatus(), 2);
  }
}

TEST(Edit, ChangeCandidateAndUndo) {
  FieldFixture fx;
  EXPECT_EQ(fx.field->ChangeCandidate(1, 2), -1);  // two candidates only
  EXPECT_EQ(fx.field->ChangeCandidate(5, 0), -1);
  EXPECT_EQ(fx.field->ChangeCandidate(1, -1), -3);
  EXPECT_EQ(fx.field->CanIUndo(), 0);
  const std::string before = field_state(*fx.field);
  EXPECT_EQ(fx.field->ChangeCandidate(1, 1), 0);
  const CRRChar* ch = fx.field->GetChars()->GetAt(1);
  EXPECT_EQ(ch->GetCandAt(0), 0x8262);
  EXPECT_EQ(ch->GetStatus(), 0);
  int p, l;
  fx.field->Undo(&p, &l);
  EXPECT_EQ(p, 1);
  EXPECT_EQ(l, 1);
  EXPECT_EQ(field_state(*fx.field), before);
}

TEST(Edit, RingKeepsTheTwentyNewestEdits) {
  FieldFixture fx;
  EXPECT_EQ(fx.field->ChangeString(0, 1, "a"), 0);
  const std::string after_first = field_state(*fx.field);
  for (int i = 1; i < 21; ++i) ASSERT_EQ(fx.field->ChangeString(i % 5, 1, i % 2 ? "b" : "c"), 0);
  int p, l;
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(fx.field->CanIUndo(), 1);
    fx.field->Undo(&p, &l);
  }
  EXPECT_EQ(fx.field->CanIUndo(), 0);
  EXPECT_EQ(field_state(*fx.field), after_first);  // the first edit was pushed out
  fx.field->Undo(&p, &l);
  EXPECT_EQ(p, 0);
  EXPECT_EQ(l, 0);
  EXPECT_EQ(field_state(*fx.field), after_first);
}

// Random scripts of up to 20 edits: undoing them one by one passes back
// through every earlier state, and ends on the original byte for byte.
TEST(Edit, RandomScriptsUndoToTheOriginal) {
  const char* pieces[] = {"a", "Z", "9", "\x88\x9F", "\x82\xA0", "\xB1", "-", " "};
  std::mt19937 rng(20261214);
  for (int script = 0; script < 200; ++script) {
    FieldFixture fx;
    std::vector<std::string> states{field_state(*fx.field)};
    const int edits = 1 + static_cast<int>(rng() % 20);
    for (int e = 0; e < edits; ++e) {
      const int count = static_cast<int>(fx.field->GetCount());
      long r;
      if (rng() % 4 == 0 && count > 0) {
        const int position = static_cast<int>(rng() % count);
        const int cands = fx.field->GetChars()->GetAt(position)->GetCandCount();
        r = fx.field->ChangeCandidate(position, static_cast<char>(rng() % cands));
      } else {
        const int position = static_cast<int>(rng() % (count + 1));
        const int length = static_cast<int>(rng() % (count - position + 1));
        std::string text;
        for (unsigned n = rng() % 4; n > 0; --n) text += pieces[rng() % 8];
        if (length == 0 && text.empty()) text = "a";
        r = fx.field->ChangeString(position, length, text.c_str());
      }
      ASSERT_EQ(r, 0);
      states.push_back(field_state(*fx.field));
    }
    for (int e = edits; e > 0; --e) {
      int p, l;
      fx.field->Undo(&p, &l);
      ASSERT_EQ(field_state(*fx.field), states[e - 1]) << "script " << script << " undo " << e;
    }
    EXPECT_EQ(fx.field->CanIUndo(), 0);
  }
}

TEST(CandidateOrder, ChangeCandAndPutCand) {
  CRRChar ch;
  EXPECT_EQ(ch.GetCandAt(0), 0x8148);
  unsigned char out[2];
  ch.GetCand(0, out);
  EXPECT_EQ(out[0], 0x81);
  EXPECT_EQ(out[1], 0x40);
  const unsigned short codes[] = {0x8260, 0x8261, 0x8262, 0x8263};
  for (int i = 3; i >= 0; --i) ch.PutCand(codes[i]);
  for (int i = 0; i < 4; ++i) ch.PutDiffAt(i, static_cast<short>(10 * (i + 1)));
  ASSERT_EQ(ch.GetCandCount(), 4);
  EXPECT_EQ(ch.ChangeCand(2), 1);
  EXPECT_EQ(ch.GetCandAt(0), 0x8262);
  EXPECT_EQ(ch.GetCandAt(1), 0x8260);
  EXPECT_EQ(ch.GetCandAt(2), 0x8261);
  EXPECT_EQ(ch.GetDiffAt(0), 30);
  EXPECT_EQ(ch.GetDiffAt(1), 10);
  EXPECT_EQ(ch.ChangeCandUndo(2), 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ch.GetCandAt(i), codes[i]);
  EXPECT_EQ(ch.ChangeCand(4), 0);
  EXPECT_EQ(ch.ChangeCand(-1), 0);
  ch.GetCand(5, out);
  EXPECT_EQ(out[1], 0x40);
  ch.PutCand(0x8263);  // already a candidate: moved to the front
  EXPECT_EQ(ch.GetCandAt(0), 0x8263);
  EXPECT_EQ(ch.GetCandCount(), 4);
  for (unsigned short c = 0x8270; c < 0x8277; ++c) ch.PutCand(c);
  EXPECT_EQ(ch.GetCandCount(), 10);
  EXPECT_EQ(ch.GetCandAt(9), 0x8261);
  ch.PutCand(0x8280);  // the tenth drops out
  EXPECT_EQ(ch.GetCandAt(9), 0x8260);
  ch.PutCandCount(40);
  EXPECT_EQ(ch.GetCandCount(), 10);
  CRRChar copy(ch);
  EXPECT_EQ(rrtest::char_state(copy), rrtest::char_state(ch));
  ch.DeleteCandidate();
  EXPECT_EQ(ch.GetCandCount(), 1);
  ch.PutCatFlag(0x80000000u);  // IKJ alone is no known category
  EXPECT_EQ(ch.GetCatFlag(), 0u);
  ch.PutCatFlag(0x80000004u);
  EXPECT_EQ(ch.GetCatFlag(), 0x80000004u);
}

TEST(Queries, PageStatusFindFieldAndAi) {
  CRcgResult result;
  const std::string text =
      "<DOCUMENT TYPE=OPALITH-PAGE SPEC=02.10>\n<CLASS LABEL=\"A\">\n"
      "<FIELD NAME=\"F\" SEQ=1 TYPE=RECOG STATUS=REJECT L=1></FIELD>\n"
      "<FIELD NAME=\"F\" SEQ=2 TYPE=RECOG STATUS=LOGERR L=1>\n"
      "<CHAR L=1 R=2 U=3 D=4 STATUS=REJECT>[\x82\x60]1</CHAR>\n<CHAR L=1 R=2 U=3 D=4 STATUS=LOGERR></CHAR>\n"
      "</FIELD>\n";
  short line, column;
  ASSERT_EQ(result.Analyze(text.c_str(), &line, &column), 0);
  CRRPage* page = result.m_pages.GetAt(0);
  EXPECT_EQ(page->GetStatus(), 3);
  EXPECT_EQ(page->FindField("F")->GetSeq(), 2);  // the later of two
  EXPECT_EQ(page->FindField("G"), nullptr);
  String s;
  page->FindField("F")->GetText(&s);
  EXPECT_STREQ(s, "Ａ　");  // no candidate: the full-width space
  result.DeleteCandidate();
  EXPECT_EQ(page->FindField("F")->GetChars()->GetAt(1)->GetCandCount(), 1);
}

}  // namespace
