// Conversion of the trained model to the output layer's set.
#include "tools/dicbuild/train/convert.h"

#include "tools/dicbuild/train/bayes.h"
#include "tools/dicbuild/train/codes.h"

namespace dicbuild {
namespace {

// Copies each class row's codes, threshold and margin. A bias is added only when a Bayes
// dictionary is given and the row names a template; that index is expected to lie below
// classes.size(), and rows with a negative index keep the default bias.
std::vector<TrainedRow> rows_of(const std::vector<ClassRow>& rows, const BayesDictionary* bayes) {
  std::vector<TrainedRow> out;
  for (const ClassRow& r : rows) {
    TrainedRow t;
    t.code = r.code.internal;
    t.sjis = r.code.sjis;
    t.ebcdic = r.code.ebcdic;
    t.ank = r.code.ank;
    t.category = r.code.category;
    t.template_index = r.template_index;
    t.threshold = r.threshold;
    t.margin = r.margin;
    if (bayes != nullptr && r.template_index >= 0)
      t.bias = pre_constant(bayes->classes[static_cast<size_t>(r.template_index)]);
    out.push_back(t);
  }
  return out;
}

TrainedBayes bayes_of(const BayesDictionary& b, char form) {
  TrainedBayes out;
  out.form = form;
  // The dimensions are narrowed to 16 bits, so values above 65535 would wrap.
  out.raw_dimension = static_cast<uint16_t>(b.raw);
  out.dimension = static_cast<uint16_t>(b.d);
  out.projection = b.projection;
  for (const BayesClass& c : b.classes) {
    TrainedBayesTemplate t;
    t.simple = c.simple;
    t.mean = c.mean;
    t.eigenvalues = c.values;
    t.eigenvectors = c.vectors;
    out.templates.push_back(std::move(t));
  }
  return out;
}

// Both parameter types take the plain copy, so the values pass through unchanged.
TrainedBayesParams params_of(const BayesParams& p) { return p; }

}  // namespace

TrainedBayes trained_bayes(const BayesDictionary& b, char form) { return bayes_of(b, form); }

// Each member is filled only when its has_ flag is set, and absent members stay
// default-constructed in the set.
TrainedSet to_trained_set(const Trained& t) {
  TrainedSet s;
  if (t.has_a3) {
    s.hand_ank.rows = rows_of(t.a4, &t.a3);
    // The name recogniser folds a reading's voiced kana to the plain one
    // and meets the box's class through this byte.
    for (TrainedRow& r : s.hand_ank.rows) r.plain_kana = plain_kana_of(r.ebcdic);
    s.hand_ank.dictionary = bayes_of(t.a3, 'F');
    s.hand_ank.params = params_of(t.a3.params);
    // One dictionary serves every category key, so all take its form.
    s.hand_ank.normalised_keys = t.a3_normalised ? 0xFFFFFFFFu : 0u;
  }
  if (t.has_t1) {
    // Printed ANK rows carry no bias, because they have no Bayes dictionary.
    s.printed_ank.rows = rows_of(t.t2, nullptr);
    for (const PrintedTemplate& p : t.t1) {
      TrainedPrintedTemplate out;
      for (const PrintedTemplate::Group& g : p.groups) {
        std::vector<std::vector<TrainedBlock>> alternatives;
        for (const std::vector<uint8_t>& a : g.alternatives) {
          // Each alternative's bytes are cut into 16-byte blocks and any remainder is dropped; for
          // example, 40 bytes give 2 blocks and the last 8 bytes are lost.
          std::vector<TrainedBlock> blocks(a.size() / 16);
          for (size_t i = 0; i < blocks.size(); ++i)
            for (size_t j = 0; j < 16; ++j) blocks[i][j] = a[16 * i + j];
          alternatives.push_back(std::move(blocks));
        }
        out.groups.push_back(std::move(alternatives));
      }
      s.printed_ank.templates.push_back(std::move(out));
    }
  }
  if (t.has_k1) {
    // Kanji rows take their biases from K1, and the dictionary is tagged 'W', whereas the
    // handwritten ANK one is tagged 'F'.
    s.kanji.rows = rows_of(t.k2, &t.k1);
    s.kanji.dictionary = bayes_of(t.k1, 'W');
    s.kanji.params = params_of(t.k1.params);
  }
  return s;
}

}  // namespace dicbuild
