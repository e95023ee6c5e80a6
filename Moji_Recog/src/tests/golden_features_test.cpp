// Golden feature vectors: rendered digits, letters, katakana and kanji at
// 200 and 400 dpi, cut plain and normalised, through each extractor. The
// dictionaries are trained on these vectors, so any change to the cut or an
// extractor shows here first.
//
// To accept a deliberate change, regenerate the files and commit them with
// the change:
//   QUORREL_UPDATE_GOLDEN=1 build/dev/bin/glyphcore_tests --gtest_filter='GoldenFeatures.*'
// (the files are golden/features_*.txt beside this test). They depend on
// the Debian font files and FreeType as scripts/setup installs them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Moji_Recog/src/tests/glyphfeat.h"
#include "testkit/golden.h"

namespace {

using glyphfeat::Extractor;
using testkit::Font;

std::string vectors(Font font, const char* font_name, const std::u32string& codes, double points,
                    Extractor e) {
  testkit::GlyphRenderer renderer(font);
  std::string text;
  char buf[64];
  for (char32_t code : codes)
    for (int dpi : {200, 400})
      for (uint16_t form : {2, 4}) {
        const glyphfeat::Character c = glyphfeat::prepare(renderer, code, points, dpi, form, e);
        int rc = -1;
        const std::vector<double> v = glyphfeat::features(c, &rc);
        std::snprintf(buf, sizeof buf, "%s U+%04X %d dpi form %d box %dx%d answer %d:", font_name,
                      static_cast<unsigned>(code), dpi, form, c.ccb->norm_box[2], c.ccb->norm_box[3], rc);
        text += buf;
        for (double x : v) {
          std::snprintf(buf, sizeof buf, " %.9g", x);
          text += buf;
        }
        text += '\n';
      }
  return text;
}

TEST(GoldenFeatures, PrintedAlphanumeric) {
  EXPECT_TRUE(testkit::matches_golden(
      "golden/features_tanks.txt",
      vectors(Font::OcrB, "OCR-B", U"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", 14.0, Extractor::Tanks)));
}

TEST(GoldenFeatures, HandwrittenAlphanumeric) {
  EXPECT_TRUE(testkit::matches_golden(
      "golden/features_hanks.txt",
      vectors(Font::DejaVuSans, "DejaVu", U"0123456789ABEHKMRXYZ", 14.0, Extractor::Hanks) +
          vectors(Font::IpaGothic, "IPAGothic", U"アイウカキクサシタツ", 14.0, Extractor::Hanks)));
}

TEST(GoldenFeatures, Kanji) {
  EXPECT_TRUE(testkit::matches_golden(
      "golden/features_hkanji.txt",
      vectors(Font::IpaGothic, "IPAGothic", U"日本人大中小山川田木林森上下年月火水金土", 14.0,
              Extractor::Hkanji)));
}

}  // namespace
