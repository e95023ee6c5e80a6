// Generated free-pitch fields read through the whole control with the
// template classifier and the scripted restricted recogniser: the decided
// text against the drawn one, field by field, for each kind of field. A
// PNG of each field read wrong is written with its decisions for a person
// to look at, and the misses are counted by their cause.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/module.h"
#include "recog/KanjiFP/tests/drawnline.h"
#include "recog/KanjiFP/tests/freereq.h"
#include "recog/KanjiFP/tests/installedset.h"
#include "recog/KanjiFP/tests/templatecls.h"
#include "testkit/freefield.h"
#include "testkit/sandbox.h"

namespace loosehand::test {
namespace {

// Why a field was not read as drawn, judged from the decided records'
// boxes against the drawn glyphs; a field counts under the first cause it
// shows.
enum Cause {
  kAnswer,     // the control answered other than 0
  kUnread,     // a drawn glyph under no decided record: a line cut short
               // (segmentation keeps a line's first 20 primitives and leaves
               // the lines after it) or ink dropped
  kSplit,      // one drawn glyph under two records
  kHyphen,     // a hyphen and its neighbour under one record
  kMerged,     // another pair of drawn glyphs under one record
  kCharacter,  // one record per glyph, some read as another
  kCauses
};
const char* const kCauseNames[kCauses] = {"answer", "unread", "split", "hyphen", "merged", "character"};

// A decided record's box on the page.
struct Box {
  int x, y, w, h;
};

Cause cause_of(const testkit::FreeField& g, const std::vector<Box>& decided, int answer) {
  if (answer != 0) return kAnswer;
  const auto holds = [](const Box& d, int x, int y) { return x >= d.x && x < d.x + d.w && y >= d.y && y < d.y + d.h; };
  const auto centre_in = [&](const testkit::InkBox& b, const Box& d) {
    return holds(Box{b.x, b.y, b.width, b.height}, d.x + d.w / 2, d.y + d.h / 2);
  };
  const uint16_t hyphen = testkit::internal_code(U'－');
  bool split = false, hyphen_joined = false, merged = false;
  for (const testkit::FreeGlyph& glyph : g.glyphs) {
    const testkit::InkBox& b = glyph.box;
    int under = 0, centres = 0;
    for (const Box& d : decided) {
      under += d.x < b.x + b.width && b.x < d.x + d.w && d.y < b.y + b.height && b.y < d.y + d.h;
      centres += centre_in(b, d);
    }
    if (under == 0) return kUnread;
    split = split || centres > 1;
  }
  for (const Box& d : decided) {
    int glyphs = 0;
    bool with_hyphen = false;
    for (const testkit::FreeGlyph& glyph : g.glyphs) {
      const testkit::InkBox& b = glyph.box;
      if (!holds(d, b.x + b.width / 2, b.y + b.height / 2)) continue;
      ++glyphs;
      with_hyphen = with_hyphen || glyph.code == hyphen;
    }
    hyphen_joined = hyphen_joined || (glyphs > 1 && with_hyphen);
    merged = merged || glyphs > 1;
  }
  return split ? kSplit : hyphen_joined ? kHyphen : merged ? kMerged : kCharacter;
}

struct Tally {
  int fields = 0, right_fields = 0, glyphs = 0, right_glyphs = 0;
  int causes[kCauses] = {};
};

// One request over a generated field: a line per writing area, as many
// records as glyphs were written there, all of `category`. The field counts
// as read when the control answers 0 and every record holds its drawn
// character.
void read_field(const testkit::FreeField& g, uint32_t category, const std::string& name,
                const std::function<void(FreeRequest&)>& setup, Tally& t) {
  FreeRequest r(g.image.width(), g.image.height(), g.dpi);
  r.page(g.image);
  TemplateClassifier c(g);
  r.classifier(c.table(), c.context());
  if (setup) setup(r);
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
  if (all) return;
  // What each record was decided as, where: the boxes the control gave
  // the records it decided.
  std::vector<Box> boxes;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] != 0) {
      const HKANJI_CHAR& rec = r.record(i);
      boxes.push_back(Box{rec.box[0], rec.box[1], rec.box[2], rec.box[3]});
    }
  const Cause cause = cause_of(g, boxes, v);
  ++t.causes[cause];
  const std::string dir = std::string(LOOSEHAND_PNG_DIR) + "/control";
  std::filesystem::create_directories(dir);
  testkit::Bitmap shown = g.image;
  // Each decided record's box drawn round its character.
  for (const Box& d : boxes) {
    for (int x = d.x - 2; x <= d.x + d.w + 1; ++x)
      for (const int y : {d.y - 2, d.y + d.h + 1})
        if (shown.in(x, y)) shown.set(x, y);
    for (int y = d.y - 2; y <= d.y + d.h + 1; ++y)
      for (const int x : {d.x - 2, d.x + d.w + 1})
        if (shown.in(x, y)) shown.set(x, y);
  }
  shown.write_png(dir + "/" + name + "_" + kCauseNames[cause] + ".png");
}

void report(const char* what, const Tally& t) {
  std::printf("%s: %d of %d fields read as drawn (%.1f %%), %d of %d characters; misses by cause:", what,
              t.right_fields, t.fields, 100.0 * t.right_fields / t.fields, t.right_glyphs, t.glyphs);
  for (int c = 0; c < kCauses; ++c) std::printf(" %s %d", kCauseNames[c], t.causes[c]);
  std::printf("\n");
  ::testing::Test::RecordProperty(std::string(what) + "_fields_read", t.right_fields);
  ::testing::Test::RecordProperty(std::string(what) + "_fields", t.fields);
}

constexpr uint32_t kFields = 100;

// A kind of field: its category mask, and whether it is an address (else
// a plain line).
struct Kind {
  const char* what;
  uint32_t category;
  bool address;
};
const Kind kKinds[] = {{"plain", 0, false}, {"given_name", 0x100, false}, {"address", 0x800, true}};

// Generated fields read through the control: plain lines read as plain
// fields and as given names (the name road, whose alternatives the
// scripted recogniser scores), and addresses of the built word list's
// places as the address generator writes them on one to three lines with a
// block number and a building, room or care-of part, read through the
// address road with the word list and the analyser stand-in.
class ControlOnGeneratedFields : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(set_.open(sb_.make_dir("dict")), "");
    list_ = word_list_bytes(*set_.get());
    places_ = word_list_places(list_);
    ends_ = testkit::address_ends(places_);
    ASSERT_GE(ends_.size(), kFields);
    analyser_ = plat::load_library("TITLEREAD.DLL");
    ASSERT_NE(analyser_, nullptr);
  }
  void TearDown() override {
    if (analyser_ != nullptr) plat::free_library(analyser_);
  }

  // Reads 100 fields of fixed seeds of a kind in `font`, and prints the
  // figures under `label`.
  Tally read(const Kind& k, testkit::Font font, const std::string& label) {
    const auto field = [&](uint32_t n) {
      if (k.address) {
        testkit::AddressPlan a;
        a.places = &places_;
        a.end = ends_[n * (ends_.size() / kFields)];
        a.lines = 1 + static_cast<int>(n % 3);
        a.seed = 5300 + n;
        a.font = font;
        return testkit::draw_address_field(a);
      }
      testkit::FreePlan plan;
      plan.seed = 9101 + n;
      plan.layout = testkit::FreeLayout::Plain;
      plan.faults = false;
      plan.dots = false;
      plan.font = font;
      return testkit::draw_free_field(plan);
    };
    const auto address_request = [&](FreeRequest& r) {
      r.word_list = list_;
      r.titleread = analyser_;
      // T in the template classifier's scale: a first distance below
      // 0.01 × T (a glyph matching its own template) counts as 0.99 × T,
      // so T must be about a good match's distance (ten differing bits),
      // not the plain classifier's 10.
      r.t = 1.0f;
    };
    Tally t;
    for (uint32_t n = 0; n < kFields; ++n)
      read_field(field(n), k.category, label + "_" + std::to_string(n),
                 k.address ? std::function<void(FreeRequest&)>(address_request) : nullptr, t);
    report(label.c_str(), t);
    return t;
  }

 private:
  testkit::Sandbox sb_;
  InstalledSet set_;
  std::vector<uint8_t> list_;
  std::vector<testkit::AddressPlace> places_;
  std::vector<size_t> ends_;
  plat::Module analyser_ = nullptr;
};

// Each kind on 100 fields of fixed seeds in fonts-kiloji, the held-out
// font. The floors are the figures reached; the misses are counted by
// cause. Every address is read as drawn: its block number's dash stands
// alone and its digits stay apart. The plain lines' misses are lines cut
// short at the primitive limit.
TEST_F(ControlOnGeneratedFields, FieldsAreReadAsDrawn) {
  struct Floor {
    int fields, characters_percent;
  };
  const Floor floors[] = {{62, 79}, {62, 79}, {100, 100}};
  for (size_t i = 0; i < std::size(kKinds); ++i) {
    const Tally t = read(kKinds[i], testkit::Font::Kiloji, kKinds[i].what);
    EXPECT_GE(t.right_fields, floors[i].fields) << kKinds[i].what;
    EXPECT_GE(t.right_glyphs * 100, t.glyphs * floors[i].characters_percent) << kKinds[i].what;
  }
}

// The segmentation sets' values are chosen on the training fonts
// (fonts-seto and fonts-klee), never on the held-out one: run with
// LOOSEHAND_SEG_TUNE=1 (and LOOSEHAND_SEG_PARAMS naming a parameter text
// to try) to see each kind's figures and misses there.
TEST_F(ControlOnGeneratedFields, TrainingFontFigures) {
  const char* tune = std::getenv("LOOSEHAND_SEG_TUNE");
  if (tune == nullptr || std::string(tune) != "1") GTEST_SKIP() << "tuning figures only on request";
  const struct {
    testkit::Font font;
    const char* name;
  } fonts[] = {{testkit::Font::Seto, "seto"}, {testkit::Font::KleeOne, "klee"}};
  const char* only = std::getenv("LOOSEHAND_TUNE_KIND");
  for (const auto& f : fonts)
    for (const Kind& k : kKinds)
      if (only == nullptr || std::string(only) == k.what) read(k, f.font, std::string(f.name) + "_" + k.what);
}

}  // namespace
}  // namespace loosehand::test
