// The printed-kanji stand-in's member (INKKANJI.dic): printed characters of
// JIS X 0208 level 1 kanji, kana, digits, capitals and form symbols drawn
// from the printed Japanese fonts with print noise, measured by the
// recognition library's kanji extractor, and trained into one Bayes
// dictionary with fixed settings (LDA to 120 values, 8 eigenvectors). Its
// cell offset is the median distance of the validation split's right first
// candidates.
#pragma once
#include <string>
#include <vector>

#include "tools/dicbuild/train/classes.h"

namespace dicbuild {

struct InkMemberSettings {
  std::string out;                    // the member's file
  Scope scope = Scope::kFull;         // kDefault: about 500 kanji (tests)
  std::vector<int> dpis{200, 300, 400};
  int per_class = 5;                  // samples per class, font and resolution (every fifth validates)
  int threads = 2;
};

// Trains and writes the member: 0, or 1 with the reason on standard error.
// Prints the validation figures.
int build_ink_member(const InkMemberSettings& settings);

}  // namespace dicbuild
