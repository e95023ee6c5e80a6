// The character-category set: tables, voiced kana pseudo-codes, the category
// rules and the registry switches TPCHRCHK, SHWTPRODUCT and Def_CATCNTL.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "templex/tests/tx_helpers.h"

using namespace txtest;

namespace {

std::string chosen(const CTBFMT_CAT& c) {
  std::string out(c.cat_Get_catslctlen() + 1, '\0');
  c.cat_Get_catslctchr(reinterpret_cast<unsigned char*>(out.data()));
  out.resize(c.cat_Get_catslctlen());
  return out;
}

std::string all(const CTBFMT_CAT& c) {
  std::string out(c.cat_Get_catalllen() + 1, '\0');
  c.cat_Get_catallchr(reinterpret_cast<unsigned char*>(out.data()));
  out.resize(c.cat_Get_catalllen());
  return out;
}

uint32_t full_count(const CTBFMT_CAT& c) {
  unsigned char map[32];
  c.cat_Get_catalltbl(map);
  return c.cat_Get_catcnt(map);
}

class CategorySet : public TxTest {};

TEST_F(CategorySet, BasicCategoryTables) {
  struct Case {
    uint32_t flags;
    uint32_t codes;
    uint32_t bytes;
  };
  const Case cases[] = {
      {0x10, 77, 103},  // KAT: 26 voiced pseudo-codes write two bytes each
      {0x08, 26, 26},   // ALP
      {0x04, 10, 10},   // NUM
      {0x02, 24, 24},   // SYM
      {0x01, 1, 1},     // HYP
      {0x11, 77, 103},  // the hyphen is in the katakana table too
      {0x20, 0, 0},     // HIR has no table
  };
  for (const Case& k : cases) {
    CTBFMT_CAT c;
    ASSERT_EQ(U(c.cat_Put_catflg(k.flags, tbf::RECOG, tbf::HAND_ANK)), 0u) << k.flags;
    EXPECT_EQ(full_count(c), k.codes) << k.flags;
    EXPECT_EQ(c.cat_Get_catalllen(), k.bytes) << k.flags;
  }
  // Changing the flags takes the old tables away again.
  CTBFMT_CAT c;
  ASSERT_EQ(U(c.cat_Put_catflg(0x10, 1, 1)), 0u);
  ASSERT_EQ(U(c.cat_Put_catflg(0x04, 1, 1)), 0u);
  EXPECT_EQ(all(c), "0123456789");
}

TEST_F(CategorySet, VoicedKanaRoundTripThroughPseudoCodes) {
  struct Case {
    const char* text;     // chosen characters as given
    uint32_t bits;        // bits set
    const char* written;  // written back
  };
  const Case cases[] = {
      {"\xB6\xDE", 1, "\xB6\xDE"},                // ga: one pseudo-code 0x86
      {"\xCA\xDF", 1, "\xCA\xDF"},                // pa: pseudo-code 0x95
      {"\xB3\xDE\xCA\xDE", 2, "\xB3\xDE\xCA\xDE"}, // vu, ba
      {"\xDF", 1, "\xDF"},                        // a lone mark sets its own code
      {"A\xDE", 2, "\xDE" "A"},                   // a mark after a plain letter: first when written
      {"\xB6\xDF", 2, "\xDF\xB6"},                // ka cannot take the semi-voiced mark
  };
  for (const Case& k : cases) {
    CTBFMT_CAT c;
    ASSERT_EQ(U(c.cat_Put_cattbl(k.text, tbf::RECOG, tbf::HAND_ANK)), 0u) << k.text;
    unsigned char map[32];
    c.cat_Get_catslcttbl(map);
    EXPECT_EQ(c.cat_Get_catcnt(map), k.bits) << k.text;
    EXPECT_EQ(chosen(c), k.written);
    // What is written reads back to the same set.
    CTBFMT_CAT d;
    ASSERT_EQ(U(d.cat_Put_cattbl(chosen(c).c_str(), tbf::RECOG, tbf::HAND_ANK)), 0u);
    EXPECT_EQ(chosen(d), k.written);
  }
  // The pseudo-code shows in the full bitmap: 0xB6 0xDE is code 0x86.
  CTBFMT_CAT c;
  ASSERT_EQ(U(c.cat_Put_cattbl("\xB6\xDE", 1, 1)), 0u);
  EXPECT_TRUE(c.cat_Has(0x86));
  EXPECT_FALSE(c.cat_Has(0xB6));
}

TEST_F(CategorySet, RulesAndRefusals) {
  struct Case {
    uint32_t flags;
    uint16_t attr;
    uint32_t code;
  };
  const Case cases[] = {
      {0x800 | 0x300, tbf::HAND_JPN, 0x80009003u},  // ADR with NAM
      {0x800, tbf::HAND_JPN, 0},
      {0x800, tbf::PRINT_ANK_O, 0x80009002u},
      {0x800, tbf::HAND_ANK, 0},
      {0x80000, tbf::PRINT_ANK_B, 0x80009002u},
      {0, tbf::HAND_ANK, 0x80009000u},  // nothing at all
  };
  for (const Case& k : cases) {
    CTBFMT_CAT c;
    EXPECT_EQ(U(c.cat_Put_catflg(k.flags, tbf::RECOG, k.attr)), k.code) << std::hex << k.flags;
    EXPECT_EQ(c.cat_Get_catflg(), k.code ? 0u : k.flags);
  }
  CTBFMT_CAT c;
  EXPECT_EQ(U(c.cat_Put_cattbl("", 1, 1)), 0x80009000u);
  EXPECT_EQ(U(c.cat_Put_cattbl("a", 1, 1)), 0x80009004u);
  EXPECT_EQ(U(c.cat_Put_cattbl("A B", 1, 1)), 0x80009004u);
  // Chosen characters let flags 0 pass.
  ASSERT_EQ(U(c.cat_Put_cattbl("AB", 1, 1)), 0u);
  EXPECT_EQ(U(c.cat_Put_catflg(0, 1, 1)), 0u);
  EXPECT_EQ(all(c), "AB");
}

TEST_F(CategorySet, OutputCharacterBits) {
  CTBFMT_CAT c;
  unsigned char out[32] = {};
  // Skip one character, set the next two; a voiced kana counts one.
  EXPECT_EQ(c.cat_Get_outchrTOouttbl("1\xB6\xDE" "2x", 1, 2, out), 2);
  CTBFMT_CAT probe;
  ASSERT_EQ(U(probe.cat_Put_cattbl("\xB6\xDE" "2", 1, 1)), 0u);
  unsigned char want[32];
  probe.cat_Get_catslcttbl(want);
  EXPECT_EQ(std::memcmp(out, want, 32), 0);
  unsigned char bad[32] = {};
  EXPECT_EQ(c.cat_Get_outchrTOouttbl("1 2", 0, 5, bad), -1);
  EXPECT_EQ(c.cat_Get_outchrTOouttbl("", 0, 5, bad), 0);
}

TEST_F(CategorySet, TpchrchkLimitsToDigitsAndHyphen) {
  set_dword("TPCHRCHK", tbf::HAND_ANK);
  CTBFMT_CAT c;
  ASSERT_EQ(U(c.cat_Put_catflg(0x1F, tbf::RECOG, tbf::HAND_ANK)), 0u);
  EXPECT_EQ(c.cat_Get_catflg(), 5u);
  EXPECT_EQ(all(c), "-0123456789");
  EXPECT_EQ(U(c.cat_Put_cattbl("12A", tbf::RECOG, tbf::HAND_ANK)), 0x80009004u);
  EXPECT_EQ(U(c.cat_Put_cattbl("1-2", tbf::RECOG, tbf::HAND_ANK)), 0u);
  // Another attribute, or a mark field, is not limited.
  CTBFMT_CAT d;
  ASSERT_EQ(U(d.cat_Put_catflg(0x1F, tbf::RECOG, tbf::PRINT_ANK_B)), 0u);
  EXPECT_EQ(d.cat_Get_catflg(), 0x1Fu);
  EXPECT_EQ(U(d.cat_Put_cattbl("A", tbf::MARK, tbf::HAND_ANK)), 0u);
}

TEST_F(CategorySet, ExtendedCategoriesFoldOnlyWithBothSwitches) {
  struct Case {
    uint32_t shwt, catcntl;
    uint32_t flags;
    const char* table;
  };
  const Case cases[] = {
      {1, 1, 0x40000000u | 0x04, "0123456789"},
      {1, 0, 0x40000000u, ""},
      {0, 1, 0x40000000u, ""},
      {3, 5, 0x40000000u | 0x04, "0123456789"},  // only bit 0 counts
  };
  for (const Case& k : cases) {
    set_dword("SHWTPRODUCT", k.shwt);
    set_dword("Def_CATCNTL", k.catcntl);
    CTBFMT_CAT c;
    ASSERT_EQ(U(c.cat_Put_catflg(0x40000000u, tbf::RECOG, tbf::PRINT_JPN)), 0u);
    EXPECT_EQ(c.cat_Get_catflg(), k.flags) << k.shwt << k.catcntl;
    EXPECT_EQ(all(c), k.table);
  }
}

TEST_F(CategorySet, ValueSemanticsAndUnion) {
  CTBFMT_CAT a, b;
  ASSERT_EQ(U(a.cat_Put_catflg(0x04, 1, 1)), 0u);
  ASSERT_EQ(U(b.cat_Put_cattbl("XY", 1, 1)), 0u);
  CTBFMT_CAT u = a | b;
  EXPECT_EQ(u.cat_Get_catflg(), 0x04u);
  EXPECT_EQ(all(u), "0123456789XY");
  EXPECT_EQ(chosen(u), "XY");
  CTBFMT_CAT copy = u;
  u.cat_Init_catslcttbl();
  EXPECT_EQ(chosen(copy), "XY");
}

}  // namespace

namespace {

TEST_F(CategorySet, RefusedChosenTextKeepsWhatWasSetSoFar) {
  CTBFMT_CAT c;
  ASSERT_EQ(U(c.cat_Put_catflg(0x04, 1, 1)), 0u);
  ASSERT_EQ(U(c.cat_Put_cattbl("AB", 1, 1)), 0u);
  // The walk stops at the space: X and Y stay chosen, A and B are gone.
  EXPECT_EQ(U(c.cat_Put_cattbl("XY Z", 1, 1)), 0x80009004u);
  EXPECT_EQ(chosen(c), "XY");
  EXPECT_EQ(all(c), "0123456789XY");
  // Refused by TPCHRCHK before the walk: only the flags' tables remain.
  set_dword("TPCHRCHK", 1);
  EXPECT_EQ(U(c.cat_Put_cattbl("Q", tbf::RECOG, tbf::HAND_ANK)), 0x80009004u);
  EXPECT_EQ(chosen(c), "");
  EXPECT_EQ(all(c), "0123456789");
}

}  // namespace
