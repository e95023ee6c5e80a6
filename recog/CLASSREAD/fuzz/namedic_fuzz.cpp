// Fuzz target: the name dictionary's lookups over arbitrary images. The
// first two bytes choose the row and column; the rest is laid after a
// valid header from byte 80 on, so that the index and the blocks are the
// fuzzer's. Every lookup answers or fails, and every form it gives fits.
#include <cstdint>
#include <cstring>
#include <vector>

#include "recog/CLASSREAD/name/namedic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  std::vector<uint8_t> image(80, 0);
  image[2] = 0xDC;
  image[3] = 0x03;
  image.insert(image.end(), data + 2, data + size);
  if (image.size() < classread::kNameIndexEnd) image.resize(classread::kNameIndexEnd, 0);
  const classread::NameDic dic({image.data(), static_cast<uint32_t>(image.size())});
  static classread::NameEntry out[classread::kLookupLimit];
  size_t n = 0;
  const int rc = dic.lookup(data[0] % 46, data[1] % 13, data[1] >> 4, out, &n, classread::kLookupLimit);
  if (rc < -3 || n > classread::kLookupLimit) __builtin_trap();
  for (size_t i = 0; i < n; ++i) {
    dic.forms(out[i], [](const uint16_t*, int chars) {
      if (chars < 0 || chars > 16) __builtin_trap();
    });
    uint8_t folded[classread::kNameKeyBytes];
    if (classread::fold_marks(out[i].key, out[i].length, folded) > out[i].length) __builtin_trap();
  }
  return 0;
}
