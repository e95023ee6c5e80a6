// Whole-definition checks: head_AllCheck over a definition seeded with
// faults, the findings that end it, and the pre-save check.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "templex/tests/tx_helpers.h"

using namespace txtest;

namespace {

using Findings = std::vector<std::pair<uint32_t, std::string>>;

// Exercises head_AllCheck and head_ChkOrSet_BeforeSave on definitions built to carry known faults.
// Findings are read back as code/name pairs in list order and compared with a fixed expected
// sequence. The tests show that most findings are collected while the walk goes on, but a few end
// it at once. The check answers with the code of the first finding, or of the finding that ended
// it. The pre-save check answers a code without touching the list, and the fixture supplies the
// records that a definition without faults needs.
Findings findings(const CTBFMT_HEAD& h) {
  Findings out;
  // Walks forward only, so the vector keeps the order the check recorded; names become std::string
  // so that the vectors compare by value.
  for (CTBFMT_ERR* e = h.head_Get_errfcp(); e; e = e->err_Get_np())
    out.emplace_back(U(e->err_Get_code()), static_cast<const char*>(e->err_Get_constname()));
  return out;
}

class WholeCheck : public TxTest {
 protected:
  // Header, image and dictionary names and a sheet record: nothing to find.
  void base(CTBFMT_HEAD& h, uint16_t idrcg = 1) {
    // The required-records test shows the check's answer when these are missing: 0x800030E1
    // without the image name, 0x800040E1 without the dictionary name.
    ASSERT_EQ(U(h.head_Put_ver(3)), 0u);
    ASSERT_EQ(U(h.head_Put_dnst(200, 200)), 0u);
    ASSERT_EQ(U(h.head_model_creat("form.bmp")), 0u);
    ASSERT_EQ(U(h.head_ftr_creat("form.dic")), 0u);
    CTBFMT_FSHT* s = nullptr;
    // idrcg goes into both sheet arguments; the first test passes 2 and gets the finding
    // 0x800015E3.
    ASSERT_EQ(U(h.head_fsht_creat(idrcg, idrcg, &s)), 0u);
  }
  CTBFMT_FIELD* field(CTBFMT_HEAD& h, const char* name, uint32_t seq, uint16_t type, uint16_t attr) {
    CTBFMT_FIELD* f = nullptr;
    uint32_t no = 0;
    // EXPECT is used rather than ASSERT because gtest's ASSERT macros need a function returning
    // void.
    EXPECT_EQ(U(h.head_field_creat(name, 0, seq, type, &f, &no)), 0u) << name;
    if (f && attr) f->fld_Put_attr(attr);
    return f;
  }
};

TEST_F(WholeCheck, ReportsEveryFindingThatDoesNotEndTheWalk) {
  CTBFMT_HEAD h;
  base(h, 2);  // edge methods without an extraction record
  CTBFMT_FIELD* f1 = field(h, "F1", 1, tbf::RECOG, tbf::HAND_ANK);
  add_rect(f1, tbf::FIX_HAND_ANK);
  CTBFMT_FIELD* d1 = field(h, "DUP", 2, tbf::RECOG, tbf::HAND_ANK);
  add_rect(d1, tbf::FIX_HAND_ANK);
  CTBFMT_FIELD* d2 = field(h, "DUP2", 3, tbf::RECOG, tbf::HAND_ANK);
  // Renaming DUP2 to DUP makes two fields share a name, and each gets 0x800060E4 under DUP.
  d2->fld_Put_name("DUP", 0);
  add_rect(d2, tbf::FIX_HAND_ANK);
  // Sequence 5 after 3 leaves a gap; the field after it gets 0x8000602C, as A at sequence 2 does
  // in a later test.
  CTBFMT_FIELD* skip = field(h, "SKIP", 5, tbf::RECOG, tbf::HAND_ANK);
  add_rect(skip, tbf::FIX_HAND_ANK);
  CTBFMT_FIELD* bad = field(h, "BADRECT", 6, tbf::RECOG, tbf::HAND_ANK);
  CTBFMT_RECT* r1 = add_rect(bad, tbf::FIX_HAND_ANK);
  RECT_POINT back = pt(50, 10, 40, 60);
  r1->rect_Put_basic(r1->rect_Get_no(), &back, tbf::FIX_HAND_ANK, 0);
  CTBFMT_RECT* r2 = add_rect(bad, tbf::FIX_HAND_ANK, 100);
  r2->rect_Put_basic(r2->rect_Get_no(), &back, 0x0400, 1);  // flag 1: nothing stored
  RECT_POINT ok = pt(100, 10, 150, 60);
  r2->rect_Put_basic(r2->rect_Get_no(), &ok, tbf::FIX_HAND_JPN, 0);  // cannot be cut here
  CTBFMT_FIELD* chars = field(h, "CHARS", 7, tbf::RECOG, tbf::HAND_ANK);
  CTBFMT_RECT* rc = add_rect(chars, tbf::FIX_HAND_ANK);
  // Three columns but only two character records follow; the check reports CHARS with 0x800070E5.
  ASSERT_EQ(U(rc->rect_Put_cols(3)), 0u);
  CTBFMT_CHAR* ch = nullptr;
  uint32_t no = 0;
  ASSERT_EQ(U(rc->rect_char_creat(0x04, "", &ch, &no)), 0u);
  ASSERT_EQ(U(rc->rect_char_creat(0x04, "", &ch, &no)), 0u);
  CTBFMT_FIELD* mark = field(h, "MARK", 8, tbf::MARK, 0);
  mark->fld_Put_attr(1, 0);  // no output character
  add_rect(mark, 1);
  ASSERT_EQ(U(mark->fld_Put_markcnt(1)), 0u);
  CTBFMT_FIELD* sidf = field(h, "SIDF", 9, tbf::RECOG, tbf::HAND_ANK);
  add_rect(sidf, tbf::FIX_HAND_ANK);
  CTBFMT_FIELD* x = field(h, "X", 10, tbf::RECOG, tbf::HAND_ANK);
  CTBFMT_FIELD* y = field(h, "Y", 11, tbf::RECOG, tbf::HAND_ANK);
  CTBFMT_FIELD* z = field(h, "Z", 12, tbf::RECOG, tbf::HAND_JPN);

  CTBFMT_AI *a1 = nullptr, *a2 = nullptr, *a3 = nullptr;
  ASSERT_EQ(U(h.head_ai_creat("AI1", 1, 0, &a1, &no)), 0u);
  ASSERT_EQ(U(h.head_ai_creat("AI2", 2, 0, &a2, &no)), 0u);
  ASSERT_EQ(U(h.head_ai_creat("AI3", 2, 0, &a3, &no)), 0u);
  const uint32_t zip1[] = {f1->fld_Get_no(), 0};
  ASSERT_EQ(U(a1->ai_Put_zipno(zip1)), 0u);  // an address without reading or kanji fields
  const uint32_t zx[] = {x->fld_Get_no(), 0}, yy[] = {y->fld_Get_no(), 0},
                 kz[] = {z->fld_Get_no(), 0}, ys[] = {sidf->fld_Get_no(), 0};
  // AI2 points at X, Y and Z, which are all deleted below, and gets three findings, 0x800050E4 to
  // 0x800050E6.
  ASSERT_EQ(U(a2->ai_Put_zipno(zx)), 0u);
  ASSERT_EQ(U(a2->ai_Put_yomino(yy)), 0u);
  ASSERT_EQ(U(a2->ai_Put_knjno(kz)), 0u);
  // AI3's reading field becomes the sheet-ID field next, which gives 0x800050E7.
  ASSERT_EQ(U(a3->ai_Put_yomino(ys)), 0u);
  sidf->fld_Put_id(1, 0);  // became the sheet-ID field behind the knowledge record's back
  for (CTBFMT_FIELD* gone : {x, y, z}) ASSERT_EQ(U(h.head_field_delete(gone->fld_Get_no())), 0u);

  const int32_t rc_all = h.head_AllCheck();
  const Findings want = {
      {0x800015E3u, ""},
      {0x800060E4u, "DUP"},
      {0x800060E4u, "DUP"},
      {0x8000602Cu, "SKIP"},
      {0x80007050u, "BADRECT"},
      {0x800070E2u, "BADRECT"},
      {0x800070E5u, "CHARS"},
      {0x800060B8u, "MARK"},
      {0x800050E2u, "AI1"},
      {0x800050E4u, "AI2"},
      {0x800050E5u, "AI2"},
      {0x800050E6u, "AI2"},
      {0x800050E7u, "AI3"},
  };
  EXPECT_EQ(findings(h), want);
  // The check answers with the first finding's code even though the walk went on past it.
  EXPECT_EQ(U(rc_all), 0x800015E3u);
  EXPECT_EQ(h.head_Get_errcnt(), want.size());
  EXPECT_EQ(h.head_Get_constname().GetLength(), 0u);
  // A second run starts from an empty list.
  h.head_AllCheck();
  EXPECT_EQ(findings(h), want);

  // The pre-save check answers its first finding and records nothing: a
  // sheet-ID field without a sheet ID.
  EXPECT_EQ(U(h.head_ChkOrSet_BeforeSave()), 0x800012E4u);
  EXPECT_EQ(findings(h), want);
}

TEST_F(WholeCheck, SheetIdWithoutItsFieldEndsTheCheck) {
  CTBFMT_HEAD h;
  base(h);
  ASSERT_EQ(U(h.head_Get_fshtcp()->fsht_Put_sid("123")), 0u);
  CTBFMT_FIELD* f = field(h, "F", 1, tbf::RECOG, tbf::HAND_ANK);
  f->fld_Put_name("bad name", 0);  // would be a finding if the walk went on
  add_rect(f, tbf::FIX_HAND_ANK);
  // The list holds only the finding that ended the walk, with an empty name.
  EXPECT_EQ(U(h.head_AllCheck()), 0x800012E4u);
  EXPECT_EQ(findings(h), (Findings{{0x800012E4u, ""}}));
}

TEST_F(WholeCheck, FieldWithoutRectanglesEndsTheCheck) {
  CTBFMT_HEAD h;
  base(h);
  CTBFMT_FIELD* a = field(h, "A", 2, tbf::RECOG, tbf::HAND_ANK);  // 0x8000602C
  add_rect(a, tbf::FIX_HAND_ANK);
  field(h, "B", 3, tbf::RECOG, tbf::HAND_ANK);  // no rectangles
  CTBFMT_FIELD* c = field(h, "C", 4, tbf::RECOG, tbf::HAND_ANK);
  c->fld_Put_name("C C", 0);
  CTBFMT_AI* ai = nullptr;
  uint32_t no = 0;
  ASSERT_EQ(U(h.head_ai_creat("AI", 1, 0, &ai, &no)), 0u);  // would give 0x800050E2
  // B's missing rectangles end the walk with 0x800070E1 after A's gap finding, so C's bad name and
  // the AI's finding are never reached.
  EXPECT_EQ(U(h.head_AllCheck()), 0x800070E1u);
  EXPECT_EQ(findings(h), (Findings{{0x8000602Cu, "A"}, {0x800070E1u, "B"}}));
}

TEST_F(WholeCheck, RequiredRecordsAndStatusBits) {
  CTBFMT_HEAD h;
  ASSERT_EQ(U(h.head_Put_dnst(200, 200)), 0u);
  EXPECT_EQ(U(h.head_AllCheck()), 0x800030E1u);
  ASSERT_EQ(U(h.head_model_creat("a.bmp")), 0u);
  EXPECT_EQ(U(h.head_AllCheck()), 0x800040E1u);
  EXPECT_EQ(findings(h), (Findings{{0x800040E1u, ""}}));
  ASSERT_EQ(U(h.head_ftr_creat("a.dic")), 0u);
  EXPECT_EQ(U(h.head_AllCheck()), 0x800060E3u);
  // Unequal densities, 100 against 200, give 0x80001048; the next densities put restores them.
  h.head_Put_dnst(100, 200, 0);
  EXPECT_EQ(U(h.head_AllCheck()), 0x80001048u);
  h.head_Put_dnst(200, 200, 0);
  // Status bit 0: only the sheet-ID field is checked.
  CTBFMT_FIELD* a = field(h, "A", 1, tbf::RECOG, tbf::HAND_ANK);
  a->fld_Put_name("A A", 0);
  CTBFMT_FIELD* s = field(h, "S", 5, tbf::RECOG, tbf::HAND_ANK);
  add_rect(s, tbf::FIX_HAND_ANK);
  s->fld_Put_id(1, 0);
  // With status 1 only S, the sheet-ID field, is checked, so the bad name "A A" goes unreported
  // and the check passes.
  h.head_Put_sts(1);
  EXPECT_EQ(U(h.head_AllCheck()), 0u);
  EXPECT_TRUE(findings(h).empty());
  h.head_Put_sts(0x8000);
  // Status 0x8000 checks every field: A gets its name finding, then its missing rectangles end the
  // walk before S is reached.
  EXPECT_EQ(U(h.head_AllCheck()), 0x800070E1u);
  EXPECT_EQ(findings(h), (Findings{{0x80006018u, "A A"}, {0x800070E1u, "A A"}}));
}

TEST_F(WholeCheck, BeforeSaveSetsDcsFromKanjiCategories) {
  CTBFMT_HEAD h;
  base(h);
  CTBFMT_FIELD* num = field(h, "NUM", 1, tbf::RECOG, tbf::HAND_JPN);
  add_rect(num, tbf::FIX_HAND_JPN);
  ASSERT_EQ(U(num->fld_Put_catflg(0x04)), 0u);
  CTBFMT_FIELD* nm = field(h, "NM", 2, tbf::RECOG, tbf::HAND_JPN);
  CTBFMT_RECT* r = add_rect(nm, tbf::FIX_HAND_JPN);
  CTBFMT_CHAR* ch = nullptr;
  uint32_t no = 0;
  ASSERT_EQ(U(r->rect_char_creat(0x200, "", &ch, &no)), 0u);  // NM1 on the column
  CTBFMT_AI *a = nullptr, *b = nullptr;
  // A is created with 1 and B with 0 as the third argument. After the pre-save check A has dcs 0,
  // from its digits-only kanji field, and B has 1, from its NM1 column.
  ASSERT_EQ(U(h.head_ai_creat("A", 2, 1, &a, &no)), 0u);
  ASSERT_EQ(U(h.head_ai_creat("B", 2, 0, &b, &no)), 0u);
  const uint32_t ka[] = {num->fld_Get_no(), 0}, kb[] = {nm->fld_Get_no(), 0};
  ASSERT_EQ(U(a->ai_Put_knjno(ka)), 0u);
  ASSERT_EQ(U(b->ai_Put_knjno(kb)), 0u);
  EXPECT_EQ(U(h.head_ChkOrSet_BeforeSave()), 0u);
  EXPECT_EQ(a->ai_Get_dcs(), 0u);
  EXPECT_EQ(b->ai_Get_dcs(), 1u);
  // A sheet ID without its field.
  ASSERT_EQ(U(h.head_Get_fshtcp()->fsht_Put_sid("12")), 0u);
  EXPECT_EQ(U(h.head_ChkOrSet_BeforeSave()), 0x800012E4u);
  // A failing pre-save check still leaves the finding list empty.
  EXPECT_EQ(h.head_Get_errfcp(), nullptr);
}

}  // namespace
