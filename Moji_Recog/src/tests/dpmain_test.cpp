// The DP contour matcher: its answers on drawn characters, its measures,
// its choice between confusable digits on held-out fonts, and the DP chain
// that asks it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Moji_Recog/src/dicwrite.h"
#include "Moji_Recog/src/taiou/dpmain.h"
#include "Moji_Recog/src/taiou/taiou.h"
#include "Moji_Recog/src/tests/ruletest.h"
#include "testkit/bitdraw.h"
#include "testkit/glyph.h"

namespace {

using namespace glyphcore;

// P0 the score ratio, P1 and P7 the length limits, P2 the joining distance,
// P3 the closeness, P4 the chord step, P5 the least points. The small
// drawings are measured with these.
constexpr uint8_t kParams[8] = {150, 10, 8, 3, 3, 20, 0, 8};
// The rendered digits are read with the models and the parameters the
// dictionary builder chooses on its training fonts (its report).
constexpr uint8_t kBuilderParams[8] = {150, 6, 8, 3, 4, 20, 0, 4};
// Both the packing in image_of and every call into the matcher use this one row width, so the
// packed bits and the stride the matcher reads with always agree.
constexpr uint16_t kRows = gctest::kRuleRowBytes;

// A drawing that image_of cannot fit keeps its 512 zero bytes, but still carries its own width and
// height.
struct Image {
  std::vector<uint8_t> bits = std::vector<uint8_t>(512, 0);
  int w = 0, h = 0;
};

// Copies the packed bits only when the drawing is at most 48 wide and its rows fit in the 512
// bytes. Otherwise the image stays blank with its true size, and the matcher sees an empty box.
Image image_of(const testkit::Bitmap& b) {
  Image im;
  im.w = b.width();
  im.h = b.height();
  if (b.width() <= 48 && b.height() * kRows <= 512) {
    const testkit::PackedImage p = b.to_word_order(kRows);
    std::memcpy(im.bits.data(), p.bits.data(), p.bits.size());
  }
  return im;
}

// Each Work makes its own DpWork on the heap, so every analysis or request in these tests starts
// from a new work area rather than one left by an earlier case.
struct Work {
  std::unique_ptr<DpWork> w = std::make_unique<DpWork>();
};

// Analyses the whole image from its origin at its own width and height. The result (acceptance,
// then an, parts and contours) is left in work->w for the caller to inspect.
bool analyse(const Image& im, Work* work, const uint8_t (&p)[8] = kParams) {
  return dp_analyse(im.bits.data(), kRows, 0, 0, im.w, im.h, p, work->w.get());
}

// A drawing that fails analysis is reported as a test failure, yet dp_describe still runs on
// whatever the work area holds. p[4] is passed as the chord step.
dicw::DpModel model_of(const Image& im, uint8_t code, const uint8_t (&p)[8] = kParams) {
  Work work;
  EXPECT_TRUE(analyse(im, &work, p)) << "a model drawing must analyse";
  return dp_describe(*work.w, code, p[4]);
}

// codes and scores are parallel lists. A case lowers work_size below the announced size to provoke
// kDpWorkTooSmall, and sets width to override the box width.
struct Ask {
  std::vector<uint8_t> codes;
  std::vector<uint16_t> scores;
  uint32_t work_size = kDpWorkAnnounced;
  int width = -1;  // the image's own unless set
};

// Builds one request over a fresh work area and returns dp_main's code. Only the first eight codes
// are copied, and scores is read at each of those indices, so it must be at least as long as codes
// up to eight. Box dimensions are cut to 8 bits.
uint8_t ask(const Image& im, const std::vector<uint8_t>& models, const Ask& a, const uint8_t (&p)[8] = kParams) {
  Work work;
  DpRequest r;
  r.work_size = a.work_size;
  r.work = work.w.get();
  r.models = models.data();
  r.models_size = models.size();
  r.image = im.bits.data();
  r.row_bytes = kRows;
  r.image_size = static_cast<uint32_t>(im.bits.size());
  for (size_t i = 0; i < a.codes.size() && i < 8; ++i) {
    r.codes[i] = a.codes[i];
    r.scores[i] = a.scores[i];
  }
  r.box[0] = static_cast<uint8_t>(a.width >= 0 ? a.width : im.w);
  r.box[1] = static_cast<uint8_t>(im.h);
  std::memcpy(r.params, p, sizeof r.params);
  return dp_main(&r);
}

// Built once and shared. A closed ring with a hole, which the analysis case below expects as one
// marked and one unmarked contour.
const testkit::Bitmap& ring() {
  static const testkit::Bitmap b = testkit::Bitmap::from_text({
      "....######....",
      "..##########..",
      ".####....####.",
      "###........###",
      "###........###",
      "###........###",
      "###........###",
      "###........###",
      "###........###",
      "###........###",
      "###........###",
      ".####....####.",
      "..##########..",
      "....######....",
  });
  return b;
}

// ---------------------------------------------------------------------------
// Answers
// ---------------------------------------------------------------------------
TEST(DpMain, CandidatesFollowTheScoreRatio) {
  // One model drawn from the ring is cloned under six codes. Every candidate then costs exactly
  // the same, so only the candidate rules and model order decide each answer.
  const Image im = image_of(ring());
  const dicw::DpModel m = model_of(im, 0xC1);
  std::vector<dicw::DpModel> set;
  for (uint8_t code : {0xC2, 0xC1, 0xC3, 0xC4, 0xC5, 0xC6}) {
    set.push_back(m);
    set.back().code = code;
  }
  const std::vector<uint8_t> models = dicw::dp_models_bytes(set);
  ASSERT_FALSE(models.empty());
  struct Case {
    const char* what;
    Ask ask;
    uint8_t answer;
  };
  // Equal costs displace nothing: the first model in index order among the
  // candidates (0xC2) wins.
  const Case cases[] = {
      {"scores up to 150 of 100 are candidates, 151 is not",
       {{0xC1, 0xC2, 0xC3, 0xF5}, {100, 120, 150, 151}}, 0xC2},
      {"a candidate without a model", {{0xC1, 0xF5}, {100, 150}}, kDpCannotJudge},
      {"at most five candidates", {{0xC1, 0xC3, 0xC4, 0xC5, 0xC6, 0xF5}, {100, 100, 100, 100, 100, 100}}, 0xC1},
      {"a first code without a model", {{0xF5, 0xC1}, {100, 100}}, kDpCannotJudge},
      {"no candidate", {{}, {}}, kDpCannotJudge},
      {"the codes stop at a 0", {{0xC3, 0x00, 0xF5}, {100, 100, 100}}, 0xC3},
      {"work size 5787", {{0xC1}, {100}, 5787}, kDpWorkTooSmall},
      {"a box 0 wide", {{0xC1}, {100}, kDpWorkAnnounced, 0}, kDpReject},
  };
  // Each ask uses a new work area, so one case cannot leave state behind for the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ask(im, models, c.ask), c.answer);
  }
  // An empty model member, with a candidate that would otherwise match.
  EXPECT_EQ(ask(im, {}, {{0xC1}, {100}}), kDpCannotJudge) << "no model member";
}

// A model whose angles are not numbers, or whose angles are huge, is
// skipped or matched without hanging; the character is then judged by the
// models that remain.
TEST(DpMain, DamagedModelsAreSkipped) {
  const Image im = image_of(ring());
  // The undamaged model, placed after the damaged one in the member so the damaged one is met
  // first.
  const dicw::DpModel good = model_of(im, 0xC1);
  struct Case {
    const char* what;
    float angle;
  };
  const Case cases[] = {
      {"infinite", std::numeric_limits<float>::infinity()},
      {"not a number", std::numeric_limits<float>::quiet_NaN()},
      {"huge", 3e38f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dicw::DpModel bad = good;
    bad.code = 0xC2;
    // Every angle of every part is overwritten, keeping the part lengths, so only the values are
    // damaged.
    for (dicw::DpPart& p : bad.parts) p.angles.assign(p.angles.size(), c.angle);
    const std::vector<uint8_t> models = dicw::dp_models_bytes(std::vector<dicw::DpModel>{bad, good});
    ASSERT_FALSE(models.empty());
    const uint8_t a = ask(im, models, {{0xC2, 0xC1}, {100, 100}});
    // With both candidates, either answer passes; the check is that matching returns at all.
    EXPECT_TRUE(a == 0xC1 || a == 0xC2) << int{a};
    // Asked alone, the damaged model wins exactly when its angle is finite. A huge but finite 3e38
    // still matches, while infinity and NaN do not.
    EXPECT_EQ(ask(im, models, {{0xC2}, {100}}) == 0xC2, std::isfinite(c.angle)) << "only finite angles match";
  }
}

// The measures of the analysis on small drawings.
TEST(DpMain, AnalysisTracesCutsAndLimits) {
  struct Case {
    const char* what;
    testkit::Bitmap drawing;
    bool accepted;
    int marked, unmarked, parts_at_least;
  };
  // marked and unmarked are the counts the analysis reports. parts_at_least is only a lower bound,
  // because the exact number of parts depends on the chord cuts.
  const Case cases[] = {
      {"a ring: one piece and its hole", ring(), true, 1, 1, 1},
      {"a bar", testkit::Bitmap::from_text({"####################", "####################",
                                            "####################", "####################"}),
       true, 1, 0, 2},
      {"a comb of many teeth has too many parts",
       testkit::Bitmap::from_text({"##..##..##..##..##..##..##..##..##..##..##", "##..##..##..##..##..##..##..##..##..##..##",
                                   "##..##..##..##..##..##..##..##..##..##..##", "##..##..##..##..##..##..##..##..##..##..##",
                                   "##..##..##..##..##..##..##..##..##..##..##", "##..##..##..##..##..##..##..##..##..##..##",
                                   "##..##..##..##..##..##..##..##..##..##..##", "##..##..##..##..##..##..##..##..##..##..##",
                                   "##########################################", "##########################################"}),
       false, 0, 0, 0},
      {"two pieces far apart are not joined",
       testkit::Bitmap::from_text({"######..................######", "######..................######",
                                   "######..................######", "######..................######",
                                   "######..................######", "######..................######"}),
       false, 0, 0, 0},
      {"a gap of one column is closed, and the pieces are one",
       testkit::Bitmap::from_text({"########.########", "########.########", "########.########",
                                   "########.########", "########.########", "########.########"}),
       true, 1, 0, 2},
      {"too few points", testkit::Bitmap::from_text({"##", "##"}), false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Work w;
    const Image im = image_of(c.drawing);
    // A drawing the analysis rejects is checked for the rejection alone; its measures are not
    // compared.
    ASSERT_EQ(analyse(im, &w), c.accepted);
    if (!c.accepted) continue;
    EXPECT_EQ(w.w->an.marked, c.marked);
    EXPECT_EQ(w.w->an.unmarked, c.unmarked);
    EXPECT_GE(w.w->an.parts, c.parts_at_least);
    // Whatever is drawn, an accepted analysis holds no more points than kDpMaxPoints.
    EXPECT_LE(w.w->an.points, kDpMaxPoints);
  }
}

TEST(DpMain, TwoNearPiecesAreJoined) {
  const testkit::Bitmap b = testkit::Bitmap::from_text({
      "########...########", "########...########", "########...########", "########...########",
      "########...########", "########...########", "########...########", "########...########",
  });
  // A copy of the small-drawing parameters, so only the joining distance p[2] changes between the
  // two analyses.
  uint8_t p[8];
  std::memcpy(p, kParams, sizeof p);
  p[2] = 10;  // the pieces' nearest part ends lie about 8 apart
  Work w;
  ASSERT_TRUE(analyse(image_of(b), &w, p));
  EXPECT_EQ(w.w->an.marked, 2);
  EXPECT_TRUE(w.w->an.joined);
  p[2] = 3;  // the gap of 4 is farther than the joining distance
  // The same work area is reused; only the return value matters here.
  EXPECT_FALSE(analyse(image_of(b), &w, p));
}

// Two pieces joined at their nearest part ends are described again as one
// outline for the models of one piece: a model made from that outline
// matches the character almost exactly, while the same model read as a
// model of two pieces is matched against the pieces and costs more.
TEST(DpMain, JoinedPiecesAreMatchedAsOneOutline) {
  const Image im = image_of(testkit::Bitmap::from_text({
      "########...########", "########...########", "########...########", "########...########",
      "########...########", "########...########", "########...########", "########...########",
  }));
  // Joining distance 10, wide enough for the pieces of this drawing to be joined.
  uint8_t p[8];
  std::memcpy(p, kParams, sizeof p);
  p[2] = 10;
  Work own;
  ASSERT_TRUE(analyse(im, &own, p));
  ASSERT_TRUE(own.w->an.joined);
  ASSERT_EQ(own.w->an.marked, 2);
  // The model of the two separate pieces, taken from the ordinary analysis before any joining.
  const dicw::DpModel pieces = dp_describe(*own.w, 0xC2, p[4]);
  EXPECT_EQ(pieces.pieces, 2);

  Work joined;
  ASSERT_TRUE(analyse(im, &joined, p));
  // dp_describe_joined redoes the work area from the image, replacing the two pieces by one
  // outline through both.
  ASSERT_TRUE(dp_describe_joined(im.bits.data(), kRows, 0, 0, im.w, im.h, p, joined.w.get()));
  const DpAnalysis& an = joined.w->an;
  EXPECT_EQ(an.marked, 1);
  EXPECT_EQ(an.unmarked, 0);
  // Every part lies on part 0's contour, which shows there is a single outline.
  for (int j = 0; j < an.parts; ++j) EXPECT_EQ(joined.w->parts[j].contour, joined.w->parts[0].contour) << j;
  // The longest contour of the separate analysis; the joined outline must be longer than either
  // piece's.
  int longest_piece = 0;
  for (int c = 0; c < own.w->an.contours; ++c)
    longest_piece = std::max<int>(longest_piece, own.w->contours[c].count);
  EXPECT_GT(joined.w->contours[joined.w->parts[0].contour].count, longest_piece) << "the outline of both pieces";
  dicw::DpModel outline = dp_describe(*joined.w, 0xC1, p[4]);
  EXPECT_EQ(outline.pieces, 1);

  // The lowest cost of the one candidate, as the matcher leaves it.
  auto cost_of = [&](const dicw::DpModel& m) {
    const std::vector<uint8_t> a6 = dicw::dp_models_bytes(std::vector<dicw::DpModel>{m});
    Work w;
    DpRequest r;
    r.work_size = kDpWorkAnnounced;
    r.work = w.w.get();
    r.models = a6.data();
    r.models_size = a6.size();
    r.image = im.bits.data();
    r.row_bytes = kRows;
    r.image_size = static_cast<uint32_t>(im.bits.size());
    r.codes[0] = m.code;
    r.scores[0] = 100;
    r.box[0] = static_cast<uint8_t>(im.w);
    r.box[1] = static_cast<uint8_t>(im.h);
    std::memcpy(r.params, p, sizeof r.params);
    const uint8_t answer = dp_main(&r);
    EXPECT_EQ(answer, m.code);
    return static_cast<double>(w.w->best_cost[0]);
  };
  const double as_outline = cost_of(outline);
  EXPECT_LT(as_outline, 1.0);
  EXPECT_LT(cost_of(pieces), 1.0) << "the pieces' own model against the pieces";
  // The same angles, now declared as two pieces, so the matcher sets them against the pieces and
  // the cost must rise by more than 1.
  outline.pieces = 2;
  EXPECT_GT(cost_of(outline), as_outline + 1.0) << "the outline's model against the pieces";
}

// ask gets the image and the models by const reference, so any change could only come through the
// request's pointers. Comparing with the copies taken before shows that none happened.
TEST(DpMain, TheWorkAreaIsAllTheMatcherWrites) {
  const Image im = image_of(ring());
  const std::vector<uint8_t> models = dicw::dp_models_bytes(std::vector<dicw::DpModel>{model_of(im, 0xF0)});
  const std::vector<uint8_t> models_before = models;
  const Image before = im;
  EXPECT_EQ(ask(im, models, {{0xF0}, {100}}), 0xF0);
  EXPECT_EQ(im.bits, before.bits);
  EXPECT_EQ(models, models_before);
}

// ---------------------------------------------------------------------------
// Rendered digits: models from the training fonts, characters from fonts
// the models never saw.
// ---------------------------------------------------------------------------
struct Rendered {
  uint8_t code;
  Image im;
};

std::vector<Rendered> render_digits(testkit::Font font, std::initializer_list<int> dpis,
                                    std::initializer_list<double> sizes) {
  std::vector<Rendered> out;
  // Digits are coded 0xF0 plus the digit. Each glyph goes through image_of, so one too large to
  // fit arrives blank.
  testkit::for_each_digit(font, dpis, sizes, 48, [&](int d, const testkit::Glyph& g) {
    out.push_back({static_cast<uint8_t>(0xF0 + d), image_of(g.bitmap)});
  });
  return out;
}

// The builder's models: the digits of the three training fonts and the size
// its report names.
std::vector<dicw::DpModel> digit_models() {
  // Three fonts at 200 dpi and size 13, made with the builder's parameters. A glyph that fails
  // analysis is skipped, so there may be fewer than thirty models.
  std::vector<dicw::DpModel> models;
  const testkit::Font fonts[] = {testkit::Font::Seto, testkit::Font::DejaVuSans, testkit::Font::IpaGothic};
  for (testkit::Font f : fonts)
    for (const Rendered& r : render_digits(f, {200}, {13.0})) {
      Work w;
      if (!analyse(r.im, &w, kBuilderParams)) continue;
      models.push_back(dp_describe(*w.w, r.code, kBuilderParams[4]));
    }
  return models;
}

TEST(DpMain, TellsConfusableDigitsApartOnHeldOutFonts) {
  const std::vector<dicw::DpModel> models = digit_models();
  ASSERT_GE(models.size(), 20u) << "the training fonts are installed by scripts/setup";
  std::vector<dicw::DpModel> permuted = models;
  // The permuted control labels each model d with code (d + 3) mod 10. For example, the 7's shapes
  // are answered as 0xF0 and the 0's as 0xF3, so a matcher that reads shape should mostly fail
  // this set.
  for (dicw::DpModel& m : permuted) m.code = static_cast<uint8_t>(0xF0 + (m.code - 0xF0 + 3) % 10);
  const std::vector<uint8_t> a6 = dicw::dp_models_bytes(models);
  const std::vector<uint8_t> a6p = dicw::dp_models_bytes(permuted);
  ASSERT_FALSE(a6.empty());
  // Held-out fonts at two resolutions and three sizes, six renderings per digit per font.
  std::vector<Rendered> held = render_digits(testkit::Font::Kiloji, {200, 240}, {9.0, 11.0, 13.0});
  for (Rendered& r : render_digits(testkit::Font::HumorSans, {200, 240}, {9.0, 11.0, 13.0})) held.push_back(r);
  ASSERT_FALSE(held.empty());
  const int pairs[][2] = {{0, 6}, {0, 8}, {1, 7}, {2, 3}, {3, 8}, {5, 6}, {8, 9}};
  int right_all = 0, all = 0, right_perm = 0;
  for (const auto& pr : pairs) {
    int right = 0, n = 0;
    for (const Rendered& r : held) {
      const int d = r.code - 0xF0;
      if (d != pr[0] && d != pr[1]) continue;
      const uint8_t other = static_cast<uint8_t>(0xF0 + (d == pr[0] ? pr[1] : pr[0]));
      // The pair's other digit is put first and the true code second, both scored 100, so a right
      // answer has to come from the contours.
      const Ask a{{other, r.code}, {100, 100}};
      right += ask(r.im, a6, a, kBuilderParams) == r.code ? 1 : 0;
      right_perm += ask(r.im, a6p, a, kBuilderParams) == r.code ? 1 : 0;
      ++n;
    }
    std::printf("[ dp ] %d/%d: %d of %d right (%.1f %%)\n", pr[0], pr[1], right, n, n ? 100.0 * right / n : 0.0);
    // At least four fifths right per pair. For example, 24 samples need 20 right, since 19 × 5 =
    // 95 falls short of 96.
    EXPECT_GE(right * 5, n * 4) << "every pair is told apart";
    right_all += right;
    all += n;
  }
  const double rate = static_cast<double>(right_all) / all, perm = static_cast<double>(right_perm) / all;
  std::printf("[ dp ] all pairs: %.1f %% right; with the models' codes permuted %.1f %%\n", 100 * rate, 100 * perm);
  EXPECT_GE(rate, 0.80);
  // If codes are relabelled and accuracy stays high, the matcher is not reading shape; this bound
  // checks that it drops.
  EXPECT_LE(perm, 0.30);
}

// ---------------------------------------------------------------------------
// The DP chain
// ---------------------------------------------------------------------------
TEST(HanksTaio, StoresTheMatchersAnswerAndPromotesIt) {
  constexpr uint16_t kKey = 0x04;
  const Image zero = image_of(ring());
  const Image bar = image_of(testkit::Bitmap::from_text(
      {"####################", "####################", "####################", "####################"}));
  const std::vector<uint8_t> payload =
      dicw::dp_models_bytes(std::vector<dicw::DpModel>{model_of(zero, 0xF0), model_of(bar, 0xF6)});
  // The model member is given a zeroed header in front of its payload. ctx->a6 points past it,
  // while map[6].size counts it, the way the context records sizes.
  std::vector<uint8_t> a6(kDicHeaderSize, 0);
  a6.insert(a6.end(), payload.begin(), payload.end());
  struct Case {
    const char* what;
    uint8_t flags;               // of the DP row
    std::vector<uint8_t> codes;  // decided
    uint32_t answer;
    uint8_t stored;              // +210
    uint8_t first;               // the first code after
    bool rejected;
  };
  // The rule program answers 0xF6 whatever it reads; the drawing is a ring.
  const Case cases[] = {
      {"the matcher's code goes first", 0x08 | 0x10, {0xF6, 0xF0}, 0, 0xF0, 0xF0, false},
      {"a candidate without a model goes on", 0x08 | 0x10, {0xF6, 0xC1}, 1, 1, 0xF6, false},
      {"the rule answer agrees with the first: no matching", 0x08, {0xF6, 0xF0}, 0, 0, 0xF6, false},
      {"a rule answer that differs from the matcher's rejects", 0x08, {0xF0, 0xF6}, 0, 0xF0, 0xF0, true},
      {"or goes on when the row falls back", 0x08 | 0x01, {0xF0, 0xF6}, 1, 0xF0, 0xF0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The rule program answers 0xF6 whatever it reads.
    gctest::RuleContext rules("start s\norg 0x3000\ns: leaf 2\nrow 2: 0xF6");
    // The DP row uses the small-drawing parameters, promotes within the first eight, and gives
    // equal scores with and without the rule.
    dicw::DpRow row;
    row.key = kKey;
    row.flags = c.flags;
    std::memcpy(row.params.data(), kParams, 8);
    row.promotion = 8;
    row.score_with_rule = 50;
    row.score_without_rule = 50;
    dicw::ClassRecord rec;
    rec.key = kKey;
    // The record bit that with_dp_chain names kRecordDpChain, which sends this key's characters
    // into the chain.
    rec.flags = 0x0020;
    std::vector<uint8_t> a5 = dicw::class_records_bytes(std::span(&rec, 1), 0, std::span(&row, 1));
    DIC_LIST* ctx = rules.dic();
    ctx->a5 = a5.data();
    // The payload has no header, yet its size is recorded with one added, as with_dp_chain does
    // for the built set.
    ctx->map[5].size = static_cast<uint32_t>(a5.size() + kDicHeaderSize);
    ctx->a6 = a6.data() + kDicHeaderSize;
    ctx->map[6].size = static_cast<uint32_t>(a6.size());
    auto ccb = gctest::rule_ccb(ring(), ctx, kKey);
    ccb->image_state = 0x0002;  // prepared in the plain form
    ccb->decided_count = static_cast<uint16_t>(c.codes.size());
    // The decided list is replaced by the case's codes in order, each scored 100, before the chain
    // runs.
    for (size_t i = 0; i < c.codes.size(); ++i) ccb->decided[i] = {c.codes[i], 100};
    uint16_t step = 0;
    EXPECT_EQ(hanks_taio(ccb.get(), &step, nullptr), c.answer);
    EXPECT_EQ(ccb->rule_bytes[2], c.stored);
    // History bit 0x0800 is set exactly when the chain stored a code from the matcher.
    EXPECT_EQ((ccb->history & 0x0800) != 0, c.stored != 0) << std::hex << ccb->history;
    EXPECT_EQ(gctest::decided_codes(*ccb)[0], c.first);
    EXPECT_EQ((ccb->state & kCcbRejected) != 0, c.rejected);
  }
}

}  // namespace
