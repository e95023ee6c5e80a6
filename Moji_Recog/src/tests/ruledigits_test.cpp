// A rule program of a few dozen instructions, written here, that tells 0
// from 6 and 1 from 7 on rendered digits: the interpreter's measures must
// hold on real glyphs, not only on drawings.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Moji_Recog/src/recog/elmanks.h"
#include "Moji_Recog/src/tests/ruleprograms.h"
#include "Moji_Recog/src/tests/ruletest.h"
#include "testkit/glyph.h"

namespace {

using namespace glyphcore;

struct Tally {
  int right = 0, all = 0;
  double rate() const { return all == 0 ? 0.0 : static_cast<double>(right) / all; }
};

// Reads the digits 0, 1, 6, 7 of a font at both resolutions over a range
// of sizes and slants.
Tally read_digits(testkit::Font font, std::vector<std::string>* misses) {
  Tally t;
  if (testkit::font_path(font).empty()) return t;
  testkit::GlyphRenderer r(font);
  gctest::RuleContext ctx(gctest::kDigitProgram);
  for (int dpi : {200, 240}) {
    for (double points : {8.0, 9.0, 10.0, 11.0, 12.0, 13.0, 14.0}) {
      for (double slant : {-0.1, 0.0, 0.1, 0.2}) {
        for (char32_t d : {U'0', U'1', U'6', U'7'}) {
          const testkit::Glyph g = r.render(d, points, dpi, slant);
          if (g.bitmap.width() > 48 || g.bitmap.height() > 48 || g.bitmap.width() == 0) continue;
          auto ccb = gctest::rule_ccb(g.bitmap, ctx.dic(), glyphcore::kKindDigit);
          EXPECT_EQ(elmanks(ccb.get(), ctx.dic()->a1, ctx.dic()->a2, nullptr), 0u);
          const std::vector<uint8_t> codes = gctest::decided_codes(*ccb);
          const bool right = codes.size() == 1 && codes[0] == 0xF0 + (d - U'0');
          t.right += right ? 1 : 0;
          ++t.all;
          if (!right && misses != nullptr) {
            char b[96];
            std::snprintf(b, sizeof b, "%c at %g pt %d dpi slant %g read %02X", static_cast<char>(d), points, dpi,
                          slant, codes.empty() ? 0 : codes[0]);
            misses->push_back(b);
          }
        }
      }
    }
  }
  return t;
}

TEST(RuleDigits, ProgramTellsZeroFromSixAndOneFromSeven) {
  struct Case {
    const char* name;
    testkit::Font font;
    double floor;  // the least share read right; 0 only reports
  };
  const Case cases[] = {
      {"OCR-B", testkit::Font::OcrB, 0.95},
      {"DejaVu Sans", testkit::Font::DejaVuSans, 0.95},
      {"Kiloji", testkit::Font::Kiloji, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> misses;
    const Tally t = read_digits(c.font, &misses);
    if (t.all == 0) {
      ADD_FAILURE() << c.name << " is not installed (scripts/setup installs it)";
      continue;
    }
    std::printf("[ digits ] %s: %d of %d right (%.1f %%)\n", c.name, t.right, t.all, 100.0 * t.rate());
    EXPECT_GE(t.rate(), c.floor) << [&] {
      std::string s;
      for (const std::string& m : misses) s += m + "\n";
      return s;
    }();
  }
}

}  // namespace
