// The dictionary image decoder under libFuzzer: a head (u32 width, u32
// height, a mode byte) and coded data. What decodes must code and decode
// back to the same bits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pagematch/reform/iml.h"
#include "platform/bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  static const uint8_t kModes[4] = {trw::kImlMH, trw::kImlRunLength, trw::kImlRaw, 0};
  const uint8_t mode = (data[8] & 3) == 3 ? data[8] : kModes[data[8] & 3];
  const uint32_t length = static_cast<uint32_t>(size - 9);
  const trw::IML_CODE code{nullptr, plat::get_le32(data), plat::get_le32(data + 4), 0, 200, 200,
                           length, length, mode, {}, data + 9};
  TRW_IMAGE img{};
  if (trw::iml_decode(&code, &img) != 0) {
    if (img.bits != nullptr) __builtin_trap();
    return 0;
  }
  if (img.bits != nullptr) {
    trw::IML_CODE* again = nullptr;
    if (trw::iml_encode(&img, &again, mode) == 0) {
      TRW_IMAGE back{};
      if (trw::iml_decode(again, &back) != 0 || back.bytes != img.bytes ||
          std::memcmp(back.bits, img.bits, static_cast<size_t>(img.bytes) * static_cast<size_t>(img.height)) != 0)
        __builtin_trap();
      std::free(back.bits);
      trw::iml_free(again);
    }
    std::free(img.bits);
  }
  return 0;
}
