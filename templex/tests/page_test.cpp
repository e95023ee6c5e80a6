// Page-level values at 200 dots per inch, document-imaging link records and
// the Shift-JIS text routines of the header.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "templex/tests/tx_helpers.h"

using namespace txtest;

namespace {

class PageLevel : public TxTest {
 protected:
  CTBFMT_EXTR* extr(CTBFMT_HEAD& h) {
    EXPECT_EQ(U(h.head_Put_dnst(200, 200)), 0u);
    CTBFMT_EXTR* e = nullptr;
    EXPECT_EQ(U(h.head_extr_creat(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, &e)), 0u);
    return e;
  }
};

TEST_F(PageLevel, SheetLimitsInDotsAt200Dpi) {
  CTBFMT_HEAD h;
  CTBFMT_EXTR* e = extr(h);
  ASSERT_NE(e, nullptr);
  // A record made for the pattern method keeps its defaults.
  EXPECT_EQ(e->extr_Get_skew(), 32767);
  EXPECT_EQ(e->extr_Get_layout(), 1u);
  EXPECT_EQ(e->extr_Get_cntl(), 1u);
  uint32_t wmax, wmin, hmax, hmin;
  e->extr_Get_ChkSHTsize(&wmax, &wmin, &hmax, &hmin);
  EXPECT_EQ(wmax, 2440u);  // 310 mm
  EXPECT_EQ(wmin, 370u);   // 47.07 mm
  EXPECT_EQ(hmax, 3346u);  // 425 mm
  EXPECT_EQ(hmin, 542u);   // 68.91 mm
  e->extr_Get_ChkMARKsize(&wmax, &wmin, &hmax, &hmin);
  EXPECT_EQ(wmax, 83u);
  EXPECT_EQ(wmin, 36u);
  EXPECT_EQ(hmax, 86u);
  EXPECT_EQ(hmin, 5u);
  // Millimetre limits from the registry are decimal texts.
  set_text("Def_SWDTH_MAX", "254");
  e->extr_Get_ChkSHTsize(&wmax, &wmin, &hmax, &hmin);
  EXPECT_EQ(wmax, 2000u);
}

// Restores the C locale that a test set otherwise.
struct LocaleGuard {
  ~LocaleGuard() { std::setlocale(LC_ALL, "C"); }
};

TEST_F(PageLevel, MillimetreSettingsReadTheSameInEveryLocale) {
  // A program that hosts the library may set a locale whose decimal mark
  // is a comma; the settings still hold "2.5".
  LocaleGuard guard;
  const char* comma = nullptr;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"}) {
    if (std::setlocale(LC_ALL, name) != nullptr && *std::localeconv()->decimal_point == ',') {
      comma = name;
      break;
    }
  }
  if (comma == nullptr) GTEST_SKIP() << "no locale with a decimal comma here (scripts/setup makes de_DE.UTF-8)";
  CTBFMT_HEAD h;
  CTBFMT_EXTR* e = extr(h);
  ASSERT_NE(e, nullptr);
  struct Case {
    const char* text;
    uint32_t dots;  // at 200 dots per inch
  } cases[] = {
      {"2.5", 19},    // 2.5 mm, not 2
      {" +2.5", 19},  // leading blanks and a sign, as before
      {"254", 2000},
      {"2,5", 15},    // the comma is not a decimal mark in a setting: 2 mm
      {"mm", 2440},   // no number: the default 310 mm
  };
  for (const Case& c : cases) {
    set_text("Def_SWDTH_MAX", c.text);
    uint32_t wmax, wmin, hmax, hmin;
    e->extr_Get_ChkSHTsize(&wmax, &wmin, &hmax, &hmin);
    EXPECT_EQ(wmax, c.dots) << c.text << " in " << comma;
  }
}

TEST_F(PageLevel, EdgeRecordChecks) {
  CTBFMT_HEAD h;
  CTBFMT_EXTR* e = extr(h);
  struct Case {
    const char* what;
    int16_t sx, sy, skew;
    uint16_t cnvsx, cnvsy, w, hh;
    uint32_t code;
  };
  const Case cases[] = {
      {"upright A4", 0, 0, 100, 10, 10, 1654, 2338, 0},
      {"turned sheet: width held against the height limits", 0, 0, 100, 10, 10, 2500, 1700, 0},
      {"upright too wide", 0, 0, 100, 10, 10, 2500, 3000, 0x80001544u},
      {"turned too high for the width limits", 0, 0, 100, 10, 10, 3000, 2500, 0x8000154Cu},
      {"turned too narrow for the height limits", 0, 0, 100, 10, 10, 500, 400, 0x80001544u},
      {"skew 0", 0, 0, 0, 10, 10, 1654, 2338, 0x80001528u},
      {"skew X beyond the image", 9000, 0, 100, 10, 10, 1654, 2338, 0x80001514u},
      {"origin 0", 0, 0, 100, 0, 10, 1654, 2338, 0x80001534u},
      {"sheet past the image", 0, 0, 100, 7000, 10, 1654, 2338, 0x80001544u},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(U(e->extr_Put_edge(k.sx, k.sy, k.skew, k.cnvsx, k.cnvsy, k.w, k.hh, 7)), k.code)
        << k.what;
  }
  // The last accepted values stand.
  EXPECT_EQ(e->extr_Get_swdth(), 2500u);
  EXPECT_EQ(e->extr_Get_shigh(), 1700u);
  EXPECT_EQ(e->extr_Get_lrdist(), 7u);
  // With the width switches off the turned sheet's width is not compared.
  set_dword("Def_SWMINCHK", 0);
  EXPECT_EQ(U(e->extr_Put_edge(0, 0, 100, 10, 10, 500, 400, 0)), 0u);
}

TEST_F(PageLevel, BaseMarkAndSmallValues) {
  CTBFMT_HEAD h;
  CTBFMT_EXTR* e = extr(h);
  EXPECT_EQ(U(e->extr_Put_basemark(0, 0, 100, 10, 10, 50, 50, 1500, 2200)), 0u);
  EXPECT_EQ(e->extr_Get_markw(), 50u);
  EXPECT_EQ(e->extr_Get_swdth(), 0u);
  EXPECT_EQ(U(e->extr_Put_basemark(0, 0, 100, 10, 10, 20, 50, 1500, 2200)), 0x80001554u);
  EXPECT_EQ(U(e->extr_Put_basemark(0, 0, 100, 10, 10, 50, 90, 1500, 2200)), 0x8000155Cu);
  EXPECT_EQ(U(e->extr_Put_basemark(0, 0, 100, 10, 10, 50, 50, 0, 2200)), 0x80001564u);
  EXPECT_EQ(U(e->extr_Put_basemark(0, 0, 100, 10, 10, 50, 50, 2400, 2600)), 0x80001564u);
  EXPECT_EQ(U(e->extr_Put_basemark(0, 0, 100, 10, 10, 50, 50, 1500, 3400)), 0x8000156Cu);
  EXPECT_EQ(e->extr_Get_ubdist(), 2200u);
  EXPECT_EQ(U(e->extr_Put_layout(3)), 0x80001584u);
  EXPECT_EQ(U(e->extr_Put_layout(8)), 0u);
  // Size checks above 3 mm (23 dots at 200 dpi) are stored as 0 and 0.
  EXPECT_EQ(U(e->extr_Put_chksize(23, 23)), 0u);
  EXPECT_EQ(e->extr_Get_chkwdth(), 23u);
  EXPECT_EQ(U(e->extr_Put_chksize(24, 10)), 0u);
  EXPECT_EQ(e->extr_Get_chkwdth(), 0u);
  EXPECT_EQ(e->extr_Get_chkhigh(), 0u);
  CTBFMT_EXTR* again = nullptr;
  EXPECT_EQ(U(h.head_extr_creat(2, 0, 0, 0, 100, 10, 10, 1654, 2338, 0, 0, 0, 0, &again)),
            0x800015E0u);
  h.head_extr_delete();
  EXPECT_EQ(U(h.head_extr_creat(2, 0, 0, 0, 0, 10, 10, 1654, 2338, 0, 0, 0, 0, &again)),
            0x80001528u);
  EXPECT_EQ(h.head_Get_extrcp(), nullptr);
}

TEST_F(PageLevel, DocumentImagingFieldRecord) {
  CTBFMT_HEAD h;
  CTBFMT_FIELD* fields[9];
  for (int i = 0; i < 9; ++i) {
    fields[i] = make_field(h, ("F" + std::to_string(i)).c_str(), tbf::RECOG, tbf::HAND_ANK);
    fields[i]->fld_dcvf_creat();
  }
  for (int i = 0; i < 8; ++i) ASSERT_EQ(U(fields[i]->fld_Get_dcvfcp()->dcvf_Put_key(1)), 0u);
  CTBFMT_DCVF* ninth = fields[8]->fld_Get_dcvfcp();
  EXPECT_EQ(U(ninth->dcvf_Put_key(1)), 0x8000621Au);
  EXPECT_EQ(ninth->dcvf_Get_key(), 0u);
  EXPECT_EQ(U(fields[0]->fld_Get_dcvfcp()->dcvf_Put_key(1)), 0u);
  ninth->dcvf_Put_lform(0x18);
  EXPECT_EQ(ninth->dcvf_Get_lform(), 0u);
  ninth->dcvf_Put_lform(0x10);
  EXPECT_EQ(ninth->dcvf_Get_lform(), 0x10u);
  // Identification codes against the field's columns and categories.
  CTBFMT_RECT* r = add_rect(fields[8], tbf::FIX_HAND_ANK);
  ASSERT_EQ(U(r->rect_Put_cols(4)), 0u);
  EXPECT_EQ(U(ninth->dcvf_Put_ident("12345")), 0x8000622Au);
  EXPECT_EQ(U(ninth->dcvf_Put_ident("12 4")), 0x80006229u);
  EXPECT_EQ(U(ninth->dcvf_Put_ident("\x82\x50")), 0x80006229u);
  EXPECT_EQ(U(ninth->dcvf_Put_ident("\xB6\xDE" "12")), 0u);
  EXPECT_EQ(ninth->dcvf_Get_identlen(), 4u);
  // The embedded record is hidden until its tag is given.
  CTBFMT_FIELD* plain = make_field(h, "P", tbf::RECOG, tbf::HAND_JPN);
  EXPECT_EQ(plain->fld_Get_dcvfcp(), nullptr);
}

TEST(TextRoutines, ShiftJisScans) {
  const unsigned char table[] = {0x8E, 0x5C, 'A', 0};  // a kanji whose trail byte is '\'
  EXPECT_EQ(CTBFMT_HEAD::head_mbschr_S(table, '\\'), nullptr);
  EXPECT_EQ(CTBFMT_HEAD::head_mbschr_S(table, 'A'), table + 2);
  EXPECT_EQ(CTBFMT_HEAD::head_mbschr_W(table, 0x8E5C), table);
  const unsigned char five[] = {'a', 0x82, 0xA0, 'b', 0x82, 0xA2, 'c', 0};
  EXPECT_EQ(CTBFMT_HEAD::head_mbslen(five), 5u);
  const unsigned char dangling[] = {'a', 0x82, 0};  // a lead byte before the end
  EXPECT_EQ(CTBFMT_HEAD::head_mbslen(dangling), 2u);
  EXPECT_EQ(CTBFMT_HEAD::head_mbschr_S(dangling, 0), nullptr);
  EXPECT_EQ(CTBFMT_HEAD::head_mbsbtype(five, 1), 1);
  EXPECT_EQ(CTBFMT_HEAD::head_strnicmp("abcX", "ABCy", 3), 0);
  EXPECT_NE(CTBFMT_HEAD::head_strnicmp("abcX", "ABCy", 4), 0);
}

TEST(TextRoutines, Inspections) {
  struct Case {
    const char* text;
    int single, wide, expr, sentence, wide_only;
  };
  const Case cases[] = {
      {"FUNC_1", 0, 0, 0, 0, -1},
      {"FUNC.1", -1, -1, 0, 0, -1},
      {"", -1, -1, -1, 0, 0},
      {"\x82\xA0\x82\xA2", -1, 0, 0, -1, 0},
      {"A$", -1, -1, -1, 0, -1},
      {"A B", -1, -1, 0, 0, -1},
      {"\x82\xA0" "A", -1, 0, 0, -1, -1},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(CTBFMT_HEAD::head_INSPECTION_Single_Chr(k.text), k.single) << k.text;
    EXPECT_EQ(CTBFMT_HEAD::head_INSPECTION_Wide_Chr(k.text), k.wide) << k.text;
    EXPECT_EQ(CTBFMT_HEAD::head_INSPECTION_Post_Chk_edit_calc(k.text), k.expr) << k.text;
    EXPECT_EQ(CTBFMT_HEAD::head_INSPECTION_Chk_sentence(k.text), k.sentence) << k.text;
    EXPECT_EQ(CTBFMT_HEAD::head_INSPECTION_Chk_sentence_Wide_Only(k.text), k.wide_only) << k.text;
  }
  EXPECT_EQ(CTBFMT_HEAD::head_INSPECTION_Single_Chr(nullptr), -1);
}

TEST(TextRoutines, ControlCodesToSpaces) {
  char a[] = "AB\r\nCD\tE";
  CTBFMT_HEAD::head_CntlCodeToSp(a);
  EXPECT_STREQ(a, "AB CD E");
  char b[] = "A\nB\rC";
  CTBFMT_HEAD::head_CntlCodeToSp(b);
  EXPECT_STREQ(b, "A\nB\rC");
  EXPECT_EQ(CTBFMT_HEAD::head_INSPECTION_Post_Chk_edit_calc(b), -1);
  char c[] = "\x82\x09\t";  // 0x09 here is a trail byte, not a TAB
  CTBFMT_HEAD::head_CntlCodeToSp(c);
  EXPECT_STREQ(c, "\x82\x09 ");
}

}  // namespace
