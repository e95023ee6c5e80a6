// Code conversion: single codes, whole texts by kind, the katakana converter.
// Japanese literals compile to Shift-JIS bytes.
#include <gtest/gtest.h>

#include <string>

#include "control/common/code_cnv.h"
#include "platform/text.h"

namespace {

// Fills the buffer with 0x7F so that only what the converter wrote, up to its terminator, comes
// back. Each source byte gets two output bytes, plus one for the end. The return code is stored
// only when a result pointer is given.
std::string by_kind(const std::string& src, int kind, int* result = nullptr) {
  std::string dst(src.size() * 2 + 1, '\x7F');
  const int r = cnv_str_by_kind(dst.data(), src.c_str(), kind);
  if (result != nullptr) *result = r;
  return std::string(dst.c_str());
}

// Each int is cast to char, so values from 0x80 to 0xFF keep their byte pattern in the string.
std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += static_cast<char>(c);
  return s;
}

TEST(CodeCnv, OrdinaryUse) {
  // A reading in half-width kana to EBCDIC and back, a name to internal codes
  // and back.
  EXPECT_EQ(bytes({0xA9, 0xA4, 0xEA}), by_kind("ﾔﾏﾀﾞ", 1));
  // Kind 4 takes the kind 1 output back to the same half-width text, and kind 6 does the same for
  // kind 8's output.
  EXPECT_EQ("ﾔﾏﾀﾞ", by_kind(bytes({0xA9, 0xA4, 0xEA}), 4));
  EXPECT_EQ(bytes({0xBB, 0xB3, 0xC5, 0xC4}), by_kind("山田", 8));
  EXPECT_EQ("山田", by_kind(bytes({0xBB, 0xB3, 0xC5, 0xC4}), 6));
}

// what labels a failing row; result is the return value expected from cnv_str_by_kind for that
// row.
struct TextCase {
  const char* what;
  int kind;
  std::string src, want;
  int result;
};

// Rows with result 0 show that a failed conversion still hands back what it converted before the
// failing code, as with the odd last byte that leaves the first character.
TEST(CodeCnv, KindsTable) {
  const TextCase cases[] = {
      {"kana and mark widen to one character", 3, "ｶﾞｷ", "ガキ", 1},
      {"ｳ with the voiced mark widens to ヴ", 3, "ｳﾞ", "ヴ", 1},
      {"semi-voiced mark", 3, "ﾊﾟ", "パ", 1},
      {"a mark the kana does not take stays a character", 3, "ｱﾞ", "ア゛", 1},
      {"double-byte characters are copied", 3, "山A", "山Ａ", 1},
      {"a voiced kana narrows without its mark", 7, "ガ", "ｶ", 1},
      {"kanji stay, full-width Latin narrows", 7, "山Ａ", "山A", 1},
      {"kana and mark become one EBCDIC code", 1, "ｶﾞ", bytes({0xCA}), 1},
      {"letters to EBCDIC", 1, "ABC", bytes({0xC1, 0xC2, 0xC3}), 1},
      {"a byte without EBCDIC code", 1, "a", "", 0},
      {"JIS8 to internal codes", 2, "ｶﾞA", bytes({0xA5, 0xAC, 0xA3, 0xC1}), 1},
      {"a voiced EBCDIC code gives two bytes", 4, bytes({0xCA, 0xC1}), "ｶﾞA", 1},
      {"EBCDIC to full-width", 5, bytes({0xCA, 0xCF, 0xB0, 0xC1}), "ガヴパＡ", 1},
      {"an internal code without Shift-JIS form", 6, bytes({0xA2, 0xAF}), "", 0},
      {"an odd last byte is half a code", 6, bytes({0xBB, 0xB3, 0xC5}), "山", 0},
      {"the code's blank", 6, bytes({0x40, 0x40}), "　", 1},
      {"single bytes widen before the internal code", 8, "A山", bytes({0xA3, 0xC1, 0xBB, 0xB3}), 1},
      {"a character without internal code gives the geta mark", 8, "髙", bytes({0xA2, 0xAE}), 1},
      {"an unknown kind writes only the end", 9, "ABC", "", 1},
      {"empty text", 1, "", "", 1},
  };
  // Each row checks both the text and the return code, so a row whose text matches but whose
  // result differs still fails.
  for (const TextCase& c : cases) {
    int result = -1;
    EXPECT_EQ(c.want, by_kind(c.src, c.kind, &result)) << c.what;
    EXPECT_EQ(c.result, result) << c.what;
  }
}

// cnv_str_append converts by kind and writes behind dst's existing text rather than over it. dst
// must have room for both.
TEST(CodeCnv, AppendWritesBehindTheText) {
  char dst[32] = "AB";
  EXPECT_EQ(1, cnv_str_append(dst, "ｶﾞ", 1));
  EXPECT_EQ(bytes({'A', 'B', 0xCA}), std::string(dst));
  EXPECT_EQ(1, cnv_str_append(dst, "A", 2));
  EXPECT_EQ(bytes({'A', 'B', 0xCA, 0xA3, 0xC1}), std::string(dst));
  EXPECT_EQ(1, cnv_str_append(dst, "ZZ", 6));  // other kinds leave it alone
  EXPECT_EQ(5u, std::string(dst).size());
}

// A code that code_SjisToKanjiCode refuses comes back as 0xA2AE, while code_KanjiCodeToSjis
// answers 0. code_Jis8ToEbcdic answers 256, a value outside a byte, for a byte that has no EBCDIC
// code.
TEST(CodeCnv, SingleCodeEdges) {
  EXPECT_EQ(0x4040, code_SjisToKanjiCode(0x8140));
  EXPECT_EQ(0xA2AE, code_SjisToKanjiCode(0xFBFC));  // 髙: lead byte refused
  EXPECT_EQ(0xA2AE, code_SjisToKanjiCode(0x8000));
  EXPECT_EQ(0xA2AE, code_SjisToKanjiCode(0x817F));  // 0x7F is no trail byte
  EXPECT_EQ(0xA2AE, code_SjisToKanjiCode(0x81FD));
  EXPECT_EQ(0xA2AE, code_SjisToKanjiCode(0xEAC1));
  EXPECT_EQ(0, code_KanjiCodeToSjis(0xA2AF));       // first refused stretch
  EXPECT_EQ(0, code_KanjiCodeToSjis(0x3021));       // below 0x7F00, not the code's own
  EXPECT_EQ(0, code_KanjiCodeToSjis(0xF4A7));       // past row 84's characters
  EXPECT_EQ(0x81AC, code_KanjiCodeToSjis(0xA2AE));  // the geta mark itself converts
  EXPECT_EQ(256, code_Jis8ToEbcdic('a'));
  EXPECT_EQ(0x5B, code_Jis8ToEbcdic('\\'));

  // w starts at 0x5555 so that an overwrite shows. A failing parse such as "1G" returns -1 and
  // leaves the previous 0x1AF in w. An empty string succeeds and writes 0.
  unsigned short w = 0x5555;
  EXPECT_EQ(0, code_HexToWord("1aF", &w));
  EXPECT_EQ(0x1AF, w);
  EXPECT_EQ(-1, code_HexToWord("1G", &w));
  EXPECT_EQ(0x1AF, w);
  EXPECT_EQ(0, code_HexToWord("", &w));
  EXPECT_EQ(0, w);
}

// Every character of JIS X 0208 as code page 932 encodes it goes to an
// internal code and back to itself; iconv tells which codes are characters.
TEST(CodeCnv, EveryJisX0208CharacterRoundTrips) {
  int characters = 0;
  for (unsigned row = 0x21; row <= 0x74; ++row) {
    if (row > 0x28 && row < 0x30) continue;  // rows 9-15 are not JIS X 0208
    for (unsigned cell = 0x21; cell <= 0x7E; ++cell) {
      // Two JIS rows share one lead byte, and leads above 0x9F skip 0xA0 to 0xDF. For example, row
      // 0x30, cell 0x21 gives lead (15 >> 1) + 0x81 = 0x88, and the row is even, so the trail is
      // 0x21 + 0x7E = 0x9F.
      unsigned lead = ((row - 0x21) >> 1) + 0x81;
      if (lead > 0x9F) lead += 0x40;
      // Odd rows step over trail 0x7F: cells from 0x60 add 0x20 instead of 0x1F. Row 0x21, cell
      // 0x21 gives 0x8140.
      const unsigned trail = (row & 1) ? cell + (cell >= 0x60 ? 0x20 : 0x1F) : cell + 0x7E;
      const std::string sjis = bytes({static_cast<int>(lead), static_cast<int>(trail)});
      // A code that converts to U+FFFD, the replacement character, is no character and is not
      // counted.
      if (plat::sjis_to_utf8(sjis) == "\xEF\xBF\xBD") continue;
      ++characters;
      const unsigned short code = static_cast<unsigned short>((lead << 8) | trail);
      const unsigned short internal = code_SjisToKanjiCode(code);
      ASSERT_EQ(code, code_KanjiCodeToSjis(internal)) << std::hex << code << " via " << internal;
    }
  }
  EXPECT_EQ(6879, characters);  // 524 non-kanji and 6355 kanji

  // Row 2, cells 0x3A to 0x41, maps in order onto internal codes from 0x7FD0. Cell 0x3A is
  // Shift-JIS 0x81B8, because 0x3A + 0x7E = 0xB8.
  EXPECT_EQ(0x4040, code_SjisToKanjiCode(0x8140));
  for (unsigned j = 0x223A; j <= 0x2241; ++j) {
    const unsigned short sjis = static_cast<unsigned short>(0x8100 | (j - 0x2200 + 0x7E));
    EXPECT_EQ(0x7FD0 + (j - 0x223A), code_SjisToKanjiCode(sjis)) << std::hex << j;
  }
}

// No two internal codes convert to one Shift-JIS code, so the way back is
// always the way there.
TEST(CodeCnv, InternalCodesAreOneToOne) {
  // Walks all 65536 values. 0 from code_KanjiCodeToSjis means there is no Shift-JIS form, and that
  // value is skipped.
  for (unsigned c = 0; c <= 0xFFFF; ++c) {
    const unsigned short sjis = code_KanjiCodeToSjis(static_cast<unsigned short>(c));
    if (sjis == 0) continue;
    ASSERT_EQ(c, code_SjisToKanjiCode(sjis)) << std::hex << c << " -> " << sjis;
  }
}

// code_EbcdicToHankana packs its half-width text into a short. A single byte sits in the low byte.
// A kana with its mark puts the kana in the high byte and the mark in the low byte, as 0xCA giving
// 0xB6 and 0xDE shows.
TEST(CodeCnv, EbcdicCodes) {
  int full_width = 0;
  for (unsigned e = 1; e < 256; ++e) {
    const unsigned short h = code_EbcdicToHankana(static_cast<unsigned char>(e));
    if (code_EbcdicToZenkaku(static_cast<unsigned char>(e)) != 0) ++full_width;
    if (h == 0) continue;
    // Half-width text and back gives the code again.
    const unsigned char text[3] = {static_cast<unsigned char>(h >> 8 ? h >> 8 : h),
                                   static_cast<unsigned char>(h >> 8 ? h : 0), 0};
    // two is set to 1 by code_HankanaToEbcdic when it used both bytes; the check ties that to
    // whether the code had a high byte.
    int two = -1;
    EXPECT_EQ(e, code_HankanaToEbcdic(text, &two)) << std::hex << e;
    EXPECT_EQ((h >> 8) != 0, two == 1) << std::hex << e;
    if (h >> 8) {
      EXPECT_EQ(e, code_HankanaPairToEbcdic(h));
    }
  }
  EXPECT_EQ(148, full_width);  // with the entry for 0x00, 149 pairs

  // code_EbcdicToZenkaku answers an internal code, or 0 for an EBCDIC code with no full-width
  // form.
  struct {
    unsigned char e;
    unsigned short want;
  } const zen[] = {{0xCA, 0xA5AC}, {0xCF, 0xA5F4}, {0xB0, 0xA5D1}, {0xBE, 0xA1AB}, {0xBF, 0xA1AC},
                   {0xA1, 0xA1B1}, {0x7D, 0xA1C7}, {0x7F, 0xA1C9}, {0x5B, 0xA1EF}, {0x40, 0x4040},
                   {0xC1, 0xA3C1}, {0x41, 0},      {0x58, 0},      {0xE0, 0},      {0x00, 0}};
  for (const auto& z : zen) EXPECT_EQ(z.want, code_EbcdicToZenkaku(z.e)) << std::hex << int(z.e);
  EXPECT_EQ(0xCA, code_EbcdicToHankana(0x9D));
  EXPECT_EQ((0xB6 << 8) | 0xDE, code_EbcdicToHankana(0xCA));
}

// cnv_zen_to_hankana returns 0 when it left a character out, such as hiragana or a kanji, yet
// still writes the rest.
TEST(CodeCnv, ZenToHankana) {
  struct {
    const char* what;
    std::string src, want;
    int result;
  } const cases[] = {
      {"a voiced kana gives the kana and its mark", "ガ", "ｶﾞ", 1},
      {"semi-voiced, long vowel as minus", "パーティー", "ﾊﾟ-ﾃｨ-", 1},
      {"hiragana is left out", "あア", "ｱ", 0},
      {"a kanji is left out", "山カ", "ｶ", 0},
      {"a lone full-width mark is written first", "ア゛", "ﾞｱ", 1},
      {"a stray half-width mark is written first, once", "Aﾞﾞ", "ﾞA", 1},
      {"a half-width mark after its kana stays", "ｶﾞ", "ｶﾞ", 1},
      {"blanks are dropped, ｰ is a minus", " ｱｰ ", "ｱ-", 1},
      {"ヴ", "ヴ", "ｳﾞ", 1},
  };
  for (const auto& c : cases) {
    // Twice the source plus three bytes gives room for every kana to split into kana and mark, for
    // a stray mark put in front, and for the end.
    std::string dst(c.src.size() * 2 + 3, '\x7F');
    EXPECT_EQ(c.result, cnv_zen_to_hankana(c.src.c_str(), dst.data())) << c.what;
    EXPECT_EQ(c.want, std::string(dst.c_str())) << c.what;
  }
}

}  // namespace
