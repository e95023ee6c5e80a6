// Kanji stroke file reader: the committed three characters, and damaged lines.
#include "tools/dicdata/strokes.h"

#include <gtest/gtest.h>

namespace {

// The file holds three characters; find returns nullptr for one it lacks, and the second stroke of
// 十 starts at (500, 800).
TEST(Strokes, ReadsCharactersStrokesAndPoints) {
  dicdata::StrokeFile f;
  std::string error;
  ASSERT_TRUE(dicdata::read_stroke_file("data/three-kanji.tsv", f, error)) << error;
  ASSERT_EQ(f.chars.size(), 3u);
  const dicdata::StrokeChar* ten = f.find(U'十');
  ASSERT_NE(ten, nullptr);
  ASSERT_EQ(ten->strokes.size(), 2u);
  EXPECT_EQ(ten->strokes[1][0].x, 500);
  EXPECT_EQ(ten->strokes[1][0].y, 800);
  EXPECT_EQ(f.find(U'口')->strokes.size(), 3u);
  EXPECT_EQ(f.find(U'二'), nullptr);
}

TEST(Strokes, AcceptsFractionsAndTheBoxEdges) {
  dicdata::StrokeFile f;
  std::string why;
  // One line for 口: strokes separated by ';', points by spaces, coordinates by ','; x of 0 and
  // 1024, y of -124 and 900, fractions, CR LF and a trailing blank line are all accepted.
  ASSERT_TRUE(dicdata::parse_stroke_file("\xE5\x8F\xA3\t0,-124 1024,900 565.5,0.25\r\n\n", f, why)) << why;
  EXPECT_EQ(f.chars[0].strokes[0][2].x, 565.5);
}

TEST(Strokes, DamagedLinesAreRefusedWithTheirNumber) {
  struct Case {
    std::string text;
    const char* says;
  };
  // 65 strokes pass the 64-stroke limit by one; the next loop gives 257 points, one past 256.
  std::string many_strokes = "\xE4\xB8\x80\t";
  for (int i = 0; i < 65; ++i) many_strokes += i ? ";1,1" : "1,1";
  std::string long_stroke = "\xE4\xB8\x80\t";
  for (int i = 0; i < 257; ++i) long_stroke += "1,1 ";
  const Case cases[] = {
      {"\xE4\xB8\x80 100,400", "no TAB"},
      {"\xE4\xB8\t100,400", "not UTF-8"},
      {"\xFF\t100,400", "not UTF-8"},
      {"\xE4\xB8\x80\t100;400", "bad point"},
      {"\xE4\xB8\x80\t100,4x0", "bad point"},
      {"\xE4\xB8\x80\t100,nan", "bad point"},
      {"\xE4\xB8\x80\t100,1e999", "bad point"},
      {"\xE4\xB8\x80\t1025,0", "outside"},
      {"\xE4\xB8\x80\t0,901", "outside"},
      {"\xE4\xB8\x80\t-1,0", "outside"},
      {"\xE4\xB8\x80\t", "empty stroke"},
      {"\xE4\xB8\x80\t1,1;", "empty stroke"},
      {many_strokes, "more than 64 strokes"},
      {long_stroke, "more than 256 points"},
      {"\xE4\xB8\x80\t1,1\n\xE4\xB8\x80\t2,2", "twice"},
  };
  // Every refusal must name its fault and leave no characters behind.
  for (const Case& c : cases) {
    dicdata::StrokeFile f;
    std::string why;
    EXPECT_FALSE(dicdata::parse_stroke_file(c.text, f, why)) << c.text.substr(0, 40);
    EXPECT_NE(why.find(c.says), std::string::npos) << c.text.substr(0, 40) << ": " << why;
    EXPECT_TRUE(f.chars.empty());
  }
  dicdata::StrokeFile f;
  std::string why;
  EXPECT_FALSE(dicdata::parse_stroke_file("\xE4\xB8\x80\t1,1\n\n\xE4\xB8\x80\t1;", f, why));
  EXPECT_EQ(why.rfind("line 3: ", 0), 0u) << why;
}

}  // namespace
