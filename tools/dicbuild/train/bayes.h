// Training of the Bayes dictionaries (handwritten ANK and kanji): the
// projection from the raw vectors and each class's mean and eigen pairs.
#pragma once
#include <vector>

#include "tools/dicbuild/train/linalg.h"
#include "tools/dicbuild/train/model.h"

namespace dicbuild {

struct BayesSettings {
  Projection method = Projection::Pca;
  int d = 60;
  int kmax = 16;
  double lda_ridge = 0.1;
};

// The projection rows of a method, at most `d` of them (its leading axes
// first, so that fewer rows are its first rows).
Matrix projection_rows(const Matrix& x, const std::vector<int>& label, int classes,
                       const BayesSettings& settings);

// Trains on the raw rows of `x` labelled 0 .. classes - 1, projected by the
// first settings.d rows of `rows`. The parameters
// get defaults from the data: N1 = N2 = the median samples per class, s the
// mean variance left beyond the k-th eigenvalue, t the mean variance.
BayesDictionary train_bayes(const Matrix& x, const std::vector<int>& label, int classes,
                            int raw, const Matrix& rows, const BayesSettings& settings);

// The class means' constant term of the linear pre-classifier: -|mean|²/2.
float pre_constant(const BayesClass& c);

}  // namespace dicbuild
