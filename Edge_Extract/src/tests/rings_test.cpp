// Each library runs its own copy of the common helpers and fills its own
// rings, and both copies are the same code with the same records: the
// recognition library and the edge library loaded into one process.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Moji_Recog/src/glyphcore_helpers.h"

namespace {

struct Library {
  void* handle = nullptr;
  void (*log)(int, int, int, int32_t) = nullptr;
  uint32_t (*erset)(int, uint32_t, int32_t, uint32_t, const void*) = nullptr;
  uint8_t* buffer = nullptr;
  int (*move)(uint32_t, const IMG_RECT*, const void*, uint32_t, void*, uint32_t,
              IMG_SIZE*) = nullptr;
  int (*shift)(LR_SHIFT_REQ*) = nullptr;

  explicit Library(const std::string& path) {
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    log = reinterpret_cast<void (*)(int, int, int, int32_t)>(dlsym(handle, "ocr_log"));
    erset = reinterpret_cast<uint32_t (*)(int, uint32_t, int32_t, uint32_t, const void*)>(
        dlsym(handle, "ocr_erset"));
    buffer = static_cast<uint8_t*>(dlsym(handle, "logging_buffer"));
    move = reinterpret_cast<decltype(move)>(dlsym(handle, "img_move"));
    shift = reinterpret_cast<decltype(shift)>(dlsym(handle, "lr_shift"));
  }
  ~Library() {
    if (handle) dlclose(handle);
  }
  uint32_t log_position() const { return word(0); }
  uint32_t error_offset() const { return word(16); }
  uint32_t word(size_t at) const {
    return buffer[at] | buffer[at + 1] << 8 | buffer[at + 2] << 16 |
           static_cast<uint32_t>(buffer[at + 3]) << 24;
  }
  // Function number of log entry `slot`.
  uint16_t entry_function(uint32_t slot) const {
    const uint8_t* e = buffer + 32 + slot * 16;
    return static_cast<uint16_t>(e[12] | e[13] << 8);
  }
};

#ifdef RIMFIND_TEST_LIB_DIR
TEST(Rings, EachLibraryFillsItsOwnRings) {
  Library glyph(std::string(RIMFIND_TEST_LIB_DIR) + "/libglyphcore.so");
  Library edge(std::string(RIMFIND_TEST_LIB_DIR) + "/librimfind.so");
  ASSERT_TRUE(glyph.handle && glyph.log && glyph.erset && glyph.buffer) << dlerror();
  ASSERT_TRUE(edge.handle && edge.log && edge.erset && edge.buffer);
  ASSERT_NE(glyph.buffer, edge.buffer);
  ASSERT_NE(reinterpret_cast<void*>(glyph.log), reinterpret_cast<void*>(edge.log));

  const uint32_t g0 = glyph.log_position(), e0 = edge.log_position();
  edge.log(1, 0x8499, 0, 7);
  EXPECT_EQ(edge.log_position(), e0 % 3072 + 1);
  EXPECT_EQ(glyph.log_position(), g0);
  EXPECT_EQ(edge.entry_function(edge.log_position() - 1), 0x8499);

  glyph.log(1, 0x1234, 0, 7);
  EXPECT_EQ(glyph.log_position(), g0 % 3072 + 1);
  EXPECT_EQ(edge.log_position(), e0 % 3072 + 1);
  EXPECT_EQ(glyph.entry_function(glyph.log_position() - 1), 0x1234);

  const uint32_t ge = glyph.error_offset(), ee = edge.error_offset();
  const uint8_t data[16] = {1, 2, 3};
  EXPECT_EQ(edge.erset(0x8404, 0xA004E107, 10, sizeof data, data), 0xA004E107u);
  EXPECT_NE(edge.error_offset(), ee);
  EXPECT_EQ(glyph.error_offset(), ge);
}

// A program binds img_move and lr_shift to whichever library it finds
// first, so both must read the one request layout and honour the byte-row
// option alike.
TEST(Rings, BothLibrariesMoveImagesAlike) {
  Library glyph(std::string(RIMFIND_TEST_LIB_DIR) + "/libglyphcore.so");
  Library edge(std::string(RIMFIND_TEST_LIB_DIR) + "/librimfind.so");
  ASSERT_TRUE(glyph.move && glyph.shift && edge.move && edge.shift) << dlerror();
  for (Library* lib : {&glyph, &edge}) {
    // Bytes 0x12 0x34 in memory, moved left by 4 pixels: word order reads
    // them as 0x3412 and writes 0x4120; byte order reads 0x1234 and writes
    // the bytes 0x23 0x40.
    const std::vector<uint8_t> src = {0x12, 0x34, 0x00, 0x00};
    struct Case {
      uint32_t flags;
      uint16_t first_word;
    } cases[] = {{0x08, 0x4120}, {0x108, 0x4023}};
    for (const Case& c : cases) {
      std::vector<uint16_t> dst(2, 0);
      const IMG_RECT rect{4, 0, 19, 0};
      IMG_SIZE size{};
      ASSERT_EQ(lib->move(c.flags, &rect, src.data(), 32, dst.data(), 32, &size), 0) << c.flags;
      EXPECT_EQ(dst[0], c.first_word) << std::hex << c.flags;
      EXPECT_EQ(size.width, 16);
    }
    std::vector<uint16_t> words = {0x1234, 0xABCD}, out(2, 0);
    LR_SHIFT_REQ r{};
    r.mode = 1;
    r.source = words.data();
    r.source_pitch = 32;
    r.width = 20;
    r.height = 1;
    r.destination = out.data();
    r.destination_pitch = 32;
    r.bit_offset = 4;
    ASSERT_EQ(lib->shift(&r), 0);
    EXPECT_EQ(out[0], 0x234A);
    EXPECT_EQ(out[1], 0xB000);
  }
}
#endif

}  // namespace
