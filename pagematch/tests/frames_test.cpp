// The matcher's own frame lines against the lines the test drew, their
// erasure with the strokes that cross them, and line keeping.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>

#include "pagematch/reform/framext.h"
#include "pagematch/reform/lineerase.h"
#include "pagematch/reform/mkstage.h"
#include "pagematch/tests/mkfixture.h"
#include "platform/bitimage.h"

namespace {

using pmtest::MadeDict;

// A frame list made from a form with its feature pass, freed with it.
struct Frames {
  MadeDict d;
  FRAME_LIST list{};
  uint32_t status = 0;
  Frames(const testkit::FormCanvas& c, const std::vector<testkit::FormField>& fields = {}) : d(c, fields) {
    d.make_features();
    const FTR_WORK* w = d.features.ftr();
    status = trw::mkdic_extract_frames(&d.img.rec, w->classes, w->cols, w->rows, &list, &d.param);
  }
  ~Frames() { trw::frame_list_free(&list); }
  Frames(const Frames&) = delete;
  Frames& operator=(const Frames&) = delete;
};

enum class FormKind { kSample, kA4, kApplication };

struct FrameCase {
  const char* name;
  int dpi;
  FormKind kind;
};

testkit::FormCanvas form_of(const FrameCase& k) {
  switch (k.kind) {
    case FormKind::kA4:
      return testkit::a4_form(k.dpi);
    case FormKind::kApplication:
      return testkit::application_form(k.dpi).canvas;
    case FormKind::kSample:
      break;
  }
  return testkit::sample_form(k.dpi);
}

// Pixels of the drawn lines: black pixels of each line's band.
std::vector<std::vector<std::pair<int, int>>> line_pixels(const testkit::FormCanvas& c);
bool get(const TRW_IMAGE& img, int x, int y);

class FrameForms : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameForms, EveryDrawnLineIsOneRecord) {
  const FrameCase k = GetParam();
  const testkit::FormCanvas c = form_of(k);
  Frames f(c);
  ASSERT_EQ(f.status, 0u);
  int checked = 0;
  for (const testkit::FormLine& t : c.lines()) {
    const int len = t.kind ? t.x2 - t.x1 + 1 : t.y2 - t.y1 + 1;
    // A dashed line is a line once it spans several strips.
    if (t.dashed && len < 3 * 32) continue;
    // The tops and bottoms of a row of boxes are separate lines here; only
    // the line dictionary joins them.
    if (t.pieces) continue;
    std::vector<const FRAME_LINE*> hits;
    for (uint32_t i = 0; i < f.list.line_count; ++i) {
      const FRAME_LINE& l = f.list.lines[i];
      if ((l.direction != 0) != (t.kind == 1)) continue;
      const int across = t.kind ? l.y1 : l.x1, tacross = t.kind ? t.y1 : t.x1;
      if (std::abs(across - tacross) > 1 + t.thickness / 2) continue;
      const int a1 = t.kind ? l.x1 : l.y1, a2 = t.kind ? l.x2 : l.y2;
      const int t1 = t.kind ? t.x1 : t.y1, t2 = t.kind ? t.x2 : t.y2;
      if (std::min(a2, t2) - std::max(a1, t1) > len / 10) hits.push_back(&l);
    }
    ASSERT_EQ(hits.size(), 1u) << k.name << " line " << t.x1 << "," << t.y1 << "-" << t.x2 << "," << t.y2;
    const FRAME_LINE& l = *hits[0];
    const int a1 = t.kind ? l.x1 : l.y1, a2 = t.kind ? l.x2 : l.y2;
    const int t1 = t.kind ? t.x1 : t.y1, t2 = t.kind ? t.x2 : t.y2;
    EXPECT_GE(a1, t1 - 2) << k.name << " start of " << t1 << "," << t2;
    EXPECT_LE(a1, t1 + t.start_inside + 2) << k.name << " start of " << t1 << "," << t2;
    EXPECT_LE(a2, t2 + 2) << k.name << " end of " << t1 << "," << t2;
    EXPECT_GE(a2, t2 - t.end_inside - 2) << k.name << " end of " << t1 << "," << t2;
    EXPECT_LE(std::abs(l.width - t.thickness), 1) << k.name;
    ++checked;
  }
  EXPECT_GT(checked, 10);
  // Erased, the lines leave (nearly) none of their pixels behind.
  ASSERT_EQ(trw::mkdic_erase_lines(&f.list, &f.d.img.rec, &f.d.param, true), 0u);
  size_t total = 0, hit = 0;
  const auto drawn = line_pixels(c);
  for (size_t i = 0; i < drawn.size(); ++i) {
    const auto& px = drawn[i];
    size_t h = 0;
    for (auto [x, y] : px) h += get(f.list.erased, x, y);
    EXPECT_GE(h * 100, px.size() * 95) << k.name << " line " << i << " at " << c.lines()[i].x1 << "," << c.lines()[i].y1;
    total += px.size();
    hit += h;
  }
  EXPECT_GE(hit * 100, total * 99) << k.name;
}

INSTANTIATE_TEST_SUITE_P(Forms, FrameForms,
                         ::testing::Values(FrameCase{"sample200", 200, FormKind::kSample},
                                           FrameCase{"sample400", 400, FormKind::kSample},
                                           FrameCase{"a4_200", 200, FormKind::kA4}, FrameCase{"a4_400", 400, FormKind::kA4},
                                           FrameCase{"app200", 200, FormKind::kApplication},
                                           FrameCase{"app400", 400, FormKind::kApplication}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(FrameLines, NarrowImageHasNoLines) {
  std::vector<uint8_t> bits(4 * 1000, 0xFF);
  TRW_IMAGE img{bits.data(), 31, 1000, 4, 200, 200};
  TRW_PARAM p = pmtest::default_param();
  FRAME_PRM prm;
  trw::frame_prm_build(&prm, &p, 200);
  FRAME_OUT out;
  EXPECT_EQ(trw::frame_extract_entry(&img, nullptr, &out, &prm), 0u);
  EXPECT_EQ(out.count, 0u);
  trw::frame_out_free(&out);
}

// A small 1-bit image with its record, white until painted.
struct Bitmap {
  std::vector<uint8_t> bits;
  TRW_IMAGE rec;
  Bitmap(int w, int h, uint32_t dpi = 200) : bits(static_cast<size_t>(w / 8) * h, 0) {
    rec = TRW_IMAGE{bits.data(), w, h, w / 8, dpi, dpi};
  }
  void fill(int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) plat::bits::set_b(bits.data(), static_cast<size_t>(rec.bytes), x, y, true);
  }
  bool at(int x, int y) const { return plat::bits::get_b(bits.data(), static_cast<size_t>(rec.bytes), x, y); }
};

// Plain extraction settings: no preparation, thickening or directional
// pass, no dash test; lines of 10 pixels and up, at most 10 wide.
FRAME_PRM plain_prm() {
  FRAME_PRM p{};
  p.w[0] = 10;
  p.w[1] = 10;
  p.w[6] = 1;
  p.w[7] = 12;
  p.w[8] = 6;
  p.b45 = 8;
  p.b47 = 2;
  p.b48 = 7;
  return p;
}

struct PeakCase {
  const char* name;
  std::vector<int32_t> profile;
  int32_t widest;
  std::vector<FRAME_PEAK> want;
};

TEST(FrameLines, PeakEdgesAreFollowedToTheirStrongestStep) {
  const PeakCase cases[] = {
      // One step weaker than the threshold lets the rise go on to a
      // stronger step before it.
      {"one weak step", {0, 0, 12, 16, 24, 24, 0, 0}, 12, {{2, 5, 2}}},
      // A second weak step ends it.
      {"two weak steps", {0, 0, 12, 15, 18, 24, 24, 0, 0}, 12, {{5, 6, 0}}},
      // So does a step far weaker than the strongest so far.
      {"far weaker step", {0, 4, 8, 28, 28, 0}, 12, {{3, 4, 2}}},
      {"the fall likewise", {0, 0, 24, 24, 16, 12, 0, 0}, 12, {{2, 5, 2}}},
      // The widened peak must still fit the widest peak.
      {"widened too far", {0, 0, 12, 16, 24, 24, 0, 0}, 3, {}},
      {"two lines side by side", {0, 20, 20, 0, 20, 0, 0}, 12, {{1, 2, 1}, {4, 4, 1}}},
  };
  for (const PeakCase& k : cases) {
    FRAME_PRM p = plain_prm();
    p.w[7] = k.widest;
    const std::vector<FRAME_PEAK> got = trw::frame_profile_peaks(k.profile, p);
    ASSERT_EQ(got.size(), k.want.size()) << k.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].start, k.want[i].start) << k.name;
      EXPECT_EQ(got[i].end, k.want[i].end) << k.name;
      EXPECT_EQ(got[i].strength, k.want[i].strength) << k.name;
    }
  }
}

// The pieces of `pieces` lying wholly in rows g0..g1.
std::vector<FRAME_PIECE> pieces_in(const std::vector<FRAME_PIECE>& pieces, int g0, int g1) {
  std::vector<FRAME_PIECE> out;
  for (const FRAME_PIECE& p : pieces)
    if (p.first >= g0 && p.last <= g1) out.push_back(p);
  return out;
}

TEST(FrameLines, EachStretchOfAStripKeepsItsOwnCrossSection) {
  // A vertical line broken in its fourth strip and going on 2 pixels to the
  // right: the strip's projection merges both stretches.
  Bitmap img(128, 192);
  img.fill(40, 0, 42, 109);
  img.fill(42, 116, 44, 191);
  const std::vector<FRAME_PIECE> got = pieces_in(trw::frame_strip_pieces(&img.rec, 1, plain_prm()), 96, 127);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].start, 40);
  EXPECT_EQ(got[0].end, 42);
  EXPECT_EQ(got[0].first, 96);
  EXPECT_EQ(got[0].last, 109);
  EXPECT_EQ(got[0].flags, 1u);
  EXPECT_EQ(got[1].start, 42);
  EXPECT_EQ(got[1].end, 44);
  EXPECT_EQ(got[1].first, 116);
  EXPECT_EQ(got[1].last, 127);
  EXPECT_EQ(got[1].flags, 2u);
}

struct StubCase {
  const char* name;
  int y0, y1;      // the drawn line's rows
  int g0, g1;      // the strip looked at
  int strength;
};

TEST(FrameLines, WeakPiecesAtOneStripEndAreMeasuredAgainAcrossIt) {
  const StubCase cases[] = {
      // 8 rows into a strip, the rest in the strip before: a strong line.
      {"line ending in a strip", 0, 103, 96, 127, 2},
      {"line starting at a strip's end", 24, 191, 0, 31, 2},
      // An 8-row stub alone stays weak.
      {"stub alone", 96, 103, 96, 127, 0},
  };
  for (const StubCase& k : cases) {
    Bitmap img(128, 192);
    img.fill(40, k.y0, 42, k.y1);
    const std::vector<FRAME_PIECE> got = pieces_in(trw::frame_strip_pieces(&img.rec, 1, plain_prm()), k.g0, k.g1);
    ASSERT_EQ(got.size(), 1u) << k.name;
    EXPECT_EQ(got[0].strength, k.strength) << k.name;
  }
}

// The vertical lines found in `img` with `prm`.
std::vector<FRAME_LINE> vertical_lines(Bitmap& img, FRAME_PRM prm) {
  FRAME_OUT out;
  EXPECT_EQ(trw::frame_extract_entry(&img.rec, nullptr, &out, &prm), 0u);
  std::vector<FRAME_LINE> v;
  for (uint32_t i = 0; i < out.count; ++i)
    if (out.lines[i].direction == 0) v.push_back(out.lines[i]);
  trw::frame_out_free(&out);
  return v;
}

struct NeighbourCase {
  const char* name;
  int stroke_x;     // left column of a weak 16-row stroke
  uint8_t distance; // byte 48
  bool kept;
};

TEST(FrameLines, AWeakStrokeDropsTheOnePieceLinesBesideIt) {
  const NeighbourCase cases[] = {
      {"stroke within reach", 48, 7, false},
      {"no neighbour distance", 48, 0, true},
      {"stroke out of reach", 56, 7, true},
  };
  for (const NeighbourCase& k : cases) {
    // A short strong line inside one strip and a weaker stroke to its right.
    Bitmap img(128, 128);
    img.fill(40, 38, 42, 61);
    img.fill(k.stroke_x, 40, k.stroke_x + 2, 55);
    FRAME_PRM prm = plain_prm();
    prm.b48 = k.distance;
    const std::vector<FRAME_LINE> got = vertical_lines(img, prm);
    ASSERT_EQ(got.size(), k.kept ? 1u : 0u) << k.name;
    if (k.kept) {
      EXPECT_EQ(got[0].x1, 41) << k.name;
      EXPECT_EQ(got[0].y1, 38) << k.name;
      EXPECT_EQ(got[0].y2, 61) << k.name;
    }
  }
}

TEST(FrameLines, AnOpenEndDoesNotGrowIntoTheNextLine) {
  // Two lines of different widths end to end, 2 rows apart: each open end
  // would find the other line's pixels within reach.
  Bitmap img(128, 160);
  img.fill(40, 0, 42, 63);
  img.fill(39, 66, 45, 159);
  const std::vector<FRAME_LINE> got = vertical_lines(img, plain_prm());
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].y1, 0);
  EXPECT_EQ(got[0].y2, 63);
  EXPECT_EQ(got[0].width, 3);
  EXPECT_EQ(got[1].y1, 66);
  EXPECT_EQ(got[1].y2, 159);
  EXPECT_EQ(got[1].width, 7);
}

TEST(FrameLines, ASlantedLineIsOneLineWithTheSkewGivenOrEstimated) {
  // Lines drifting up to 2.2 pixels across per strip, as a page turned by
  // up to 4 degrees shows them: linked along the given skew or along the
  // one the pieces show, each is one line of its drawn width and ends. (A
  // strip projected as two halves with the second moved across by the
  // drift over half the strip breaks such lines: from a drift of 1/32 on,
  // where the move is a pixel or more, the peak keeps to the first half's
  // place and the line leaves it in the second, so the presence along the
  // peak breaks into pieces or a line is lost.)
  struct SlantCase {
    double drift;  // pixels across per pixel along
    int width;
  };
  const SlantCase cases[] = {{0.01, 2}, {0.02, 2}, {0.035, 2}, {0.02, 3}, {0.035, 3},
                             {0.05, 2}, {0.07, 2}, {0.07, 3}};
  for (const SlantCase& k : cases) {
    Bitmap img(160, 320);
    for (int y = 0; y < 320; ++y) {
      const int x = 50 + static_cast<int>(y * k.drift);
      img.fill(x, y, x + k.width - 1, y);
    }
    for (const float skew : {static_cast<float>(-k.drift), 0.0f}) {
      FRAME_PRM prm = plain_prm();
      prm.skew = skew;
      const std::vector<FRAME_LINE> got = vertical_lines(img, prm);
      const std::string name = "drift " + std::to_string(k.drift) + " width " + std::to_string(k.width) +
                               " skew " + std::to_string(skew);
      ASSERT_EQ(got.size(), 1u) << name;
      EXPECT_EQ(got[0].width, k.width) << name;
      EXPECT_EQ(got[0].y1, 0) << name;
      EXPECT_EQ(got[0].y2, 319) << name;
      EXPECT_NEAR(got[0].x1, 50 + k.width / 2, 2) << name;
      EXPECT_NEAR(got[0].x2, 50 + 319 * k.drift + k.width / 2, 2) << name;
    }
  }
}

TEST(FrameLines, ADashedLineIsOneLineAtEveryResolution) {
  // Dashes of 0.8 mm with gaps of 0.5 mm, as the forms print them: at 400
  // dpi a period is 21 pixels, and most 32-pixel strips hold only two
  // dashes. Whatever the resolution and wherever the dashes fall against
  // the strips, the line is one record from its first dash to its last
  // (an end may fall short by a period), in both directions.
  for (const uint32_t dpi : {200u, 300u, 400u, 600u}) {
    const double mm = dpi / 25.4;
    const int dash = static_cast<int>(0.8 * mm + 0.5), period = dash + static_cast<int>(0.5 * mm + 0.5);
    const int len = 40 * period;
    TRW_PARAM param = pmtest::default_param();
    FRAME_PRM base;
    trw::frame_prm_build(&base, &param, dpi);
    for (int phase = 0; phase < 32; phase += 5)
      for (const int kind : {0, 1}) {  // 0 vertical, 1 horizontal
        const int size = (len + 2 * 64 + 31) / 32 * 32;
        Bitmap img(size, size, dpi);
        const int a0 = 64 + phase, across = size / 2;
        for (int g = a0; g + dash <= a0 + len; g += period) {
          if (kind)
            img.fill(g, across, g + dash - 1, across + 1);
          else
            img.fill(across, g, across + 1, g + dash - 1);
        }
        const int a1 = a0 + len - period + dash - 1;  // the last dash's end
        FRAME_PRM prm = base;
        FRAME_OUT out;
        ASSERT_EQ(trw::frame_extract_entry(&img.rec, nullptr, &out, &prm), 0u);
        std::vector<FRAME_LINE> got;
        for (uint32_t i = 0; i < out.count; ++i)
          if (out.lines[i].direction == kind) got.push_back(out.lines[i]);
        trw::frame_out_free(&out);
        const std::string name = std::to_string(dpi) + " dpi, phase " + std::to_string(phase) + ", " +
                                 (kind ? "horizontal" : "vertical");
        ASSERT_EQ(got.size(), 1u) << name;
        const int g1 = kind ? got[0].x1 : got[0].y1, g2 = kind ? got[0].x2 : got[0].y2;
        EXPECT_GE(g1, a0 - 2) << name;
        EXPECT_LE(g1, a0 + period) << name;
        EXPECT_LE(g2, a1 + 2) << name;
        EXPECT_GE(g2, a1 - period) << name;
      }
  }
}

// Pixels of the drawn lines: black pixels of each line's band.
std::vector<std::vector<std::pair<int, int>>> line_pixels(const testkit::FormCanvas& c) {
  std::vector<std::vector<std::pair<int, int>>> out;
  for (const testkit::FormLine& t : c.lines()) {
    std::vector<std::pair<int, int>> px;
    const int lo = (t.kind ? t.y1 : t.x1) - (t.thickness - 1) / 2;
    for (int a = t.kind ? t.x1 : t.y1; a <= (t.kind ? t.x2 : t.y2); ++a)
      for (int k = lo; k < lo + t.thickness; ++k) {
        const int x = t.kind ? a : k, y = t.kind ? k : a;
        if (c.get(x, y)) px.emplace_back(x, y);
      }
    out.push_back(std::move(px));
  }
  return out;
}

bool get(const TRW_IMAGE& img, int x, int y) {
  return x >= 0 && y >= 0 && x < img.width && y < img.height &&
         plat::bits::get_b(img.bits, static_cast<size_t>(img.bytes), x, y);
}

// True when the two pixels are joined by 8-connected black pixels of the
// form AND NOT the erased image.
bool joined(const TRW_IMAGE& form, const TRW_IMAGE& erased, std::pair<int, int> a, std::pair<int, int> b) {
  auto on = [&](int x, int y) { return get(form, x, y) && !get(erased, x, y); };
  if (!on(a.first, a.second) || !on(b.first, b.second)) return false;
  std::vector<uint8_t> seen(static_cast<size_t>(form.width) * form.height);
  std::deque<std::pair<int, int>> q{a};
  seen[static_cast<size_t>(a.second) * form.width + a.first] = 1;
  while (!q.empty()) {
    auto [x, y] = q.front();
    q.pop_front();
    if (x == b.first && y == b.second) return true;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int nx = x + dx, ny = y + dy;
        if (!on(nx, ny)) continue;
        uint8_t& s = seen[static_cast<size_t>(ny) * form.width + nx];
        if (!s) {
          s = 1;
          q.emplace_back(nx, ny);
        }
      }
  }
  return false;
}

TEST(LineErasure, ErasesTheLinesAndKeepsCrossingStrokes) {
  testkit::FormCanvas c(120, 90, 200);
  c.grid(10, 10, {30, 30, 30}, {15, 15, 15}, 2);
  c.hline(10, 70, 90, 3);
  // A small caption whose strokes cross a table line, and a thin slanted
  // stroke through the rule below.
  const int ty = c.px(25);
  c.caption(18, 23.8, U"川", 8);
  const int sx = c.px(60), sy = c.px(70);
  c.stroke(sx - 6, sy - 16, sx + 6, sy + 18, 2);
  Frames f(c);
  ASSERT_EQ(f.status, 0u);
  ASSERT_GT(f.list.line_count, 7u);
  ASSERT_EQ(trw::mkdic_erase_lines(&f.list, &f.d.img.rec, &f.d.param, true), 0u);
  const TRW_IMAGE& e = f.list.erased;
  ASSERT_NE(e.bits, nullptr);
  size_t total = 0, hit = 0;
  for (const auto& px : line_pixels(c)) {
    size_t h = 0;
    for (auto [x, y] : px) h += get(e, x, y);
    EXPECT_GE(h * 100, px.size() * 95);
    total += px.size();
    hit += h;
  }
  EXPECT_GE(hit * 100, total * 99);
  // The stem of the caption above and below the line it crosses.
  int stem_x = -1;
  for (int x = c.px(18); x < c.px(26) && stem_x < 0; ++x)
    if (c.get(x, ty - 4) && c.get(x, ty + 5)) stem_x = x;
  ASSERT_GE(stem_x, 0) << "the caption does not cross the line";
  EXPECT_TRUE(joined(f.d.img.rec, e, {stem_x, ty - 4}, {stem_x, ty + 5}));
  // The slanted stroke's two ends.
  EXPECT_TRUE(joined(f.d.img.rec, e, {sx - 6, sy - 16}, {sx + 6, sy + 18}));
}

TEST(LineErasure, LevelIsKeptWithinItsRange) {
  const int32_t old = trw::line_erase_get_level();
  EXPECT_EQ(trw::line_erase_set_level(17), -1);
  EXPECT_EQ(trw::line_erase_set_level(-1), -1);
  EXPECT_EQ(trw::line_erase_get_level(), old);
  EXPECT_EQ(trw::line_erase_set_level(6), old);
  EXPECT_EQ(trw::line_erase_get_level(), 6);
  trw::line_erase_set_level(old);
}

TEST(LineErasure, BridgesStayInsideTheImage) {
  // A line along the image's top edge crossed by a stroke: the bridge would
  // start above the first row.
  testkit::FormCanvas c(60, 30, 200);
  c.fill(0, 0, c.width() - 1, 1);
  c.fill(200, 0, 201, 40);
  pmtest::PageImage img = pmtest::PageImage::of(c);
  const LINE_RUN runs[] = {{0, 1, 20}, {0, 1, 200}, {0, 1, 400}};
  HOKAN_PRM prm{7, 13, 100, 9};
  EXPECT_EQ(trw::line_erase_one(&img.rec, runs, 3, false, &prm), 0u);
  EXPECT_TRUE(get(img.rec, 200, 10));
}

TEST(LineErasure, TrackedBordersRunOnFromRunToRun) {
  // A vertical line narrowing from 21 to 5 pixels over 8 rows and then
  // running straight, inside a black area so that neither border is ever
  // found and each row is cleared exactly between its tracked borders.
  // Both borders stepping inward three rows running is not followed, and
  // the band the tracking holds at the second run carries on to the last.
  Bitmap img(64, 64);
  img.fill(0, 0, 63, 63);
  const LINE_RUN runs[] = {{10, 30, 0}, {18, 22, 8}, {18, 22, 40}};
  HOKAN_PRM prm{7, 13, 100, 1};  // no stroke is ever bridged
  const int32_t old = trw::line_erase_set_level(4);
  EXPECT_EQ(trw::line_erase_one(&img.rec, runs, 3, true, &prm), 0u);
  trw::line_erase_set_level(old);
  struct Row {
    int y, lo, hi;  // cleared columns; lo > hi: none
  };
  const Row rows[] = {{0, 10, 30}, {1, 11, 29}, {2, 12, 28}, {3, 10, 30}, {5, 12, 28}, {6, 10, 30},
                      {8, 12, 28}, {20, 12, 28}, {39, 12, 28}, {40, 1, 0}, {41, 1, 0}};
  for (const Row& r : rows)
    for (int x = 0; x < 64; ++x) EXPECT_EQ(img.at(x, r.y), x < r.lo || x > r.hi) << "row " << r.y << " x " << x;
}

TEST(LineKeeping, DropsLinesAwayFromFieldsAndInsideExcludedAreas) {
  testkit::FormCanvas c(120, 90, 200);
  c.hline(10, 20, 90, 2);  // next to the reading field, within the margin
  c.hline(10, 50, 90, 2);  // far from every field
  c.hline(10, 80, 90, 2);  // near a field, but inside an excluded area
  std::vector<testkit::FormField> fields = {
      {{c.px(20), c.px(22), c.px(90), c.px(30)}, 1},
      {{c.px(20), c.px(82), c.px(90), c.px(88)}, 2},
      {{c.px(5), c.px(77), c.px(110), c.px(83)}, 4},
  };
  Frames f(c, fields);
  ASSERT_EQ(f.status, 0u);
  ASSERT_EQ(f.list.line_count, 3u);
  trw::mkdic_keep_field_lines(&f.list, &f.d.list, &f.d.img.rec, &f.d.param);
  std::map<int, int> width_at;
  for (uint32_t i = 0; i < f.list.line_count; ++i) width_at[f.list.lines[i].y1 / 10] = f.list.lines[i].width;
  EXPECT_EQ(width_at.size(), 3u);
  EXPECT_EQ(width_at[c.px(20) / 10], 2);
  EXPECT_EQ(width_at[c.px(50) / 10], 0);
  EXPECT_EQ(width_at[c.px(80) / 10], 0);
}

}  // namespace
