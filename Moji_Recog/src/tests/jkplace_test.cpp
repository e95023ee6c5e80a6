// Jikan candidates decided by their place on the line: the classifier sees
// a separator cut and normalised and may rank its look-alikes (apostrophe,
// middle dot, overline, underscore) above it, however far down; where the
// candidate stands decides among them. Whatever the classifier ranks above
// the separator that is no look-alike keeps the candidate from becoming
// one, and so does a place that asks for no separator: a speck is never made
// a mark. Fields go through the driver's loop copy; the decider is the
// oracle with the separator's candidate list rewritten.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Moji_Recog/src/glyphcore.h"
#include "jkset.h"

namespace {

using gctest::make_jikan;
using gctest::oracle_decide;
using gctest::run_jikan;
using testkit::Font;
using testkit::JikanField;
using testkit::JikanPlan;

constexpr uint16_t kDigitsMarks = 0x07;  // numerals, symbols, hyphen
constexpr uint8_t kFill[] = {0xF7, 0xF4, 0xF2, 0xF9, 0xF5, 0xF3, 0xF8};  // digits after the list

bool in_cell(const CCB& c, int x, int y) {
  return x >= c.cell[0] && x < c.cell[0] + c.cell[2] && y >= c.cell[1] && y < c.cell[1] + c.cell[3];
}

// Gives a CCB the codes `above`, then `own` when not 0, then digits, as the
// classifier's list, rejected or not.
void rewrite(CCB& c, const std::vector<uint8_t>& above, uint8_t own, bool rejected) {
  std::vector<uint8_t> list = above;
  if (own != 0) list.push_back(own);
  for (size_t i = 0; list.size() < 8; ++i) list.push_back(kFill[i]);
  for (size_t k = 0; k < 8; ++k) c.decided[k] = CCB_CODE{list[k], static_cast<uint16_t>(900 + 40 * k)};
  c.decided_count = 8;
  c.state = static_cast<uint16_t>(c.state | glyphcore::kCcbDecided);
  c.state = static_cast<uint16_t>(rejected ? c.state | glyphcore::kCcbRejected : c.state & ~glyphcore::kCcbRejected);
}

// The oracle, then `then` on every CCB it decided or rejected in this call.
void oracle_then(const JikanField& f, CCB* ccbs, int count, const std::function<void(CCB&)>& then) {
  std::vector<bool> before(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) before[static_cast<size_t>(k)] = (ccbs[k].state & glyphcore::kCcbDecided) != 0;
  oracle_decide(f, ccbs, count);
  for (int k = 0; k < count; ++k)
    if (!before[static_cast<size_t>(k)] && (ccbs[k].state & glyphcore::kCcbDecided) != 0) then(ccbs[k]);
}

// Whether a CCB holds a reading: not blank, decided and not rejected.
bool read(const CCB& c) {
  return (c.image_state & glyphcore::kPosBlank) == 0 && (c.state & glyphcore::kCcbRejected) == 0 &&
         (c.state & glyphcore::kCcbDecided) != 0 && c.decided_count > 0;
}

TEST(JikanPlace, SeparatorsAreReadByTheirPlaceBehindTheirLookAlikes) {
  struct Row {
    const char* name;
    const char32_t* text;
    Font font;
    int dpi;
    double points;
    std::vector<int> touch;  // glyph i + 1 kerned onto glyph i
    char32_t separator;
    std::vector<uint8_t> above;  // the classifier's codes ranked above the separator
    bool rejected;
    bool right;
  };
  const Row rows[] = {
      {"comma behind an apostrophe and a middle dot", U"66,948,743", Font::LiberationSans, 200, 10, {}, U',',
       {0x7D, 0x45}, true, true},
      {"period behind three dots", U"1234.56", Font::DejaVuSans, 240, 10, {}, U'.', {0x45, 0x7D, 0x41}, true, true},
      {"dash behind an overline and an underscore", U"049-6643-2974", Font::OcrB, 240, 10, {}, U'-', {0xA1, 0x6D},
       true, true},
      {"dash behind the prolonged sound mark", U"045-123-4567", Font::LiberationMono, 200, 10, {}, U'-',
       {0x58, 0xA1}, false, true},
      {"second of the two best after a digit", U"3,000", Font::DejaVuSans, 200, 10, {}, U',', {0xF1}, true, true},
      {"dash divided off the digit it touches", U"053-2189-4940", Font::LiberationSans, 200, 12, {8}, U'-',
       {0xA1, 0x6D}, true, true},
      // Past the second code, anything but a look-alike above the separator
      // keeps the candidate from being one.
      {"comma behind an apostrophe and a digit", U"12,345,678", Font::LiberationSans, 240, 10, {}, U',', {0x7D, 0xF1},
       true, false},
      {"comma behind a digit and an apostrophe", U"9,876", Font::DejaVuSans, 240, 10, {}, U',', {0xF1, 0x7D}, false,
       false},
      {"dash behind an overline and a period", U"03-1234-5678", Font::DejaVuSans, 240, 10, {}, U'-', {0xA1, 0x4B}, true,
       false},
  };
  for (const Row& row : rows) {
    JikanPlan p = gctest::plan_of(row.text, row.font, row.dpi);
    p.points = row.points;
    p.touch = row.touch;
    const JikanField f = testkit::draw_jikan_field(p);
    auto s = make_jikan(f, static_cast<int>(f.glyphs.size()) + 1, kDigitsMarks, p.dpi);
    const uint8_t own = gctest::jikan_code(row.separator);
    uint16_t carried = 0;
    const int answer = run_jikan(*s, 0, carried, [&](CCB* ccbs, int count) {
      oracle_then(f, ccbs, count, [&](CCB& c) {
        if (c.decided_count > 0 && (c.decided[0].code & 0xFF) == own) rewrite(c, row.above, own, row.rejected);
      });
    });
    ASSERT_EQ(answer, 0) << row.name;
    std::string why;
    EXPECT_EQ(gctest::field_right(*s, &why), row.right) << row.name << ": " << why;
    // No look-alike is ever read where a separator stands.
    for (int k = 0; k < s->count(); ++k) {
      const CCB& c = s->ccbs()[k];
      if (!read(c)) continue;
      for (uint8_t a : row.above) {
        if (a >= 0xF0) continue;  // a digit above is read where digits stand
        EXPECT_NE(c.decided[0].code & 0xFF, a) << row.name << ": CCB " << k;
      }
    }
  }
}

TEST(JikanPlace, SpecksAreNeverMadeMarks) {
  enum class Where { Raised, Low, AfterTheLast };
  struct Row {
    const char* name;
    Where where;
    std::vector<uint8_t> list;  // the classifier's codes for the speck
    bool rejected;
  };
  const Row rows[] = {
      {"raised between digits, read as dots", Where::Raised, {0x45, 0x7D, 0x4B}, true},
      {"raised between digits, read as a period, then a comma", Where::Raised, {0x4B, 0x6B, 0x45}, false},
      {"low between digits, a digit above the period", Where::Low, {0x7D, 0xF1, 0x4B}, true},
      {"low between digits, read as a digit", Where::Low, {0xF1, 0x7D}, false},
      {"low after the last digit, a comma behind dots", Where::AfterTheLast, {0x7D, 0x45, 0x6B}, true},
  };
  for (const Row& row : rows) {
    const JikanPlan p = gctest::plan_of(U"123456", Font::DejaVuSansMono, 240);
    JikanField f = testkit::draw_jikan_field(p);
    // A speck of 4 by 4 pixels: large enough to be a candidate.
    const testkit::InkBox& a = f.glyphs[2].box;
    const testkit::InkBox& b = f.glyphs[3].box;
    const testkit::InkBox& last = f.glyphs.back().box;
    int x = (a.x + a.width + b.x) / 2 - 2, y = a.y;
    if (row.where != Where::Raised) y = a.y + a.height - 4;
    if (row.where == Where::AfterTheLast) x = last.x + last.width + 6, y = last.y + last.height - 4;
    ASSERT_GE(b.x - (a.x + a.width), 8) << "the digits leave no room for the speck";
    f.image.fill_rect(x, y, x + 3, y + 3);
    auto s = make_jikan(f, static_cast<int>(f.glyphs.size()) + 2, kDigitsMarks, p.dpi);
    uint16_t carried = 0;
    const int answer = run_jikan(*s, 0, carried, [&](CCB* ccbs, int count) {
      oracle_then(f, ccbs, count, [&](CCB& c) {
        if (in_cell(c, x + 1, y + 1)) rewrite(c, row.list, 0, row.rejected);
      });
    });
    ASSERT_EQ(answer, 0) << row.name;
    // The digits are read in order, and no separator at the speck.
    std::string text;
    for (int k = 0; k < s->count(); ++k) {
      const CCB& c = s->ccbs()[k];
      if (!read(c)) continue;
      const int code = c.decided[0].code & 0xFF;
      const bool separator = code == 0x4B || code == 0x6B || code == 0x60;
      EXPECT_FALSE(separator && in_cell(c, x + 1, y + 1))
          << row.name << ": CCB " << k << " read 0x" << std::hex << code << std::dec << " at the speck";
      for (const testkit::JikanGlyph& g : f.glyphs)
        if (in_cell(c, static_cast<int>(g.centre_x), static_cast<int>(g.centre_y)) &&
            (c.decided[0].code & 0xFF) == gctest::jikan_code(g.ch))
          text += static_cast<char>(g.ch);
    }
    EXPECT_EQ(text, "123456") << row.name;
  }
}

}  // namespace
