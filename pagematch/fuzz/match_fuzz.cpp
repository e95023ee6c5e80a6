// The match driver against restored dictionaries under libFuzzer: any bytes
// as a positioning dictionary file, restored under the restore's length
// contract (the length word is cut to the input, as a caller that checked
// the file's size does), and every dictionary the restore accepts is
// matched against a small fixed page. The mesh, the field regions and the
// strategy record of a restored dictionary are outside data: a fault here
// is a read outside them, and an accepted match must hand out a grid of the
// mesh's size and a dropout image of the page's.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pagematch/fuzz/smallpage.h"
#include "pagematch/reform/trwparam.h"
#include "pagematch/trw.h"
#include "platform/bytes.h"
#include "platform/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const pmfuzz::SmallPage page;
  if (size < 16 || size > UINT32_MAX) return 0;
  std::vector<uint8_t> blob(data, data + size);
  if (static_cast<uint64_t>(plat::get_le32(&blob[12])) + 16 > size)
    plat::put_le32(&blob[12], static_cast<uint32_t>(size - 16));
  TRW_DICT* dict = nullptr;
  if (trw_restrdict(blob.data(), &dict) != 0) return 0;
  // The page is the matcher's to turn: a copy each time.
  std::vector<uint8_t> bits = page.bits;
  TRW_IMAGE rec = pmfuzz::SmallPage::record(bits);
  TRW_PARAM param{};
  trw::param_defaults(&param);
  param.fullrot_on = 1;
  TRW_IMAGE* dropout = nullptr;
  TRW_POSGRID* grid = nullptr;
  const TRW_STATUS st = trw_match2(&rec, dict, nullptr, &param, &dropout, &grid);
  if (TRW_FAILED(st)) {
    if (dropout != nullptr || grid != nullptr || rec.bits != bits.data()) __builtin_trap();
  } else {
    if (dropout == nullptr || grid == nullptr) __builtin_trap();
    if (dropout->width != rec.width || dropout->height != rec.height) __builtin_trap();
    const TrwDictView v(dict);
    const auto* g = reinterpret_cast<const uint8_t*>(grid);
    if (plat::get_le16(g) != static_cast<uint16_t>(v.coarse_cols()) ||
        plat::get_le16(g + 2) != static_cast<uint16_t>(v.coarse_rows()))
      __builtin_trap();
    TRW_POINT f{100, 100}, p{};
    trw_getpos(grid, &f, &p);
  }
  if (rec.bits != bits.data()) vm_free(rec.bits);
  vm_free(dropout);
  vm_free(grid);
  vm_free(dict);
  return 0;
}
