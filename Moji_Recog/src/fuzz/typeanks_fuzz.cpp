// Fuzz target: the printed ANK reader on random images and context values.
// The CCB array has exactly the field's CCBs (spares included), so a write
// past the last one is caught; the image has exactly its rows.
//
// Input: 24 bytes of geometry and context, then 48 bytes that draw the
// templates of a three-pattern dictionary, then the image bits.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Moji_Recog/src/dicwrite.h"
#include "Moji_Recog/src/typeanks/typeanks.h"

namespace {

// Builds a three-pattern dictionary from the 48 bytes at `d`, 16 per pattern; the templates' size,
// masks and list layout are fixed, so only the row bits, the threshold and the resolution vary
// with the input.
std::vector<uint8_t> dictionary(const uint8_t* d, uint8_t threshold, uint16_t dpi) {
  dicw::PatternDictionary p;
  p.class_word = 3;
  p.height = 22;
  p.width = 11;
  p.min_height = p.min_width = 2;
  p.threshold = threshold;
  p.x_resolution = p.y_resolution = dpi;
  std::array<dicw::PatternList, 5> lists;
  // Only entries 0, 2 and 4 of the five lists are filled, and the same lists are pushed as both
  // sets.
  lists[0] = {{1, 0}};
  lists[2] = {{2, 1}};
  lists[4] = {{3, 0}};
  p.sets.push_back(lists);
  p.sets.push_back(lists);
  for (uint8_t i = 0; i < 3; ++i) {
    dicw::PatternRecord r;
    r.code = static_cast<uint8_t>(0xF0 + i);
    for (size_t row = 0; row < glyphcore::kPatternRows; ++row) {
      // Each row takes its high byte from entry row % 16 of its 16 bytes and its low byte from
      // entry (row + 3) % 16; for pattern 1, row 0 is d[16] << 8 | d[19], and rows past 15 repeat
      // the cycle.
      r.rows[row] = static_cast<uint16_t>(d[16 * i + row % 16] << 8 | d[16 * i + (row + 3) % 16]);
      r.mask1[row] = 0xFFF0;
      r.mask2[row] = 0x000F;
      r.compared.push_back(static_cast<uint8_t>(row));
    }
    // Each pattern names the next one's code as confusable, wrapping round: 0xF0 to 0xF1, 0xF1 to
    // 0xF2, 0xF2 to 0xF0.
    r.confusable = {static_cast<uint8_t>(0xF0 + (i + 1) % 3), 0, 0, 0};
    p.patterns.push_back(r);
  }
  return dicw::pattern_dictionary_bytes(p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // 72 bytes are the 24 of header plus the 48 of templates; image bits start after them and any
  // rows left short stay zero.
  if (size < 72) return 0;
  const uint8_t* h = data;
  const int width = 16 + (h[0] % 40) * 16;
  const int height = 8 + h[1] % 120;
  const size_t stride = static_cast<size_t>(width) / 8;
  std::vector<uint8_t> bits(stride * static_cast<size_t>(height), 0);
  for (size_t i = 0; i < bits.size() && 72 + i < size; ++i) bits[i] = data[72 + i];
  static const uint16_t kDpi[4] = {240, 200, 300, 0};
  const uint16_t dpi = kDpi[h[2] & 3];
  // The dictionary always says 240 dpi, whichever of the four resolutions the image gets from
  // h[2].
  const std::vector<uint8_t> dic = dictionary(data + 24, h[3], 240);

  const int count = 1 + h[4] % 30;
  // The reader may use the spare CCBs after the field's own, so the array holds them too and its
  // last entry carries the end-of-field flag.
  const int total = count + 2 * glyphcore::kTaSpares;
  auto ccbs = std::make_unique<CCB[]>(static_cast<size_t>(total));
  static const uint16_t kSpacing[4] = {0, 4, 0x0C, 0x08};
  for (int i = 0; i < total; ++i) {
    CCB& c = ccbs[static_cast<size_t>(i)];
    c.kind = 0x60;
    c.engine = 0x30;
    c.category = h[5] & 0x1F;
    // Bits 2 and 3 of h[6] pick a spacing value, and bits 0 and 1 are kept; h[6] = 0x0B gives 0x0C
    // | 3 = 0x0F.
    c.cut_flags = static_cast<uint16_t>(kSpacing[(h[6] >> 2) & 3] | (h[6] & 3));
    c.strictness = h[7] % 11;
    c.mode = static_cast<uint16_t>((h[6] & 0x30) >> 2);  // mode bits 2 and 3 now and then
    c.position = static_cast<uint16_t>(i + 1);
  }
  ccbs[static_cast<size_t>(total - 1)].state |= glyphcore::kCcbLastOfField;

  IMGDESC desc{};
  desc.x_resolution = desc.y_resolution = dpi;
  desc.width = static_cast<uint16_t>(width);
  desc.height = static_cast<uint16_t>(height);
  desc.row_bytes = static_cast<uint16_t>(stride);
  desc.bits = reinterpret_cast<uint16_t*>(bits.data());
  std::vector<int16_t> skew(static_cast<size_t>(width / 16));
  // One signed skew entry per 16 columns, cycling through h[8] to h[15]; each is the signed byte
  // divided by 8, so from -16 to 15.
  for (size_t k = 0; k < skew.size(); ++k) skew[k] = static_cast<int8_t>(h[8 + k % 8]) / 8;
  uint8_t categories[256];
  for (int c = 0; c < 256; ++c) categories[c] = static_cast<uint8_t>(c * 37 >> 3);

  glyphcore::TYPEANKS_CTX ctx{};
  ctx.image = &desc;
  ctx.ccbs = ccbs.get();
  ctx.count = static_cast<uint16_t>(count);
  // x_start runs from -128 to 190 and x_end may fall before it, so the reader sees spans that are
  // reversed or off the image.
  ctx.x_start = static_cast<int8_t>(h[16]) + h[17] % 64;
  ctx.x_end = ctx.x_start + h[18] * 2 - 16;
  // The centre row may lie up to 7 rows below the image.
  ctx.centre_row = h[19] % (height + 8);
  ctx.skew = skew.data();
  ctx.skew_entries = static_cast<uint32_t>(skew.size());
  ctx.pitch_scale = static_cast<uint16_t>(h[20] << 4);
  ctx.nominal_pitch = h[21] % 40;
  ctx.set_mask = h[22] & 3;
  ctx.dictionary = dic.data();
  ctx.dictionary_size = static_cast<uint32_t>(dic.size());
  ctx.category_table = categories;
  ctx.option = h[23] & 3;
  if (h[23] & 0x80) {
    // Single-character mode on the middle CCB, with a box from the input.
    CCB& one = ccbs[static_cast<size_t>(total / 2)];
    one.ink[0] = static_cast<uint16_t>(h[9] % width);
    one.ink[1] = static_cast<uint16_t>(h[10] % height);
    // The box's width and height are capped so it ends inside the image.
    one.ink[2] = static_cast<uint16_t>(std::min<int>(h[11] % 24, width - one.ink[0]));
    one.ink[3] = static_cast<uint16_t>(std::min<int>(h[12] % 30, height - one.ink[1]));
    ctx.mode = 0x04;
    ctx.single = &one;
    // With bit 0x40 as well, the reader gets no image descriptor in single-character mode.
    if (h[23] & 0x40) ctx.image = nullptr;
  }
  (void)glyphcore::typeanks_main(&ctx);
  (void)glyphcore::type_edit(ccbs.get());
  return 0;
}
