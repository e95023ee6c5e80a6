// The cross-definition checks over hand-made check records, the warning
// table, the tolerances under TBFIDChk and the unit conversions.
#include "Sheetaudit/tbfidchk/src/tbfidchk.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "testkit/sandbox.h"

namespace {

// A non-matching definition found by its sheet edges with a sheet ID field
// of one rectangle, at 400 dpi.
IDCHK_RECORD edge_record(const char* title, const char* sid) {
  // At 400 dpi, 3307 × 4677 dots is about 210 × 297 mm.
  IDCHK_RECORD r;
  r.fmtver = 3;
  r.dnstx = r.dnsty = 400;
  r.idrcg = r.pagercg = IDC_EDGES;
  r.title = title;
  // At most sizeof sid - 1 bytes are copied; sidcnt counts the given text.
  std::strncpy(r.sid, sid, sizeof r.sid - 1);
  r.sidcnt = static_cast<uint16_t>(std::strlen(sid));
  r.swdth = 3307;
  r.shigh = 4677;
  r.idfld = 1;
  r.fldtype = 1;
  r.fldattr = 4;
  r.allcols = 4;
  r.rectcnt = 1;
  // The area is reset first so that its fields not set below are zero.
  r.area[0] = IDCHK_AREA{};
  r.area[0].cnvleft = 100;
  r.area[0].cnvtop = 100;
  r.area[0].cnvright = 300;
  r.area[0].cnvbottom = 160;
  r.area[0].type = 4;
  r.area[0].cols = 4;
  return r;
}

// A matching definition (told apart by its layout).
IDCHK_RECORD matching_record(const char* title) {
  IDCHK_RECORD r;
  r.fmtver = 3;
  r.dnstx = r.dnsty = 400;
  r.idrcg = r.pagercg = IDC_MATCHING;
  r.title = title;
  return r;
}

// Collects every bit index from 0 below IDC_BITS that idc_TestWarning reports set.
std::set<int> bits_of(const IDCHK_RECORD& r) {
  std::set<int> out;
  for (int b = 0; b < IDC_BITS; ++b) {
    if (idc_TestWarning(b, &r)) out.insert(b);
  }
  return out;
}

// Runs the checks over the records in order; answers idc_Check's result.
int check(std::vector<IDCHK_RECORD>& recs, const IDCHK_LIMITS& lim = IDCHK_LIMITS{}) {
  std::vector<IDCHK_RECORD*> p;
  for (auto& r : recs) p.push_back(&r);
  // idc_Check reads pointers up to a null, so the list must end with one.
  p.push_back(nullptr);
  return idc_Check(p.data(), lim);
}

// idc_Check answers 1 when no warning was raised and 0 otherwise, as the case loop below checks;
// an empty list also gives 1.
TEST(Tbfidchk, AgreeingDefinitionsRaiseNothing) {
  std::vector<IDCHK_RECORD> recs = {edge_record("A", "0001"), edge_record("B", "0002")};
  EXPECT_EQ(check(recs), 1);
  EXPECT_TRUE(bits_of(recs[0]).empty());
  EXPECT_TRUE(bits_of(recs[1]).empty());

  std::vector<IDCHK_RECORD> one = {matching_record("")};
  EXPECT_EQ(check(one), 1);   // a single definition has nothing to clash with
  IDCHK_RECORD* none[] = {nullptr};
  EXPECT_EQ(idc_Check(none, IDCHK_LIMITS{}), 1);
}

// Each case changes only the second record, and any warning lands on it alone. Density 411 against
// 400 is flagged but 410 is not, and width or area differences of 47 and 15 dots pass while 48 and
// 16 fail.
TEST(Tbfidchk, DifferencesSetTheirBits) {
  struct Case {
    const char* what;
    void (*change)(IDCHK_RECORD& second);
    std::set<int> second_bits;
  } cases[] = {
      {"same sheet ID in other case", [](IDCHK_RECORD& r) { std::strcpy(r.sid, "ab12"); }, {35}},
      {"density 411 against 400", [](IDCHK_RECORD& r) { r.dnstx = 411; }, {1}},
      {"density 410 against 400", [](IDCHK_RECORD& r) { r.dnsty = 410; }, {}},
      {"width 47 dots off (3.0 mm at 400 dpi)", [](IDCHK_RECORD& r) { r.swdth += 47; }, {}},
      {"width 48 dots off", [](IDCHK_RECORD& r) { r.swdth -= 48; }, {64}},
      {"height 48 dots off", [](IDCHK_RECORD& r) { r.shigh += 48; }, {65}},
      {"old format version", [](IDCHK_RECORD& r) { r.fmtver = 1; }, {0}},
      {"character count", [](IDCHK_RECORD& r) { r.sidcnt = 5; }, {34}},
      {"base marks against edges", [](IDCHK_RECORD& r) { r.idrcg = IDC_MARKS; }, {32}},
      {"no ID field", [](IDCHK_RECORD& r) { r.idfld = 0; }, {96}},
      {"field type, attribute, columns",
       [](IDCHK_RECORD& r) {
         r.fldtype = 2;
         r.fldattr = 1;
         r.allcols = 5;
       },
       {96, 98, 99}},
      {"rectangle count ends the field check",
       [](IDCHK_RECORD& r) {
         // With two rectangles the count is flagged as 101, and area[0]'s changed columns raise
         // nothing further.
         r.rectcnt = 2;
         r.area[0].cols = 9;
       },
       {101}},
      {"area 15 dots off (1.0 mm at 400 dpi)", [](IDCHK_RECORD& r) { r.area[0].cnvright += 15; }, {}},
      {"area 16 dots off", [](IDCHK_RECORD& r) { r.area[0].cnvbottom -= 16; }, {128}},
      {"area type and columns",
       [](IDCHK_RECORD& r) {
         // Area type and area columns have separate ranges: area 0 sets 140 and 152.
         r.area[0].type = 2;
         r.area[0].cols = 3;
       },
       {140, 152}},
  };
  for (const Case& c : cases) {
    std::vector<IDCHK_RECORD> recs = {edge_record("A", "AB12"), edge_record("B", "CD34")};
    c.change(recs[1]);
    const int result = check(recs);
    EXPECT_EQ(bits_of(recs[1]), c.second_bits) << c.what;
    EXPECT_EQ(result, c.second_bits.empty() ? 1 : 0) << c.what;
    EXPECT_TRUE(bits_of(recs[0]).empty()) << c.what;
  }
}

// shighchk=1 leaves height out, so a height of 100 passes. bbmdistchk=1 leaves ubdist out but
// flags lrdist at 48 (bit 66) and markw at 16 (bit 68).
TEST(Tbfidchk, LimitsChangeWhatIsCompared) {
  IDCHK_LIMITS no_height;
  no_height.shighchk = 1;
  std::vector<IDCHK_RECORD> recs = {edge_record("A", "AB12"), edge_record("B", "CD34")};
  recs[1].shigh = 100;
  EXPECT_EQ(check(recs, no_height), 1);

  IDCHK_LIMITS marks;
  marks.bbmdistchk = 1;
  recs = {edge_record("A", "AB12"), edge_record("B", "CD34")};
  for (auto& r : recs) r.idrcg = r.pagercg = IDC_MARKS;
  recs[1].ubdist = 500;   // not compared
  recs[1].lrdist = 48;    // 3.0 mm at 400 dpi is 47
  recs[1].markw = 16;     // 1.0 mm is 15
  EXPECT_EQ(check(recs, marks), 0);
  EXPECT_EQ(bits_of(recs[1]), (std::set<int>{66, 68}));
}

// An empty title marks each record with 3. A title seen before marks only the later record with 4:
// the second "" and the second "X".
TEST(Tbfidchk, NamesAndSheetIdsOfPairs) {
  // Matching definitions clash by title: empty titles are missing names.
  std::vector<IDCHK_RECORD> recs = {matching_record(""), matching_record(""), matching_record("X"),
                                    matching_record("X")};
  EXPECT_EQ(check(recs), 0);
  EXPECT_EQ(bits_of(recs[0]), (std::set<int>{3}));
  EXPECT_EQ(bits_of(recs[1]), (std::set<int>{3, 4}));
  EXPECT_EQ(bits_of(recs[2]), (std::set<int>{}));
  EXPECT_EQ(bits_of(recs[3]), (std::set<int>{4}));

  // Edge definitions without ID fields are told apart by title only once
  // Def_MATCHINGCNTL allows it; otherwise their (empty) sheet IDs clash.
  auto no_id = [](const char* title) {
    IDCHK_RECORD r = edge_record(title, "");
    r.idfld = 0;
    r.sidcnt = 0;
    return r;
  };
  // With matchingcntl 1, the repeated title "P" marks the third record with 4 and no sheet ID
  // clash is set. Without it, the empty sheet IDs clash, setting 35 on the second record.
  IDCHK_LIMITS by_name;
  by_name.matchingcntl = 1;
  recs = {no_id("P"), no_id("Q"), no_id("P")};
  (void)check(recs, by_name);
  EXPECT_FALSE(idc_TestWarning(35, &recs[1]));
  EXPECT_TRUE(idc_TestWarning(4, &recs[2]));
  recs = {no_id("P"), no_id("Q"), no_id("P")};
  (void)check(recs);
  EXPECT_TRUE(idc_TestWarning(35, &recs[1]));
  EXPECT_FALSE(idc_TestWarning(4, &recs[2]));
}

// A record whose method differs from the one before it gets 36, whichever order the methods come
// in. The third record, matching like the first, is left clear.
TEST(Tbfidchk, MixingMethodsIsWarned) {
  std::vector<IDCHK_RECORD> recs = {matching_record("M"), edge_record("E", "AB12"), matching_record("N")};
  EXPECT_EQ(check(recs), 0);
  EXPECT_TRUE(idc_TestWarning(36, &recs[1]));
  EXPECT_FALSE(idc_TestWarning(36, &recs[2]));

  recs = {edge_record("E", "AB12"), matching_record("M")};
  (void)check(recs);
  EXPECT_TRUE(idc_TestWarning(36, &recs[1]));
}

// Full-width and ASCII letters match across case, but a full-width digit never equals an ASCII
// one. Strings of different lengths differ, and two empty strings are the same.
TEST(Tbfidchk, SheetIdsCompareWithoutCase) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"ＡＢ１２", "ａｂ１２", true},
      {"ab12", "AB12", true},
      {"ア", "ヂ", false},   // 0x8341 and 0x8361 differ only in a trail byte's case bit
      {"AB", "ABC", false},
      {"", "", true},
      {"Ｚ", "ｚ", true},
      {"１", "1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(idc_SameSheetId(c.a, c.b), c.same) << c.a << " " << c.b;
}

// Bits map to message codes: 96 and 97 share one code, while 5, 176 and -1 have none and give 0.
TEST(Tbfidchk, WarningTable) {
  struct Case {
    int bit;
    uint32_t code;
  } cases[] = {{0, 0x80001010}, {5, 0},         {36, 0x80001250}, {96, 0x80006010}, {97, 0x80006010},
               {139, 0x80007010}, {140, 0x80007020}, {175, 0x80007040}, {176, 0}, {-1, 0}};
  for (const Case& c : cases) EXPECT_EQ(idc_CodeOfBit(c.bit), c.code) << c.bit;

  IDCHK_RECORD r;
  idc_SetAreaWarning(0x80007030, &r, 11);
  // Code 0x80007030 with area 11 sets bit 163, which is 152 + 11; area 12 lies past the row's span
  // and sets nothing.
  idc_SetAreaWarning(0x80007030, &r, 12);   // past the row's span: nothing
  idc_SetWarning(0x80009999, &r);            // not in the table: nothing
  EXPECT_EQ(bits_of(r), (std::set<int>{163}));
  // Bit 163 is byte 20, position 3 from the top: 0x80 >> 3 is 0x10, so bits fill each byte from
  // its most significant end.
  EXPECT_EQ(r.warning[163 / 8], 0x80 >> (163 % 8));
  EXPECT_FALSE(idc_TestWarning(192, &r));

  char text[64];
  idc_GetMessage(0x80001240, text, sizeof text);
  EXPECT_STREQ(text, "帳票IDの文字列が一致しています。");
  idc_GetMessage(0x12345678, text, sizeof text);
  EXPECT_STREQ(text, "書式定義間に誤りがあります。");
  idc_GetMessage(0x80001240, text, 7);   // "帳票" and "I": 5 bytes; "D" makes 6
  EXPECT_STREQ(text, "帳票ID");
  // Four bytes hold "帳" and a terminator; the cut falls at a character boundary, never inside a
  // double-byte character.
  idc_GetMessage(0x80001240, text, 4);
  EXPECT_STREQ(text, "帳");
  text[0] = 'x';
  // With room for one byte, the buffer is left as it was, without even a terminator.
  idc_GetMessage(0x80001240, text, 1);
  EXPECT_EQ(text[0], 'x');
}

TEST(Tbfidchk, Conversions) {
  // Conversions truncate: 3.0 mm is 47.2 dots at 400 dpi and 23.6 at 200, giving 47 and 23. 1.0 mm
  // at 200 is 7.87, which truncates to 7 and rounds to 8; a zero density gives 0 mm.
  EXPECT_EQ(idc_MmToDots(3.0, 400), 47);
  EXPECT_EQ(idc_MmToDots(3.0, 200), 23);
  EXPECT_EQ(idc_MmToDots(1.0, 200), 7);
  EXPECT_EQ(idc_MmToDotsRound(0, 200), 0);
  EXPECT_EQ(idc_MmToDotsRound(1.0, 200), 8);
  EXPECT_DOUBLE_EQ(idc_DotsToMm(0, 200), 0);
  EXPECT_DOUBLE_EQ(idc_DotsToMm(100, 0), 0);
  EXPECT_EQ(static_cast<int>(idc_DotsToMm(1300, 200)), 165);
  EXPECT_EQ(static_cast<int>(idc_DotsToMm(30, 200)), 4);
}

TEST(Tbfidchk, LimitsFromTheRegistry) {
  testkit::Sandbox sb;
  const std::string key = testkit::family("TBFIDChk");
  sb.set_string(HKEY_LOCAL_MACHINE, key, "Def_SSIZELIMIT", "2.5");
  sb.set_string(HKEY_LOCAL_MACHINE, key, "Def_BMARKLIMIT", "  1.5mm");
  sb.set_string(HKEY_LOCAL_MACHINE, key, "Def_DISTLIMIT", "abc");
  sb.set_string(HKEY_LOCAL_MACHINE, key, "Def_KUKEILIMIT", std::string(32, '1'));
  sb.set_dword(HKEY_LOCAL_MACHINE, key, "Def_DNSTLIMIT", 20);
  sb.set_string(HKEY_LOCAL_MACHINE, key, "Def_VERLIMIT", "3");   // wrong type
  sb.set_dword(HKEY_LOCAL_MACHINE, key, "Def_MATCHINGCNTL", 3);
  const IDCHK_LIMITS lim = idc_ReadLimits();
  EXPECT_DOUBLE_EQ(lim.ssizelimit, 2.5);
  EXPECT_DOUBLE_EQ(lim.bmarklimit, 1.5);
  EXPECT_DOUBLE_EQ(lim.distlimit, 3.0);
  EXPECT_DOUBLE_EQ(lim.kukeilimit, 1.0);
  EXPECT_EQ(lim.dnstlimit, 20u);
  EXPECT_EQ(lim.verlimit, 2u);
  EXPECT_EQ(lim.matchingcntl, 3u);
  EXPECT_EQ(lim.shighchk, 0u);
}

// Name mode: edge definitions without ID fields told apart by title.
TEST(Tbfidchk, NameModeOverThreeEdgeDefinitions) {
  auto no_id = [](const char* title) {
    IDCHK_RECORD r = edge_record(title, "");
    r.idfld = 0;
    r.fldtype = r.fldattr = r.allcols = r.rectcnt = 0;
    r.area[0] = IDCHK_AREA{};
    return r;
  };
  struct Case {
    uint32_t matchingcntl;
    std::set<int> first, second, third;
  } cases[] = {
      {1, {96}, {4, 34}, {34}},
      {0, {96}, {34, 35}, {34, 35}},
  };
  // The same three records are checked under each matchingcntl. Only the second and third records'
  // bits change: with 1, the second gets 4 for its repeated title; with 0, the second and third
  // get 35 in its place.
  for (const Case& c : cases) {
    IDCHK_LIMITS lim;
    lim.matchingcntl = c.matchingcntl;
    std::vector<IDCHK_RECORD> recs = {no_id("X"), no_id("X"), no_id("Y")};
    EXPECT_EQ(check(recs, lim), 0);
    EXPECT_EQ(bits_of(recs[0]), c.first) << c.matchingcntl;
    EXPECT_EQ(bits_of(recs[1]), c.second) << c.matchingcntl;
    EXPECT_EQ(bits_of(recs[2]), c.third) << c.matchingcntl;
  }
}

TEST(Tbfidchk, ThirteenRectanglesCompareTwelveAreas) {
  std::vector<IDCHK_RECORD> recs = {edge_record("A", "AB12"), edge_record("B", "CD34")};
  for (auto& r : recs) {
    r.rectcnt = 13;
    for (int k = 0; k < IDC_AREAS; ++k) r.area[k] = recs[0].area[0];
  }
  // Area index 11 has column bit 152 + 11 = 163. recs[0] is left clear even though both records
  // give 13 rectangles.
  recs[1].area[11].cols = 9;   // the last area a record keeps
  EXPECT_EQ(check(recs), 0);
  EXPECT_EQ(bits_of(recs[1]), (std::set<int>{163}));
  EXPECT_TRUE(bits_of(recs[0]).empty());
}

TEST(Tbfidchk, LimitsReadWithoutTheCLocale) {
  // A comma-decimal locale must not turn "2.5" into 2.
  const char* names[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"};
  const char* set = nullptr;
  for (const char* n : names) {
    if ((set = std::setlocale(LC_NUMERIC, n)) != nullptr) break;
  }
  testkit::Sandbox sb;
  sb.set_string(HKEY_LOCAL_MACHINE, testkit::family("TBFIDChk"), "Def_SSIZELIMIT", "2.5");
  const IDCHK_LIMITS lim = idc_ReadLimits();
  // The locale is put back before any assertion, so no failure leaves later tests under a
  // comma-decimal locale. The skip comes last, after the check has already run in the C locale.
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_DOUBLE_EQ(lim.ssizelimit, 2.5);
  if (set == nullptr) GTEST_SKIP() << "no comma-decimal locale installed";
}

}  // namespace
