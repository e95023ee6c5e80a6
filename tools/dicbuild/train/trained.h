// The trained contents of a whole set, as the output layer takes them.
#pragma once
#include <vector>

#include "tools/dicbuild/train/model.h"

namespace dicbuild {

struct Trained {
  bool has_a3 = false, has_t1 = false, has_k1 = false;
  BayesDictionary a3;
  std::vector<ClassRow> a4;
  bool a3_normalised = true;  // handwritten ANK is cut in the normalised image form
  std::vector<PrintedTemplate> t1;
  std::vector<ClassRow> t2;
  BayesDictionary k1;
  std::vector<ClassRow> k2;
};

}  // namespace dicbuild
