// Feeds arbitrary bytes to the BMP reader: any answer is fine, a memory
// fault or a leak is not. What it reads is written again, which must work,
// in the page library's read and in the editor's.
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
  // The editor's read packs two-colour pages of 4 and 8 bits and describes
  // deeper ones by their header.
  harbor::DibPage editor;
  const uint32_t rc = harbor::read_bmp({data, size}, editor, kFuzzMaxBits, harbor::DeepPages::Describe);
  if (rc == harbor::kImOk) {
    std::vector<uint8_t> out;
    if (harbor::write_bmp(editor, out) != harbor::kImOk) __builtin_trap();
  } else if (rc == harbor::kImDescribed && !editor.bits.empty()) {
    __builtin_trap();
  }
  return 0;
}
