// Fuzz target: the NW-7 reader on random images and on bar-code tables
// that pass the member check. The CCB array holds exactly the field's
// positions, so a write past the last one is caught.
//
// Input: 12 bytes of geometry and request, then 286 bytes of the table
// (its type forced to NW-7 when bit 0 of byte 11 is set), then the image.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Moji_Recog/src/barcode/barcode.h"
#include "Moji_Recog/src/common/param_row.h"
#include "Moji_Recog/src/dicfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace glyphcore;
  if (size < 12 + kBarSize) return 0;
  const uint8_t* h = data;
  std::vector<uint8_t> table(data + 12, data + 12 + kBarSize);
  if ((h[11] & 1) != 0) put16(&table[kBarType], kBarTypeNw7);
  if (dic_validate_payload(DicContent::BarCodes, table.data(), table.size()) != 0) return 0;
  size_t at = 12 + kBarSize;
  const int width = 16 + (h[0] % 64) * 16;
  const int height = 8 + h[1] % 120;
  const size_t stride = static_cast<size_t>(width) / 8;
  std::vector<uint8_t> bits(stride * height, 0);
  for (size_t i = 0; i < bits.size() && at + i < size; ++i) bits[i] = data[at + i];

  const int positions = 1 + h[2] % 24;
  auto ccbs = std::make_unique<CCB[]>(static_cast<size_t>(positions));
  for (int i = 0; i < positions; ++i) {
    ccbs[i].cut_flags = (h[11] & 2) != 0 ? kBarTypeNw7 : le16(&table[kBarType]);
    ccbs[i].category = h[3];
  }
  std::vector<int16_t> skew(stride / 2 + 1);
  for (size_t i = 0; i < skew.size(); ++i) skew[i] = static_cast<int16_t>(((h[4] & 7) * static_cast<int>(i)) / 4 - 3);
  BAR_REQUEST q;
  q.ccbs = ccbs.get();
  if ((h[4] & 0x80) != 0) {
    q.skew = skew.data();
    q.skew_entries = skew.size();
  }
  q.table = table.data();
  q.bits = reinterpret_cast<const uint16_t*>(bits.data());
  q.row_bytes = static_cast<uint16_t>(stride);
  q.width = static_cast<uint16_t>(width);
  q.height = static_cast<uint16_t>(height);
  q.left_x = h[5] % width;
  q.right_x = std::min(width - 1, q.left_x + h[6] * 4);
  q.y = h[7] % height;
  q.char_height = h[8];
  q.count = static_cast<uint16_t>(positions);
  q.reject = h[9];
  q.undecodable = h[10];
  (void)bar_read(q);
  return 0;
}
