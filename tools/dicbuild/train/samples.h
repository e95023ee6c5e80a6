// The samples of a member from the builder's sources, with their splits.
#pragma once
#include <string>
#include <vector>

#include "tools/dicbuild/sources/sample.h"

namespace dicbuild {

// The training and validation samples of every source for the request:
// printed ANK from the printed fonts; handwritten kinds from the
// handwriting sources, and for handwritten ANK the real digits of `mnist`
// (a folder; empty: none) as well. Held-out samples are left out.
std::vector<Sample> source_samples(const SampleRequest& request, const std::string& mnist);

}  // namespace dicbuild
