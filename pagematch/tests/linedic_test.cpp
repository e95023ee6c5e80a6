// The line dictionary of a blank form: coverage of the drawn rule lines,
// labels, refusals and limits, and the half-resolution image.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "Rulegrid/rulegrid.h"
#include "pagematch/almatch/alline.h"
#include "pagematch/tests/imgtest.h"
#include "pagematch/tests/linefixture.h"
#include "testkit/sandbox.h"

namespace {

using namespace pmtest;
using trw::al::Lines;

// The dictionary lines of the truth line's kind that lie on it: across
// within 2 half-resolution pixels and overlapping it along.
std::vector<const AL_LINE*> covering(const TRW_LINEDIC& ld, const testkit::FormLine& t) {
  std::vector<const AL_LINE*> out;
  const int across = (t.kind == 1 ? t.y1 : t.x1) / 2;
  const int a0 = (t.kind == 1 ? t.x1 : t.y1) / 2, a1 = (t.kind == 1 ? t.x2 : t.y2) / 2;
  for (int i = 0; i < ld.line_count; ++i) {
    const AL_LINE& l = ld.lines[i];
    if (l.kind != t.kind) continue;
    const int c1 = t.kind == 1 ? l.py1 : l.px1, c2 = t.kind == 1 ? l.py2 : l.px2;
    const int b0 = t.kind == 1 ? l.px1 : l.py1, b1 = t.kind == 1 ? l.px2 : l.py2;
    if (std::abs(c1 - across) <= 2 && std::abs(c2 - across) <= 2 && b0 <= a1 && b1 >= a0) out.push_back(&l);
  }
  return out;
}

// How far a found end lies outside [end, end + inward * reach] (half
// resolution): an end inside a crossing stroke may lie anywhere in it.
int end_error(int found, int end, int inward, int reach) {
  const int lo = std::min(end, end + inward * reach), hi = std::max(end, end + inward * reach);
  return found < lo ? lo - found : found > hi ? found - hi : 0;
}

// Fine dashes (2 pixels on, 2 off) of a rule 2 pixels thick that falls on
// one half-resolution row become lone pixels there, which the rule-line
// library does not take for dashes: such a rule is not required.
bool lost_at_half(const testkit::FormCanvas& form, const testkit::FormLine& t) {
  if (!t.dashed || form.px(0.3) > 2 || form.px(0.25) > 2) return false;
  const int first = (t.kind == 1 ? t.y1 : t.x1) - (t.thickness - 1) / 2;
  return first / 2 == (first + t.thickness - 1) / 2;
}

struct Coverage {
  int checked = 0;
  std::vector<std::string> faults;
};

// Every drawn rule at least is_cut_vec long is covered by exactly one
// dictionary line of its kind, its ends within 2 half-resolution pixels
// (of the crossing stroke where one is recorded; a dashed rule's end may
// fall short by one dash period).
Coverage check_coverage(const testkit::FormCanvas& form, const TRW_LINEDIC& ld, const testkit::AppForm* app) {
  Coverage c;
  const double min_len = trw::strategy().is_cut_vec * form.dpi() / 25.4;
  const int period = app ? (form.px(0.8) + form.px(0.5) + 1) / 2 : (form.px(0.3) + form.px(0.25) + 1) / 2;
  for (const testkit::FormLine& t : form.lines()) {
    const int len = t.kind == 1 ? t.x2 - t.x1 + 1 : t.y2 - t.y1 + 1;
    if (len < min_len || lost_at_half(form, t)) continue;
    ++c.checked;
    const auto hits = covering(ld, t);
    char where[96];
    std::snprintf(where, sizeof where, "kind %d (%d,%d)-(%d,%d)", t.kind, t.x1, t.y1, t.x2, t.y2);
    if (hits.size() != 1) {
      c.faults.push_back(std::string(where) + ": " + std::to_string(hits.size()) + " lines");
      continue;
    }
    const AL_LINE& l = *hits[0];
    const bool h = t.kind == 1;
    const int s = h ? t.x1 : t.y1, e = h ? t.x2 : t.y2;
    const int short_by = t.dashed ? period : 0;
    const int se = end_error(h ? l.px1 : l.py1, s / 2, 1, (s + t.start_inside) / 2 - s / 2 + short_by);
    const int ee = end_error(h ? l.px2 : l.py2, e / 2, -1, e / 2 - (e - t.end_inside) / 2 + short_by);
    if (se > 2 || ee > 2) {
      char got[64];
      std::snprintf(got, sizeof got, ": ends %d..%d", h ? l.px1 : l.py1, h ? l.px2 : l.py2);
      c.faults.push_back(std::string(where) + got);
    }
  }
  return c;
}

struct FormCase {
  const char* name;
  int dpi;
  bool application;
};

class LineDicForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(LineDicForms, EveryRuleLineIsOneDictionaryLine) {
  testkit::Sandbox box;
  const FormCase& k = GetParam();
  const testkit::AppForm app = testkit::application_form(k.dpi);
  const testkit::FormCanvas form = k.application ? app.canvas : testkit::a4_form(k.dpi);
  LineDict d;
  make_dict(form, &d);
  ASSERT_EQ(d.status, 0u);
  EXPECT_EQ(d.ld.halftone, 0);
  const Coverage c = check_coverage(form, d.ld, k.application ? &app : nullptr);
  EXPECT_GT(c.checked, 20);
  for (const std::string& f : c.faults) ADD_FAILURE() << k.name << ": " << f;

  // Table rules of one length fall into one label.
  std::map<std::pair<int, int>, std::set<int>> labels;
  const double table_len = trw::strategy().is_min_len * form.dpi() / 25.4;
  for (const testkit::FormLine& t : form.lines()) {
    const int len = t.kind == 1 ? t.x2 - t.x1 : t.y2 - t.y1;
    if (t.dashed || t.pieces || len < table_len) continue;
    for (const AL_LINE* l : covering(d.ld, t)) labels[{t.kind, len}].insert(l->label);
  }
  EXPECT_FALSE(labels.empty());
  for (const auto& [key, set] : labels)
    EXPECT_EQ(set.size(), 1u) << k.name << ": rules of kind " << key.first << " and length " << key.second;
}

INSTANTIATE_TEST_SUITE_P(Forms, LineDicForms,
                         ::testing::Values(FormCase{"app200", 200, true}, FormCase{"app300", 300, true},
                                           FormCase{"a4_200", 200, false}, FormCase{"a4_300", 300, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

using namespace pmtest;
using trw::al::Lines;
using trw::al::make_line;

TEST(LineDic, RefusesTooMuchHalftoneOrSolidEvenWithGoodLines) {
  testkit::Sandbox box;
  const testkit::FormCanvas& form = app_form_200().canvas;
  struct Case {
    double a, b;
    TRW_STATUS want;
  } cases[] = {{0.02, 0.01, 0}, {0.21, 0.0, 0xE2022420u}, {0.0, 0.21, 0xE2022420u}, {0.2, 0.2, 0}};
  for (const Case& c : cases) {
    LineDict d;
    make_dict(form, &d, c.a, c.b);
    EXPECT_EQ(d.status, c.want) << c.a << " " << c.b;
    if (c.want != 0) {
      EXPECT_EQ(d.ld.lines, nullptr);
      EXPECT_EQ(d.ld.line_count, 0);
    }
  }
}

TEST(LineDic, HalftoneRemovalRunsOnTheFormAboveTheShare) {
  testkit::Sandbox box;
  const testkit::FormCanvas& form = app_form_200().canvas;
  PageImage img = PageImage::of(form);
  const TRW_PARAM p = default_param();
  LineDict d;
  d.status = TRW_mk_linedic(&img.rec, &d.ld, 2, 200, 0.08, 0.04, &p);
  ASSERT_EQ(d.status, 0u);
  EXPECT_EQ(d.ld.halftone, 1);
  // The shaded title band is gone from the image itself.
  EXPECT_NE(img.bits, std::vector<uint8_t>(form.data().begin(), form.data().end()));
  const testkit::FormBox band = form.halftones()[0];
  int black = 0;
  for (int y = band.y1 + 8; y <= band.y2 - 8; y += 3)
    for (int x = band.x1 + 8; x < band.x1 + 200; ++x) black += plat::bits::get_b(img.rec.bits, img.rec.bytes, x, y);
  EXPECT_LT(black, 20);
}

TEST(LineDic, OneLongLineIsNotEnough) {
  testkit::Sandbox box;
  testkit::FormCanvas c(210, 297, 200);
  c.hline(20, 100, 150, 3);
  LineDict d;
  make_dict(c, &d);
  EXPECT_EQ(d.status, 0xE2022420u);
}

// A label of `n` long horizontal lines 10 half-resolution pixels apart.
Lines ladder(int n) {
  Lines v;
  for (int i = 0; i < n; ++i) v.push_back(make_line(10, 10 * i, 310, 10 * i, 1));
  return v;
}

TEST(LineDic, FourHundredLinesMakeAUsableLabelFourHundredAndOneDoNot) {
  for (int n : {400, 401}) {
    Lines v = ladder(n);
    trw::al::line_labels(&v);
    trw::al::Labels labels;
    ASSERT_EQ(trw::al::make_label(v, &labels), 0);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].collinear, 0);
    EXPECT_EQ(labels[0].count, n);
    EXPECT_EQ(trw::al::label_usable_check(labels, v, 100), n == 400 ? 0 : -5) << n;
  }
}

TEST(LineDic, LabelsFollowGentleLengthSteps) {
  // Each step within 2.5 % of the line before: one label however far the
  // first and the last differ; a larger step starts a new one.
  Lines v;
  int len = 400;
  for (int i = 0; i < 30; ++i, len -= 8) v.push_back(make_line(0, 10 * i, len, 10 * i, 1));
  v.push_back(make_line(0, 400, len - 40, 400, 1));
  v.insert(v.begin(), make_line(5, 0, 5, 300, 0));
  trw::al::line_labels(&v);
  EXPECT_EQ(v[0].kind, 0);
  EXPECT_EQ(v[0].label, 0);
  for (size_t i = 1; i <= 30; ++i) EXPECT_EQ(v[i].label, 1) << i;
  EXPECT_EQ(v[31].label, 2);
}

TEST(LineDic, LimitKeepsTheLongestOfEachKind) {
  Lines v;
  for (int i = 0; i < 7000; ++i) v.push_back(make_line(i % 800, 0, i % 800, 20 + i % 500, 0));
  for (int i = 0; i < 5001; ++i) v.push_back(make_line(0, i % 900, 20 + i % 700, i % 900, 1));
  ASSERT_EQ(v.size(), 12001u);
  std::vector<int16_t> vlen;
  for (const AL_LINE& l : v)
    if (l.kind == 0) vlen.push_back(l.length);
  std::sort(vlen.rbegin(), vlen.rend());
  ASSERT_GT(static_cast<int>(v.size()), trw::strategy().is_max_okline);
  trw::al::limit_lines(&v, trw::strategy().is_max_okline);
  int vert = 0, horz = 0;
  int16_t shortest_vert = 32767;
  for (const AL_LINE& l : v) {
    (l.kind == 0 ? vert : horz)++;
    if (l.kind == 0) shortest_vert = std::min(shortest_vert, l.length);
  }
  EXPECT_EQ(vert, 6000);
  EXPECT_EQ(horz, 5001);
  EXPECT_EQ(v[0].kind, 0);
  EXPECT_EQ(v[6000].kind, 1);
  // The 1000 dropped vertical lines are the shortest.
  EXPECT_EQ(shortest_vert, vlen[5999]);
}

TEST(LineDic, HalfImageOrsTwoByTwoWithTheGapException) {
  // Row 0 holds the pattern, row 1 adds a pixel; 40 pixels wide, so only
  // the first two output bytes are made and the rest stays white.
  struct Case {
    uint8_t in;
    uint8_t want;  // four output pixels, high first
  } cases[] = {
      {0b11000000, 0b1000}, {0b11001000, 0b1100}, {0b01001100, 0b1100}, {0b11001100, 0b1100},
      {0b00110011, 0b0101}, {0b10000100, 0b1010}, {0b11110000, 0b1100}, {0b10001011, 0b1101},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bits(8 * 2, 0);
    bits[0] = c.in;
    bits[1] = c.in;
    bits[4] = 0xFF;  // row 0, pixels 32-39: past the last whole output byte
    bits[8 + 2] = 0x80;  // row 1, pixel 16
    TRW_IMAGE img{bits.data(), 40, 2, 8, 200, 200};
    TRW_IMAGE half{};
    ASSERT_EQ(trw::al::line_image_half(&img, &half), 0);
    EXPECT_EQ(half.width, 20);
    EXPECT_EQ(half.height, 1);
    EXPECT_EQ(half.bytes, 4);
    EXPECT_EQ(half.xdpi, 100u);
    EXPECT_EQ(half.bits[0], static_cast<uint8_t>((c.want << 4) | c.want)) << int(c.in);
    EXPECT_EQ(half.bits[1], 0x80);  // from row 1
    EXPECT_EQ(half.bits[2], 0);     // pixels 16-19 of the output are not a whole byte
    std::free(half.bits);
  }
}

// --- line connection ---------------------------------------------------------

Lines connect(const Lines& in, int32_t dpi, int mode) {
  Lines out;
  EXPECT_EQ(trw::al::connect_main(in, &out, dpi, 2000, mode), 0);
  return out;
}

TEST(LineConnect, GapsWithinTheReachJoin) {
  // At 240 dpi (half resolution) the later passes reach 9 dots, 10 at matching.
  struct Case {
    int gap;
    int mode;
    size_t lines;
  } cases[] = {{9, 0, 1}, {10, 0, 2}, {10, 1, 1}, {11, 1, 2}};
  for (const Case& c : cases) {
    const Lines in = {make_line(100, 300, 500, 300, 1), make_line(500 + c.gap, 301, 900, 301, 1)};
    const Lines out = connect(in, 240, c.mode);
    ASSERT_EQ(out.size(), c.lines) << c.gap << " mode " << c.mode;
    if (c.lines == 1) {
      EXPECT_EQ(out[0].x1, 100);
      EXPECT_EQ(out[0].x2, 900);
      EXPECT_EQ(out[0].px2, 900);
      EXPECT_EQ(out[0].length, 800);
      EXPECT_EQ(out[0].mx, 500);
    }
  }
}

TEST(LineConnect, BoxTopsJoinInTheFirstPass) {
  // Tops of 6 mm boxes 4 mm apart at 100 dpi: 23 dots long, 15 apart.
  Lines in;
  for (int i = 0; i < 10; ++i) in.push_back(make_line(100 + 39 * i, 200, 123 + 39 * i, 200, 1));
  in.push_back(make_line(50, 400, 600, 400, 1));  // a long line stays apart
  const Lines out = connect(in, 100, 0);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].y1, 400);
  EXPECT_EQ(out[1].x1, 100);
  EXPECT_EQ(out[1].x2, 123 + 39 * 9);
}

TEST(LineConnect, VerticalPiecesJoinOnlyWithinTheAcrossReach) {
  for (int dx : {0, 2, 3}) {
    const Lines in = {make_line(200, 100, 200, 300, 0), make_line(200 + dx, 302, 200 + dx, 500, 0),
                      make_line(700, 100, 700, 200, 0)};
    const Lines out = connect(in, 100, 0);
    ASSERT_EQ(out.size(), dx <= 2 ? 2u : 3u) << dx;
    EXPECT_EQ(out[0].y1, 100);
    if (dx <= 2) {
      EXPECT_EQ(out[0].y2, 500);
    }
    // The line with no partner comes out unchanged.
    const AL_LINE& lone = out[dx <= 2 ? 1 : 2];
    EXPECT_EQ(lone.x1, 700);
    EXPECT_EQ(lone.y2, 200);
  }
}

}  // namespace
