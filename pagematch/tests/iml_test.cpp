// Image record operations: logic operations over common areas, copies and
// the blocks that records and bits share.
#include <gtest/gtest.h>

#include <cstdlib>

#include "pagematch/reform/iml.h"
#include "pagematch/tests/imgtest.h"
#include "platform/memory.h"

namespace {

using pmtest::OwnedImage;
using testkit::Bitmap;

TEST(ImageOps, LogicOperationsOverTheCommonArea) {
  for (size_t stride_a : {size_t{8}, size_t{12}, size_t{10}})
    for (int op = 1; op <= 5; ++op) {
      const Bitmap a = Bitmap::random(60, 7, 0.5, static_cast<uint32_t>(op));
      const Bitmap b = Bitmap::random(40, 5, 0.5, static_cast<uint32_t>(op + 10));
      OwnedImage da = OwnedImage::from(a, stride_a);
      OwnedImage sb = OwnedImage::from(b, 8);
      ASSERT_EQ(trw::image_logic_op(&da.rec, &sb.rec, op), 0);
      const Bitmap got = pmtest::to_bitmap(da.rec);
      // Common bytes: min of the strides; a word path (both multiples of 4)
      // leaves a byte remainder alone, which here there is none of.
      const int common_px = static_cast<int>(std::min<size_t>(stride_a, 8)) * 8;
      for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 60; ++x) {
          bool want = a.get(x, y);
          if (y < 5 && x < common_px) {
            const bool s = x < 40 && b.get(x, y);
            switch (op) {
              case 1: want = want != s; break;
              case 2: want = want && s; break;
              case 3: want = want || s; break;
              case 4: want = want && !s; break;
              case 5: want = !want; break;
            }
          }
          ASSERT_EQ(got.get(x, y), want) << "stride " << stride_a << " op " << op << " at " << x << "," << y;
        }
    }
  // Operation numbers outside 1-5 and empty images change nothing.
  OwnedImage z = OwnedImage::from(Bitmap::random(8, 2, 0.5, 1));
  const auto before = z.buf;
  EXPECT_EQ(trw::image_logic_op(&z.rec, &z.rec, 6), 0);
  TRW_IMAGE empty = z.rec;
  empty.height = 0;
  EXPECT_EQ(trw::image_xor(&z.rec, &empty), 0);
  EXPECT_EQ(trw::image_copy(&z.rec, &empty), 0);
  EXPECT_EQ(z.buf, before);
}

TEST(ImageOps, CopyMaskAndBlocks) {
  const Bitmap a = Bitmap::random(50, 6, 0.5, 3);
  OwnedImage src = OwnedImage::from(a);
  TRW_IMAGE copy;
  ASSERT_EQ(trw::image_alloc_like(&copy, &src.rec), 0);
  trw::image_clear(&copy);
  ASSERT_EQ(trw::image_copy(&copy, &src.rec), 0);
  EXPECT_EQ(pmtest::to_bitmap(copy), a);

  const Bitmap m = Bitmap::random(50, 6, 0.5, 4);
  OwnedImage mask = OwnedImage::from(m);
  ASSERT_EQ(trw::image_mask_out(&copy, &src.rec, &mask.rec), 0);
  const Bitmap got = pmtest::to_bitmap(copy);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 50; ++x) EXPECT_EQ(got.get(x, y), a.get(x, y) && !m.get(x, y));
  trw::image_free(&copy);
  EXPECT_EQ(copy.bits, nullptr);

  TRW_IMAGE made;
  ASSERT_EQ(trw::image_create32(&made, 33, 3, 200, 200), 0);
  EXPECT_EQ(made.bytes, 8);
  trw::image_free(&made);

  // The record and its bits in one block; a 0 x 0 model holds the record only.
  TRW_IMAGE* block = nullptr;
  ASSERT_EQ(trw::image_valloc(&block, &src.rec), 0);
  EXPECT_EQ(block->bits, reinterpret_cast<uint8_t*>(block) + sizeof(TRW_IMAGE));
  EXPECT_EQ(block->width, 50);
  EXPECT_EQ(vm_size(block), sizeof(TRW_IMAGE) + 8 * 6);
  EXPECT_EQ(block->bits[0], 0);  // zero-filled
  vm_free(block);
  TRW_IMAGE none{nullptr, 0, 0, 0, 0, 0};
  ASSERT_EQ(trw::image_valloc(&block, &none), 0);
  EXPECT_EQ(block->bits, reinterpret_cast<uint8_t*>(block) + sizeof(TRW_IMAGE));
  vm_free(block);
}

}  // namespace
