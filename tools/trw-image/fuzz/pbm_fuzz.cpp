// Any bytes given to the PBM reader end in an image or a refusal.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/trw-image/pbm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  trwimage::Pbm pbm;
  std::string error;
  if (trwimage::parse_pbm(data, size, pbm, error)) {
    const auto bytes = trwimage::encode_pbm(pbm.bits.data(), pbm.width, pbm.height, pbm.bytes);
    trwimage::Pbm again;
    if (!trwimage::parse_pbm(bytes.data(), bytes.size(), again, error) || again.bits != pbm.bits) __builtin_trap();
  }
  return 0;
}
