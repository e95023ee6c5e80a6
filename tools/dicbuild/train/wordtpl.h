// The word templates (F1) and their header (F3): one Bayes class per entry
// of the word list, trained on the words drawn in the training fonts,
// normalised by LOOSEHAND's own line-density normalisation and read by
// GLYPHCORE's kanji extractor, as word recognition reads a place name.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "Moji_Recog/src/diclist.h"
#include "Moji_Recog/src/dicwrite.h"
#include "tools/dicbuild/train/model.h"

namespace dicbuild {

// The 512 bytes of a word's normalised 64 × 64 image (word order), from its
// characters (internal codes) drawn in `font` at `dpi`; `variant` chooses
// the jitter (spacing, slant, baseline). False when nothing was drawn.
bool word_image(const std::vector<uint16_t>& codes, int font, int dpi, int variant, uint8_t (&out)[512]);

// The 392 raw values of a normalised word image; false when the extractor
// refuses it.
bool word_raw_features(const uint8_t (&image)[512], std::vector<float>& out);

// One class per entry, trained on the training fonts; `threads` share the
// drawing (the result is the same at any count). The dictionary is empty
// when no word could be drawn.
BayesDictionary train_word_templates(const std::vector<dicw::WordEntry>& entries, int threads);

// Held-out words (every `step`-th entry drawn in fonts-kiloji) read
// through the library's word comparison against every entry of the
// context's word list: how many, how many first, how many in the first ten.
struct WordHeldOut {
  size_t samples = 0, correct = 0, top10 = 0;
  std::vector<float> right;   // the best distance of each word read right
  std::vector<float> lead;    // and its lead over the second
  std::vector<float> wrong;   // the best distance of each word read wrong
};
// `training` draws in the first training font at 240 dpi instead, a size
// it was not trained at: the distances the word limits are chosen from.
WordHeldOut held_out_words(const DIC_LIST& context, size_t step, bool training = false);

}  // namespace dicbuild
