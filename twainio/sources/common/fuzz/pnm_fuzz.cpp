// Page files come from anywhere.
#include <cstddef>
#include <cstdint>

#include "twainio/sources/common/pnm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  twsrc::Page page;
  if (twsrc::read_pnm(data, size, page)) {
    // A page that parses must allow reading its last pixel; the volatile store keeps that read.
    volatile uint8_t sink = page.gray(page.width - 1, page.height - 1);
    (void)sink;
  }
  return 0;
}
