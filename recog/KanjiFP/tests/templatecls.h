// A template classifier for segmentation tests and benchmarks: its
// features are the normalised character reduced to 32 × 32 bits (in the
// 480-byte vector), and its comparison ranks the drawn glyphs of one
// generated field, normalised the same way, by Hamming distance, answering
// them as rows of a small class table. The cut is then judged apart from
// the dictionaries' quality.
//
//   TemplateClassifier c(field);        // installed while it lives
//   stage.context = &c.context();
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "Moji_Recog/src/diclist.h"
#include "recog/KanjiFP/seg/seg.h"
#include "testkit/freefield.h"

namespace loosehand::test {

class TemplateClassifier {
 public:
  explicit TemplateClassifier(const testkit::FreeField& field, float scale = 0.1f);
  ~TemplateClassifier();
  TemplateClassifier(const TemplateClassifier&) = delete;
  TemplateClassifier& operator=(const TemplateClassifier&) = delete;

  DIC_LIST& context() { return context_; }
  // The classifier's entries, for a caller that installs them itself.
  const SegClassifier& table() const;
  // Noise: the best answer moved down one rank.
  void demote_right(bool on);
  // A word template: the word list entry with identifier `id` compares with
  // this normalised word image (512 bytes, 64 rows of four 16-bit words).
  // Word comparisons rank the listed entries that have a template.
  void word_template(uint16_t id, const uint8_t* normalised);

 private:
  std::vector<CMP_CODETBL> rows_;
  DIC_LIST context_{};
};

}  // namespace loosehand::test
