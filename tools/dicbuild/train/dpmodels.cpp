// The builder's DP step.
//
// Each digit is drawn in each of three training fonts at one size and
// described as one model, so that every digit has three models. Which three
// fonts and which size are chosen on the training fonts themselves: every
// training font is read with the models of the chosen fonts other than
// itself, so that each choice is judged on shapes its models never saw, as
// the held-out fonts will be. The parameters are then tried on a small grid
// and judged the same way; the held-out fonts are read once, with the
// chosen models and parameters, for the report.
#include "tools/dicbuild/train/dpmodels.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Moji_Recog/src/taiou/dpmain.h"
#include "testkit/glyph.h"

namespace dicbuild {
namespace {

using glyphcore::DpWork;

struct TrainingFont {
  testkit::Font font;
  const char* name;
};

constexpr uint16_t kRowBytes = 6;
constexpr int kPairs[][2] = {{0, 6}, {0, 8}, {1, 7}, {2, 3}, {3, 8}, {5, 6}, {8, 9}};
// The handwriting and the plain printed training fonts (Takao Gothic's
// digits are IPA Gothic's, so it would only repeat a choice).
constexpr TrainingFont kTraining[] = {{testkit::Font::Seto, "seto"},        {testkit::Font::KleeOne, "klee"},
                                      {testkit::Font::KleeOneBold, "klee-semibold"},
                                      {testkit::Font::DejaVuSans, "dejavu"}, {testkit::Font::OcrB, "ocrb"},
                                      {testkit::Font::IpaGothic, "ipag"}};
constexpr testkit::Font kHeldOut[] = {testkit::Font::Kiloji, testkit::Font::HumorSans};
// Models per digit: one from each chosen font.
constexpr int kModelFonts = 3;
constexpr int kModelDpi = 200;
constexpr double kModelSizes[] = {9.0, 11.0, 13.0};
// The parameters the model set is chosen with, before their own grid.
constexpr uint8_t kFirstParams[8] = {150, 10, 8, 3, 3, 20, 0, 8};

// A digit as the DP chain hands it over: the character at the top left of
// the CCB's image area, 6-byte rows in word order.
struct Drawn {
  uint8_t code = 0;
  int w = 0, h = 0;
  std::vector<uint8_t> bits = std::vector<uint8_t>(512, 0);
};

std::vector<Drawn> draw(testkit::Font font, std::initializer_list<int> dpis, std::initializer_list<double> sizes) {
  std::vector<Drawn> out;
  testkit::for_each_digit(font, dpis, sizes, 48, [&](int d, const testkit::Glyph& g) {
    Drawn x;
    x.code = static_cast<uint8_t>(0xF0 + d);
    x.w = g.bitmap.width();
    x.h = g.bitmap.height();
    const testkit::PackedImage p = g.bitmap.to_word_order(kRowBytes);
    std::memcpy(x.bits.data(), p.bits.data(), std::min(p.bits.size(), x.bits.size()));
    out.push_back(std::move(x));
  });
  return out;
}

std::vector<dicw::DpModel> models_of(const std::vector<Drawn>& drawn, const uint8_t (&p)[8]) {
  std::vector<dicw::DpModel> out;
  auto work = std::make_unique<DpWork>();
  for (const Drawn& d : drawn)
    if (glyphcore::dp_analyse(d.bits.data(), kRowBytes, 0, 0, d.w, d.h, p, work.get()))
      out.push_back(glyphcore::dp_describe(*work, d.code, p[4]));
  return out;
}

constexpr size_t kPairCount = std::size(kPairs);

// Right answers and questions of each pair.
struct PairTally {
  size_t right[kPairCount] = {}, asked[kPairCount] = {};
  void add(const PairTally& o) {
    for (size_t i = 0; i < kPairCount; ++i) {
      right[i] += o.right[i];
      asked[i] += o.asked[i];
    }
  }
  // The share right over all pairs, and of the pair read worst; -1 when
  // nothing was asked.
  double all() const {
    size_t r = 0, a = 0;
    for (size_t i = 0; i < kPairCount; ++i) {
      r += right[i];
      a += asked[i];
    }
    return a == 0 ? -1.0 : static_cast<double>(r) / static_cast<double>(a);
  }
  double worst() const {
    double w = -1;
    for (size_t i = 0; i < kPairCount; ++i)
      if (asked[i] > 0) {
        const double rate = static_cast<double>(right[i]) / static_cast<double>(asked[i]);
        w = w < 0 ? rate : std::min(w, rate);
      }
    return w;
  }
};

// Every drawn digit of a pair, asked with the other digit of the pair
// first at an equal score.
ReportLine read_pairs(const std::vector<Drawn>& drawn, const std::vector<uint8_t>& a6, const uint8_t (&p)[8],
                      PairTally* tally = nullptr) {
  ReportLine l;
  l.classes = 10;
  auto work = std::make_unique<DpWork>();
  for (size_t pi = 0; pi < kPairCount; ++pi)
    for (const Drawn& d : drawn) {
      const auto& pr = kPairs[pi];
      const int k = d.code - 0xF0;
      if (k != pr[0] && k != pr[1]) continue;
      glyphcore::DpRequest r;
      r.work_size = glyphcore::kDpWorkAnnounced;
      r.work = work.get();
      r.models = a6.data();
      r.models_size = a6.size();
      r.image = d.bits.data();
      r.row_bytes = kRowBytes;
      r.image_size = static_cast<uint32_t>(d.bits.size());
      r.codes[0] = static_cast<uint8_t>(0xF0 + (k == pr[0] ? pr[1] : pr[0]));
      r.codes[1] = d.code;
      r.scores[0] = r.scores[1] = 100;
      r.box[0] = static_cast<uint8_t>(d.w);
      r.box[1] = static_cast<uint8_t>(d.h);
      std::memcpy(r.params, p, sizeof r.params);
      const uint8_t a = glyphcore::dp_main(&r);
      ++l.samples;
      if (tally != nullptr) {
        ++tally->asked[pi];
        tally->right[pi] += a == d.code ? 1 : 0;
      }
      if (a == d.code) ++l.correct;
      else if (a <= glyphcore::kDpWorkTooSmall) ++l.rejected;
      else ++l.substituted;
      l.top10 += (a == d.code || a == r.codes[0]) ? 1 : 0;
    }
  return l;
}

// The models with every digit's code moved on by three: what a set that
// knew nothing of the shapes would answer.
std::vector<dicw::DpModel> permuted(std::vector<dicw::DpModel> models) {
  for (dicw::DpModel& m : models) m.code = static_cast<uint8_t>(0xF0 + (m.code - 0xF0 + 3) % 10);
  return models;
}

// Every training font read with the models of the chosen fonts (bits of
// `chosen`) other than itself; `models` and `read` are per training font.
PairTally cross_read(const std::vector<std::vector<dicw::DpModel>>& models, uint32_t chosen,
                     const std::vector<std::vector<Drawn>>& read, const uint8_t (&p)[8], bool permute) {
  PairTally all;
  for (size_t t = 0; t < read.size(); ++t) {
    std::vector<dicw::DpModel> set;
    for (size_t f = 0; f < models.size(); ++f)
      if (f != t && ((chosen >> f) & 1u) != 0) set.insert(set.end(), models[f].begin(), models[f].end());
    if (set.empty() || read[t].empty()) continue;
    const std::vector<uint8_t> a6 = dicw::dp_models_bytes(permute ? permuted(std::move(set)) : set);
    if (a6.empty()) continue;
    PairTally one;
    read_pairs(read[t], a6, p, &one);
    all.add(one);
  }
  return all;
}

// A choice judged by its cross reading: by how many more pairs it tells
// apart than the same models with their codes permuted, which tells shape
// from luck, then by the pairs it tells apart. A choice that read nothing
// (fewer than two fonts installed) is never better.
struct Judged {
  double worst = -1, all = -1, permuted = 2;
  double margin() const { return all - permuted; }
  bool better_than(const Judged& o) const {
    if (all < 0) return false;
    if (margin() != o.margin()) return margin() > o.margin();
    return all > o.all;
  }
};

Judged judge(const std::vector<std::vector<dicw::DpModel>>& models, uint32_t chosen,
             const std::vector<std::vector<Drawn>>& read, const uint8_t (&p)[8]) {
  const PairTally t = cross_read(models, chosen, read, p, false);
  return {t.worst(), t.all(), cross_read(models, chosen, read, p, true).all()};
}

std::vector<std::vector<dicw::DpModel>> font_models(uint32_t fonts, double size, const uint8_t (&p)[8]) {
  std::vector<std::vector<dicw::DpModel>> out(std::size(kTraining));
  for (size_t f = 0; f < out.size(); ++f)
    if (((fonts >> f) & 1u) != 0) out[f] = models_of(draw(kTraining[f].font, {kModelDpi}, {size}), p);
  return out;
}

}  // namespace

DpModels make_dp_models() {
  DpModels out;
  constexpr size_t kFonts = std::size(kTraining);
  std::vector<std::vector<Drawn>> read(kFonts);
  uint32_t installed = 0;
  for (size_t f = 0; f < kFonts; ++f) {
    read[f] = draw(kTraining[f].font, {200, 240}, {9.0, 11.0, 13.0});
    if (!read[f].empty()) installed |= 1u << f;
  }
  if (installed == 0) return out;
  // The model fonts and size, then the parameters: the best judged cross
  // reading; with fewer fonts than a set needs, every installed one.
  uint32_t chosen = installed;
  double size = kModelSizes[1];
  Judged best_set;
  for (double pt : kModelSizes) {
    const std::vector<std::vector<dicw::DpModel>> models = font_models(installed, pt, kFirstParams);
    for (uint32_t set = 1; set < (1u << kFonts); ++set) {
      if ((set & ~installed) != 0 || std::popcount(set) != kModelFonts) continue;
      const Judged j = judge(models, set, read, kFirstParams);
      if (!j.better_than(best_set)) continue;
      best_set = j;
      chosen = set;
      size = pt;
    }
  }
  // P0 the score ratio, P1 and P7 the length limits, P2 the joining
  // distance, P3 the closeness, P4 the chord step, P5 the least points.
  uint8_t best[8];
  std::memcpy(best, kFirstParams, sizeof best);
  Judged best_params;
  for (uint8_t step : {2, 3, 4})
    for (uint8_t limit : {6, 8, 10}) {
      const uint8_t p[8] = {150, limit, 8, 3, step, 20, 0, static_cast<uint8_t>(limit - 2)};
      const Judged j = judge(font_models(chosen, size, p), chosen, read, p);
      if (!j.better_than(best_params)) continue;
      best_params = j;
      std::memcpy(best, p, sizeof best);
    }
  std::string names;
  for (size_t f = 0; f < kFonts; ++f)
    if (((chosen >> f) & 1u) != 0) {
      names += names.empty() ? "" : ", ";
      names += kTraining[f].name;
    }
  for (const std::vector<dicw::DpModel>& m : font_models(chosen, size, best))
    out.models.insert(out.models.end(), m.begin(), m.end());
  if (out.models.empty()) return out;
  std::memcpy(out.params.data(), best, sizeof best);
  char line[400];
  std::snprintf(line, sizeof line,
                "A6 models from %s at %.0f pt, %d dpi, and P0-P7 = %u %u %u %u %u %u %u %u, chosen on the "
                "training fonts, each read with the other fonts' models (confusable digit pairs %.1f %% right, "
                "the worst pair %.1f %%, %.1f %% with the models' codes permuted)",
                names.c_str(), size, kModelDpi, best[0], best[1], best[2], best[3], best[4], best[5], best[6],
                best[7], 100 * std::max(0.0, best_params.all), 100 * std::max(0.0, best_params.worst),
                100 * std::max(0.0, best_params.permuted));
  out.choice = line;
  const std::vector<uint8_t> a6 = dicw::dp_models_bytes(out.models);
  std::vector<Drawn> held;
  for (testkit::Font f : kHeldOut)
    for (Drawn& d : draw(f, {200, 240}, {9.0, 11.0, 13.0})) held.push_back(std::move(d));
  out.held_out = read_pairs(held, a6, best);
  out.held_out.member = "A6";
  out.held_out.held_out = "kiloji, humor sans digit pairs";
  return out;
}

}  // namespace dicbuild
