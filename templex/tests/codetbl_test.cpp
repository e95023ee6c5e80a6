// The code-table holder over installed recognition dictionaries: the
// identification code of a Japanese field is tested against the field's
// class table.
#include <gtest/gtest.h>

#include "diclist.h"
#include "dicwrite.h"
#include "tx_helpers.h"

namespace {

using txtest::U;

class CodeTables : public txtest::TxTest {
 protected:
  // Installs the writer's sample set: its kanji class tables hold one,
  // middle, mountain, river and rice field.
  void install_sample() {
    const std::string src = sandbox_.make_dir("dic") + "/src";
    const std::string inst = sandbox_.root() + "/dic/inst";
    ASSERT_EQ(dicw::write_sample_set(src, dicw::SampleOptions{}), 0u);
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
