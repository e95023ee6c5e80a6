// Feeds arbitrary bytes to the BMP reader: any answer is fine, a memory
// fault or a leak is not. What it reads is written again, which must work.
#include <cstddef>
#include <cstdint>

#include "outside/HARBORLIB/imfile.h"

// Pages past 4 MB of bits only cost time here.
constexpr size_t kFuzzMaxBits = size_t{4} << 20;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  harbor::DibPage page;
  if (harbor::read_bmp({data, size}, page, kFuzzMaxBits) == harbor::kImOk) {
    std::vector<uint8_t> out;
    if (harbor::write_bmp(page, out) != harbor::kImOk) __builtin_trap();
  }
  return 0;
}
