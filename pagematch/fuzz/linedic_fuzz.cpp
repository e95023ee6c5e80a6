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
#include "pagematch/trw.h"
#include "platform/bitimage.h"
#include "platform/bytes.h"
#include "platform/memory.h"

namespace {

// An 80 x 60 mm page at 200 dpi with a small table, and its lines kept
// once so that each input costs only the matching.
struct Page {
  static constexpr int kW = 630, kH = 472;
  std::vector<uint8_t> bits;
  TRW_IMAGE rec{};
  PREV_LINES prev;
  Page() {
    const int stride = (kW + 31) / 32 * 4;
    bits.assign(static_cast<size_t>(stride) * kH, 0);
    auto fill = [&](int x1, int y1, int x2, int y2) {
      for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) plat::bits::set_b(bits.data(), static_cast<size_t>(stride), x, y, true);
    };
    for (int r = 0; r < 4; ++r) fill(63, 63 + 94 * r, 536, 64 + 94 * r);
    for (int c = 0; c < 4; ++c) fill(63 + 157 * c, 63, 64 + 157 * c, 347);
    fill(63, 409, 535, 410);
    rec = TRW_IMAGE{bits.data(), kW, kH, stride, 200, 200};
  }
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
