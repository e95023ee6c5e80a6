// Hershey .jhf reader: the committed glyphs (one record wraps onto a second
// line), and damaged records.
#include "tools/dicdata/hershey.h"

#include <gtest/gtest.h>

namespace {

using dicdata::HersheyGlyph;
using dicdata::StrokePoint;

TEST(Hershey, ReadsTheGlyphsAndTheirStrokes) {
  std::vector<HersheyGlyph> g;
  std::string error;
  ASSERT_TRUE(dicdata::read_jhf("data/three-glyphs.jhf", g, error)) << error;
  ASSERT_EQ(g.size(), 4u);
  EXPECT_EQ(g[0].number, 12345);
  EXPECT_TRUE(g[0].strokes.empty());  // the space: bounds only
  EXPECT_EQ(g[0].left, 'J' - 'R');
  EXPECT_EQ(g[0].right, 'Z' - 'R');
  // '!': a bar from (0,-12) to (0,2), then a dot as a small closed path.
  const HersheyGlyph* bang = dicdata::ascii_glyph(g, '!');
  ASSERT_NE(bang, nullptr);
  EXPECT_EQ(bang->number, 501);
  ASSERT_EQ(bang->strokes.size(), 2u);
  EXPECT_EQ(bang->strokes[0], (dicdata::Stroke{{0, -12}, {0, 2}}));
  EXPECT_EQ(bang->strokes[1].size(), 5u);
  // '#' continues on the next line: four strokes, the last ending at (7,3).
  const HersheyGlyph* hash = dicdata::ascii_glyph(g, '#');
  ASSERT_NE(hash, nullptr);
  ASSERT_EQ(hash->strokes.size(), 4u);
  EXPECT_EQ(hash->strokes[3], (dicdata::Stroke{{-7, 3}, {7, 3}}));
  EXPECT_EQ(dicdata::ascii_glyph(g, '$'), nullptr);
}

TEST(Hershey, DamagedRecordsAreRefused) {
  struct Case {
    const char* text;
    const char* says;
  };
  const Case cases[] = {
      {"  501  9MWRFRT RRY", "past the end"},       // count larger than the data
      {"  501   MWRF", "bad number or count"},     // no count
      {"  5x1  2MWRF", "bad number or count"},
      {"  501  0", "no bounds"},
      {"  501  2MWR\x01", "printable"},
      {"  501  2M\x7fRF", "bad bounds"},
      {"  501  2MW", "past the end"},
  };
  for (const Case& c : cases) {
    std::vector<HersheyGlyph> g;
    std::string why;
    EXPECT_FALSE(dicdata::parse_jhf(c.text, g, why)) << c.text;
    EXPECT_NE(why.find(c.says), std::string::npos) << c.text << ": " << why;
    EXPECT_TRUE(g.empty());
  }
}

TEST(Hershey, AMissingFileIsNamed) {
  std::vector<HersheyGlyph> g;
  std::string error;
  EXPECT_FALSE(dicdata::read_jhf("data/none.jhf", g, error));
  EXPECT_EQ(error.rfind("data/none.jhf: ", 0), 0u) << error;
}

}  // namespace
