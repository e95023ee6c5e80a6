// Image search against restored dictionaries under libFuzzer: any bytes as
// a positioning dictionary file, restored under the restore's length
// contract (the length word is cut to the input, as a caller that checked
// the file's size does), and every dictionary the restore accepts is
// searched on a small fixed page, without marks and from three fixed mark
// pairs. Anchors, patterns, triangles and reduced images of a restored
// section are outside data: a fault here is a read outside the block.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pagematch/fuzz/smallpage.h"
#include "pagematch/isrch/src/isplace.h"
#include "pagematch/trw.h"
#include "platform/bytes.h"
#include "platform/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static pmfuzz::SmallPage page;
  if (size < 16 || size > UINT32_MAX) return 0;
  std::vector<uint8_t> blob(data, data + size);
  if (static_cast<uint64_t>(plat::get_le32(&blob[12])) + 16 > size)
    plat::put_le32(&blob[12], static_cast<uint32_t>(size - 16));
  TRW_DICT* dict = nullptr;
  if (trw_restrdict(blob.data(), &dict) != 0) return 0;
  std::vector<uint8_t> bits = page.bits;
  TRW_IMAGE rec = pmfuzz::SmallPage::record(bits);
  TRW_PARAM param{};
  param.magnify_max = 0.05;
  param.skew_max = 2.0;
  param.eimg_fit = 1;
  PTPAIR_LIST result{};
  TRW_STATUS st = trw::TRW_isearch(&rec, dict, &result, &param);
  if (st == 0 && (result.count < 3 || result.count > 50)) __builtin_trap();
  const MARK_PAIR marks[3] = {{63, 63, 65, 61}, {536, 63, 538, 61}, {63, 409, 65, 407}};
  st = trw::TRW_isearch_kjnmrk(&rec, dict, &result, &param, marks);
  if (st == 0 && (result.count < 3 || result.count > 50)) __builtin_trap();
  vm_free(dict);
  return 0;
}
