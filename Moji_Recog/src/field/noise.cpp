// The built-in noise filter of field images.
//
// The whole image is labelled once for the components' boxes; a component
// that the size rules name is then labelled again inside its own box, where
// it is the one label that fills the box, so that only its own pixels are
// erased even when another component reaches into the box.
#include <algorithm>
#include <cstddef>

#include "Moji_Recog/src/ctl/workmem.h"
#include "Moji_Recog/src/field/fldpost.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "platform/bitimage.h"

namespace glyphcore {
namespace {

constexpr uint32_t kWindowLabels = 255;

// The parts of the one work area.
struct NoiseWork {
  LABEL_ITEM* items;
  uint8_t* row_buffer;
  uint32_t row_buffer_size;
  uint8_t* window_map;
  LABEL_ITEM* window_items;
};

size_t row_buffer_bytes(uint32_t width) { return 4 * (static_cast<size_t>(width) + 16); }

}  // namespace

int fld_noise_filter(uint16_t* bits, uint32_t row_bytes, uint32_t width, uint32_t height,
                     uint32_t capacity, uint32_t x_size, uint32_t y_size, uint32_t pixel_limit) {
  if (bits == nullptr || width == 0 || height == 0 || row_bytes < 2 * ((width + 15) / 16) ||
      width > 0xFFFF || height > 0xFFFF)
    return 0;
  capacity = std::min<uint32_t>(capacity, 0xFFFF);
  // The largest box that is ever labelled again.
  const size_t window_w = std::min<size_t>(width, std::max(x_size, pixel_limit));
  const size_t window_h = std::min<size_t>(height, std::max(y_size, pixel_limit));
  const size_t items_bytes = sizeof(LABEL_ITEM) * capacity;
  const size_t buffer_bytes = row_buffer_bytes(width);
  const size_t map_bytes = window_w * window_h;
  const size_t window_items_bytes = sizeof(LABEL_ITEM) * kWindowLabels;
  WorkArea area(items_bytes + buffer_bytes + map_bytes + window_items_bytes + 16);
  if (!area) return -1;
  uint8_t* base = static_cast<uint8_t*>(area.get());
  NoiseWork w{reinterpret_cast<LABEL_ITEM*>(base), base + items_bytes,
              static_cast<uint32_t>(buffer_bytes), base + items_bytes + buffer_bytes,
              reinterpret_cast<LABEL_ITEM*>(base + items_bytes + buffer_bytes + map_bytes)};
  // LABEL_ITEM has 2-byte alignment; the window items follow byte-sized
  // parts, so keep them even.
  if ((reinterpret_cast<uintptr_t>(w.window_items) & 1) != 0)
    w.window_items = reinterpret_cast<LABEL_ITEM*>(reinterpret_cast<uint8_t*>(w.window_items) + 1);

  const uint32_t words = row_bytes / 2;
  FR_CHFRM_REQ all{bits, words, w.row_buffer, w.row_buffer_size, 0, 0,
                   static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                   static_cast<uint16_t>(capacity), w.items};
  const int count = fr_chfrm(&all);
  if (count <= 0) return 0;

  uint8_t* image = reinterpret_cast<uint8_t*>(bits);
  int erased = 0;
  for (int k = 0; k < count; ++k) {
    const LABEL_ITEM box = w.items[k];
    const uint32_t bw = static_cast<uint32_t>(box.x1 - box.x0 + 1);
    const uint32_t bh = static_cast<uint32_t>(box.y1 - box.y0 + 1);
    const bool small = bw <= x_size && bh <= y_size;
    if (!small && !(bw <= pixel_limit && bh <= pixel_limit)) continue;
    if (static_cast<size_t>(bw) * bh > map_bytes) continue;
    // The component again, inside its box.
    FR_LBLNG_REQ one{bits, words, w.window_map, w.row_buffer, w.row_buffer_size,
                     box.x0, box.y0, static_cast<uint16_t>(bw), static_cast<uint16_t>(bh),
                     kWindowLabels, w.window_items};
    const int n = fr_lblng(&one);
    int label = 0;
    for (int i = 0; i < n && label == 0; ++i) {
      const LABEL_ITEM& it = w.window_items[i];
      if (it.x0 == box.x0 && it.y0 == box.y0 && it.x1 == box.x1 && it.y1 == box.y1) label = i + 1;
    }
    if (label == 0) continue;
    uint32_t pixels = 0;
    for (size_t i = 0; i < static_cast<size_t>(bw) * bh; ++i) pixels += w.window_map[i] == label;
    if (!small && pixels > pixel_limit) continue;
    for (uint32_t y = 0; y < bh; ++y)
      for (uint32_t x = 0; x < bw; ++x)
        if (w.window_map[static_cast<size_t>(y) * bw + x] == label)
          plat::bits::set_w(image, row_bytes, box.x0 + x, box.y0 + y, false);
    erased += static_cast<int>(pixels);
  }
  return erased;
}

}  // namespace glyphcore
