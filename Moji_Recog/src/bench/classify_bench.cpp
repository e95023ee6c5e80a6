// Classification per character: the features of a character already cut
// into its CCB plus its comparison with the candidate classes, through the
// classifier's own steps (tagen_ftr, class selection, tagen_cmp), at
// processor level 0 and 4:
//   - a handwritten digit against 60 classes (form 'F', 10 eigenvectors,
//     pre-classification to 30);
//   - a printed character against a T2 of 144 rows (36 classes in four
//     renderings);
//   - a kanji against 3,000 classes (form 'W', 20 eigenvectors,
//     pre-classification to 30).
// The dictionaries are written in memory by the dictionary writer; templates come
// from rendered characters (kanji classes beyond the rendered ones are
// perturbed copies), so the comparison does the work a real set asks for.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Moji_Recog/src/classify.h"
#include "Moji_Recog/src/dicwrite.h"
#include "Moji_Recog/src/tagen/tagen.h"
#include "Moji_Recog/src/tests/glyphfeat.h"
#include "control/common/code_tables.h"
#include "testkit/glyph.h"

namespace {

using namespace glyphcore;
using testkit::Font;

uint64_t next(uint64_t& s) {
  s ^= s << 13, s ^= s >> 7, s ^= s << 17;
  return s;
}
float unit(uint64_t& s) {
  return static_cast<float>(static_cast<int>(next(s) % 2049) - 1024) / 1024.0f;
}

uint8_t ebcdic_of_jis8(uint8_t jis8) {
  for (int c = 0x40; c < 256; ++c)
    if (codecnv::kEbcdicToJis8[c] == jis8) return static_cast<uint8_t>(c);
  return 0;
}

struct Kind {
  uint32_t kind;
  int raw, dim, k;
  char form;  // 'F' or 'W'
};
constexpr Kind kHand{0xA0, 176, 90, 10, 'F'};
constexpr Kind kKanji{0x90, 392, 120, 20, 'W'};

// One classifier rig: a context over in-memory members of one kind and a
// CCB prepared for the classifier (image cut), restored before each run.
struct Rig {
  DIC_LIST ctx{};
  std::vector<uint8_t> dic;
  std::vector<CMP_CODETBL> rows;
  std::vector<uint8_t> records, k3;
  CODETBL_INDEX* index = nullptr;
  void* work = nullptr;
  std::vector<std::unique_ptr<CCB>> prepared;
  std::unique_ptr<CCB> ccb = std::make_unique<CCB>();

  Rig() { std::memset(&ctx, 0, sizeof ctx); }
  ~Rig() {
    Free_Convert_Codetbl(index);
    Free_Work_Codetbl(work);
  }

  std::vector<uint32_t> offsets;  // of the templates, as rows take them

  // Bayes dictionary in its stored form: the projection and one full
  // template per mean (eigenvalues decreasing, eigenvectors pseudo-random).
  void bayes(const Kind& k, const std::vector<std::vector<float>>& means) {
    dicw::BayesDictionary d;
    d.form = static_cast<uint8_t>(k.form);
    d.raw_dimension = static_cast<uint16_t>(k.raw);
    d.dimension = static_cast<uint16_t>(k.dim);
    uint64_t s = 0x9E3779B97F4A7C15ull;
    d.projection.resize(static_cast<size_t>(k.raw) * k.dim);
    for (float& v : d.projection) v = unit(s);
    for (const std::vector<float>& m : means) {
      dicw::BayesTemplate t;
      t.mean = m;
      for (int i = 0; i < k.k; ++i) {
        t.eigenvalues.push_back(1.0f / static_cast<float>(i + 1));
        std::vector<float> v(static_cast<size_t>(k.dim));
        for (float& c : v) c = unit(s) * 0.1f;
        t.eigenvectors.push_back(std::move(v));
      }
      d.templates.push_back(std::move(t));
    }
    dic = dicw::bayes_dictionary_bytes(d, &offsets);
    if (dic.empty()) throw std::runtime_error("Bayes dictionary not written");
  }

  void index_rows(char letter, bool with_work) {
    rows.push_back(CMP_CODETBL{});
    index = Make_Convert_Codetbl(rows.data(), nullptr, letter);
    if (with_work) work = Make_Work_Codetbl(rows.data());
  }

  // The features of a prepared character through the rig's context.
  std::vector<float> features_of(const CCB& prepared_ccb) {
    *ccb = prepared_ccb;
    tagen_ftr(ccb.get());
    const auto* x = reinterpret_cast<const float*>(ccb->features);
    return std::vector<float>(x, x + ccb->feature_length / 4);
  }

  void add_prepared(glyphfeat::Character c, uint32_t kind, uint16_t category) {
    c.ccb->kind = static_cast<uint16_t>(kind);
    c.ccb->mode = kModeDictionary;
    c.ccb->category = category;
    c.ccb->dic = &ctx;
    c.ccb->state = static_cast<uint16_t>(kCcbImage | kCcbLastOfField);
    prepared.push_back(std::move(c.ccb));
  }

  // Features plus comparison of one prepared character; the number of
  // candidates found.
  uint32_t run(const CCB& from, uint8_t level) {
    std::memcpy(static_cast<void*>(ccb.get()), &from, sizeof(CCB));
    ccb->cpu_level = level;
    CCB* list[] = {ccb.get(), nullptr};
    tagen_ftr(ccb.get());
    tagen_class_pass(list);
    tagen_cmp(list);
    return ccb->raw.count;
  }
};

// A handwritten digit against 60 classes: digits, letters and katakana.
std::unique_ptr<Rig> hand_rig() {
  auto rig = std::make_unique<Rig>();
  testkit::GlyphRenderer renderer(Font::IpaGothic);
  std::u32string glyphs = U"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::vector<uint8_t> codes;
  for (char32_t g : glyphs) codes.push_back(ebcdic_of_jis8(static_cast<uint8_t>(g)));
  const std::u32string kana = U"アイウエオカキクケコサシスセソタチツテトナニヌネ";
  for (size_t i = 0; i < kana.size(); ++i) {
    glyphs += kana[i];
    codes.push_back(ebcdic_of_jis8(static_cast<uint8_t>(0xB1 + i)));
  }
  // The dictionary's projection first (no templates), then the templates
  // from the characters' own features.
  rig->bayes(kHand, {});
  rig->ctx.a3 = rig->dic.data();
  std::vector<std::vector<float>> means;
  for (char32_t g : glyphs) {
    glyphfeat::Character c =
        glyphfeat::prepare(renderer, g, 12.0, 240, 4, glyphfeat::Extractor::Hanks);
    rig->add_prepared(std::move(c), kHand.kind, 0x1F);
    means.push_back(rig->features_of(*rig->prepared.back()));
  }
  rig->bayes(kHand, means);
  for (size_t i = 0; i < codes.size(); ++i) {
    CMP_CODETBL r =
        dicw::class_row(codes[i], codecnv::kEbcdicToJis8[codes[i]], 0, rig->offsets.at(i));
    rig->rows.push_back(r);
  }
  rig->index_rows('E', true);
  dicw::ClassRecord rec;
  rec.key = 0x1F;
  rec.k = static_cast<uint16_t>(kHand.k);
  rec.n1 = 40;
  rec.n2 = 10;
  rec.s = 0.5f;
  rec.t = 1.0f;
  rec.pre_count = 30;
  const dicw::ClassRecord recs[] = {rec};
  rig->records = dicw::class_records_bytes(recs);
  DIC_LIST& x = rig->ctx;
  x.a3 = rig->dic.data();
  x.a4 = reinterpret_cast<const uint8_t*>(rig->rows.data());
  x.a4_index = rig->index;
  x.a4_count = Set_Count_Codetbl(rig->rows.data());
  x.a4_work = rig->work;
  x.a5 = rig->records.data();
  x.map[5].size = static_cast<uint32_t>(rig->records.size() + 32);
  // Read: the digits only.
  rig->prepared.resize(10);
  return rig;
}

// A printed character against T2: digits and letters in OCR-B and DejaVu
// Sans at two sizes each.
std::unique_ptr<Rig> printed_rig() {
  auto rig = std::make_unique<Rig>();
  const std::u32string glyphs = U"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  struct Style {
    Font font;
    double points;
    int dpi;
  };
  const Style styles[] = {{Font::OcrB, 10, 240},
                          {Font::OcrB, 20, 300},
                          {Font::DejaVuSans, 10, 240},
                          {Font::DejaVuSans, 20, 300}};
  std::vector<dicw::PrintedTemplate> templates;
  for (size_t g = 0; g < glyphs.size(); ++g)
    for (const Style& st : styles) {
      testkit::GlyphRenderer renderer(st.font);
      glyphfeat::Character c =
          glyphfeat::prepare(renderer, glyphs[g], st.points, st.dpi, st.points > 15 ? 4 : 2,
                             glyphfeat::Extractor::Tanks);
      rig->add_prepared(std::move(c), 0x60, 0x1F);
      CCB probe = *rig->prepared.back();
      tagen_ftr(&probe);
      std::vector<dicw::PrintedBlock> blocks(kPrintedFeatureBlocks);
      for (size_t b = 0; b < blocks.size(); ++b)
        std::memcpy(blocks[b].data(), probe.features + 16 * b, 16);
      templates.push_back({{{blocks}}});
      const uint8_t code = ebcdic_of_jis8(static_cast<uint8_t>(glyphs[g]));
      rig->rows.push_back(dicw::class_row(code, static_cast<uint8_t>(glyphs[g]), 0, 0));
    }
  rig->dic = dicw::printed_templates_bytes(templates, &rig->offsets);
  for (size_t i = 0; i < rig->offsets.size(); ++i) rig->rows[i].template_offset = rig->offsets[i];
  rig->index_rows('E', false);
  DIC_LIST& x = rig->ctx;
  x.t1 = rig->dic.data();
  x.t2 = reinterpret_cast<const uint8_t*>(rig->rows.data());
  x.t2_index = rig->index;
  x.t2_count = Set_Count_Codetbl(rig->rows.data());
  return rig;
}

// A kanji against 3,000 classes: 30 rendered kanji, each with 99 perturbed
// copies of its mean.
std::unique_ptr<Rig> kanji_rig() {
  auto rig = std::make_unique<Rig>();
  const std::u32string glyphs = U"一中山川田十大小木人日本月火水金土上下年森林口目耳手足力円石";
  testkit::GlyphRenderer renderer(Font::IpaGothic);
  rig->bayes(kKanji, {});
  rig->ctx.k1 = rig->dic.data();
  std::vector<std::vector<float>> rendered;
  for (char32_t g : glyphs) {
    glyphfeat::Character c =
        glyphfeat::prepare(renderer, g, 12.0, 240, 4, glyphfeat::Extractor::Hkanji);
    rig->add_prepared(std::move(c), kKanji.kind, 1);
    rendered.push_back(rig->features_of(*rig->prepared.back()));
  }
  std::vector<std::vector<float>> means;
  uint64_t s = 12345;
  for (int copy = 0; copy < 100; ++copy)
    for (const auto& m : rendered) {
      std::vector<float> v = m;
      if (copy != 0)
        for (float& f : v) f += 0.05f * unit(s) * (f < 0 ? -f : f);
      means.push_back(std::move(v));
    }
  rig->bayes(kKanji, means);
  for (size_t i = 0; i < means.size(); ++i) {
    // JIS codes in rows 0x30 .. 0x4F, 94 cells each.
    const uint16_t jis = static_cast<uint16_t>(((0x30 + i / 94) << 8) | (0x21 + i % 94));
    CMP_CODETBL r = dicw::class_row(0, 0, jis, rig->offsets.at(i));
    r.category = 0x8001;
    double m2 = 0;
    for (float f : means[i]) m2 += static_cast<double>(f) * f;
    r.constant = static_cast<float>(-m2 / 2);
    rig->rows.push_back(r);
  }
  rig->index_rows('J', true);
  rig->k3 = dicw::k3_bytes({static_cast<uint16_t>(kKanji.k), 40, 10, 30, 0.5f, 1.0f});
  DIC_LIST& x = rig->ctx;
  x.k1 = rig->dic.data();
  x.k2 = reinterpret_cast<const uint8_t*>(rig->rows.data());
  x.k2_index = rig->index;
  x.k2_count = Set_Count_Codetbl(rig->rows.data());
  x.k2_work = rig->work;
  x.k3 = rig->k3.data();
  return rig;
}

Rig& rig_of(int which) {
  static std::unique_ptr<Rig> rigs[3];
  if (!rigs[which])
    rigs[which] = which == 0 ? hand_rig() : which == 1 ? printed_rig() : kanji_rig();
  return *rigs[which];
}
const char* const kLabels[] = {"handwritten digit, 60 classes", "printed character, T2 of 144 rows",
                               "kanji, 3000 classes, pre-classification to 30"};

// state.range(0): 0 handwritten digit, 1 printed, 2 kanji; range(1): level.
void BM_FeaturesAndCompare(benchmark::State& state) {
  Rig& rig = rig_of(static_cast<int>(state.range(0)));
  const uint8_t level = static_cast<uint8_t>(state.range(1));
  size_t k = 0;
  for (auto _ : state) {
    const uint32_t found = rig.run(*rig.prepared[k], level);
    if (found == 0) {
      state.SkipWithError("no candidate");
      break;
    }
    benchmark::DoNotOptimize(found);
    k = (k + 1) % rig.prepared.size();
  }
  state.SetLabel(kLabels[state.range(0)]);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FeaturesAndCompare)
    ->ArgsProduct({{0, 1, 2}, {0, 4}})
    ->ArgNames({"set", "level"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
