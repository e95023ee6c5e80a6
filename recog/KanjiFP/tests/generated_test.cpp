// Generated free-pitch fields read through the whole control with the
// template classifier and the scripted restricted recogniser: the decided
// text against the drawn one, field by field. A PNG of each field read
// wrong is written with its decisions for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "recog/KanjiFP/tests/freereq.h"
#include "recog/KanjiFP/tests/templatecls.h"
#include "testkit/freefield.h"

namespace loosehand::test {
namespace {

struct Tally {
  int fields = 0, right_fields = 0, glyphs = 0, right_glyphs = 0;
};

// One request over a generated field: a line per writing area, as many
// records as glyphs were written there, all of `category`.
void read_field(const testkit::FreeField& g, uint32_t category, uint32_t seed, Tally& t) {
  FreeRequest r(g.image.width(), g.image.height(), g.dpi);
  r.page(g.image);
  TemplateClassifier c(g);
  r.classifier(c.table(), c.context());
  std::vector<uint16_t> truth;
  for (size_t a = 0; a < g.regions.size(); ++a) {
    const testkit::FreeRegion& region = g.regions[a];
    if (region.kind != 1 && region.kind != 2) continue;
    uint32_t n = 0;
    for (const testkit::FreeLine& l : g.lines)
      if (l.area == static_cast<int>(a) + 1)
        for (int gi : l.glyphs) truth.push_back(g.glyphs[static_cast<size_t>(gi)].code), ++n;
    const testkit::FreeQuad& q = region.quad;
    r.line(std::min(q.tl_x, q.bl_x), std::min(q.tl_y, q.tr_y), std::max(q.tr_x, q.br_x), std::max(q.bl_y, q.br_y),
           n, category);
  }
  for (const testkit::FreeRegion& region : g.regions)
    if (region.kind == 0xFFFF) r.exclude(region.quad.tl_x, region.quad.tl_y, region.quad.br_x, region.quad.br_y);
  r.kind = category;
  const int v = r.run();
  const std::vector<uint16_t> text = r.text();
  int right = 0;
  for (size_t i = 0; i < truth.size() && i < text.size(); ++i) right += truth[i] == text[i];
  ++t.fields;
  t.glyphs += static_cast<int>(truth.size());
  t.right_glyphs += right;
  const bool all = v == 0 && right == static_cast<int>(truth.size());
  t.right_fields += all;
  if (!all) {
    const std::string dir = std::string(LOOSEHAND_PNG_DIR) + "/control";
    std::filesystem::create_directories(dir);
    testkit::Bitmap shown = g.image;
    for (const FreeRequest::Decision& d : r.decisions())
      for (int x = d.x; x < d.x + d.w && x < shown.width(); ++x) {
        if (d.y < shown.height()) shown.set(x, d.y);
      }
    shown.write_png(dir + "/seed" + std::to_string(seed) + "_kind" + std::to_string(category) + ".png");
  }
}

// The same fields read as plain fields and as given names (the name road,
// whose alternatives the scripted recogniser scores).
TEST(ControlOnGeneratedFields, FieldsAreReadAsDrawn) {
  struct Case {
    const char* what;
    uint32_t category;
  } cases[] = {{"plain", 0}, {"given name", 0x100}};
  for (const Case& c : cases) {
    Tally t;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
      testkit::FreePlan plan;
      plan.seed = 9100 + seed;
      plan.layout = testkit::FreeLayout::Plain;
      plan.faults = false;
      plan.dots = false;
      read_field(testkit::draw_free_field(plan), c.category, plan.seed, t);
    }
    std::printf("%s: %d of %d fields read as drawn, %d of %d characters\n", c.what, t.right_fields, t.fields,
                t.right_glyphs, t.glyphs);
    EXPECT_GE(t.right_glyphs * 10, t.glyphs * 7) << c.what;
    // A field is read when it answers 0: a losing alternative cut into more
    // characters than the line has records does not make it fail.
    EXPECT_GE(t.right_fields * 2, t.fields) << c.what;
  }
}

}  // namespace
}  // namespace loosehand::test
