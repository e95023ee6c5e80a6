// Feeds arbitrary bytes to the TIFF reader, and writes back what it reads
// over the same bytes as the file whose later pages are kept: any answer
// is fine, a memory fault or a leak is not.
#include <cstddef>
#include <cstdint>

#include "outside/HARBORLIB/imfile.h"

// Pages past 4 MB of bits only cost time here.
constexpr size_t kFuzzMaxBits = size_t{4} << 20;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  harbor::DibPage page;
  if (harbor::read_tiff({data, size}, page, kFuzzMaxBits) == harbor::kImOk) {
    std::vector<uint8_t> out;
    (void)harbor::write_tiff_g4(page, {data, size}, out);
  }
  harbor::DibPage editor;
  (void)harbor::read_tiff({data, size}, editor, kFuzzMaxBits, harbor::DeepPages::Describe);
  return 0;
}
