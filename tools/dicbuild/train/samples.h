// The samples of a member from the builder's sources, with their splits.
#pragma once
#include <vector>

#include "tools/dicbuild/sources/sample.h"

namespace dicbuild {

// Every source's samples for the request: training and validation samples,
// and the held-out ones when `held_out` is set.
std::vector<Sample> source_samples(const SampleRequest& request, bool held_out);

}  // namespace dicbuild
