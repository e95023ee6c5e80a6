// The exported blocks of the shipped library, loaded by name as the
// recognition library loads it: their built-in bytes against hand-made
// fixtures, and their sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/module.h"
#include "testkit/golden.h"
#include "testkit/testenv.h"

namespace {

struct Loaded {
  testkit::Env dir{"QUORREL_LIB_DIR", CLASSREAD_LIB_DIR};
  plat::Module module = plat::load_library("CLASSREAD.dll");
  ~Loaded() {
    if (module != nullptr) plat::free_library(module);
  }
  const uint8_t* data(const char* name) const { return static_cast<const uint8_t*>(plat::get_proc(module, name)); }
  uint32_t size(const char* name) const {
    auto fn = reinterpret_cast<uint32_t (*)()>(plat::get_proc(module, name));
    return fn != nullptr ? fn() : 0;
  }
};

TEST(Blocks, BuiltInParametersAreThirteenLittleEndianWords) {
  Loaded lib;
  ASSERT_NE(nullptr, lib.module);
  const uint8_t want[26] = {0x08, 0x00, 0x08, 0x00, 0x05, 0x00, 0x05, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  ASSERT_NE(nullptr, lib.data("Vesk_HKanji_Dynamic_RegPara"));
  EXPECT_EQ(0, std::memcmp(want, lib.data("Vesk_HKanji_Dynamic_RegPara"), sizeof want));
  EXPECT_EQ(26u, lib.size("Vesk_HKanji_Dynamic_SizeRegPara"));
}

TEST(Blocks, BuiltInTextsAreShiftJisZeroFilled) {
  Loaded lib;
  ASSERT_NE(nullptr, lib.module);
  struct Case {
    const char* block;
    const char* size_fn;
    const char* golden;
    uint32_t size, text_bytes;
  } cases[] = {
      {"Vesk_HKanji_Dynamic_RegDic0", "Vesk_HKanji_Dynamic_SizeRegDic0", "regdic0.sjis", 2048, 12},
      {"Vesk_HKanji_Dynamic_RegDic1", "Vesk_HKanji_Dynamic_SizeRegDic1", "regdic1.sjis", 2048, 104},
      // 52 patterns, the 26 each followed by the same after the town word.
      {"Vesk_HKanji_Dynamic_RegDic2", "Vesk_HKanji_Dynamic_SizeRegDic2", "regdic2.sjis", 4096, 998},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    EXPECT_EQ(c.size, lib.size(c.size_fn));
    const uint8_t* got = lib.data(c.block);
    ASSERT_NE(nullptr, got);
    // The text against its golden file, then zeros to the block's end.
    const std::string_view text(reinterpret_cast<const char*>(got), c.text_bytes);
    EXPECT_TRUE(testkit::matches_golden(std::string("golden/") + c.golden, text));
    EXPECT_EQ(std::vector<uint8_t>(c.size - c.text_bytes, 0),
              std::vector<uint8_t>(got + c.text_bytes, got + c.size));
  }
  // The first group, byte by byte: 糟粕, the full-width space, がヶケ.
  const uint8_t groups[] = {0x91, 0x8C, 0x94, 0x94, 0x81, 0x40, 0x82, 0xAA, 0x83, 0x96, 0x83, 0x50, 0x00};
  EXPECT_EQ(0, std::memcmp(groups, lib.data("Vesk_HKanji_Dynamic_RegDic0"), sizeof groups));
}

}  // namespace
