// The builder's DP step.
//
// Each digit is drawn in each training font at one size and described as
// one model, so that every digit has as many models as there are training
// fonts. The parameters are tried on a small grid and judged on the same
// fonts at other sizes and resolutions; the held-out fonts are read once,
// with the chosen parameters, for the report.
#include "tools/dicbuild/train/dpmodels.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "Moji_Recog/src/taiou/dpmain.h"
#include "testkit/glyph.h"

namespace dicbuild {
namespace {

using glyphcore::DpWork;

constexpr uint16_t kRowBytes = 6;
constexpr int kPairs[][2] = {{0, 6}, {0, 8}, {1, 7}, {2, 3}, {3, 8}, {5, 6}, {8, 9}};
constexpr testkit::Font kTraining[] = {testkit::Font::Seto, testkit::Font::KleeOne, testkit::Font::DejaVuSans};
constexpr testkit::Font kHeldOut[] = {testkit::Font::Kiloji, testkit::Font::HumorSans};

// A digit as the DP chain hands it over: the character at the top left of
// the CCB's image area, 6-byte rows in word order.
struct Drawn {
  uint8_t code = 0;
  int w = 0, h = 0;
  std::vector<uint8_t> bits = std::vector<uint8_t>(512, 0);
};

std::vector<Drawn> draw(const testkit::Font* fonts, size_t nfonts, std::initializer_list<int> dpis,
                        std::initializer_list<double> sizes) {
  std::vector<Drawn> out;
  for (size_t f = 0; f < nfonts; ++f) {
    if (testkit::font_path(fonts[f]).empty()) continue;
    testkit::GlyphRenderer r(fonts[f]);
    for (int dpi : dpis)
      for (double pt : sizes)
        for (int d = 0; d < 10; ++d) {
          const testkit::Glyph g = r.render(static_cast<char32_t>(U'0' + d), pt, dpi);
          if (g.bitmap.width() == 0 || g.bitmap.width() > 48 || g.bitmap.height() > 48) continue;
          Drawn x;
          x.code = static_cast<uint8_t>(0xF0 + d);
          x.w = g.bitmap.width();
          x.h = g.bitmap.height();
          const testkit::PackedImage p = g.bitmap.to_word_order(kRowBytes);
          std::memcpy(x.bits.data(), p.bits.data(), std::min(p.bits.size(), x.bits.size()));
          out.push_back(std::move(x));
        }
  }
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

// Every drawn digit of a pair, asked with the other digit of the pair
// first at an equal score.
ReportLine read_pairs(const std::vector<Drawn>& drawn, const std::vector<uint8_t>& a6, const uint8_t (&p)[8]) {
  ReportLine l;
  l.classes = 10;
  auto work = std::make_unique<DpWork>();
  for (const auto& pr : kPairs)
    for (const Drawn& d : drawn) {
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
      if (a == d.code) ++l.correct;
      else if (a <= glyphcore::kDpWorkTooSmall) ++l.rejected;
      else ++l.substituted;
      l.top10 += (a == d.code || a == r.codes[0]) ? 1 : 0;
    }
  return l;
}

}  // namespace

DpModels make_dp_models() {
  DpModels out;
  const std::vector<Drawn> model_drawn = draw(kTraining, std::size(kTraining), {200}, {11.0});
  const std::vector<Drawn> validation = draw(kTraining, std::size(kTraining), {240}, {9.0, 13.0});
  if (model_drawn.empty()) return out;
  // P0 the score ratio, P1 and P7 the length limits, P2 the joining
  // distance, P3 the closeness, P4 the chord step, P5 the least points.
  uint8_t best[8] = {};
  double best_rate = -1;
  for (uint8_t step : {2, 3, 4})
    for (uint8_t limit : {6, 8, 10}) {
      const uint8_t p[8] = {150, limit, 8, 3, step, 20, 0, static_cast<uint8_t>(limit - 2)};
      const std::vector<uint8_t> a6 = dicw::dp_models_bytes(models_of(model_drawn, p));
      if (a6.empty()) continue;
      const ReportLine v = read_pairs(validation, a6, p);
      const double rate = v.samples == 0 ? 0.0 : static_cast<double>(v.correct) / static_cast<double>(v.samples);
      if (rate > best_rate) {
        best_rate = rate;
        std::memcpy(best, p, sizeof best);
      }
    }
  if (best_rate < 0) return out;
  out.models = models_of(model_drawn, best);
  std::memcpy(out.params.data(), best, sizeof best);
  char line[200];
  std::snprintf(line, sizeof line,
                "A6 parameters chosen on training renderings: P0-P7 = %u %u %u %u %u %u %u %u "
                "(confusable digit pairs %.1f %% right)",
                best[0], best[1], best[2], best[3], best[4], best[5], best[6], best[7], 100 * best_rate);
  out.choice = line;
  const std::vector<uint8_t> a6 = dicw::dp_models_bytes(out.models);
  out.held_out = read_pairs(draw(kHeldOut, std::size(kHeldOut), {200, 240}, {9.0, 11.0, 13.0}), a6, best);
  out.held_out.member = "A6";
  out.held_out.held_out = "kiloji, humor sans digit pairs";
  return out;
}

}  // namespace dicbuild
