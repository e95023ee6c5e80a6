// Checked setters refuse bad values with their exact codes and leave the
// record as the rules say; unchecked setters store as told.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "templex/tests/tx_helpers.h"

using namespace txtest;

namespace {

// Adds nothing to TxTest; the helpers come from tx_helpers.h.
class Setters : public TxTest {};

// Copies the text into a std::string, so a value taken before a setter call can be compared after
// it.
std::string str(const String& s) { return static_cast<const char*>(s); }

// Each case runs on a fresh head holding OTHER and F, so "duplicate name" has a name to clash
// with. A refused setter must leave name, option, mark text, type and candidate count as they
// were.
TEST_F(Setters, FieldValuesTable) {
  struct Case {
    const char* what;
    std::function<int32_t(CTBFMT_FIELD*)> put;
    uint32_t code;
  };
  const Case cases[] = {
      {"empty name", [](CTBFMT_FIELD* f) { return f->fld_Put_name(""); }, 0x80006018u},
      {"name with '.'", [](CTBFMT_FIELD* f) { return f->fld_Put_name("A.B"); }, 0x80006018u},
      {"name with full-width space",
       [](CTBFMT_FIELD* f) { return f->fld_Put_name("A\x81\x40" "B"); }, 0x80006018u},
      {"duplicate name", [](CTBFMT_FIELD* f) { return f->fld_Put_name("OTHER"); }, 0x800060E4u},
      {"double-byte name", [](CTBFMT_FIELD* f) { return f->fld_Put_name("\x8E\x81"); }, 0},
      {"type 3", [](CTBFMT_FIELD* f) { return f->fld_Put_type(3); }, 0x80006038u},
      {"option ':' first", [](CTBFMT_FIELD* f) { return f->fld_Put_opt(":A"); }, 0x80006048u},
      {"option ':' last", [](CTBFMT_FIELD* f) { return f->fld_Put_opt("A:"); }, 0x80006048u},
      {"option '::'", [](CTBFMT_FIELD* f) { return f->fld_Put_opt("A::B"); }, 0x80006048u},
      {"option with space", [](CTBFMT_FIELD* f) { return f->fld_Put_opt("A B"); }, 0x80006048u},
      {"option two items", [](CTBFMT_FIELD* f) { return f->fld_Put_opt("A=1:B=2"); }, 0},
      {"option colon double colon",
       [](CTBFMT_FIELD* f) { return f->fld_Put_opt("A:\x82\x60:B"); }, 0},
      {"attr 3", [](CTBFMT_FIELD* f) { return f->fld_Put_attr(3); }, 0x80006058u},
      {"koho 0", [](CTBFMT_FIELD* f) { return f->fld_Put_koho(0); }, 0x80006069u},
      {"markon empty", [](CTBFMT_FIELD* f) { return f->fld_Put_markon(""); }, 0x800060B8u},
      {"markon two chars", [](CTBFMT_FIELD* f) { return f->fld_Put_markon("XY"); }, 0x800060B8u},
      {"markon full-width one", [](CTBFMT_FIELD* f) { return f->fld_Put_markon("\x81\x9B"); }, 0},
      {"markon full-width space",
       [](CTBFMT_FIELD* f) { return f->fld_Put_markon("\x81\x40"); }, 0x800060B8u},
      {"cattbl lower case", [](CTBFMT_FIELD* f) { return f->fld_Put_cattbl("a"); }, 0x8000608Cu},
      {"catflg ADR on printed",
       [](CTBFMT_FIELD* f) {
         // The attribute is changed through the two-argument form first, so the category flag is
         // then judged against a printed field.
         f->fld_Put_attr(tbf::PRINT_ANK_O, 0);
         return f->fld_Put_catflg(0x800);
       },
       0x8000608Au},
  };
  for (const Case& k : cases) {
    CTBFMT_HEAD h;
    make_field(h, "OTHER", tbf::RECOG, tbf::HAND_ANK);
    CTBFMT_FIELD* f = make_field(h, "F", tbf::RECOG, tbf::HAND_ANK);
    // Snapshot before the call, taken as copies, so later changes to the record cannot alter it.
    const std::string name = str(f->fld_Get_constname());
    const std::string opt = str(f->fld_Get_constopt());
    const std::string markon = str(f->fld_Get_constmarkon());
    const uint16_t type = f->fld_Get_type(), koho = f->fld_Get_koho();
    EXPECT_EQ(U(k.put(f)), k.code) << k.what;
    // Only refused cases are compared; an accepted setter may change its own value.
    if (k.code) {
      EXPECT_EQ(str(f->fld_Get_constname()), name) << k.what;
      EXPECT_EQ(str(f->fld_Get_constopt()), opt) << k.what;
      EXPECT_EQ(str(f->fld_Get_constmarkon()), markon) << k.what;
      EXPECT_EQ(f->fld_Get_type(), type) << k.what;
      EXPECT_EQ(f->fld_Get_koho(), koho) << k.what;
    }
  }
}

TEST_F(Setters, ClampsAndRegistryDefaults) {
  CTBFMT_HEAD h;
  CTBFMT_FIELD* f = make_field(h, "F", tbf::RECOG, 0);
  // Out-of-range values here are cut, not refused: 25 becomes 20, and 11 becomes 10.
  EXPECT_EQ(U(f->fld_Put_koho(25)), 0u);
  EXPECT_EQ(f->fld_Get_koho(), 20u);
  EXPECT_EQ(U(f->fld_Put_thres(11)), 0u);
  EXPECT_EQ(f->fld_Get_thres(), 10u);
  // A new printed-Japanese field gets its defaults; a second attribute keeps them.
  CTBFMT_FIELD* j = make_field(h, "J", tbf::RECOG, tbf::PRINT_JPN);
  EXPECT_EQ(j->fld_Get_constCatp()->cat_Get_catflg(), 0xFE000000u);
  EXPECT_EQ(str(j->fld_Get_constopt()), "OUT_CODE=S_JIS");
  ASSERT_EQ(U(j->fld_Put_attr(tbf::HAND_ANK)), 0u);
  EXPECT_EQ(j->fld_Get_constCatp()->cat_Get_catflg(), 0xFE000000u);
  EXPECT_EQ(str(j->fld_Get_constopt()), "OUT_CODE=S_JIS");
  // Def_KOHO 0: the attribute, categories and option stay set, the code says so.
  set_dword("Def_KOHO", 0);
  set_dword("Def_THRES", 30);
  CTBFMT_FIELD* k = make_field(h, "K", tbf::RECOG, 0);
  // With Def_KOHO 0, the attribute call returns the same code as the "koho 0" table case, yet the
  // attribute, categories and option are all set.
  EXPECT_EQ(U(k->fld_Put_attr(tbf::HAND_ANK)), 0x80006069u);
  EXPECT_EQ(k->fld_Get_attr(), tbf::HAND_ANK);
  EXPECT_EQ(k->fld_Get_constCatp()->cat_Get_catflg(), 0x1Fu);
  EXPECT_EQ(str(k->fld_Get_constopt()), "OUT_CODE=JIS8");
  // Registry defaults above the limits are cut to the same 20 and 10 as the setters above.
  set_dword("Def_KOHO", 30);
  CTBFMT_FIELD* l = make_field(h, "L", tbf::RECOG, tbf::HAND_ANK);
  EXPECT_EQ(l->fld_Get_koho(), 20u);
  EXPECT_EQ(l->fld_Get_thres(), 10u);
  // A mark field takes its output character from Def_MARK_ON.
  set_text("Def_MARK_ON", "\x81\x9B");
  // The mark text comes from Def_MARK_ON, while the option stays OUT_CODE=JIS8.
  CTBFMT_FIELD* m = make_field(h, "M", tbf::MARK, 1);
  EXPECT_EQ(str(m->fld_Get_constmarkon()), "\x81\x9B");
  EXPECT_EQ(str(m->fld_Get_constopt()), "OUT_CODE=JIS8");
}

TEST_F(Setters, UncheckedFormsStoreAsTold) {
  CTBFMT_HEAD h;
  CTBFMT_FIELD* f = make_field(h, "F", tbf::RECOG, tbf::HAND_ANK);
  // The checked form refuses type 3 with 0x80006038, as in the values table; this form stores it.
  f->fld_Put_type(3, 1);  // stores whatever the flag
  EXPECT_EQ(f->fld_Get_type(), 3u);
  f->fld_Put_name("bad name", 0);
  EXPECT_EQ(str(f->fld_Get_constname()), "bad name");
  // The length follows the stored text: "bad name" is 8 characters.
  EXPECT_EQ(f->fld_Get_namelen(), 8u);
  f->fld_Put_name("other", 1);
  // With flag 1, "other" is not stored and the earlier name remains.
  EXPECT_EQ(str(f->fld_Get_constname()), "bad name");
  f->fld_Put_attr(0x77, 0);
  EXPECT_EQ(f->fld_Get_attr(), 0x77u);
  f->fld_Put_id(3, 0);
  EXPECT_EQ(f->fld_Get_id(), 3u);
}

TEST_F(Setters, SheetIdFieldRules) {
  CTBFMT_HEAD h;
  CTBFMT_FSHT* s = nullptr;
  ASSERT_EQ(U(h.head_fsht_creat(1, 1, &s)), 0u);
  CTBFMT_FIELD* f = make_field(h, "F", tbf::RECOG, tbf::HAND_ANK);
  CTBFMT_FIELD* g = make_field(h, "G", tbf::RECOG, tbf::HAND_ANK);
  CTBFMT_FIELD* j = make_field(h, "J", tbf::RECOG, tbf::HAND_JPN);
  // No sheet ID yet.
  EXPECT_EQ(U(f->fld_Put_id(1)), 0x800060E8u);
  ASSERT_EQ(U(s->fsht_Put_sid("123")), 0u);
  CTBFMT_RECT* r = add_rect(f, tbf::FIX_HAND_ANK);
  ASSERT_EQ(U(r->rect_Put_cols(2)), 0u);
  // The ID "123" has 3 characters but the rectangle has 2 columns; the ID value stays 0.
  EXPECT_EQ(U(f->fld_Put_id(1)), 0x800060E9u);  // 2 columns for 3 characters
  EXPECT_EQ(f->fld_Get_id(), 0u);
  ASSERT_EQ(U(r->rect_Put_cols(3)), 0u);
  // Columns whose categories lack the digits.
  ASSERT_EQ(U(f->fld_Put_catflg(0x08)), 0u);
  // The ID bit is set unchecked first, so the next line shows that a failed checked call clears
  // it.
  f->fld_Put_id(1, 0);
  EXPECT_EQ(U(f->fld_Put_id(1)), 0x80001259u);
  EXPECT_EQ(f->fld_Get_id(), 0u);  // bit 0 cleared on failure
  ASSERT_EQ(U(f->fld_Put_catflg(0x04)), 0u);
  EXPECT_EQ(U(f->fld_Put_id(1)), 0u);
  // On success the head records F as its sheet-ID field. A second field is then refused while F
  // holds that role.
  EXPECT_EQ(h.head_Get_SIDfieldcp(), f);
  EXPECT_EQ(U(g->fld_Put_id(1)), 0x800060E6u);
  EXPECT_EQ(g->fld_Get_id(), 0u);
  // Handwritten Japanese only with Def_SIDFLG.
  f->fld_Rst_AllID();
  EXPECT_EQ(U(j->fld_Put_id(1)), 0x800060EAu);
  set_dword("Def_SIDFLG", 1);
  EXPECT_EQ(U(j->fld_Put_id(1)), 0u);
  // A field that a knowledge record uses cannot be the sheet-ID field.
  j->fld_Rst_AllID();
  CTBFMT_AI* ai = nullptr;
  uint32_t no = 0;
  ASSERT_EQ(U(h.head_ai_creat("AI", 1, 0, &ai, &no)), 0u);
  const uint32_t zip[] = {f->fld_Get_no(), 0};
  ASSERT_EQ(U(ai->ai_Put_zipno(zip)), 0u);
  // F is in the record's postal-code group, so it is refused with code 0x800050E7.
  EXPECT_EQ(U(f->fld_Put_id(1)), 0x800050E7u);
}

TEST_F(Setters, RectangleValues) {
  CTBFMT_HEAD h;
  CTBFMT_FIELD* f = make_field(h, "F", tbf::RECOG, tbf::HAND_ANK);
  RECT_POINT p = pt(10, 10, 10, 20);
  CTBFMT_RECT* r = nullptr;
  uint32_t no = 0;
  // Only the third value differs between these three calls. 8192 is accepted while 10 and 8193 are
  // refused, so 8192 is the largest value taken.
  EXPECT_EQ(U(f->fld_rect_creat(&p, 1, 1, 1, &r, &no)), 0x80007050u);
  p = pt(10, 10, 8192, 20);
  EXPECT_EQ(U(f->fld_rect_creat(&p, 1, 1, 1, &r, &no)), 0u);
  p = pt(10, 10, 8193, 20);
  EXPECT_EQ(U(f->fld_rect_creat(&p, 1, 1, 1, &r, &no)), 0x80007050u);
  p = pt(-5, 10, 20, 20);  // cannot be stored in the 16-bit corners
  EXPECT_EQ(U(f->fld_rect_creat(&p, 1, 1, 1, &r, &no)), 0x80007050u);
  p = pt(10, 10, 20, 20);
  EXPECT_EQ(U(f->fld_rect_creat(&p, 3, 1, 1, &r, &no)), 0x80007089u);
  EXPECT_EQ(U(f->fld_rect_creat(&p, 0x10, 1, 1, &r, &no)), 0x800070E2u);
  // The refused calls add nothing: only the 8192 rectangle exists.
  EXPECT_EQ(f->fld_Get_rectcnt(), 1u);
  r = f->fld_Get_rectfp();
  EXPECT_EQ(U(r->rect_Put_rows(80)), 0u);
  // 81 rows is refused and the earlier 80 is kept.
  EXPECT_EQ(U(r->rect_Put_rows(81)), 0x80007098u);
  EXPECT_EQ(r->rect_Get_rows(), 80u);
  EXPECT_EQ(U(r->rect_Put_nr(30)), 0u);
  // 30 is cut to 20 rather than refused.
  EXPECT_EQ(r->rect_Get_nr(), 20u);
  EXPECT_EQ(U(r->rect_Put_wtafont(1)), 0x80007A18u);
  // The refused font value leaves the existing 6 in place.
  EXPECT_EQ(r->rect_Get_wtafont(), 6u);
  EXPECT_EQ(U(r->rect_Put_cols(0)), 0x800070A9u);
  // Mark output texts: refused when longer than Def_MARKON_CNT...
  char text[] = "ABC";
  // Refused outright; no mark text is stored.
  EXPECT_EQ(U(r->rect_Put_markon(text)), 0x800070C8u);
  EXPECT_EQ(r->rect_Get_markonlen(), 0u);
  // ...or cut when Def_RECTCNTL allows it; the caller's text is left alone.
  set_dword("Def_RECTCNTL", 1);
  EXPECT_EQ(U(r->rect_Chk_markon(text)), 0u);
  // With Def_RECTCNTL 1, "ABC" is cut to "A" and the column count follows, becoming 1. The
  // caller's array keeps "ABC".
  EXPECT_EQ(U(r->rect_Put_markon(text)), 0u);
  EXPECT_STREQ(text, "ABC");
  EXPECT_EQ(str(r->rect_Get_constmarkon()), "A");
  EXPECT_EQ(r->rect_Get_cols(), 1u);
  EXPECT_EQ(str(f->fld_Get_constopt()), "OUT_CODE=JIS8");
  // A two-byte mark text switches the field option from OUT_CODE=JIS8 to OUT_CODE=S_JIS.
  EXPECT_EQ(U(r->rect_Put_markon("\x81\x9B")), 0u);
  EXPECT_EQ(str(f->fld_Get_constopt()), "OUT_CODE=S_JIS");
}

TEST_F(Setters, RectangleImageSettingsFromRegistry) {
  // These registry values are read when the rectangle is created. Def_NR_HJ 50 is capped by
  // Def_NR_MAX 30.
  set_dword("Def_FILTER_HJ", 1);
  set_dword("Def_NR_HJ", 50);
  set_dword("Def_NR_MAX", 30);
  set_dword("Def_PP_ETC", 0);
  CTBFMT_HEAD h;
  CTBFMT_FIELD* f = make_field(h, "F", tbf::RECOG, tbf::HAND_JPN);
  CTBFMT_RECT* r = add_rect(f, tbf::FIX_HAND_JPN);
  EXPECT_EQ(r->rect_Get_filter(), 1u);
  EXPECT_EQ(r->rect_Get_nr(), 30u);
  EXPECT_EQ(r->rect_Get_pp(), 0u);
}

TEST_F(Setters, CharacterRecordCodes) {
  CTBFMT_HEAD h;
  CTBFMT_FIELD* f = make_field(h, "F", tbf::RECOG, tbf::HAND_JPN);
  CTBFMT_RECT* r = add_rect(f, tbf::FIX_HAND_JPN);
  ASSERT_EQ(U(r->rect_Put_cols(5)), 0u);
  CTBFMT_CHAR* c = nullptr;
  uint32_t no = 0;
  // Each refusal has its own code: flag 0xB00 with an empty table, a lower-case table, and neither
  // flag nor table. No character is added by any of them.
  EXPECT_EQ(U(r->rect_char_creat(0xB00, "", &c, &no)), 0x8000801Bu);
  EXPECT_EQ(U(r->rect_char_creat(0, "a", &c, &no)), 0x8000801Cu);
  EXPECT_EQ(U(r->rect_char_creat(0, "", &c, &no)), 0x80008010u);
  EXPECT_EQ(r->rect_Get_charcnt(), 0u);
  // Five columns take five characters; no ends at 5. A sixth is refused.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(U(r->rect_char_creat(0x04, "", &c, &no)), 0u);
  EXPECT_EQ(no, 5u);
  EXPECT_EQ(U(r->rect_char_creat(0x04, "", &c, &no)), 0x800070E5u);
  // On an existing character, flag 0xB00 gives 0x80008010, not the 0x8000801B seen at creation.
  EXPECT_EQ(U(c->char_Put_catflg(0xB00)), 0x80008010u);
  EXPECT_EQ(U(c->char_Put_cattbl("a")), 0x8000801Cu);
}

TEST_F(Setters, PageLevelValues) {
  CTBFMT_HEAD h;
  CTBFMT_BODY body;
  EXPECT_EQ(U(body.body_Put_title("")), 0u);
  EXPECT_EQ(U(body.body_Put_title("A!")), 0x80001118u);
  CTBFMT_MODEL m;
  EXPECT_EQ(U(m.model_Put_basic("C:\\forms\\a.bmp")), 0u);
  // '/' is taken as a folder separator. The stored text keeps the slash as given and is unchanged
  // by the refusals that follow.
  EXPECT_EQ(U(m.model_Put_basic("forms/a.bmp")), 0u);  // '/' separates folders
  // A ':' anywhere except after a one-letter drive is refused, as are '?' and 261 characters.
  EXPECT_EQ(U(m.model_Put_basic("ab:c")), 0x80003018u);
  EXPECT_EQ(U(m.model_Put_basic("C:a:b")), 0x80003018u);
  EXPECT_EQ(U(m.model_Put_basic("a?.bmp")), 0x80003018u);
  EXPECT_EQ(U(m.model_Put_basic(std::string(261, 'a').c_str())), 0x80003018u);
  EXPECT_EQ(str(m.model_Get_constsrc()), "forms/a.bmp");
  CTBFMT_FSHT* s = nullptr;
  // Second argument 2 is refused with 4; 1 is accepted.
  EXPECT_EQ(U(h.head_fsht_creat(4, 2, &s)), 0x800012E1u);
  ASSERT_EQ(U(h.head_fsht_creat(4, 1, &s)), 0u);
  EXPECT_EQ(U(s->fsht_Put_assist(2, 0)), 0x800012E2u);
  EXPECT_EQ(U(s->fsht_Put_assist(1, 1)), 0x800012E3u);
  EXPECT_EQ(U(s->fsht_Put_sid("1234567890123")), 0x8000125Au);
  // "12A" is refused here under the default categories; SheetIdColumnsDecideCategoryChanges
  // accepts it after setting Def_SIDCAT.
  EXPECT_EQ(U(s->fsht_Put_sid("12A")), 0x80001259u);
  EXPECT_EQ(U(s->fsht_Put_sid("\x82\x50")), 0x80001259u);
  // Twelve digits are accepted and thirteen refused; sidcnt counts the 12 characters.
  EXPECT_EQ(U(s->fsht_Put_sid("123456789012")), 0u);
  EXPECT_EQ(s->fsht_Get_sidcnt(), 12u);
  CTBFMT_USRPRG u;
  EXPECT_EQ(U(u.usrprg_Put_func1("FUNC.1", "x")), 0x80001318u);
  EXPECT_EQ(u.usrprg_Get_func1len(), 0u);
  char arg[] = "a b";
  // The function is stored, but the argument is stored empty. The caller's array keeps "a b".
  EXPECT_EQ(U(u.usrprg_Put_func1("FUNC_1", arg)), 0u);
  EXPECT_EQ(str(u.usrprg_Get_constfunc1()), "FUNC_1");
  EXPECT_EQ(str(u.usrprg_Get_constarg1()), "");
  EXPECT_STREQ(arg, "a b");
  CTBFMT_CMND c;
  EXPECT_EQ(U(c.cmnd_Put_order("\x82\xA0X")), 0u);
  EXPECT_EQ(U(c.cmnd_Put_order("A<B")), 0x80001418u);
  CTBFMT_DCVP* dp = nullptr;
  h.head_dcvp_creat();
  dp = h.head_Get_dcvpcp();
  // A 32-character keyword is accepted and 33 refused. Refused keywords leave the stored length at
  // 32.
  EXPECT_EQ(U(dp->dcvp_Put_keyword(std::string(32, 'k').c_str())), 0u);
  EXPECT_EQ(U(dp->dcvp_Put_keyword(std::string(33, 'k').c_str())), 0x8000161Au);
  EXPECT_EQ(U(dp->dcvp_Put_keyword("a$")), 0x80001618u);
  EXPECT_EQ(dp->dcvp_Get_keywordlen(), 32u);
}

TEST_F(Setters, PostCheckTexts) {
  CTBFMT_HEAD h;
  CTBFMT_FIELD* f = make_field(h, "F", tbf::RECOG, tbf::HAND_ANK);
  CTBFMT_POST* p = nullptr;
  // 513 characters are refused with 0x80006119.
  EXPECT_EQ(U(f->fld_post_creat(std::string(513, 'A').c_str(), nullptr, nullptr, nullptr, &p,
                                nullptr)),
            0x80006119u);
  EXPECT_EQ(U(f->fld_post_creat("A$", nullptr, nullptr, nullptr, &p, nullptr)), 0x80006118u);
  // The empty pair is refused, and no post-check is attached to the field.
  EXPECT_EQ(U(f->fld_post_creat("", "", nullptr, nullptr, &p, nullptr)), 0x80006128u);
  EXPECT_EQ(f->fld_Get_postcp(), nullptr);
  const char chk[] = "A\t=\r\n1";
  ASSERT_EQ(U(f->fld_post_creat(chk, nullptr, nullptr, "FN", &p, nullptr)), 0u);
  // The tab becomes one space and CR LF becomes one space, so "A\t=\r\n1" is stored as "A = 1".
  EXPECT_EQ(str(p->post_Get_constchk()), "A = 1");
  EXPECT_EQ(f->fld_Get_postcp(), p);
  // The field already holds a post-check, so a second creation is refused.
  EXPECT_EQ(U(f->fld_post_creat("", nullptr, nullptr, nullptr, &p, nullptr)), 0x800061E0u);
  p->post_Put_chksts(2);
  // Any nonzero status is stored as 1.
  EXPECT_EQ(p->post_Get_chksts(), 1u);
  p->post_Put_chksts(0);
  EXPECT_EQ(p->post_Get_chksts(), 0u);
  EXPECT_EQ(U(h.head_Chk_MUKOPOST_inquiry()), 0x800061E1u);
  // A field linked by a knowledge record takes no post-check.
  CTBFMT_FIELD* g = make_field(h, "G", tbf::RECOG, tbf::HAND_ANK);
  CTBFMT_AI* ai = nullptr;
  uint32_t no = 0;
  ASSERT_EQ(U(h.head_ai_creat("AI", 1, 0, &ai, &no)), 0u);
  const uint32_t yomi[] = {g->fld_Get_no(), 0};
  ASSERT_EQ(U(ai->ai_Put_yomino(yomi)), 0u);
  // Each of the four text arguments is refused with its own code when the field is linked by a
  // knowledge record.
  EXPECT_EQ(U(g->fld_post_creat("A", nullptr, nullptr, nullptr, &p, nullptr)), 0x8000611Au);
  EXPECT_EQ(U(g->fld_post_creat(nullptr, "E", nullptr, nullptr, &p, nullptr)), 0x8000612Au);
  EXPECT_EQ(U(g->fld_post_creat(nullptr, nullptr, "C", nullptr, &p, nullptr)), 0x8000613Au);
  EXPECT_EQ(U(g->fld_post_creat(nullptr, nullptr, nullptr, "F", &p, nullptr)), 0x8000614Au);
}

TEST_F(Setters, KnowledgeGroups) {
  CTBFMT_HEAD h;
  // Eight slots for six field numbers, leaving room past the used entries.
  uint32_t n[8];
  for (int i = 0; i < 6; ++i) {
    CTBFMT_FIELD* f = make_field(h, ("Z" + std::to_string(i)).c_str(), tbf::RECOG, tbf::HAND_ANK);
    n[i] = f->fld_Get_no();
  }
  CTBFMT_FIELD* jp = make_field(h, "JP", tbf::RECOG, tbf::HAND_JPN);
  CTBFMT_FIELD* pj = make_field(h, "PJ", tbf::RECOG, tbf::PRINT_JPN);
  CTBFMT_AI* ai = nullptr;
  CTBFMT_AI* other = nullptr;
  uint32_t no = 0;
  ASSERT_EQ(U(h.head_ai_creat("AI", 1, 0, &ai, &no)), 0u);
  ASSERT_EQ(U(h.head_ai_creat("AI2", 2, 0, &other, &no)), 0u);
  // A second record named "AI" is refused.
  EXPECT_EQ(U(h.head_ai_creat("AI", 1, 0, &other, &no)), 0x800050E0u);
  const uint32_t two[] = {n[0], n[1], 0};
  ASSERT_EQ(U(ai->ai_Put_zipno(two)), 0u);
  auto joined = [&]() {
    unsigned char buf[100] = {};
    ai->ai_Get_zip(buf);
    return std::string(reinterpret_cast<char*>(buf));
  };
  // The group's field names are joined with ':'.
  EXPECT_EQ(joined(), "Z0:Z1");
  struct Case {
    const char* what;
    std::function<int32_t()> put;
    uint32_t code;
  };
  const uint32_t four[] = {n[2], n[3], n[4], n[5], 0};
  const uint32_t missing[] = {n[2], 999, 0};
  const uint32_t twice[] = {n[2], n[2], 0};
  const uint32_t jp_zip[] = {jp->fld_Get_no(), 0};
  const uint32_t pj_knj[] = {pj->fld_Get_no(), 0};
  const uint32_t in_yomi[] = {n[3], 0};
  const Case cases[] = {
      {"four postal codes", [&] { return ai->ai_Put_zipno(four); }, 0x80005038u},
      {"missing field", [&] { return ai->ai_Put_zipno(missing); }, 0x800050E4u},
      {"same field twice", [&] { return ai->ai_Put_zipno(twice); }, 0x8000503Bu},
      {"handwritten Japanese as postal code", [&] { return ai->ai_Put_zipno(jp_zip); }, 0x80006039u},
      {"printed Japanese as kanji", [&] { return ai->ai_Put_knjno(pj_knj); }, 0x80006039u},
      {"field of another record", [&] { return ai->ai_Put_zipno(in_yomi); }, 0x8000503Bu},
  };
  const uint32_t yomi_other[] = {n[3], 0};
  // This must run before the loop. The lambdas are only called there, so "field of another record"
  // sees n[3] already in other's reading group.
  ASSERT_EQ(U(other->ai_Put_yomino(yomi_other)), 0u);
  for (const Case& k : cases) {
    EXPECT_EQ(U(k.put()), k.code) << k.what;
    // The refused group is as it was: two fields, their names joined.
    EXPECT_EQ(ai->ai_Get_zipFLDcnt(), 2u) << k.what;
    EXPECT_EQ(joined(), "Z0:Z1") << k.what;
    uint32_t got[3] = {};
    ai->ai_Get_zipno(got);
    EXPECT_EQ(got[0], n[0]);
    EXPECT_EQ(got[1], n[1]);
  }
  // Same record, other group.
  const uint32_t yomi_dup[] = {n[1], 0};
  // n[1] is already in this record's postal-code group, so it cannot join the reading group; that
  // group stays empty.
  EXPECT_EQ(U(ai->ai_Put_yomino(yomi_dup)), 0x8000504Bu);
  EXPECT_EQ(ai->ai_Get_yomiFLDcnt(), 0u);
  // Names out of the joined text.
  unsigned char name[16];
  // The index is 1-based into the joined text, so 2 gives "Z1" and 3 lies past the end. The kanji
  // group is empty, so index 1 is refused.
  ASSERT_EQ(U(ai->ai_Get_APzip(2, name)), 0u);
  EXPECT_STREQ(reinterpret_cast<char*>(name), "Z1");
  EXPECT_EQ(U(ai->ai_Get_APzip(3, name)), 0x80005018u);
  EXPECT_EQ(U(ai->ai_Get_APknj(1, name)), 0x8000505Au);
  // PERSONAL needs a dictionary.
  EXPECT_EQ(U(ai->ai_Put_prsdic("")), 0u);
  ai->ai_Put_type(4, 0);
  const uint32_t knj[] = {jp->fld_Get_no(), 0};
  ASSERT_EQ(U(ai->ai_Put_knjno(knj)), 0u);
  // After type 4 with a kanji field, the combination check fails until a dictionary path is given.
  // The empty path and the one with '|' are refused.
  EXPECT_EQ(U(ai->ai_Chk_FLDcombi(ai)), 0x80005078u);
  EXPECT_EQ(U(ai->ai_Put_prsdic("")), 0x80005078u);
  EXPECT_EQ(U(ai->ai_Put_prsdic("dic/a|b")), 0x80005078u);
  EXPECT_EQ(U(ai->ai_Put_prsdic("dic/names.dic")), 0u);
  EXPECT_EQ(U(ai->ai_Chk_FLDcombi(ai)), 0u);
}

TEST_F(Setters, KanjiGroupOverColumnLimitIsKept) {
  CTBFMT_HEAD h;
  // n[6] stays 0, so n itself serves as a zero-terminated list of six fields.
  uint32_t n[7] = {};
  for (int i = 0; i < 6; ++i) {
    CTBFMT_FIELD* f = make_field(h, ("K" + std::to_string(i)).c_str(), tbf::RECOG, tbf::HAND_JPN);
    CTBFMT_RECT* r = add_rect(f, tbf::FIX_HAND_JPN);
    ASSERT_EQ(U(r->rect_Put_cols(136)), 0u);
    n[i] = f->fld_Get_no();
  }
  CTBFMT_AI* ai = nullptr;
  uint32_t no = 0;
  ASSERT_EQ(U(h.head_ai_creat("AI", 2, 0, &ai, &no)), 0u);
  const uint32_t five[] = {n[0], n[1], n[2], n[3], n[4], 0};
  // Five fields of 136 columns each are accepted. A sixth returns 0x8000505D but is kept, as the
  // count of 6 shows, and the pre-save check reports the same code.
  EXPECT_EQ(U(ai->ai_Put_knjno(five)), 0u);
  EXPECT_EQ(U(ai->ai_Put_knjno(n)), 0x8000505Du);
  EXPECT_EQ(ai->ai_Get_knjFLDcnt(), 6u);
  EXPECT_EQ(U(h.head_ChkOrSet_BeforeSave()), 0x8000505Du);
}

}  // namespace

namespace {

TEST_F(Setters, SheetIdColumnsDecideCategoryChanges) {
  CTBFMT_HEAD h;
  CTBFMT_FSHT* s = nullptr;
  ASSERT_EQ(U(h.head_fsht_creat(1, 1, &s)), 0u);
  // The categories set here let "12A" pass, unlike in PageLevelValues.
  set_dword("Def_SIDCAT", 0x0C);  // digits and letters
  ASSERT_EQ(U(s->fsht_Put_sid("12A")), 0u);
  CTBFMT_FIELD* f = make_field(h, "F", tbf::RECOG, tbf::HAND_ANK);
  CTBFMT_RECT* r = add_rect(f, tbf::FIX_HAND_ANK);
  ASSERT_EQ(U(r->rect_Put_cols(3)), 0u);
  CTBFMT_CHAR* c[3] = {};
  uint32_t no = 0;
  // Three characters with digits and letters, one per ID character.
  for (auto*& ch : c) ASSERT_EQ(U(r->rect_char_creat(0x0C, "", &ch, &no)), 0u);
  ASSERT_EQ(U(f->fld_Put_id(1)), 0u);
  // The third column holds 'A': digits alone would not do there, letters would.
  EXPECT_EQ(U(c[2]->char_Chk_idcatBeforeSet(0x04, "")), 0x80001259u);
  EXPECT_EQ(U(c[2]->char_Chk_idcatBeforeSet(0x08, "")), 0u);
  EXPECT_EQ(U(c[0]->char_Chk_idcatBeforeSet(0x04, "")), 0u);
  // Flag 0 on the first column is accepted as well.
  EXPECT_EQ(U(c[0]->char_Chk_idcatBeforeSet(0, "")), 0u);
  // For the whole field every character must fit.
  EXPECT_EQ(U(f->fld_Chk_idcatBeforeSet(0x04, "")), 0x80001259u);
  // A table holding "A" lets the whole field pass with digits alone.
  EXPECT_EQ(U(f->fld_Chk_idcatBeforeSet(0x04, "A")), 0u);
  // Column changes of the sheet-ID field must keep the count.
  EXPECT_EQ(U(r->rect_Chk_idcols(4)), 0x800060E9u);
  EXPECT_EQ(U(r->rect_Chk_idcols(3)), 0u);
  // Clearing the sheet ID clears the field's ID bit.
  s->fsht_Rst_sid();
  // Resetting the sheet ID also clears the field's ID bit and the ID count.
  EXPECT_EQ(f->fld_Get_id(), 0u);
  EXPECT_EQ(s->fsht_Get_sidcnt(), 0u);
}

TEST_F(Setters, CopiesOfFieldsAndCharacters) {
  CTBFMT_HEAD h;
  CTBFMT_FIELD* src = make_field(h, "S", tbf::RECOG, tbf::HAND_ANK);
  ASSERT_EQ(U(src->fld_Put_catflg(0x04)), 0u);
  ASSERT_EQ(U(src->fld_Put_cattbl("\xB6\xDE" "X")), 0u);
  ASSERT_EQ(U(src->fld_Put_koho(3)), 0u);
  CTBFMT_FIELD* dst = make_field(h, "D", tbf::MARK, 1);
  // Copying takes type, attribute, candidate count and categories from S. D keeps its own name.
  dst->fld_Cpy_field(src);
  EXPECT_EQ(dst->fld_Get_type(), tbf::RECOG);
  EXPECT_EQ(dst->fld_Get_attr(), tbf::HAND_ANK);
  EXPECT_EQ(dst->fld_Get_koho(), 3u);
  EXPECT_EQ(str(dst->fld_Get_constname()), "D");
  unsigned char a[32], b[32];
  src->fld_Get_constCatp()->cat_Get_catalltbl(a);
  dst->fld_Get_constCatp()->cat_Get_catalltbl(b);
  EXPECT_EQ(std::memcmp(a, b, 32), 0);
  EXPECT_EQ(dst->fld_Get_constCatp()->cat_Get_catflg(), 0x04u);
}

TEST_F(Setters, CutRulesAtCreationAndOnTypeChange) {
  // The creation rule is a bit test over the caller's field kind; the rule
  // for an existing rectangle's new type compares exact masked values and
  // differs for PRINT_ANK_W and PRINT_JPN.
  struct Case {
    uint16_t type, attr, rect_type;
    uint32_t creation, change;
  };
  // Pairs to compare: PRINT_ANK_W with FREE_PRINT_ANK passes at creation but fails on change, and
  // PRINT_JPN with FIX_HAND_ANK does the reverse.
  const Case cases[] = {
      {tbf::RECOG, tbf::HAND_ANK, tbf::FREE_HAND_ANK, 0, 0},
      {tbf::RECOG, tbf::HAND_ANK, 0x3, 0, 0x800070E2u},
      {tbf::RECOG, tbf::HAND_ANK, tbf::FIX_PRINT_ANK, 0x800070E2u, 0x800070E2u},
      {tbf::RECOG, tbf::HAND_JPN, tbf::FREE_HAND_JPN, 0, 0},
      {tbf::RECOG, tbf::HAND_JPN, tbf::FIX_HAND_ANK, 0x800070E2u, 0x800070E2u},
      {tbf::RECOG, tbf::PRINT_ANK_B, tbf::FREE_PRINT_ANK, 0x800070E2u, 0x800070E2u},
      {tbf::RECOG, tbf::PRINT_ANK_O, 0xC, 0, 0x800070E2u},
      {tbf::RECOG, tbf::PRINT_ANK_W, tbf::FREE_TRUE_ANK, 0, 0},
      {tbf::RECOG, tbf::PRINT_ANK_W, tbf::FREE_PRINT_ANK, 0, 0x800070E2u},
      {tbf::RECOG, tbf::PRINT_JPN, tbf::DCV_PRINT_JPN, 0, 0},
      {tbf::RECOG, tbf::PRINT_JPN, tbf::FIX_HAND_ANK, 0x800070E2u, 0},
      {tbf::RECOG, tbf::PRINT_JPN, tbf::RECT_INVALID, 0, 0},
      {tbf::IMAGE, 1, tbf::RECT_IMAGE, 0, 0},
      {tbf::IMAGE, 1, tbf::FIX_HAND_ANK, 0x800070E2u, 0x800070E2u},
      {tbf::MARK, 1, tbf::FIX_HAND_JPN, 0, 0},
      {tbf::BAR_CODE, 0, tbf::FREE_TRUE_ANK, 0, 0},
  };
  for (const Case& k : cases) {
    CTBFMT_HEAD h;
    CTBFMT_FIELD* f = make_field(h, "F", k.type, k.attr);
    // A rectangle unattached to any field, used only for the creation rule.
    CTBFMT_RECT scratch;
    EXPECT_EQ(U(scratch.rect_Chk_typeCmb(k.type, k.attr, k.rect_type)), k.creation)
        << std::hex << k.type << " " << k.attr << " " << k.rect_type;
    EXPECT_EQ(U(f->fld_Chk_cut(k.rect_type)), k.change)
        << std::hex << k.type << " " << k.attr << " " << k.rect_type;
  }
}

TEST_F(Setters, MarkCountAgainstRectangles) {
  struct Case {
    uint16_t version;
    int rects;
    uint16_t count;
    uint32_t code;
  };
  // In version 2 with two rectangles, counts 1 and 2 are accepted and 0 and 3 refused.
  const Case cases[] = {
      {2, 2, 0, 0x800060A8u}, {2, 2, 1, 0}, {2, 2, 2, 0}, {2, 2, 3, 0x800060A8u},
      {1, 2, 3, 0},  // format version 1 takes any count
      {1, 2, 0, 0},
      {2, 0, 5, 0},  // without rectangles nothing is checked yet
  };
  for (const Case& k : cases) {
    CTBFMT_HEAD h;
    h.head_Put_ver(k.version, 0);
    CTBFMT_FIELD* f = make_field(h, "M", tbf::MARK, 1);
    // Each rectangle gets a different third argument: 10, then 70.
    for (int i = 0; i < k.rects; ++i) add_rect(f, tbf::FIX_HAND_ANK, 10 + 60 * i);
    EXPECT_EQ(U(f->fld_Put_markcnt(k.count)), k.code)
        << k.version << " " << k.rects << " " << k.count;
    // A refused count leaves the stored mark count at 0.
    EXPECT_EQ(f->fld_Get_markcnt(), k.code ? 0u : k.count);
  }
}

}  // namespace
