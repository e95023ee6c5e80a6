// The dictionary restore under libFuzzer: any bytes as a positioning
// dictionary file. The restore reads 16 plus the length word's bytes, so the
// input's length word is cut to the input, as a caller that checked the
// file's size does; the copy is exactly as long as the input, so a read past
// it is a fault.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pagematch/trw.h"
#include "platform/bytes.h"
#include "platform/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 16 || size > UINT32_MAX) return 0;
  std::vector<uint8_t> blob(data, data + size);
  if (static_cast<uint64_t>(plat::get_le32(&blob[12])) + 16 > size)
    plat::put_le32(&blob[12], static_cast<uint32_t>(size - 16));
  TRW_DICT* dict = nullptr;
  if (trw_restrdict(blob.data(), &dict) == 0) {
    // Everything the block refers to lies inside it.
    const TrwDictView v(dict);
    volatile uint32_t sum = 0;
    for (uint32_t i = 0; i < v.field_count(); ++i) sum = sum + static_cast<uint32_t>(v.fields()[i].kind);
    for (uint32_t i = 0; i < v.rect_count(); ++i) sum = sum + static_cast<uint32_t>(v.rect(i).x2);
    if (v.total_size() != vm_size(dict)) __builtin_trap();
    vm_free(dict);
  } else if (dict != nullptr) {
    __builtin_trap();
  }
  return 0;
}
