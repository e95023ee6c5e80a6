// Bit-image moves against naive pixel-by-pixel references on random images
// of awkward widths.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "Moji_Recog/src/glyphcore.h"
#include "platform/bitimage.h"
#include "testkit/bitdraw.h"

namespace {

using plat::bits::get_b;
using plat::bits::get_w;
using plat::bits::set_w;

// Width 1 is a single bit, 15, 16 and 17 sit on either side of one 16-bit word boundary, and 100
// spans several words and ends in a partial word.
const int kWidths[] = {1, 15, 16, 17, 100};

// A word-order buffer of `rows` rows of `pitch` bits, random contents
// (padding included, so a move that reads past its width shows).
struct Image {
  // Every pitch the tests use is a multiple of 16, so pitch / 16 words hold one row exactly.
  int pitch = 0;  // bits
  int rows = 0;
  std::vector<uint16_t> words;  // uint16 storage keeps even addresses
  uint8_t* bytes() { return reinterpret_cast<uint8_t*>(words.data()); }
  const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(words.data()); }
  // Bytes per row, as get_b and get_w take it; for example, pitch 128 gives 16.
  size_t stride() const { return static_cast<size_t>(pitch) / 8; }
};

// Fills every word, padding included, from an mt19937 seeded by the caller, so each case is
// reproducible; each word keeps only the low 16 bits of a draw.
Image random_image(int pitch, int rows, uint32_t seed) {
  Image im;
  im.pitch = pitch;
  im.rows = rows;
  im.words.resize(static_cast<size_t>(pitch / 16) * rows);
  std::mt19937 rng(seed);
  for (auto& w : im.words) w = static_cast<uint16_t>(rng());
  return im;
}

// Prefills with a mixed bit pattern rather than zero, so a word the move never touches can be told
// apart from one it clears.
Image blank(int pitch, int rows, uint16_t fill = 0xA5A5) {
  Image im;
  im.pitch = pitch;
  im.rows = rows;
  im.words.assign(static_cast<size_t>(pitch / 16) * rows, fill);
  return im;
}

// Rounds up to whole words: 1 and 16 give 16, and 17 gives 32.
int round16(int v) { return (v + 15) / 16 * 16; }

// Copies w bits from bit `off` of each source row to bit 0 of each destination row. The padding
// bits up to the next word boundary must come out 0, and the words after that must be unchanged.
TEST(LrShift, MatchesReferenceAtEveryOffset) {
  for (int w : kWidths) {
    for (int off : {0, 1, 7, 8, 15}) {
      for (bool byte_rows : {false, true}) {
        const int h = 5;
        // The pitch leaves at least one spare word after the last bit read; for example, w=17 and
        // off=15 give round16(32)+16 = 48 bits.
        Image src = random_image(round16(w + off) + 16, h, w * 31 + off);
        // Two extra words past the written width let the tail check catch writes past the last
        // word of the row.
        Image dst = blank(round16(w) + 32, h);
        const Image before = dst;
        LR_SHIFT_REQ r{};
        r.mode = 1;
        r.source = src.bytes();
        r.source_pitch = static_cast<uint16_t>(src.pitch);
        r.width = static_cast<uint16_t>(w);
        r.height = h;
        // With flag 1 the test reads both images through get_b instead of get_w, so the request is
        // taken as byte-order rows.
        r.flags = byte_rows ? 1 : 0;
        r.destination = dst.bytes();
        r.destination_pitch = static_cast<uint16_t>(dst.pitch);
        r.bit_offset = static_cast<uint16_t>(off);
        ASSERT_EQ(lr_shift(&r), 0);
        for (int y = 0; y < h; ++y) {
          // The loop runs to round16(w), so for x >= w the expected value stays false: the rest of
          // the last written word must be cleared.
          for (int x = 0; x < round16(w); ++x) {
            bool expect = false;
            if (x < w)
              expect = byte_rows ? get_b(src.bytes(), src.stride(), off + x, y)
                                 : get_w(src.bytes(), src.stride(), off + x, y);
            const bool got = byte_rows ? get_b(dst.bytes(), dst.stride(), x, y) : get_w(dst.bytes(), dst.stride(), x, y);
            ASSERT_EQ(got, expect) << "w=" << w << " off=" << off << " bytes=" << byte_rows << " x=" << x << " y=" << y;
          }
          // Words past the width are not touched.
          for (size_t i = static_cast<size_t>(round16(w) / 16); i < static_cast<size_t>(dst.pitch / 16); ++i)
            ASSERT_EQ(dst.words[y * (dst.pitch / 16) + i], before.words[y * (dst.pitch / 16) + i]);
        }
      }
    }
  }
}

// An all-ones source of width 17 fills the first word. The 17th pixel lands in the high bit of the
// second word, and the remaining 15 bits of 0x1234 are cleared, not kept.
TEST(LrShift, Width17ClearsTheTailOfTheSecondWord) {
  Image src = blank(32, 1, 0xFFFF);
  Image dst = blank(32, 1, 0x1234);
  LR_SHIFT_REQ r{};
  r.mode = 1;
  r.source = src.bytes();
  r.source_pitch = 32;
  r.width = 17;
  r.height = 1;
  r.destination = dst.bytes();
  r.destination_pitch = 32;
  ASSERT_EQ(lr_shift(&r), 0);
  EXPECT_EQ(dst.words[0], 0xFFFF);
  EXPECT_EQ(dst.words[1], 0x8000);
}

// Modes 0 and 1 swap the output's width and height, and mode 2 keeps them; the output's padding
// bits must be 0 even though the destination starts as all ones.
TEST(LrRotate, MatchesReferenceInEveryMode) {
  for (int w : kWidths) {
    for (int h : {1, 3, 17}) {
      for (int off : {0, 5, 9}) {
        for (uint32_t mode : {0u, 1u, 2u}) {
          Image src = random_image(round16(w + off) + 16, h, w * 7 + h * 3 + off);
          const int out_w = mode == 2 ? w : h;
          const int out_h = mode == 2 ? h : w;
          // The destination pitch is just round16(out_w), so padding bits x >= out_w are inside
          // the checked range.
          Image dst = blank(round16(out_w), out_h, 0xFFFF);
          LR_ROTATE_REQ r{};
          r.mode = mode;
          r.source = src.bytes();
          r.source_pitch = static_cast<uint16_t>(src.pitch);
          r.width = static_cast<uint16_t>(w);
          r.height = static_cast<uint16_t>(h);
          r.bit_offset = static_cast<uint16_t>(off);
          r.destination = dst.bytes();
          r.destination_pitch = static_cast<uint16_t>(dst.pitch);
          ASSERT_EQ(lr_rotate(&r), 0);
          // lr_rotate reports the output size back in the request.
          EXPECT_EQ(r.result_width, out_w);
          EXPECT_EQ(r.result_height, out_h);
          for (int y = 0; y < out_h; ++y) {
            for (int x = 0; x < dst.pitch; ++x) {
              bool expect = false;
              if (x < out_w) {
                int sx, sy;
                // This reads the inverse of the comment's map; for example, with h=3, destination
                // (0,0) comes from source (0,2).
                if (mode == 0) {  // (x, y) -> (h - 1 - y, x)
                  sx = y;
                  sy = h - 1 - x;
                } else if (mode == 1) {  // (x, y) -> (y, w - 1 - x)
                  // For example, with w=100, destination (0,0) comes from source column 99, row 0.
                  sx = w - 1 - y;
                  sy = x;
                } else {
                  // Mode 2 is a half turn: destination (0,0) reads source (w-1, h-1).
                  sx = w - 1 - x;
                  sy = h - 1 - y;
                }
                // The bit offset shifts only the source column; source rows start at 0.
                expect = get_w(src.bytes(), src.stride(), off + sx, sy);
              }
              ASSERT_EQ(get_w(dst.bytes(), dst.stride(), x, y), expect)
                  << "mode " << mode << " w=" << w << " h=" << h << " off=" << off << " at " << x << "," << y;
            }
          }
        }
      }
    }
  }
}

TEST(ImgMove, RectangleCopyAndTurn) {
  const int pitch = 128;
  Image src = random_image(pitch, 40, 99);
  // Right and bottom are inclusive: 29 - 13 + 1 = 17 wide and 14 - 5 + 1 = 10 high.
  const IMG_RECT rect{13, 5, 13 + 16, 5 + 9};  // 17 x 10 from an odd x
  Image dst = blank(64, 32, 0);
  IMG_SIZE size{};
  // Code 0x08 is a plain copy, and size receives the output dimensions.
  ASSERT_EQ(img_move(0x08, &rect, src.bytes(), pitch, dst.bytes(), 64, &size), 0);
  EXPECT_EQ(size.width, 17);
  EXPECT_EQ(size.height, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 17; ++x)
      ASSERT_EQ(get_w(dst.bytes(), dst.stride(), x, y), get_w(src.bytes(), src.stride(), 13 + x, 5 + y));

  Image turned = blank(64, 32, 0xFFFF);
  // Code 0x04 turns the rectangle, so the reported width and height swap to 10 × 17.
  ASSERT_EQ(img_move(0x04, &rect, src.bytes(), pitch, turned.bytes(), 64, &size), 0);
  EXPECT_EQ(size.width, 10);
  EXPECT_EQ(size.height, 17);
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 10; ++x)  // mode 1: source (16 - y, x)
      ASSERT_EQ(get_w(turned.bytes(), turned.stride(), x, y), get_w(src.bytes(), src.stride(), 13 + 16 - y, 5 + x));

  // A rectangle whose left edge is past its right edge is refused with 16.
  const IMG_RECT reversed{20, 5, 10, 9};
  EXPECT_EQ(img_move(0x08, &reversed, src.bytes(), pitch, dst.bytes(), 64, &size), 16);
}

// Each case breaks one field of a request that is otherwise valid and gives the code lr_shift and
// lr_rotate must each return. After all the cases every destination byte must still hold 0x77.
TEST(ImageRequests, ChecksInOrderAndWriteNothing) {
  alignas(4) uint8_t src[64] = {};
  alignas(4) uint8_t dst[64];
  std::memset(dst, 0x77, sizeof dst);
  struct Case {
    uint16_t pitch, width, height, offset, dst_pitch;
    // A shift of 1 moves a buffer to an odd address; the cases expect 2 for the source and 3 for
    // the destination.
    int src_shift, dst_shift;
    uint32_t mode;
    int shift_error, rotate_error;
  } cases[] = {
      {0, 8, 8, 0, 32, 0, 0, 1, 18, 18},      {8200, 8, 8, 0, 32, 0, 0, 1, 18, 18},
      {32, 8, 8, 0, 32, 1, 0, 1, 2, 2},       {32, 8, 8, 0, 32, 0, 1, 1, 3, 3},
      {32, 0, 8, 0, 32, 0, 0, 1, 16, 16},     {32, 8, 0, 0, 32, 0, 0, 1, 17, 17},
      {16, 17, 1, 0, 32, 0, 0, 1, 18, 18},    {32, 8, 1, 16, 32, 0, 0, 1, 48, 64},
      {32, 8, 1, 0, 32, 0, 0, 3, 49, 34},     {32, 20, 1, 0, 16, 0, 0, 1, 18, 0},
  };
  // The cases expect pitch 0 or 8200 to give 18, width 0 to give 16 and height 0 to give 17. Width
  // 17 on a 16-bit pitch gives 18, offset 16 gives 48 or 64, and mode 3 gives 49 or 34.
  for (const auto& c : cases) {
    LR_SHIFT_REQ s{};
    s.mode = c.mode;
    s.source = src + c.src_shift;
    s.source_pitch = c.pitch;
    s.width = c.width;
    s.height = c.height;
    s.destination = dst + c.dst_shift;
    s.destination_pitch = c.dst_pitch;
    s.bit_offset = c.offset;
    EXPECT_EQ(lr_shift(&s), c.shift_error) << c.pitch << " " << c.width;
    LR_ROTATE_REQ r{};
    // Shift mode 1 becomes rotate mode 2, which keeps the width and height. Any other mode, here
    // 3, is passed through unchanged.
    r.mode = c.mode == 1 ? 2 : c.mode;
    r.source = src + c.src_shift;
    r.source_pitch = c.pitch;
    r.width = c.width;
    r.height = c.height;
    r.bit_offset = c.offset;
    r.destination = dst + c.dst_shift;
    r.destination_pitch = c.dst_pitch;
    // A rotate_error of 0 skips the rotate call; this is the last case, where only lr_shift
    // refuses width 20 on a 16-bit destination pitch.
    if (c.rotate_error != 0) {
      EXPECT_EQ(lr_rotate(&r), c.rotate_error) << c.pitch << " " << c.width;
    }
  }
  for (uint8_t b : dst) ASSERT_EQ(b, 0x77);
}

// Each output row k is the OR of source rows k*f up to min(h, (k+1)*f) - 1, with the same pitch on
// both sides.
TEST(LrLayout, OrOfRowGroups) {
  for (int w : kWidths) {
    for (uint16_t f : {2, 4, 8, 16}) {
      for (int h : {1, 10, 33}) {
        const int pitch = round16(w) + 16;
        Image src = random_image(pitch, h, w + f + h);
        // Rounds up: h=33 with f=8 gives 5 rows, and the last row comes from row 32 alone.
        const int rows = (h - 1) / f + 1;
        Image dst = blank(pitch, rows, 0xFFFF);
        LR_LAYOUT_REQ r{};
        r.factor = f;
        r.source = src.bytes();
        r.pitch = static_cast<uint16_t>(pitch);
        r.width = static_cast<uint16_t>(w);
        r.height = static_cast<uint16_t>(h);
        r.destination = dst.bytes();
        ASSERT_EQ(lr_layout(&r), 0);
        EXPECT_EQ(r.result_height, rows);
        for (int k = 0; k < rows; ++k)
          for (int x = 0; x < w; ++x) {
            bool expect = false;
            for (int y = k * f; y < std::min(h, (k + 1) * f); ++y) expect |= get_w(src.bytes(), src.stride(), x, y);
            ASSERT_EQ(get_w(dst.bytes(), dst.stride(), x, k), expect) << w << " " << f << " " << h;
          }
      }
    }
  }
  // The remaining fields stay zero, so the buffers are null; kind 1 is refused with 32, and factor
  // 3 with 33.
  LR_LAYOUT_REQ bad{};
  bad.kind = 1;
  bad.factor = 2;
  EXPECT_EQ(lr_layout(&bad), 32);
  bad.kind = 0;
  bad.factor = 3;
  EXPECT_EQ(lr_layout(&bad), 33);
}

TEST(LrLayout, Factor4Height10GivesThreeRows) {
  Image src = blank(16, 10, 0);
  // At pitch 16 each row is one word, so these are rows 8 and 9, which are ORed into output row 2
  // to give 0x8001.
  src.words[8] = 0x8000;
  src.words[9] = 0x0001;
  Image dst = blank(16, 3, 0xFFFF);
  LR_LAYOUT_REQ r{0, 4, src.bytes(), 16, 16, 10, dst.bytes(), 0, 0};
  ASSERT_EQ(lr_layout(&r), 0);
  EXPECT_EQ(r.result_height, 3);
  EXPECT_EQ(dst.words[0], 0);
  EXPECT_EQ(dst.words[2], 0x8001);
}

// The turn happens in place: the input has w16-bit rows, and the result is w rows of h16 bits. The
// buffer has max(h16, w) rows of w16 bits so both layouts fit.
TEST(LrRttcru, QuarterTurnInPlace) {
  for (int w : kWidths) {
    for (int h : {1, 3, 16, 20}) {
      const int w16 = round16(w), h16 = round16(h);
      Image im = random_image(w16, std::max(h16, w), w * 13 + h);
      const Image orig = im;
      LR_RTTCRU_REQ r{};
      r.number = 9;
      r.image = im.bytes();
      r.width = static_cast<uint16_t>(w);
      r.height = static_cast<uint16_t>(h);
      ASSERT_EQ(lr_rttcru(&r), 0u);
      EXPECT_EQ(r.height16, h16);
      EXPECT_EQ(r.width16, w16);
      // Output rows are h16 bits; for example, h=3 gives 2 bytes.
      const size_t out_stride = static_cast<size_t>(h16) / 8;
      for (int y = 0; y < w; ++y)
        for (int x = 0; x < h16; ++x) {
          // (x', y') of the result comes from input (W - 1 - y', x').
          const bool expect = x < h && get_w(orig.bytes(), orig.stride(), w - 1 - y, x);
          // Bits x in [h, h16) must read 0, because expect requires x < h.
          ASSERT_EQ(get_w(im.bytes(), out_stride, x, y), expect) << w << "x" << h << " at " << x << "," << y;
        }
    }
  }
  // A null image with height 3 is refused with this code.
  LR_RTTCRU_REQ zero{};
  zero.image = nullptr;
  zero.height = 3;
  EXPECT_EQ(lr_rttcru(&zero), 0xD6240010u);
}

TEST(LrRttcru, TwentyByThreeFirstRowIsRightmostColumn) {
  auto bm = testkit::Bitmap::from_text({
      "...................#",
      "....................",
      "...................#",
  });
  auto packed = bm.to_word_order(4);  // 32 bits per row
  // 32 words hold both the 3 input rows of two words each and the 20 output rows of one 16-bit
  // word each.
  std::vector<uint16_t> buf(2 * 16, 0);
  std::memcpy(buf.data(), packed.bits.data(), packed.bits.size());
  LR_RTTCRU_REQ r{};
  r.image = buf.data();
  r.width = 20;
  r.height = 3;
  ASSERT_EQ(lr_rttcru(&r), 0u);
  EXPECT_EQ(buf[0], 0xA000);  // row 0 = input column 19, top down: 1 0 1
  // Rows 1 to 19 come from input columns 18 down to 0, which are all blank.
  for (int k = 1; k < 20; ++k) EXPECT_EQ(buf[k], 0) << k;
}

}  // namespace
