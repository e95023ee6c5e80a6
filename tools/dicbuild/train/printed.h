// Printed-ANK templates: per class, the training vectors clustered under the
// city-block distance that comp_tagen sums, each cluster's median becoming
// one alternative of the template's group.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/dicbuild/train/model.h"

namespace dicbuild {

// Where a training vector comes from: its font (any number the caller
// gives each source) and the printed height of its character in points.
struct VectorLook {
  int font = 0;
  int points = 0;
};

// The template of one class from its 224-byte vectors (values 0 .. 126):
// at most `alternatives` medians, fewer when the class has fewer distinct
// vectors, then the median of each font's own vectors and of each font's
// vectors at one printed height (`looks`, one per vector; empty: none).
// The features see each character in its own box, which leaves little of
// what sets some fonts' look-alikes apart (OCR-B's O is a little shorter
// and squarer than its 0): pooled clusters settle on the round shape most
// fonts share for both, and only a font's own medians keep its letter
// nearer to itself than to the other class. Deterministic.
PrintedTemplate train_printed(const std::vector<std::vector<uint8_t>>& vectors, int alternatives,
                              const std::vector<VectorLook>& looks = {});

// City-block distance of two 224-byte vectors (the sum comp_tagen takes for
// one alternative spanning every block).
uint32_t city_block(const uint8_t* a, const uint8_t* b, size_t n);

}  // namespace dicbuild
