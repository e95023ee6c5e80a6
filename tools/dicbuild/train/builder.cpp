// The builder's stages.
//
// Index
//   samples      collect, extract (raw vectors, in parallel, in fixed slots)
//   training     train_bayes_member (projection and parameters by
//                validation), train_a3 (and the image form), train_t1
//                (alternatives by validation)
//   thresholds   fit_thresholds, unseen_font_readings, fit_unseen_font_cuts
//   output       write, held_out, report lines, contact sheets
#include "tools/dicbuild/train/builder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <thread>

#include "Moji_Recog/src/dicwrite.h"
#include "Moji_Recog/src/fldfmt.h"
#include "platform/files.h"
#include "recog/CLASSREAD/classread.h"
#include "recog/KanjiFP/loosehand.h"
#include "recog/KanjiFP/seg/segparam.h"
#include "testkit/fielddraw.h"
#include "tools/dicbuild/output/output.h"
#include "tools/dicbuild/train/bayes.h"
#include "tools/dicbuild/train/convert.h"
#include "tools/dicbuild/train/dpmodels.h"
#include "tools/dicbuild/train/codes.h"
#include "tools/dicbuild/train/features.h"
#include "tools/dicbuild/train/heldout.h"
#include "tools/dicbuild/train/kanjibits.h"
#include "tools/dicbuild/train/patterns.h"
#include "tools/dicbuild/train/printed.h"
#include "tools/dicbuild/train/recognise.h"
#include "tools/dicbuild/train/report.h"
#include "tools/dicbuild/train/setio.h"
#include "tools/dicbuild/train/samples.h"
#include "tools/dicbuild/train/unseen.h"
#include "tools/dicbuild/train/wordtpl.h"
#include "tools/dicbuild/words/words.h"

namespace dicbuild {
namespace {

bool write_text(const std::string& path, const std::string& text) {
  return plat::write_file_atomic(path, text.data(), text.size()) == 0;
}

using Clock = std::chrono::steady_clock;

// One member's samples and what training makes of them.
struct Member {
  const char* name;          // "A3", "T1", "K1"
  SampleKind kind;
  std::vector<uint16_t> classes;   // Shift-JIS codes
  std::vector<Sample> samples;
  std::vector<std::vector<float>> raw;  // per sample; empty when refused
  std::vector<int> label;               // class index per sample
  std::vector<int> trained;             // class index -> template index (-1 none)
  std::vector<int> template_class;      // template index -> class index
  std::vector<uint16_t> untrained;      // classes left without a template
};

class Builder {
 public:
  explicit Builder(const BuildSettings& s) : s_(s), start_(Clock::now()) {}
  int run();

 private:
  void progress(const char* stage, const char* member, size_t done, size_t total) const {
    const double secs = std::chrono::duration<double>(Clock::now() - start_).count();
    std::printf("%-10s %-3s %5zu/%-5zu %7.1f s\n", stage, member, done, total, secs);
    std::fflush(stdout);
  }
  void collect(Member& m) const;
  void extract(Member& m, bool normalised = true) const;
  void index_templates(Member& m) const;
  std::vector<ClassRow> class_rows(const Member& m) const;
  uint16_t category_of(const Member& m, uint16_t sjis) const;
  // Correct first candidates of the validation split against a set.
  double validate(const Member& m, const Trained& t, const std::string& tag);
  std::vector<std::pair<Sample*, Reading>> read_split(Member& m, const Trained& t, Split split,
                                                      const std::string& tag);
  std::vector<std::pair<Sample*, Reading>> read_samples(Member& m, const Trained& t, const std::string& tag,
                                                        const std::function<bool(size_t)>& pick,
                                                        const std::function<uint16_t(uint16_t)>& category);
  double train_bayes_member(Member& m, Trained& t, bool kanji);
  void train_a3(Member& m, Trained& t);
  void train_t1(Member& m, Trained& t);
  void fit_thresholds(Member& m, Trained& t);
  std::vector<UnseenReading> unseen_font_readings(Member& m, const Trained& t);
  void fit_unseen_font_cuts(Member& m, Trained& t);
  std::vector<ReportLine> held_out(Member& m, DIC_LIST* context);
  bool read_free_pitch(TrainedFreePitch& out) const;
  bool read_restricted(dicw::K3Restricted& out) const;
  std::vector<uint16_t> key_confusions(Member& m, const Trained& t, const std::vector<uint16_t>& keys);
  bool make_words(const Trained& t, Member* kanji, TrainedSet& out);
  const std::vector<skkzip::ZipEntry>* postal();
  bool read_kanji_bits();

  const BuildSettings& s_;
  std::vector<skkzip::ZipEntry> zip_;  // the postal data, once read
  KanjiBits kanji_bits_;               // the kanji classes' vocabulary bits
  Clock::time_point start_;
  int candidate_ = 0;
  std::vector<std::string> choices_;  // what validation chose, for the report
  std::string last_choice_;           // the last Bayes member's projection and parameters
  // What the printed templates were trained from: per template its vectors
  // and their looks, the fonts by name, the chosen number of alternatives.
  struct PrintedVectors {
    std::vector<std::vector<std::vector<uint8_t>>> per;
    std::vector<std::vector<VectorLook>> looks;
    std::map<std::string, int> fonts;
    int alternatives = 0;
  } printed_;
};

void Builder::collect(Member& m) const {
  SampleRequest r;
  r.kind = m.kind;
  r.classes = m.classes;
  // Kanji classes are many: fewer samples each, but at least five, since
  // every fifth sample of a source is the validation split's.
  r.per_class = m.kind == SampleKind::kKanji ? std::max(5, s_.per_class / 2) : s_.per_class;
  r.dpis = m.kind == SampleKind::kKanji ? std::vector<int>{200, 300} : std::vector<int>{200, 240, 300, 400};
  r.seed = m.kind == SampleKind::kPrintedAnk ? 11 : m.kind == SampleKind::kHandwrittenAnk ? 23 : 37;
  r.threads = s_.threads;
  m.samples = source_samples(r, s_.mnist);
  std::map<uint16_t, int> index;
  for (size_t i = 0; i < m.classes.size(); ++i) index[m.classes[i]] = static_cast<int>(i);
  m.label.clear();
  for (const Sample& s : m.samples) {
    const auto it = index.find(s.sjis);
    m.label.push_back(it == index.end() ? -1 : it->second);
  }
  progress("samples", m.name, m.classes.size(), m.classes.size());
}

void Builder::extract(Member& m, bool normalised) const {
  m.raw.assign(m.samples.size(), {});
  const int threads = std::max(1, s_.threads);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      for (size_t i = static_cast<size_t>(t); i < m.samples.size(); i += static_cast<size_t>(threads))
        if (m.label[i] >= 0 && !raw_features(m.samples[i], m.raw[i], normalised)) m.raw[i].clear();
    });
  for (std::thread& th : pool) th.join();
  progress("features", m.name, m.classes.size(), m.classes.size());
}

// Templates for the classes with training vectors, in class order; a
// kanji-member class needs vectors of at least two sources (one source's
// look alone would not stand for the writers of a form).
void Builder::index_templates(Member& m) const {
  std::vector<std::set<std::string>> sources(m.classes.size());
  for (size_t i = 0; i < m.samples.size(); ++i)
    if (m.samples[i].split == Split::kTrain && !m.raw[i].empty() && m.label[i] >= 0)
      sources[static_cast<size_t>(m.label[i])].insert(m.samples[i].source);
  const size_t needed = m.kind == SampleKind::kKanji ? 2 : 1;
  m.trained.assign(m.classes.size(), -1);
  m.template_class.clear();
  m.untrained.clear();
  for (size_t c = 0; c < m.classes.size(); ++c) {
    if (sources[c].size() >= needed) {
      m.trained[c] = static_cast<int>(m.template_class.size());
      m.template_class.push_back(static_cast<int>(c));
    } else {
      m.untrained.push_back(m.classes[c]);
    }
  }
}

uint16_t Builder::category_of(const Member& m, uint16_t sjis) const {
  if (m.kind == SampleKind::kKanji) return 0;
  const uint8_t* kinds = moji_kind_table(m.kind == SampleKind::kPrintedAnk ? 0x60 : 0xA0, nullptr);
  const uint16_t bits = static_cast<uint16_t>(kinds[ebcdic_of(sjis)] & 0x1E);
  return bits != 0 ? bits : 0x1E;
}

std::vector<ClassRow> Builder::class_rows(const Member& m) const {
  std::vector<ClassRow> rows;
  if (m.kind == SampleKind::kKanji) {
    for (size_t c = 0; c < m.classes.size(); ++c) {
      ClassRow r;
      r.code = kanji_code(m.classes[c]);
      r.code.category |= kanji_bits_.of(m.classes[c]);
      r.template_index = m.trained[c];
      rows.push_back(r);
    }
    return rows;
  }
  std::map<uint8_t, int> by_code;
  for (size_t c = 0; c < m.classes.size(); ++c) by_code[ebcdic_of(m.classes[c])] = m.trained[c];
  for (uint8_t e : ank_output_codes(m.kind == SampleKind::kHandwrittenAnk)) {
    ClassRow r;
    r.code = ank_code(e);
    const auto it = by_code.find(e);
    r.template_index = it == by_code.end() ? -1 : it->second;
    rows.push_back(r);
  }
  return rows;
}

std::vector<std::pair<Sample*, Reading>> Builder::read_split(Member& m, const Trained& t, Split split,
                                                             const std::string& tag) {
  return read_samples(m, t, tag, [&](size_t i) { return m.samples[i].split == split; },
                      [&](uint16_t sjis) { return category_of(m, sjis); });
}

std::vector<std::pair<Sample*, Reading>> Builder::read_samples(Member& m, const Trained& t, const std::string& tag,
                                                               const std::function<bool(size_t)>& pick,
                                                               const std::function<uint16_t(uint16_t)>& category) {
  const std::string folder = s_.work + "/" + tag;
  std::vector<std::string> findings;
  std::vector<std::pair<Sample*, Reading>> out;
  if (write_trained_set(folder, t, findings) != 0) return out;
  for (const std::string& f : findings) std::fprintf(stderr, "quorrel-dicbuild: %s: %s\n", tag.c_str(), f.c_str());
  OpenSet set(folder, s_.work);
  if (set.status() != 0) {
    std::fprintf(stderr, "quorrel-dicbuild: %s: the set does not open (0x%08X)\n", tag.c_str(), set.status());
    return out;
  }
  for (size_t i = 0; i < m.samples.size(); ++i) {
    Sample& s = m.samples[i];
    if (m.label[i] < 0 || !pick(i)) continue;
    out.emplace_back(&s, read_sample(set.context(), s, category(s.sjis)));
  }
  return out;
}

// The gap from the first candidate to the nearest class outside its own
// template, as the reject test weighs it against the margin: a printed
// small kana and its large form are one shape to a classifier of cut
// characters (read_right counts either as read right), so the gap is
// measured outside the pair. Infinite when there is no such class.
double runner_up_gap(SampleKind kind, const Reading& r) {
  const uint8_t partner = size_partner(kind, r.raw[0].code);
  for (const Candidate& c : r.raw)
    if (c.template_offset != r.raw[0].template_offset && (partner == 0 || c.code != partner))
      return static_cast<double>(c.distance) - r.raw[0].distance;
  return std::numeric_limits<double>::infinity();
}

// The share of the validation split read right. A printed small kana's
// sample is read right as either form of its pair whatever the templates,
// so it says nothing of them and is left out.
double Builder::validate(const Member& mc, const Trained& t, const std::string& tag) {
  Member& m = const_cast<Member&>(mc);
  const auto readings = read_split(m, t, Split::kValid, tag);
  size_t right = 0, counted = 0;
  for (const auto& [s, r] : readings) {
    if (m.kind == SampleKind::kPrintedAnk && small_kana(s->sjis)) continue;
    ++counted;
    if (r.classified && !r.raw.empty() && read_right(m.kind, r.raw[0].code, expected_code(m.kind, s->sjis))) ++right;
  }
  return counted == 0 ? 0.0 : static_cast<double>(right) / static_cast<double>(counted);
}

// Trains a Bayes member on its extracted vectors; the share of the
// validation split read right with the chosen projection and parameters.
double Builder::train_bayes_member(Member& m, Trained& t, bool kanji) {
  index_templates(m);
  const int raw = kanji ? loosehand::kKanjiRawDimension : 176;
  size_t n = 0;
  for (size_t i = 0; i < m.samples.size(); ++i)
    if (m.samples[i].split == Split::kTrain && !m.raw[i].empty()) ++n;
  Matrix x(n, static_cast<size_t>(raw));
  std::vector<int> label;
  size_t r = 0;
  for (size_t i = 0; i < m.samples.size(); ++i) {
    if (m.samples[i].split != Split::kTrain || m.raw[i].empty()) continue;
    for (int c = 0; c < raw; ++c) x.at(r, static_cast<size_t>(c)) = m.raw[i][static_cast<size_t>(c)];
    label.push_back(m.trained[static_cast<size_t>(m.label[i])]);
    ++r;
  }
  const int classes = static_cast<int>(m.template_class.size());
  const int dmax = kanji ? loosehand::kKanjiFeatureDimension : 90;
  BayesDictionary& target = kanji ? t.k1 : t.a3;
  (kanji ? t.has_k1 : t.has_a3) = true;
  std::vector<ClassRow>& rows = kanji ? t.k2 : t.a4;
  rows = class_rows(m);
  // The projection: each method at two sizes, the best on validation. The
  // kanji projection keeps the one size the free-pitch recogniser reads: a
  // smaller one that validates a little better would ship a K1 it ignores.
  const std::vector<int> sizes = kanji ? std::vector<int>{dmax} : std::vector<int>{dmax * 2 / 3, dmax};
  double best = -1;
  BayesDictionary chosen;
  for (Projection method : {Projection::Pca, Projection::Lda}) {
    BayesSettings bs;
    bs.method = method;
    bs.d = dmax;
    bs.kmax = 16;
    const Matrix axes = projection_rows(x, label, classes, bs);
    for (int d : sizes) {
      bs.d = d;
      target = train_bayes(x, label, classes, raw, axes, bs);
      const double acc = validate(m, t, std::string(m.name) + "-cand-" + std::to_string(++candidate_));
      std::printf("%-10s %-3s %s d=%d: %.1f %% correct on validation\n", "project", m.name,
                  method == Projection::Pca ? "PCA" : "LDA", d, 100 * acc);
      if (acc > best) best = acc, chosen = target;
    }
  }
  target = chosen;
  // The parameters: k and the weight of the prior (N1 against N2).
  const BayesParams base = target.params;
  BayesParams best_p = base;
  best = -1;
  for (uint16_t k : {4, 8, 16}) {
    for (double w : {0.25, 1.0, 4.0}) {
      BayesParams p = base;
      p.k = k;
      p.n1 = static_cast<uint16_t>(std::clamp(std::lround(base.n2 * w), 1L, 60000L));
      target.params = p;
      const double acc = validate(m, t, std::string(m.name) + "-cand-" + std::to_string(++candidate_));
      if (acc > best) best = acc, best_p = p;
    }
  }
  target.params = best_p;
  std::printf("%-10s %-3s k=%u N1=%u N2=%u s=%g t=%g pre=%u: %.1f %% correct on validation\n", "params", m.name,
              best_p.k, best_p.n1, best_p.n2, static_cast<double>(best_p.s), static_cast<double>(best_p.t),
              best_p.pre_count, 100 * best);
  char choice[160];
  std::snprintf(choice, sizeof choice, "%s d=%d, k=%u N1=%u N2=%u pre=%u", target.method == Projection::Pca ? "PCA" : "LDA",
                target.d, best_p.k, best_p.n1, best_p.n2, best_p.pre_count);
  last_choice_ = choice;
  progress("trained", m.name, m.template_class.size(), m.classes.size());
  return best;
}

// Handwritten ANK is trained in both image forms, each with its own
// projection and parameters; the class records tell recognition to cut in
// the form whose dictionary reads the validation split better (the
// normalised one when they read it equally well). One dictionary serves
// every category key, so every record takes the same form.
void Builder::train_a3(Member& m, Trained& t) {
  // One form's training: its validation result, and the dictionary, class
  // rows and member state it left, traded with the builder's by `trade`.
  struct Outcome {
    double correct = -1;
    bool normalised = true;
    std::string choice;
    BayesDictionary a3;
    std::vector<ClassRow> a4;
    std::vector<std::vector<float>> raw;
    std::vector<int> trained, template_class;
    std::vector<uint16_t> untrained;
    void trade(Trained& t, Member& m) {
      std::swap(a3, t.a3);
      std::swap(a4, t.a4);
      std::swap(raw, m.raw);
      std::swap(trained, m.trained);
      std::swap(template_class, m.template_class);
      std::swap(untrained, m.untrained);
    }
  };
  Outcome best, other;
  for (bool normalised : {true, false}) {
    t.a3_normalised = normalised;
    extract(m, normalised);
    Outcome o;
    o.correct = train_bayes_member(m, t, false);
    o.normalised = normalised;
    o.choice = last_choice_;
    std::printf("%-10s %-3s %s image form: %.1f %% correct on validation\n", "form", m.name,
                normalised ? "normalised" : "plain", 100 * o.correct);
    o.trade(t, m);
    if (o.correct > best.correct) std::swap(o, best);
    other = std::move(o);
  }
  t.a3_normalised = best.normalised;
  best.trade(t, m);
  char line[256];
  std::snprintf(line, sizeof line, "%s chosen on validation: %s image form (class-record flag 0x0040 %s), %s: %.2f %% "
                "correct; %s image form: %.2f %%", m.name, best.normalised ? "normalised" : "plain",
                best.normalised ? "set" : "clear", best.choice.c_str(), 100 * best.correct,
                other.normalised ? "normalised" : "plain", 100 * other.correct);
  choices_.push_back(line);
}

void Builder::train_t1(Member& m, Trained& t) {
  index_templates(m);
  t.has_t1 = true;
  t.t2 = class_rows(m);
  std::vector<std::vector<std::vector<uint8_t>>> per(m.template_class.size());
  // Each vector's look: its source and its character's printed height in
  // points (its ink height at its resolution).
  std::vector<std::vector<VectorLook>> looks(m.template_class.size());
  std::map<std::string, int> fonts;
  for (size_t i = 0; i < m.samples.size(); ++i) {
    const Sample& s = m.samples[i];
    if (s.split != Split::kTrain || m.raw[i].empty()) continue;
    std::vector<uint8_t> v(224);
    for (size_t c = 0; c < 224; ++c) v[c] = static_cast<uint8_t>(m.raw[i][c]);
    const size_t k = static_cast<size_t>(m.trained[static_cast<size_t>(m.label[i])]);
    per[k].push_back(std::move(v));
    const int font = fonts.emplace(s.source, static_cast<int>(fonts.size())).first->second;
    const int height = testkit::ink_box(s.image).height;
    looks[k].push_back({font, (height * 72 * 2 + s.dpi) / (2 * s.dpi)});
  }
  // Counts within a tenth of a point of the best read the validation split
  // alike (a few samples apart); the largest of them keeps the most of each
  // font's own look (OCR-B's O apart from its 0).
  struct Tried {
    int alternatives;
    double acc;
    std::vector<PrintedTemplate> t1;
  };
  std::vector<Tried> tried;
  double top = -1;
  for (int alternatives : {1, 3, 6, 10, 16}) {
    t.t1.clear();
    for (size_t k = 0; k < per.size(); ++k) t.t1.push_back(train_printed(per[k], alternatives, looks[k]));
    const double acc = validate(m, t, std::string(m.name) + "-cand-" + std::to_string(++candidate_));
    std::printf("%-10s %-3s %d alternatives: %.1f %% correct on validation\n", "templates", m.name, alternatives,
                100 * acc);
    top = std::max(top, acc);
    tried.push_back({alternatives, acc, t.t1});
  }
  const Tried* pick = &tried.front();
  for (const Tried& c : tried)
    if (c.acc >= top - 0.001) pick = &c;
  const double best = pick->acc;
  const int best_alternatives = pick->alternatives;
  t.t1 = pick->t1;
  printed_ = {std::move(per), std::move(looks), std::move(fonts), best_alternatives};
  char line[160];
  std::snprintf(line, sizeof line, "%s chosen on validation: at most %d alternatives per template: %.2f %% correct", m.name,
                best_alternatives, 100 * best);
  choices_.push_back(line);
  progress("trained", m.name, m.template_class.size(), m.classes.size());
}

// Per class, the threshold (+24) and margin (+28) that reject as many of
// the validation split's substitutions as the target reject rate allows,
// as the reject test applies them at neutral strictness (reject when the
// first distance is above the threshold, or when the first candidate of
// another class is nearer than the margin). Each class offers its cuts
// (threshold and margin pairs, with the readings they reject and the
// substitutions among them); the cuts that remove the most substitutions
// per rejected reading are taken, class by class, until the rejections
// reach the rate of all validation readings.
// Every class with a template also gets a threshold when no cut gives it
// one, from the validation split's right readings: the class's mean first
// distance plus the largest excess over its own class's mean that any right
// reading of a class of the same kind of character (digits, capitals,
// katakana, ...: the same category bits) shows (the member's largest right
// distance for a class never read right). A class without a threshold
// would pass any character, however far from every template, as its own,
// and the strictness could not move its test. The mean places the
// threshold where the class's own readings lie; the excess is pooled over
// the classes of its kind, since one class has too few readings to bound
// its spread, and not over the whole member: the kind whose readings
// spread most would otherwise set every class's bound, and a digit field
// would pass printed katakana as digits. A class the cuts leave without a
// margin gets the least positive one, so that a tie with another class is
// rejected.
void Builder::fit_thresholds(Member& m, Trained& t) {
  std::vector<ClassRow>& rows = m.kind == SampleKind::kKanji ? t.k2 : m.kind == SampleKind::kPrintedAnk ? t.t2 : t.a4;
  for (ClassRow& r : rows) r.threshold = r.margin = 0.0f;
  const auto readings = read_split(m, t, Split::kValid, std::string(m.name) + "-thresholds");
  struct Seen {
    double d1, gap;
    bool wrong;
  };
  std::map<uint16_t, std::vector<Seen>> by_first;  // by first candidate's code
  std::map<uint16_t, std::vector<double>> right;    // right first distances, by code
  double member_ceiling = -std::numeric_limits<double>::infinity();
  size_t total = 0;
  for (const auto& [s, r] : readings) {
    if (!r.classified || r.raw.empty()) continue;
    ++total;
    const double gap = runner_up_gap(m.kind, r);
    const bool wrong = !read_right(m.kind, r.raw[0].code, expected_code(m.kind, s->sjis));
    by_first[r.raw[0].code].push_back({r.raw[0].distance, gap, wrong});
    if (!wrong) {
      right[r.raw[0].code].push_back(r.raw[0].distance);
      member_ceiling = std::max(member_ceiling, static_cast<double>(r.raw[0].distance));
    }
  }
  struct Cut {
    size_t row;
    double threshold, margin;  // infinity / 0: none
    size_t rejected, wrong;
  };
  // The best cut of each class for every number of rejected readings.
  std::vector<std::vector<Cut>> options(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const ClassRow& row = rows[i];
    const uint16_t code = m.kind == SampleKind::kKanji ? row.code.internal : row.code.ebcdic;
    const auto it = by_first.find(code);
    if (row.template_index < 0 || it == by_first.end()) continue;
    const std::vector<Seen>& v = it->second;
    size_t errors = 0;
    for (const Seen& x : v) errors += x.wrong;
    if (errors == 0) continue;
    std::vector<double> ts{std::numeric_limits<double>::infinity()};
    std::vector<double> ms{0.0};
    for (const Seen& x : v) {
      ts.push_back(x.d1);
      if (std::isfinite(x.gap)) ms.push_back(x.gap);
    }
    std::vector<Cut> best(v.size() + 1, Cut{i, 0, 0, 0, 0});
    std::vector<bool> have(v.size() + 1, false);
    for (double th : ts)
      for (double mg : ms) {
        size_t rej = 0, err = 0;
        for (const Seen& x : v) {
          const bool r = (std::isfinite(th) && x.d1 >= th) || (mg > 0 && x.gap <= mg);
          rej += r, err += r && x.wrong;
        }
        if (err == 0) continue;
        if (!have[rej] || err > best[rej].wrong) best[rej] = Cut{i, th, mg, rej, err}, have[rej] = true;
      }
    for (size_t r = 0; r <= v.size(); ++r)
      if (have[r]) options[i].push_back(best[r]);
  }
  // Greedy over the classes: each step takes, among every class's cuts
  // beyond its current one, the one with the most further substitutions
  // removed per further rejection (earlier row first among equals).
  const size_t budget = static_cast<size_t>(std::floor(s_.reject_rate * static_cast<double>(total)));
  std::vector<const Cut*> chosen(rows.size(), nullptr);
  size_t spent = 0;
  for (;;) {
    const Cut* pick = nullptr;
    double pick_ratio = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
      const size_t rej0 = chosen[i] != nullptr ? chosen[i]->rejected : 0;
      const size_t err0 = chosen[i] != nullptr ? chosen[i]->wrong : 0;
      for (const Cut& c : options[i]) {
        if (c.rejected <= rej0 || c.wrong <= err0 || spent + c.rejected - rej0 > budget) continue;
        const double ratio = static_cast<double>(c.wrong - err0) / static_cast<double>(c.rejected - rej0);
        if (ratio > pick_ratio) pick_ratio = ratio, pick = &c;
      }
    }
    if (pick == nullptr) break;
    const size_t i = pick->row;
    spent += pick->rejected - (chosen[i] != nullptr ? chosen[i]->rejected : 0);
    chosen[i] = pick;
  }
  // The kind of character of a class (digit, capital, symbol, katakana,
  // ...): its kind bits, not the vocabularies that write it, which would
  // split one kind's readings into many small pools.
  const uint8_t* kinds = m.kind == SampleKind::kKanji ? nullptr
                                                     : moji_kind_table(m.kind == SampleKind::kPrintedAnk ? 0x60 : 0xA0, nullptr);
  std::map<uint16_t, uint32_t> kind_of;  // by the code the classifier answers
  for (const ClassRow& r : rows)
    kind_of[m.kind == SampleKind::kKanji ? r.code.internal : r.code.ebcdic] =
        m.kind == SampleKind::kKanji ? kanji_category(sjis_to_jis(r.code.sjis))
                                     : (kinds != nullptr ? kinds[r.code.ebcdic] : 0u);
  std::map<uint16_t, double> mean;
  std::map<uint32_t, double> excess;  // by kind of character
  for (const auto& [code, d] : right) {
    double sum = 0;
    for (double x : d) sum += x;
    mean[code] = sum / static_cast<double>(d.size());
    double& e = excess[kind_of[code]];
    for (double x : d) e = std::max(e, x - mean[code]);
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].template_index >= 0 && std::isfinite(member_ceiling) &&
        (chosen[i] == nullptr || !std::isfinite(chosen[i]->threshold))) {
      const uint16_t code = m.kind == SampleKind::kKanji ? rows[i].code.internal : rows[i].code.ebcdic;
      const auto it = mean.find(code);
      const double ceiling = it != mean.end() ? it->second + excess[kind_of[code]] : member_ceiling;
      // At or above the ceiling's distance, never below it: a right reading
      // at the ceiling stays accepted.
      float th = static_cast<float>(ceiling);
      if (static_cast<double>(th) < ceiling) th = std::nextafter(th, std::numeric_limits<float>::infinity());
      rows[i].threshold = th != 0.0f ? th : std::numeric_limits<float>::denorm_min();  // 0 would mean none
    }
    if (chosen[i] == nullptr) continue;
    // Just below the first distance to reject, just above the gap.
    if (std::isfinite(chosen[i]->threshold)) {
      float th = std::nextafter(static_cast<float>(chosen[i]->threshold), -std::numeric_limits<float>::infinity());
      if (th == 0.0f) th = -std::numeric_limits<float>::denorm_min();
      rows[i].threshold = th;
    }
    if (chosen[i]->margin > 0)
      rows[i].margin = std::nextafter(static_cast<float>(chosen[i]->margin), std::numeric_limits<float>::infinity());
  }
  // A reading no nearer its own class than another class's first candidate
  // is a coin toss between them, not a reading: every class with a template
  // rejects it (a tie's gap of 0 is below the least positive margin).
  for (ClassRow& r : rows)
    if (r.template_index >= 0 && r.margin <= 0.0f) r.margin = std::numeric_limits<float>::denorm_min();
  progress("thresholds", m.name, rows.size(), rows.size());
}

// The printed member's readings of each training font against templates
// trained without it (the same alternatives, from the other fonts'
// vectors): what the reject test meets on a font the set never saw. Every
// split of the left-out font is read, since none of it trained these
// templates. A class only the left-out font draws keeps its whole
// template, and its own characters are not read. Digits and capitals are
// read in one field category, as forms ask for them together, so that
// their confusions (O and 0, B and 8) are met too.
std::vector<UnseenReading> Builder::unseen_font_readings(Member& m, const Trained& t) {
  std::vector<UnseenReading> out;
  std::map<uint8_t, size_t> row_of;
  for (size_t i = 0; i < t.t2.size(); ++i) row_of[t.t2[i].code.ebcdic] = i;
  const uint8_t* kinds = moji_kind_table(0x60, nullptr);
  const auto category = [&](uint16_t sjis) {
    const uint16_t c = category_of(m, sjis);
    return static_cast<uint16_t>((c & 0x0C) != 0 ? c | 0x0C : c);
  };
  const auto take = [&](const std::vector<std::pair<Sample*, Reading>>& readings, int font) {
    for (const auto& [s, r] : readings) {
      if (!r.classified || r.raw.empty()) continue;
      const auto row = row_of.find(static_cast<uint8_t>(r.raw[0].code));
      const uint32_t kind = kinds[ebcdic_of(s->sjis)] & 0x1Eu;
      if (row == row_of.end() || kind == 0) continue;  // a class no field category asks for
      UnseenReading u;
      u.font = font;
      u.row = row->second;
      u.kind = kind;
      u.distance = r.raw[0].distance;
      u.gap = static_cast<float>(runner_up_gap(m.kind, r));
      u.wrong = !read_right(m.kind, r.raw[0].code, expected_code(m.kind, s->sjis));
      out.push_back(u);
    }
  };
  for (const auto& [name, font] : printed_.fonts) {
    Trained without = t;
    std::vector<bool> alone(printed_.per.size(), false);
    for (size_t k = 0; k < printed_.per.size(); ++k) {
      std::vector<std::vector<uint8_t>> v;
      std::vector<VectorLook> looks;
      for (size_t j = 0; j < printed_.per[k].size(); ++j)
        if (printed_.looks[k][j].font != font) v.push_back(printed_.per[k][j]), looks.push_back(printed_.looks[k][j]);
      if (v.empty()) alone[k] = true;
      else without.t1[k] = train_printed(v, printed_.alternatives, looks);
    }
    take(read_samples(
             m, without, std::string(m.name) + "-without-" + name,
             [&](size_t i) {
               const Sample& s = m.samples[i];
               const int k = m.trained[static_cast<size_t>(m.label[i])];
               return s.source == name && s.split != Split::kHeldOut && !m.raw[i].empty() && k >= 0 &&
                      !alone[static_cast<size_t>(k)];
             },
             category),
         font);
  }
  // And the validation split against the whole set: the training fonts'
  // own right readings, which a cut must not reject either.
  take(read_samples(
           m, t, std::string(m.name) + "-seen",
           [&](size_t i) { return m.samples[i].split == Split::kValid && !m.raw[i].empty(); }, category),
       kSeenFont);
  return out;
}

// The printed member's thresholds and margins, fitted on the validation
// split of the fonts the templates were trained on, pass characters of an
// unseen font read as a look-alike class: there its characters lie far
// from every template and near several. The cuts are tightened on the
// unseen-font readings, first one margin for each kind of character from
// its pooled readings, then each class's own cut, until an accepted wrong
// reading costs as much as a weight's right readings rejected. Each weight
// is judged on left-out validation (each font's readings under cuts
// fitted without it), and the largest whose rejection of right readings
// stays modest is taken. The report gives the trade-off.
void Builder::fit_unseen_font_cuts(Member& m, Trained& t) {
  if (s_.unseen_weight < 0) return;
  const std::vector<UnseenReading> readings = unseen_font_readings(m, t);
  if (readings.empty()) return;
  std::vector<RejectCut> cuts;
  for (const ClassRow& r : t.t2) cuts.push_back({r.threshold, r.margin});
  const auto fit = [&](double weight, int skip_font) {
    if (weight == 0) return cuts;
    return tighten_cuts(readings, widen_kind_margins(readings, cuts, weight, skip_font), weight, skip_font);
  };
  auto validated = [&](double weight, uint32_t kind) {
    RejectTally sum;
    for (const auto& [name, font] : printed_.fonts) {
      const RejectTally f = tally_cuts(readings, fit(weight, font), font, kind);
      sum.right += f.right, sum.right_rejected += f.right_rejected;
      sum.wrong += f.wrong, sum.wrong_accepted += f.wrong_accepted;
    }
    return sum;
  };
  auto percent = [](size_t a, size_t b) { return b == 0 ? 0.0 : 100.0 * static_cast<double>(a) / static_cast<double>(b); };
  // The weight: the one the settings force, else the largest that keeps the
  // right readings rejected of letters and digits and of katakana within
  // the limit (symbols are left out: the validation cuts alone reject
  // more of theirs).
  const std::pair<uint32_t, const char*> kinds[] = {{0x10, "katakana"}, {0x0C, "digits and capitals"}, {0x02, "symbols"}};
  std::set<double> weights{0.0, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0};
  if (s_.unseen_weight > 0) weights.insert(s_.unseen_weight);
  std::map<std::pair<double, uint32_t>, RejectTally> v, seen;
  for (double weight : weights) {
    const std::vector<RejectCut> all = fit(weight, -1);
    for (const auto& [kind, label] : kinds) {
      v[{weight, kind}] = validated(weight, kind);
      seen[{weight, kind}] = tally_cuts(readings, all, kSeenFont, kind);
    }
  }
  double chosen = s_.unseen_weight;
  if (chosen <= 0) {
    chosen = 0;
    for (double weight : weights) {
      bool within = true;
      for (uint32_t kind : {0x10u, 0x0Cu}) {
        const RejectTally& x = v[{weight, kind}];
        within = within && static_cast<double>(x.right_rejected) <= s_.unseen_reject_limit * static_cast<double>(x.right);
        // The training fonts' own right readings: at most one in a hundred
        // more rejected than by the validation cuts alone.
        const RejectTally& own = seen[{weight, kind}];
        within = within && (own.right_rejected - seen[{0.0, kind}].right_rejected) * 100 <= own.right;
      }
      if (within) chosen = weight;
    }
  }
  for (const auto& [kind, label] : kinds)
    for (double weight : weights) {
      const RejectTally& x = v[{weight, kind}];
      const RejectTally& own = seen[{weight, kind}];
      char line[320];
      std::snprintf(line, sizeof line, "%s unseen-font cuts, %s, weight %g%s: of %zu readings %.2f %% wrong and "
                    "accepted, %.2f %% of right readings rejected (left-out validation); training fonts' validation "
                    "split: %.2f %% of right readings rejected", m.name, label, weight,
                    weight == chosen ? " (chosen)" : weight == 0 ? " (validation cuts alone)" : "",
                    x.right + x.wrong, percent(x.wrong_accepted, x.right + x.wrong), percent(x.right_rejected, x.right),
                    percent(own.right_rejected, own.right));
      std::printf("%-10s %-3s %s\n", "unseen", m.name, line);
      if (weight == 0 || weight == chosen) choices_.push_back(line);
    }
  if (chosen <= 0) return;
  cuts = fit(chosen, -1);
  for (size_t i = 0; i < t.t2.size(); ++i) t.t2[i].threshold = cuts[i].threshold, t.t2[i].margin = cuts[i].margin;
  progress("unseen", m.name, t.t2.size(), t.t2.size());
}

std::vector<ReportLine> Builder::held_out(Member& m, DIC_LIST* context) {
  std::vector<ReportLine> out;
  for (const HeldOutCheck& c : held_out_checks(s_.scope, s_.mnist)) {
    if (c.member != m.name) continue;
    std::vector<Sample> samples = held_out_samples(c);
    out.push_back(measure(context, c, samples));
    for (Sample& s : samples) m.samples.push_back(std::move(s));
  }
  progress("held out", m.name, out.size(), out.size());
  return out;
}

// The free-pitch line parameters: the committed text beside the builder,
// or the one the settings name.
bool Builder::read_free_pitch(TrainedFreePitch& out) const {
  const std::string path = s_.free_pitch.empty() ? QUORREL_FREE_PITCH_PARAMS : s_.free_pitch;
  std::vector<uint8_t> bytes;
  std::string error;
  if (plat::read_file(path, bytes) != 0 ||
      !dicw::exs_param_from_text(std::string(bytes.begin(), bytes.end()), out.lines, &error)) {
    std::fprintf(stderr, "quorrel-dicbuild: %s: %s\n", path.c_str(), error.empty() ? "cannot be read" : error.c_str());
    return false;
  }
  const std::string seg_path = s_.free_pitch_segmentation.empty() ? QUORREL_FREE_PITCH_SEGMENTATION
                                                                 : s_.free_pitch_segmentation;
  SEG_PARAM sets[loosehand::kSegParamSets];
  if (plat::read_file(seg_path, bytes) != 0 ||
      !loosehand::seg_params_from_text(std::string(bytes.begin(), bytes.end()), sets, &error)) {
    std::fprintf(stderr, "quorrel-dicbuild: %s: %s\n", seg_path.c_str(), error.empty() ? "cannot be read" : error.c_str());
    return false;
  }
  out.segmentation.assign(loosehand::kSegParamSets * loosehand::kSegParamSize, 0);
  for (int i = 0; i < loosehand::kSegParamSets; ++i)
    seg_param_write(&sets[i], out.segmentation.data() + static_cast<size_t>(i) * loosehand::kSegParamSize);
  out.present = true;
  return true;
}

// The restricted recogniser's values that K3 carries: the committed text
// beside the builder.
bool Builder::read_restricted(dicw::K3Restricted& out) const {
  const std::string path = QUORREL_RESTRICTED_PARAMS;
  std::vector<uint8_t> bytes;
  std::string error;
  if (plat::read_file(path, bytes) != 0 ||
      !dicw::k3_restricted_from_text(std::string(bytes.begin(), bytes.end()), out, &error)) {
    std::fprintf(stderr, "quorrel-dicbuild: %s: %s\n", path.c_str(), error.empty() ? "cannot be read" : error.c_str());
    return false;
  }
  return true;
}

// The kanji classes a key glyph is taken for: every sample of a key that
// training may use is read against every class, and a class ranks by how
// often it is the first class other than a key among the sample's
// candidates, then by how often it is among them at all, then by code.
std::vector<uint16_t> Builder::key_confusions(Member& m, const Trained& t, const std::vector<uint16_t>& keys) {
  std::vector<uint16_t> out;
  const std::string folder = s_.work + "/keys";
  std::vector<std::string> findings;
  if (write_trained_set(folder, t, findings) != 0) return out;
  OpenSet set(folder, s_.work);
  if (set.status() != 0) return out;
  const auto is_key = [&](uint16_t c) { return std::find(keys.begin(), keys.end(), c) != keys.end(); };
  std::map<uint16_t, std::pair<size_t, size_t>> seen;  // code -> (first, among)
  size_t samples = 0;
  for (size_t i = 0; i < m.samples.size(); ++i) {
    const Sample& s = m.samples[i];
    if (s.split == Split::kHeldOut || m.label[i] < 0 || !is_key(expected_code(m.kind, s.sjis))) continue;
    const Reading r = read_sample(set.context(), s, category_of(m, s.sjis));
    if (!r.classified) continue;
    ++samples;
    bool first = true;
    for (const Candidate& c : r.raw) {
      if (is_key(c.code)) continue;
      auto& [firsts, among] = seen[c.code];
      if (first) ++firsts;
      first = false;
      ++among;
    }
  }
  std::vector<std::pair<std::pair<size_t, size_t>, uint16_t>> ranked;
  for (const auto& [code, counts] : seen) ranked.push_back({counts, code});
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    if (a.first.first != b.first.first) return a.first.first > b.first.first;
    if (a.first.second != b.first.second) return a.first.second > b.first.second;
    return a.second < b.second;
  });
  for (const auto& r : ranked) out.push_back(r.second);
  char line[200];
  std::snprintf(line, sizeof line, "F4 key classes: %zu classes near the keys from %zu key samples", out.size(),
                samples);
  choices_.push_back(line);
  std::printf("%-10s %-3s %s\n", "words", "F4", line);
  return out;
}

// The word list from the postal data, the analyser's lexicon, and F4's
// key and word entries. The key classes after the text's own are the
// kanji classes the key glyphs are most often taken for, then the trained
// kanji classes most frequent in the data's addresses.
const std::vector<skkzip::ZipEntry>* Builder::postal() {
  if (!zip_.empty()) return &zip_;
  const std::string zip_path = s_.zipcode.empty() ? QUORREL_SKK_ZIPCODE : s_.zipcode;
  skkzip::ReadReport read;
  if (zip_path.empty() || skkzip::read_zipcodes(zip_path, zip_, &read) != 0 || zip_.empty()) {
    std::fprintf(stderr, "quorrel-dicbuild: the postal data %s cannot be read (package skkdic-extra)\n",
                 zip_path.empty() ? "SKK-JISYO.zipcode" : zip_path.c_str());
    zip_.clear();
    return nullptr;
  }
  return &zip_;
}

// The kanji classes' vocabulary bits: the name entries, the postal data
// and the restricted recogniser's own default block-number texts.
bool Builder::read_kanji_bits() {
  const std::vector<skkzip::ZipEntry>* zip = postal();
  if (zip == nullptr) return false;
  const std::string names_path = s_.names.empty() ? QUORREL_IPADIC_NAMES : s_.names;
  std::vector<ipadic::NameEntry> names;
  if (names_path.empty() || ipadic::read_entries(names_path, names) != 0 || names.empty()) {
    std::fprintf(stderr, "quorrel-dicbuild: the name entries %s cannot be read (package ipadic-common)\n",
                 names_path.empty() ? "Noun.name.dic" : names_path.c_str());
    return false;
  }
  kanji_bits_ = KanjiBits(names, *zip,
                          std::string_view(Vesk_HKanji_Dynamic_RegDic1, sizeof Vesk_HKanji_Dynamic_RegDic1),
                          std::string_view(Vesk_HKanji_Dynamic_RegDic2, sizeof Vesk_HKanji_Dynamic_RegDic2));
  return true;
}

bool Builder::make_words(const Trained& t, Member* kanji, TrainedSet& out) {
  const std::vector<skkzip::ZipEntry>* zip = postal();
  if (zip == nullptr) return false;
  AddressWords words = address_words(*zip);
  out.words.entries = std::move(words.entries);
  char line[200];
  std::snprintf(line, sizeof line, "F2: %zu words from %zu addresses: 47 prefectures, %zu cities, %zu wards, %zu "
                "districts, %zu towns, %zu villages; %zu refused", out.words.entries.size(), words.addresses,
                words.kinds[1], words.kinds[2], words.kinds[3], words.kinds[4], words.kinds[5], words.refused.size());
  choices_.push_back(line);
  std::printf("%-10s %-3s %s\n", "words", "F2", line);

  if (s_.word_templates) {
    const BayesDictionary d = train_word_templates(out.words.entries, s_.threads);
    if (d.classes.size() != out.words.entries.size()) {
      std::fprintf(stderr, "quorrel-dicbuild: the word templates could not be trained\n");
      return false;
    }
    out.words.dictionary = trained_bayes(d, 'W');
    out.words.params = d.params;
    std::snprintf(line, sizeof line, "F1: %zu word templates, PCA d=%d, k=%u N1=%u N2=%u pre=%u", d.classes.size(), d.d,
                  d.params.k, d.params.n1, d.params.n2, d.params.pre_count);
    choices_.push_back(line);
    progress("trained", "F1", d.classes.size(), d.classes.size());
  }
  auto read_text = [](const std::string& path, std::string& text) {
    std::vector<uint8_t> bytes;
    if (plat::read_file(path, bytes) != 0) return false;
    text.assign(bytes.begin(), bytes.end());
    return true;
  };
  const std::string lexicon_path = s_.lexicon.empty() ? QUORREL_ADDRESS_LEXICON : s_.lexicon;
  std::string text, error;
  if (!read_text(lexicon_path, text) || !lexicon_bytes(text, out.words.lexicon, &error)) {
    std::fprintf(stderr, "quorrel-dicbuild: %s: %s\n", lexicon_path.c_str(), error.empty() ? "cannot be read" : error.c_str());
    return false;
  }
  const std::string params_path = s_.word_params.empty() ? QUORREL_FREE_PITCH_WORDS : s_.word_params;
  WordParams params;
  if (!read_text(params_path, text) || !word_params_from_text(text, params, &error)) {
    std::fprintf(stderr, "quorrel-dicbuild: %s: %s\n", params_path.c_str(), error.empty() ? "cannot be read" : error.c_str());
    return false;
  }
  std::vector<std::pair<uint32_t, uint16_t>> ranked;
  for (const ClassRow& r : t.k2)
    if (r.template_index >= 0) ranked.push_back({words.frequency[r.code.internal], r.code.internal});
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  std::vector<uint16_t> more;
  if (kanji != nullptr) more = key_confusions(*kanji, t, params.key_classes);
  for (const auto& [count, code] : ranked)
    if (count > 0) more.push_back(code);
  out.free_pitch.key_search = key_entry_bytes(params, more);
  if (out.free_pitch.key_search.empty()) {
    std::fprintf(stderr, "quorrel-dicbuild: %s: a key parameter does not fit its word\n", params_path.c_str());
    return false;
  }
  out.free_pitch.dmax1 = params.dmax1;
  out.free_pitch.mmin = params.mmin;
  out.free_pitch.dmax2 = params.dmax2;
  return true;
}

int Builder::run() {
  if (plat::make_dirs(s_.work) != 0 || plat::make_dirs(s_.out) != 0) {
    std::fprintf(stderr, "quorrel-dicbuild: cannot make %s or %s\n", s_.work.c_str(), s_.out.c_str());
    return 1;
  }
  if (s_.k1 && !read_kanji_bits()) return 1;
  Trained t;
  std::vector<Member> members;
  if (s_.a3) members.push_back({"A3", SampleKind::kHandwrittenAnk, ank_classes(s_.scope, true), {}, {}, {}, {}, {}, {}});
  if (s_.t1) members.push_back({"T1", SampleKind::kPrintedAnk, ank_classes(s_.scope, false), {}, {}, {}, {}, {}, {}});
  if (s_.k1) members.push_back({"K1", SampleKind::kKanji, kanji_classes(s_.scope), {}, {}, {}, {}, {}, {}});
  for (Member& m : members) {
    collect(m);
    if (m.kind == SampleKind::kHandwrittenAnk) {
      train_a3(m, t);
      continue;
    }
    extract(m);
    if (m.kind == SampleKind::kPrintedAnk) {
      train_t1(m, t);
    } else {
      const double correct = train_bayes_member(m, t, true);
      char line[200];
      std::snprintf(line, sizeof line, "%s chosen on validation: %s: %.2f %% correct", m.name, last_choice_.c_str(),
                    100 * correct);
      choices_.push_back(line);
    }
  }
  for (Member& m : members) {
    fit_thresholds(m, t);
    if (m.kind == SampleKind::kPrintedAnk) fit_unseen_font_cuts(m, t);
  }
  TrainedSet trained = to_trained_set(t);
  DpModels dp;
  if (s_.a3) {
    // The digits' contour models, for the DP chain's matcher.
    dp = make_dp_models();
    trained.hand_ank.dp_models = dp.models;
    if (!dp.choice.empty()) choices_.push_back(dp.choice);
    progress("models", "A6", dp.models.size(), dp.models.size());
  }
  if (!read_free_pitch(trained.free_pitch)) return 1;
  if (!read_restricted(trained.kanji.restricted)) return 1;
  Member* kanji = nullptr;
  for (Member& m : members)
    if (m.kind == SampleKind::kKanji) kanji = &m;
  if (s_.words && !make_words(t, kanji, trained)) return 1;
  if (s_.patterns) {
    // The printed pattern dictionaries, with their reports beside the set.
    std::string report_b, report_m;
    trained.patterns_b = make_patterns(tb_spec(s_.pattern_dpi), &report_b);
    trained.patterns_m = make_patterns(tm_spec(s_.pattern_dpi), &report_m);
    progress("patterns", "TB", trained.patterns_b.patterns.size(), trained.patterns_b.patterns.size());
    progress("patterns", "TM", trained.patterns_m.patterns.size(), trained.patterns_m.patterns.size());
    if (!write_text(s_.out + "/LEXDICTB.txt", report_b) || !write_text(s_.out + "/LEXDICTM.txt", report_m)) {
      std::fprintf(stderr, "quorrel-dicbuild: cannot write the pattern reports into %s\n", s_.out.c_str());
      return 1;
    }
  }
  // The set through the output layer: the builder's rules, the members and
  // install list, the written set's checks, install and open.
  const OutputResult written = write_trained_set(trained, s_.out, s_.work + "/final");
  for (const std::string& f : written.findings) std::fprintf(stderr, "quorrel-dicbuild: %s\n", f.c_str());
  if (written.status != 0 || !written.findings.empty()) {
    std::fprintf(stderr, "quorrel-dicbuild: the set in %s was not written whole (0x%08X)\n", s_.out.c_str(),
                 written.status);
    return 1;
  }
  for (const auto& [name, bytes] : written.sizes) std::printf("%-10s %-12s %10zu bytes\n", "member", name.c_str(), bytes);
  // The written set itself, installed into the scratch store and opened,
  // reads the held-out characters.
  OpenSet set(s_.out, s_.work);
  if (set.status() != 0) {
    std::fprintf(stderr, "quorrel-dicbuild: the set in %s does not install and open (0x%08X)\n", s_.out.c_str(),
                 set.status());
    return 1;
  }
  std::vector<ReportLine> report;
  for (Member& m : members) {
    for (const ReportLine& l : held_out(m, set.context())) report.push_back(l);
    if (s_.sheets) write_contact_sheets(s_.out, m.name, m.classes, m.samples);
  }
  if (!dp.models.empty()) report.push_back(dp.held_out);
  if (s_.words && s_.word_templates) {
    // Words drawn in the held-out font, read against the whole list.
    const WordHeldOut w = held_out_words(*set.context(), 10);
    ReportLine l;
    l.member = "F1";
    l.held_out = "fonts-kiloji words";
    l.classes = trained.words.entries.size();
    l.samples = w.samples;
    l.correct = w.correct;
    l.substituted = w.samples - w.correct;  // words have no reject threshold
    l.top10 = w.top10;
    report.push_back(l);
    // What the word limits of entry 4 are chosen from: distances of words
    // drawn in a training font at a size it was not trained at.
    WordHeldOut v = held_out_words(*set.context(), 10, true);
    auto at = [](std::vector<float>& d, double q) {
      if (d.empty()) return 0.0;
      std::sort(d.begin(), d.end());
      return static_cast<double>(d[std::min(d.size() - 1, static_cast<size_t>(q * static_cast<double>(d.size())))]);
    };
    char line[240];
    std::snprintf(line, sizeof line, "F1 validation (fonts-seto, 240 dpi): %zu of %zu first; best distance of right "
                  "words 50/90/95 %%: %.0f/%.0f/%.0f, their lead 10/50 %%: %.0f/%.0f; best of wrong 10/50 %%: %.0f/%.0f",
                  v.correct, v.samples, at(v.right, 0.5), at(v.right, 0.9), at(v.right, 0.95), at(v.lead, 0.1),
                  at(v.lead, 0.5), at(v.wrong, 0.1), at(v.wrong, 0.5));
    choices_.push_back(line);
    std::printf("%-10s %-3s %s\n", "words", "F1", line);
  }
  std::vector<std::string> notes = choices_;
  for (const Member& m : members) {
    if (m.untrained.empty()) continue;
    std::string note = std::string(m.name) + (m.kind == SampleKind::kKanji
                                                  ? ": classes drawn by fewer than two training sources, without template:"
                                                  : ": classes without training samples, without template:");
    char code[8];
    for (uint16_t c : m.untrained) {
      std::snprintf(code, sizeof code, " %04X", c);
      note += code;
    }
    notes.push_back(note);
  }
  if (!write_report(s_.out + "/report.tsv", report, s_.mnist.empty(), notes)) {
    std::fprintf(stderr, "quorrel-dicbuild: cannot write %s/report.tsv\n", s_.out.c_str());
    return 1;
  }
  print_report(report);
  progress("done", "", report.size(), report.size());
  return 0;
}

}  // namespace

int build(const BuildSettings& settings) { return Builder(settings).run(); }

}  // namespace dicbuild
