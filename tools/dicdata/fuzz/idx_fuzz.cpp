// Any bytes given to the idx readers end in images and labels that fit their
// counts, or a refusal.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/dicdata/idx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  std::string why;
  dicdata::IdxImages images;
  if (dicdata::parse_idx_images(bytes, images, why)) {
    if (images.pixels.size() != size_t{images.count} * images.rows * images.cols) __builtin_trap();
    if (images.count > 0 && images.image(images.count - 1).size() != size_t{images.rows} * images.cols) __builtin_trap();
  }
  std::vector<uint8_t> labels;
  if (dicdata::parse_idx_labels(bytes, labels, why))
    for (uint8_t l : labels)
      if (l > 9) __builtin_trap();
  return 0;
}
