// Classification end to end on an installed dictionary set: fields drawn
// with testkit (printed digits and letters in two fonts at three
// resolutions, handwriting-like digits and katakana, kanji) are classified
// by tagen_rcg against a small set that the test trains from other
// renderings, writes as member files with the dictionary writer, installs
// in a sandbox and opens. The same set serves the grouped comparison, the
// restriction lists, the alternative-set passes, the error codes and the
// kanji compare exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Moji_Recog/src/classify.h"
#include "Moji_Recog/src/dicwrite.h"
#include "Moji_Recog/src/hfld/chrcut.h"
#include "Moji_Recog/src/tagen/tagen.h"
#include "Moji_Recog/src/tests/dicset.h"
#include "Moji_Recog/src/tests/drawnfield.h"
#include "control/common/code_tables.h"

namespace {

using gctest::Cls;
using gctest::digit_classes;

using namespace glyphcore;
using testkit::Font;

// ---------------------------------------------------------------------------
// The classes.
// ---------------------------------------------------------------------------
uint8_t ebcdic_of_jis8(uint8_t jis8) {
  for (int c = 0x40; c < 256; ++c)
    if (codecnv::kEbcdicToJis8[c] == jis8) return static_cast<uint8_t>(c);
  return 0;
}

std::vector<Cls> letter_classes() {
  std::vector<Cls> v;
  for (char c = 'A'; c <= 'Z'; ++c)
    v.push_back({ebcdic_of_jis8(static_cast<uint8_t>(c)), static_cast<uint16_t>(0x2300 + c),
                 static_cast<char32_t>(c)});
  return v;
}

// Full-width katakana in the order of the half-width codes 0xB1 .. 0xDD.
const std::u32string kKana =
    U"アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン";

Cls kana_class(uint8_t ebcdic) {
  const uint8_t jis8 = codecnv::kEbcdicToJis8[ebcdic];
  return {ebcdic, static_cast<uint16_t>(0x2522 + (jis8 - 0xB1)), kKana[jis8 - 0xB1]};
}

// A katakana whose voiced form has a one-byte code of its own, and that form.
struct VoicedPair {
  Cls base, voiced;
};
VoicedPair voiced_pair() {
  for (int code = 64; code <= 255; ++code) {
    uint8_t base = 0, mark = 0;
    if (split_dakhan(static_cast<uint8_t>(code), &base, &mark) == 0 || mark != 0xBE) continue;
    const uint8_t jis8 = codecnv::kEbcdicToJis8[base];
    if (jis8 < 0xB6 || jis8 > 0xDD) continue;
    Cls b = kana_class(base);
    // The voiced glyph follows its base in Unicode (カ ガ, サ ザ, ...).
    return {b, {static_cast<uint8_t>(code), static_cast<uint16_t>(b.jis + 1), b.glyph + 1}};
  }
  return {};
}

std::vector<Cls> kana_classes() {
  std::vector<Cls> v;
  for (uint8_t jis8 = 0xB1; jis8 < 0xB1 + 20; ++jis8) v.push_back(kana_class(ebcdic_of_jis8(jis8)));
  const VoicedPair p = voiced_pair();
  if (std::none_of(v.begin(), v.end(), [&](const Cls& c) { return c.ebcdic == p.base.ebcdic; }))
    v.push_back(p.base);
  v.push_back(p.voiced);
  return v;
}

uint16_t sjis_to_jis(uint16_t sjis) {
  int s1 = sjis >> 8, s2 = sjis & 0xFF;
  const int row = (s1 - (s1 < 0xA0 ? 0x70 : 0xB0)) * 2;
  if (s2 < 0x9F) return static_cast<uint16_t>(((row - 1) << 8) | (s2 - (s2 > 0x7F ? 0x20 : 0x1F)));
  return static_cast<uint16_t>((row << 8) | (s2 - 0x7E));
}

// Thirty kanji read in the tests, then two that only the compare exports
// meet: right (its row excluded) and left (outside the whole-table
// comparison).
std::vector<Cls> kanji_classes() {
  const std::u32string glyphs = U"一中山川田十大小木人日本月火水金土上下年森林口目耳手足力円石右左";
  // Narrow literals are Shift-JIS in this library's sources.
  const std::string sjis = "一中山川田十大小木人日本月火水金土上下年森林口目耳手足力円石右左";
  std::vector<Cls> v;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const uint16_t s = static_cast<uint16_t>((static_cast<uint8_t>(sjis[2 * i]) << 8) |
                                             static_cast<uint8_t>(sjis[2 * i + 1]));
    v.push_back({0, sjis_to_jis(s), glyphs[i]});
    EXPECT_EQ(dicw::jis_to_sjis(v.back().jis), s);
  }
  return v;
}

std::u32string text_of(const std::vector<Cls>& v) {
  std::u32string s;
  for (const Cls& c : v) s += c.glyph;
  return s;
}

using Field = gctest::DrawnCcbs;
using gctest::field_style;

int raw_of(uint32_t kind) { return kind == 0x90 ? 392 : 176; }
int dim_of(uint32_t kind) { return kind == 0x90 ? 120 : 90; }

// Category bits of the one-byte codes (digits 0x04, letters 0x08, katakana
// 0x10), for the code table of the set.
uint8_t kind_bits(const Cls& c) {
  if (c.ebcdic >= 0xF0) return kKindDigit;
  const uint8_t jis8 = codecnv::kEbcdicToJis8[c.ebcdic];
  return jis8 >= 'A' && jis8 <= 'Z' ? kKindLetter : kKindKatakana;
}

// ---------------------------------------------------------------------------
// The members the test trains, in the dictionary writer's stored forms.
// ---------------------------------------------------------------------------
// A Bayes dictionary ('F') with the extractor's projection and one
// simple-form template per mean; `offsets` receives each template's row
// offset.
std::vector<uint8_t> bayes_dictionary(uint32_t kind, const std::vector<float>& projection,
                                      const std::vector<std::vector<float>>& means,
                                      std::vector<uint32_t>* offsets = nullptr) {
  dicw::BayesDictionary d;
  d.form = kBayesFloat;
  d.raw_dimension = static_cast<uint16_t>(raw_of(kind));
  d.dimension = static_cast<uint16_t>(dim_of(kind));
  d.projection = projection;
  for (const std::vector<float>& m : means) d.templates.push_back({.simple = true, .mean = m});
  std::vector<uint8_t> bytes = dicw::bayes_dictionary_bytes(d, offsets);
  EXPECT_FALSE(bytes.empty());
  return bytes;
}

// Printed templates: one group of one alternative over the 14 feature
// blocks of each vector.
std::vector<uint8_t> printed_templates(const std::vector<std::vector<uint8_t>>& features,
                                       std::vector<uint32_t>* offsets) {
  std::vector<dicw::PrintedTemplate> templates;
  for (const std::vector<uint8_t>& f : features) {
    std::vector<dicw::PrintedBlock> blocks(kPrintedFeatureBlocks);
    for (size_t b = 0; b < blocks.size(); ++b) std::memcpy(blocks[b].data(), f.data() + 16 * b, 16);
    templates.push_back({{{blocks}}});
  }
  std::vector<uint8_t> bytes = dicw::printed_templates_bytes(templates, offsets);
  EXPECT_FALSE(bytes.empty());
  return bytes;
}

// The projection of an extractor: fixed pseudo-random values.
std::vector<float> projection(uint32_t kind) {
  std::vector<float> m(static_cast<size_t>(raw_of(kind)) * dim_of(kind));
  uint64_t s = 0x9E3779B97F4A7C15ull ^ kind;
  for (float& v : m) {
    s ^= s << 13, s ^= s >> 7, s ^= s << 17;
    v = static_cast<float>(static_cast<int>(s % 2049) - 1024) / 1024.0f;
  }
  return m;
}

// The Bayes parameters every class record and the K3 header carry.
dicw::ClassRecord bayes_record(uint16_t key) {
  dicw::ClassRecord r;
  r.key = key;
  r.k = 1;
  r.n1 = 10;
  r.n2 = 10;
  r.s = 1.0f;
  r.t = 1.0f;
  r.pre_count = 10;
  return r;
}

// ---------------------------------------------------------------------------
// Training: the features of renderings, through the library's own cut and
// extractors (a context holding only the dictionary header, for the
// projection).
// ---------------------------------------------------------------------------
std::vector<std::vector<uint8_t>> features_of(uint32_t kind, const std::vector<Cls>& classes,
                                              const testkit::FieldStyle& s,
                                              const std::vector<uint8_t>& header) {
  DIC_LIST ctx;
  std::memset(&ctx, 0, sizeof ctx);
  if (kind == 0x90) ctx.k1 = header.data();
  if (kind == 0xA0) ctx.a3 = header.data();
  Field f(kind, text_of(classes), s, &ctx, 1);
  std::vector<std::vector<uint8_t>> out;
  for (CCB& c : f.ccbs) {
    EXPECT_EQ(tagen_img_prepare(&c, &f.image), 0u);
    tagen_ftr(&c);
    EXPECT_EQ(c.state & kCcbRejected, 0) << "features of a training rendering";
    out.emplace_back(c.features, c.features + c.feature_length);
  }
  return out;
}

// Mean feature vectors over several renderings.
std::vector<std::vector<float>> means_of(uint32_t kind, const std::vector<Cls>& classes,
                                         const std::vector<testkit::FieldStyle>& styles,
                                         const std::vector<uint8_t>& header) {
  const int d = dim_of(kind);
  std::vector<std::vector<float>> sum(classes.size(), std::vector<float>(d, 0.0f));
  for (const testkit::FieldStyle& s : styles) {
    const auto f = features_of(kind, classes, s, header);
    for (size_t i = 0; i < classes.size(); ++i) {
      const auto* x = reinterpret_cast<const float*>(f[i].data());
      for (int j = 0; j < d; ++j) sum[i][j] += x[j] / static_cast<float>(styles.size());
    }
  }
  return sum;
}

float constant_of(const std::vector<float>& mean) {
  double m2 = 0;
  for (float v : mean) m2 += static_cast<double>(v) * v;
  return static_cast<float>(-m2 / 2);
}

// ---------------------------------------------------------------------------
// The set.
// ---------------------------------------------------------------------------
struct TrainedSet {
  std::vector<Cls> printed;      // digits and letters; four rows each (two fonts, two sizes)
  std::vector<Cls> hand;         // handwritten digits and katakana
  std::vector<Cls> kanji;        // the thirty read in the tests
  std::vector<Cls> kanji_extra;  // right and left
  std::vector<dicw::SetMember> members;

  // What the rows of T2 were trained on, in row order within each class.
  static std::vector<testkit::FieldStyle> printed_styles() {
    return {field_style(Font::OcrB, 12, 220), field_style(Font::OcrB, 22, 260),
            field_style(Font::DejaVuSans, 12, 220), field_style(Font::DejaVuSans, 22, 260)};
  }
  static std::vector<testkit::FieldStyle> hand_styles(Font font) {
    return {field_style(font, 12, 240), field_style(font, 12, 240, 0.1),
            field_style(font, 12, 240, -0.1), field_style(font, 13, 220, 0.05, 0.8, 11),
            field_style(font, 11, 260, -0.05, 0.8, 12)};
  }

  TrainedSet() {
    printed = digit_classes();
    for (const Cls& c : letter_classes()) printed.push_back(c);
    hand = digit_classes();
    for (const Cls& c : kana_classes()) hand.push_back(c);
    kanji = kanji_classes();
    kanji_extra.assign(kanji.end() - 2, kanji.end());
    kanji.resize(30);

    uint8_t hand_kinds[256] = {}, print_kinds[256] = {};
    for (const Cls& c : printed) print_kinds[c.ebcdic] = kind_bits(c);
    for (const Cls& c : hand) hand_kinds[c.ebcdic] = kind_bits(c);
    // The voiced kana is reached only through the voiced marks.
    hand_kinds[hand.back().ebcdic] = 0;
    members.push_back({"LEXDICB1.dic", dicw::code_table_bytes(hand_kinds, print_kinds), "codes"});

    // Printed ANK: T1 templates, T2 rows.
    {
      std::vector<std::vector<uint8_t>> feats(printed.size() * 4);
      const auto styles = printed_styles();
      const std::vector<Cls> digits(printed.begin(), printed.begin() + 10);
      const std::vector<Cls> letters(printed.begin() + 10, printed.end());
      for (size_t s = 0; s < styles.size(); ++s) {
        const auto fd = features_of(0x60, digits, styles[s], {});
        const auto fl = features_of(0x60, letters, styles[s], {});
        for (size_t i = 0; i < printed.size(); ++i) feats[i * 4 + s] = i < 10 ? fd[i] : fl[i - 10];
      }
      std::vector<uint32_t> offsets;
      const std::vector<uint8_t> t1 = printed_templates(feats, &offsets);
      std::vector<CMP_CODETBL> rows;
      for (size_t i = 0; i < feats.size(); ++i) {
        const Cls& c = printed[i / 4];
        CMP_CODETBL r = dicw::class_row(c.ebcdic, codecnv::kEbcdicToJis8[c.ebcdic], c.jis, 0);
        r.category = 0x8001;
        rows.push_back(r);
      }
      std::vector<int32_t> index(rows.size());
      for (size_t i = 0; i < index.size(); ++i) index[i] = static_cast<int32_t>(i);
      dicw::set_template_offsets(rows, index, offsets);
      members.push_back({"LEXDICT1.dic", t1, "printed templates"});
      members.push_back({"LEXDICT2.dic", dicw::class_table_bytes(rows), "printed classes"});
    }
    // Handwritten ANK: A3, A4, A5; the alternative set AA, AB (the digits
    // again, with pass numbers on their rows).
    {
      const std::vector<float> m = projection(0xA0);
      const auto empty = bayes_dictionary(0xA0, m, {});
      const std::vector<Cls> digits(hand.begin(), hand.begin() + 10);
      const std::vector<Cls> kana(hand.begin() + 10, hand.end());
      auto means = means_of(0xA0, digits, hand_styles(Font::DejaVuSans), empty);
      for (auto& k : means_of(0xA0, kana, hand_styles(Font::IpaGothic), empty)) means.push_back(k);
      std::vector<uint32_t> offsets;
      const std::vector<uint8_t> a3 = bayes_dictionary(0xA0, m, means, &offsets);
      std::vector<CMP_CODETBL> rows, alt;
      for (size_t i = 0; i < hand.size(); ++i) {
        const Cls& c = hand[i];
        CMP_CODETBL r =
            dicw::class_row(c.ebcdic, codecnv::kEbcdicToJis8[c.ebcdic], c.jis, offsets.at(i));
        r.category = 0x8001;
        r.constant = constant_of(means[i]);
        rows.push_back(r);
        if (i < 10) {
          r.pass = static_cast<uint16_t>(i >= 1 && i <= 3 ? i : 9);
          alt.push_back(r);
        }
      }
      members.push_back({"LEXDICA3.dic", a3, "handwritten dictionary"});
      members.push_back({"LEXDICA4.dic", dicw::class_table_bytes(rows), "handwritten classes"});
      std::vector<dicw::ClassRecord> records;
      for (uint16_t pass = 0; pass <= 3; ++pass) {
        dicw::ClassRecord r = bayes_record(kKindDigit);
        r.pass = pass;
        r.threshold = static_cast<float>(100 + pass);
        records.push_back(r);
      }
      records.push_back(bayes_record(kKindKatakana));
      // Reject test only, no DP step, as the dictionary builder's set.
      members.push_back({"LEXDICA5.dic", dicw::class_records_bytes(records, 0x0014), "class records"});
      members.push_back({"LEXDICAA.dic", a3, "alternative dictionary"});
      members.push_back({"LEXDICAB.dic", dicw::class_table_bytes(alt), "alternative classes"});
    }
    // Handwritten kanji: K1, K2, K3.
    {
      const std::vector<float> m = projection(0x90);
      const auto empty = bayes_dictionary(0x90, m, {});
      std::vector<Cls> all = kanji;
      all.insert(all.end(), kanji_extra.begin(), kanji_extra.end());
      const auto means = means_of(0x90, all, {field_style(Font::IpaGothic, 14, 240)}, empty);
      std::vector<uint32_t> offsets;
      const std::vector<uint8_t> k1 = bayes_dictionary(0x90, m, means, &offsets);
      std::vector<CMP_CODETBL> rows;
      for (size_t i = 0; i < all.size(); ++i) {
        CMP_CODETBL r = dicw::class_row(0, 0, all[i].jis, offsets.at(i));
        r.category = 0x8001;
        r.constant = constant_of(means[i]);
        rows.push_back(r);
      }
      rows[30].flags |= kRowExcluded;
      rows[31].category = 1;
      members.push_back({"LEXDICK1.dic", k1, "kanji"});
      members.push_back({"LEXDICK2.dic", dicw::class_table_bytes(rows), "kanji classes"});
      const dicw::ClassRecord r = bayes_record(1);
      members.push_back({"LEXDICK3.dic", dicw::k3_bytes({r.k, r.n1, r.n2, r.pre_count, r.s, r.t}),
                         "kanji header"});
    }
  }

  // Writes the set (without the named members) into the sandbox, installs
  // and opens it.
  gctest::Context install(const testkit::Sandbox& sb, const std::string& name,
                          const std::vector<std::string>& leave_out = {}) const {
    std::vector<dicw::SetMember> chosen;
    for (const dicw::SetMember& m : members)
      if (std::find(leave_out.begin(), leave_out.end(), m.name) == leave_out.end())
        chosen.push_back(m);
    const std::string src = sb.make_dir(name) + "/src";
    EXPECT_EQ(dicw::write_set(src, "Trained", "Trained dictionaries", 1, chosen), 0u);
    EXPECT_EQ(dicw::check_set(src), std::vector<std::string>{});
    const std::string inst = sb.root() + "/" + name + "/inst";
    EXPECT_EQ(Vesk_MojiRecog_Install(src.c_str(), inst.c_str(), nullptr, 'C', 0), 0u);
    gctest::Context ctx = gctest::make_context();
    EXPECT_EQ(Vesk_MojiRecog_Open(ctx.get()), 0u);
    return ctx;
  }
};

const TrainedSet& trained() {
  static const TrainedSet set;
  return set;
}

// The installed set, shared by the tests of this file.
class InstalledSet : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sandbox_ = new testkit::Sandbox;
    ctx_ = new gctest::Context(trained().install(*sandbox_, "set"));
  }
  static void TearDownTestSuite() {
    delete ctx_;
    delete sandbox_;
    ctx_ = nullptr;
    sandbox_ = nullptr;
  }
  DIC_LIST* ctx() { return ctx_->get(); }

  // Class rows keep JIS codes with the high bit set on both bytes.
  static uint16_t expected(uint32_t kind, const Cls& c) {
    return kind == 0x90 ? static_cast<uint16_t>(c.jis | 0x8080) : c.ebcdic;
  }

  static testkit::Sandbox* sandbox_;
  static gctest::Context* ctx_;
};
testkit::Sandbox* InstalledSet::sandbox_ = nullptr;
gctest::Context* InstalledSet::ctx_ = nullptr;

struct Scenario {
  std::string what;
  uint32_t kind;
  uint16_t category;
  std::vector<Cls> classes;  // read in this order, twice for handwriting
  testkit::FieldStyle read;
  bool all_right;  // every character right, else at least 90 %
};

std::vector<Scenario> scenarios() {
  const TrainedSet& t = trained();
  const std::vector<Cls> digits(t.printed.begin(), t.printed.begin() + 10);
  const std::vector<Cls> letters(t.printed.begin() + 10, t.printed.end());
  const std::vector<Cls> kana(t.hand.begin() + 10, t.hand.end() - 1);  // not the voiced one
  std::vector<Scenario> v;
  // Printed: 11 pt at 200 dpi and 10 pt at 240 dpi fit the 48-pixel side;
  // 18 pt at 300 dpi is taller and is read on the normalised image.
  const struct {
    int dpi;
    double points;
  } sizes[] = {{200, 11}, {240, 10}, {300, 18}};
  for (Font font : {Font::OcrB, Font::DejaVuSans})
    for (const auto& z : sizes) {
      const std::string f = font == Font::OcrB ? "OCR-B" : "DejaVu";
      const std::string at = " at " + std::to_string(z.dpi) + " dpi";
      v.push_back({"printed " + f + " digits" + at, 0x60, kKindDigit, digits,
                   field_style(font, z.points, z.dpi), true});
      v.push_back({"printed " + f + " letters" + at, 0x60, kKindLetter, letters,
                   field_style(font, z.points, z.dpi), true});
    }
  std::vector<Cls> twice = digit_classes();
  for (const Cls& c : digit_classes()) twice.push_back(c);
  v.push_back({"handwritten digits", 0xA0, kKindDigit, twice,
               field_style(Font::DejaVuSans, 12, 240, 0.15, 1.0, 5), false});
  std::vector<Cls> kana2 = kana;
  for (const Cls& c : kana) kana2.push_back(c);
  v.push_back({"handwritten katakana", 0xA0, kKindKatakana, kana2,
               field_style(Font::IpaGothic, 12, 240, -0.12, 1.0, 9), false});
  v.push_back({"kanji", 0x90, 1, t.kanji, field_style(Font::IpaGothic, 12, 200), false});
  return v;
}

TEST_F(InstalledSet, ClassifiesDrawnFields) {
  uint16_t printed_forms = 0;
  for (const Scenario& s : scenarios()) {
    SCOPED_TRACE(s.what);
    Field f(s.kind, text_of(s.classes), s.read, ctx(), s.category);
    ASSERT_EQ(f.classify(), 0u);
    size_t right = 0;
    for (size_t i = 0; i < f.ccbs.size(); ++i) {
      const CCB& c = f.ccbs[i];
      EXPECT_NE(c.state & kCcbDecided, 0);
      ASSERT_GT(c.raw.count, 0u) << i;
      if (s.kind == 0x60) printed_forms |= c.image_state & kImageFormBits;
      if (gctest::candidate_code(c, 0) == expected(s.kind, s.classes[i])) {
        ++right;
      } else if (s.all_right) {
        ADD_FAILURE() << "character " << i << " read wrong";
      }
    }
    EXPECT_GE(right * 10, f.ccbs.size() * 9) << right << " of " << f.ccbs.size();
  }
  EXPECT_EQ(printed_forms, kImageFormBits)
      << "printed characters on the plain and the normalised image";
}

// Processor level 4 (grouped, with pre-classification) finds exactly the
// candidates and distances of level 0.
TEST_F(InstalledSet, GroupedEqualsOneByOne) {
  for (const Scenario& s : scenarios()) {
    SCOPED_TRACE(s.what);
    Field one(s.kind, text_of(s.classes), s.read, ctx(), s.category);
    Field grouped(s.kind, text_of(s.classes), s.read, ctx(), s.category);
    grouped.level(4);
    ASSERT_EQ(one.classify(), 0u);
    ASSERT_EQ(grouped.classify(), 0u);
    gctest::expect_same_candidates(one, grouped);
  }
}

TEST_F(InstalledSet, RestrictionListsWithVoicedMarks) {
  const VoicedPair p = voiced_pair();
  ASSERT_NE(p.voiced.ebcdic, 0);
  const Cls other = kana_class(ebcdic_of_jis8(0xB1));  // a kana without voiced form
  const auto read = [&](const std::vector<uint8_t>& list, bool restricted, uint16_t value46,
                        uint16_t cut_flags) {
    Field f(0xA0, std::u32string(1, p.base.glyph), field_style(Font::IpaGothic, 12, 240), ctx(),
            kKindKatakana);
    CCB& c = f.ccbs[0];
    c.restriction = list.empty() ? nullptr : list.data();
    if (restricted) c.mode |= kModeRestricted;
    c.value46 = value46;
    c.cut_flags = cut_flags;
    EXPECT_EQ(f.classify(), 0u);
    std::vector<uint8_t> got;
    for (uint32_t i = 0; i < c.raw.count; ++i)
      got.push_back(static_cast<uint8_t>(gctest::candidate_code(c, i)));
    std::sort(got.begin(), got.end());
    return got;
  };
  const auto sorted = [](std::vector<uint8_t> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  // Restricted: exactly the listed codes, and the voiced forms of listed
  // base kana when the list names the mark and the field allows marks.
  EXPECT_EQ(read({p.base.ebcdic, 0}, true, 0, 0), sorted({p.base.ebcdic}));
  EXPECT_EQ(read({p.base.ebcdic, 0xBE, 0}, true, 1, 0), sorted({p.base.ebcdic, p.voiced.ebcdic}));
  EXPECT_EQ(read({p.base.ebcdic, 0xBE, 0}, true, 0, 0), sorted({p.base.ebcdic}))
      << "the mark listed, marks not allowed";
  EXPECT_EQ(read({other.ebcdic, 0xBE, 0}, true, 1, 0), sorted({other.ebcdic}));
  EXPECT_EQ(read({0xBE, 0}, true, 1, 0), std::vector<uint8_t>{}) << "no base kana listed";
  // By category: the voiced form joins the katakana chosen when the list
  // holds only the mark, or when the field's category allows voiced marks.
  const auto has_voiced = [&](const std::vector<uint8_t>& got) {
    return std::find(got.begin(), got.end(), p.voiced.ebcdic) != got.end();
  };
  EXPECT_FALSE(has_voiced(read({}, false, 0, 0)));
  EXPECT_TRUE(has_voiced(read({0xBE, 0}, false, 1, 0)));
  EXPECT_FALSE(has_voiced(read({0xBE, 0}, false, 0, 0)));
  EXPECT_TRUE(has_voiced(read({}, false, 0, 0x0008)));
}

// The alternative-set passes on the installed set (AA, AB and the class
// records of passes 0 to 3).
TEST_F(InstalledSet, AlternativeSetPasses) {
  ASSERT_NE(ctx()->aa, nullptr);
  Field f(0xA0, U"7", field_style(Font::DejaVuSans, 12, 240), ctx(), kKindDigit);
  gctest::expect_alternative_passes(f.ccbs[0], f.image);
}

// The classifier's codes: a CCB without a dictionary set reaching the
// comparison, a set installed without a part it needs, and every work area
// failing in turn (none is left taken).
TEST_F(InstalledSet, ErrorCodes) {
  {
    SCOPED_TRACE("printed character without a context");
    Field f(0x60, U"12", field_style(Font::OcrB, 10, 240), nullptr, kKindDigit);
    EXPECT_EQ(f.classify(), kTagenNoDicSet);
    EXPECT_NE(f.ccbs[0].state & kCcbError, 0);
    EXPECT_EQ(f.ccbs[1].state & kCcbDecided, 0) << "the call stops at the first error";
  }
  {
    SCOPED_TRACE("set without its kanji header");
    testkit::Sandbox sb;
    gctest::Context partial = trained().install(sb, "partial", {"LEXDICK3.dic"});
    ASSERT_EQ(partial->k3, nullptr);
    ASSERT_NE(partial->k1, nullptr);
    Field f(0x90, U"一中", field_style(Font::IpaGothic, 12, 200), partial.get(), 1);
    EXPECT_EQ(f.classify(), kTagenDicMissing);
    EXPECT_NE(f.ccbs[0].state & kCcbError, 0);
    Field printed(0x60, U"12", field_style(Font::OcrB, 10, 240), partial.get(), kKindDigit);
    EXPECT_EQ(printed.classify(), 0u) << "other kinds still read";
  }
  gctest::expect_work_memory_codes([&] {
    return Field(0xA0, U"123", field_style(Font::DejaVuSans, 12, 240), ctx(), kKindDigit);
  });
}

// The first CCB of a field adds the milliseconds of the features, the
// comparison and the decision to its timing words while +44 bit 0x1000 asks
// for them; a full word stays full.
TEST_F(InstalledSet, TimingWords) {
  const auto run = [&](uint16_t mode_bits, uint16_t start) {
    Field f(0x90, U"一中山", field_style(Font::IpaGothic, 12, 200), ctx(), 1);
    f.ccbs[0].mode_bits = mode_bits;
    for (uint16_t& t : f.ccbs[0].timing) t = start;
    EXPECT_EQ(f.classify(), 0u);
    for (const CCB& c : f.ccbs) EXPECT_NE(c.state & kCcbDecided, 0);
    return std::vector<uint16_t>(f.ccbs[0].timing, f.ccbs[0].timing + 3);
  };
  EXPECT_EQ(run(0, 7), (std::vector<uint16_t>{7, 7, 7})) << "not asked for";
  EXPECT_EQ(run(0x1000, 0xFFFF), (std::vector<uint16_t>{0xFFFF, 0xFFFF, 0xFFFF}));
  for (uint16_t t : run(0x1000, 0)) EXPECT_LT(t, 60000);
}

// The kanji compare exports on the installed set find what the classifier
// finds.
TEST_F(InstalledSet, KanjiCompareExports) {
  const std::vector<Cls>& kanji = trained().kanji;
  const std::vector<Cls>& extra = trained().kanji_extra;
  Field f(0x90, U"中", field_style(Font::IpaGothic, 12, 200), ctx(), 1);
  ASSERT_EQ(f.classify(), 0u);
  const CCB& c = f.ccbs[0];
  ASSERT_GT(c.raw.count, 0u);
  const auto* x = reinterpret_cast<const float*>(c.features);
  const auto* k2 = reinterpret_cast<const CMP_CODETBL*>(ctx()->k2);
  const auto codes_of = [&](const CCB_CAND* out, uint32_t n) {
    std::vector<uint16_t> v;
    for (uint32_t i = 0; i < n; ++i)
      v.push_back(static_cast<uint16_t>(k2[out[i].row].jis & 0x7F7F));
    std::sort(v.begin(), v.end());
    return v;
  };
  CCB_CAND out[21];
  {
    SCOPED_TRACE("listed classes");
    std::vector<uint16_t> codes;
    for (size_t i = 0; i < 6; ++i) codes.push_back(static_cast<uint16_t>(kanji[i].jis | 0x8080));
    codes.push_back(0x2121 | 0x8080);                               // no such class
    codes.push_back(static_cast<uint16_t>(extra[0].jis | 0x8080));  // its only row excluded
    codes.push_back(0);
    const uint32_t n = Vesk_MjRcg_HKanji_Compare(x, codes.data(), ctx(), 20, out, 0);
    std::vector<uint16_t> want;
    for (size_t i = 0; i < 6; ++i) want.push_back(kanji[i].jis);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(codes_of(out, n), want);
    EXPECT_EQ(out[n].row, kNoCandidateRow);
    EXPECT_EQ(out[0].row, c.raw.cand[0].row) << "the classifier's first candidate";
    EXPECT_EQ(out[0].distance, c.raw.cand[0].distance);
    EXPECT_EQ(Vesk_MjRcg_HKanji_Compare(x, codes.data(), ctx(), 20, out, 2), 0u)
        << "no row meets the mask";
  }
  {
    SCOPED_TRACE("whole table");
    const uint32_t n = Vesk_MjRcg_HKanji_Compare(x, nullptr, ctx(), 20, out, 0);
    EXPECT_EQ(n, 20u);
    EXPECT_EQ(out[0].row, c.raw.cand[0].row);
    // The classifier's candidates (its category takes every row that may
    // be compared) without left, whose row lacks bit 0x8000.
    std::vector<uint32_t> want;
    for (uint32_t i = 0; i < c.raw.count; ++i)
      if (c.raw.cand[i].row != 31) want.push_back(c.raw.cand[i].row);
    for (uint32_t i = 0; i < n && i < want.size(); ++i) EXPECT_EQ(out[i].row, want[i]) << i;
    EXPECT_LT(want.size(), c.raw.count) << "left is among the classifier's candidates";
    for (uint32_t i = 0; i < n; ++i) EXPECT_NE(out[i].row, 31u) << "left";
    for (uint32_t i = 0; i < c.raw.count; ++i) EXPECT_NE(c.raw.cand[i].row, 30u) << "right";
    EXPECT_EQ(Vesk_MjRcg_HKanji_Compare(x, nullptr, ctx(), 3, out, 0), 3u);
  }
  {
    SCOPED_TRACE("overmark group");
    const uint16_t given = static_cast<uint16_t>(kanji[1].jis | 0x8080);
    // The given field expects the given code, the three others their own.
    uint16_t expected[4][2] = {};
    expected[0][0] = given;
    for (int i = 1; i < 4; ++i) expected[i][0] = static_cast<uint16_t>(kanji[5 + i].jis | 0x8080);
    FLDFMT fields[4] = {};
    for (int i = 0; i < 4; ++i) {
      fields[i].overmark_group = 3;
      fields[i].ccb_values = expected[i];
      if (i < 3) fields[i].next = &fields[i + 1];
    }
    const uint32_t n = Vesk_MjRcg_HKanji_CompareExt(x, nullptr, ctx(), 8, out, given, fields, 0);
    ASSERT_EQ(n, 4u);
    EXPECT_EQ(k2[out[0].row].jis, given) << "the given code first";
    std::vector<uint16_t> want = {kanji[1].jis, kanji[6].jis, kanji[7].jis, kanji[8].jis};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(codes_of(out, n), want);
    for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(out[i].distance, 0.0f);
    EXPECT_EQ(out[n].row, kNoCandidateRow);
  }
  {
    SCOPED_TRACE("free recogniser without dictionary or header");
    std::vector<const CMP_CODETBL*> list = {&k2[0], &k2[1], nullptr};
    HKANJI_DIC_HOLDER whole{ctx()->k1, ctx()->k3, k2};
    EXPECT_EQ(Vesk_MjRcg_HFreeKanji_Compare(x, list.data(), &whole, 20, out), 2u);
    HKANJI_DIC_HOLDER no_dic{nullptr, ctx()->k3, k2};
    EXPECT_EQ(Vesk_MjRcg_HFreeKanji_Compare(x, list.data(), &no_dic, 20, out), 0u);
    HKANJI_DIC_HOLDER no_header{ctx()->k1, nullptr, k2};
    EXPECT_EQ(Vesk_MjRcg_HFreeKanji_Compare(x, list.data(), &no_header, 20, out), 0u);
  }
}

}  // namespace
