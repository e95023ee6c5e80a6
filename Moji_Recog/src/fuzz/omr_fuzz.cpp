// Fuzz target: the mark reader on random images, mark definitions and
// parameter rows. The CCB array holds exactly the field's columns, so a
// write past the last one is caught.
//
// Input: 16 bytes of definition and geometry, then (when bit 0 of byte 15
// is set) the 432 stored bytes of the parameter rows, then (when bit 1 is
// set) the 320 bytes of the geometry table, then the image bits.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/glyphcore.h"
#include "Moji_Recog/src/omr/omr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::array<uint8_t, 432> defaults = glyphcore::omr_paratbl_data;
  static const std::array<uint8_t, 320> geometry = omr_mark;
  if (size < 16) return 0;
  const uint8_t* h = data;
  size_t at = 16;
  glyphcore::omr_paratbl_data = defaults;
  if ((h[15] & 1) != 0 && size >= at + 432) {
    std::memcpy(glyphcore::omr_paratbl_data.data(), data + at, 432);
    at += 432;
  }
  omr_mark = geometry;
  if ((h[15] & 2) != 0 && size >= at + 320) {
    std::memcpy(omr_mark.data(), data + at, 320);
    at += 320;
  }
  const int width = 16 + (h[0] % 32) * 16;
  const int height = 8 + h[1] % 200;
  const size_t stride = static_cast<size_t>(width) / 8;
  std::vector<uint8_t> bits(stride * height, 0);
  for (size_t i = 0; i < bits.size() && at + i < size; ++i) bits[i] = data[at + i];

  IMGDESC desc{};
  static const uint16_t kDpi[4] = {240, 200, 300, 0};
  desc.x_resolution = desc.y_resolution = kDpi[h[2] & 3];
  desc.skew = static_cast<int16_t>(h[3] | (h[4] << 8));
  desc.width = static_cast<uint16_t>(width);
  desc.height = static_cast<uint16_t>(height);
  desc.row_bytes = static_cast<uint16_t>(stride);
  desc.bits = reinterpret_cast<uint16_t*>(bits.data());

  MARKDEF def{};
  def.offset = static_cast<int16_t>(h[5] | (h[6] << 8));
  def.mode = h[7];
  def.options = h[8];
  def.mark_code = h[9];
  def.rows = h[10] % 16;
  def.layout = h[11];
  const int columns = 1 + h[12] % 100;
  auto ccbs = std::make_unique<CCB[]>(static_cast<size_t>(columns));
  const int top = h[13] % height, bottom = top + h[14] % height;
  (void)glyphcore::omr_main(ccbs.get(), def, desc, columns, top, bottom, 0, width - 1 - (h[2] >> 4));
  return 0;
}
