// Line matching against restored dictionaries under libFuzzer: any bytes as
// a positioning dictionary file, restored under the restore's length
// contract (the length word is cut to the input, as a caller that checked
// the file's size does), and every dictionary the restore accepts is matched
// against a small fixed page. Labels and lines of a restored dictionary are
// outside data: a fault here is a read outside its arrays.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pagematch/almatch/linematch.h"
#include "pagematch/fuzz/smallpage.h"
#include "pagematch/trw.h"
#include "platform/bytes.h"
#include "platform/memory.h"

namespace {

// The small page, its lines kept once so that each input costs only the
// matching.
struct Page : pmfuzz::SmallPage {
  TRW_IMAGE rec = record(bits);
  PREV_LINES prev;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Page page;
  if (size < 16 || size > UINT32_MAX) return 0;
  std::vector<uint8_t> blob(data, data + size);
  if (static_cast<uint64_t>(plat::get_le32(&blob[12])) + 16 > size)
    plat::put_le32(&blob[12], static_cast<uint32_t>(size - 16));
  TRW_DICT* dict = nullptr;
  if (trw_restrdict(blob.data(), &dict) != 0) return 0;
  PTPAIR_LIST result{};
  TRW_PARAM param{};
  const TRW_STATUS st = trw::TRW_linematch(&page.rec, trw::line_dic_of(dict), &result, 2, 200, &page.prev, &param);
  if (st == 0 && (result.count < 3 || result.count > kLineMatchPairs)) __builtin_trap();
  if (st != 0 && result.count > kLineMatchPairs) __builtin_trap();
  vm_free(dict);
  return 0;
}
