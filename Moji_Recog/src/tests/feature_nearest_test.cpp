// The extractors tell characters apart: fields drawn at other resolutions,
// and handwriting-like with slant and elastic distortion, find their own
// character as the nearest of clean renderings, through the field drawer's
// ink boxes, the image cut and each extractor.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Moji_Recog/src/tests/glyphfeat.h"
#include "testkit/fielddraw.h"

namespace {

using glyphfeat::Extractor;
using testkit::Font;

// Checks that each extractor picks out the right character by nearest neighbour. One reference
// vector per character comes from a clean 14-point rendering at 240 dpi. The same characters are
// then drawn as a field at 200 and 300 dpi, with slant jitter and elastic distortion in the
// handwritten cases. Each character is cut out by its ink box, and its vector must lie closest to
// its own reference. Tanks uses city-block distance and the others use squared Euclidean distance,
// with no square root because only the order matters.
double distance(const std::vector<double>& a, const std::vector<double>& b, bool city_block) {
  double s = 0;
  for (size_t i = 0; i < a.size(); ++i) s += city_block ? std::fabs(a[i] - b[i]) : (a[i] - b[i]) * (a[i] - b[i]);
  return s;
}

struct Case {
  const char* what;
  Font font;
  std::u32string codes;
  Extractor extractor;
  double slant_jitter;
  double elastic;
  // 1.0 makes every miss a failure of its own; below that, only the total share is checked.
  double least_right;  // share of characters whose nearest is their own
};

TEST(FeatureNearest, FieldsFindTheirOwnCharacters) {
  const Case cases[] = {
      {"printed OCR-B", Font::OcrB, U"0123456789ABCDEHKMNRSTXYZ", Extractor::Tanks, 0, 0, 1.0},
      {"printed DejaVu", Font::DejaVuSans, U"0123456789ABCDEHKMNRSTXYZ", Extractor::Tanks, 0, 0, 1.0},
      {"handwritten digits", Font::DejaVuSans, U"0123456789", Extractor::Hanks, 0.15, 1.5, 0.9},
      {"handwritten katakana", Font::IpaGothic, U"アイウエオカキクケコサシスセソタチツテト", Extractor::Hanks,
       0.15, 1.5, 0.9},
      {"kanji", Font::IpaGothic, U"日本人大中小山川田木林森上下年月火水金土東西南北石竹花草雨雪",
       Extractor::Hkanji, 0, 0, 1.0},
  };
  for (const Case& c : cases) {
    testkit::GlyphRenderer renderer(c.font);
    std::vector<std::vector<double>> refs;
    for (char32_t code : c.codes) {
      int rc = -1;
      // 240 dpi is a resolution neither drawn field uses, so every match crosses a change of
      // scale.
      refs.push_back(glyphfeat::features(glyphfeat::prepare(renderer, code, 14.0, 240, 4, c.extractor), &rc));
      ASSERT_EQ(rc, 0) << c.what;
    }
    int right = 0, total = 0;
    for (int dpi : {200, 300}) {
      testkit::FieldStyle style;
      style.font = c.font;
      style.points = 14.0;
      style.dpi = dpi;
      style.slant_jitter = c.slant_jitter;
      style.elastic = c.elastic;
      // The seed is tied to dpi, so the two resolutions get different but repeatable distortion.
      style.seed = static_cast<uint32_t>(dpi);
      const testkit::DrawnField field = testkit::draw_field(c.codes, style);
      // Index k serves as both the drawn character and its reference, so field.ink has to list its
      // boxes in the order of c.codes.
      for (size_t k = 0; k < c.codes.size(); ++k) {
        const testkit::InkBox& ink = field.ink[k];
        const glyphfeat::Character ch =
            glyphfeat::cut(field.image, ink.x, ink.y, ink.width, ink.height, 4, c.extractor);
        int rc = -1;
        const std::vector<double> v = glyphfeat::features(ch, &rc);
        ASSERT_EQ(rc, 0) << c.what << " " << k;
        // The comparison is strict, so on a tie the earlier reference wins.
        size_t best = 0;
        for (size_t r = 1; r < refs.size(); ++r)
          if (distance(v, refs[r], c.extractor == Extractor::Tanks) <
              distance(v, refs[best], c.extractor == Extractor::Tanks))
            best = r;
        ++total;
        if (best == k) {
          ++right;
        } else if (c.least_right == 1.0) {
          ADD_FAILURE() << c.what << " at " << dpi << " dpi: character " << k << " nearest to " << best;
        }
      }
    }
    // For example, 10 handwritten digits at two resolutions give 20 trials, and 0.9 needs at least
    // 18 of them right.
    EXPECT_GE(right, c.least_right * total) << c.what << ": " << right << " of " << total;
  }
}

}  // namespace
