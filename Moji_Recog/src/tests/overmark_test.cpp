// The overmark pass: overmark groups read through MARKSENSE's overmark
// entry, bound by name from the library folder, or written without a usable
// result when it is absent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Moji_Recog/src/field/fldrcg.h"
#include "Moji_Recog/src/fieldrcg.h"
#include "Moji_Recog/src/glyphcore.h"
#include "outside/MARKSENSE/marksense.h"
#include "testkit/bitdraw.h"
#include "testkit/testenv.h"

namespace {

using testkit::Env;

using glyphcore::kCcbDecided;
using glyphcore::kCcbRejected;

// Three one-character fields of one overmark group, boxes printed in a
// drop-out colour (not in the image), the second box marked.
struct OvermarkPage {
  // The three boxes lie at x 40, 100 and 160, each 48 wide and spanning y 40 to 88, so the
  // 300-by-200 page holds them with room to spare.
  testkit::Bitmap page{300, 200};
  // `bytes` is the byte-order packing read through `view` by the mark library, and `words` the
  // word-order packing read through `desc`. Both keep the bits that those two point into, so they
  // live as long as the page.
  testkit::PackedImage bytes, words;
  TRW_IMAGE view{};
  IMGDESC desc{};
  FLDFMT fields[3]{};
  TRW_OVMKBLK blocks[3]{};
  // The code a field's CCB takes when its box counts as marked; field i points at codes[i] through
  // ccb_values.
  uint16_t codes[3] = {0xA4A2, 0xA4A4, 0xA4A6};
  std::vector<FLDFMT*> list;
  // Three CCBs for the fields plus four spare slots; read() hands the array to field_rcg_cntl and
  // the tests look only at the first three.
  std::unique_ptr<CCB[]> ccbs = std::make_unique<CCB[]>(3 + 4);
  // 256 words of 8 bytes; read() passes the size in bytes, 256 × 8 = 2048.
  std::vector<uint64_t> result = std::vector<uint64_t>(256, 0);

  // `ink` per box: 0 none, 1 marked, 2 a faint stroke (between the shares).
  explicit OvermarkPage(std::vector<int> ink) {
    for (int i = 0; i < 3; ++i) {
      // Box i starts at x = 40 + 60i. A mark fills from (x+8, 48) to (x+40, 80), and a faint
      // stroke spans the same width but only y 62 to 67.
      const int x = 40 + 60 * i;
      if (ink[static_cast<size_t>(i)] == 1) page.fill_rect(x + 8, 48, x + 40, 80);
      if (ink[static_cast<size_t>(i)] == 2) page.fill_rect(x + 8, 62, x + 40, 67);
    }
    bytes = page.to_byte_order();
    words = page.to_word_order();
    // The view and desc both give 240 dpi on each axis.
    view = TRW_IMAGE{bytes.bits.data(), bytes.width, bytes.height, static_cast<int32_t>(bytes.stride), 240, 240};
    desc.x_resolution = desc.y_resolution = 240;
    desc.page_width = static_cast<uint16_t>(words.width);
    desc.page_height = static_cast<uint16_t>(words.height);
    desc.page_row_bytes = static_cast<uint16_t>(words.stride);
    desc.page_bits = words.bits.data();
    for (int i = 0; i < 3; ++i) {
      FLDFMT& f = fields[i];
      f.field_no = static_cast<uint16_t>(i + 1);
      f.kind = 0x90;
      f.positions = f.outputs = 1;
      f.category = 0x8000;
      f.char_flags = 0x0002;
      // All three fields carry group number 3, and group_pos numbers them 1 to 3 within it.
      f.overmark_group = 3;
      f.group_pos = static_cast<uint16_t>(i + 1);
      f.out_code = 'J';
      const uint16_t x0 = static_cast<uint16_t>(40 + 60 * i), x1 = static_cast<uint16_t>(x0 + 48);
      // Corners go (x0,40), (x0,88), (x1,40), (x1,88); for field 0 that is x0 40 and x1 88.
      f.corners[0] = {x0, 40};
      f.corners[1] = {x0, 88};
      f.corners[2] = {x1, 40};
      f.corners[3] = {x1, 88};
      f.ccb_values = &codes[i];
      blocks[i].work_image = &view;
      blocks[i].thres = 5;
      f.overmark_block = &blocks[i];
      f.image = &desc;
      // Besides the list, the fields are chained through next; field 2's next stays null from the
      // value-initialised array.
      if (i > 0) fields[i - 1].next = &f;
      list.push_back(&f);
    }
    // The trailing null makes list.data() a null-terminated array of the three field pointers.
    list.push_back(nullptr);
  }
  uint32_t read() {
    DIC_LIST dic{};
    // The dictionary list is empty and the last argument null; each test expects a return of 0.
    return field_rcg_cntl(list.data(), &dic, ccbs.get(), result.data(), static_cast<uint32_t>(result.size() * 8),
                          nullptr);
  }
};

TEST(OvermarkPass, MarksenseGivesTheMarkedFieldItsCodeAndTheOthersNoCharacter) {
  Env dir("QUORREL_LIB_DIR", MARKSENSE_DIR);
  // Only the middle box is inked.
  OvermarkPage p({0, 1, 0});
  EXPECT_EQ(p.read(), 0u);
  for (int i = 0; i < 3; ++i) {
    const CCB& c = p.ccbs[static_cast<size_t>(i)];
    // With the library found, every field's options carry both bits of 0xC000; without it the next
    // test sees only 0x4000.
    EXPECT_EQ(p.fields[i].options & 0xC000, 0xC000) << i;
    EXPECT_EQ(c.state & (kCcbDecided | kCcbRejected), kCcbDecided) << i;
    if (i == 1) {
      EXPECT_EQ(c.decided_count, 1);
      EXPECT_EQ(c.decided[0].code, 0xA4A4);
      EXPECT_EQ(c.image_state & glyphcore::kPosBlank, 0);
    } else {
      EXPECT_EQ(c.decided_count, 0) << i;
      EXPECT_NE(c.image_state & glyphcore::kPosBlank, 0) << i;
    }
    // Both boxes are the field's box.
    EXPECT_EQ(c.cell[0], p.fields[i].corners[0].x) << i;
    // Every field expects ink[2] of 49, marked or not, so this value follows the box and not the
    // drawn ink.
    EXPECT_EQ(c.ink[2], 49) << i;
  }
}

TEST(OvermarkPass, WithoutMarksenseEveryOvermarkCharacterIsRejectedWithoutCandidate) {
  // An empty folder under the test temp directory, so the mark library cannot be found there by
  // name.
  const std::string empty = ::testing::TempDir() + "no_marksense";
  std::filesystem::create_directories(empty);
  Env dir("QUORREL_LIB_DIR", empty);
  EXPECT_FALSE(glyphcore::marksense_present());
  OvermarkPage p({0, 1, 0});
  EXPECT_EQ(p.read(), 0u);
  for (int i = 0; i < 3; ++i) {
    const CCB& c = p.ccbs[static_cast<size_t>(i)];
    EXPECT_EQ(p.fields[i].options & 0xC000, 0x4000) << i;
    // Each character ends decided and rejected at once, with no candidate, marked box included.
    EXPECT_EQ(c.state & (kCcbDecided | kCcbRejected), kCcbDecided | kCcbRejected) << i;
    EXPECT_EQ(c.decided_count, 0) << i;
  }
}

TEST(OvermarkPass, ResultsLandInTheCcbsAsTheirValuesSay) {
  // Results 0 (no character), 0x80000000 (rejected, no candidate) and a
  // code (one candidate), as the stand-in gives them for what is drawn.
  Env dir("QUORREL_LIB_DIR", MARKSENSE_DIR);
  // None: blank, no candidate; Doubt: rejected, no candidate; Code: one candidate, the field's
  // printed code.
  enum Want { None, Doubt, Code };
  const struct {
    std::vector<int> ink;
    uint16_t markcnt;
    Want want[3];
  } cases[] = {{{0, 0, 0}, 0, {None, None, None}},
               {{1, 0, 2}, 0, {Code, None, Doubt}},
               {{1, 0, 1}, 2, {Code, None, Code}},
               {{1, 0, 1}, 1, {Doubt, None, Doubt}}};
  for (const auto& k : cases) {
    OvermarkPage p(k.ink);
    // markcnt is set on the first block only. In these cases a count of 2 lets two marked boxes
    // keep their codes, while a count of 1 rejects both.
    p.blocks[0].markcnt = k.markcnt;
    EXPECT_EQ(p.read(), 0u);
    for (int i = 0; i < 3; ++i) {
      const CCB& c = p.ccbs[static_cast<size_t>(i)];
      const std::string what = std::to_string(k.ink[0]) + std::to_string(k.ink[1]) + std::to_string(k.ink[2]) +
                               " count " + std::to_string(k.markcnt) + " box " + std::to_string(i);
      // Every box ends decided whatever its result; only the rejected bit, the blank bit and the
      // candidate count differ.
      EXPECT_NE(c.state & kCcbDecided, 0) << what;
      EXPECT_EQ((c.state & kCcbRejected) != 0, k.want[i] == Doubt) << what;
      EXPECT_EQ((c.image_state & glyphcore::kPosBlank) != 0, k.want[i] == None) << what;
      EXPECT_EQ(c.decided_count, k.want[i] == Code ? 1 : 0) << what;
      if (k.want[i] == Code) {
        EXPECT_EQ(c.decided[0].code, p.codes[i]) << what;
      }
    }
  }
}

}  // namespace
