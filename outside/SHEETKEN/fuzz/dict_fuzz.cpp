// Fuzz target: arbitrary bytes as a layout dictionary file. A file that
// restores must list, identify a small page, and write back its own bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "outside/SHEETKEN/sheetken.h"
#include "platform/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KSH_PARAM param;
  if (KSH_loadparam(&param) != 0) __builtin_trap();
  void* image = vm_alloc(size);
  if (image == nullptr) return 0;
  std::memcpy(image, data, size);
  void* dict = nullptr;
  const uint32_t rc = KSH_restrdict(image, &dict, &param);
  vm_free(image);
  if (rc != 0) {
    if (dict != nullptr) __builtin_trap();
    return 0;
  }
  static KSH_LIST list;
  if (KSH_list(dict, &list, &param) != 0 || list.count == 0) __builtin_trap();
  if (KSH_dic_addrpatch(dict) != 0) __builtin_trap();

  // A small page with a frame, to reach the distance over every entry.
  std::vector<uint8_t> bits(64 * 8, 0);
  for (int y = 8; y < 56; ++y) {
    for (int x = 8; x < 56; ++x) {
      if (y == 8 || y == 9 || y == 54 || y == 55 || x == 8 || x == 9 || x == 54 || x == 55) {
        bits[static_cast<size_t>(y) * 8 + static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80u >> (x % 8));
      }
    }
  }
  TRW_IMAGE page{bits.data(), 64, 64, 8, 200, 200};
  KSH_RESULT result;
  uint8_t work[256] = {};
  KSH_identify(&page, dict, &result, work, &param);

  void* again = nullptr;
  if (KSH_compdict(dict, &again, &param) != 0) __builtin_trap();
  if (vm_size(again) != size || std::memcmp(again, data, size) != 0) __builtin_trap();
  vm_free(again);
  vm_free(dict);
  return 0;
}
