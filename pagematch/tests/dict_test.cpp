// The matching dictionary container: the blob of a drawn content record
// against its golden bytes, the restore read back by name through the view,
// the fields switch, blocks at any address and in another process, and
// damaged blobs.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "pagematch/tests/dictfixture.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "testkit/golden.h"
#include "testkit/sandbox.h"

namespace {

using pmtest::DictContent;
using testkit::Bitmap;

// Writes the content's record with trw::dict_write and copies the result into a vector. An empty
// vector means the writer failed, and the status goes to the optional out parameter.
// WriterRefusesWhatItCannotStore relies on both.
std::vector<uint8_t> write_blob(const DictContent& d, uint32_t* status = nullptr) {
  void* blob = nullptr;
  uint32_t total = 0;
  const uint32_t st = trw::dict_write(&d.c, &blob, &total);
  if (status) *status = st;
  if (st != 0) {
    // On failure the writer must leave the out pointer null, so there is nothing here to release.
    EXPECT_EQ(blob, nullptr);
    return {};
  }
  const auto* p = static_cast<const uint8_t*>(blob);
  std::vector<uint8_t> out(p, p + total);
  // The bytes are copied out before the writer's block is released with vm_free, so the returned
  // vector owns no memory from the writer.
  vm_free(blob);
  return out;
}

// A restored block, released with the holder.
struct Restored {
  TRW_DICT* d = nullptr;
  uint32_t status = 0;
  // A status of 0 means the restore succeeded and d points at the new block. The holder releases d
  // in the destructor either way.
  explicit Restored(const std::vector<uint8_t>& blob) { status = trw_restrdict(blob.data(), &d); }
  // Copying is deleted so that each restored block is released by exactly one holder.
  Restored(const Restored&) = delete;
  Restored& operator=(const Restored&) = delete;
  ~Restored() { vm_free(d); }
  // The view wraps the raw block pointer, so it must not be used after this holder is destroyed.
  TrwDictView view() const { return TrwDictView(d); }
};

const std::vector<uint8_t>& small_blob() {
  // The small record is written once, on first use, and shared by every test. Tests that damage or
  // edit it take a copy first, as OptionalSectionsAbsent and DamagedBlobsAreBroken do.
  static const std::vector<uint8_t> blob = [] {
    DictContent d;
    pmtest::small_content(d);
    return write_blob(d);
  }();
  return blob;
}

Bitmap bitmap_of(const TrwDictView& v, const TRW_DICT_IMAGE& rec) {
  // Dictionary image records are resolved against the view's block with native() before they are
  // turned into a bitmap. The result can then be compared with a bitmap made from the fixture's
  // own image.
  return pmtest::to_bitmap(v.native(rec));
}

Bitmap bitmap_of(const pmtest::OwnedImage& img) { return pmtest::to_bitmap(img.rec); }

// The coarse map's 2 x 2 reduction as written out: in each 32-pixel word of
// the two rows, a window 11001 read at an even offset (0-26) becomes 10011
// in a copy; the copies are ORed and each pixel pair gives one pixel.
Bitmap naive_reduce2(const Bitmap& src, int out_w, int out_h, int src_bytes, int out_bytes) {
  // Output row y comes from source rows 2y and 2y+1, and each 32-pixel source word gives 16 output
  // pixels.
  Bitmap out(out_w, out_h);
  // Only as many output rows are filled as both the half source height and the output height
  // allow.
  const int rows = std::min(src.height() / 2, out_h);
  // Sets how many output pixels are written, from the lesser of half the source row bytes and the
  // output row bytes. With 8 source bytes and 4 output bytes this is 8 * min(4, 4) = 32 pixels,
  // which is two source words.
  const int pixels = 8 * std::min(src_bytes / 2, out_bytes);
  // Reads pixels past the source width as blank, so row padding never sets an output pixel.
  auto px = [&](int x, int y) { return x < src.width() && src.get(x, y); };
  for (int y = 0; y < rows; ++y)
    for (int word = 0; 16 * word < pixels; ++word) {
      // Holds the OR of both source rows' rewritten copies for this word.
      bool merged[32] = {};
      for (int sy : {2 * y, 2 * y + 1}) {
        bool orig[32], copy[32];
        // Windows are tested on orig while the rewrite goes into copy. Overlapping windows, such
        // as those at offsets 0 and 2, are therefore judged on the unchanged row.
        for (int i = 0; i < 32; ++i) orig[i] = copy[i] = px(32 * word + i, sy);
        // With k stopping at 26, the last window ends at bit 30, so a window never reaches into
        // the next word.
        for (int k = 0; k <= 26; k += 2)
          if (orig[k] && orig[k + 1] && !orig[k + 2] && !orig[k + 3] && orig[k + 4]) {
            // Example: source pixels 1,1,0,0,1 at offsets 0-4 pair up as (1,1),(0,0), giving
            // output 1,0 with a gap. The copy 1,0,0,1,1 pairs as (1,0),(0,1), giving 1,1, which
            // closes the gap.
            copy[k] = true;
            copy[k + 1] = false;
            copy[k + 2] = false;
            copy[k + 3] = true;
            copy[k + 4] = true;
          }
        for (int i = 0; i < 32; ++i) merged[i] = merged[i] || copy[i];
      }
      // Output pixel i of the word is set when either pixel of the merged pair 2i, 2i+1 is set. It
      // is clipped both to the covered pixel count and to the output width.
      for (int i = 0; i < 16; ++i) {
        const int x = 16 * word + i;
        if (x < pixels && x < out_w && (merged[2 * i] || merged[2 * i + 1])) out.set(x, y);
      }
    }
  return out;
}

uint16_t naive_coarse_flags(const DictContent& d, int x, int y, bool all_fields) {
  // Coarse cell (x, y) covers the up to four map cells in rows 2y..2y+1 and columns 2x..2x+1.
  // Cells past the map's right or bottom edge are skipped.
  const int cols = d.c.ftr.cols, rows = d.c.ftr.rows;
  int excluded = 0;
  uint16_t any = 0;
  for (int r = 2 * y; r <= 2 * y + 1; ++r)
    for (int c = 2 * x; c <= 2 * x + 1; ++c) {
      if (r >= rows || c >= cols) continue;
      // Cells are stored row by row with cols per row, and only the high byte of each cell's flags
      // takes part.
      uint16_t f = static_cast<uint16_t>(d.cells[static_cast<size_t>(r) * cols + c].flags & 0xFF00);
      // With the fields switch on, each cell's outside bit is dropped before combining, so no
      // coarse cell can come out outside.
      if (all_fields) f = static_cast<uint16_t>(f & ~FTR_OUTSIDE);
      excluded += (f & FTR_EXCLUDED) != 0;
      any = static_cast<uint16_t>(any | f);
    }
  uint16_t out = static_cast<uint16_t>(any & FTR_OUTSIDE);
  // When two or more of the covered cells are excluded, the result keeps only the outside bit plus
  // the excluded bit. Otherwise the 0x0F00 bits of all covered cells are ORed in, so a single
  // excluded cell of four passes only what lies in 0x0F00.
  if (excluded >= 2) return static_cast<uint16_t>(out | FTR_EXCLUDED);
  return static_cast<uint16_t>(out | (any & 0x0F00));
}

TEST(DictBlob, SmallRecordWritesTheGoldenBytes) {
  const std::vector<uint8_t>& blob = small_blob();
  ASSERT_FALSE(blob.empty());
  // Compares the whole blob with the stored golden file; the checks after it pin the layout by
  // hand so a mismatch can be located.
  EXPECT_TRUE(testkit::matches_golden("golden/dict_small.bin", blob));
  // The header and directory by hand.
  EXPECT_EQ(std::string(blob.begin(), blob.begin() + 6), "SKELD ");
  EXPECT_EQ(blob[6], 1);
  EXPECT_EQ(blob[7], 16);
  EXPECT_EQ(plat::get_le32(&blob[8]), 0u);
  // The stored total plus 16 equals the blob size, so the total leaves out the first 16 bytes.
  EXPECT_EQ(plat::get_le32(&blob[12]) + 16, blob.size());
  // Sections start at 256: a 16-byte header plus 30 directory entries of 8 bytes each is 16 + 240
  // = 256.
  uint32_t at = 256;
  for (int i = 0; i < 30; ++i) {
    const uint32_t off = plat::get_le32(&blob[16 + 8 * i]);
    const uint32_t len = plat::get_le32(&blob[20 + 8 * i]);
    // The small record fills entries 0-13, and every later entry must have both offset and length
    // zero.
    if (i >= 14) {
      EXPECT_EQ(off | len, 0u) << "entry " << i;
      continue;
    }
    EXPECT_EQ(off, at) << "section " << i << " follows the one before on a 16-byte boundary";
    // Each section starts where the one before it ends, rounded up to 16. A 20-byte section, for
    // example, advances the position by 32.
    at += (len + 15) / 16 * 16;
  }
  // The last section is padded too, so the blob ends exactly at the rounded end.
  EXPECT_EQ(at, blob.size());
  // Section 8: 17 x 5, 5, then the rectangles and kind bytes.
  const uint8_t* s8 = &blob[plat::get_le32(&blob[16 + 8 * 8])];
  EXPECT_EQ(plat::get_le32(s8), 85u);
  EXPECT_EQ(plat::get_le32(s8 + 4), 5u);
  // Rectangles start after a 16-byte section head and take 16 bytes each, so the third one is at
  // 16 + 2 * 16, and x2 lies 8 bytes into it.
  EXPECT_EQ(plat::get_le32(s8 + 16 + 2 * 16 + 8), 23u);  // third field's x2
  // The kind bytes follow the five 16-byte rectangles, so the third field's byte is at 16 + 5 * 16
  // + 2.
  EXPECT_EQ(s8[16 + 5 * 16 + 2], 0x82);                  // its kind byte with the flag
  // Section 13: R0-R5 as i16, then R6 and R7 as they are.
  const uint8_t* s13 = &blob[plat::get_le32(&blob[16 + 8 * 13])];
  EXPECT_EQ(plat::get_le32(s13), 48u);
  EXPECT_EQ(static_cast<int16_t>(plat::get_le16(s13 + 16 + 6)), -120);
  EXPECT_EQ(plat::get_le16(s13 + 48 + 16), 0x2345);  // area 1's first word, low 16 bits
}

TEST(DictBlob, RunItemsTakeTwoBytesWhenNear) {
  DictContent d;
  pmtest::small_content(d);
  // The worked case: ds = -7, de = 7, dp = 63 with the flag.
  d.runs_b = {{10, 10, 0}, {3, 17, static_cast<uint16_t>(63 | LINE_RUN_FLAG)}, {3, 17, 64}};
  d.link();
  const std::vector<uint8_t> blob = write_blob(d);
  trw::DICT_BLOB b;
  // dict_read_blob parses the header and directory, and section() then hands back a section by its
  // index.
  ASSERT_EQ(trw::dict_read_blob(blob.data(), &b), 0u);
  trw::DICT_FRAME_SECTION f;
  ASSERT_EQ(trw::read_frame_section(b.section(trw::kSecFrames), &f), 0u);
  // List A of the fixture: 6, 2, 2, 2, 6, 2, 6 bytes; then list B.
  ASSERT_EQ(f.runs.size(), 26u + 6 + 2 + 2);
  EXPECT_EQ(f.runs[26 + 6], 0xF7);
  EXPECT_EQ(f.runs[26 + 7], 0xFF);
  EXPECT_EQ(f.runs[26 + 8], 0x00);
  EXPECT_EQ(f.runs[26 + 9], 0x81);
  std::vector<LINE_RUN> a(f.count_a), bl(f.count_b);
  // Decoding both lists must give back every item's start, end and position exactly as written.
  ASSERT_EQ(trw::decode_frame_runs(f, a.data(), bl.data()), 0u);
  for (size_t i = 0; i < a.size(); ++i)
    EXPECT_EQ(std::tie(a[i].start, a[i].end, a[i].position),
              std::tie(d.runs_a[i].start, d.runs_a[i].end, d.runs_a[i].position)) << i;
  for (size_t i = 0; i < bl.size(); ++i)
    EXPECT_EQ(std::tie(bl[i].start, bl[i].end, bl[i].position),
              std::tie(d.runs_b[i].start, d.runs_b[i].end, d.runs_b[i].position)) << i;
}

TEST(DictBlob, PatchSectionDecodesAndTransposesBack) {
  DictContent d;
  pmtest::small_content(d);
  // Keeps a copy of the patches so the test can show that the writer's transposing of side patches
  // does not touch the source.
  const std::vector<EDGE_PATCH> before = d.patches;
  const std::vector<uint8_t> blob = write_blob(d);
  ASSERT_EQ(std::memcmp(before.data(), d.patches.data(), before.size() * sizeof(EDGE_PATCH)), 0)
      << "the writer leaves the source patches alone";
  trw::DICT_BLOB b;
  ASSERT_EQ(trw::dict_read_blob(blob.data(), &b), 0u);
  trw::DICT_PATCH_SECTION s;
  ASSERT_EQ(trw::read_patch_section(b.section(trw::kSecPatches), &s), 0u);
  EXPECT_EQ(s.cols, 4u);
  EXPECT_EQ(s.rows, 3u);
  EXPECT_EQ(s.patch_mode, 242);
  EXPECT_EQ(s.mask_mode, 225);
  EXPECT_EQ(s.cells, 12u);
  // Each patch is stored as 32 bytes, so the patch plane holds exactly 32 bytes per source patch.
  EXPECT_EQ(s.patch_bytes, before.size() * 32);
  TRW_IMAGE masks{}, area{};
  // The mask plane decodes to one byte per cell, 4 x 3 = 12 bytes, which are compared with the
  // fixture's masks.
  ASSERT_EQ(trw::decode_plane(s.masks, s.cells, s.mask_mode, &masks), 0u);
  ASSERT_EQ(trw::decode_plane(s.patches, s.patch_bytes, s.patch_mode, &area), 0u);
  EXPECT_EQ(std::vector<uint8_t>(masks.bits, masks.bits + 12), d.masks);
  // Patches are stored cell by cell and, within a cell, in the order left, right, top, bottom,
  // counting only the bits set in that cell's mask. k follows that order.
  size_t k = 0;
  for (uint8_t m : d.masks)
    for (uint8_t bit : {PATCH_LEFT, PATCH_RIGHT, PATCH_TOP, PATCH_BOTTOM}) {
      if (!(m & bit)) continue;
      uint8_t* p = area.bits + 32 * k;
      // Left and right patches are stored transposed. Transposing the decoded 32 bytes in place
      // restores the source rows.
      if (bit == PATCH_LEFT || bit == PATCH_RIGHT) trw::pattern_transpose(p);
      EXPECT_EQ(std::memcmp(p, before[k].rows, 32), 0) << "patch " << k;
      ++k;
    }
  // The number of patches walked must equal the number of mask bits set, so no patch is left over.
  EXPECT_EQ(k, before.size());
  // The decoded planes' bits are released with free.
  std::free(masks.bits);
  std::free(area.bits);
}

TEST(DictRestore, EveryFieldReadsBackByName) {
  DictContent d;
  pmtest::small_content(d);
  Restored r(small_blob());
  ASSERT_EQ(r.status, 0u);
  const TrwDictView v = r.view();
  // The size the view reports must match the size of the allocation that holds the block.
  EXPECT_EQ(v.total_size(), vm_size(r.d));
  EXPECT_EQ(v.base_word(), 0u);
  EXPECT_EQ(v.cell_cols(), 8);
  EXPECT_EQ(v.cell_rows(), 6);
  EXPECT_EQ(v.cells(), 0u);
  EXPECT_EQ(v.half_cols(), 0);
  EXPECT_EQ(v.half_rows(), 0);
  EXPECT_EQ(v.patch_table(), 0u);
  EXPECT_EQ(v.patch_bytes(), 0u);
  // Every section the small record uses must lie past the fixed head, start on a 16-byte boundary
  // and begin inside the block.
  for (uint32_t off : {v.classes(), v.field_list(), v.field_rects(), v.coarse_map(), v.anchors(), v.patterns(), v.tris(),
                       v.lines(), v.labels(), v.frame_lines(), v.runs_a(), v.runs_b()}) {
    EXPECT_GE(off, trwdict::kHeadSize);
    EXPECT_EQ(off % 16, 0u);
    EXPECT_LT(off, v.total_size());
  }

  // Images the restore used and gave back: their size and resolution stay.
  for (TRW_DICT_IMAGE rec : {v.form_image(), v.lineless_image()})
    EXPECT_EQ(std::tie(rec.bits, rec.width, rec.height, rec.bytes, rec.xdpi), std::make_tuple(0u, 64, 48, 8, 200u));
  // The erased image keeps its size like the other two, but its resolution is not checked here.
  const TRW_DICT_IMAGE er = v.erased_image();
  EXPECT_EQ(std::tie(er.bits, er.width, er.height, er.bytes), std::make_tuple(0u, 64, 48, 8));

  // Fields, strategy kinds, reduced images (resolution as stored), crop.
  ASSERT_EQ(v.field_count(), 5u);
  for (uint32_t i = 0; i < 5; ++i) {
    const TRW_FLDRECT& f = v.fields()[i];
    EXPECT_EQ(std::tie(f.left, f.top, f.right, f.bottom, f.kind),
              std::tie(d.fields[i].left, d.fields[i].top, d.fields[i].right, d.fields[i].bottom, d.fields[i].kind));
    // The restore leaves each field's spare bytes zero.
    EXPECT_EQ(f.spare[0] | f.spare[1] | f.spare[2], 0);
  }
  EXPECT_EQ(v.kind1(), ALDIC_LINES);
  EXPECT_EQ(v.kind2(), ALDIC_ISEARCH);
  EXPECT_EQ(bitmap_of(v, v.quarter_image()), bitmap_of(d.quarter));
  EXPECT_EQ(bitmap_of(v, v.coarse_image()), bitmap_of(d.coarse));
  EXPECT_EQ(v.quarter_image().xdpi, 50u);  // (200 + 2) / 4
  EXPECT_EQ(v.coarse_image().ydpi, 3u);    // (200 + 32) / 64
  EXPECT_EQ(v.quarter_image().bytes, 4);
  EXPECT_EQ(std::make_tuple(v.crop_w4(), v.crop_h4(), v.crop_x4(), v.crop_y4()), std::make_tuple(15, 11, 1, -2));

  // Anchors, their pattern records and patterns, triangles.
  ASSERT_EQ(v.anchor_count(), 3);
  for (int i = 0; i < 3; ++i) {
    // at<T>(offset) reads the block at a section offset as an array of T.
    const IS_ANCHOR& a = v.at<IS_ANCHOR>(v.anchors())[i];
    EXPECT_EQ(std::tie(a.x, a.y, a.blank, a.state, a.flags),
              std::tie(d.anchors[i].x, d.anchors[i].y, d.anchors[i].blank, d.anchors[i].state, d.anchors[i].flags));
    const TRW_DICT_IMAGE p = v.pattern(static_cast<uint32_t>(i));
    EXPECT_EQ(std::tie(p.width, p.height, p.bytes, p.xdpi), std::make_tuple(32, 32, 4, 50u));
    EXPECT_EQ(bitmap_of(v, p), bitmap_of(d.pattern_images[static_cast<size_t>(i)]));
  }
  ASSERT_EQ(v.tri_count(), 2);
  // The two triangles take 64 bytes together and are copied unchanged.
  EXPECT_EQ(std::memcmp(v.at(v.tris()), d.tris.data(), 64), 0);

  // The line dictionary: words 8-11 rebuilt, word 17 and the unstored
  // words 2 and 3 zero, words 4-9 as stored.
  ASSERT_EQ(v.line_count(), 3);
  ASSERT_EQ(v.label_count(), 2u);
  EXPECT_EQ(v.line_word(2), 0u);
  EXPECT_EQ(v.line_word(3), 0u);
  for (int i = 4; i < 10; ++i) EXPECT_EQ(v.line_word(i), static_cast<uint32_t>(96 + i));
  for (int i = 0; i < 3; ++i) {
    // For each line the restore fills both coordinate pairs from the stored px/py, the midpoint by
    // integer division and the length as the truncated distance. The work word is zeroed.
    const AL_LINE& got = v.at<AL_LINE>(v.lines())[i];
    const AL_LINE& s = d.lines[static_cast<size_t>(i)];
    EXPECT_EQ(got.x1, s.px1);
    EXPECT_EQ(got.y1, s.py1);
    EXPECT_EQ(got.x2, s.px2);
    EXPECT_EQ(got.y2, s.py2);
    EXPECT_EQ(got.px1, s.px1);
    EXPECT_EQ(got.py1, s.py1);
    EXPECT_EQ(got.px2, s.px2);
    EXPECT_EQ(got.py2, s.py2);
    EXPECT_EQ(got.mx, (s.px1 + s.px2) / 2);
    EXPECT_EQ(got.my, (s.py1 + s.py2) / 2);
    EXPECT_EQ(got.kind, s.kind);
    EXPECT_EQ(got.length, static_cast<int16_t>(std::hypot(s.px2 - s.px1, s.py2 - s.py1)));
    EXPECT_EQ(got.label, s.label);
    EXPECT_EQ(got.above, s.above);
    EXPECT_EQ(got.below, s.below);
    EXPECT_EQ(got.left, s.left);
    EXPECT_EQ(got.right, s.right);
    EXPECT_EQ(got.work, 0);
  }
  EXPECT_EQ(v.at<AL_LINE>(v.lines())[2].length, 28);  // (1, 12)-(29, 15): sqrt(793) = 28.2
  // The two labels, 40 bytes together, are copied unchanged.
  EXPECT_EQ(std::memcmp(v.at(v.labels()), d.labels.data(), 40), 0);

  // Frame lines and their decoded runs.
  ASSERT_EQ(v.frame_count(), 3u);
  ASSERT_EQ(v.count_a(), 7u);
  ASSERT_EQ(v.count_b(), 3u);
  for (int i = 0; i < 3; ++i) {
    const FRAME_LINE& got = v.at<FRAME_LINE>(v.frame_lines())[i];
    const FRAME_LINE& s = d.frame_lines[static_cast<size_t>(i)];
    EXPECT_EQ(std::tie(got.x1, got.y1, got.x2, got.y2, got.width, got.direction, got.run_count, got.first_run),
              std::tie(s.x1, s.y1, s.x2, s.y2, s.width, s.direction, s.run_count, s.first_run));
    // The restore clears each frame line's box and mark.
    EXPECT_EQ(got.box[0] | got.box[1] | got.box[2] | got.box[3], 0);
    EXPECT_EQ(got.mark, 0u);
  }
  // The decoded runs must equal the fixture's lists byte for byte.
  EXPECT_EQ(std::memcmp(v.at(v.runs_a()), d.runs_a.data(), 7 * sizeof(LINE_RUN)), 0);
  EXPECT_EQ(std::memcmp(v.at(v.runs_b()), d.runs_b.data(), 3 * sizeof(LINE_RUN)), 0);

  // Reference marks: 16-bit values sign-extended, R6 and R7 as they were.
  ASSERT_EQ(v.mark_count(), 3u);
  for (int a = 0; a < 3; ++a)
    for (int w = 0; w < 8; ++w)
      EXPECT_EQ(v.mark_slot(a, w), static_cast<int16_t>(d.c.refmarks.slots[a][w])) << a << "," << w;
  EXPECT_EQ(v.mark_slot(1, 0), 0x2345);
  EXPECT_EQ(v.mark_slot(0, 1), -1);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(v.mark_word(i), static_cast<uint32_t>(d.c.refmarks.marks[i])) << i;
  // Mark words 8-15 are not filled from the record and read zero.
  for (int i = 8; i < 16; ++i) EXPECT_EQ(v.mark_word(i), 0u);
  // Areas past the three stored ones read zero.
  for (int a = 3; a < 8; ++a) EXPECT_EQ(v.mark_slot(a, 0), 0);

  // Classes: print, solid and nearly solid cells that the erased lines
  // left without ink become blank; the line-free image is form AND NOT
  // erased.
  const Bitmap form = bitmap_of(d.form);
  const Bitmap erased = bitmap_of(d.erased);
  // The line-free image is rebuilt here pixel by pixel as form AND NOT erased, to decide which
  // cells lost all their ink.
  Bitmap lineless(64, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) lineless.set(x, y, form.get(x, y) && !erased.get(x, y));
  // Classes are one byte per 8 x 8-pixel cell, so the 64 x 48 form gives 8 x 6 = 48 cells in rows.
  const uint8_t* classes = v.at(v.classes());
  int emptied = 0;
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 8; ++c) {
      uint8_t want = d.classes[static_cast<size_t>(r) * 8 + c].cls;
      bool ink = false;
      for (int y = 8 * r; y < 8 * r + 8; ++y)
        for (int x = 8 * c; x < 8 * c + 8; ++x) ink = ink || lineless.get(x, y);
      // Only classes 0, 3 and 4 are turned blank, and only when none of the cell's 64 pixels is
      // inked in the line-free image.
      if ((want == 0 || want == 3 || want == 4) && !ink) {
        want = CELL_BLANK;
        ++emptied;
      }
      EXPECT_EQ(classes[r * 8 + c], want) << c << "," << r;
    }
  // Requires at least one cell to be emptied, so the rule is exercised and not passed vacuously.
  EXPECT_GT(emptied, 0);
  EXPECT_EQ(classes[3 * 8 + 0], CELL_BLANK) << "the erased rule line's cell";
  EXPECT_EQ(classes[3 * 8 + 5], CELL_PRINT) << "print below the rule line stays";

  // The coarse map: entries, flags, scale and both images.
  EXPECT_EQ(v.coarse_cols(), 4);
  EXPECT_EQ(v.coarse_rows(), 3);
  // The 8 x 6 cell map halves to a 4 x 3 coarse map, matching a scale of 2.
  EXPECT_EQ(v.coarse_scale(), 2);
  EXPECT_EQ(plat::get_le32(v.at(v.coarse_map()) + trwdict::kCoarseClasses), 0u);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(v.coarse_flags(static_cast<uint32_t>(y * 4 + x)), naive_coarse_flags(d, x, y, false)) << x << "," << y;
  const TRW_DICT_IMAGE c1 = v.coarse_form(), c2 = v.coarse_lineless();
  // The coarse images are the 64 x 48 form halved to 32 x 24, with 4 bytes per row and 200 / 2 =
  // 100 dpi.
  EXPECT_EQ(std::tie(c1.width, c1.height, c1.bytes, c1.xdpi), std::make_tuple(32, 24, 4, 100u));
  EXPECT_EQ(bitmap_of(v, c1), naive_reduce2(form, 32, 24, 8, 4));
  Bitmap want2 = naive_reduce2(lineless, 32, 24, 8, 4);
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 8; ++c)
      if (d.cells[static_cast<size_t>(r) * 8 + c].flags & FTR_OUTSIDE) want2.fill_rect(4 * c, 4 * r, 4 * c + 3, 4 * r + 3, false);
  // describe_difference returns an empty string for equal bitmaps and a readable difference
  // otherwise.
  EXPECT_EQ(testkit::describe_difference(want2, bitmap_of(v, c2)), "");

  // Field regions: the groups of inside cells, less the lone cell inside
  // the L's box.
  std::set<std::tuple<int, int, int, int>> rects;
  for (uint32_t i = 0; i < v.rect_count(); ++i) {
    const TRW_RECT b = v.rect(i);
    rects.insert({b.x1, b.y1, b.x2, b.y2});
  }
  // Regions come back in full-resolution pixels. For example, {0, 0, 23, 15} spans three 8-pixel
  // cells across and two down.
  EXPECT_EQ(rects, (std::set<std::tuple<int, int, int, int>>{{0, 0, 23, 15}, {32, 0, 63, 39}, {0, 40, 7, 47}}));
}

// The window rule of the reduction on rows drawn for it, against the naive
// reading: every even offset, windows that overlap, words side by side.
TEST(DictRestore, ReductionWindowRule) {
  // Four 64-pixel rows give two output rows. Each row holds windows at many even offsets,
  // overlapping windows and windows in both 32-pixel words.
  const Bitmap src = Bitmap::from_text({
      "##..#...##..#.##..#..##..#######..##..#.##..#...##..#...##..#..#",
      "........#...##..#......##..#..##..#..........##..#.....#...##...",
      "##..##..#.##..#..##..#...##..#..##..##..#....##..#.......##..#..",
      "................................................................",
  });
  const pmtest::OwnedImage s = pmtest::OwnedImage::from(src);
  // With 4 output bytes the output covers exactly half the source row. With 8 it is wider than the
  // source supplies, so pixels past 32 must stay clear.
  for (int out_bytes : {4, 8}) {
    std::vector<uint8_t> bits(static_cast<size_t>(out_bytes) * 2, 0);
    TRW_IMAGE dst{bits.data(), out_bytes * 8, 2, out_bytes, 0, 0};
    trw::dict_reduce2(&s.rec, &dst);
    EXPECT_EQ(pmtest::to_bitmap(dst), naive_reduce2(src, out_bytes * 8, 2, 8, out_bytes)) << out_bytes;
  }
  Bitmap random = Bitmap::random(200, 40, 0.45, 3);
  const pmtest::OwnedImage r = pmtest::OwnedImage::from(random);
  std::vector<uint8_t> bits(16 * 20, 0);
  // A 200-pixel source against a 128-pixel output: the covered width comes from the lesser of half
  // the source stride and 16 bytes.
  TRW_IMAGE dst{bits.data(), 128, 20, 16, 0, 0};
  trw::dict_reduce2(&r.rec, &dst);
  EXPECT_EQ(pmtest::to_bitmap(dst), naive_reduce2(random, 128, 20, r.rec.bytes, 16));
}

TEST(DictRestore, FieldsSwitchMakesTheWholeMapOneRegion) {
  DictContent d;
  pmtest::small_content(d);
  // The sandbox holds the registry values this test sets.
  testkit::Sandbox sb;
  const std::string key = testkit::family("TrwMatch");
  // Restores afresh on each check, since the switch is read at restore time.
  auto check_whole_map = [&](const char* how) {
    SCOPED_TRACE(how);
    Restored r(small_blob());
    ASSERT_EQ(r.status, 0u);
    const TrwDictView v = r.view();
    for (uint32_t i = 0; i < 12; ++i) {
      // With the switch on, no coarse entry carries the outside bit, the line-free coarse image is
      // not cleared anywhere, and a single region spans the whole 64 x 48 image.
      EXPECT_EQ(v.coarse_flags(i) & FTR_OUTSIDE, 0);
      EXPECT_EQ(v.coarse_flags(i), naive_coarse_flags(d, static_cast<int>(i % 4), static_cast<int>(i / 4), true));
    }
    const Bitmap form = bitmap_of(d.form), erased = bitmap_of(d.erased);
    Bitmap lineless(64, 48);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) lineless.set(x, y, form.get(x, y) && !erased.get(x, y));
    EXPECT_EQ(bitmap_of(v, v.coarse_lineless()), naive_reduce2(lineless, 32, 24, 8, 4));
    ASSERT_EQ(v.rect_count(), 1u);
    const TRW_RECT b = v.rect(0);
    EXPECT_EQ(std::tie(b.x1, b.y1, b.x2, b.y2), std::make_tuple(0, 0, 63, 47));
  };
  TRW_setallers(1);
  check_whole_map("TRW_setallers");
  // The call switch is turned off before the registry value is set, so the second check depends on
  // the registry value alone.
  TRW_setallers(0);
  sb.set_dword(HKEY_LOCAL_MACHINE, key, "fld_allers", 1);
  check_whole_map("fld_allers");
  // Read at every call: switched off again, the regions come back.
  sb.set_dword(HKEY_LOCAL_MACHINE, key, "fld_allers", 0);
  Restored r(small_blob());
  // Without the switch the three field regions come back.
  EXPECT_EQ(r.view().rect_count(), 3u);
}

TEST(DictRestore, OptionalSectionsAbsent) {
  DictContent d;
  pmtest::small_content(d);
  std::vector<uint8_t> blob = small_blob();
  // Zeroing the offset and length of entries 9-13 marks those sections absent.
  for (int i = 9; i <= 13; ++i) {
    plat::put_le32(&blob[16 + 8 * i], 0);
    plat::put_le32(&blob[20 + 8 * i], 0);
  }
  // The restore still succeeds without these sections.
  Restored r(blob);
  ASSERT_EQ(r.status, 0u);
  const TrwDictView v = r.view();
  EXPECT_EQ(std::make_tuple(v.frame_count(), v.frame_lines(), v.runs_a(), v.count_a(), v.runs_b(), v.count_b()),
            std::make_tuple(0u, 0u, 0u, 0u, 0u, 0u));
  EXPECT_EQ(std::make_tuple(v.line_count(), v.lines(), v.label_count(), v.labels()), std::make_tuple(0, 0u, 0u, 0u));
  EXPECT_EQ(std::make_tuple(v.kind1(), v.kind2(), v.mark_count()), std::make_tuple(0, 0, 0u));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(v.line_word(i), 0u);
  const TRW_DICT_IMAGE er = v.erased_image();
  // With no erased image, every member of its record is zero.
  EXPECT_EQ(er.bits | er.width | er.height | er.bytes | er.xdpi | er.ydpi, 0u);
  // Without erased lines no class changes and the line-free image is the form.
  for (int i = 0; i < 48; ++i) EXPECT_EQ(v.at(v.classes())[i], d.classes[static_cast<size_t>(i)].cls);
  // The writer leaves out the sections a record does not have.
  d.frame_lines.clear();
  d.erased = pmtest::OwnedImage{};
  d.c.refmarks.count = 0;
  d.link();
  const std::vector<uint8_t> bare = write_blob(d);
  // Entries 9, 10 and 13 get zero length when their content is absent.
  for (int i : {9, 10, 13}) EXPECT_EQ(plat::get_le32(&bare[20 + 8 * i]), 0u) << i;
  EXPECT_TRUE(testkit::matches_golden("golden/dict_bare.bin", bare));
}

TEST(DictRestore, AnyAddress) {
  const std::vector<uint8_t>& blob = small_blob();
  Restored a(blob), b(blob);
  ASSERT_EQ(a.status, 0u);
  ASSERT_EQ(b.status, 0u);
  const uint32_t size = a.view().total_size();
  ASSERT_EQ(b.view().total_size(), size);
  // Two restores of the same blob must give identical bytes.
  EXPECT_EQ(std::memcmp(a.d, b.d, size), 0) << "two restores give the same bytes";

  // A copy elsewhere needs no patching and reads the same.
  auto* copy = static_cast<TRW_DICT*>(vm_alloc(size));
  std::memcpy(copy, a.d, size);
  // Both patch calls return 0 on the copy and leave its bytes equal to the original, as checked
  // below.
  EXPECT_EQ(trw_dic_addrpatch(copy), 0u);
  EXPECT_EQ(TRW_addrpatch(copy), 0u);
  EXPECT_EQ(std::memcmp(copy, a.d, size), 0);
  const TrwDictView va = a.view(), vc(copy);
  EXPECT_EQ(std::memcmp(vc.fields(), va.fields(), 5 * sizeof(TRW_FLDRECT)), 0);
  // The field lists hold the same bytes at distinct addresses, so the view reads through its own
  // block.
  EXPECT_NE(static_cast<const void*>(vc.fields()), static_cast<const void*>(va.fields()));
  EXPECT_EQ(bitmap_of(vc, vc.pattern(2)), bitmap_of(va, va.pattern(2)));
  EXPECT_EQ(bitmap_of(vc, vc.coarse_lineless()), bitmap_of(va, va.coarse_lineless()));
  vm_free(copy);

  // A file that a child process maps read-only: patching changes nothing,
  // so it never writes, and the child reads the same field list, anchors,
  // patterns and coarse images at its own address.
  testkit::Sandbox sb;
  const std::string path = sb.make_dir("shared") + "/dict.blk";
  ASSERT_EQ(plat::write_file_atomic(path, a.d, size), 0u);
  // The child reports only through its exit status, since its test expectations would not reach
  // the parent. _exit skips the parent's exit handlers in the child.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    plat::MappedFile m;
    // The exit codes tell the failures apart: 2 for the mapping or its size, 3 for a patch call, 4
    // for differing data.
    if (m.open(path) != 0 || m.size() != size) _exit(2);
    // const_cast lets the non-const patch calls take the read-only mapping.
    auto* mapped = reinterpret_cast<TRW_DICT*>(const_cast<uint8_t*>(m.data()));
    if (trw_dic_addrpatch(mapped) != 0 || TRW_addrpatch(mapped) != 0) _exit(3);
    const TrwDictView vm(mapped);
    bool same = std::memcmp(m.data(), a.d, size) == 0 && vm.field_count() == 5 &&
                std::memcmp(vm.fields(), va.fields(), 5 * sizeof(TRW_FLDRECT)) == 0 && vm.anchor_count() == 3 &&
                std::memcmp(vm.at(vm.anchors()), va.at(va.anchors()), 60) == 0;
    for (uint32_t i = 0; i < 3; ++i) same = same && bitmap_of(vm, vm.pattern(i)) == bitmap_of(va, va.pattern(i));
    same = same && bitmap_of(vm, vm.coarse_form()) == bitmap_of(va, va.coarse_form()) &&
           bitmap_of(vm, vm.coarse_lineless()) == bitmap_of(va, va.coarse_lineless());
    _exit(same ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  // The child must exit normally with status 0.
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Damaged blobs: every one gives 0xE2852440, a null block and no leak.
TEST(DictRestore, DamagedBlobsAreBroken) {
  const std::vector<uint8_t>& good = small_blob();
  // Finds section i's start through its directory entry at 16 + 8 * i.
  auto section = [&](std::vector<uint8_t>& b, int i) { return &b[plat::get_le32(&b[16 + 8 * i])]; };
  // Adds to a little-endian word with unsigned wrap, so adding static_cast<uint32_t>(-32)
  // subtracts 32.
  auto add32 = [](uint8_t* p, uint32_t v) { plat::put_le32(p, plat::get_le32(p) + v); };
  std::vector<std::pair<std::string, std::function<void(std::vector<uint8_t>&)>>> cases = {
      {"bad magic", [](std::vector<uint8_t>& b) { b[4] = 'E'; }},
      {"total below 256", [](std::vector<uint8_t>& b) { plat::put_le32(&b[12], 200); }},
      {"entry past the total", [](std::vector<uint8_t>& b) {
         // Unused entry 20 is pointed 8 bytes before the end with length 16, so it ends 8 bytes
         // past the data.
         plat::put_le32(&b[16 + 8 * 20], static_cast<uint32_t>(b.size()) - 8);
         plat::put_le32(&b[20 + 8 * 20], 16);
       }},
      {"total shorter than a section", [&](std::vector<uint8_t>& b) { add32(&b[12], static_cast<uint32_t>(-32)); }},
      {"image data longer than its section", [&](std::vector<uint8_t>& b) { add32(section(b, 0), 64); }},
      {"image side above 8192", [&](std::vector<uint8_t>& b) { plat::put_le32(section(b, 1) + 4, 8193); }},
      {"more anchors than the section", [&](std::vector<uint8_t>& b) { add32(section(b, 3), 1); }},
      {"anchor pattern record length", [&](std::vector<uint8_t>& b) { plat::put_le32(section(b, 3) + 8, 160); }},
      {"pattern record larger than its pattern", [&](std::vector<uint8_t>& b) {
         // The pattern records follow the anchor entries, at the offset the existing note gives.
         uint8_t* rec = section(b, 3) + 16 + 64;  // after three 20-byte entries, rounded
         plat::put_le32(rec + 8, 64);             // 64 rows of 4 bytes
       }},
      {"more triangles than the section", [&](std::vector<uint8_t>& b) { add32(section(b, 4), 1); }},
      {"cell map larger than its section", [&](std::vector<uint8_t>& b) { add32(section(b, 6) + 16, 40); }},
      {"cell map wider than any image", [&](std::vector<uint8_t>& b) { plat::put_le32(section(b, 6), 1025); }},
      {"cell planes shorter than the map", [&](std::vector<uint8_t>& b) { add32(section(b, 6) + 4, 1); }},
      {"mode-225 count of 128", [&](std::vector<uint8_t>& b) { section(b, 6)[32] = 0x80; }},
      {"patch masks longer than the section", [&](std::vector<uint8_t>& b) {
         add32(section(b, 7) + 28, 4096);
         add32(section(b, 7) + 12, 4096);
       }},
      {"more fields than the section", [&](std::vector<uint8_t>& b) {
         // Raises the first word by 17 and the field count by 1, so the section claims more fields
         // than it holds.
         add32(section(b, 8), 17);
         add32(section(b, 8) + 4, 1);
       }},
      {"frame lines past the section", [&](std::vector<uint8_t>& b) { add32(section(b, 10) + 8, 1); }},
      {"more run items than the runs", [&](std::vector<uint8_t>& b) { add32(section(b, 10) + 20, 40); }},
      {"a frame line's runs past its list", [&](std::vector<uint8_t>& b) { add32(section(b, 10) + 32 + 8, 20); }},
      {"more lines than the section", [&](std::vector<uint8_t>& b) { add32(section(b, 11), 1); }},
      {"more labels than the section", [&](std::vector<uint8_t>& b) { add32(section(b, 12), 1); }},
      {"more mark areas than the section", [&](std::vector<uint8_t>& b) {
         // Raises the first word by 16 * 8 and the area count by 8, so the section claims more
         // areas than it holds.
         add32(section(b, 13), 16 * 8);
         add32(section(b, 13) + 4, 8);
       }},
      {"MH row overruns its width", [&](std::vector<uint8_t>& b) { add32(section(b, 0) + 4, static_cast<uint32_t>(-1)); }},
      {"MH row stops short", [&](std::vector<uint8_t>& b) { add32(section(b, 0) + 4, 1); }},
      {"unknown image mode", [&](std::vector<uint8_t>& b) { section(b, 2)[24] = 7; }},
  };
  // Sections 0-8 are each required, unlike 9-13: zeroing any one of them makes the blob broken.
  for (int i = 0; i <= 8; ++i)
    cases.push_back({"section " + std::to_string(i) + " absent", [i](std::vector<uint8_t>& b) {
                       plat::put_le32(&b[16 + 8 * i], 0);
                       plat::put_le32(&b[20 + 8 * i], 0);
                     }});
  for (const auto& [what, damage] : cases) {
    std::vector<uint8_t> b = good;
    damage(b);
    // out starts non-null so the test can see that the restore sets it to null on failure.
    TRW_DICT* out = reinterpret_cast<TRW_DICT*>(&b);
    // Each case works on its own copy of the good blob and must give the broken status.
    EXPECT_EQ(TRW_restrdict2(b.data(), &out), 0xE2852440u) << what;
    EXPECT_EQ(out, nullptr) << what;
  }
  // Extra bytes behind the last section are ignored.
  std::vector<uint8_t> longer = good;
  // 100 bytes of 0xEE behind the blob must still restore.
  longer.resize(good.size() + 100, 0xEE);
  Restored r(longer);
  EXPECT_EQ(r.status, 0u);
}

TEST(DictBlob, WriterRefusesWhatItCannotStore) {
  struct Case {
    const char* what;
    void (*damage)(DictContent&);
  };
  const Case cases[] = {
      {"anchor patterns of different sizes", [](DictContent& d) { d.pattern_images[1].rec.width = 31; }},
      {"more than 8 mark areas", [](DictContent& d) { d.c.refmarks.count = 9; }},
      {"masks that want more patches", [](DictContent& d) { d.masks[4] = 15; }},
      {"a far run item with a negative start", [](DictContent& d) { d.runs_b[2].start = -200; }},
  };
  // Each case starts from fresh content, applies one change and links the content again. The
  // writer must then refuse with 0xE0002402 and hand back no blob.
  for (const Case& c : cases) {
    DictContent d;
    pmtest::small_content(d);
    c.damage(d);
    d.link();
    uint32_t st = 0;
    EXPECT_TRUE(write_blob(d, &st).empty()) << c.what;
    EXPECT_EQ(st, 0xE0002402u) << c.what;
  }
}

TEST(DictBlob, A4FormRoundTrips) {
  DictContent d;
  // A full-page record takes the same path from writing to restore; its counts and lists must
  // survive unchanged.
  pmtest::a4_content(d, 400);
  uint32_t st = 0;
  const std::vector<uint8_t> blob = write_blob(d, &st);
  ASSERT_EQ(st, 0u);
  Restored r(blob);
  ASSERT_EQ(r.status, 0u);
  const TrwDictView v = r.view();
  EXPECT_EQ(v.form_image().width, d.form.rec.width);
  EXPECT_EQ(v.field_count(), d.fields.size());
  EXPECT_EQ(v.count_a(), d.runs_a.size());
  EXPECT_EQ(std::memcmp(v.at(v.runs_b()), d.runs_b.data(), d.runs_b.size() * sizeof(LINE_RUN)), 0);
  // A full page yields at least one field region.
  EXPECT_GE(v.rect_count(), 1u);
  EXPECT_EQ(bitmap_of(v, v.quarter_image()), bitmap_of(d.quarter));
}

}  // namespace
