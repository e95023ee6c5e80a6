// The record tree as the editor builds it: field order by output sequence,
// numbers and serials, rectangles and their column totals, deletion and
// reordering.
#include <gtest/gtest.h>

#include "templex/tests/tx_helpers.h"

using namespace txtest;

namespace {

using Names = std::vector<std::string>;
using Seqs = std::vector<uint32_t>;

class EditingSession : public TxTest {};

TEST_F(EditingSession, FieldsRectanglesAndTotalsAfterEachStep) {
  CTBFMT_HEAD h;
  // Fields with sequences 3, 1, 2, then 0 (after the last).
  uint32_t no = 0;
  CTBFMT_FIELD *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
  // The first field gets number 1 even though its sequence is 3: numbers follow creation order,
  // while list position follows the sequence.
  ASSERT_EQ(U(h.head_field_creat("A", 0, 3, tbf::RECOG, &a, &no)), 0u);
  EXPECT_EQ(no, 1u);
  ASSERT_EQ(U(h.head_field_creat("B", 0, 1, tbf::RECOG, &b, &no)), 0u);
  ASSERT_EQ(U(h.head_field_creat("C", 0, 2, tbf::RECOG, &c, &no)), 0u);
  // A sequence of 0 places the field after the last one. D takes sequence 4 (the highest so far,
  // 3, plus 1) and number 4.
  ASSERT_EQ(U(h.head_field_creat("D", 0, 0, tbf::RECOG, &d, &no)), 0u);
  EXPECT_EQ(no, 4u);
  // The list is walked in sequence order, so B(1), C(2), A(3) come first and the later D(4) comes
  // last.
  EXPECT_EQ(field_names(h), (Names{"B", "C", "A", "D"}));
  EXPECT_EQ(field_seqs(h), (Seqs{1, 2, 3, 4}));
  EXPECT_EQ(h.head_Get_maxseq(), 4u);
  EXPECT_EQ(h.head_Get_fldcnt(), 4u);
  // A taken sequence and a taken name are refused and change nothing.
  CTBFMT_FIELD* x = nullptr;
  // Sequence 2 belongs to C and the name A is already taken; each refusal has its own code. The
  // count and serial both stay at 4, so a refused creation uses up no number.
  EXPECT_EQ(U(h.head_field_creat("E", 0, 2, tbf::RECOG, &x, &no)), 0x8000602Au);
  EXPECT_EQ(U(h.head_field_creat("A", 0, 0, tbf::RECOG, &x, &no)), 0x800060E4u);
  EXPECT_EQ(h.head_Get_fldcnt(), 4u);
  EXPECT_EQ(h.head_Get_fldserial(), 4u);
  for (CTBFMT_FIELD* f : {a, b, c, d}) ASSERT_EQ(U(f->fld_Put_attr(tbf::HAND_ANK)), 0u);

  // Rectangles of B up to 136 columns.
  CTBFMT_RECT* b1 = add_rect(b, tbf::FIX_HAND_ANK);
  ASSERT_NE(b1, nullptr);
  // A new rectangle starts with one column, and that column is counted in both the field's total
  // and the head's total.
  EXPECT_EQ(b->fld_Get_allcols(), 1u);
  EXPECT_EQ(h.head_Get_allcols(), 1u);
  EXPECT_EQ(U(b1->rect_Put_cols(136)), 0u);
  EXPECT_EQ(b->fld_Get_allcols(), 136u);
  EXPECT_EQ(h.head_Get_allcols(), 136u);
  RECT_POINT p = pt(100, 100, 200, 150);
  CTBFMT_RECT* r = nullptr;
  // B holds 136 columns, so even a one-column rectangle would make 137. The call is refused with
  // the same code as widening b1 to 137, and the rectangle count stays 1.
  EXPECT_EQ(U(b->fld_rect_creat(&p, tbf::FIX_HAND_ANK, tbf::RECOG, tbf::HAND_ANK, &r, &no)),
            0x800070A8u);
  EXPECT_EQ(b->fld_Get_rectcnt(), 1u);
  EXPECT_EQ(U(b1->rect_Put_cols(137)), 0x800070A8u);
  // An INVALID rectangle adds no column.
  CTBFMT_RECT* b2 = add_rect(b, tbf::RECT_INVALID);
  ASSERT_NE(b2, nullptr);
  // The invalid rectangle has 0 columns but still takes the next rectangle number.
  EXPECT_EQ(b2->rect_Get_cols(), 0u);
  EXPECT_EQ(b->fld_Get_allcols(), 136u);
  EXPECT_EQ(b->fld_Get_rectcnt(), 2u);
  EXPECT_EQ(b2->rect_Get_no(), 2u);
  // The last valid rectangle cannot become INVALID.
  EXPECT_EQ(U(b1->rect_Put_type(tbf::RECT_INVALID)), 0x8000708Au);
  EXPECT_EQ(b1->rect_Get_type(), tbf::FIX_HAND_ANK);
  EXPECT_EQ(b->fld_Get_allcols(), 136u);

  // C: two rectangles, the first with character records, then made INVALID.
  CTBFMT_RECT* c1 = add_rect(c, tbf::FIX_HAND_ANK);
  CTBFMT_RECT* c2 = add_rect(c, tbf::FREE_HAND_ANK, 200);
  ASSERT_EQ(U(c1->rect_Put_cols(2)), 0u);
  ASSERT_EQ(U(c2->rect_Put_cols(5)), 0u);
  // 2 + 5 = 7 for C; the head holds 136 + 7 = 143.
  EXPECT_EQ(c->fld_Get_allcols(), 7u);
  EXPECT_EQ(h.head_Get_allcols(), 143u);
  CTBFMT_CHAR* ch = nullptr;
  EXPECT_EQ(U(c1->rect_char_creat(0x04, "", &ch, &no)), 0u);
  EXPECT_EQ(U(c1->rect_char_creat(0x08, "", &ch, &no)), 0u);
  // A third character record in this two-column rectangle is refused, and the count stays at 2.
  EXPECT_EQ(U(c1->rect_char_creat(0x04, "", &ch, &no)), 0x800070E5u);
  EXPECT_EQ(c1->rect_Get_charcnt(), 2u);
  // Making c1 invalid drops its 2 columns and its character records: C goes from 7 to 5 and the
  // head from 143 to 141.
  EXPECT_EQ(U(c1->rect_Put_type(tbf::RECT_INVALID)), 0u);
  EXPECT_EQ(c1->rect_Get_cols(), 0u);
  EXPECT_EQ(c1->rect_Get_charcnt(), 0u);
  EXPECT_EQ(c1->rect_Get_charfp(), nullptr);
  EXPECT_EQ(c->fld_Get_allcols(), 5u);
  EXPECT_EQ(h.head_Get_allcols(), 141u);
  EXPECT_EQ(c->fld_Get_Invalid_rectcnt(), 1u);
  // With c1 invalid, c2 is C's last valid rectangle.
  EXPECT_EQ(U(c2->rect_Put_type(tbf::RECT_INVALID)), 0x8000708Au);
  EXPECT_EQ(c->fld_Get_allcols(), 5u);
  // A type the field cannot cut is refused.
  EXPECT_EQ(U(c2->rect_Put_type(tbf::FIX_HAND_JPN)), 0x800070E2u);

  // Deleting a rectangle lowers both totals; its number is not reused.
  EXPECT_EQ(U(c->fld_rect_delete(2)), 0u);
  EXPECT_EQ(U(c->fld_rect_delete(2)), 0x800070E4u);
  EXPECT_EQ(c->fld_Get_allcols(), 0u);
  EXPECT_EQ(h.head_Get_allcols(), 136u);
  // The next rectangle takes number 3, skipping the freed 2, and its one column brings the head to
  // 137.
  CTBFMT_RECT* c3 = add_rect(c, tbf::FIX_HAND_ANK);
  EXPECT_EQ(c3->rect_Get_no(), 3u);
  EXPECT_EQ(h.head_Get_allcols(), 137u);

  // Deleting field B closes the gap in the sequence.
  EXPECT_EQ(U(h.head_field_delete(b->fld_Get_no())), 0u);
  EXPECT_EQ(field_names(h), (Names{"C", "A", "D"}));
  EXPECT_EQ(field_seqs(h), (Seqs{1, 2, 3}));
  EXPECT_EQ(h.head_Get_maxseq(), 3u);
  EXPECT_EQ(h.head_Get_allcols(), 1u);
  // Number 2 was B's and is already gone.
  EXPECT_EQ(U(h.head_field_delete(2)), 0x800060E5u);

  // Moving D to the front, then C to the end.
  EXPECT_EQ(U(h.head_field_reseq(d, 1)), 0u);
  EXPECT_EQ(field_names(h), (Names{"D", "C", "A"}));
  EXPECT_EQ(field_seqs(h), (Seqs{1, 2, 3}));
  EXPECT_EQ(U(h.head_field_reseq(c, 3)), 0u);
  EXPECT_EQ(field_names(h), (Names{"D", "A", "C"}));
  EXPECT_EQ(field_seqs(h), (Seqs{1, 2, 3}));
  // With three fields only sequences 1 to 3 are accepted; 0 and 4 get different codes.
  EXPECT_EQ(U(h.head_field_reseq(c, 0)), 0x80006029u);
  EXPECT_EQ(U(h.head_field_reseq(c, 4)), 0x8000602Bu);

  // A new field takes the next serial, not a freed number.
  CTBFMT_FIELD* e = nullptr;
  // The serial goes on to 5 although the count is back at 4. A sequence of 0 again means after the
  // last, which is now 4.
  ASSERT_EQ(U(h.head_field_creat("E", 0, 0, tbf::RECOG, &e, &no)), 0u);
  EXPECT_EQ(no, 5u);
  EXPECT_EQ(e->fld_Get_seq(), 4u);
  EXPECT_EQ(h.head_Get_fldcnt(), 4u);
}

// Each case builds four fields F1..F4 whose numbers and sequences are both 1..4. It moves the
// field numbered "from" to sequence "to" and checks that the others shift to fill the gap.
TEST_F(EditingSession, ReseqMovesForwardAndBack) {
  struct Case {
    uint32_t from, to;
    Names order;
  };
  const Case cases[] = {
      {1, 3, {"F2", "F3", "F1", "F4"}},
      {4, 2, {"F1", "F4", "F2", "F3"}},
  };
  for (const Case& k : cases) {
    // A fresh head for each case, so the moves do not add up across cases.
    CTBFMT_HEAD h;
    for (const char* n : {"F1", "F2", "F3", "F4"}) make_field(h, n, tbf::RECOG, 0);
    ASSERT_EQ(U(h.head_field_reseq(h.head_field_search(k.from), k.to)), 0u);
    EXPECT_EQ(field_names(h), k.order);
    EXPECT_EQ(field_seqs(h), (Seqs{1, 2, 3, 4}));
  }
}

// Fills the head with 960 fields; the next creation is refused.
TEST_F(EditingSession, FieldLimitAndNumbering) {
  CTBFMT_HEAD h;
  for (int i = 0; i < 960; ++i) {
    CTBFMT_FIELD* f = nullptr;
    uint32_t no = 0;
    const std::string name = "F" + std::to_string(i);
    ASSERT_EQ(U(h.head_field_creat(name.c_str(), 0, 0, tbf::RECOG, &f, &no)), 0u);
  }
  CTBFMT_FIELD* f = nullptr;
  uint32_t no = 0;
  EXPECT_EQ(U(h.head_field_creat("X", 0, 0, tbf::RECOG, &f, &no)), 0x800060E1u);
  // Deleting one field frees room, but the new field gets number 961 rather than the freed 10, and
  // the count returns to 960.
  ASSERT_EQ(U(h.head_field_delete(10)), 0u);
  EXPECT_EQ(U(h.head_field_creat("X", 0, 0, tbf::RECOG, &f, &no)), 0u);
  EXPECT_EQ(no, 961u);
  EXPECT_EQ(h.head_Get_fldcnt(), 960u);
}

TEST_F(EditingSession, EmptiedFieldListStartsItsSequencesAgain) {
  CTBFMT_HEAD h;
  for (const char* n : {"A", "B", "C"}) {
    CTBFMT_FIELD* f = make_field(h, n, tbf::RECOG, tbf::HAND_ANK);
    add_rect(f, tbf::FIX_HAND_ANK);
  }
  ASSERT_EQ(h.head_Get_maxseq(), 3u);
  ASSERT_EQ(h.head_Get_allcols(), 3u);
  // Deleting every field resets the count, column total, list and highest sequence, but not the
  // serial.
  h.head_field_ALL_delete();
  EXPECT_EQ(h.head_Get_fldcnt(), 0u);
  EXPECT_EQ(h.head_Get_allcols(), 0u);
  EXPECT_EQ(h.head_Get_fieldfcp(), nullptr);
  EXPECT_EQ(h.head_Get_maxseq(), 0u);
  // New fields are numbered on (numbers are never reused) but sequenced
  // from 1 without a gap, so the definition still passes the whole check.
  uint32_t no = 0;
  CTBFMT_FIELD* f = nullptr;
  ASSERT_EQ(U(h.head_field_creat("D", 0, 0, tbf::RECOG, &f, &no)), 0u);
  EXPECT_EQ(no, 4u);
  ASSERT_EQ(U(h.head_field_creat("E", 0, 0, tbf::RECOG, &f, &no)), 0u);
  EXPECT_EQ(field_seqs(h), (Seqs{1, 2}));
  EXPECT_EQ(h.head_Get_maxseq(), 2u);
  // The highest sequence is 2, so 3 is out of range.
  EXPECT_EQ(U(h.head_field_reseq(f, 3)), 0x8000602Bu);
  EXPECT_EQ(U(h.head_field_reseq(f, 1)), 0u);
  EXPECT_EQ(field_names(h), (Names{"E", "D"}));
}

// Commands follow the same numbering rule: the serial keeps rising past deleted numbers, so FOUR
// gets 4 while the count stays 3.
TEST_F(EditingSession, CommandsKeepRisingNumbers) {
  CTBFMT_HEAD h;
  uint32_t no = 0;
  for (const char* o : {"ONE", "TWO", "THREE"}) ASSERT_EQ(U(h.head_cmnd_creat(o, nullptr, &no)), 0u);
  ASSERT_EQ(U(h.head_cmnd_delete(2)), 0u);
  EXPECT_EQ(U(h.head_cmnd_delete(2)), 0x800014E3u);
  ASSERT_EQ(U(h.head_cmnd_creat("FOUR", nullptr, &no)), 0u);
  EXPECT_EQ(no, 4u);
  EXPECT_EQ(h.head_Get_cmndcnt(), 3u);
  EXPECT_EQ(h.head_Get_cmndserial(), 4u);
}

TEST_F(EditingSession, SwapExchangesContentsAndKeepsTotals) {
  CTBFMT_HEAD h;
  CTBFMT_FIELD* f = make_field(h, "F", tbf::RECOG, tbf::HAND_ANK);
  CTBFMT_FIELD* g = make_field(h, "G", tbf::RECOG, tbf::HAND_ANK);
  CTBFMT_RECT* a = add_rect(f, tbf::FIX_HAND_ANK, 10);
  CTBFMT_RECT* b = add_rect(f, tbf::FREE_HAND_ANK, 300);
  ASSERT_EQ(U(a->rect_Put_cols(3)), 0u);
  CTBFMT_CHAR* ch = nullptr;
  uint32_t no = 0;
  ASSERT_EQ(U(a->rect_char_creat(0x04, "", &ch, &no)), 0u);
  // a has 3 columns and b has the default 1, giving 4.
  ASSERT_EQ(f->fld_Get_allcols(), 4u);

  // The swap exchanges the two rectangles' contents but not their places in the list.
  f->fld_rect_swap(a, b);
  // List positions stay; contents moved, characters with them.
  EXPECT_EQ(f->fld_Get_rectfp(), a);
  EXPECT_EQ(a->rect_Get_no(), 2u);
  EXPECT_EQ(a->rect_Get_leftx(), 300u);
  // a now carries b's former content: number 2, left edge 300, 1 column and no characters.
  EXPECT_EQ(a->rect_Get_cols(), 1u);
  EXPECT_EQ(a->rect_Get_charfp(), nullptr);
  EXPECT_EQ(b->rect_Get_no(), 1u);
  EXPECT_EQ(b->rect_Get_cols(), 3u);
  ASSERT_EQ(b->rect_Get_charfp(), ch);
  // The moved character record's back pointer now names b, while both rectangles keep f as their
  // owner.
  EXPECT_EQ(ch->char_Get_rectp(), b);
  EXPECT_EQ(a->rect_Get_fieldp(), f);
  EXPECT_EQ(b->rect_Get_fieldp(), f);
  EXPECT_EQ(f->fld_Get_allcols(), 4u);
  EXPECT_EQ(h.head_Get_allcols(), 4u);

  // Across fields the columns move with the contents.
  CTBFMT_RECT* c = add_rect(g, tbf::FIX_HAND_ANK);
  // b (3 columns, in f) swaps with c (1 column, in g). f becomes 1 + 1 = 2, g becomes 3, and the
  // head still holds 5.
  f->fld_rect_swap(b, c);
  EXPECT_EQ(f->fld_Get_allcols(), 2u);
  EXPECT_EQ(g->fld_Get_allcols(), 3u);
  EXPECT_EQ(h.head_Get_allcols(), 5u);
  EXPECT_EQ(ch->char_Get_rectp(), c);
  EXPECT_EQ(c->rect_Get_fieldp(), g);
}

TEST_F(EditingSession, PageLevelRecordsAndEmbeddedOnes) {
  CTBFMT_HEAD h;
  EXPECT_EQ(h.head_Get_dcvpcp(), nullptr);
  EXPECT_EQ(h.head_Get_pmarkcp(), nullptr);
  h.head_dcvp_creat();
  ASSERT_NE(h.head_Get_dcvpcp(), nullptr);
  EXPECT_EQ(h.head_Get_dcvpcp()->dcvp_Get_headp(), &h);
  // Only the bits 0x8001 of the given status are kept.
  h.head_Put_sts(0xFFFF);
  EXPECT_EQ(h.head_Get_sts(), 0x8001u);
  CTBFMT_BODY* body = nullptr;
  ASSERT_EQ(U(h.head_body_creat("TITLE", &body)), 0u);
  // A second body is refused while one exists.
  EXPECT_EQ(U(h.head_body_creat("AGAIN", &body)), 0x800011E0u);
  char retitle[] = "NEW\tTI$TLE";
  // This variant replaces the existing title. It also strips the tab and the '$' from the caller's
  // own buffer, as the next check shows.
  EXPECT_EQ(U(h.head_body_creat_For_Docuvane(retitle, &body)), 0u);
  EXPECT_STREQ(static_cast<const char*>(h.head_Get_bodycp()->body_Get_consttitle()), "NEWTITLE");
  EXPECT_STREQ(retitle, "NEWTITLE");
  EXPECT_EQ(U(h.head_model_creat("form.bmp")), 0u);
  // A second model is refused.
  EXPECT_EQ(U(h.head_model_creat("other.bmp")), 0x800030E0u);
  // A name containing ':' is refused, and no record is left behind.
  EXPECT_EQ(U(h.head_ftr_creat("ab:c")), 0x80004018u);
  EXPECT_EQ(h.head_Get_ftrcp(), nullptr);
}

}  // namespace

namespace {

TEST_F(EditingSession, ForeignRecordsAreNotMoved) {
  CTBFMT_HEAD h, other;
  make_field(h, "A", tbf::RECOG, 0);
  CTBFMT_FIELD* b = make_field(other, "B", tbf::RECOG, tbf::HAND_ANK);
  // b belongs to the other head. It is refused with the same code as a sequence past the end, and
  // h's list is unchanged.
  EXPECT_EQ(U(h.head_field_reseq(b, 1)), 0x8000602Bu);
  EXPECT_EQ(field_names(h), (Names{"A"}));
  CTBFMT_FIELD* a = h.head_Get_fieldfcp();
  ASSERT_EQ(U(a->fld_Put_attr(tbf::HAND_ANK)), 0u);
  CTBFMT_RECT* ra = add_rect(a, tbf::FIX_HAND_ANK);
  CTBFMT_RECT* rb = add_rect(b, tbf::FIX_HAND_ANK);
  // Reordering a rectangle owned by another field changes neither field's list.
  a->fld_rect_reorder(nullptr, rb);
  EXPECT_EQ(a->fld_Get_rectfp(), ra);
  EXPECT_EQ(a->fld_Get_rectlp(), ra);
  EXPECT_EQ(b->fld_Get_rectfp(), rb);
}

TEST_F(EditingSession, ReorderAndCornersThatDoNotFit) {
  CTBFMT_HEAD h;
  CTBFMT_FIELD* f = make_field(h, "F", tbf::RECOG, tbf::HAND_ANK);
  CTBFMT_RECT* r1 = add_rect(f, tbf::FIX_HAND_ANK, 10);
  CTBFMT_RECT* r2 = add_rect(f, tbf::FIX_HAND_ANK, 100);
  CTBFMT_RECT* r3 = add_rect(f, tbf::FIX_HAND_ANK, 200);
  // A null first argument moves r3 to the front, giving r3, r1, r2. Passing r2 places r3 after r2,
  // giving r1, r2, r3.
  f->fld_rect_reorder(nullptr, r3);
  EXPECT_EQ(f->fld_Get_rectfp(), r3);
  EXPECT_EQ(r3->rect_Get_np(), r1);
  EXPECT_EQ(f->fld_Get_rectlp(), r2);
  f->fld_rect_reorder(r2, r3);
  EXPECT_EQ(f->fld_Get_rectlp(), r3);
  EXPECT_EQ(r3->rect_Get_bp(), r2);
  EXPECT_EQ(r1->rect_Get_bp(), nullptr);
  // A limit set above 16 bits still cannot make a corner that does not fit.
  set_dword("Def_PIXELX_MAX", 70000);
  RECT_POINT p = pt(10, 10, 66000, 20);
  CTBFMT_RECT* r = nullptr;
  uint32_t no = 0;
  EXPECT_EQ(U(f->fld_rect_creat(&p, 1, 1, 1, &r, &no)), 0x80007050u);
}

}  // namespace

namespace {

TEST_F(EditingSession, RectangleCopiesKeepOwnersAndCharacters) {
  CTBFMT_HEAD h;
  CTBFMT_FIELD* f = make_field(h, "F", tbf::RECOG, tbf::HAND_ANK);
  CTBFMT_FIELD* g = make_field(h, "G", tbf::RECOG, tbf::HAND_ANK);
  CTBFMT_RECT* a = add_rect(f, tbf::FIX_HAND_ANK, 10);
  CTBFMT_RECT* b = add_rect(g, tbf::FREE_HAND_ANK, 300);
  ASSERT_EQ(U(a->rect_Put_cols(4)), 0u);
  CTBFMT_CHAR* ch = nullptr;
  uint32_t no = 0;
  ASSERT_EQ(U(a->rect_char_creat(0x04, "", &ch, &no)), 0u);
  // Corners, type and columns are copied, but b keeps g as its owner and does not take a's
  // characters. g grows from 1 to 4 columns, and the head holds 4 + 4 = 8.
  b->rect_Cpy_ALL_rect(a);
  EXPECT_EQ(b->rect_Get_leftx(), 10u);
  EXPECT_EQ(b->rect_Get_type(), tbf::FIX_HAND_ANK);
  EXPECT_EQ(b->rect_Get_cols(), 4u);
  EXPECT_EQ(b->rect_Get_fieldp(), g);
  EXPECT_EQ(b->rect_Get_charfp(), nullptr);
  EXPECT_EQ(a->rect_Get_charfp(), ch);
  EXPECT_EQ(g->fld_Get_allcols(), 4u);
  EXPECT_EQ(h.head_Get_allcols(), 8u);
  // Settings only: corners stay, columns follow.
  CTBFMT_RECT* c = add_rect(g, tbf::FIX_HAND_ANK, 500);
  // Only settings are copied: c keeps its left edge of 500 but takes a's 4 columns, bringing g to
  // 8.
  c->rect_Cpy_rect(a);
  EXPECT_EQ(c->rect_Get_leftx(), 500u);
  EXPECT_EQ(c->rect_Get_cols(), 4u);
  EXPECT_EQ(g->fld_Get_allcols(), 8u);
}

TEST_F(EditingSession, UserProgramKnowledgeErrorsAndRegistry) {
  CTBFMT_HEAD h;
  // A user program replaces the one before; a refused one leaves it.
  CTBFMT_USRPRG* u = nullptr;
  // The argument containing a space is dropped (length 0), yet the call succeeds.
  ASSERT_EQ(U(h.head_usrprg_creat("F1", "A B", nullptr, nullptr, "F3", nullptr, &u)), 0u);
  EXPECT_EQ(h.head_Get_usrprgcp(), u);
  EXPECT_EQ(u->usrprg_Get_arg1len(), 0u);  // the argument with a space was dropped
  EXPECT_EQ(u->usrprg_Get_func3len(), 2u);
  CTBFMT_USRPRG* refused = nullptr;
  // The refused program leaves the earlier one, u, in place.
  EXPECT_EQ(U(h.head_usrprg_creat("G1", nullptr, "BAD.2", nullptr, nullptr, nullptr, &refused)),
            0x80001328u);
  EXPECT_EQ(h.head_Get_usrprgcp(), u);
  CTBFMT_USRPRG* v = nullptr;
  // An accepted program replaces u entirely, so the third function that u held is gone.
  ASSERT_EQ(U(h.head_usrprg_creat("G1", "ARG", nullptr, nullptr, nullptr, nullptr, &v)), 0u);
  EXPECT_EQ(h.head_Get_usrprgcp(), v);
  EXPECT_EQ(v->usrprg_Get_func3len(), 0u);

  // Knowledge records: names unique, numbers never reused.
  CTBFMT_AI* a = nullptr;
  uint32_t no = 0;
  ASSERT_EQ(U(h.head_ai_creat("K1", 1, 0, &a, &no)), 0u);
  ASSERT_EQ(U(h.head_ai_creat("K2", 4, 0, &a, &no)), 0u);
  // A repeated name, a name with a space, and the value 3 as second argument are each refused with
  // their own code.
  EXPECT_EQ(U(h.head_ai_creat("K1", 2, 0, &a, &no)), 0x800050E0u);
  EXPECT_EQ(U(h.head_ai_creat("K 3", 2, 0, &a, &no)), 0x80005018u);
  EXPECT_EQ(U(h.head_ai_creat("K3", 3, 0, &a, &no)), 0x80005028u);
  EXPECT_EQ(h.head_Get_aicnt(), 2u);
  EXPECT_EQ(U(h.head_ai_delete(1)), 0u);
  EXPECT_EQ(U(h.head_ai_delete(1)), 0x800050E3u);
  // The recreated K1 takes number 3, not the freed 1.
  ASSERT_EQ(U(h.head_ai_creat("K1", 2, 0, &a, &no)), 0u);
  EXPECT_EQ(no, 3u);
  // Search by name and search by number agree. K2 is now first in the list and the new K1 is last.
  EXPECT_EQ(h.head_ai_search("K2"), h.head_ai_searchNO(2));
  EXPECT_EQ(h.head_Get_aifcp(), h.head_ai_searchNO(2));
  EXPECT_EQ(h.head_Get_ailcp(), a);

  // Error records carry the current name and text line.
  h.head_Put_name("FIELD1");
  h.head_Put_TextLine(42);
  h.head_err_creat(static_cast<int32_t>(0x80006018u));
  ASSERT_NE(h.head_Get_errfcp(), nullptr);
  EXPECT_EQ(U(h.head_Get_errfcp()->err_Get_code()), 0x80006018u);
  EXPECT_STREQ(static_cast<const char*>(h.head_Get_errfcp()->err_Get_constname()), "FIELD1");
  EXPECT_EQ(h.head_Get_errfcp()->err_Get_TextLine(), 42u);
  EXPECT_EQ(h.head_Get_errcnt(), 1u);
  h.head_err_ALL_delete();
  EXPECT_EQ(h.head_Get_errfcp(), nullptr);
  EXPECT_EQ(h.head_Get_errcnt(), 0u);

  // Mark fields lose their reject threshold; other fields keep theirs.
  CTBFMT_FIELD* m = make_field(h, "M", tbf::MARK, 1);
  CTBFMT_FIELD* r = make_field(h, "R", tbf::RECOG, tbf::HAND_ANK);
  // Only the MARK field's threshold is set to 0; R keeps its 5.
  h.head_Put_AllMarkNoRjct();
  EXPECT_EQ(m->fld_Get_thres(), 0u);
  EXPECT_EQ(r->fld_Get_thres(), 5u);

  // One registry value, read with its type; a missing one gives -1.
  set_dword("Def_KOHO", 7);
  const HKEY root = HKEY_LOCAL_MACHINE;
  uint32_t type = 0, value = 0, size = sizeof(value);
  // A found value gives 0 with its type and data. A missing value or a missing key gives -1.
  EXPECT_EQ(h.head_Get_reg(&root, tbformat_key().c_str(), "Def_KOHO", &type, &value, &size), 0);
  EXPECT_EQ(type, static_cast<uint32_t>(REG_DWORD));
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(h.head_Get_reg(&root, tbformat_key().c_str(), "Def_NONE", &type, &value, &size), -1);
  EXPECT_EQ(h.head_Get_reg(&root, "SOFTWARE\\NoSuchKey", "Def_KOHO", &type, &value, &size), -1);
}

}  // namespace
