// Line extraction: generated forms at 200 and 400 dpi, extracted with the
// parameters of each caller, where every drawn line must be found once with
// its ends in place and bars, text and (after ami_delete) halftone give
// nothing; then the entry points' own rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "platform/bitimage.h"
#include "platform/memory.h"
#include "Rulegrid/rulegrid.h"
#include "testkit/formgen.h"
#include "testkit/golden.h"
#include "Rulegrid/tests/callers.h"

namespace {

using namespace rulegrid_test;

// Distance of a found end from a true end that may lie anywhere from `end`
// to `end + inward * reach`.
int end_error(int found, int end, int inward, int reach) {
  const int lo = std::min(end, end + inward * reach);
  const int hi = std::max(end, end + inward * reach);
  return found < lo ? lo - found : found > hi ? found - hi : 0;
}

// Largest distance of the ends of l from the ends of t (same kind), or -1.
// An end inside a crossing stroke may lie anywhere in that stroke; `short_by`
// lets both ends fall short by that much more.
int end_distance(const VEC_LINE& l, const testkit::FormLine& t, int short_by = 0) {
  if (l.kind != t.kind) return -1;
  const bool h = t.kind == 1;
  const int across = h ? std::max(std::abs(l.y1 - t.y1), std::abs(l.y2 - t.y2))
                       : std::max(std::abs(l.x1 - t.x1), std::abs(l.x2 - t.x2));
  const int first = end_error(h ? l.x1 : l.y1, h ? t.x1 : t.y1, 1, t.start_inside + short_by);
  const int second = end_error(h ? l.x2 : l.y2, h ? t.x2 : t.y2, -1, t.end_inside + short_by);
  return std::max({across, first, second});
}

// Whether l lies along t, within t's extent.
bool lies_on(const VEC_LINE& l, const testkit::FormLine& t, int tol) {
  if (l.kind != t.kind) return false;
  if (t.kind == 1)
    return std::abs(l.y1 - t.y1) <= tol && std::abs(l.y2 - t.y2) <= tol && l.x1 >= t.x1 - tol && l.x2 <= t.x2 + tol;
  return std::abs(l.x1 - t.x1) <= tol && std::abs(l.x2 - t.x2) <= tol && l.y1 >= t.y1 - tol && l.y2 <= t.y2 + tol;
}

bool touches(const VEC_LINE& l, const testkit::FormBox& b) {
  return std::max(l.x1, l.x2) >= b.x1 && std::min(l.x1, l.x2) <= b.x2 && std::max(l.y1, l.y2) >= b.y1 &&
         std::min(l.y1, l.y2) <= b.y2;
}

std::string describe(const VEC_LINE& l) {
  return "(" + std::to_string(l.x1) + "," + std::to_string(l.y1) + ")-(" + std::to_string(l.x2) + "," +
         std::to_string(l.y2) + ") w" + std::to_string(l.width) + " k" + std::to_string(l.kind);
}

// Every drawn line matched by exactly one extracted line with its ends within
// 2 pixels, and every extracted line by exactly one drawn line.
//
// Dashed lines: an end may fall short by one dash period. When the last dash
// lies alone in its 16-pixel strip and starts more than 2 pixels into it, the
// strip's piece is not dotted (one dash) and does not continue the line (it
// does not start at the strip's start), and the end extension bridges gaps
// of at most 2 pixels. Without the dotted-line test the dashes close into a
// line only where the tidying of the along runs joins them, so dashed lines
// are then not required; what is found on them must lie on them.
void expect_exact_match(const testkit::FormCanvas& form, const std::vector<VEC_LINE>& found, bool dotted_test,
                        const std::vector<testkit::FormLine>& truth) {
  const int tol = 2;
  const int period = form.px(0.3) + form.px(0.25);
  std::vector<int> used(found.size(), 0);
  for (const testkit::FormLine& t : truth) {
    if (t.dashed && !dotted_test) {
      for (size_t i = 0; i < found.size(); ++i)
        if (lies_on(found[i], t, tol)) ++used[i];
      continue;
    }
    int matches = 0;
    for (size_t i = 0; i < found.size(); ++i) {
      const int d = end_distance(found[i], t, t.dashed ? period : 0);
      if (d >= 0 && d <= tol) {
        ++matches;
        ++used[i];
      }
    }
    EXPECT_EQ(matches, 1) << "line (" << t.x1 << "," << t.y1 << ")-(" << t.x2 << "," << t.y2 << ") t"
                          << t.thickness << (t.dashed ? " dashed" : "");
  }
  for (size_t i = 0; i < found.size(); ++i) EXPECT_EQ(used[i], 1) << "extra line " << describe(found[i]);
  for (const VEC_LINE& l : found) {
    for (const auto& b : form.bars()) EXPECT_FALSE(touches(l, b)) << "bar gave " << describe(l);
    for (const auto& b : form.halftones()) EXPECT_FALSE(touches(l, b)) << "halftone gave " << describe(l);
    for (const auto& b : form.blobs()) EXPECT_FALSE(touches(l, b)) << "text gave " << describe(l);
  }
}
void expect_exact_match(const testkit::FormCanvas& form, const std::vector<VEC_LINE>& found, bool dotted_test) {
  expect_exact_match(form, found, dotted_test, form.lines());
}

class GeneratedForm : public ::testing::TestWithParam<std::tuple<int, Caller>> {};

TEST_P(GeneratedForm, EveryDrawnLineIsFoundOnceWithItsEndsInPlace) {
  const auto [dpi, caller] = GetParam();
  testkit::FormCanvas form = testkit::sample_form(dpi);
  ami_delete(form.bits(), static_cast<int>(form.stride()), form.height());
  expect_exact_match(form, extract_as(form, caller), finds_dashed_lines(caller));
}

TEST_P(GeneratedForm, AFullA4PageComesOutWhole) {
  const auto [dpi, caller] = GetParam();
  testkit::FormCanvas form = testkit::a4_form(dpi);
  ami_delete(form.bits(), static_cast<int>(form.stride()), form.height());
  expect_exact_match(form, extract_as(form, caller), finds_dashed_lines(caller));
}

INSTANTIATE_TEST_SUITE_P(Callers, GeneratedForm,
                         ::testing::Combine(::testing::Values(200, 400),
                                            ::testing::Values(Caller::Defaults, Caller::Matcher, Caller::Editor)),
                         [](const ::testing::TestParamInfo<GeneratedForm::ParamType>& info) {
                           return caller_name(std::get<1>(info.param)) + std::to_string(std::get<0>(info.param));
                         });

// A stem ending on a crossing bar and a second stem making a corner with the
// bar's end, the bar at `phase` within its 16-pixel strip; `kind` is the
// stems' kind, `t` every stroke's thickness, and the stems leave the bar
// below (right of) it or above (left of) it. The truth goes to `lines`.
testkit::FormCanvas junction_form(int dpi, int kind, int t, bool below, int phase,
                                  std::vector<testkit::FormLine>* lines) {
  testkit::FormCanvas form(400 * 25.4 / dpi, 400 * 25.4 / dpi, dpi);
  // u runs across the stems, v along them.
  auto fill = [&](int u1, int v1, int u2, int v2) {
    if (kind == 1) form.fill(v1, u1, v2, u2);
    else form.fill(u1, v1, u2, v2);
  };
  auto truth = [&](int u1, int v1, int u2, int v2, int k, int in1, int in2) {
    if (kind == 1) return testkit::FormLine{v1, u1, v2, u2, t, k, false, in1, in2};
    return testkit::FormLine{u1, v1, u2, v2, t, k, false, in1, in2};
  };
  const int bar = 160 + phase;
  const int v1 = below ? bar : bar - 150;
  const int v2 = below ? bar + 150 : bar + t - 1;
  const int c = (t - 1) / 2;
  fill(60, bar, 340, bar + t - 1);  // the bar
  fill(200, v1, 200 + t - 1, v2);   // a stem meeting it
  fill(60, v1, 60 + t - 1, v2);     // a stem making a corner with its end
  *lines = {
      truth(60, bar + c, 340, bar + c, 1 - kind, t - 1, 0),
      truth(200 + c, v1, 200 + c, v2, kind, below ? t - 1 : 0, below ? 0 : t - 1),
      truth(60 + c, v1, 60 + c, v2, kind, below ? t - 1 : 0, below ? 0 : t - 1),
  };
  return form;
}

// Junctions at every position of the bar within the strips, for both kinds,
// 2 and 3 pixels thick, the stems leaving the bar on either side.
// With the 3 x 3 dilation the stem's part in the bar's strip may give no peak
// (the dilated bar fills most of that strip); the end extension then
// recovers up to 8 pixels of it, which stops at worst 2 pixels short of the
// bar.
TEST(GeneratedForms, JunctionEndsAtEveryStripPhase) {
  for (const Caller caller : {Caller::Defaults, Caller::Matcher, Caller::Editor}) {
    for (const int dpi : {200, 400}) {
      for (const int kind : {0, 1}) {
        for (const int t : {2, 3}) {
          for (const bool below : {true, false}) {
            for (int phase = 0; phase < 16; ++phase) {
              SCOPED_TRACE(caller_name(caller) + " dpi " + std::to_string(dpi) + " kind " + std::to_string(kind) +
                           " t " + std::to_string(t) + (below ? " below" : " above") + " phase " +
                           std::to_string(phase));
              std::vector<testkit::FormLine> lines;
              testkit::FormCanvas form = junction_form(dpi, kind, t, below, phase, &lines);
              expect_exact_match(form, extract_as(form, caller), true, lines);
            }
          }
        }
      }
    }
  }
}

// The lines of the generated clean pages, coordinates and all, as recorded in
// golden/clean_lines.txt: the sample page and the A4 page at four
// resolutions and the junction forms, with each caller's parameters. Work on
// noisy and skewed scans must leave every one of them as it was.
TEST(GeneratedForms, CleanPagesGiveTheRecordedLines) {
  std::string text;
  auto list = [&text](const std::string& title, const std::vector<VEC_LINE>& lines) {
    text += "# " + title + "\n";
    for (const VEC_LINE& l : lines)
      text += std::to_string(l.x1) + " " + std::to_string(l.y1) + " " + std::to_string(l.x2) + " " +
              std::to_string(l.y2) + " w" + std::to_string(l.width) + " k" + std::to_string(l.kind) + "\n";
  };
  const Caller callers[] = {Caller::Defaults, Caller::Matcher, Caller::Editor};
  for (const Caller caller : callers)
    for (const int dpi : {200, 240, 300, 400}) {
      testkit::FormCanvas sample = testkit::sample_form(dpi);
      ami_delete(sample.bits(), static_cast<int>(sample.stride()), sample.height());
      list("sample " + std::to_string(dpi) + " " + caller_name(caller), extract_as(sample, caller));
      testkit::FormCanvas a4 = testkit::a4_form(dpi);
      ami_delete(a4.bits(), static_cast<int>(a4.stride()), a4.height());
      list("a4 " + std::to_string(dpi) + " " + caller_name(caller), extract_as(a4, caller));
    }
  for (const Caller caller : callers)
    for (const int dpi : {200, 400})
      for (const int kind : {0, 1})
        for (const int t : {2, 3})
          for (const bool below : {true, false})
            for (int phase = 0; phase < 16; ++phase) {
              std::vector<testkit::FormLine> truth;
              testkit::FormCanvas form = junction_form(dpi, kind, t, below, phase, &truth);
              list("junction " + caller_name(caller) + " " + std::to_string(dpi) + " k" + std::to_string(kind) + " t" +
                       std::to_string(t) + (below ? " below " : " above ") + std::to_string(phase),
                   extract_as(form, caller));
            }
  EXPECT_TRUE(testkit::matches_golden("golden/clean_lines.txt", text));
}

TEST(GeneratedForms, ThickGridsComeOutWholeThroughTheirCrossings) {
  // With the default parameters the work copy spreads a crossing line of 4
  // or more dots over so much of a 200-dpi strip that the crossed line gives
  // no peak there; its pieces on either side are joined through the ink.
  for (const int dpi : {200, 300, 400}) {
    for (const int t : {3, 4, 5, 6}) {
      SCOPED_TRACE("dpi " + std::to_string(dpi) + " t " + std::to_string(t));
      testkit::FormCanvas form(100, 100, dpi);
      form.grid(10, 10, {25, 25, 25}, {20, 20, 20, 20}, t);
      expect_exact_match(form, extract_as(form, Caller::Defaults), true);
    }
  }
}

TEST(GeneratedForms, HalftoneLeftInPlaceGivesNoLineEither) {
  // The dilated work copy turns the dots into a block, which has no peaks.
  for (int dpi : {200, 400}) {
    SCOPED_TRACE(dpi);
    testkit::FormCanvas form = testkit::sample_form(dpi);
    const Extraction e = extract(form, defaults(dpi));
    ASSERT_EQ(e.rc, 0u);
    for (const VEC_LINE& l : e.lines)
      for (const auto& b : form.halftones()) EXPECT_FALSE(touches(l, b)) << describe(l);
  }
}

TEST(ExtWakusenEx, JoinsCollinearPiecesAcrossTheJoiningGap) {
  // join_gap is 4 pixels at 200 dpi. The dotted test is off: it would take a
  // gap of up to 7 pixels inside one strip for the gap of a dotted line.
  VCT_PRM prm = defaults(200, false);
  prm.dot_width_max = 0;
  const struct {
    int gap;
    size_t lines;
  } cases[] = {{2, 1}, {4, 1}, {5, 2}, {8, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gap);
    testkit::FormCanvas form(60, 20, 200);
    form.fill(40, 60, 149, 62);
    form.fill(150 + c.gap, 60, 299, 62);
    const Extraction e = extract(form, prm);
    ASSERT_EQ(e.lines.size(), c.lines);
    if (c.lines == 1) {
      EXPECT_NEAR(e.lines[0].x1, 40, 2);
      EXPECT_NEAR(e.lines[0].x2, 299, 2);
    }
  }
}

TEST(ExtWakusenEx, MergesBrokenLinesOnlyWhenAsked) {
  // Two pieces of one line, 20 pixels apart: beyond the joining gap (4),
  // within the merging gap (39).
  testkit::FormCanvas c(100, 30, 200);
  c.fill(40, 50, 239, 52);
  c.fill(260, 51, 459, 53);
  VCT_PRM prm = defaults(200, false);
  EXPECT_EQ(extract(c, prm).lines.size(), 2u);
  prm.merge_lines = 1;
  const Extraction e = extract(c, prm);
  ASSERT_EQ(e.lines.size(), 1u);
  EXPECT_NEAR(e.lines[0].x1, 40, 2);
  EXPECT_NEAR(e.lines[0].x2, 459, 2);
  EXPECT_EQ(e.lines[0].y1, 51);
  EXPECT_EQ(e.lines[0].y2, 52);
  // A parallel line 10 rows off is not merged.
  testkit::FormCanvas d(100, 30, 200);
  d.fill(40, 50, 239, 52);
  d.fill(260, 60, 459, 62);
  EXPECT_EQ(extract(d, prm).lines.size(), 2u);
}

TEST(ExtHalfvec, FindsAThickLineInItsOwnPassOnlyWithItsOutline) {
  testkit::FormCanvas form(60, 30, 200);
  form.hline(10, 12, 40, 3);
  VEC_IMAGE img = image_of(form);
  const VEC_RECT band{0, 0, static_cast<int16_t>(((form.width() - 1) | 15)), 223};
  for (int dir : {0, 1}) {
    VCT_PRM prm = defaults(200);
    std::vector<HALFVEC_LINE> lines(100);
    int count = -1, npoints = -1;
    HALFVEC_POINT* points = nullptr;
    ASSERT_EQ(ext_halfvec(&img, &band, lines.data(), &count, 100, &points, &npoints, &prm, dir), 0u);
    if (dir == 0) {
      EXPECT_EQ(count, 0);
    } else {
      ASSERT_EQ(count, 1);
      const HALFVEC_LINE& l = lines[0];
      EXPECT_EQ(l.width, 3);
      EXPECT_EQ(l.kind, 1);
      EXPECT_EQ(l.y1, form.lines()[0].y1);
      EXPECT_NEAR(l.x1, form.lines()[0].x1, 2);
      EXPECT_NEAR(l.x2, form.lines()[0].x2, 2);
      // One point per piece plus one at the end of the last piece.
      ASSERT_NE(points, nullptr);
      EXPECT_EQ(l.point_count, npoints);
      EXPECT_EQ(points[l.first_point].along, l.x1);
      EXPECT_EQ(points[l.first_point + l.point_count - 1].along, l.x2);
      for (int k = 0; k < l.point_count; ++k) {
        EXPECT_EQ(points[l.first_point + k].across_first, form.lines()[0].y1 - 1);
        EXPECT_EQ(points[l.first_point + k].across_last, form.lines()[0].y1 + 1);
      }
    }
    vm_free(points);
    // chain_min and seed_class_min follow their settings.
    EXPECT_EQ(prm.chain_min, 4);
    EXPECT_EQ(prm.seed_class_min, 1);
  }
}

TEST(ExtHalfvec, NeedsTheDottedTestForDottedLines) {
  // Dashes and gaps of 4 pixels: every strip holds two dashes, and the gaps
  // are too wide for the along runs to close them.
  testkit::FormCanvas form(60, 30, 200);
  form.dashed_hline(5, 12, 50, 2, 0.5, 0.5);
  VEC_IMAGE img = image_of(form);
  const VEC_RECT band{0, 0, static_cast<int16_t>(((form.width() - 1) | 15)), 223};
  VCT_PRM prm = defaults(200);
  std::vector<HALFVEC_LINE> lines(100);
  int count = 0, npoints = 0;
  HALFVEC_POINT* points = nullptr;
  ASSERT_EQ(ext_halfvec(&img, &band, lines.data(), &count, 100, &points, &npoints, &prm, 1), 0u);
  ASSERT_EQ(count, 1);
  EXPECT_TRUE(points[lines[0].first_point + 1].along & HALFVEC_DOTTED);
  vm_free(points);

  prm = defaults(200);
  prm.dot_width_max = 0;
  ASSERT_EQ(ext_halfvec(&img, &band, lines.data(), &count, 100, &points, &npoints, &prm, 1), 0u);
  EXPECT_EQ(prm.dilate_rows, 0);
  EXPECT_EQ(prm.dilate_cols, 0);
  // Broken or lost, but never the whole line.
  for (int k = 0; k < count; ++k) EXPECT_LT(lines[k].x2 - lines[k].x1, form.lines()[0].x2 - form.lines()[0].x1 - 20);
  vm_free(points);
}

TEST(ExtHalfvec, RefusesBandsBeyondTheStripTable) {
  std::vector<uint8_t> bits(1040 * 16, 0);
  VEC_IMAGE img{bits.data(), 8320, 16, 1040, 200, 200};
  VCT_PRM prm = defaults(200);
  prm.dilate_rounds = 0;
  std::vector<HALFVEC_LINE> lines(10);
  int count = 0, npoints = 0;
  HALFVEC_POINT* points = nullptr;
  const VEC_RECT long_band{0, 0, 8207, 15};  // 513 strips
  EXPECT_EQ(ext_halfvec(&img, &long_band, lines.data(), &count, 10, &points, &npoints, &prm, 1), RULEGRID_BAD_ARGUMENT);
  const VEC_RECT fits{0, 0, 8191, 15};
  EXPECT_EQ(ext_halfvec(&img, &fits, lines.data(), &count, 10, &points, &npoints, &prm, 1), 0u);
  vm_free(points);
  // The 3 x 3 dilation's row buffer holds 8192 pixels.
  prm.dilate_rounds = 1;
  EXPECT_EQ(ext_halfvec(&img, &fits, lines.data(), &count, 10, &points, &npoints, &prm, 1), RULEGRID_BAD_ARGUMENT);
}

TEST(ExtHalfvec, FailsAStripOfMoreThan4097Runs) {
  // Every second column black: one peak per two columns of the profile.
  for (const auto& [width, rc] : {std::pair{8194, 0u}, std::pair{8196, RULEGRID_NO_MEMORY}}) {
    SCOPED_TRACE(width);
    const size_t stride = plat::bits::dword_aligned_stride(width);
    std::vector<uint8_t> bits(stride * 16, 0);
    for (int y = 0; y < 16; ++y)
      for (int x = 1; x < width; x += 2) plat::bits::set_b(bits.data(), stride, x, y, true);
    VEC_IMAGE img{bits.data(), width, 16, static_cast<int32_t>(stride), 200, 200};
    VCT_PRM prm = defaults(200, false);
    prm.dot_width_max = 0;
    const VEC_RECT band{0, 0, static_cast<int16_t>((width - 1) | 15), 15};
    std::vector<HALFVEC_LINE> lines(5000);
    int count = -1, npoints = -1;
    HALFVEC_POINT* points = nullptr;
    EXPECT_EQ(ext_halfvec(&img, &band, lines.data(), &count, 5000, &points, &npoints, &prm, 0), rc);
    EXPECT_EQ(count, rc == 0 ? 4097 : 0);
    if (rc != 0) {
      EXPECT_EQ(points, nullptr);
      EXPECT_EQ(npoints, 0);
    }
    vm_free(points);
  }
}

// A 64 x 64 image with one vertical line at columns x..x+2, rows 4..59.
testkit::FormCanvas vertical_at(int x) {
  testkit::FormCanvas c(64 * 25.4 / 200, 64 * 25.4 / 200, 200);
  c.fill(x, 4, x + 2, 59);
  return c;
}

TEST(ExtWakusenEx, AlignsTheAreaToStrips) {
  const VCT_PRM prm = defaults(200, false);
  {
    // Columns 3 to 20 are searched as 0 to 31.
    testkit::FormCanvas c = vertical_at(25);
    const VEC_RECT area{3, 0, 20, 63};
    const Extraction e = extract(c, prm, &area);
    ASSERT_EQ(e.rc, 0u);
    EXPECT_EQ(e.lines.size(), 1u);
    testkit::FormCanvas d = vertical_at(35);
    EXPECT_EQ(extract(d, prm, &area).lines.size(), 0u);
  }
  {
    // Rows 0 to 10: the centred band is empty.
    testkit::FormCanvas c = vertical_at(25);
    const VEC_RECT area{0, 0, 63, 10};
    const Extraction e = extract(c, prm, &area);
    EXPECT_EQ(e.rc, 0u);
    EXPECT_TRUE(e.lines.empty());
  }
  {
    // Rows 40 to 60 are searched on rows 29 to 60.
    testkit::FormCanvas c(64 * 25.4 / 200, 100 * 25.4 / 200, 200);
    c.fill(20, 30, 22, 90);
    const VEC_RECT area{0, 40, 63, 60};
    const Extraction e = extract(c, prm, &area);
    ASSERT_EQ(e.lines.size(), 1u);
    EXPECT_EQ(e.lines[0].y1, 30);
    EXPECT_EQ(e.lines[0].y2, 60);
  }
  {
    // A null area and an all-zero one both mean the whole image.
    testkit::FormCanvas c = vertical_at(25);
    const VEC_RECT zero{0, 0, 0, 0};
    EXPECT_EQ(extract(c, prm, &zero).lines.size(), 1u);
    EXPECT_EQ(extract(c, prm, nullptr).lines.size(), 1u);
  }
}

TEST(ExtWakusenEx, RejectsBadAreasAndShortRoom) {
  testkit::FormCanvas c = vertical_at(25);
  const VCT_PRM prm = defaults(200, false);
  const VEC_RECT bad[] = {
      {0, 0, static_cast<int16_t>(c.width()), 63},  // x2 equal to the width
      {10, 0, 5, 63},                               // reversed
      {0, 0, 63, static_cast<int16_t>(c.height())},
      {-1, 0, 20, 63},
  };
  for (const VEC_RECT& r : bad) {
    const Extraction e = extract(c, prm, &r);
    EXPECT_EQ(e.rc, RULEGRID_BAD_ARGUMENT);
    EXPECT_TRUE(e.lines.empty());
  }
  const Extraction none = extract(c, prm, nullptr, 0);
  EXPECT_EQ(none.rc, RULEGRID_NO_MEMORY);
  EXPECT_TRUE(none.lines.empty());
}

TEST(ExtWakusenEx, GivesTheHorizontalPassTheRoomTheVerticalPassLeft) {
  testkit::FormCanvas c(100 * 25.4 / 200, 100 * 25.4 / 200, 200);
  c.fill(10, 4, 12, 90);   // vertical
  c.fill(30, 50, 95, 52);  // horizontal
  const VCT_PRM prm = defaults(200, false);
  const Extraction tight = extract(c, prm, nullptr, 1);
  EXPECT_EQ(tight.rc, RULEGRID_NO_MEMORY);
  EXPECT_TRUE(tight.lines.empty());
  const Extraction enough = extract(c, prm, nullptr, 2);
  ASSERT_EQ(enough.rc, 0u);
  ASSERT_EQ(enough.lines.size(), 2u);
  EXPECT_EQ(enough.lines[0].kind, 0);  // vertical lines first
  EXPECT_EQ(enough.lines[0].x1, 11);
  EXPECT_EQ(enough.lines[1].kind, 1);
  EXPECT_EQ(enough.lines[1].y1, 51);
  for (const VEC_LINE& l : enough.lines) {
    EXPECT_EQ(l.start_state, 0);
    EXPECT_EQ(l.end_state, 0);
    EXPECT_EQ(l.mark, 0);
  }
}

TEST(ExtWakusenEx, ClearsThePixelsRightOfTheWidth) {
  testkit::FormCanvas c(64 * 25.4 / 200, 64 * 25.4 / 200, 200);
  VEC_IMAGE img = image_of(c);
  img.width = 50;  // the rows hold 64 pixels
  for (int y = 0; y < c.height(); ++y)
    for (int x = 40; x < 64; ++x) plat::bits::set_b(c.bits(), c.stride(), x, y, true);
  VCT_PRM prm = defaults(200, false);
  std::vector<VEC_LINE> lines(100);
  int count = 0;
  EXPECT_EQ(ext_wakusenEx(&img, nullptr, lines.data(), &count, 100, &prm), 0u);
  for (int y = 0; y < c.height(); ++y) {
    for (int x = 40; x < 50; ++x) EXPECT_TRUE(plat::bits::get_b(c.bits(), c.stride(), x, y));
    for (int x = 50; x < 64; ++x) EXPECT_FALSE(plat::bits::get_b(c.bits(), c.stride(), x, y)) << x << "," << y;
  }
}

TEST(ExtWaku, AnswersZeroEvenWhenExtractionFails) {
  testkit::FormCanvas c = vertical_at(25);
  std::vector<VEC_LINE> lines(10);
  int count = -1;
  EXPECT_EQ(ext_waku(c.bits(), 0, 0, 63, 63, static_cast<int>(c.stride()), lines.data(), &count, 10), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(ext_waku(c.bits(), 0, 0, 63, 63, static_cast<int>(c.stride()), lines.data(), &count, 0), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(ext_waku(c.bits(), 0, 0, 64, 63, static_cast<int>(c.stride()), lines.data(), &count, 10), 0);
  EXPECT_EQ(count, 0);
}

}  // namespace
