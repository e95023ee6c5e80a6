// The knowledge dictionary through its exports: ordinary use, exact bytes in
// both modes, the result codes of every edge, enumeration order and the
// text conversion. Japanese literals compile to Shift-JIS bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aidic/wordlore/aidic.h"
#include "aidic/wordlore/aidic_dict.h"
#include "aidic/wordlore/tests/fixture.h"
#include "platform/errors.h"

namespace wordlore_test {
namespace {

TEST_F(DictTest, OrdinaryUse) {
  const std::string file = path("names.dic");
  ASSERT_EQ(0u, AIDIC_OpenDict(file.c_str(), 0));  // no file yet: open and empty
  EXPECT_EQ(0u, AIDIC_AddPairWord("ﾔﾏﾀﾞ", "山田", 2));
  EXPECT_EQ(0u, AIDIC_AddPairWord("ﾀﾛｳ", "太郎", 4));
  EXPECT_EQ(0u, AIDIC_AddPairWord("ﾔﾏﾀﾞ", "山田", 4));  // the same pair as a given name
  EXPECT_EQ(3u, AIDIC_GetPairWordCount());
  EXPECT_EQ(0u, AIDIC_FlushDict(file.c_str()));
  EXPECT_EQ(0u, AIDIC_CloseDict());

  ASSERT_EQ(0u, AIDIC_OpenDict(file.c_str(), 0));
  EXPECT_EQ(3u, AIDIC_GetPairWordCount());
  EXPECT_EQ((std::vector<std::string>{"2:ﾔﾏﾀﾞ/山田", "4:ﾀﾛｳ/太郎", "4:ﾔﾏﾀﾞ/山田"}), enumerate());
  EXPECT_NE(std::string::npos, console().find("知識辞書展開時間 = "));
}

TEST_F(DictTest, Mode0FileMatchesTheHandWrittenBytes) {
  const std::string file = path("m0.dic");
  ASSERT_EQ(0u, AIDIC_OpenDict(file.c_str(), 0));
  ASSERT_EQ(0u, AIDIC_AddPairWord("ﾔﾏﾀﾞ", "山田", 2));
  ASSERT_EQ(0u, AIDIC_AddPairWord("ｵｶﾞｻﾜﾗ", "小笠原", 2));
  ASSERT_EQ(0u, AIDIC_AddPairWord("ﾀﾛｳ", "太郎", 4));
  ASSERT_EQ(0u, AIDIC_FlushDict(file.c_str()));
  const std::vector<uint8_t> bytes = read_bytes(file);
  EXPECT_EQ(load_fixture("fixtures/mode0.hex"), undated(bytes));
  const std::vector<uint8_t> dates(bytes.begin() + 4, bytes.begin() + 10);
  EXPECT_EQ((std::vector<uint8_t>{kToday.year, kToday.month, kToday.day, kToday.year, kToday.month, kToday.day}),
            dates);

  // Read back, the fixture gives the same pair words.
  AIDIC_CloseDict();
  std::vector<uint8_t> fixture = load_fixture("fixtures/mode0.hex");
  write_bytes(path("fixture.dic"), fixture);
  ASSERT_EQ(0u, AIDIC_OpenDict(path("fixture.dic").c_str(), 0));
  EXPECT_EQ((std::vector<std::string>{"2:ｵｶﾞｻﾜﾗ/小笠原", "2:ﾔﾏﾀﾞ/山田", "4:ﾀﾛｳ/太郎"}), enumerate());
}

TEST_F(DictTest, Mode16FileMatchesTheHandWrittenBytes) {
  const std::string file = path("m16.dic");
  ASSERT_EQ(0u, AIDIC_OpenDict(file.c_str(), 16));
  ASSERT_EQ(0u, AIDIC_AddPairWord("ﾔﾏﾀﾞ", "山田", 2));
  ASSERT_EQ(0u, AIDIC_AddPairWord("ﾃｽﾄﾃﾞｽ", "", 8));
  ASSERT_EQ(0u, AIDIC_FlushDict(file.c_str()));
  EXPECT_EQ(load_fixture("fixtures/mode16.hex"), undated(read_bytes(file)));

  AIDIC_CloseDict();
  write_bytes(path("fixture.dic"), load_fixture("fixtures/mode16.hex"));
  ASSERT_EQ(0u, AIDIC_OpenDict(path("fixture.dic").c_str(), 16));
  EXPECT_EQ(2u, AIDIC_GetPairWordCount());
  EXPECT_EQ((std::vector<std::string>{"0:ﾃｽﾄﾃﾞｽ/　", "0:ﾔﾏﾀﾞ/山田"}), enumerate());
}

// Each case: what it does, the code it must answer, and what must hold after.
TEST_F(DictTest, ResultCodesAndLastError) {
  const std::string file = path("codes.dic");
  struct Case {
    const char* what;
    std::function<uint32_t()> call;
    uint32_t code;
  };
  ASSERT_EQ(0u, AIDIC_OpenDict(file.c_str(), 0));
  ASSERT_EQ(0u, AIDIC_AddPairWord("ﾔﾏﾀﾞ", "山田", 2));
  const Case cases[] = {
      {"a pair added twice", [] { return AIDIC_AddPairWord("ﾔﾏﾀﾞ", "山田", 2); }, 16387},
      {"a missing written form", [] { return AIDIC_RemovePairWord("ﾔﾏﾀﾞ", "山本", 2); }, 16385},
      {"a missing reading", [] { return AIDIC_RemovePairWord("ｶﾜﾀﾞ", "山田", 2); }, 16385},
      {"a null reading in mode 0", [] { return AIDIC_AddPairWord(nullptr, "山田", 2); }, 87},
      {"an empty written form in mode 0", [] { return AIDIC_AddPairWord("ﾔﾏﾀﾞ", "", 2); }, 87},
      {"a written form without internal code", [] { return AIDIC_AddPairWord("ﾀｶﾊｼ", "髙橋", 2); }, 87},
      {"a half-width written form", [] { return AIDIC_AddPairWord("ﾀｶﾊｼ", "ﾀｶﾊｼ", 2); }, 87},
      {"a full-width reading", [] { return AIDIC_AddPairWord("タカハシ", "高橋", 2); }, 87},
      {"a reading of 61 bytes", [] { return AIDIC_AddPairWord(std::string(61, 'A').c_str(), "高橋", 2); }, 87},
      {"a written form of 31 characters", [] {
         std::string w;
         for (int i = 0; i < 31; ++i) w += "山";
         return AIDIC_AddPairWord("ﾀｶﾊｼ", w.c_str(), 2);
       }, 87},
      {"a class that is no word class", [] { return AIDIC_AddPairWord("ﾀｶﾊｼ", "高橋", 6); }, 87},
      {"mode 8", [] { return AIDIC_OpenDict("x.dic", 8); }, 87},
      {"a second open", [&file] { return AIDIC_OpenDict(file.c_str(), 0); }, 87},
  };
  for (const Case& c : cases) {
    plat::SetLastError(12345);
    EXPECT_EQ(c.code, c.call()) << c.what;
    EXPECT_EQ(c.code, plat::GetLastError()) << c.what;
  }
  // The first dictionary still answers, unchanged.
  EXPECT_EQ(1u, AIDIC_GetPairWordCount());
  EXPECT_EQ((std::vector<std::string>{"2:ﾔﾏﾀﾞ/山田"}), enumerate());
  EXPECT_NE(std::string::npos, console().find("非共通語[山本]が見つからない\n"));
  EXPECT_NE(std::string::npos, console().find("カナインデックスの削除に失敗\n"));
  EXPECT_NE(std::string::npos, console().find("共通語[ｶﾜﾀﾞ]が見つからない\n"));
  EXPECT_NE(std::string::npos, console().find("知識辞書を展開中なので、新たにAIDIC_OpenDict()できない\n"));
  EXPECT_NE(std::string::npos, console().find("AIDIC::RemovePairWord() 読み：ﾔﾏﾀﾞ, 漢字：山本\n"));
}

TEST_F(DictTest, OpeningEdges) {
  // A folder that does not exist: open, empty.
  EXPECT_EQ(0u, AIDIC_OpenDict(path("none/x.dic").c_str(), 0));
  EXPECT_EQ(0u, AIDIC_GetPairWordCount());
  char r[AIDIC_TEXT_BUFFER], w[AIDIC_TEXT_BUFFER];
  uint16_t c = 99;
  plat::SetLastError(0);
  EXPECT_EQ(16388u, AIDIC_GetPairWord(r, w, &c));
  EXPECT_EQ(16388u, plat::GetLastError());
  EXPECT_EQ(99, c);
  AIDIC_CloseDict();

  // A mode-0 file opened in mode 16, and the other way: nothing stays open.
  write_bytes(path("m0.dic"), load_fixture("fixtures/mode0.hex"));
  write_bytes(path("m16.dic"), load_fixture("fixtures/mode16.hex"));
  EXPECT_EQ(16389u, AIDIC_OpenDict(path("m0.dic").c_str(), 16));
  EXPECT_EQ(16389u, plat::GetLastError());
  EXPECT_EQ(87u, AIDIC_AddPairWord("ﾔﾏﾀﾞ", "山田", 2));  // no dictionary
  EXPECT_EQ(16389u, AIDIC_OpenDict(path("m16.dic").c_str(), 0));
  EXPECT_EQ(0u, AIDIC_OpenDict(path("m16.dic").c_str(), 0x10010));  // only the low 16 bits count
  AIDIC_CloseDict();

  // An unknown kind.
  std::vector<uint8_t> other = load_fixture("fixtures/mode0.hex");
  other[3] = 0x05;
  write_bytes(path("other.dic"), other);
  EXPECT_EQ(13u, AIDIC_OpenDict(path("other.dic").c_str(), 0));
  EXPECT_EQ(13u, plat::GetLastError());
  // A folder in place of the file.
  EXPECT_NE(0u, AIDIC_OpenDict(path("").c_str(), 0));
  EXPECT_NE(std::string::npos, console().find("知識辞書ファイルのオープンに失敗した\n"));
  EXPECT_EQ(0u, AIDIC_GetPairWordCount());

  // No dictionary: flush, enumeration and removal refuse; close and strlen work.
  EXPECT_EQ(87u, AIDIC_FlushDict(path("x.dic").c_str()));
  EXPECT_EQ(87u, AIDIC_RemovePairWord("ﾔﾏﾀﾞ", "山田", 2));
  EXPECT_EQ(87u, AIDIC_GetPairWord(r, w, &c));
  EXPECT_EQ(1, AIDIC_ResetPoint());
  EXPECT_EQ(0u, AIDIC_CloseDict());
  EXPECT_EQ(4u, AIDIC_strlen("山田"));
  EXPECT_EQ(0u, AIDIC_strlen(nullptr));
}

TEST_F(DictTest, FlushToAnEmptyPathIsRefused) {
  ASSERT_EQ(0u, AIDIC_OpenDict(path("a.dic").c_str(), 0));
  EXPECT_EQ(87u, AIDIC_FlushDict(""));
  EXPECT_EQ(87u, AIDIC_FlushDict(nullptr));
  EXPECT_EQ(87u, plat::GetLastError());
  EXPECT_EQ(3u, AIDIC_FlushDict(path("none/a.dic").c_str()));
}

TEST_F(DictTest, AddAndRemove) {
  ASSERT_EQ(0u, AIDIC_OpenDict(path("a.dic").c_str(), 0));
  ASSERT_EQ(0u, AIDIC_AddPairWord("ﾔﾏﾀﾞ", "山田", 2));
  ASSERT_EQ(0u, AIDIC_AddPairWord("ﾔﾏﾀﾞ", "八田", 2));
  ASSERT_EQ(0u, AIDIC_AddPairWord("yamada", "山田", 8));  // letters are upper-cased; row 45
  EXPECT_EQ(3u, AIDIC_GetPairWordCount());
  EXPECT_EQ((std::vector<std::string>{"2:ﾔﾏﾀﾞ/山田", "2:ﾔﾏﾀﾞ/八田", "8:YAMADA/山田"}), enumerate());

  EXPECT_EQ(0u, AIDIC_RemovePairWord("ﾔﾏﾀﾞ", "山田", 2));
  EXPECT_EQ(16385u, AIDIC_RemovePairWord("ﾔﾏﾀﾞ", "山田", 2));
  EXPECT_EQ(0u, AIDIC_RemovePairWord("YAMADA", "山田", 8));
  EXPECT_EQ(0u, AIDIC_RemovePairWord("ﾔﾏﾀﾞ", "八田", 2));
  EXPECT_EQ(0u, AIDIC_GetPairWordCount());
  // The kanji side went with it: the pair can be added again.
  EXPECT_EQ(0u, AIDIC_AddPairWord("ﾔﾏﾀﾞ", "山田", 2));
}

TEST_F(DictTest, ListChoice) {
  wordlore::AIDIC m0(0), m16(16);
  struct Case {
    const wordlore::AIDIC* dict;
    std::string reading, written;
    uint16_t word_class;
    int reading_row, reading_col, group, kanji_col;
  };
  const Case cases[] = {
      {&m0, "ﾔﾏﾀﾞ", "山田", 2, 35, 2, 123, 1},
      {&m0, "ｵｶﾞｻﾜﾗ", "小笠原", 2, 4, 4, 126, 2},
      {&m0, "ﾀﾛｳ", "太郎", 4, 15, 6, 130, 5},
      {&m0, "ｱ", "亜", 4, 0, 9, 112, 4},
      {&m0, "ﾀｶﾊｼﾀﾛｳ", "高橋太郎", 4, 15, 9, 121, 7},
      {&m0, "ﾔﾏﾀﾞｼｮｳｼﾞ", "山田商事", 8, 35, 10, 123, 8},
      {&m0, "ABC", "　", 2, 45, 1, 0, 0},  // the code's blank 4040: high byte 64, group 0
      {&m16, "ﾔﾏﾀﾞ", "山田", 2, 35, 11, 123, 1},
      {&m16, "ﾃｽﾄﾃﾞｽ", "　", 0, 18, 1, 0, 0},
      {&m16, std::string(15, 'A'), std::string(24, '\x88'), 0, 45, 10, 111, 11},
  };
  for (const Case& c : cases) {
    const int r = c.dict->ReadingList(c.reading, c.word_class);
    const int k = c.dict->KanjiList(c.written, c.word_class);
    EXPECT_EQ(c.reading_row * 12 + c.reading_col, r) << c.reading;
    EXPECT_EQ(c.group * 12 + c.kanji_col, k) << c.reading;
  }
}

TEST_F(DictTest, EnumerationOrderAndRestart) {
  ASSERT_EQ(0u, AIDIC_OpenDict(path("e.dic").c_str(), 0));
  // Added in mixed order; listed surnames first (row by row, column by
  // column), then given names, then organisations.
  ASSERT_EQ(0u, AIDIC_AddPairWord("ﾀﾛｳ", "太郎", 4));
  ASSERT_EQ(0u, AIDIC_AddPairWord("ﾔﾏﾀﾞｼｮｳｼﾞ", "山田商事", 8));
  ASSERT_EQ(0u, AIDIC_AddPairWord("ﾔﾏﾀﾞ", "山田", 2));
  ASSERT_EQ(0u, AIDIC_AddPairWord("ｱｵｷ", "青木", 2));
  ASSERT_EQ(0u, AIDIC_AddPairWord("ｱｷﾗ", "明", 4));
  ASSERT_EQ(0u, AIDIC_AddPairWord("ｱｵ", "青", 2));
  const std::vector<std::string> want{"2:ｱｵ/青", "2:ｱｵｷ/青木", "2:ﾔﾏﾀﾞ/山田",
                                      "4:ｱｷﾗ/明", "4:ﾀﾛｳ/太郎", "8:ﾔﾏﾀﾞｼｮｳｼﾞ/山田商事"};
  clear_console();
  EXPECT_EQ(want, enumerate());
  EXPECT_EQ("------- 姓は終わり --------\n------- 名は終わり --------\n------- 団体名も終わり --------\n", console());
  char r[AIDIC_TEXT_BUFFER], w[AIDIC_TEXT_BUFFER];
  uint16_t c = 0;
  EXPECT_EQ(16388u, AIDIC_GetPairWord(r, w, &c));  // stays at the end
  EXPECT_EQ(want, enumerate());                    // a restart gives the same again
}

TEST_F(DictTest, Mode16CountCompletesTheKanjiIndex) {
  // A file whose kanji index lacks the space-placeholder pair: the count
  // adds it again, and a flush writes it.
  std::vector<uint8_t> bytes = load_fixture("fixtures/mode16.hex");
  for (size_t i = 0x09B0; i < 0x09B4; ++i) bytes[i] = 0;  // drop group 0 col 0
  write_bytes(path("x.dic"), bytes);
  ASSERT_EQ(0u, AIDIC_OpenDict(path("x.dic").c_str(), 16));
  EXPECT_EQ(2u, AIDIC_GetPairWordCount());
  ASSERT_EQ(0u, AIDIC_FlushDict(path("y.dic").c_str()));
  const std::vector<uint8_t> y = read_bytes(path("y.dic"));
  EXPECT_EQ(load_fixture("fixtures/mode16.hex"), undated(y));
}

TEST(CnvStr, KindsOfTheDictionary) {
  char out[64];
  EXPECT_EQ(1, wordlore::cnv_str("ABC", 1, out));
  EXPECT_EQ(std::string("\xC1\xC2\xC3"), out);
  EXPECT_EQ(1, wordlore::cnv_str("ﾀﾞ", 1, out));  // the mark stays a code of its own
  EXPECT_EQ(std::string("\x91\xBE"), out);
  EXPECT_EQ(0, wordlore::cnv_str("a", 1, out));
  EXPECT_EQ(1, wordlore::cnv_str("\x91\xBE\xEA", 4, out));
  EXPECT_EQ(std::string("ﾀﾞﾀﾞ"), out);
  EXPECT_EQ(0, wordlore::cnv_str("\x4A", 4, out));  // no half-width character
  EXPECT_EQ(0, wordlore::cnv_str("\xA2\xAF", 6, out));  // no Shift-JIS form
  EXPECT_EQ(1, wordlore::cnv_str("\xBB\xB3", 6, out));
  EXPECT_EQ(std::string("山"), out);
  EXPECT_EQ(1, wordlore::cnv_str("A山", 8, out));
  EXPECT_EQ(std::string("\xA3\xC1\xBB\xB3"), out);
  EXPECT_EQ(1, wordlore::cnv_str("", 6, out));
  EXPECT_EQ(std::string(), out);
}

}  // namespace
}  // namespace wordlore_test
