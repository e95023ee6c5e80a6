// The entry road: the context check, the kind, the dictionaries by kind,
// the prefecture-mask override, the postal-code service's binding, and
// the usable-character tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/module.h"
#include "recog/CLASSREAD/addr/state.h"
#include "recog/CLASSREAD/core/core.h"
#include "recog/CLASSREAD/tests/classread_fixture.h"
#include "testkit/sandbox.h"
#include "testkit/testenv.h"

namespace {

using crtest::Block;
using crtest::Context;
using crtest::hex;
using crtest::image;

// The built-in blocks, as the library starts with them.
struct DefaultBlocks {
  // Thirteen little-endian 16-bit words: 8, 8, 5, 5, 0, 1, then zeros. Bytes 16-25 (words 8-12)
  // hold the override flag and the two masks that the RegPara test rewrites.
  uint8_t regpara[26] = {8, 0, 8, 0, 5, 0, 5, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The texts are filled with 'a', 'b' and 'c' and have no NUL, so a test can tell whether the
  // entry wrote to their ends.
  char dic0[2048], dic1[2048], dic2[4096];
  DefaultBlocks() {
    std::memset(dic0, 'a', sizeof dic0);
    std::memset(dic1, 'b', sizeof dic1);
    std::memset(dic2, 'c', sizeof dic2);
  }
  classread::Blocks blocks() {
    return {regpara, dic0, sizeof dic0, dic1, sizeof dic1, dic2, sizeof dic2};
  }
};

// Name (0xDC03), address (0xDC02) and postal-code (0xDC82) images, each 64 bytes stating 64.
Context full_context() {
  return Context({image(0xDC03, 64, 64), image(0xDC02, 64, 64), image(0xDC82, 64, 64)});
}

TEST(Entry, CasesOfTheRoad) {
  // Each damage removes one piece the entry checks. Whatever is missing, the trace is the same
  // 0xA1018210, while a missing name or address dictionary gives 0xA1018211 or 0xA1018212 instead.
  enum Damage { kNone, kNoParamArea, kClosed, kNoEbcdicIndex, kNoJisIndex, kNoContextParams, kNoContext };
  struct Case {
    const char* name;
    uint32_t kinds;
    Damage damage;
    std::vector<uint16_t> dictionaries;
    std::vector<uint32_t> trace;
  } cases[] = {
      {"both kinds", 0x100 | 0x400, kNone, {0xDC03, 0xDC02}, {0xA1018201}},
      {"neither kind", 0x1000, kNone, {0xDC03, 0xDC02}, {0xA1018201}},
      {"closed context", 0x200, kClosed, {0xDC03, 0xDC02}, {0xA1018210}},
      {"no parameter area in the block", 0x200, kNoParamArea, {0xDC03}, {0xA1018210}},
      {"no EBCDIC index", 0x200, kNoEbcdicIndex, {0xDC03}, {0xA1018210}},
      {"no internal-code index", 0x200, kNoJisIndex, {0xDC03}, {0xA1018210}},
      {"no parameter area in the context", 0x200, kNoContextParams, {0xDC03}, {0xA1018210}},
      {"no context", 0x200, kNoContext, {0xDC03}, {0xA1018210}},
      {"closed context and both kinds", 0x300 | 0x800, kClosed, {}, {0xA1018210}},
      {"no name dictionary", 0x100, kNone, {0xDC02, 0xDC82}, {0xA1018211}},
      {"no address dictionary", 0x400, kNone, {0xDC03, 0xDC82}, {0xA1018212}},
      // The name road finds no kanji boxes.
      {"name field read", 0x200, kNone, {0xDC02, 0xDC03}, {0xA3002018, 0xA1018200}},
      // The address road finds its main list empty.
      {"address field read", 0x200000, kNone, {0xDC03, 0xDC02}, {0x62012804, 0xA1018200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<uint8_t>> images;
    for (uint16_t kind : c.dictionaries) images.push_back(image(kind, 16, 16));
    Context ctx(images);
    // The block is built before the damage is applied, so kNoContextParams nulls only the
    // context's k3 and kNoParamArea only the block's.
    Block b(ctx.dic.get(), c.kinds);
    switch (c.damage) {
      case kNone: break;
      case kNoParamArea: b.block.k3 = nullptr; break;
      case kClosed: ctx.dic->flags = 0; break;
      case kNoEbcdicIndex: ctx.dic->a4_index = nullptr; break;
      case kNoJisIndex: ctx.dic->k2_index = nullptr; break;
      case kNoContextParams: ctx.dic->k3 = nullptr; break;
      case kNoContext: b.block.dic = nullptr; break;
    }
    DefaultBlocks blocks;
    // The entry returns 1 even for a damaged context; only a null block gives -1.
    EXPECT_EQ(1, classread::dynamic_entry(&b.block, blocks.blocks()));
    EXPECT_EQ(c.trace, b.codes()) << hex(b.codes().empty() ? 0 : b.codes().back());
    // The whole work area was cleared: no byte keeps its fill, and past the
    // address road's state (which it lays out there) every byte is 0.
    EXPECT_TRUE(std::none_of(b.work.begin(), b.work.end(), [](uint8_t v) { return v == 0xCD; }));
    // Only the 0x200000 case keeps state at the front of work; for every other case the zero check
    // starts at byte 0.
    const size_t state = c.kinds == 0x200000 ? sizeof(classread::addr::AddressState) : 0;
    EXPECT_TRUE(std::all_of(b.work.begin() + static_cast<std::ptrdiff_t>(state), b.work.end(),
                            [](uint8_t v) { return v == 0; }));
  }
}

TEST(Entry, EachCallStartsFromClearedAreasAndEndsTheTexts) {
  Context ctx = full_context();
  Block b(ctx.dic.get(), 0x400);
  DefaultBlocks blocks;
  EXPECT_EQ(1, classread::dynamic_entry(&b.block, blocks.blocks()));
  // The address road's code for its empty main list, then the entry's.
  EXPECT_EQ((std::vector<uint32_t>{0x62012804, 0xA1018200}), b.codes());
  // Two codes fill the first 16 bytes of the trace; every later byte must be 0, so the trace was
  // cleared before the road wrote to it.
  EXPECT_TRUE(std::all_of(b.trace.begin() + 16, b.trace.end(), [](uint8_t v) { return v == 0; }));
  // After an address call each text block ends in two NULs while the byte before keeps its
  // non-zero fill, so only the last two bytes were written.
  for (auto [text, size] : {std::pair{blocks.dic0, sizeof blocks.dic0}, std::pair{blocks.dic1, sizeof blocks.dic1},
                            std::pair{blocks.dic2, sizeof blocks.dic2}}) {
    EXPECT_EQ('\0', text[size - 1]);
    EXPECT_EQ('\0', text[size - 2]);
    EXPECT_NE('\0', text[size - 3]);
  }
  // A name call leaves the texts alone.
  DefaultBlocks untouched;
  Block n(ctx.dic.get(), 0x100);
  classread::dynamic_entry(&n.block, untouched.blocks());
  EXPECT_EQ('a', untouched.dic0[sizeof untouched.dic0 - 1]);
  // A null block is refused with -1.
  EXPECT_EQ(-1, classread::dynamic_entry(nullptr, untouched.blocks()));
}

// The masks are replaced only for an address call (0x400) with flag 1, even when the address
// dictionary is missing; flag 0 or a name call keeps the preset 0x11111111 and 0x22222222.
TEST(Entry, RegParaReplacesThePrefectureMasksOfAnAddressCall) {
  struct Case {
    const char* name;
    int16_t override_flag;
    uint32_t kinds;
    bool address_dictionary;
    uint32_t mask_a, mask_b;
  } cases[] = {
      {"override", 1, 0x400, true, 0x7FFFFFFF, 0xFFFF0000},
      {"override without the address dictionary", 1, 0x400, false, 0x7FFFFFFF, 0xFFFF0000},
      {"no override", 0, 0x400, true, 0x11111111, 0x22222222},
      {"name call", 1, 0x100, true, 0x11111111, 0x22222222},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    using Images = std::vector<std::vector<uint8_t>>;
    Context ctx(c.address_dictionary ? Images{image(0xDC02, 8, 8), image(0xDC03, 8, 8)} : Images{image(0xDC03, 8, 8)});
    Block b(ctx.dic.get(), c.kinds);
    b.block.restrict_word1 = 0x11111111;
    b.block.restrict_word2 = 0x22222222;
    DefaultBlocks blocks;
    // Each mask is its high word then its low word: words 0x7FFF, 0xFFFF give 0x7FFFFFFF, and
    // 0xFFFF, 0x0000 give 0xFFFF0000.
    const uint16_t words[5] = {static_cast<uint16_t>(c.override_flag), 0x7FFF, 0xFFFF, 0xFFFF, 0x0000};
    for (int i = 0; i < 5; ++i) {
      blocks.regpara[16 + 2 * i] = static_cast<uint8_t>(words[i]);
      blocks.regpara[17 + 2 * i] = static_cast<uint8_t>(words[i] >> 8);
    }
    EXPECT_EQ(1, classread::dynamic_entry(&b.block, blocks.blocks()));
    EXPECT_EQ(hex(c.mask_a), hex(b.block.restrict_word1));
    EXPECT_EQ(hex(c.mask_b), hex(b.block.restrict_word2));
  }
}

TEST(Dictionaries, FoundByKindInSlotOrderWhileTheContextIsOpen) {
  // Slot 0 is empty. The first 0xDC02 in slot order is slot 1 (16 bytes), not slot 4. The
  // three-byte 0xDC03 in slot 2 is passed over for slot 3.
  Context ctx({{}, image(0xDC02, 16, 16), image(0xDC03, 3, 3), image(0xDC03, 32, 32), image(0xDC02, 40, 40)});
  const classread::DicImage address = classread::find_dictionary(ctx.dic.get(), 0xDC02);
  EXPECT_EQ(ctx.images[1].data(), address.data);
  EXPECT_EQ(16u, address.size);
  // The three-byte image cannot state its kind and is passed over.
  EXPECT_EQ(ctx.images[3].data(), classread::find_dictionary(ctx.dic.get(), 0xDC03).data);
  EXPECT_FALSE(classread::find_dictionary(ctx.dic.get(), 0xDC82));
  EXPECT_FALSE(classread::find_dictionary(nullptr, 0xDC02));
  // With the context closed, no image is found even though the slots still hold them.
  ctx.dic->flags = 0;
  EXPECT_FALSE(classread::find_dictionary(ctx.dic.get(), 0xDC02));
}

std::string log_of(const std::string& path) { return testkit::slurp(path); }

// The environment points the library folder at the test double and gives it a log path; the double
// writes load and unload there, so the log shows whether the entry bound the service.
TEST(Quayside, LoadedOnlyForAnAddressCallWithPostalBoxes) {
  testkit::Sandbox sb;
  const std::string log = sb.root() + "/quayside.log";
  testkit::Env lib("QUORREL_LIB_DIR", QUAYSIDE_DOUBLE_DIR);
  testkit::Env note("QUORREL_TEST_QUAYSIDE_LOG", log);
  Context ctx = full_context();
  struct Case {
    uint32_t kinds;
    uint32_t postal;
    const char* loads;
  } cases[] = {{0x400, 0, ""}, {0x100, 3, ""}, {0x400, 3, "load\nunload\n"}};
  for (const Case& c : cases) {
    // Removing the log first makes each case's expected text cover that call alone.
    std::remove(log.c_str());
    Block b(ctx.dic.get(), c.kinds);
    // The postal list is given as a count and a pointer to the block's three records.
    b.block.lists[2] = {c.postal, b.postal.data()};
    DefaultBlocks blocks;
    EXPECT_EQ(1, classread::dynamic_entry(&b.block, blocks.blocks()));
    EXPECT_EQ(c.loads, log_of(log)) << hex(c.kinds) << " postal " << c.postal;
  }
}

// A binding needs the library with all its entries, a postal-code image, and stated sizes no
// larger than the mapped images: 65 stated in 64 bytes fails, 40 in 64 passes, and a six-byte
// image cannot hold the four-byte size at bytes 4-7.
TEST(Quayside, AvailableOnlyWithEveryPieceAndSizesWithinTheMappings) {
  struct Case {
    const char* name;
    const char* lib_dir;
    std::vector<std::vector<uint8_t>> images;
    bool available;
  } cases[] = {
      {"all there", QUAYSIDE_DOUBLE_DIR, {image(0xDC02, 64, 64), image(0xDC82, 64, 40)}, true},
      {"no postal-code dictionary", QUAYSIDE_DOUBLE_DIR, {image(0xDC02, 64, 64)}, false},
      {"an entry missing", QUAYSIDE_PARTIAL_DOUBLE_DIR, {image(0xDC02, 64, 64), image(0xDC82, 64, 64)}, false},
      {"no library", "/nonexistent", {image(0xDC02, 64, 64), image(0xDC82, 64, 64)}, false},
      {"postal image states more than is mapped", QUAYSIDE_DOUBLE_DIR,
       {image(0xDC02, 64, 64), image(0xDC82, 64, 65)}, false},
      {"address image states more than is mapped", QUAYSIDE_DOUBLE_DIR,
       {image(0xDC02, 64, 0x40000000), image(0xDC82, 64, 64)}, false},
      {"postal image too short to state a size", QUAYSIDE_DOUBLE_DIR, {image(0xDC02, 64, 64), image(0xDC82, 6, 6)},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::Env lib("QUORREL_LIB_DIR", c.lib_dir);
    Context ctx(c.images);
    Block b(ctx.dic.get(), 0x400);
    HKANJI_RING ring{};
    // The ring is set up on the trace, then the trace is zeroed, so codes() shows only what
    // binding writes.
    freeknj_log_init(b.trace.data(), static_cast<int32_t>(b.trace.size()), &ring);
    std::fill(b.trace.begin(), b.trace.end(), 0);
    classread::QuaysideBinding q = classread::bind_quayside(ctx.dic.get(), classread::find_dictionary(ctx.dic.get(), 0xDC02), &ring);
    EXPECT_EQ(c.available, q.available);
    // A failed load or look-up is a Windows error: below the ring's floor.
    EXPECT_TRUE(b.codes().empty());
    // Unbinding clears the binding it is given, whether or not the binding succeeded.
    classread::unbind_quayside(q);
    EXPECT_EQ(nullptr, q.module);
    EXPECT_FALSE(q.available);
  }
}

// box[2] and box[3] are width and height, and the expected code sits in the high 16 bits of codes.
// features points at a shared zero block or is null.
HKANJI_CHAR record(uint16_t w, uint16_t h, uint16_t dpi, bool feature, uint16_t expected) {
  static const uint8_t features[480] = {};
  HKANJI_CHAR r{};
  r.box[2] = w;
  r.box[3] = h;
  r.x_resolution = r.y_resolution = dpi;
  r.features = feature ? features : nullptr;
  r.codes = uint32_t{expected} << 16;
  return r;
}

// With the default parameters, the address test accepts up to 8 × 8 at 200 dpi and up to 12 × 12
// at 300 dpi, and the name test accepts 5 × 5. A featureless box gives 1 to both, except that the
// address test gives -1 when an expected code is present.
TEST(Characters, UsableForAddressAndName) {
  const classread::RegPara para = classread::regpara_from(
      std::array<uint8_t, 26>{8, 0, 8, 0, 5, 0, 5, 0, 0, 0, 1, 0}.data());
  struct Case {
    const char* name;
    HKANJI_CHAR r;
    int address, name_test;
  } cases[] = {
      {"0 x 0 box with features", record(0, 0, 200, true, 0), 0, 0},
      {"8 x 8 at 200 dpi is dust", record(8, 8, 200, true, 0), 1, 0},
      {"9 x 8 at 200 dpi", record(9, 8, 200, true, 0), 0, 0},
      {"8 x 9 at 200 dpi", record(8, 9, 200, true, 0), 0, 0},
      {"5 x 5 at 200 dpi", record(5, 5, 200, true, 0), 1, 1},
      {"12 x 12 at 300 dpi", record(12, 12, 300, true, 0), 1, 0},
      {"13 x 12 at 300 dpi", record(13, 12, 300, true, 0), 0, 0},
      {"empty box with an expected code", record(0, 0, 200, false, 0x3441), -1, 1},
      {"empty box without one", record(30, 30, 200, false, 0), 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.address, classread::usable_for_address(c.r, para)) << c.name;
    EXPECT_EQ(c.name_test, classread::usable_for_name(c.r, para)) << c.name;
  }
}

}  // namespace
