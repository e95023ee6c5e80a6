// Training's own model in the form the output layer takes (TrainedSet).
#pragma once
#include "tools/dicbuild/output/trained_set.h"
#include "tools/dicbuild/train/trained.h"

namespace dicbuild {

TrainedSet to_trained_set(const Trained& t);

// The NW-7 (Codabar) pattern table: each character's seven elements
// (bar, space, ... bar; wide = 1, the first in bit 6) to its one-byte code.
TrainedBarCodes nw7_bar_codes();

}  // namespace dicbuild
