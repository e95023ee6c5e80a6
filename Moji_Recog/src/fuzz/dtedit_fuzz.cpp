// Fuzz target: the data editor on random edit items, parameter records,
// compact results and option bytes. The parameter data comes without a
// size, so the target gives it the full reach of a 16-bit offset; the
// compact data and the output buffer are exactly as large as they say.
//
// Input: 8 bytes of options, then the edit items (16 bytes each), then 256
// bytes of parameter data, then the compact data.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Moji_Recog/src/dtedit/dtedit.h"
#include "Moji_Recog/src/glyphcore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  static const uint8_t kKinds[8] = {0xA0, 0xA1, 0x60, 0x61, 0x90, 0x91, 0x04, 0x08};
  const uint8_t* o = data;
  size_t at = 8;
  const size_t item_count = o[4] % 9;
  std::vector<DTEDIT_ITEM> items(item_count);
  for (size_t i = 0; i < item_count && at + 16 <= size; ++i, at += 16) std::memcpy(&items[i], data + at, 16);

  std::vector<uint8_t> params(65536 + 16, 0);
  const size_t param_bytes = std::min<size_t>(256, size - at);
  std::memcpy(params.data(), data + at, param_bytes);
  // Records also sit at the offsets the items name.
  for (const DTEDIT_ITEM& it : items)
    std::memcpy(params.data() + it.param_offset, data + at, std::min<size_t>(16, param_bytes));
  at += param_bytes;

  std::vector<uint8_t> compact(data + at, data + size);
  FLDFMT field{};
  field.kind = kKinds[o[0] & 7];
  field.edit_option = static_cast<uint16_t>(o[1] << 1);
  field.edit_items = items.data();
  field.edit_count = static_cast<uint16_t>(item_count);
  FLDRSLT_COMPACT result{};
  result.entries = o[5];
  result.rejected = o[6] & 1;
  result.status = (o[6] & 1) ? 0x1000 : 0x0800;
  result.mark_code = (o[6] & 2) ? 0x80 : 0x10;
  result.data_bytes = static_cast<uint16_t>(std::min<size_t>(compact.size(), 0xFFFF));
  result.data = compact.empty() ? nullptr : compact.data();

  std::vector<uint8_t> registers(kDteditRegisters * kDteditRegisterSize, 0);
  RCGHDR header{};
  header.output_option = static_cast<uint16_t>(o[2] << 8);
  header.check_mask = o[3];
  header.edit_params = (o[6] & 4) ? nullptr : params.data();
  header.editor_work = (o[6] & 8) ? nullptr : registers.data();

  const uint32_t room = o[7] * 8u;
  std::vector<uint8_t> out(room);
  uint32_t written = 0;
  const uint32_t code = dtedit_field(&field, &result, &header, glyphcore::moji_code_table(nullptr),
                                     out.empty() ? nullptr : out.data(), room, &written);
  if (code == 0 && written > room) __builtin_trap();
  return 0;
}
