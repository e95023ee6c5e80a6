// The builder's sources.
#include "tools/dicbuild/train/samples.h"

#include "tools/dicbuild/train/standin.h"

namespace dicbuild {

std::vector<Sample> source_samples(const SampleRequest& request, bool held_out) {
  std::vector<Sample> all = standin_samples(request);
  if (held_out) return all;
  std::vector<Sample> out;
  for (Sample& s : all)
    if (s.split != Split::kHeldOut) out.push_back(std::move(s));
  return out;
}

}  // namespace dicbuild
