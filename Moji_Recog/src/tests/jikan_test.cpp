// Jikan fields cut by their spacing: generated amounts and codes through a
// copy of the driver's loop with an oracle in place of the classifier, the
// marks between neighbours, the width carried to the page's next field, the
// limits of the tables and of the CCBs, and every test under each
// work-area placement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Moji_Recog/src/common/param_row.h"
#include "Moji_Recog/src/ctl/workmem.h"
#include "Moji_Recog/src/glyphcore.h"
#include "jkset.h"
#include "testkit/printfield.h"

namespace {

using gctest::JkSetup;
using gctest::make_jikan;
using gctest::oracle_decide;
using gctest::plan_of;
using gctest::run_jikan;
using glyphcore::JKN_BOX;
using testkit::Font;
using testkit::JikanField;
using testkit::JikanPlan;

constexpr uint16_t kDigitsMarks = 0x07;  // numerals, symbols, hyphen
constexpr uint16_t kDigitsOnly = 0x04;

class JikanMemory : public ::testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override {
    saved_key_ = Vesk_Moji_Recog_Key;
    Vesk_Moji_Recog_Key = GetParam();
  }
  void TearDown() override { Vesk_Moji_Recog_Key = saved_key_; }

 private:
  uint32_t saved_key_ = 0;
};

// Runs a field through the loop copy with the oracle; the answer.
int read_field(JkSetup& s, uint32_t sequence, uint16_t& carried) {
  return run_jikan(s, sequence, carried, [&s](CCB* ccbs, int count) { oracle_decide(s.field, ccbs, count); });
}

int read_field(JkSetup& s) {
  uint16_t carried = 0;
  return read_field(s, 0, carried);
}

// The generated cases: texts, fonts, resolutions, spacing and faults from
// one fixed seed.
struct GenCase {
  JikanPlan plan;
  uint16_t categories;
  std::string name;
};

std::u32string random_text(testkit::XorShift& r) {
  std::u32string t;
  auto digits = [&r](int n) {
    std::u32string d;
    for (int i = 0; i < n; ++i) d += static_cast<char32_t>(U'0' + r.below(10));
    return d;
  };
  switch (r.below(6)) {
    case 0: {  // an amount with thousands separators
      const int groups = 1 + r.below(4);
      t = digits(1 + r.below(3));
      for (int g = 0; g < groups; ++g) t += U"," + digits(3);
      break;
    }
    case 1:  // a decimal
      t = digits(1 + r.below(5)) + U"." + digits(1 + r.below(3));
      break;
    case 2:  // a telephone number
      t = U"0" + digits(1 + r.below(2)) + U"-" + digits(4) + U"-" + digits(4);
      break;
    case 3:  // an amount with a closing dash
      t = digits(1 + r.below(2)) + U"," + digits(3) + U"-";
      break;
    default:
      t = digits(4 + r.below(17));
      break;
  }
  if (t.size() > 20) t.resize(20);
  if (t.size() < 4) t += digits(static_cast<int>(4 - t.size()));
  return t;
}

std::vector<GenCase> generated_cases(int count) {
  testkit::XorShift r{20261215u};
  const Font fonts[] = {Font::OcrB, Font::DejaVuSans, Font::LiberationSans, Font::DejaVuSansMono,
                        Font::LiberationMono};
  std::vector<GenCase> out;
  for (int i = 0; i < count; ++i) {
    GenCase c;
    c.plan.text = random_text(r);
    c.plan.font = fonts[r.below(5)];
    c.plan.dpi = r.below(2) == 0 ? 200 : 240;
    c.plan.points = 9.0 + r.below(4);
    c.plan.gap_jitter = 0.05 * r.below(7);
    c.plan.seed = static_cast<uint32_t>(i + 1);
    c.plan.skew_degrees = (r.below(11) - 5) * 0.1;
    const int fault = r.below(5);
    if (fault == 1) {
      // Two neighbouring digits kerned until they touch.
      for (size_t k = 0; k + 1 < c.plan.text.size(); ++k)
        if (c.plan.text[k] >= U'0' && c.plan.text[k] <= U'9' && c.plan.text[k + 1] >= U'0' &&
            c.plan.text[k + 1] <= U'9') {
          c.plan.touch.push_back(static_cast<int>(k));
          break;
        }
    } else if (fault == 2) {
      c.plan.other_line = U"1234 5678 9012";
      c.plan.other_offset = r.below(2) == 0 ? -0.32 : 0.32;
      c.plan.field_height = 4.4;
    } else if (fault == 3) {
      c.plan.specks = 4;
    }
    c.categories = kDigitsMarks;
    char name[64];
    std::snprintf(name, sizeof name, "case%03d", i);
    c.name = name;
    out.push_back(c);
  }
  return out;
}

TEST_P(JikanMemory, GeneratedFieldsComeOutRightWithTheOracle) {
  const std::vector<GenCase> cases = generated_cases(300);
  int right = 0, touching = 0, touching_right = 0;
  std::string first_wrong;
  std::vector<std::string> wrong;
  for (const GenCase& c : cases) {
    const JikanField f = testkit::draw_jikan_field(c.plan);
    auto s = make_jikan(f, static_cast<int>(f.glyphs.size()) + 2, c.categories, c.plan.dpi);
    const int rc = read_field(*s);
    ASSERT_EQ(rc, 0) << c.name;
    ASSERT_LE(s->passes, glyphcore::kJknLastPass + 1) << c.name;
    std::string why;
    const bool ok = gctest::field_right(*s, &why);
    right += ok;
    if (!c.plan.touch.empty()) {
      ++touching;
      touching_right += ok;
    }
    if (!ok) {
      // Which of the generator's faults the field carries.
      const std::string faults = std::string(c.plan.other_line.empty() ? "" : " two-lines") +
                                 (c.plan.touch.empty() ? "" : " touching") + (c.plan.specks != 0 ? " specks" : "");
      wrong.push_back(c.name + " font " + std::to_string(static_cast<int>(c.plan.font)) + " " +
                      std::to_string(c.plan.dpi) + faults + ": " + why);
    }
    if (!ok && first_wrong.empty()) {
      first_wrong = c.name + ": " + why;
      s->hf->write_png("jikan_" + c.name);
    }
  }
  const double share = 100.0 * right / static_cast<double>(cases.size());
  std::printf("jikan fields entirely right: %d of %zu (%.1f %%); touching pairs %d of %d\n", right, cases.size(),
              share, touching_right, touching);
  for (const std::string& w : wrong) std::printf("  wrong %s\n", w.c_str());
  RecordProperty("fields_right_permille", static_cast<int>(share * 10));
  // The share this set reaches now (299 of 300: the miss is a 1 and a 7 of
  // a monospace font whose base and bar interlock where no cut column lies
  // near the pitch); it must not fall.
  EXPECT_GE(share, 99.6) << first_wrong;
}

// A field of digits and marks with glyphs `touch` and `touch` + 1 drawn
// touching.
struct TouchingRow {
  const char32_t* text;
  int touch;  // the pair's first glyph
  Font font;
  int dpi;
  double points;
};

// Draws the row's field into `f` and reads it through the loop copy with the
// oracle, expecting every glyph right; the setup, or null (with a failure
// recorded) when the read does not answer 0.
std::unique_ptr<JkSetup> read_touching_right(const TouchingRow& row, JikanField& f) {
  JikanPlan p = plan_of(row.text, row.font, row.dpi);
  p.points = row.points;
  p.touch = {row.touch};
  f = testkit::draw_jikan_field(p);
  auto s = make_jikan(f, static_cast<int>(f.glyphs.size()) + 2, kDigitsMarks, p.dpi);
  std::string text;
  for (char32_t ch : p.text) text += static_cast<char>(ch);
  const int rc = read_field(*s);
  EXPECT_EQ(rc, 0) << text;
  if (rc != 0) return nullptr;
  std::string why;
  EXPECT_TRUE(gctest::field_right(*s, &why)) << text << ": " << why;
  return s;
}

// Digit pairs kerned until they touch, whose shapes interlock: one glyph's
// round side or crossbar reaches past the other's arm, so no straight
// column lies between them and the cut has to follow the notches and cross
// the ink where it is thinnest. Each glyph of the pair ends in its own CCB,
// and the cut takes only a sliver of either glyph's ink.
TEST_P(JikanMemory, TouchingPairsAreDividedAlongTheirNotches) {
  const TouchingRow rows[] = {
      {U"038,893,433", 0, Font::DejaVuSans, 200, 12},  // a round side beside the arm of a 3
      {U"32,546-", 0, Font::DejaVuSans, 240, 12},      // the arm of a 2 under a 3's bulge
      {U"2413.49", 0, Font::OcrB, 240, 10},            // a 4's crossbar under a 2's diagonal
      {U"14.2", 0, Font::LiberationSans, 200, 9},      // a 4's crossbar against a 1's stem
      {U"02-7592-0069", 0, Font::LiberationSans, 240, 9},
      {U"4576420", 0, Font::OcrB, 200, 12},
      {U"6,215-", 2, Font::DejaVuSans, 200, 11},
  };
  for (const TouchingRow& row : rows) {
    JikanField f;
    const auto s = read_touching_right(row, f);
    if (s == nullptr) continue;
    // The ink of the pair that the drawn cuts whitened.
    const testkit::Bitmap now = testkit::Bitmap::from_word_order(s->hf->packed.bits.data(), 0, s->hf->image_width,
                                                                 s->hf->desc.height);
    for (int g = row.touch; g <= row.touch + 1; ++g) {
      const testkit::JikanGlyph& glyph = f.glyphs[static_cast<size_t>(g)];
      size_t lost = 0;
      for (int y = 0; y < glyph.mask.height(); ++y)
        for (int x = 0; x < glyph.mask.width(); ++x)
          lost += glyph.mask.get(x, y) && !now.get(glyph.box.x + x, glyph.box.y + y);
      EXPECT_LE(lost * 20, glyph.ink) << "row " << (&row - rows) << " glyph " << g << " lost " << lost << " of " << glyph.ink;
    }
  }
}

// Two narrow glyphs kerned until they touch make a candidate narrower than
// one and a half pitches: counted by the pitch it is one character, and
// read whole it is rejected. It is then divided in two, once; a wide glyph
// that is rejected whole is divided no further than that.
TEST_P(JikanMemory, NarrowPairsRejectedWholeAreSplitInTwo) {
  const TouchingRow rows[] = {
      {U"3,114,281,952", 2, Font::OcrB, 240, 11},
      {U"40117", 2, Font::OcrB, 200, 10},
  };
  for (const TouchingRow& row : rows) {
    JikanField f;
    read_touching_right(row, f);
  }
  // A glyph the classifier never reads, wide or narrow, ends as one
  // rejected CCB, within the passes' limit, whatever its width.
  for (const char32_t* text : {U"88088", U"31115", U"77477"}) {
    const JikanPlan p = plan_of(text, Font::DejaVuSans, 240);
    const JikanField f = testkit::draw_jikan_field(p);
    auto s = make_jikan(f, static_cast<int>(f.glyphs.size()) + 2, kDigitsOnly, p.dpi);
    const testkit::JikanGlyph& unread = f.glyphs[2];
    uint16_t carried = 0;
    const int answer = run_jikan(*s, 0, carried, [&](CCB* ccbs, int count) {
      oracle_decide(f, ccbs, count);
      for (int k = 0; k < count; ++k) {
        CCB& c = ccbs[k];
        if (unread.centre_x >= c.cell[0] && unread.centre_x < c.cell[0] + c.cell[2]) {
          c.state |= glyphcore::kCcbRejected;
          c.decided_count = 0;
        }
      }
    });
    ASSERT_EQ(answer, 0);
    EXPECT_LE(s->passes, glyphcore::kJknLastPass + 1);
    int rejected = 0, read = 0;
    for (int k = 0; k < s->count(); ++k) {
      const CCB& c = s->ccbs()[k];
      if ((c.image_state & glyphcore::kPosBlank) != 0) continue;
      if ((c.state & glyphcore::kCcbRejected) != 0) ++rejected;
      else ++read;
    }
    EXPECT_EQ(rejected, 1) << static_cast<char>(unread.ch);
    EXPECT_EQ(read, 4) << static_cast<char>(unread.ch);
  }
}

TEST_P(JikanMemory, CommasAndPeriodsBetweenDigitsAreMarks) {
  struct Row {
    const char32_t* text;
    Font font;
    int dpi;
  };
  const Row rows[] = {{U"12,345,678", Font::DejaVuSans, 240},
                      {U"1.250", Font::OcrB, 200},
                      {U"9,876.54", Font::LiberationMono, 240},
                      {U"3,000,000", Font::DejaVuSansMono, 200}};
  for (const Row& row : rows) {
    const JikanPlan p = plan_of(row.text, row.font, row.dpi);
    const JikanField f = testkit::draw_jikan_field(p);
    auto s = make_jikan(f, static_cast<int>(f.glyphs.size()) + 1, kDigitsMarks, p.dpi);
    ASSERT_EQ(read_field(*s), 0);
    EXPECT_TRUE(gctest::field_right(*s)) << static_cast<int>(p.text.size());
    for (const testkit::JikanGlyph& g : f.glyphs) {
      if (g.ch != U',' && g.ch != U'.') continue;
      bool marked = false;
      for (int i = 0; i < s->ctx->boxes; ++i) {
        const JKN_BOX& b = s->ctx->box[i];
        marked = marked || ((b.flags & glyphcore::kJbMark) != 0 && b.left == g.box.x && b.top == g.box.y);
      }
      EXPECT_TRUE(marked) << "mark at x " << g.box.x;
    }
  }
}

// The classifier sees a separator cut and normalised and may rank its
// look-alike first (a raised dot for a period, an apostrophe for a comma,
// an overline or underscore for a dash), and reject it for the likeness.
// Its place on the line decides when the separator is among the two best;
// further down the look-alike is never taken for a mark.
TEST_P(JikanMemory, SeparatorsAreToldFromTheirLookAlikesByTheirPlace) {
  struct Row {
    const char32_t* text;
    Font font;
    int dpi;
    char32_t separator;
    uint8_t look_alike;
    int rank;  // of the separator's own code in the list (0 first)
    bool rejected;
    bool right;
  };
  const Row rows[] = {
      {U"1234.56", Font::DejaVuSans, 240, U'.', 0x45, 1, false, true},
      {U"98.125", Font::OcrB, 200, U'.', 0x45, 1, true, true},
      {U"12,345,678", Font::LiberationSans, 240, U',', 0x7D, 1, false, true},
      {U"3,000", Font::DejaVuSans, 200, U',', 0x7D, 1, true, true},
      {U"03-1234-5678", Font::DejaVuSans, 240, U'-', 0xA1, 1, true, true},
      {U"045-123-4567", Font::LiberationMono, 200, U'-', 0x6D, 1, false, true},
      {U"06-9876-5432", Font::OcrB, 240, U'-', 0xA1, 1, false, true},
      // Beyond the two best the classifier's first code is not overruled:
      // a mark candidate that does not read as a mark is dropped.
      {U"1234.56", Font::DejaVuSans, 240, U'.', 0x45, 2, false, false},
  };
  for (const Row& row : rows) {
    const JikanPlan p = plan_of(row.text, row.font, row.dpi);
    const JikanField f = testkit::draw_jikan_field(p);
    auto s = make_jikan(f, static_cast<int>(f.glyphs.size()) + 1, kDigitsMarks, p.dpi);
    const uint8_t own = gctest::jikan_code(row.separator);
    uint16_t carried = 0;
    const int answer = run_jikan(*s, 0, carried, [&](CCB* ccbs, int count) {
      std::vector<bool> before(static_cast<size_t>(count));
      for (int k = 0; k < count; ++k) before[static_cast<size_t>(k)] = (ccbs[k].state & glyphcore::kCcbDecided) != 0;
      oracle_decide(f, ccbs, count);
      for (int k = 0; k < count; ++k) {
        CCB& c = ccbs[k];
        if (before[static_cast<size_t>(k)] || c.decided_count == 0 || (c.decided[0].code & 0xFF) != own) continue;
        const uint8_t list[3] = {row.look_alike, 0xF1, 0xF7};
        for (int i = 0, from = 0; i < 3; ++i)
          c.decided[i] = CCB_CODE{i == row.rank ? own : list[from++], static_cast<uint16_t>(100 + 50 * i)};
        c.decided_count = 3;
        if (row.rejected) c.state |= glyphcore::kCcbRejected;
      }
    });
    ASSERT_EQ(answer, 0);
    std::string why;
    std::string text;
    for (char32_t ch : p.text) text += static_cast<char>(ch);
    EXPECT_EQ(gctest::field_right(*s, &why), row.right) << text << " rank " << row.rank << ": " << why;
    for (int k = 0; k < s->count(); ++k) {
      const CCB& c = s->ccbs()[k];
      const bool read = (c.image_state & glyphcore::kPosBlank) == 0 &&
                        (c.state & glyphcore::kCcbRejected) == 0 && c.decided_count > 0;
      if (read) {
        EXPECT_NE(c.decided[0].code & 0xFF, row.look_alike) << text << " CCB " << k;
      }
    }
  }
}

TEST_P(JikanMemory, TheSecondFieldOfAPageStartsFromTheFirstFieldsWidth) {
  JikanPlan p;
  p.text = U"12345678";
  p.font = Font::OcrB;
  const JikanField f1 = testkit::draw_jikan_field(p);
  p.text = U"90817263";
  p.seed = 7;
  const JikanField f2 = testkit::draw_jikan_field(p);
  uint16_t carried = 1234;  // whatever the page held before: the first field clears it
  auto s1 = make_jikan(f1, 10, kDigitsOnly, p.dpi);
  ASSERT_EQ(read_field(*s1, 0, carried), 0);
  EXPECT_EQ(s1->ctx->carried, 0);
  ASSERT_GT(carried, 0);
  const uint16_t first_width = carried;
  EXPECT_EQ(first_width, (s1->ctx->width_sum + s1->ctx->accepted / 2) / s1->ctx->accepted);
  auto s2 = make_jikan(f2, 10, kDigitsOnly, p.dpi);
  ASSERT_EQ(read_field(*s2, 1, carried), 0);
  EXPECT_EQ(s2->ctx->carried, first_width);
  EXPECT_TRUE(gctest::field_right(*s2));
  // The new width is the mean of the old and this field's, rounded half up.
  const int own = static_cast<int>((s2->ctx->width_sum + s2->ctx->accepted / 2) / s2->ctx->accepted);
  EXPECT_EQ(carried, (first_width + own + 1) / 2);
}

TEST_P(JikanMemory, TheLineCases) {
  // No component on the line: done at once, every CCB blank.
  {
    JikanPlan p;
    p.text = U"1";
    const JikanField f = testkit::draw_jikan_field(p);
    JikanField empty = f;
    empty.image = testkit::Bitmap(f.image.width(), f.image.height());
    empty.glyphs.clear();
    auto s = make_jikan(empty, 6, kDigitsOnly, p.dpi);
    EXPECT_EQ(read_field(*s), 0);
    EXPECT_EQ(s->passes, 1);
    for (int k = 0; k < s->count(); ++k) {
      EXPECT_NE(s->ccbs()[k].image_state & glyphcore::kPosBlank, 0) << k;
      EXPECT_EQ(s->ccbs()[k].cell[0], f.left) << k;
    }
  }
  // Two text lines: the one nearest the centre is read, above or below,
  // whole: commas hanging below the line chain nothing to the line under
  // it, and the glyphs of the other line join no characters of this one.
  for (const char32_t* text : {U"4711-0815", U"12,345,678"})
  for (double offset : {-0.32, 0.32}) {
    JikanPlan p;
    p.text = text;
    p.font = Font::DejaVuSans;
    p.other_line = U"99 88 77 66 55";
    p.other_offset = offset;
    p.field_height = 4.4;
    const JikanField f = testkit::draw_jikan_field(p);
    auto s = make_jikan(f, 11, kDigitsMarks, p.dpi);
    ASSERT_EQ(read_field(*s), 0);
    std::string why;
    EXPECT_TRUE(gctest::field_right(*s, &why)) << offset << ": " << why;
    int top = f.glyphs[0].box.y, bottom = top;
    for (const testkit::JikanGlyph& g : f.glyphs) {
      top = std::min(top, g.box.y);
      bottom = std::max(bottom, g.box.y + g.box.height);
    }
    for (int k = 0; k < s->count(); ++k) {
      const CCB& c = s->ccbs()[k];
      if ((c.image_state & glyphcore::kPosBlank) != 0) continue;
      EXPECT_GE(c.cell[1], top) << offset << " CCB " << k;
      EXPECT_LE(c.cell[1] + c.cell[3], bottom) << offset << " CCB " << k;
    }
    int other = 0;
    for (int i = 0; i < s->ctx->boxes; ++i)
      other += s->ctx->box[i].flags == (glyphcore::kJbRejected | glyphcore::kJbOtherLine);
    EXPECT_GE(other, 6) << offset;
  }
  // A component touching the widened window is never read, even with its
  // centre inside the field.
  {
    JikanPlan p;
    p.text = U"2468";
    p.margin = 160;
    JikanField f = testkit::draw_jikan_field(p);
    f.left = f.glyphs[0].box.x - 60;
    auto s = make_jikan(f, 6, kDigitsOnly, p.dpi);
    const int reach = glyphcore::le16(s->rows.data() + 7 * glyphcore::kParamRowSize + 18);
    const int win_left = f.left - reach;
    const int y = f.centre - 2;
    testkit::Bitmap img = f.image;
    img.fill_rect(win_left - 3, y, f.left + (f.left - win_left) + 6, y + 3);
    JikanField g = f;
    g.image = img;
    auto t = make_jikan(g, 6, kDigitsOnly, p.dpi);
    ASSERT_EQ(read_field(*t), 0);
    std::string why;
    EXPECT_TRUE(gctest::field_right(*t, &why)) << why;
    bool touched = false;
    for (int i = 0; i < t->ctx->boxes; ++i)
      touched = touched || t->ctx->box[i].flags == (glyphcore::kJbRejected | glyphcore::kJbTouchesWindow);
    EXPECT_TRUE(touched);
  }
}

TEST_P(JikanMemory, MoreCandidatesThanCcbsStayInsideTheField) {
  // The CCB array ends where its allocation ends: a write past the last CCB
  // is an AddressSanitizer fault.
  JikanPlan p;
  p.text = U"31415926535897";
  const JikanField f = testkit::draw_jikan_field(p);
  for (int positions : {1, 5, 13}) {
    auto s = make_jikan(f, positions, kDigitsOnly, p.dpi);
    ASSERT_EQ(read_field(*s), 0) << positions;
    int holding = 0;
    for (int k = 0; k < positions; ++k) holding += (s->ccbs()[k].image_state & glyphcore::kPosBlank) == 0;
    EXPECT_EQ(holding, positions);
    for (int k = 0; k < positions; ++k) EXPECT_EQ(s->ccbs()[k].position, k + 1);
  }
}

TEST_P(JikanMemory, TablesThatRunFullEndTheFieldUncut) {
  // More than 512 candidates (labelled without merging, FLDFMT +18 bit 3).
  {
    const int bars = 520, step = 8;
    testkit::Bitmap img(bars * step + 200, 120);
    for (int i = 0; i < bars; ++i) img.fill_rect(100 + i * step, 50, 100 + i * step + 3, 62);
    JikanField f;
    f.image = img;
    f.left = 80;
    f.right = 100 + bars * step + 10;
    f.centre = 56;
    f.height = 40;
    f.skew.assign(static_cast<size_t>((img.width() + 15) / 16), 0);
    auto s = make_jikan(f, 20, kDigitsOnly, 240, 0x0008);
    EXPECT_EQ(read_field(*s), -2);
  }
  // A division that fills the box table: a thousand specks beside a long
  // bar that the carried width cuts into many pieces.
  {
    testkit::Bitmap img(1400, 160);
    for (int i = 0; i < 1000; ++i) img.set(100 + (i % 500) * 2, 40 + (i / 500) * 70);
    img.fill_rect(200, 72, 1100, 84);
    JikanField f;
    f.image = img;
    f.left = 90;
    f.right = 1110;
    f.centre = 78;
    f.height = 80;
    f.skew.assign(static_cast<size_t>((img.width() + 15) / 16), 0);
    auto s = make_jikan(f, 40, kDigitsOnly, 240);
    uint16_t carried = 10;
    EXPECT_EQ(read_field(*s, 1, carried), -2);
  }
}

TEST_P(JikanMemory, WorkAreasGoBackAndFailuresRejectOnlyTheirCandidate) {
  JikanPlan p;
  p.text = U"12,345";
  p.touch = {3};
  const JikanField f = testkit::draw_jikan_field(p);
  uint64_t requests = 0;
  {
    auto s = make_jikan(f, 8, kDigitsMarks, p.dpi);
    glyphcore::WorkMemWatch watch;
    ASSERT_EQ(read_field(*s), 0);
    EXPECT_EQ(watch.outstanding(), 0u);
    requests = watch.requests();
  }
  ASSERT_GT(requests, 3u);
  for (uint64_t k = 1; k <= requests; ++k) {
    auto s = make_jikan(f, 8, kDigitsMarks, p.dpi);
    glyphcore::WorkMemWatch watch(k);
    const int rc = read_field(*s);
    EXPECT_TRUE(rc == 0 || rc == -2) << k << ": " << rc;
    EXPECT_EQ(watch.outstanding(), 0u) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Placements, JikanMemory, ::testing::Values(0u, 0x10000u, 0x20000u));

}  // namespace
