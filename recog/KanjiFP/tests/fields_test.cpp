// Labelling and the rebuilt line set on generated free-pitch fields in the
// test font (fonts-kiloji, held out from all tuning), against the fields'
// own truth: every drawn line one line of the set, in reading order, its
// pieces exactly the labels of its glyphs, its writing area, and each
// group's position naming the line it follows. A PNG of every failing field
// (of every field with LOOSEHAND_ALL_PNG=1, and of the first of each
// layout), with the lines found (red), the drawn ones (green) and the
// regions (blue), is written under the build tree for a person to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "platform/files.h"
#include "recog/KanjiFP/tests/fieldreq.h"
#include "testkit/freefield.h"

namespace loosehand::test {
namespace {

struct Verdict {
  bool ok = true;
  std::string why;
};

// The labels under a glyph's ink.
std::set<uint16_t> labels_of(const Field& f, const testkit::FreeField& g, const testkit::FreeGlyph& glyph) {
  std::set<uint16_t> out;
  const int w = g.image.width();
  for (int y = 0; y < glyph.mask.height(); ++y)
    for (int x = 0; x < glyph.mask.width(); ++x) {
      const int px = glyph.box.x + x, py = glyph.box.y + y;
      if (!glyph.mask.get(x, y) || !g.image.in(px, py)) continue;
      if (uint16_t l = f.label_image()[static_cast<size_t>(py) * w + px]) out.insert(l);
    }
  return out;
}

Verdict judge(const Field& f, const testkit::FreeField& g) {
  std::ostringstream why;
  const std::vector<LineView> found = f.lines();
  if (found.size() != g.lines.size()) {
    why << found.size() << " lines found, " << g.lines.size() << " drawn";
    return {false, why.str()};
  }
  for (size_t i = 0; i < found.size(); ++i) {
    std::set<uint16_t> want;
    for (int gi : g.lines[i].glyphs) {
      const std::set<uint16_t> l = labels_of(f, g, g.glyphs[static_cast<size_t>(gi)]);
      want.insert(l.begin(), l.end());
    }
    const std::set<uint16_t> got(found[i].labels.begin(), found[i].labels.end());
    if (got != want) {
      why << "line " << i + 1 << ": " << got.size() << " pieces, " << want.size() << " glyph labels";
      return {false, why.str()};
    }
    if (found[i].region != g.lines[i].area) {
      why << "line " << i + 1 << ": region " << found[i].region << ", drawn in " << g.lines[i].area;
      return {false, why.str()};
    }
  }
  const std::vector<uint16_t> positions = f.positions();
  for (size_t i = 0; i < g.groups.size(); ++i) {
    // A group that follows no line has 0, or line count + 2 after the first.
    const int follows = g.groups[i].follows;
    const int want = follows != 0 ? follows : i == 0 ? 0 : static_cast<int>(found.size()) + 2;
    if (i >= positions.size() || positions[i] != want) {
      why << "group " << i + 1 << ": position " << (i < positions.size() ? positions[i] : -1) << ", wanted " << want;
      return {false, why.str()};
    }
  }
  return {};
}

void write_png(const Field& f, const testkit::FreeField& g, const std::string& name) {
  const std::string dir = LOOSEHAND_PNG_DIR;
  std::filesystem::create_directories(dir);
  testkit::RgbImage img(g.image.width(), g.image.height());
  for (int y = 0; y < g.image.height(); ++y)
    for (int x = 0; x < g.image.width(); ++x)
      if (g.image.get(x, y)) img.set(x, y, 0, 0, 0);
  auto frame = [&](int x0, int y0, int x1, int y1, uint8_t r, uint8_t gr, uint8_t b) {
    img.line(x0, y0, x1, y0, 0, r, gr, b);
    img.line(x1, y0, x1, y1, 0, r, gr, b);
    img.line(x1, y1, x0, y1, 0, r, gr, b);
    img.line(x0, y1, x0, y0, 0, r, gr, b);
  };
  for (const testkit::FreeLine& l : g.lines) {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    for (int gi : l.glyphs) {
      const testkit::InkBox& b = g.glyphs[static_cast<size_t>(gi)].box;
      x0 = std::min(x0, b.x);
      y0 = std::min(y0, b.y);
      x1 = std::max(x1, b.x + b.width - 1);
      y1 = std::max(y1, b.y + b.height - 1);
    }
    frame(x0 - 3, y0 - 3, x1 + 3, y1 + 3, 0, 200, 0);
  }
  for (const LineView& l : f.lines()) frame(l.x0 - 1, l.y0 - 1, l.x1 + 1, l.y1 + 1, 230, 0, 0);
  for (const testkit::FreeRegion& r : g.regions) {
    const testkit::FreeQuad& q = r.quad;
    const uint8_t blue = r.kind == 0x8000 ? 255 : 120;
    img.line(q.tl_x, q.tl_y, q.tr_x, q.tr_y, 0, 0, 0, blue);
    img.line(q.bl_x, q.bl_y, q.br_x, q.br_y, 0, 0, 0, blue);
    img.line(q.tl_x, q.tl_y, q.bl_x, q.bl_y, 0, 0, 0, blue);
    img.line(q.tr_x, q.tr_y, q.br_x, q.br_y, 0, 0, 0, blue);
  }
  img.write_png(dir + "/" + name + ".png");
}

// Every field's PNG when LOOSEHAND_ALL_PNG=1 (failing fields always).
bool every_png() {
  const char* v = std::getenv("LOOSEHAND_ALL_PNG");
  return v != nullptr && std::string(v) == "1";
}

Verdict run_field(const testkit::FreePlan& plan, const std::string& name, bool always_png = false) {
  const testkit::FreeField g = testkit::draw_free_field(plan);
  Field f;
  f.param = committed_param();
  f.take(g);
  const int r = f.extract();
  Verdict v = r == 1 ? judge(f, g) : Verdict{false, "extraction gave " + std::to_string(r)};
  if (!v.ok || always_png) write_png(f, g, name);
  return v;
}

TEST(GeneratedFields, AtLeast98PercentOf200ComeOutAsDrawn) {
  const int dpis[3] = {200, 240, 300};
  int good = 0;
  std::vector<std::string> failures;
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    testkit::FreePlan p;
    p.seed = seed;
    p.dpi = dpis[seed % 3];
    const std::string name = "field-" + std::to_string(seed);
    const Verdict v = run_field(p, name, every_png());
    if (v.ok) ++good;
    else failures.push_back(name + ": " + v.why);
  }
  for (const std::string& f : failures) std::printf("  %s\n", f.c_str());
  EXPECT_GE(good, 196) << failures.size() << " of 200 fields failed (PNGs in " << LOOSEHAND_PNG_DIR << ")";
}

// The fonts the line parameters were chosen on: they must hold there too.
TEST(GeneratedFields, TheTrainingFontsComeOutAsDrawn) {
  for (testkit::Font font : {testkit::Font::Seto, testkit::Font::KleeOne}) {
    int good = 0;
    for (uint32_t seed = 1; seed <= 50; ++seed) {
      testkit::FreePlan p;
      p.font = font;
      p.seed = 5000 + seed;
      p.dpi = seed % 3 == 0 ? 300 : seed % 3 == 1 ? 200 : 240;
      const std::string name = std::string(font == testkit::Font::Seto ? "seto-" : "klee-") + std::to_string(seed);
      const Verdict v = run_field(p, name);
      if (v.ok) ++good;
      else std::printf("  %s: %s\n", name.c_str(), v.why.c_str());
    }
    EXPECT_GE(good, 49);
  }
}

TEST(GeneratedFields, TheLayoutsOfTheRebuildingComeOutExactly) {
  struct Case {
    testkit::FreeLayout layout;
    const char* name;
  };
  for (const Case& c : {Case{testkit::FreeLayout::GroupInside, "group-inside"},
                        Case{testkit::FreeLayout::TwoAreas, "two-areas"},
                        Case{testkit::FreeLayout::GroupBelow, "group-below"},
                        Case{testkit::FreeLayout::GroupAtEnd, "group-at-end"}}) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
      testkit::FreePlan p;
      p.layout = c.layout;
      p.seed = 1000 + seed;
      p.dpi = seed % 2 == 0 ? 300 : 200;
      const std::string name = std::string(c.name) + "-" + std::to_string(seed);
      const Verdict v = run_field(p, name, seed == 1);
      EXPECT_TRUE(v.ok) << name << ": " << v.why;
    }
  }
}

}  // namespace
}  // namespace loosehand::test
