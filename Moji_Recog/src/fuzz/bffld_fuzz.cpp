// Fuzz target: the black-frame reader on random field images, geometry and
// the bytes of its five registry tables. The CCB array has exactly the
// field's positions, so a write past the last one is caught.
//
// Input: 16 bytes of geometry and field bits; then, for each of the five
// tables whose bit is set in byte 15 (bf_paratbl_data, vecextern,
// vec_toku_para, ers_extrn_para, bf_hokan_data), that table's bytes; then
// the image bits.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Moji_Recog/src/bffld/bffld.h"
#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/fuzz/fuzz_tables.h"

using glyphcore_fuzz::take;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace glyphcore;
  static const auto d_para = bf_paratbl_data;
  static const auto d_vec = vecextern;
  static const auto d_toku = vec_toku_para;
  static const auto d_ers = ers_extrn_para;
  static const auto d_hokan = bf_hokan_data;
  if (size < 16) return 0;
  const uint8_t* h = data;
  size_t at = 16;
  take(bf_paratbl_data, d_para, (h[15] & 1) != 0, data, size, at);
  take(vecextern, d_vec, (h[15] & 2) != 0, data, size, at);
  take(vec_toku_para, d_toku, (h[15] & 4) != 0, data, size, at);
  take(ers_extrn_para, d_ers, (h[15] & 8) != 0, data, size, at);
  take(bf_hokan_data, d_hokan, (h[15] & 16) != 0, data, size, at);

  const int width = 16 + (h[0] % 48) * 16;
  const int height = 8 + h[1] % 200;
  const size_t stride = static_cast<size_t>(width) / 8;
  std::vector<uint8_t> bits(stride * height, 0);
  // The image: the input's bytes, or, with bit 7 of byte 14, a drawn comb
  // whose lines the input bytes then break.
  if ((h[14] & 0x80) != 0) {
    const int top = h[4] % height, bottom = std::min(height - 1, top + 8 + h[5] % 64);
    const int pitch = 8 + h[6] % 48;
    auto set = [&](int x, int y) { bits[static_cast<size_t>(y) * stride + ((x >> 3) ^ 1)] |= 0x80 >> (x & 7); };
    for (int x = h[2] % width; x < width; ++x) {
      set(x, top);
      set(x, bottom);
    }
    for (int x = h[2] % width; x < width; x += pitch)
      for (int y = top; y <= bottom; ++y) set(x, y);
    for (size_t i = 0; i < bits.size() && at + i < size; ++i) bits[i] ^= data[at + i];
  } else {
    for (size_t i = 0; i < bits.size() && at + i < size; ++i) bits[i] = data[at + i];
  }

  const int positions = 1 + h[7] % 24;
  FLDFMT field{};
  IMGDESC desc{};
  static const uint16_t kDpi[4] = {240, 200, 300, 0};
  desc.x_resolution = desc.y_resolution = kDpi[h[12] & 3];
  desc.width = static_cast<uint16_t>(width);
  desc.height = static_cast<uint16_t>(height);
  desc.row_bytes = static_cast<uint16_t>(stride);
  desc.bits = reinterpret_cast<uint16_t*>(bits.data());
  desc.flags = h[13] & 0x60;
  static const uint8_t kKinds[4] = {0xA2, 0x92, 0x62, 0x52};
  field.kind = kKinds[(h[12] >> 2) & 3];
  field.positions = static_cast<uint16_t>(positions);
  field.cut_flags = h[8] & 0x06;
  field.rcg_flags = h[8] & 0x02 ? 0x0002 : 0;
  field.options = h[9] & 0x1C;
  field.cut_state = h[10];
  field.mode_flags = h[11] & 1;
  field.height_used = h[5];
  field.image = &desc;
  auto ccbs = std::make_unique<CCB[]>(static_cast<size_t>(positions));
  uint16_t extra = 0;
  if (setup_ccb(ccbs.get(), &field, nullptr, 1, &extra) != static_cast<uint32_t>(positions)) __builtin_trap();
  std::vector<int16_t> skew(stride / 2, 0);
  const int left = h[2] % width, right = std::min(width - 1, left + h[3] * 2);
  const int centre = h[4] % height + h[5] / 2;
  uint16_t displacement = 0;
  FLD_FRAME_RESULT result{};
  const int rc = kurowaku_rcg(&field, &desc, skew.data(), ccbs.get(), left, right, centre, &displacement, &result);
  if (rc != 0 && rc != 3 && rc != 4 && rc != 7 && (static_cast<uint32_t>(rc) & 0xFFFFF000u) != kBfStatusBase)
    __builtin_trap();
  bf_paratbl_data = d_para;
  vecextern = d_vec;
  vec_toku_para = d_toku;
  ers_extrn_para = d_ers;
  bf_hokan_data = d_hokan;
  return 0;
}
