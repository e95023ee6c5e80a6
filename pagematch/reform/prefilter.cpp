// The match prefilter (see prefilter.h): closing, speck clusters, the block
// map of solid blocks and the mask it makes.
#include "pagematch/reform/prefilter.h"

#include <bit>
#include <cstdlib>
#include <memory>

#include "pagematch/reform/bitops.h"
#include "pagematch/reform/imgfilter.h"
#include "pagematch/reform/iml.h"
#include "platform/bitimage.h"

namespace trw {

namespace {

struct HeapImage {
  TRW_IMAGE rec{};
  ~HeapImage() { image_free(&rec); }
};

void thicken_image(TRW_IMAGE* img, int32_t n) { thicken(img->bits, img->width, img->height, img->bytes, n); }

}  // namespace

void block_map_count(TRW_IMAGE* map, const TRW_IMAGE* img, int32_t least) {
  for (int32_t br = 0; br < map->height; ++br)
    for (int32_t b = 0; b < map->width; ++b) {
      int32_t black = 0;
      for (int32_t k = 0; k < 8; ++k)
        black += std::popcount(img->bits[static_cast<size_t>(8 * br + k) * static_cast<size_t>(img->bytes) +
                                         static_cast<size_t>(b)]);
      if (black >= least) plat::bits::set_b(map->bits, static_cast<size_t>(map->bytes), b, br, true);
    }
}

uint32_t image_prefilter(TRW_IMAGE* out, const TRW_IMAGE* page, const int16_t words[6]) {
  const int32_t close = words[0], thick = words[1], speck = words[2];
  HeapImage map, t;
  if (image_create32(&map.rec, (page->width + 7) / 8, page->height / 8, 0, 0) != 0 ||
      image_alloc_like(&t.rec, page) != 0)
    return TRW_ERR_NOMEMORY;
  image_clear(&map.rec);
  // Closing by `close`.
  image_copy(out, page);
  for (int k = 0; k < 2; ++k) {
    thicken_image(out, close);
    image_invert(out);
  }
  // Clusters of specks: what the noise cut takes away, thickened, and kept
  // only where it grows beyond the speck size.
  image_copy(&t.rec, page);
  if (const uint32_t st = noisecut_sq(&t.rec, nullptr, speck)) return st;
  image_xor(&t.rec, page);
  thicken_image(&t.rec, thick);
  if (const uint32_t st = noisecut_sq(&t.rec, nullptr, speck + 2)) return st;
  image_or(out, &t.rec);
  // The mask of solid blocks; rows below the last full block stay.
  if (map.rec.height > 0) {
    block_map_count(&map.rec, out, words[3]);
    if (const uint32_t st = noisecut_sq(&map.rec, nullptr, words[4])) return st;
    thicken_image(&map.rec, words[5]);
    for (int32_t br = 0; br < map.rec.height; ++br)
      for (int32_t k = 0; k < 8; ++k) {
        uint8_t* row = out->bits + static_cast<size_t>(8 * br + k) * static_cast<size_t>(out->bytes);
        for (int32_t b = 0; b < map.rec.width; ++b)
          if (!plat::bits::get_b(map.rec.bits, static_cast<size_t>(map.rec.bytes), b, br)) row[b] = 0;
      }
  }
  image_or(out, page);
  return 0;
}

}  // namespace trw
