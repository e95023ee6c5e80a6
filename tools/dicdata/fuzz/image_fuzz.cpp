// Any bytes given to the image readers end in an image whose pixels fit its
// size, or a refusal.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/dicdata/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dicdata::InkImage img;
  std::string why;
  if (dicdata::parse_image(std::span<const uint8_t>(data, size), img, why) &&
      img.ink.size() != static_cast<size_t>(img.width) * static_cast<size_t>(img.height))
    __builtin_trap();
  return 0;
}
