// Fuzz target: the jikan segmenter's passes on random field images,
// geometry and the bytes of its two tables, through a copy of the driver's
// loop whose decider takes every second CCB and rejects the rest. The CCB
// array has exactly the field's positions, so a write past the last one is
// caught.
//
// Input: 16 bytes of geometry and field bits; with bit 0 of byte 15 the 840
// bytes of fld_jikan_paratbl_data follow (converted as the driver does),
// with bit 1 the 3,072 bytes of jkn_code_tbl; then the image bits.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/fuzz/fuzz_tables.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "Moji_Recog/src/jikan/jikan.h"

using glyphcore_fuzz::take;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace glyphcore;
  static const auto d_rows = fld_jikan_paratbl_data;
  static const auto d_codes = jkn_code_tbl;
  if (size < 16) return 0;
  const uint8_t* h = data;
  size_t at = 16;
  std::array<uint8_t, 840> rows{};
  take(rows, d_rows, (h[15] & 1) != 0, data, size, at);
  take(jkn_code_tbl, d_codes, (h[15] & 2) != 0, data, size, at);

  const int width = 16 + (h[0] % 64) * 16;
  const int height = 8 + h[1] % 160;
  const size_t stride = static_cast<size_t>(width) / 8;
  std::vector<uint8_t> bits(stride * height, 0);
  const size_t n = std::min(bits.size(), size - at);
  if (n > 0) std::memcpy(bits.data(), data + at, n);
  const std::vector<uint8_t> pristine = bits;

  FLDFMT field{};
  field.kind = 0x60;
  field.positions = static_cast<uint16_t>(1 + h[2] % 40);
  field.outputs = field.positions;
  field.category = static_cast<uint16_t>(h[3] & 0x1F);
  field.rcg_flags = static_cast<uint16_t>(0x0004 | (h[4] & 0x0008));
  field.cut_flags = 0x0080;
  const int positions = field.positions;
  auto ccbs = std::make_unique<CCB[]>(static_cast<size_t>(positions));
  uint16_t extra = 0xFFFF;
  if (setup_ccb(ccbs.get(), &field, nullptr, 0, &extra) != static_cast<uint32_t>(positions)) __builtin_trap();
  const int dpi = (h[5] & 1) != 0 ? 200 : 240;
  init_paratbl(rows.data(), static_cast<uint32_t>(rows.size()), static_cast<uint32_t>(dpi),
               static_cast<uint32_t>(dpi));
  std::vector<int16_t> skew(static_cast<size_t>(width / 16), 0);
  for (size_t k = 0; k < skew.size(); ++k) skew[k] = static_cast<int16_t>(static_cast<int8_t>(h[6]) * int(k) / 32);
  auto ctx = std::make_unique<JKN_CONTEXT>();
  ctx->parameters = rows.data();
  std::vector<SORT_ITEM> sort(65552 / sizeof(SORT_ITEM));
  const int left = h[7] % width, right = std::min(width - 1, left + h[8] * 4);
  const int centre = h[9] % height, field_h = 1 + h[10] % height;
  uint16_t carried = static_cast<uint16_t>(h[11] % 64);
  for (int pass = 0; pass <= 40; ++pass) {
    const int rc = jkn_main(h[12] & 1, pass, sort.data(), static_cast<uint32_t>(sort.size() * sizeof(SORT_ITEM)),
                            &field, ccbs.get(), reinterpret_cast<uint16_t*>(bits.data()), static_cast<int>(stride),
                            left, right, centre, field_h, height, 0, width - 1, 0, skew.data(), dpi, dpi,
                            &carried, ctx.get());
    if (rc == -3) {
      for (int k = 0; k < positions; ++k) {
        CCB& c = ccbs[k];
        if ((c.state & kCcbDecided) != 0) continue;
        c.state |= kCcbDecided;
        if (((k + pass) & 1) != 0) {
          c.state |= kCcbRejected;
        } else {
          c.decided[0] = CCB_CODE{static_cast<uint16_t>(h[13] ^ k), 0};
          c.decided_count = 1;
        }
      }
    } else if (rc == -4) {
      bits = pristine;
    } else {
      if (rc != 0 && rc != -2) __builtin_trap();
      break;
    }
    if (pass == 40) __builtin_trap();  // the passes end by the closing
  }
  jkn_code_tbl = d_codes;
  return 0;
}
