// Records for the black-frame reader built from generated frame fields.
#include "bfset.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "Moji_Recog/src/common/param_row.h"
#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "hfset.h"

namespace gctest {

// Copies the 168-byte parameter table so that every call scales a fresh copy at `dpi`. It then
// reads the little-endian 16-bit value at byte 18 of row `index`. The table holds seven 24-byte
// rows, so `index` must be 0 to 6.
int bf_param(int index, int dpi) {
  std::array<uint8_t, 168> t = glyphcore::bf_paratbl_data;
  init_paratbl(t.data(), 168, static_cast<uint32_t>(dpi), static_cast<uint32_t>(dpi));
  return glyphcore::le16(t.data() + index * 24 + 18);
}

// The setup lives on the heap because `field.image` points at its own `desc`, and `desc.bits`
// points into its own `packed`. These addresses must not move once `setup_ccb` has read them.
std::unique_ptr<BfSetup> make_bf_setup(const testkit::FrameField& f, const BfCase& c, int dpi) {
  auto s = std::make_unique<BfSetup>();
  s->truth = f;
  s->packed = f.image.to_word_order();
  s->desc.x_resolution = static_cast<uint16_t>(dpi);
  s->desc.y_resolution = static_cast<uint16_t>(dpi);
  s->desc.width = static_cast<uint16_t>(f.image.width());
  s->desc.height = static_cast<uint16_t>(f.image.height());
  s->desc.row_bytes = static_cast<uint16_t>(s->packed.stride);
  s->desc.bits = reinterpret_cast<uint16_t*>(s->packed.bits.data());
  const int boxes = static_cast<int>(f.boxes.size());
  // A case that leaves `positions` at 0 gets one position per drawn box.
  s->count = c.positions != 0 ? c.positions : boxes;
  s->field.kind = c.kind;
  s->field.positions = static_cast<uint16_t>(s->count);
  s->field.outputs = static_cast<uint16_t>(s->count);
  s->field.category = c.categories;
  s->field.cut_flags = c.cut_flags;
  s->field.rcg_flags = c.rcg_flags;
  s->field.options = c.options;
  s->field.cut_state = c.cut_state;
  s->field.mode_flags = c.mode_flags;
  s->field.image = &s->desc;
  // The expected height the driver derives is the line-centre distance.
  int p0 = bf_param(0, dpi), p1 = bf_param(1, dpi);
  if ((c.kind & 0x80) == 0) p0 = p1 = 0;
  if ((c.mode_flags & 1) != 0) p1 = 0;
  if ((c.kind & 0xFC) == 0xA0 && (c.cut_flags & 2) != 0) p0 = 0;
  s->field.height_used = static_cast<uint16_t>(f.inner_height + f.line_px + p1 / 2 + p0);
  s->ccbs = std::make_unique<CCB[]>(static_cast<size_t>(s->count));
  uint16_t extra = 0;
  // The run, the PNG writer and the CCB array all rely on exactly `count` blocks, so any other
  // total from `setup_ccb` aborts the test.
  const uint32_t built = setup_ccb(s->ccbs.get(), &s->field, nullptr, 1, &extra);
  if (built != static_cast<uint32_t>(s->count)) std::abort();
  // The skew buffer holds one 16-bit entry per word of an image row, which is `stride` bytes
  // divided by 2.
  s->skew.assign(s->packed.stride / 2, 0);
  s->left = f.expected_left;
  s->right = f.expected_right;
  s->centre = f.expected_centre;
  return s;
}

// Runs the reader with the expected left, right and centre of the frame row. The call writes into
// `displacement` (0xFFFF until then) and `result`.
int BfSetup::run() {
  return glyphcore::kurowaku_rcg(&field, &desc, skew.data(), ccbs.get(), left, right, centre, &displacement,
                                 &result);
}

testkit::Bitmap BfSetup::image() const {
  return testkit::Bitmap::from_word_order(packed.bits.data(), packed.stride, packed.width, packed.height);
}

void BfSetup::write_png(const std::string& name, const std::vector<BF_BOX>& boxes) const {
  const testkit::Bitmap b = image();
  testkit::RgbImage rgb(b.width(), b.height());
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x)
      if (b.get(x, y)) rgb.set(x, y, 0, 0, 0);
  // Corners with an even index (the inner ones) are dotted in one colour and odd ones in another,
  // so inner and outer corners can be told apart.
  for (const BF_BOX& box : boxes) {
    for (int k = 0; k < 8; ++k) {
      const bool inner = k % 2 == 0;
      rgb.dot(box.corner[k].x, box.corner[k].y, 1, inner ? 255 : 0, 0, inner ? 0 : 255);
    }
  }
  for (int i = 0; i < count; ++i) {
    const CCB& c = ccbs[i];
    // A cell with zero width has no box to draw. `cell[2]` and `cell[3]` are width and height, so
    // `x1` and `y1` are inclusive edges.
    if (c.cell[2] == 0) continue;
    const int x0 = c.cell[0], y0 = c.cell[1], x1 = x0 + c.cell[2] - 1, y1 = y0 + c.cell[3] - 1;
    rgb.line(x0, y0, x1, y0, 0, 0, 160, 0);
    rgb.line(x0, y1, x1, y1, 0, 0, 160, 0);
    rgb.line(x0, y0, x0, y1, 0, 0, 160, 0);
    rgb.line(x1, y0, x1, y1, 0, 0, 160, 0);
  }
  rgb.write_png(png_path(name + ".png"));
}

BF_PARAM bf_search_param(BfSetup& s, uint32_t mode, int boxes, BF_BOX* list) {
  BF_PARAM p{};
  p.mode = mode;
  p.x_resolution = s.desc.x_resolution;
  p.y_resolution = s.desc.y_resolution;
  p.centre = static_cast<uint16_t>(s.centre);
  p.left = static_cast<uint16_t>(s.left);
  p.right = static_cast<uint16_t>(s.right);
  int p0 = bf_param(0, s.desc.x_resolution), p1 = bf_param(1, s.desc.x_resolution);
  if ((s.field.kind & 0x80) == 0) p0 = p1 = 0;
  if ((s.field.mode_flags & 1) != 0) p1 = 0;
  if ((s.field.kind & 0xFC) == 0xA0 && (s.field.cut_flags & 2) != 0) p0 = 0;
  p.height = static_cast<uint16_t>(s.field.height_used - p1 / 2 - p0);
  // The subtraction is done in `int` and clamped at 0, so a frame near the left edge cannot wrap
  // the unsigned limit.
  p.left_limit = static_cast<uint16_t>(std::max(0, s.left - bf_param(4, s.desc.x_resolution)));
  p.right_limit = static_cast<uint16_t>(s.desc.width - 1);
  p.image_height = s.desc.height;
  p.boxes = static_cast<uint16_t>(boxes);
  p.p5 = 3;
  p.row_bytes = s.desc.row_bytes;
  p.bits = s.desc.bits;
  p.box_list = list;
  return p;
}

// Clears the entries and the write position at the start of the ring together.
void clear_trace() { std::memset(logging_buffer, 0, sizeof logging_buffer); }

// The first 32-bit word is the next slot to write, so the scan starts at slot `at - 1` and walks
// back through all 3072 slots with wraparound. For example, `at` = 0 checks slot 3071 first. Each
// entry is 16 bytes, located after a 32-byte header: byte 0 is the point, bytes 12–13 the id and
// bytes 14–15 the value.
int32_t last_trace(int id, int point) {
  const uint32_t at = glyphcore::le32(logging_buffer);
  for (uint32_t k = 0; k < 3072; ++k) {
    const uint32_t slot = (at + 3072 - 1 - k) % 3072;
    const uint8_t* e = logging_buffer + 32 + 16 * slot;
    if (e[0] == point && glyphcore::le16(e + 12) == id) return glyphcore::le16(e + 14);
  }
  return -1;
}

void set_nominal_size(FLDFMT& field, const testkit::FrameField& drawn) {
  int h = 0;
  long w = 0;
  for (const testkit::FrameGlyph& g : drawn.glyphs) {
    h = std::max(h, g.ink_y1 - g.ink_y0 + 1);
    w += g.ink_x1 - g.ink_x0 + 1;
  }
  field.mixed_height = static_cast<uint16_t>(h);
  // The width sum is held in a `long` and divided with integer division. An empty glyph list gives
  // 0 instead of dividing by zero.
  field.mixed_width = static_cast<uint16_t>(drawn.glyphs.empty() ? 0 : w / static_cast<long>(drawn.glyphs.size()));
}

void set_nominal_size(BfSetup& s) { set_nominal_size(s.field, s.truth); }

// The fixed seed makes every call draw the same field. The case gives one position per character
// of `text`.
std::unique_ptr<BfSetup> make_printed_comb(testkit::Font font, int dpi, const std::u32string& text) {
  testkit::FramePlan p;
  p.layout = testkit::FrameLayout::SharedComb;
  p.dpi = dpi;
  p.boxes = static_cast<int>(text.size());
  p.box_mm_w = 2.54;
  p.box_mm_h = 3.6;
  p.line_mm = 0.2;
  p.font = font;
  p.printed = true;
  p.glyph_fill = 0.7;
  p.seed = 7;
  for (char32_t ch : text) p.slots.push_back({ch});
  BfCase bc;
  bc.kind = 0x62;
  bc.cut_state = 0x82;
  bc.positions = p.boxes;
  return make_bf_setup(testkit::draw_frame_field(p), bc, dpi);
}

}  // namespace gctest
