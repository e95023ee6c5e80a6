// The builder's sources.
#include "tools/dicbuild/train/samples.h"

#include "tools/dicbuild/sources/sources.h"

namespace dicbuild {

std::vector<Sample> source_samples(const SampleRequest& request, const std::string& mnist) {
  // Printed ANK draws on the printed fonts plus small_printed_samples; every other kind draws on
  // the handwriting sources, and handwritten ANK adds the real digits only when `mnist` names a
  // folder.
  std::vector<Sample> all = request.kind == SampleKind::kPrintedAnk ? printed_samples(request)
                                                                      : handwriting_samples(request);
  if (request.kind == SampleKind::kPrintedAnk)
    for (Sample& s : small_printed_samples(request)) all.push_back(std::move(s));
  if (request.kind == SampleKind::kHandwrittenAnk && !mnist.empty()) {
    std::vector<Sample> digits = mnist_samples(mnist, request);
    for (Sample& s : digits) all.push_back(std::move(s));
  }
  std::vector<Sample> out;
  // Held-out samples are dropped here, so callers only ever get training and validation samples.
  for (Sample& s : all)
    if (s.split != Split::kHeldOut) out.push_back(std::move(s));
  return out;
}

}  // namespace dicbuild
