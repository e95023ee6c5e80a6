// Training's own model in the form the output layer takes (TrainedSet).
#pragma once
#include "tools/dicbuild/output/trained_set.h"
#include "tools/dicbuild/train/trained.h"

namespace dicbuild {

// The set as the output layer takes it; the bar-code table is left to the
// output layer's standard NW-7 patterns.
TrainedSet to_trained_set(const Trained& t);

// One Bayes dictionary in the output layer's form ('F' or 'W').
TrainedBayes trained_bayes(const BayesDictionary& b, char form);

}  // namespace dicbuild
