// Fuzz target: the handwritten field cutter on random images, geometry and
// parameter bytes. The CCB array has exactly the field's positions, so a
// write past the last one is caught.
//
// Input: 16 bytes of geometry and request, then (when the first bit of byte
// 14 is set) 188 bytes of the stored parameter table, then the image bits.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/hfld/hfld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::array<uint8_t, 188> defaults = glyphcore::hf_param_data;
  if (size < 16) return 0;
  const uint8_t* h = data;
  size_t at = 16;
  glyphcore::hf_param_data = defaults;
  if ((h[14] & 1) != 0 && size >= at + 188) {
    std::memcpy(glyphcore::hf_param_data.data(), data + at, 188);
    at += 188;
  }
  const int width = 16 + (h[0] % 16) * 16;
  const int height = 8 + h[1] % 160;
  const size_t stride = static_cast<size_t>(width) / 8;
  std::vector<uint8_t> bits(stride * height, 0);
  for (size_t i = 0; i < bits.size() && at + i < size; ++i) bits[i] = data[at + i];

  const int count = h[6] % 24;
  const int positions = std::max(count, 1);
  FLDFMT field{};
  IMGDESC desc{};
  static const uint16_t kDpi[4] = {240, 200, 300, 0};
  desc.x_resolution = desc.y_resolution = kDpi[h[12] & 3];
  desc.width = static_cast<uint16_t>(width);
  desc.height = static_cast<uint16_t>(height);
  desc.row_bytes = static_cast<uint16_t>(stride);
  desc.bits = reinterpret_cast<uint16_t*>(bits.data());
  static const uint8_t kKinds[4] = {0xA0, 0x90, 0x60, 0xA2};
  field.kind = kKinds[(h[12] >> 2) & 3];
  field.positions = static_cast<uint16_t>(positions);
  field.category = h[13] & 0x1F;
  field.image = &desc;
  // Per-field recognition builds the CCBs with mode 0. A printed-ANK field
  // comes to this cutter only with its hand-cutter flag (FLDFMT +16 bit 7),
  // and then gets no extra positions: the array holds exactly the field.
  if ((field.kind & 0xFC) == 0x60) field.cut_flags |= 0x0080;
  auto ccbs = std::make_unique<CCB[]>(static_cast<size_t>(positions));
  uint16_t extra = 0;
  if (setup_ccb(ccbs.get(), &field, nullptr, 0, &extra) != static_cast<uint32_t>(positions) || extra != 0)
    __builtin_trap();
  if ((h[15] & 0x80) != 0) {
    // Given cells, as black-frame fields bring them.
    for (int i = 0; i < positions; ++i) {
      // The sides each given cell allows (its entry of the side table).
      ccbs[i].image_state |= static_cast<uint16_t>(kPosGivenCell | ((h[15] & 0x30) << 10) | ((h[14] & 0x0C) << 10));
      ccbs[i].cell[0] = static_cast<uint16_t>(i * width / positions);
      ccbs[i].cell[1] = static_cast<uint16_t>(h[15] % 8);
      ccbs[i].cell[2] = static_cast<uint16_t>(std::max(2, width / positions));
      ccbs[i].cell[3] = static_cast<uint16_t>(std::max(2, height - 8));
    }
  }
  std::vector<int16_t> skew(stride / 2, 0);
  for (size_t i = 0; i < skew.size(); ++i) skew[i] = static_cast<int16_t>(((h[15] & 7) * static_cast<int>(i)) / 4 - 3);

  HF_GEOMETRY g{};
  g.x = static_cast<int16_t>(h[2] % width);
  g.centre = static_cast<int16_t>(h[4] % height);
  g.width = static_cast<uint16_t>(h[3] % (width + 1));
  g.height = static_cast<uint16_t>(h[5] % height);
  g.image_height = static_cast<uint16_t>(height);
  g.count = static_cast<uint16_t>(count);
  g.left_limit = static_cast<int16_t>((h[9] & 0x0F) - 4);
  g.right_limit = static_cast<int16_t>(width - 1 - (h[9] >> 4));
  g.skew = skew.data();
  g.image_left = 0;
  g.image_right = static_cast<int16_t>(width - 1);
  HF_IMAGE im{};
  im.ccbs = ccbs.get();
  im.bits = desc.bits;
  im.row_bytes = static_cast<uint16_t>(stride);
  im.categories = field.category;
  HF_REQUEST q{};
  q.flags = h[7];
  q.mode = static_cast<uint16_t>(h[8] | ((h[11] & 0x07) << 8));
  q.search_mode = h[10] & 1;
  q.max_shift = static_cast<uint16_t>(h[11] >> 1);
  q.geometry = &g;
  q.image = &im;
  HF_RESULT r{};
  (void)hf_main(&q, &r, &desc);
  glyphcore::hf_param_data = defaults;
  return 0;
}
