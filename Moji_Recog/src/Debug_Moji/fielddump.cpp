// The field driver's debug dumps: the CCBs of a call as .CCB records, and
// pictures of fields (8-bit Windows bitmaps) with the field rectangles and
// character boxes drawn in the colours of their states.
//
// .CCB record (2048 bytes per CCB, from the first CCB to the one marked
// last of the call): the CCB's documented bytes, little-endian, with
//   +108 u16, +128 u32, +132 u32, +144 u32, +680 u32  cleared
//   +1216 320 bytes                                    cleared
//   +516 + 8 i u32  each raw candidate's byte offset in its class table
//                   (row index x 64 bytes per row)
// The native pointers behind the 2048 bytes are never written.
//
// Picture: file header (14), information header (40), 256 palette entries
// (blue, green, red, 0), then the pixels, bottom row first, one byte each.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Moji_Recog/src/Debug_Moji/debug_dump.h"
#include "Moji_Recog/src/common/param_row.h"
#include "Moji_Recog/src/common/ringlog.h"
#include "Moji_Recog/src/field/fldrcg.h"
#include "Moji_Recog/src/glyphcore.h"
#include "platform/bitimage.h"

namespace glyphcore {
namespace {

static_assert(std::endian::native == std::endian::little,
              "the .CCB record copies the CCB's little-endian bytes");

constexpr size_t kRecord = 2048;
constexpr uint32_t kPaletteBytes = 1024;
constexpr uint32_t kPixelOffset = 14 + 40 + kPaletteBytes;  // 1078
constexpr uint8_t kFieldColour = 3;
constexpr uint8_t kMeeting = 9;

constexpr uint32_t kBaseColours[11] = {0x00FFFFFF, 0,          0x00FF0000, 0x0000FF00,
                                       0x000000FF, 0x00FFFF00, 0x00FF00FF, 0x0000FFFF,
                                       0x00800000, 0x00008000, 0x00000080};

std::array<uint32_t, 256> dump_palette() {
  std::array<uint32_t, 256> p;
  p.fill(kBaseColours[0]);
  size_t at = 0;
  for (const uint32_t c : kBaseColours) p[at++] = c;
  for (const uint32_t c : Debug_CCBpallets) {
    if (c == 0 || at >= p.size()) break;
    p[at++] = c;
  }
  return p;
}

uint8_t palette_index(const std::array<uint32_t, 256>& p, uint32_t colour) {
  for (size_t i = 2; i < p.size() && p[i] != kBaseColours[0]; ++i)
    if (p[i] == colour) return static_cast<uint8_t>(i);
  return 2;
}

struct Canvas {
  int width, height;
  std::vector<uint8_t> px;  // top row first
  // One outline pixel: black stays, white takes the colour, a colour meets
  // another as 9. Outside the image nothing is drawn.
  void put(int x, int y, uint8_t v) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t& p = px[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    if (p == 1) return;
    p = p == 0 ? v : kMeeting;
  }
  void outline(int x0, int y0, int x1, int y1, uint8_t v) {
    if (x1 < x0 || y1 < y0) return;
    for (int x = std::max(x0, -1); x <= std::min(x1, width); ++x) {
      put(x, y0, v);
      if (y1 != y0) put(x, y1, v);
    }
    for (int y = std::max(y0 + 1, -1); y <= std::min(y1 - 1, height); ++y) {
      put(x0, y, v);
      if (x1 != x0) put(x1, y, v);
    }
  }
};

void put_le32(std::vector<uint8_t>& b, size_t at, uint32_t v) { put32(b.data() + at, v); }
void put_le16(std::vector<uint8_t>& b, size_t at, uint16_t v) { put16(b.data() + at, v); }

std::vector<uint8_t> bitmap_bytes(const Canvas& c, const IMGDESC& image,
                                  const std::array<uint32_t, 256>& palette) {
  const uint32_t pixels = static_cast<uint32_t>(c.width) * static_cast<uint32_t>(c.height);
  std::vector<uint8_t> b(kPixelOffset + pixels, 0);
  b[0] = 'B';
  b[1] = 'M';
  put_le32(b, 2, pixels + kPixelOffset);
  put_le32(b, 10, kPixelOffset);
  put_le32(b, 14, 40);
  put_le32(b, 18, static_cast<uint32_t>(c.width));
  put_le32(b, 22, static_cast<uint32_t>(c.height));
  put_le16(b, 26, 1);
  put_le16(b, 28, 8);
  put_le32(b, 34, pixels);
  put_le32(b, 38, image.x_resolution * 10000u / 254u);
  put_le32(b, 42, image.y_resolution * 10000u / 254u);
  for (size_t i = 0; i < palette.size(); ++i) {
    const uint32_t rgb = palette[i];  // 0x00BBGGRR
    uint8_t* e = b.data() + 54 + 4 * i;
    e[0] = static_cast<uint8_t>(rgb >> 16);
    e[1] = static_cast<uint8_t>(rgb >> 8);
    e[2] = static_cast<uint8_t>(rgb);
    e[3] = 0;
  }
  for (int y = 0; y < c.height; ++y)
    std::memcpy(b.data() + kPixelOffset + static_cast<size_t>(c.height - 1 - y) * static_cast<size_t>(c.width),
                c.px.data() + static_cast<size_t>(y) * static_cast<size_t>(c.width), static_cast<size_t>(c.width));
  return b;
}

void draw_field(Canvas& canvas, const FLDFMT& f, const IMGDESC& image,
                const std::array<uint32_t, 256>& palette) {
  const int ox = image.cut_left, oy = image.cut_top;
  canvas.outline(f.corners[0].x - ox, f.corners[0].y - oy, f.corners[3].x - ox, f.corners[3].y - oy,
                 kFieldColour);
  if (f.first_ccb == nullptr || f.positions > kFieldPositionLimit) return;
  for (const CCB* c = f.first_ccb;; ++c) {
    const uint8_t v = palette_index(palette, Debug_CCBcolor(c, kBaseColours[2]));
    if (c->ink[2] != 0 && c->ink[3] != 0) {
      canvas.outline(c->ink[0] - 1, c->ink[1] - 1, c->ink[0] + c->ink[2], c->ink[1] + c->ink[3], v);
    } else {
      canvas.outline(c->cell[0], c->cell[1], c->cell[0] + c->cell[2] - 1, c->cell[1] + c->cell[3] - 1, v);
    }
    if ((c->state & kCcbLastOfField) != 0 || c - f.first_ccb + 1 >= f.positions + 4) break;
  }
}

}  // namespace

void ccb_dump_record(const CCB& c, uint8_t (&out)[kRecord]) {
  std::memcpy(out, &c, kRecord);
  put16(out + 108, 0);
  for (const size_t at : {128u, 132u, 144u, 680u}) put32(out + at, 0);
  std::memset(out + 1216, 0, 320);
  const uint32_t count = std::min<uint32_t>(c.raw.count, 20);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t row = c.raw.cand[i].row;
    if (row != kNoCandidateRow) put32(out + 516 + 8 * i, row * 64);
  }
}

void dump_ccbs(const CCB* first) {
  std::vector<uint8_t> bytes;
  uint8_t rec[kRecord];
  for (const CCB* c = first;; ++c) {
    ccb_dump_record(*c, rec);
    bytes.insert(bytes.end(), rec, rec + kRecord);
    if ((c->state & kCcbLastOfCall) != 0) break;
  }
  std::lock_guard<std::mutex> hold(dump_lock());
  static std::string name;  // one .CCB file for the life of the process
  if (name.empty()) {
    char stamp[kStampLength];
    time_stamp(stamp);
    name = dump_folder() + std::string(stamp, kStampLength) + ".CCB";
    Save_Data_to_File('C', name.c_str(), bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
  } else {
    Save_Data_to_File('W', name.c_str(), bytes.data(), static_cast<uint32_t>(bytes.size()), -1);
  }
}

void dump_picture(FLDFMT* const* fields, size_t count, int field_no) {
  if (count == 0 || fields[0] == nullptr || fields[0]->image == nullptr) return;
  const IMGDESC& image = *fields[0]->image;
  if (image.bits == nullptr || image.height == 0 || image.row_bytes == 0) return;
  Canvas canvas;
  canvas.width = static_cast<int>((image.row_bytes * 8u + 31) / 32 * 32);
  canvas.height = image.height;
  canvas.px.assign(static_cast<size_t>(canvas.width) * static_cast<size_t>(canvas.height), 0);
  const auto* bits = reinterpret_cast<const uint8_t*>(image.bits);
  const int drawn = image.row_bytes * 8;
  for (int y = 0; y < canvas.height; ++y)
    for (int x = 0; x < drawn; ++x)
      if (plat::bits::get_w(bits, image.row_bytes, x, y))
        canvas.px[static_cast<size_t>(y) * static_cast<size_t>(canvas.width) + static_cast<size_t>(x)] = 1;
  const std::array<uint32_t, 256> palette = dump_palette();
  for (size_t i = 0; i < count && fields[i] != nullptr; ++i)
    if (fields[i]->image != nullptr) draw_field(canvas, *fields[i], image, palette);
  const std::vector<uint8_t> file = bitmap_bytes(canvas, image, palette);
  char stamp[kStampLength];
  time_stamp(stamp);
  std::string name = dump_folder() + std::string(stamp, kStampLength);
  if (field_no >= 0) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%03d", field_no);
    name += suffix;
  }
  name += ".BMP";
  std::lock_guard<std::mutex> hold(dump_lock());
  Save_Data_to_File('C', name.c_str(), file.data(), static_cast<uint32_t>(file.size()), 0);
}

}  // namespace glyphcore
