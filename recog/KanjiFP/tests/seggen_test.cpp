// Segmentation of generated free-pitch lines (fonts-kiloji, fixed seeds,
// 200/240/300 dpi, touching neighbours planted) with a template classifier:
// its features are the normalised character reduced to 32 × 32 bits, and
// it ranks the field's own drawn glyphs by Hamming distance, so the cut is
// judged apart from the dictionaries' quality; the built set is measured
// apart. A PNG of each failing line (drawn glyphs green, the best path's
// characters red; "built-" in front for the built set) is written under the
// build tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/diclist.h"
#include "platform/bitimage.h"
#include "platform/text.h"
#include "recog/KanjiFP/seg/seg.h"
#include "recog/KanjiFP/tests/drawnline.h"
#include "recog/KanjiFP/tests/fieldreq.h"
#include "recog/KanjiFP/tests/installedset.h"
#include "recog/KanjiFP/tests/seglines.h"
#include "recog/KanjiFP/tests/templatecls.h"
#include "testkit/freefield.h"
#include "testkit/sandbox.h"

namespace loosehand::test {
namespace {

struct Box {
  int x0, y0, x1, y1;
};
double iou(const Box& a, const Box& b) {
  const int w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0) + 1, h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0) + 1;
  if (w <= 0 || h <= 0) return 0;
  const double i = double(w) * h;
  const double u = double(a.x1 - a.x0 + 1) * (a.y1 - a.y0 + 1) + double(b.x1 - b.x0 + 1) * (b.y1 - b.y0 + 1) - i;
  return i / u;
}

struct Tally {
  int glyphs = 0, matched = 0;
  int pairs = 0, pairs_cut = 0;
  int lines = 0, lines_drawn_among_three = 0;
  int empty = 0;  // lines left with an empty list
  // Why the best path missed a glyph: no character over it (an empty list,
  // or primitives cut to the limit), joined with another glyph, split into
  // several characters, or one character with ink too much or too little.
  int unread = 0, joined = 0, split = 0, loose = 0;
  // Lines whose best path stops short of their last glyph (a line keeps
  // its first 20 primitives), and the glyphs wholly past the path's end.
  int capped = 0, past_cap = 0;
};

int overlap(const Box& a, const Box& b) {
  const int w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0) + 1, h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0) + 1;
  return w > 0 && h > 0 ? w * h : 0;
}
int area(const Box& a) { return (a.x1 - a.x0 + 1) * (a.y1 - a.y0 + 1); }

// Files each glyph that the path missed under its failure kind.
void classify(const std::vector<Box>& glyphs, const std::vector<Box>& chars, const std::vector<int>& m, Tally& t) {
  for (size_t g = 0; g < glyphs.size(); ++g) {
    if (m[g] >= 0) continue;
    int over = 0, host = -1;
    for (size_t c = 0; c < chars.size(); ++c)
      if (overlap(glyphs[g], chars[c]) * 5 > area(glyphs[g])) ++over, host = static_cast<int>(c);
    bool shared = false;
    for (size_t o = 0; o < glyphs.size() && host >= 0; ++o)
      shared = shared || (o != g && overlap(glyphs[o], chars[static_cast<size_t>(host)]) * 2 > area(glyphs[o]));
    if (over == 0) ++t.unread;
    else if (over > 1) ++t.split;
    else if (shared) ++t.joined;
    else ++t.loose;
  }
}

// The characters of a path as boxes.
std::vector<Box> characters(const SEG_NBEST& cut, const HKANJI_STR& line) {
  std::vector<Box> out;
  for (int16_t** c = cut.characters; *c != nullptr; ++c) {
    Box b{1 << 30, 1 << 30, -1, -1};
    for (int16_t* n = *c; *n != 0; ++n) {
      const HKANJI_PIECE& p = line.pieces[*n - 1];
      b.x0 = std::min<int>(b.x0, p.x0), b.y0 = std::min<int>(b.y0, p.y0);
      b.x1 = std::max<int>(b.x1, p.x1), b.y1 = std::max<int>(b.y1, p.y1);
    }
    out.push_back(b);
  }
  return out;
}

// For each glyph the character it matches (IoU ≥ 0.8), or -1.
std::vector<int> match(const std::vector<Box>& glyphs, const std::vector<Box>& chars) {
  std::vector<int> out;
  for (const Box& g : glyphs) {
    int best = -1;
    double bi = 0.8;
    for (size_t c = 0; c < chars.size(); ++c)
      if (const double v = iou(g, chars[c]); v >= bi) bi = v, best = static_cast<int>(c);
    out.push_back(best);
  }
  return out;
}

// The failing line alone, cropped to its glyphs and characters and drawn
// twice the size, so that a person sees the cut.
void write_png(const testkit::FreeField& g, const std::vector<Box>& glyphs, const std::vector<Box>& chars,
               const std::string& name) {
  const std::string dir = std::string(LOOSEHAND_PNG_DIR) + "/segmentation";
  std::filesystem::create_directories(dir);
  Box crop{1 << 30, 1 << 30, -1, -1};
  for (const std::vector<Box>* list : {&glyphs, &chars})
    for (const Box& b : *list)
      crop = Box{std::min(crop.x0, b.x0), std::min(crop.y0, b.y0), std::max(crop.x1, b.x1), std::max(crop.y1, b.y1)};
  constexpr int kMargin = 6, kScale = 2;
  crop = Box{crop.x0 - kMargin, crop.y0 - kMargin, crop.x1 + kMargin, crop.y1 + kMargin};
  testkit::RgbImage img((crop.x1 - crop.x0 + 1) * kScale, (crop.y1 - crop.y0 + 1) * kScale);
  const auto at = [&](int v, int origin) { return (v - origin) * kScale; };
  for (int y = crop.y0; y <= crop.y1; ++y)
    for (int x = crop.x0; x <= crop.x1; ++x)
      if (g.image.in(x, y) && g.image.get(x, y))
        for (int d = 0; d < kScale * kScale; ++d) img.set(at(x, crop.x0) + d % kScale, at(y, crop.y0) + d / kScale, 0, 0, 0);
  const auto frame = [&](const Box& b, int grow, uint8_t r, uint8_t gr, uint8_t bl) {
    const int x0 = at(b.x0, crop.x0) - grow, y0 = at(b.y0, crop.y0) - grow;
    const int x1 = at(b.x1, crop.x0) + kScale - 1 + grow, y1 = at(b.y1, crop.y0) + kScale - 1 + grow;
    img.line(x0, y0, x1, y0, 0, r, gr, bl);
    img.line(x1, y0, x1, y1, 0, r, gr, bl);
    img.line(x1, y1, x0, y1, 0, r, gr, bl);
    img.line(x0, y1, x0, y0, 0, r, gr, bl);
  };
  for (const Box& b : glyphs) frame(b, 3, 0, 190, 0);
  for (const Box& b : chars) frame(b, 1, 230, 0, 0);
  img.write_png(dir + "/" + name + ".png");
}

// A built set to read with instead of the template classifier: its
// context, segmentation sets and handwritten-kanji dictionary, and the
// characters the lines are written in.
struct Built {
  DIC_LIST* context;
  const uint8_t* entry;
  const uint8_t* body;
  std::u32string pool;
};

// Segments every line of generated fields until `wanted` lines were read.
Tally run_lines(int wanted, int best, testkit::Font font = testkit::Font::Kiloji, const Built* built = nullptr) {
  SEG_PARAM sets[kSegParamSets];
  EXPECT_TRUE(measured_seg_params(sets));
  std::vector<uint8_t> entry(kSegParamSets * kSegParamSize);
  for (int i = 0; i < kSegParamSets; ++i) seg_param_write(&sets[i], entry.data() + static_cast<size_t>(i) * kSegParamSize);
  Tally t;
  const int dpis[3] = {200, 240, 300};
  int pngs = 0;
  for (uint32_t seed = 1; t.lines < wanted && seed < 2000; ++seed) {
    testkit::FreePlan plan;
    plan.seed = 7000 + seed;
    plan.dpi = dpis[seed % 3];
    plan.layout = testkit::FreeLayout::Plain;
    plan.font = font;
    // The small-unit rules join ink under a fifth of the line height to a
    // neighbour, so a lone middle dot never stands as a character of its
    // own and takes its neighbour with it; the measure is of characters.
    plan.dots = false;
    if (built != nullptr) plan.pool = built->pool;
    const testkit::FreeField g = testkit::draw_free_field(plan);
    Field f;
    f.param = committed_param();
    f.take(g);
    if (f.extract() != 1 || f.lines().size() != g.lines.size()) continue;
    std::optional<TemplateClassifier> classifier;
    if (built == nullptr) classifier.emplace(g);
    DIC_LIST& context = built != nullptr ? *built->context : classifier->context();
    const uint8_t* sets_entry = built != nullptr ? built->entry : entry.data();
    const uint8_t* body = built != nullptr ? built->body : nullptr;
    HKANJI_STRHEAD* head = &f.result()->head;
    std::vector<uint8_t> trace(256);
    HKANJI_RING ring;
    freeknj_log_init(trace.data(), 256, &ring);
    for (int l = 0; l < head->line_count && t.lines < wanted; ++l) {
      const testkit::FreeLine& truth = g.lines[static_cast<size_t>(l)];
      if (truth.glyphs.size() < 2 || truth.glyphs.size() > 20) continue;
      // Each line is a stretch of its own: the measure is per line, and a
      // long line cut to the primitive limit would otherwise empty the
      // lines after it, which says nothing of how those lines are cut.
      const uint16_t line = static_cast<uint16_t>(l + 1);
      const HKANJI_SEGPARAM sp{static_cast<uint16_t>(best), 1, line, 0, line, 0x7FFF};
      HKANJI_STAGE stage{head, &sp, sets_entry, body, &context, &ring};
      SEG_NBEST** result = Seg_multi_segment(&stage);
      EXPECT_NE(result, nullptr);
      if (result == nullptr) continue;
      ++t.lines;
      std::vector<Box> glyphs;
      for (int gi : truth.glyphs) {
        const testkit::InkBox& b = g.glyphs[static_cast<size_t>(gi)].box;
        glyphs.push_back(Box{b.x, b.y, b.x + b.width - 1, b.y + b.height - 1});
      }
      const SEG_NBEST* list = result[0];
      t.empty += list[0].characters == nullptr;
      if (list[0].characters == nullptr) t.unread += static_cast<int>(glyphs.size());
      std::vector<Box> first;
      bool drawn = false;
      // A line left with an empty list matches none of its glyphs.
      t.glyphs += static_cast<int>(glyphs.size());
      for (size_t i = 0; i + 1 < glyphs.size(); ++i) t.pairs += glyphs[i].x1 >= glyphs[i + 1].x0;
      for (int k = 0; list[k].characters != nullptr; ++k) {
        const std::vector<Box> chars = characters(list[k], head->lines[l]);
        const std::vector<int> m = match(glyphs, chars);
        if (k == 0) {
          first = chars;
          for (int v : m) t.matched += v >= 0;
          classify(glyphs, chars, m, t);
          int right = -1;
          for (const Box& b : chars) right = std::max(right, b.x1);
          int past = 0;
          for (const Box& b : glyphs) past += b.x0 > right;
          t.capped += past > 0;
          t.past_cap += past;
          for (size_t i = 0; i + 1 < glyphs.size(); ++i)
            if (glyphs[i].x1 >= glyphs[i + 1].x0 && m[i] >= 0 && m[i + 1] >= 0 && m[i] != m[i + 1]) ++t.pairs_cut;
        }
        bool all = chars.size() == glyphs.size();
        for (size_t i = 0; i < m.size() && all; ++i) all = m[i] == static_cast<int>(i);
        drawn = drawn || all;
      }
      t.lines_drawn_among_three += drawn;
      if (!drawn && pngs < 40) {
        ++pngs;
        const std::string name = std::string(built != nullptr ? "built-line-" : "line-") + std::to_string(seed);
        write_png(g, glyphs, first, name + "-" + std::to_string(l + 1));
      }
      Seg_free_result(result, nullptr);
    }
  }
  return t;
}

TEST(GeneratedLines, GlyphsComeOutAsCharactersWithTheTemplateClassifier) {
  const Tally one = run_lines(200, 1);
  ASSERT_EQ(one.lines, 200);
  const double glyphs = 100.0 * one.matched / one.glyphs;
  const double pairs = one.pairs > 0 ? 100.0 * one.pairs_cut / one.pairs : 100.0;
  const Tally three = run_lines(200, 3);
  const double lines = 100.0 * three.lines_drawn_among_three / three.lines;
  std::printf("  glyphs matched %.1f %% of %d; touching pairs cut %.1f %% of %d; drawn cut among three %.1f %% of %d lines\n",
              glyphs, one.glyphs, pairs, one.pairs, lines, three.lines);
  std::printf("  glyphs missed: %d unread (%d lines empty), %d joined, %d split, %d loose\n", one.unread, one.empty,
              one.joined, one.split, one.loose);
  std::printf("  %d lines stop at the primitive limit, %d glyphs past it\n", one.capped, one.past_cap);
  // Floors of what the committed sets reach now (the aims are 95 %, 90 %
  // and 98 %): 87.1 %, 67.1 % and 57.0 %.
  // - A line keeps its first 20 primitives, and a kanji whose radicals do
  //   not overlap is several primitives: 42 lines (of 15 to 20 characters)
  //   stop there, and the 132 glyphs past it can never be matched. They
  //   alone hold the glyph figure to at most 93.8 % and the three-cut
  //   figure to at most 79 %; the lines that fit reach 93.5 % of their
  //   glyphs.
  // - Touching characters are cut at one valley per expected boundary, the
  //   lowest of the smoothed profile within half a unit around it: a gap
  //   between a character's own radicals often wins. A unit less than one
  //   and a half estimated widths wide counts one character and is not
  //   divided; a dash touching a character is not cut off, since no
  //   column beside the cut rises to twice its depth.
  EXPECT_GE(glyphs, 86.5);
  EXPECT_GE(pairs, 66.5);
  EXPECT_GE(lines, 56.5);
}

// The same measure with the built set: its segmentation sets, and every
// candidate recognised with its handwritten-kanji dictionary, class table
// and header. The lines are written in the characters of the default class
// set that the plain reading's category mask admits.
TEST(GeneratedLines, GlyphsComeOutAsCharactersWithTheBuiltDictionaries) {
  set_seg_classifier(nullptr);
  testkit::Sandbox sb;
  InstalledSet context;
  ASSERT_EQ(context.open(sb.make_dir("dict")), "");
  ASSERT_NE(context->k1, nullptr);
  ASSERT_NE(context->k2, nullptr);
  Built built{context.get(), freeknj_dic_find(context->f4, glyphcore::kF4KeySegmentation),
              freeknj_dic_body(context->k1), {}};
  ASSERT_NE(built.entry, nullptr);
  const auto* rows = reinterpret_cast<const CMP_CODETBL*>(context->k2);
  // The characters of the default set, those that the plain reading's mask
  // admits when the class table marks any; otherwise all of them, and then
  // the comparison answers no candidate and the cut rests on shape alone.
  std::u32string admitted, all;
  for (uint32_t i = 0; i < context->k2_count; ++i) {
    const CMP_CODETBL& r = rows[i];
    if ((r.category & 0x8000u) == 0 || (r.flags & (glyphcore::kRowExcluded | glyphcore::kRowNeverCandidate)) != 0)
      continue;
    std::u16string wide;
    const std::string sjis{static_cast<char>(r.sjis >> 8), static_cast<char>(r.sjis & 0xFF)};
    if (!plat::sjis_to_utf16(sjis, wide) || wide.size() != 1 || testkit::internal_code(wide[0]) != r.jis) continue;
    all += wide[0];
    if ((r.category & seg_category_mask(1)) != 0) admitted += wide[0];
  }
  built.pool = admitted.empty() ? all : admitted;
  std::printf("  the plain reading's mask admits %zu of the default set's %zu characters\n", admitted.size(), all.size());
  ASSERT_GE(built.pool.size(), 50u);
  const Tally t = run_lines(200, 1, testkit::Font::Kiloji, &built);
  ASSERT_EQ(t.lines, 200);
  const double glyphs = 100.0 * t.matched / t.glyphs;
  std::printf("  built set over %zu characters: glyphs matched %.1f %% of %d; touching pairs cut %.1f %% of %d\n",
              built.pool.size(), glyphs, t.glyphs, t.pairs > 0 ? 100.0 * t.pairs_cut / t.pairs : 100.0, t.pairs);
  std::printf("  glyphs missed: %d unread, %d joined, %d split, %d loose\n", t.unread, t.joined, t.split, t.loose);
  // The aim is 80 %. With the class table's name and address bits the plain
  // mask admits most of the set, and the line reaches 83.6 %; unread glyphs
  // (past the primitive limit) and splits remain the largest losses.
  EXPECT_GE(glyphs, 80.0);
}

}  // namespace
}  // namespace loosehand::test

namespace loosehand::test {
namespace {

// The parameters are chosen on the training fonts; run with
// LOOSEHAND_SEG_TUNE=1 (and LOOSEHAND_SEG_PARAMS naming a text) to see them.
TEST(GeneratedLines, TrainingFontFigures) {
  const char* tune = std::getenv("LOOSEHAND_SEG_TUNE");
  if (tune == nullptr || std::string(tune) != "1") GTEST_SKIP() << "tuning figures only on request";
  for (testkit::Font font : {testkit::Font::Seto, testkit::Font::KleeOne}) {
    const Tally t = run_lines(100, 1, font);
    std::printf("  font %d: glyphs %.1f %% of %d; pairs cut %.1f %% of %d; %d lines empty\n", static_cast<int>(font),
                100.0 * t.matched / t.glyphs, t.glyphs, t.pairs > 0 ? 100.0 * t.pairs_cut / t.pairs : 100.0, t.pairs, t.empty);
  }
}

}  // namespace
}  // namespace loosehand::test

namespace loosehand::test {
namespace {

// An address written by hand and ending in a block number: read after a key
// character (kind 3) the stretch stops at the block number's dash, so the
// best cut covers exactly the glyphs before it; a plain reading (kind 1)
// goes on to the end of the line. Each glyph is one piece here, so the
// figure is of the hyphen stop alone.
TEST(DrawnLines, AnAddressEndingInABlockNumberStopsAtItsDash) {
  struct Case {
    int kind;
    std::u32string text;
    size_t dash;  // glyph index of the dash, or the glyph count when none
    bool stops;
  };
  const std::vector<Case> cases = {
      {3, U"港区芝公園４ー２", 6, true},
      {3, U"中央区銀座８ー１０", 6, true},
      {1, U"港区芝公園４ー２", 6, false},
      {3, U"港区芝公園", 5, false},  // no block number: the whole line is read
  };
  SEG_PARAM sets[kSegParamSets];
  ASSERT_TRUE(committed_seg_params(sets));
  for (const Case& t : cases) {
    DrawnLine d(t.text);
    TemplateClassifier classifier(d.field);
    std::vector<uint8_t> entry(kSegParamSets * kSegParamSize);
    for (int i = 0; i < kSegParamSets; ++i)
      seg_param_write(&sets[i], entry.data() + static_cast<size_t>(i) * kSegParamSize);
    d.lines.segparam = HKANJI_SEGPARAM{1, static_cast<uint16_t>(t.kind), 1, 0, 1, 0x7FFF};
    HKANJI_STAGE& stage = d.lines.stage();
    stage.entry = entry.data();
    stage.context = &classifier.context();
    SEG_NBEST** r = Seg_multi_segment(&stage);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r[0], nullptr);
    ASSERT_NE(r[0][0].characters, nullptr) << static_cast<int>(t.kind);
    const std::vector<Box> chars = characters(r[0][0], d.lines.lines()->lines[0]);
    int right = -1;
    for (const Box& b : chars) right = std::max(right, b.x1);
    const size_t last = t.stops ? t.dash - 1 : t.text.size() - 1;
    EXPECT_EQ(right, d.boxes[last][2]) << "kind " << t.kind << ", " << t.text.size() << " glyphs";
    if (t.stops) {
      EXPECT_LT(right, d.boxes[t.dash][0]);
    }
    Seg_free_result(r, nullptr);
  }
}

}  // namespace
}  // namespace loosehand::test

namespace loosehand::test {
namespace {

// How a block-number reading cut the numbers: of the numbers, those whose
// every glyph came out a character of its own; of their glyphs, those
// matched; of their hyphens, those that stood alone; and of their touching
// or near digit pairs, those kept apart.
struct BlockTally {
  int numbers = 0, as_drawn = 0, glyphs = 0, matched = 0, hyphens = 0, hyphens_alone = 0, digit_pairs = 0,
      digit_pairs_apart = 0;
};

// Block numbers ("3-12") as the address generator writes them after the
// place names, in `font`: the lines of 100 addresses of the built word
// list, each cut as the address road's block-number reading (kind 4) cuts
// it, from the number's first digit to the end of its line, with the
// template classifier over the field's glyphs.
BlockTally run_block_numbers(testkit::Font font) {
  BlockTally t;
  testkit::Sandbox sb;
  InstalledSet set;
  EXPECT_EQ(set.open(sb.make_dir("dict")), "");
  if (set.get() == nullptr) return t;
  const std::vector<testkit::AddressPlace> places = word_list_places(word_list_bytes(*set.get()));
  const std::vector<size_t> ends = testkit::address_ends(places);
  constexpr size_t kNumbers = 100;
  EXPECT_GE(ends.size(), kNumbers);
  if (ends.size() < kNumbers) return t;
  SEG_PARAM sets[kSegParamSets];
  EXPECT_TRUE(measured_seg_params(sets));
  std::vector<uint8_t> entry(kSegParamSets * kSegParamSize);
  for (int i = 0; i < kSegParamSets; ++i) seg_param_write(&sets[i], entry.data() + static_cast<size_t>(i) * kSegParamSize);
  const uint16_t hyphen = testkit::internal_code(U'-');
  const auto digit = [](uint16_t code) {
    for (char32_t c = U'0'; c <= U'9'; ++c)
      if (code == testkit::internal_code(c)) return true;
    return false;
  };
  for (size_t n = 0; n < kNumbers; ++n) {
    testkit::AddressPlan a;
    a.places = &places;
    a.end = ends[n * (ends.size() / kNumbers)];
    a.lines = 1 + static_cast<int>(n % 3);
    a.seed = 6100 + static_cast<uint32_t>(n);
    a.font = font;
    DrawnLine d(testkit::draw_address_field(a));
    // The number: the first run of digits and hyphens in reading order.
    size_t line = 0;
    std::vector<int> number;
    for (size_t l = 0; l < d.field.lines.size() && number.empty(); ++l)
      for (int gi : d.field.lines[l].glyphs) {
        const uint16_t code = d.field.glyphs[static_cast<size_t>(gi)].code;
        if (digit(code) || (!number.empty() && code == hyphen)) number.push_back(gi), line = l;
        else if (!number.empty()) break;
      }
    if (number.size() < 3) continue;
    TemplateClassifier classifier(d.field);
    const uint16_t l1 = static_cast<uint16_t>(line + 1);
    const int16_t start = static_cast<int16_t>(d.boxes[static_cast<size_t>(number[0])][0]);
    d.lines.segparam = HKANJI_SEGPARAM{1, 4, l1, start, l1, 0x7FFF};
    HKANJI_STAGE& stage = d.lines.stage();
    stage.entry = entry.data();
    stage.context = &classifier.context();
    SEG_NBEST** r = Seg_multi_segment(&stage);
    EXPECT_NE(r, nullptr);
    if (r == nullptr) continue;
    ++t.numbers;
    std::vector<Box> glyphs;
    for (int gi : number) {
      const std::array<int, 4>& b = d.boxes[static_cast<size_t>(gi)];
      glyphs.push_back(Box{b[0], b[1], b[2], b[3]});
    }
    const std::vector<int> m = r[0] != nullptr && r[0][0].characters != nullptr
                                   ? match(glyphs, characters(r[0][0], d.lines.lines()->lines[line]))
                                   : std::vector<int>(glyphs.size(), -1);
    bool all = true;
    for (size_t i = 0; i < number.size(); ++i) {
      const bool is_hyphen = d.field.glyphs[static_cast<size_t>(number[i])].code == hyphen;
      ++t.glyphs;
      t.matched += m[i] >= 0;
      all = all && m[i] >= 0;
      t.hyphens += is_hyphen;
      t.hyphens_alone += is_hyphen && m[i] >= 0;
      if (i + 1 < number.size() && !is_hyphen && d.field.glyphs[static_cast<size_t>(number[i + 1])].code != hyphen) {
        ++t.digit_pairs;
        t.digit_pairs_apart += m[i] >= 0 && m[i + 1] >= 0;
      }
    }
    t.as_drawn += all;
    Seg_free_result(r, nullptr);
  }
  return t;
}

void report(const char* what, const BlockTally& t) {
  std::printf("  %s: %d of %d block numbers cut as drawn; glyphs %d of %d; hyphens alone %d of %d; digit pairs apart %d of %d\n",
              what, t.as_drawn, t.numbers, t.matched, t.glyphs, t.hyphens_alone, t.hyphens, t.digit_pairs_apart,
              t.digit_pairs);
}

// In fonts-kiloji, the held-out font: the floors are the figures reached
// (98 of 100 numbers as drawn, every dash alone, 151 of 153 digit pairs
// apart).
TEST(GeneratedBlockNumbers, HyphensStandAloneAndDigitPairsStayApart) {
  const BlockTally t = run_block_numbers(testkit::Font::Kiloji);
  report("kiloji", t);
  ASSERT_EQ(t.numbers, 100);
  EXPECT_GE(t.as_drawn, 98);
  EXPECT_EQ(t.hyphens_alone, t.hyphens);
  EXPECT_GE(t.digit_pairs_apart, 151);
}

// The block-number set's values are chosen on the training fonts; run with
// LOOSEHAND_SEG_TUNE=1 (and LOOSEHAND_SEG_PARAMS naming a text) to see them.
TEST(GeneratedBlockNumbers, TrainingFontFigures) {
  const char* tune = std::getenv("LOOSEHAND_SEG_TUNE");
  if (tune == nullptr || std::string(tune) != "1") GTEST_SKIP() << "tuning figures only on request";
  report("seto", run_block_numbers(testkit::Font::Seto));
  report("klee", run_block_numbers(testkit::Font::KleeOne));
}

}  // namespace
}  // namespace loosehand::test
