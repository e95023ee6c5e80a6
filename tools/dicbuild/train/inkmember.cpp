// The printed-kanji stand-in's member.
#include "tools/dicbuild/train/inkmember.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "Moji_Recog/src/classify.h"
#include "outside/INKKANJI/inkkanji.h"
#include "platform/files.h"
#include "tools/dicbuild/output/output.h"
#include "tools/dicbuild/sources/sources.h"
#include "tools/dicbuild/train/bayes.h"
#include "tools/dicbuild/train/codes.h"
#include "tools/dicbuild/train/convert.h"
#include "tools/dicbuild/train/features.h"

namespace dicbuild {
namespace {

// The kanji raw dimension: four extractor calls of 98 rows.
constexpr int kRaw = 392;
// A fixed seed, so the same settings draw the same samples and train the same member.
constexpr uint32_t kSeed = 53;

// The pointer points into `all` and stays valid only while that vector lives; it is null when no
// part has the name.
const std::vector<uint8_t>* payload(const std::vector<NamedPayload>& all, const char* name) {
  for (const NamedPayload& p : all)
    if (p.name == name) return &p.payload;
  return nullptr;
}

}  // namespace

int build_ink_member(const InkMemberSettings& s) {
  const auto start = std::chrono::steady_clock::now();
  const std::vector<uint16_t> classes = kanji_classes(s.scope);
  SampleRequest r;
  r.kind = SampleKind::kKanji;
  r.classes = classes;
  r.dpis = s.dpis;
  r.per_class = s.per_class;
  r.seed = kSeed;
  r.threads = s.threads;
  std::vector<Sample> samples = printed_samples(r);

  // Raw vectors through the library, in fixed slots.
  std::vector<std::vector<float>> raw(samples.size());
  {
    // There is at least one thread. Thread t takes samples t, t+threads, t+2·threads and so on,
    // each into its own slot. No two threads write one slot, and the vectors land in sample order
    // whatever the schedule. A refused sample is left empty.
    const int threads = std::max(1, s.threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
      pool.emplace_back([&, t] {
        for (size_t i = static_cast<size_t>(t); i < samples.size(); i += static_cast<size_t>(threads))
          if (!raw_features(samples[i], raw[i])) raw[i].clear();
      });
    for (std::thread& th : pool) th.join();
  }
  // For each sample, the index of its code in `classes`, or -1 when the code is not among them.
  // The pairs are sorted for a binary search. Searching with index -1 finds the first pair of a
  // code, so with duplicate codes the lowest index wins.
  std::vector<int> klass(samples.size(), -1);
  {
    std::vector<std::pair<uint16_t, int>> index;
    for (size_t c = 0; c < classes.size(); ++c) index.emplace_back(classes[c], static_cast<int>(c));
    std::sort(index.begin(), index.end());
    for (size_t i = 0; i < samples.size(); ++i) {
      const auto it = std::lower_bound(index.begin(), index.end(), std::make_pair(samples[i].sjis, -1));
      if (it != index.end() && it->first == samples[i].sjis) klass[i] = it->second;
    }
  }
  // Templates for the classes with training vectors, in class order.
  std::vector<int> templ(classes.size(), -1);
  // Template numbers go only to classes with at least one usable training vector, numbered in
  // class order. For example, classes A, B, C with training vectors for A and C give templ {0, -1,
  // 1}.
  int templates = 0;
  for (size_t i = 0; i < samples.size(); ++i)
    if (samples[i].split == Split::kTrain && !raw[i].empty() && klass[i] >= 0 && templ[static_cast<size_t>(klass[i])] < 0)
      templ[static_cast<size_t>(klass[i])] = 0;
  for (int& t : templ)
    if (t == 0) t = templates++;
  size_t n = 0;
  for (size_t i = 0; i < samples.size(); ++i)
    if (samples[i].split == Split::kTrain && !raw[i].empty() && klass[i] >= 0) ++n;
  // Training needs rows and at least two classes. Without them the build fails before anything is
  // written.
  if (templates < 2 || n == 0) {
    std::fprintf(stderr, "quorrel-dicbuild: INKKANJI: no printed samples could be drawn\n");
    return 1;
  }
  // One row per usable training sample, in sample order, labelled with its class's template number
  // rather than its class index.
  Matrix x(n, kRaw);
  std::vector<int> label;
  size_t row = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (samples[i].split != Split::kTrain || raw[i].empty() || klass[i] < 0) continue;
    for (int c = 0; c < kRaw; ++c) x.at(row, static_cast<size_t>(c)) = raw[i][static_cast<size_t>(c)];
    label.push_back(templ[static_cast<size_t>(klass[i])]);
    ++row;
  }
  BayesSettings bs;
  bs.method = Projection::Lda;
  bs.d = 120;
  bs.kmax = 8;
  // The LDA axes are fitted first and then passed to the Bayes training. Both see the same rows
  // and labels.
  const Matrix axes = projection_rows(x, label, templates, bs);
  const BayesDictionary dictionary = train_bayes(x, label, templates, kRaw, axes, bs);

  TrainedSet set;
  // Every scope class gets a row, including those without a template (template_index -1). Only a
  // class with a template gets a bias from its trained class.
  for (size_t c = 0; c < classes.size(); ++c) {
    const OutputCode code = kanji_code(classes[c]);
    TrainedRow t;
    t.code = code.internal;
    t.sjis = code.sjis;
    t.category = code.category;
    t.template_index = templ[c];
    if (templ[c] >= 0) t.bias = pre_constant(dictionary.classes[static_cast<size_t>(templ[c])]);
    set.kanji.rows.push_back(t);
  }
  set.kanji.dictionary = trained_bayes(dictionary, 'W');
  set.kanji.params = dictionary.params;
  std::vector<std::string> findings;
  const std::vector<NamedPayload> parts = member_payloads(set, &findings);
  const std::vector<uint8_t>* k1 = payload(parts, "LEXDICK1.dic");
  const std::vector<uint8_t>* k2 = payload(parts, "LEXDICK2.dic");
  const std::vector<uint8_t>* k3 = payload(parts, "LEXDICK3.dic");
  for (const std::string& f : findings) std::fprintf(stderr, "quorrel-dicbuild: INKKANJI: %s\n", f.c_str());
  // Any finding, or a missing K1, K2 or K3 part, fails the build before the member is opened.
  if (k1 == nullptr || k2 == nullptr || k3 == nullptr || !findings.empty()) return 1;

  // The validation split read through the member as the stand-in reads it:
  // the figures, and the cell offset from the right readings' distances.
  inkkanji::Member member;
  // The member is first assembled with offset 0 only to read the validation split. It is rebuilt
  // below with the offset measured here. Note that the parts are passed in the order K1, K3, K2.
  if (inkkanji::member_open(inkkanji::member_bytes(*k1, *k3, *k2, 0.0f), member) != 0) {
    std::fprintf(stderr, "quorrel-dicbuild: INKKANJI: the written member does not open\n");
    return 1;
  }
  // The comparison list holds the rows flagged neither excluded nor never-candidate, and is ended
  // by a null entry.
  std::vector<const CMP_CODETBL*> list;
  for (uint32_t i = 0; i < member.rows; ++i)
    if ((member.holder.class_table[i].flags & (glyphcore::kRowExcluded | glyphcore::kRowNeverCandidate)) == 0)
      list.push_back(&member.holder.class_table[i]);
  list.push_back(nullptr);
  std::vector<float> right;
  size_t read = 0, correct = 0;
  const size_t d = member.dimension;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (samples[i].split != Split::kValid || raw[i].empty() || klass[i] < 0) continue;
    std::vector<float> f(d, 0.0f);
    // Each feature is a row of the member's projection (d rows of kRaw values) dotted with the raw
    // vector, summed in double.
    for (size_t a = 0; a < d; ++a) {
      double sum = 0;
      for (int c = 0; c < kRaw; ++c)
        sum += static_cast<double>(member.projection[a * kRaw + static_cast<size_t>(c)]) * raw[i][static_cast<size_t>(c)];
      f[a] = static_cast<float>(sum);
    }
    CCB_CAND out[1];
    ++read;
    // A sample the comparison refuses still counts as read but never as correct.
    if (Vesk_MjRcg_HFreeKanji_Compare(f.data(), list.data(), &member.holder, 1, out) == 0) continue;
    // A row index equal to the terminator's position, or the wrong code, does not count as
    // correct. Only the right first candidates' distances are kept for the offset.
    if (out[0].row < list.size() - 1 && list[out[0].row]->sjis == samples[i].sjis) {
      ++correct;
      right.push_back(out[0].distance);
    }
  }
  // The offset is the value at index size/2 of the distances. For an even count that is the upper
  // middle: distances {3, 5, 9, 12} give 9. With no right readings it stays 0.
  float offset = 0.0f;
  if (!right.empty()) {
    std::nth_element(right.begin(), right.begin() + static_cast<std::ptrdiff_t>(right.size() / 2), right.end());
    offset = right[right.size() / 2];
  }
  const std::vector<uint8_t> bytes = inkkanji::member_bytes(*k1, *k3, *k2, offset);
  if (plat::write_file_atomic(s.out, bytes.data(), bytes.size()) != 0) {
    std::fprintf(stderr, "quorrel-dicbuild: cannot write %s\n", s.out.c_str());
    return 1;
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The percentage is guarded so that no samples read prints 0 rather than dividing by zero.
  std::printf("INKKANJI  %zu classes, %d templates, %zu training samples; validation %zu of %zu right (%.2f %%); "
              "cell offset %.1f; %zu bytes; %.1f s\n",
              classes.size(), templates, n, correct, read, read == 0 ? 0.0 : 100.0 * correct / read,
              static_cast<double>(offset), bytes.size(), secs);
  return 0;
}

}  // namespace dicbuild
