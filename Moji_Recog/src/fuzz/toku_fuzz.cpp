// Fuzz target: the printed segmenter inside one black frame, both passes,
// on random field images, geometry, frame corners and inner boxes, and the
// bytes of its five tables. A fixed decider stands in for the dictionaries
// (it decides every CCB by its box's width), so the classification rounds,
// the pick and the box adjustment all run. The CCB array has exactly the
// field's positions, so a write past the last one is caught.
//
// Input: 24 bytes of geometry and field bits; then, for each of the five
// tables whose bit is set in byte 23 (tk_ext_data, tk_rcg_route, tk_catg,
// tk_dic4, tk_to), that table's bytes; then the image bits.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Moji_Recog/src/bffld/bffld.h"
#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/fuzz/fuzz_tables.h"
#include "Moji_Recog/src/toku/toku.h"

using glyphcore_fuzz::take;

namespace {

uint32_t decide(const glyphcore::TK_CHAR_ARGS& a, int) {
  for (int k = 0; k < a.characters; ++k) {
    CCB& c = a.ccbs[k];
    if (glyphcore::tk_route(c) <= 0) continue;
    const int w = c.cell[2];
    c.state |= glyphcore::kCcbDecided;
    if (w % 5 == 0) c.state |= glyphcore::kCcbRejected;
    c.decided[0] = {static_cast<uint16_t>(0xF0 + w % 10), static_cast<uint16_t>(w * 7 % 500)};
    c.decided[1] = {0x40, static_cast<uint16_t>(c.cell[3] * 11 % 700)};
    c.decided_count = static_cast<uint16_t>(w % 3);
  }
  return 0;
}

uint32_t no_recut(IMGDESC*) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace glyphcore;
  static const auto d_ext = tk_ext_data;
  static const auto d_route = tk_rcg_route;
  static const auto d_catg = tk_catg;
  static const auto d_dic4 = tk_dic4;
  static const auto d_to = tk_to;
  static const bool hooked = [] {
    set_tk_rounds(nullptr);
    set_tk_classify(decide);
    set_tk_recut(no_recut);
    return true;
  }();
  (void)hooked;
  if (size < 24) return 0;
  const uint8_t* h = data;
  size_t at = 24;
  take(tk_ext_data, d_ext, (h[23] & 1) != 0, data, size, at);
  take(tk_rcg_route, d_route, (h[23] & 2) != 0, data, size, at);
  take(tk_catg, d_catg, (h[23] & 4) != 0, data, size, at);
  take(tk_dic4, d_dic4, (h[23] & 8) != 0, data, size, at);
  take(tk_to, d_to, (h[23] & 16) != 0, data, size, at);

  const int width = 16 + (h[0] % 48) * 16;
  const int height = 8 + h[1] % 120;
  const size_t stride = static_cast<size_t>(width) / 8;
  std::vector<uint8_t> bits(stride * static_cast<size_t>(height), 0);
  for (size_t i = 0; i < bits.size() && at + i < size; ++i) bits[i] = data[at + i];

  const int positions = 1 + h[2] % 24;
  FLDFMT field{};
  IMGDESC desc{};
  static const uint16_t kDpi[4] = {240, 200, 300, 0};
  desc.x_resolution = desc.y_resolution = kDpi[h[3] & 3];
  desc.width = static_cast<uint16_t>(width);
  desc.height = static_cast<uint16_t>(height);
  desc.row_bytes = static_cast<uint16_t>(stride);
  desc.bits = reinterpret_cast<uint16_t*>(bits.data());
  field.kind = (h[3] & 4) != 0 ? 0xA2 : 0x62;
  field.positions = static_cast<uint16_t>(positions);
  field.category = h[4];
  field.cut_state = static_cast<uint8_t>(0x80 | (h[5] & 0x43));
  field.mixed_width = h[6] % 64;
  field.mixed_height = h[7] % 96;
  field.image = &desc;
  auto ccbs = std::make_unique<CCB[]>(static_cast<size_t>(positions));
  uint16_t extra = 0;
  if (setup_ccb(ccbs.get(), &field, nullptr, 1, &extra) != static_cast<uint32_t>(positions)) __builtin_trap();
  for (int k = 0; k < positions; ++k) {
    CCB& c = ccbs[static_cast<size_t>(k)];
    c.cut_flags = static_cast<uint16_t>((h[8] & 0x9F) | ((h[9] >> (k % 8)) & 1 ? 0x04 : 0));
    if ((h[10] & 1) != 0) c.mode |= kModeDictionary;
  }
  std::vector<int16_t> skew(stride / 2 + 1, 0);
  for (size_t i = 0; i < skew.size(); ++i) skew[i] = static_cast<int16_t>((h[11] % 5) * static_cast<int>(i) / 8);
  const int left = h[12] % width, right = std::min(width - 1, left + h[13] * 2);
  const int centre = h[14] % height, band = 4 + h[15] % 96;
  // The frame the line search would have found, and one inner box per
  // position after it.
  FLD_FRAME_RESULT frame{};
  const auto fx0 = static_cast<uint16_t>(h[16] % width), fy0 = static_cast<uint16_t>(h[17] % height);
  const auto fx1 = static_cast<uint16_t>(std::min(width - 1, fx0 + h[18] * 2));
  const auto fy1 = static_cast<uint16_t>(std::min(height - 1, fy0 + h[19]));
  const FLDFMT_POINT in[4] = {{fx0, fy0}, {fx0, fy1}, {fx1, fy0}, {fx1, fy1}};
  std::copy(in, in + 4, frame.inner);
  std::copy(in, in + 4, frame.outer);
  std::vector<BF_BOX> boxes(static_cast<size_t>(positions) + 1);
  const int step = std::max(1, (fx1 - fx0) / positions);
  for (int k = 0; k <= positions; ++k) {
    BF_BOX& b = boxes[static_cast<size_t>(k)];
    const int x0 = k == 0 ? fx0 : fx0 + (k - 1) * step + (h[20] >> (k % 8) & 1);
    const int x1 = k == 0 ? fx1 : x0 + step - (h[21] % 3);
    for (int c = 0; c < 8; ++c) {
      const bool right_side = c >= 4;
      const bool bottom = c == kInnerBottomLeft || c == kOuterBottomLeft || c == kInnerBottomRight ||
                          c == kOuterBottomRight;
      b.corner[c] = {static_cast<int16_t>(right_side ? x1 : x0), static_cast<int16_t>(bottom ? fy1 : fy0)};
    }
    b.flags = static_cast<uint16_t>((h[22] >> (k % 8)) & 1 ? 0 : kBoxEraseRight);
  }
  boxes.back().flags |= kBoxLast;
  auto work = std::make_unique<TK_WORK>();
  const int inner = h[5] >> 7;
  const int r0 = tk_main(&field, ccbs.get(), desc.bits, desc.row_bytes, left, right, centre, band, height,
                         skew.data(), nullptr, &desc, nullptr, 0, inner, work.get());
  if (r0 > 1 || (r0 < -14 && r0 != -103 && r0 != -104)) __builtin_trap();
  if (r0 == 1) {
    const int r1 = tk_main(&field, ccbs.get(), desc.bits, desc.row_bytes, left, right, centre, band, height,
                           skew.data(), &frame, &desc, boxes.data(), 1, inner, work.get());
    if (r1 > 1 || (r1 < -14 && r1 != -103 && r1 != -104)) __builtin_trap();
  }
  tk_ext_data = d_ext;
  tk_rcg_route = d_route;
  tk_catg = d_catg;
  tk_dic4 = d_dic4;
  tk_to = d_to;
  return 0;
}
