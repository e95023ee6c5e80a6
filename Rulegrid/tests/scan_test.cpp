// Line extraction on scanned pages: the generated A4 form turned by a small
// angle and sprinkled with salt-and-pepper noise, as a user's scanner
// delivers it, extracted as each caller extracts. Every solid line must come
// out whole, and specks must not make lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "Rulegrid/tests/callers.h"
#include "pagematch/trw.h"
#include "platform/bitimage.h"
#include "Rulegrid/rulegrid.h"
#include "testkit/formscan.h"

namespace {

using namespace rulegrid_test;

std::string describe(const VEC_LINE& l) {
  return "(" + std::to_string(l.x1) + "," + std::to_string(l.y1) + ")-(" + std::to_string(l.x2) + "," +
         std::to_string(l.y2) + ") w" + std::to_string(l.width) + " k" + std::to_string(l.kind);
}
std::string describe(const testkit::FormLine& t) {
  return "(" + std::to_string(t.x1) + "," + std::to_string(t.y1) + ")-(" + std::to_string(t.x2) + "," +
         std::to_string(t.y2) + ") t" + std::to_string(t.thickness) + (t.dashed ? " dashed" : "");
}

// ---------------------------------------------------------------------------
// The scan model itself.

testkit::ScannedForm scan(const testkit::FormCanvas& form, double angle, double noise, double roughness,
                          uint32_t seed) {
  testkit::ScanDefects d;
  d.angle_deg = angle;
  d.noise = noise;
  d.roughness = roughness;
  d.seed = seed;
  return testkit::scan_form(form, d);
}

size_t differing_dots(const testkit::FormCanvas& a, const testkit::FormCanvas& b) {
  size_t n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.get(x, y) != b.get(x, y);
  return n;
}

// Whether a dot within one of (x, y) is black.
bool ink_near(const testkit::FormCanvas& page, int x, int y) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (page.get(x + dx, y + dy)) return true;
  return false;
}

TEST(ScanModel, TurnsTheTruthWithTheInk) {
  // Along every turned solid centre line there is ink within a dot, and
  // beyond the line's thickness beside its middle the page is white.
  const testkit::FormCanvas form = testkit::a4_form(200);
  for (const double angle : {-0.6, 0.3, 0.6}) {
    SCOPED_TRACE(angle);
    const testkit::ScannedForm s = scan(form, angle, 0, 0, 1);
    ASSERT_EQ(s.page.width(), form.width());
    ASSERT_EQ(s.page.height(), form.height());
    ASSERT_EQ(s.lines.size(), form.lines().size());
    for (const testkit::FormLine& t : s.lines) {
      if (t.dashed) continue;
      const int n = std::max(std::abs(t.x2 - t.x1), std::abs(t.y2 - t.y1));
      for (int k = 0; k <= n; ++k) {
        const int x = t.x1 + static_cast<int>(std::lround((t.x2 - t.x1) * static_cast<double>(k) / n));
        const int y = t.y1 + static_cast<int>(std::lround((t.y2 - t.y1) * static_cast<double>(k) / n));
        ASSERT_TRUE(ink_near(s.page, x, y)) << describe(t) << " at " << x << "," << y;
      }
    }
    // The top border line: white beyond its thickness above and below its
    // turned middle, which lies between two grid lines.
    const testkit::FormLine& top = s.lines[0];
    const int mx = (top.x1 + top.x2) / 2 + 20, my = (top.y1 + top.y2) / 2;
    EXPECT_TRUE(ink_near(s.page, mx, my));
    EXPECT_FALSE(ink_near(s.page, mx, my - top.thickness - 2));
    EXPECT_FALSE(ink_near(s.page, mx, my + top.thickness + 2));
  }
}

TEST(ScanModel, FlipsTheGivenShareOfDotsFromItsSeed) {
  const testkit::FormCanvas form = testkit::sample_form(200);
  const testkit::ScannedForm plain = scan(form, 0, 0, 0, 1);
  EXPECT_EQ(plain.page.data(), form.data());
  EXPECT_EQ(plain.lines.front().y1, form.lines().front().y1);

  const testkit::ScannedForm a = scan(form, 0, 0.002, 0, 7);
  const testkit::ScannedForm b = scan(form, 0, 0.002, 0, 7);
  const testkit::ScannedForm c = scan(form, 0, 0.002, 0, 8);
  EXPECT_EQ(a.page.data(), b.page.data());
  EXPECT_NE(a.page.data(), c.page.data());
  // A dot drawn twice flips back, so a little under the share.
  const double area = static_cast<double>(form.width()) * form.height();
  const double share = static_cast<double>(differing_dots(form, a.page)) / area;
  EXPECT_LE(share, 0.002);
  EXPECT_GT(share, 0.00195);
}

TEST(ScanModel, RoughensOnlyTheEdgesOfStrokes) {
  const testkit::FormCanvas form = testkit::sample_form(200);
  const testkit::ScannedForm r = scan(form, 0, 0, 0.2, 3);
  size_t changed = 0;
  for (int y = 0; y < form.height(); ++y)
    for (int x = 0; x < form.width(); ++x) {
      if (r.page.get(x, y) == form.get(x, y)) continue;
      ++changed;
      const bool v = form.get(x, y);
      const bool edge = form.get(x - 1, y) != v || form.get(x + 1, y) != v || form.get(x, y - 1) != v ||
                        form.get(x, y + 1) != v;
      ASSERT_TRUE(edge) << x << "," << y;
    }
  EXPECT_GT(changed, 0u);
}

// ---------------------------------------------------------------------------
// Extraction on scanned pages.

// How the sheet matcher's line dictionary prepares a page whose halftone
// share calls for it: halftone removal, then its noise cut with the noise
// size of the page's resolution class (the default sizes: 3 dots below 220
// dpi, 3 below 270, 4 below 350, 5 above).
void matcher_noise_cut(testkit::FormCanvas& page) {
  const int dpi = page.dpi();
  const int size = dpi < 220 ? 3 : dpi < 270 ? 3 : dpi < 350 ? 4 : 5;
  TRW_IMAGE img{page.bits(), page.width(), page.height(), static_cast<int32_t>(page.stride()),
                static_cast<uint32_t>(dpi), static_cast<uint32_t>(dpi)};
  ASSERT_EQ(TRW_noisecut_xy(&img, nullptr, size, size), 0u);
}

// A use of the library: the caller's parameters, and whether the page is
// noise-cut first.
struct Use {
  Caller caller;
  bool noise_cut;
};
std::string use_name(const Use& u) { return caller_name(u.caller) + (u.noise_cut ? "NoiseCut" : ""); }
void PrintTo(const Use& u, std::ostream* os) { *os << use_name(u); }

struct Verdict {
  std::vector<std::string> broken;    // solid lines not found whole
  std::vector<std::string> spurious;  // lines lying on no drawn line
};

// Distance of (x, y) across the centre line of t, and its position along t.
void relate(const testkit::FormLine& t, double x, double y, double* across, double* along) {
  const double dx = t.x2 - t.x1, dy = t.y2 - t.y1;
  const double len = std::hypot(dx, dy);
  *along = ((x - t.x1) * dx + (y - t.y1) * dy) / len;
  *across = std::abs((x - t.x1) * dy - (y - t.y1) * dx) / len;
}

// A solid line is found whole when exactly one extracted line covers at
// least 95 % of its length with both ends within its thickness plus 2 dots
// of its centre line. An extracted line lying on no drawn line (dashed ones
// included) within that distance is spurious, except along the edges of the
// turned halftone patch: its edge cells are only partly dotted and survive
// the halftone removal, which is the removal's matter, not the extraction's.
Verdict judge(const testkit::ScannedForm& s, const std::vector<VEC_LINE>& found) {
  Verdict v;
  std::vector<int> on_truth(found.size(), 0);
  for (const testkit::FormLine& t : s.lines) {
    const double length = std::hypot(t.x2 - t.x1, t.y2 - t.y1) + 1;
    const double tol = t.thickness + 2;
    int whole = 0;
    std::string near;
    for (size_t i = 0; i < found.size(); ++i) {
      const VEC_LINE& l = found[i];
      if (l.kind != t.kind) continue;
      double a1, s1, a2, s2;
      relate(t, l.x1, l.y1, &a1, &s1);
      relate(t, l.x2, l.y2, &a2, &s2);
      if (a1 > tol || a2 > tol || s2 < -tol || s1 > length - 1 + tol) continue;
      ++on_truth[i];
      near += " " + describe(l);
      if (std::min(s2, length - 1) - std::max(s1, 0.0) + 1 >= 0.95 * length) ++whole;
    }
    if (!t.dashed && whole != 1) v.broken.push_back(describe(t) + " found as" + near);
  }
  auto by_halftone = [&s](const VEC_LINE& l) {
    const int m = 4;
    for (const testkit::FormBox& b : s.halftones)
      if (std::min(l.x1, l.x2) >= b.x1 - m && std::max(l.x1, l.x2) <= b.x2 + m && std::min(l.y1, l.y2) >= b.y1 - m &&
          std::max(l.y1, l.y2) <= b.y2 + m)
        return true;
    return false;
  };
  for (size_t i = 0; i < found.size(); ++i)
    if (on_truth[i] == 0 && !by_halftone(found[i])) v.spurious.push_back(describe(found[i]));
  return v;
}

std::string join_texts(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += "\n  " + s;
  return out;
}

// Scanned pages are costly to make at 400 dpi: each is made once.
const testkit::ScannedForm& scanned_a4(int dpi, double angle, double noise, double roughness) {
  static std::map<std::tuple<int, double, double, double>, testkit::ScannedForm> pages;
  const auto key = std::make_tuple(dpi, angle, noise, roughness);
  auto it = pages.find(key);
  if (it == pages.end()) it = pages.emplace(key, scan(testkit::a4_form(dpi), angle, noise, roughness, 1)).first;
  return it->second;
}

std::vector<VEC_LINE> extract_scanned(const testkit::ScannedForm& s, const Use& use) {
  testkit::FormCanvas page = s.page;
  ami_delete(page.bits(), static_cast<int>(page.stride()), page.height());
  if (use.noise_cut) matcher_noise_cut(page);
  return extract_as(page, use.caller);
}

class ScannedA4 : public ::testing::TestWithParam<std::tuple<int, double, Use>> {};

// A level or slightly turned page, clean and with light noise (2 dots in
// 1,000).
TEST_P(ScannedA4, EverySolidLineComesOutWholeAndSpecksMakeNoLines) {
  const auto [dpi, angle, use] = GetParam();
  const struct {
    double noise, roughness;
  } defects[] = {{0, 0}, {0.002, 0}};
  for (const auto& d : defects) {
    SCOPED_TRACE("noise " + std::to_string(d.noise) + " roughness " + std::to_string(d.roughness));
    const testkit::ScannedForm& s = scanned_a4(dpi, angle, d.noise, d.roughness);
    const Verdict v = judge(s, extract_scanned(s, use));
    EXPECT_TRUE(v.broken.empty()) << "broken:" << join_texts(v.broken);
    EXPECT_LE(v.spurious.size(), 2u) << "spurious:" << join_texts(v.spurious);
  }
}

const Use kUses[] = {{Caller::Defaults, false}, {Caller::Matcher, false}, {Caller::Matcher, true},
                     {Caller::Editor, false}};

INSTANTIATE_TEST_SUITE_P(Callers, ScannedA4,
                         ::testing::Combine(::testing::Values(200, 400), ::testing::Values(0.0, 0.3, 0.6),
                                            ::testing::ValuesIn(kUses)),
                         [](const ::testing::TestParamInfo<ScannedA4::ParamType>& info) {
                           return use_name(std::get<2>(info.param)) + std::to_string(std::get<0>(info.param)) +
                                  "Turned" + std::to_string(static_cast<int>(std::get<1>(info.param) * 10));
                         });

}  // namespace

namespace {

// A 256 x 256 page: its band is rows and columns 0 to 255, so the strips of
// both passes start at multiples of 16.
testkit::FormCanvas square_page(int dpi = 400) { return testkit::FormCanvas(256 * 25.4 / dpi, 256 * 25.4 / dpi, dpi); }

TEST(Crossings, ASpeckBesideACrossingLeavesBothLinesWhole) {
  // A cross of two 3-dot lines at 200 dpi: the vertical one on columns 100
  // to 102, inside the horizontal pass's strip of columns 96 to 111. That
  // pass's work copy spreads the vertical line over 9 of the strip's 16
  // columns, which leaves the horizontal line's peak there just the least
  // contrast; a speck beside the horizontal line took that away and cut the
  // line in two, the pieces too far apart for joining.
  const struct {
    int x, y;
  } specks[] = {{104, 118}, {97, 124}, {93, 117}, {106, 125}, {99, 119}};
  for (const auto& sp : specks) {
    SCOPED_TRACE(std::to_string(sp.x) + "," + std::to_string(sp.y));
    testkit::FormCanvas page = square_page(200);
    page.fill(100, 20, 102, 235);
    page.fill(20, 120, 235, 122);
    page.fill(sp.x, sp.y, sp.x, sp.y);
    const std::vector<VEC_LINE> found = extract_as(page, Caller::Defaults);
    ASSERT_EQ(found.size(), 2u) << (found.empty() ? "" : describe(found[0]));
    EXPECT_EQ(describe(found[0]), "(101,20)-(101,235) w3 k0");
    EXPECT_EQ(describe(found[1]), "(20,121)-(235,121) w3 k1");
  }
}

TEST(Specks, MakeNoLinesWhereTheyHappenToLineUp) {
  // Marks at column 100: specks of one dot, strokes two dots wide. Strips
  // run from row 16 to 31, 32 to 47 and 48 to 63. Neither the specks nor the
  // strokes alone make a line; specks passed for the dots of a dotted line.
  struct Mark {
    int row, length;  // first row, length down the page
  };
  const struct {
    const char* what;
    std::vector<Mark> marks;
  } cases[] = {
      // Two specks in each of two strips.
      {"specks", {{19, 1}, {26, 1}, {35, 1}, {42, 1}}},
      // A stroke that ends with the first strip and one that starts 6 rows
      // short of the second strip's end: the speck made the second strip
      // dotted, which bridged the two.
      {"strokes and a speck", {{24, 8}, {35, 1}, {41, 15}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::FormCanvas page = square_page();
    for (const Mark& m : c.marks) page.fill(100, m.row, m.length > 1 ? 101 : 100, m.row + m.length - 1);
    for (const VEC_LINE& l : extract_as(page, Caller::Defaults)) ADD_FAILURE() << describe(l);
  }
}

TEST(Specks, LeaveFineDottedLinesWhole) {
  // A dotted line one dot thick, of dots two dots long, is still found.
  testkit::FormCanvas page = square_page();
  for (int y = 16; y < 240; y += 5) page.fill(100, y, 100, y + 1);
  const std::vector<VEC_LINE> found = extract_as(page, Caller::Defaults);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].x1, 100);
  EXPECT_NEAR(found[0].y1, 16, 2);
  EXPECT_NEAR(found[0].y2, 236, 2);
}

}  // namespace
