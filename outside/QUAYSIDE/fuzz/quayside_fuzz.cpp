// Fuzz target: QUAYSIDE's entries over arbitrary images. The first byte
// chooses which image the rest is (address or postal-code dictionary), the
// next 12 bytes a path and a postal code; the image is copied to its exact
// size and its stated size (bytes 4-7) clamped to it, as the caller
// guarantees.
#include <cstdint>
#include <cstring>
#include <vector>

#include "outside/QUAYSIDE/quayside.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 13 + 8) return 0;
  std::vector<uint8_t> image(data + 13, data + size);
  const uint32_t n = static_cast<uint32_t>(image.size());
  const uint32_t stated = (uint32_t{image[4]} << 24) | (uint32_t{image[5]} << 16) | (uint32_t{image[6]} << 8) | image[7];
  if (stated > n) {
    image[4] = static_cast<uint8_t>(n >> 24);
    image[5] = static_cast<uint8_t>(n >> 16);
    image[6] = static_cast<uint8_t>(n >> 8);
    image[7] = static_cast<uint8_t>(n);
  }
  uint32_t path[kQuaysidePathWords] = {};
  for (int k = 0; k < 6; ++k) path[k] = data[1 + 2 * k] % 8 == 0 ? 0u : uint32_t{data[1 + 2 * k]} | (uint32_t{data[2 + 2 * k]} & 1) << 8;
  char zip[8];
  for (int k = 0; k < 7; ++k) zip[k] = static_cast<char>('0' + data[1 + k] % 10);
  zip[7] = '\0';
  uint16_t text[kQuaysideAddressCodes];
  char codes[kQuaysideZipText];
  uint32_t out[kQuaysidePathWords] = {};
  if (data[0] & 1) {
    // A postal-code dictionary: its path of a code, and its codes of a path.
    // A path of n words, none of them 0, then its terminator.
    const int32_t n = ZipToAddressPath(zip, out, 16, nullptr, image.data());
    if (n < 0 || n > 15) __builtin_trap();
    if (n > 0) {
      if (out[n] != 0) __builtin_trap();
      for (int32_t k = 0; k < n; ++k)
        if (out[k] == 0) __builtin_trap();
    }
    if (AddressPathToZip(path, codes, sizeof codes, nullptr, image.data()) > 0 && std::strlen(codes) >= sizeof codes)
      __builtin_trap();
  } else if (AddressPathToAddress(path, text, image.data(), 0) != 0) {
    size_t len = 0;
    while (len < kQuaysideAddressCodes && text[len] != 0) ++len;
    if (len == kQuaysideAddressCodes) __builtin_trap();
  }
  return 0;
}
