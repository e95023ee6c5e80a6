// The code-table holder over installed recognition dictionaries: the
// identification code of a Japanese field is tested against the field's
// class table.
#include <gtest/gtest.h>

#include "Moji_Recog/src/diclist.h"
#include "Moji_Recog/src/tests/dicset.h"
#include "templex/tests/tx_helpers.h"

namespace {

using txtest::U;

class CodeTables : public txtest::TxTest {
 protected:
  // Installs the recognition library's test set: its kanji class tables
  // hold one, middle, mountain, river and rice field.
  void install_sample() {
    const std::string src = sandbox_.make_dir("dic") + "/src";
    const std::string inst = sandbox_.root() + "/dic/inst";
    ASSERT_EQ(gctest::write_set_files(src), 0u);
    ASSERT_EQ(Vesk_MojiRecog_Install(src.c_str(), inst.c_str(), nullptr, 'C', 0), 0u);
  }
  CTBFMT_DCVF* ident_of(CTBFMT_HEAD& h, const char* name, uint16_t attr, uint16_t rect_type) {
    CTBFMT_FIELD* f = txtest::make_field(h, name, tbf::RECOG, attr);
    CTBFMT_RECT* r = txtest::add_rect(f, rect_type);
    EXPECT_EQ(U(r->rect_Put_cols(4)), 0u);
    f->fld_dcvf_creat();
    return f->fld_Get_dcvfcp();
  }
};

TEST_F(CodeTables, JapaneseIdentificationCodesAreTestedAgainstTheClassTable) {
  install_sample();
  CTBFMT_HEAD h;
  h.head_CMojiRecog_creat();
  const CMoji_Recog* holder = h.head_Get_CMojiRecogcp();
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->open_flag, 1u);
  EXPECT_NE(holder->k2_s, nullptr);
  EXPECT_NE(holder->n2_s, nullptr);
  EXPECT_NE(holder->a4_a, nullptr);

  CTBFMT_DCVF* hand = ident_of(h, "HAND", tbf::HAND_JPN, tbf::FIX_HAND_JPN);
  CTBFMT_DCVF* print = ident_of(h, "PRINT", tbf::PRINT_JPN, tbf::DCV_PRINT_JPN);
  // The sample's kanji rows carry the category word 0x8001: a printed field
  // with its default categories (0xFE000000) shares no bit with them, so even
  // a kanji that the table holds is refused until the field's categories meet
  // the rows'.
  EXPECT_EQ(U(print->dcvf_Chk_ident("山田")), 0x80006229u);
  CTBFMT_FIELD* print_field = print->dcvf_Get_fieldp();
  ASSERT_EQ(U(print_field->fld_Put_catflg(0xFE000000u | 0x8000u)), 0u);
  for (CTBFMT_DCVF* d : {hand, print}) {
    EXPECT_EQ(U(d->dcvf_Chk_ident("山田")), 0u);
    EXPECT_EQ(U(d->dcvf_Chk_ident("山林")), 0x80006229u);  // forest is not in the table
    EXPECT_EQ(U(d->dcvf_Put_ident("林")), 0x80006229u);
    EXPECT_EQ(U(d->dcvf_Put_ident("川中")), 0u);
  }

  // Without the holder nothing is looked up.
  h.head_CMojiRecog_delete();
  EXPECT_EQ(h.head_Get_CMojiRecogcp(), nullptr);
  EXPECT_EQ(U(hand->dcvf_Chk_ident("山林")), 0u);
}

TEST_F(CodeTables, EachColumnsCategoriesMustMeetTheRowsCategoryWord) {
  install_sample();
  CTBFMT_HEAD h;
  h.head_CMojiRecog_creat();
  ASSERT_NE(h.head_Get_CMojiRecogcp(), nullptr);
  ASSERT_EQ(gctest::set_kanji_rows(gctest::SetOptions{}.kanji).at(0).category, 0x8001u);
  // A handwritten-Japanese field whose two columns carry their own
  // categories: the first the field's word 0x8000, which the rows (0x8001)
  // share, the second only ADR, which they do not.
  CTBFMT_DCVF* d = ident_of(h, "HAND", tbf::HAND_JPN, tbf::FIX_HAND_JPN);
  CTBFMT_RECT* r = d->dcvf_Get_fieldp()->fld_Get_rectfp();
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(U(r->rect_char_creat(0x8000, "", nullptr, nullptr)), 0u);
  ASSERT_EQ(U(r->rect_char_creat(0x800, "", nullptr, nullptr)), 0u);
  struct Case {
    const char* ident;
    uint32_t code;
  };
  const Case cases[] = {
      {"山", 0},                 // first column: shared bit
      {"山田", 0x80006229u},     // second column: no shared bit
      {"林", 0x80006229u},       // no row at all
  };
  for (const Case& k : cases) {
    EXPECT_EQ(U(d->dcvf_Chk_ident(k.ident)), k.code) << k.ident;
  }
  // The setter stores nothing when the check refuses.
  EXPECT_EQ(U(d->dcvf_Put_ident("山田")), 0x80006229u);
  EXPECT_EQ(d->dcvf_Get_identlen(), 0u);
  EXPECT_EQ(U(d->dcvf_Put_ident("川")), 0u);
  EXPECT_EQ(d->dcvf_Get_identlen(), 2u);
}

TEST_F(CodeTables, SingleByteCodesMeetEachColumnsBitmap) {
  install_sample();
  CTBFMT_HEAD h;
  h.head_CMojiRecog_creat();
  ASSERT_NE(h.head_Get_CMojiRecogcp(), nullptr);
  ASSERT_NE(h.head_Get_CMojiRecogcp()->a4_a, nullptr);
  // Columns: digits only, then letters only, then two with the field's own
  // set (all basic categories) from a second rectangle without characters.
  CTBFMT_DCVF* d = ident_of(h, "ANK", tbf::HAND_ANK, tbf::FIX_HAND_ANK);
  CTBFMT_FIELD* f = d->dcvf_Get_fieldp();
  CTBFMT_RECT* first = f->fld_Get_rectfp();
  ASSERT_EQ(U(first->rect_Put_cols(2)), 0u);
  ASSERT_EQ(U(first->rect_char_creat(0x04, "", nullptr, nullptr)), 0u);
  ASSERT_EQ(U(first->rect_char_creat(0x08, "", nullptr, nullptr)), 0u);
  CTBFMT_RECT* second = txtest::add_rect(f, tbf::FIX_HAND_ANK, 100);
  ASSERT_EQ(U(second->rect_Put_cols(2)), 0u);
  struct Case {
    const char* ident;
    uint32_t flags;  // Def_DCVFCDFLG
    uint32_t code;
  };
  const Case cases[] = {
      {"1A-\xB6\xDE", 0, 0},            // the voiced kana counts as one column
      {"A1", 0, 0x80006229u},           // a letter in the digits' column
      {"11", 0, 0x80006229u},           // a digit in the letters' column
      {"A1", 0x1, 0},                   // the setting skips the check for HAND_ANK
      {"A1", 0x2, 0x80006229u},         // ... but not the printed fields' bit
      {"1Aa", 0, 0x80006229u},          // a lower-case letter has no class
      {"1A-55", 0, 0x8000622Au},        // more characters than columns
  };
  for (const Case& k : cases) {
    set_dword("Def_DCVFCDFLG", k.flags);
    EXPECT_EQ(U(d->dcvf_Chk_ident(k.ident)), k.code) << k.ident << " " << k.flags;
  }
}

TEST_F(CodeTables, WithoutDictionariesTheHolderHasNoIndexes) {
  CTBFMT_HEAD h;
  h.head_CMojiRecog_creat();
  const CMoji_Recog* holder = h.head_Get_CMojiRecogcp();
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->k2_s, nullptr);
  CTBFMT_DCVF* hand = ident_of(h, "HAND", tbf::HAND_JPN, tbf::FIX_HAND_JPN);
  EXPECT_EQ(U(hand->dcvf_Chk_ident("山林")), 0u);  // a missing index passes
}

}  // namespace
