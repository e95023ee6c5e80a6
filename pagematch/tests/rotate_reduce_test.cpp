// Quarter turns and OR-reduction against naive references.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "pagematch/reform/imgreduce.h"
#include "pagematch/reform/imgrotate.h"
#include "pagematch/tests/imgtest.h"
#include "platform/memory.h"
#include "pagematch/reform/trwlog.h"

namespace {

using pmtest::OwnedImage;
using testkit::Bitmap;

Bitmap turned(const Bitmap& src, int turns) {
  const int W = src.width(), H = src.height();
  const int t = ((turns % 4) + 4) % 4;
  Bitmap out = (t % 2) ? Bitmap(H, W) : Bitmap(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      if (!src.get(x, y)) continue;
      if (t == 0) out.set(x, y);
      if (t == 1) out.set(H - 1 - y, x);
      if (t == 2) out.set(W - 1 - x, H - 1 - y);
      if (t == 3) out.set(y, W - 1 - x);
    }
  return out;
}

TEST(Rotate, TurnsMatchTheReferenceAndFourGiveTheOriginal) {
  uint32_t seed = 1;
  for (int w : pmtest::awkward_widths())
    for (int h : {1, 5, 33, 40}) {
      const Bitmap bm = Bitmap::random(w, h, 0.3, seed);
      // Every other image has black padding, which must not reach the result.
      OwnedImage src = OwnedImage::from(bm, 0, (seed++ % 2) == 0);
      src.rec.xdpi = 200;
      src.rec.ydpi = 300;
      for (int t = 0; t < 4; ++t) {
        TRW_IMAGE dst{};
        ASSERT_EQ(TRW_image_rot90(&src.rec, &dst, t), 0);
        EXPECT_EQ(pmtest::to_bitmap(dst), turned(bm, t)) << w << "x" << h << " turns " << t;
        EXPECT_EQ(dst.xdpi, 200u);  // resolutions are not exchanged
        EXPECT_EQ(dst.ydpi, 300u);
        if (t % 2) {
          EXPECT_EQ(dst.bytes, (h + 31) / 32 * 4);
          EXPECT_TRUE(pmtest::padding_clear(dst));
        } else {
          EXPECT_EQ(dst.bytes, src.rec.bytes);
        }
        vm_free(dst.bits);
      }
      // Four single turns.
      TRW_IMAGE cur = src.rec;
      std::vector<uint8_t*> blocks;
      for (int i = 0; i < 4; ++i) {
        TRW_IMAGE next{};
        ASSERT_EQ(trw::image_rot90(&cur, &next, 1), 0);
        blocks.push_back(next.bits);
        cur = next;
      }
      EXPECT_EQ(pmtest::to_bitmap(cur), bm) << w << "x" << h;
      for (uint8_t* b : blocks) vm_free(b);
    }
}

TEST(Rotate, EdgeCases) {
  // Turning by 2 a 33-pixel row keeps column 32 of row 0 at column 0 of the
  // last row.
  Bitmap bm(33, 3);
  bm.set(32, 0);
  OwnedImage src = OwnedImage::from(bm);
  TRW_IMAGE dst{};
  ASSERT_EQ(TRW_image_rot90(&src.rec, &dst, 2), 0);
  EXPECT_TRUE(plat::bits::get_b(dst.bits, static_cast<size_t>(dst.bytes), 0, 2));
  EXPECT_TRUE(pmtest::padding_clear(dst));
  vm_free(dst.bits);

  // Negative and large counts are taken modulo 4.
  const Bitmap r = Bitmap::random(13, 9, 0.4, 77);
  OwnedImage s2 = OwnedImage::from(r);
  for (int t : {-1, -3, 5, 7}) {
    ASSERT_EQ(TRW_image_rot90(&s2.rec, &dst, t), 0);
    EXPECT_EQ(pmtest::to_bitmap(dst), turned(r, t)) << t;
    vm_free(dst.bits);
  }
}

TEST(Rotate, RefusedRecords) {
  trw::trw_log_reset();
  const Bitmap bm = Bitmap::random(200, 4, 0.5, 3);
  OwnedImage src = OwnedImage::from(bm, 30);  // 30 bytes per line: not 32-bit rows
  TRW_IMAGE dst{};
  dst.bits = reinterpret_cast<uint8_t*>(&dst);
  EXPECT_EQ(TRW_image_rot90(&src.rec, &dst, 1), -2);
  EXPECT_EQ(dst.bits, nullptr);
  char name[16], text[32];
  int32_t line;
  uint32_t code;
  ASSERT_EQ(trw::trw_getlog(0, name, 16, &line, &code, text, 32), 0);
  EXPECT_STREQ(name, "imgrotate.cpp");
  EXPECT_STREQ(text, "");

  // Records that would make the turn read outside the buffer.
  TRW_IMAGE bad = src.rec;
  bad.bytes = 4;  // short of the width
  EXPECT_EQ(TRW_image_rot90(&bad, &dst, 1), -2);
  bad = src.rec;
  bad.bits = nullptr;
  EXPECT_EQ(TRW_image_rot90(&bad, &dst, 1), -2);
  EXPECT_EQ(TRW_image_rot90(nullptr, &dst, 1), -2);
  EXPECT_EQ(TRW_image_rot90(&src.rec, nullptr, 1), -2);
}

Bitmap reduced(const Bitmap& src, int f) {
  Bitmap out(src.width() / f, src.height() / f);
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x)
      for (int dy = 0; dy < f; ++dy)
        for (int dx = 0; dx < f; ++dx)
          if (src.get(f * x + dx, f * y + dy)) out.set(x, y);
  return out;
}

TEST(ReduceOr, MatchesTheReference) {
  uint32_t seed = 100;
  for (int w : {1, 5, 7, 8, 9, 31, 33, 64, 100, 130})
    for (int h : {1, 5, 9, 35})
      for (int f : {2, 4})
        for (bool dirty : {false, true}) {
          // Sparse and dense images; dirty padding must not reach the result.
          const double density = (seed % 3) ? 0.05 : 0.5;
          const Bitmap bm = Bitmap::random(w, h, density, seed++);
          OwnedImage src = OwnedImage::from(bm, 0, dirty, 301);
          TRW_IMAGE dst{};
          ASSERT_EQ(TRW_ImgRedOr(&dst, &src.rec, f), 0u);
          EXPECT_EQ(pmtest::to_bitmap(dst), reduced(bm, f)) << w << "x" << h << " by " << f;
          EXPECT_EQ(dst.bytes, (w / f + 31) / 32 * 4);
          EXPECT_EQ(dst.xdpi, f == 2 ? 151u : 75u);
          std::free(dst.bits);
        }
}

TEST(ReduceOr, RowsOfAnyByteCount) {
  // Byte-order records need only (width + 7) / 8 bytes per row. An odd byte
  // count still holds pixels in its last byte, which the reduction by 2
  // reads on its own.
  uint32_t seed = 300;
  for (int w : {9, 17, 24, 40, 41, 57})
    for (int f : {2, 4})
      for (bool dirty : {false, true}) {
        const Bitmap bm = Bitmap::random(w, 12, 0.3, seed++);
        OwnedImage src = OwnedImage::from(bm, plat::bits::bytes_per_row(w), dirty);
        TRW_IMAGE dst{};
        ASSERT_EQ(TRW_ImgRedOr(&dst, &src.rec, f), 0u);
        EXPECT_EQ(pmtest::to_bitmap(dst), reduced(bm, f)) << w << " by " << f << (dirty ? " dirty" : "");
        std::free(dst.bits);
      }
  // A record that names rows but no bits is refused before anything is read.
  TRW_IMAGE nobits{nullptr, 0, 5, 4, 200, 200};
  TRW_IMAGE dst{};
  EXPECT_EQ(TRW_ImgRedOr(&dst, &nobits, 2), 0xE0002402u);
}

TEST(ReduceOr, SizesFactorsAndWideRows) {
  const Bitmap five = Bitmap::random(5, 5, 1.0, 1);
  OwnedImage src = OwnedImage::from(five);
  TRW_IMAGE dst{};
  ASSERT_EQ(TRW_ImgRedOr(&dst, &src.rec, 2), 0u);
  EXPECT_EQ(dst.width, 2);
  EXPECT_EQ(dst.height, 2);
  std::free(dst.bits);
  ASSERT_EQ(TRW_ImgRedOr(&dst, &src.rec, 4), 0u);
  EXPECT_EQ(dst.width, 1);
  EXPECT_EQ(dst.height, 1);
  std::free(dst.bits);

  // Other factors: 0xE0002401 and the destination untouched.
  TRW_IMAGE keep{reinterpret_cast<uint8_t*>(&keep), 7, 7, 4, 1, 1};
  const TRW_IMAGE before = keep;
  for (int f : {3, 0, 1, 8, -2}) {
    EXPECT_EQ(TRW_ImgRedOr(&keep, &src.rec, f), 0xE0002401u);
    EXPECT_EQ(std::memcmp(&keep, &before, sizeof keep), 0);
  }

  // Rows longer than 1024 bytes are reduced whole.
  Bitmap wide(9000, 8);
  wide.set(8999, 7);
  wide.set(8200, 0);
  OwnedImage w = OwnedImage::from(wide);
  ASSERT_EQ(TRW_ImgRedOr(&dst, &w.rec, 4), 0u);
  EXPECT_EQ(pmtest::to_bitmap(dst), reduced(wide, 4));
  std::free(dst.bits);
}

}  // namespace
