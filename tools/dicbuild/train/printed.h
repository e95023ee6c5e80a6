// Printed-ANK templates: per class, the training vectors clustered under the
// city-block distance that comp_tagen sums, each cluster's median becoming
// one alternative of the template's group.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/dicbuild/train/model.h"

namespace dicbuild {

// The template of one class from its 224-byte vectors (values 0 .. 126):
// at most `alternatives` medians, fewer when the class has fewer distinct
// vectors. Deterministic.
PrintedTemplate train_printed(const std::vector<std::vector<uint8_t>>& vectors, int alternatives);

// City-block distance of two 224-byte vectors (the sum comp_tagen takes for
// one alternative spanning every block).
uint32_t city_block(const uint8_t* a, const uint8_t* b, size_t n);

}  // namespace dicbuild
