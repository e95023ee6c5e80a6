// Character image cut and normalisation.
//
// Steps: nothing to do?; whole-box test; doubling into a work image;
// normalise (form 4) or copy or shrink (form 2); black count; state bits.
#include "Moji_Recog/src/hfld/chrcut.h"

#include <algorithm>
#include <vector>
#include <cstring>

#include "Moji_Recog/src/ctl/workmem.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "Moji_Recog/src/tagen/engine.h"
#include "platform/bitimage.h"

namespace {

constexpr int kCutFunction = 0x8733;
constexpr int kShrinkFunction = 0x8734;
constexpr int kMaxSide = 8192;
constexpr int kImageBytes = sizeof(CCB::image);

// Where the cut reads: a word-order image and the box in it.
struct Source {
  const uint8_t* bits;
  int row_bytes;
  int x, y, width, height;
};

// The error record holds the two fixed words followed by a copy of the whole request. It is filed
// under the CCB's position, and the status is passed back to the caller.
uint32_t fail(int function, uint32_t status, const CHR_CUT& q) {
  // The record carries the two fixed values and the request itself.
  struct {
    uint32_t a, b;
    CHR_CUT request;
  } data{1794, 104, q};
  return ocr_erset(function, status, q.ccb->position, sizeof data, &data);
}

// Doubles the lines (bit 2 of the mode word) or the pixels along each line
// (bit 3) into a work image that keeps the box's bit offset in its first word.
Source doubled(const Source& s, bool lines, glyphcore::WorkArea& area) {
  // The work image keeps the box's bit offset within its 16-bit word. This lets a later
  // word-aligned read (x / 16 × 2 bytes, bit x % 16) find the box at the start of each line.
  const int offset = s.x % 16;
  // Sides are clamped to 8192. A doubled line of 2 × 8192 + 15 bits then fits in a row of 2050
  // bytes, and an undoubled one of 8192 + 15 bits fits in 1026 bytes.
  const int w = std::min(s.width, kMaxSide), h = std::min(s.height, kMaxSide);
  Source d{static_cast<const uint8_t*>(area.get()), lines ? 1026 : 2050, offset, 0,
           lines ? w : 2 * w, lines ? 2 * h : h};
  auto* out = static_cast<uint8_t*>(area.get());
  std::memset(out, 0, static_cast<size_t>(d.row_bytes) * d.height);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      if (!plat::bits::get_w(s.bits, s.row_bytes, s.x + c, s.y + r)) continue;
      if (lines) {
        plat::bits::set_w(out, d.row_bytes, offset + c, 2 * r, true);
        plat::bits::set_w(out, d.row_bytes, offset + c, 2 * r + 1, true);
      } else {
        plat::bits::set_w(out, d.row_bytes, offset + 2 * c, r, true);
        plat::bits::set_w(out, d.row_bytes, offset + 2 * c + 1, r, true);
      }
    }
  return d;
}

// Source positions trunc(i × length / side) .. of output position i.
int run_start(int i, int length, int side) { return static_cast<int>(int64_t{i} * length / side); }

// Shrinks the box so its larger side becomes the image side; every output
// pixel ORs its run of source lines and columns, so no ink is lost.
void shrink(const Source& s, int side, CCB& ccb) {
  // The output keeps the box's shape, and each output side is rounded up. For example, a 100 × 50
  // box with a side of 64 gives out_w 64 and out_h ceil(50 × 64 / 100) = 32.
  const int larger = std::max(s.width, s.height);
  const int out_w = static_cast<int>((int64_t{s.width} * side + larger - 1) / larger);
  const int out_h = static_cast<int>((int64_t{s.height} * side + larger - 1) / larger);
  std::vector<uint8_t> line(static_cast<size_t>(s.width), 0);
  for (int i = 0; i < out_h; ++i) {
    const int r0 = run_start(i, larger, side);
    // The shorter side's runs can reach past the box, so they are cut off at the box height. The
    // same is done for columns below.
    const int r1 = std::min(run_start(i + 1, larger, side), s.height);
    std::fill(line.begin(), line.end(), 0);
    for (int r = r0; r < r1; ++r)
      for (int c = 0; c < s.width; ++c)
        if (plat::bits::get_w(s.bits, s.row_bytes, s.x + c, s.y + r)) line[c] = 1;
    for (int k = 0; k < out_w; ++k) {
      const int c0 = run_start(k, larger, side);
      const int c1 = std::min(run_start(k + 1, larger, side), s.width);
      for (int c = c0; c < c1; ++c)
        if (line[c] != 0) {
          plat::bits::set_w(ccb.image, side / 8, k, i, true);
          break;
        }
    }
  }
  ccb.norm_box[0] = ccb.norm_box[1] = 0;
  ccb.norm_box[2] = static_cast<uint16_t>(out_w);
  ccb.norm_box[3] = static_cast<uint16_t>(out_h);
}

void copy(const Source& s, int side, CCB& ccb) {
  for (int r = 0; r < s.height; ++r)
    for (int c = 0; c < s.width; ++c)
      if (plat::bits::get_w(s.bits, s.row_bytes, s.x + c, s.y + r))
        plat::bits::set_w(ccb.image, side / 8, c, r, true);
  ccb.norm_box[0] = ccb.norm_box[1] = 0;
  ccb.norm_box[2] = static_cast<uint16_t>(s.width);
  ccb.norm_box[3] = static_cast<uint16_t>(s.height);
}

uint16_t black_count(const CCB& ccb, int side) {
  uint32_t n = 0;
  for (int r = 0; r < ccb.norm_box[3]; ++r)
    for (int c = 0; c < ccb.norm_box[2]; ++c)
      if (plat::bits::get_w(ccb.image, side / 8, c, r)) ++n;
  // The count saturates rather than wrapping when it is stored in 16 bits.
  return static_cast<uint16_t>(std::min<uint32_t>(n, 0xFFFF));
}

void mark(CCB& ccb, uint16_t form) {
  // The old form bits are replaced by the new form, and the ready bit is set. An output width of
  // zero also marks the CCB as blank.
  ccb.image_state = static_cast<uint16_t>((ccb.image_state & ~kImageFormBits) | form | kImageReady);
  if (ccb.norm_box[2] == 0) ccb.image_state |= kImageBlank;
}

}  // namespace

NormaliseEngine chr_normaliser(uint32_t kind) {
  const glyphcore::TAGEN_ENGINE* row = glyphcore::tagen_engine_row(kind);
  // A kind with no row in the engine table has no normaliser, so nullptr is returned.
  return row != nullptr ? row->normalise : nullptr;
}

uint32_t ccb_chk_blank(const CCB* ccb) { return ccb->image_state & kImageBlank; }

uint32_t chr_imgnml(const CHR_CUT* request) {
  const CHR_CUT& q = *request;
  CCB& ccb = *q.ccb;
  // A blank CCB or a nominal cell needs no image, and neither does a CCB already holding the
  // requested form. In each case 0 is returned with the CCB unchanged.
  if ((ccb.image_state & (kImageBlank | kImageNominalCell)) != 0) return 0;
  if ((ccb.image_state & kImageFormBits) == q.form) return 0;
  // Any form other than 2 or 4 marks the CCB blank and ready without cutting anything.
  if (q.form != 2 && q.form != 4) {
    ccb.image_state |= kImageBlank | kImageReady;
    return 0;
  }
  // The whole box must lie in the field image before any form reads it,
  // and the CCB's square image must fit its image area.
  const int64_t x = ccb.ink[0], y = ccb.ink[1], w = ccb.ink[2], h = ccb.ink[3];
  // The sums are taken in 64 bits so that a large ink box cannot wrap around. The box must end
  // inside the field image, which is row_bytes × 8 columns wide and image_height lines tall.
  // Nothing has been written to the CCB before this check.
  if (x + w > int64_t{q.row_bytes} * 8 || y + h > q.image_height) return fail(kCutFunction, kCutOutside, q);
  const int side = ccb.engine;
  // The image side must be a non-zero multiple of 16, and a square bit image of that side must fit
  // in CCB::image. For example, a side of 64 needs 64 × 64 / 8 = 512 bytes.
  if (side == 0 || side % 16 != 0 || side * side / 8 > kImageBytes) return fail(kShrinkFunction, kCutTooLarge, q);

  Source src{static_cast<const uint8_t*>(q.image), q.row_bytes, static_cast<int>(x), static_cast<int>(y),
             static_cast<int>(w), static_cast<int>(h)};
  // The two low bits of the kind are dropped before looking up the normaliser.
  const uint32_t kind = ccb.kind & 0xFC;
  const bool twice_lines = (ccb.mode & 0x0004) != 0;
  const bool twice_pixels = (ccb.mode & 0x0008) != 0;
  // When form 4 is asked for but the kind has no normaliser, the cut falls back to the copy or
  // shrink path. The CCB is then marked as form 2, so a later request for form 4 does the cut
  // again.
  NormaliseEngine engine = q.form == 4 ? chr_normaliser(kind) : nullptr;
  const uint16_t form = engine != nullptr ? 4 : 2;

  size_t work_size = 0;
  // Doubling into a work image is done only for form 2. With a normaliser, the two mode bits
  // become scale values in the request instead (see the branch below). Each work line holds a box
  // of up to 8192 pixels, or 16384 once doubled, plus one word for the bit offset.
  if (q.form == 2 && (twice_lines || twice_pixels)) {
    const size_t lines = static_cast<size_t>(std::min<int64_t>(h, kMaxSide)) * (twice_lines ? 2 : 1);
    work_size = lines * (twice_lines ? 1026 : 2050) + 16;
  }
  glyphcore::WorkArea area(work_size);
  if (work_size != 0) {
    // A failed allocation returns before the CCB is touched.
    if (!area) return fail(kShrinkFunction, kCutNoMemory, q);
    src = doubled(src, twice_lines, area);
  }

  if (engine != nullptr) {
    RGLT_REQ r{};
    r.x = static_cast<uint16_t>(src.x % 16);
    r.y = 0;
    r.width = static_cast<uint16_t>(src.width);
    r.height = static_cast<uint16_t>(src.height);
    r.row_bytes = src.row_bytes;
    // The pointer goes to the word that holds the box's first pixel. r.x gives the bit offset
    // inside that word. After doubling, src.x is below 16, so this is the start of the first work
    // line.
    r.source = src.bits + static_cast<size_t>(src.y) * src.row_bytes + static_cast<size_t>(src.x / 16) * 2;
    r.side = side;
    r.size = side;
    r.phase = 0;
    r.work = ccb.image;
    // Only the doubled axis gets a scale value. For kind 0xA0 the request size is 24, and the
    // other axis gets 50 instead.
    if (twice_lines || twice_pixels) {
      const bool hand_ank = kind == 0xA0;
      r.size = hand_ank ? 24 : side;
      r.scale_x = static_cast<int16_t>(hand_ank ? (twice_lines ? 50 : 0) : (twice_lines ? 0 : 200));
      r.scale_y = static_cast<int16_t>(hand_ank ? (twice_lines ? 0 : 50) : (twice_lines ? 200 : 0));
    }
    const uint32_t rc = engine(&r);
    // The low 16 bits of the normaliser's status are added to kCutEngineBase. For example, a
    // status of 0x12 is recorded as 0x80070012.
    if (rc != 0) return fail(kShrinkFunction, kCutEngineBase + (rc & 0xFFFF), q);
    ccb.norm_box[0] = r.box_x;
    ccb.norm_box[1] = r.box_y;
    ccb.norm_box[2] = r.box_width;
    ccb.norm_box[3] = r.box_height;
    ccb.image_row_bytes = static_cast<uint16_t>(side / 8);
    ccb.cut_value = r.black_count;
    mark(ccb, form);
    return 0;
  }

  // A box larger than the side in either direction is shrunk. Otherwise it is copied unscaled into
  // the top-left corner of the image.
  if (src.width > side || src.height > side) {
    if (std::max(src.width, src.height) + 1 > kMaxSide) return fail(kShrinkFunction, kCutTooLarge, q);
    // The whole image is cleared first because shrink and copy only ever set bits.
    std::memset(ccb.image, 0, kImageBytes);
    shrink(src, side, ccb);
  } else {
    std::memset(ccb.image, 0, kImageBytes);
    copy(src, side, ccb);
  }
  ccb.image_row_bytes = static_cast<uint16_t>(side / 8);
  // The count of black pixels covers only norm_box, and it saturates at 0xFFFF.
  ccb.cut_value = black_count(ccb, side);
  mark(ccb, form);
  return 0;
}
