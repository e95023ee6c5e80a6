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

struct FrameCase {
  const char* name;
  int dpi;
  bool a4;
};

class FrameForms : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameForms, EveryDrawnLineIsOneRecord) {
  const FrameCase k = GetParam();
  const testkit::FormCanvas c = k.a4 ? testkit::a4_form(k.dpi) : testkit::sample_form(k.dpi);
  Frames f(c);
  ASSERT_EQ(f.status, 0u);
  int checked = 0;
  for (const testkit::FormLine& t : c.lines()) {
    const int len = t.kind ? t.x2 - t.x1 + 1 : t.y2 - t.y1 + 1;
    // A dashed line is a line once it spans several strips.
    if (t.dashed && len < 3 * 32) continue;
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
}

INSTANTIATE_TEST_SUITE_P(Forms, FrameForms,
                         ::testing::Values(FrameCase{"sample200", 200, false}, FrameCase{"sample400", 400, false},
                                           FrameCase{"a4_200", 200, true}, FrameCase{"a4_400", 400, true}),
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
