// Damaged files: cut short, offsets and lengths out of range, texts that do
// not convert, and random bit flips. Nothing may fault, and no text handed
// out may be longer than 255 bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "aidic/wordlore/aidic.h"
#include "aidic/wordlore/tests/fixture.h"
#include "platform/bytes.h"
#include "platform/errors.h"

namespace wordlore_test {
namespace {

struct Damage {
  const char* what;
  size_t at;                   // where the bytes go (ignored when cutting)
  std::vector<uint8_t> bytes;  // written at `at`
  size_t cut = 0;              // when non-zero, the file is cut to this size
  uint32_t mode = 0;
  uint32_t code = 13;
};

TEST_F(DictTest, DamagedFilesAnswer13) {
  // The mode-0 fixture: blocks at 3000 (ｵｶﾞｻﾜﾗ, own key lengths), 3400
  // (ﾀﾛｳ), 3800, 3C00, 4000, 4400; its entries start 16 bytes in.
  const Damage damages[] = {
      {"cut to 3 bytes", 0, {}, 3},
      {"cut inside the header", 0, {}, 100},
      {"cut one byte short of the blocks", 0, {}, 12287},
      {"cut inside a block head", 0, {}, 0x3008},
      {"cut inside the last block's entry", 0, {}, 0x4418},
      {"cut short, kind of the other mode", 0, {}, 100, 16, 16389},
      {"an offset past the end", 0x120, {0x00, 0x01, 0x00, 0x00}},
      {"an offset inside the header", 0x120, {0x00, 0x00, 0x10, 0x00}},
      {"an offset 8 bytes before the end", 0x338, {0x00, 0x00, 0x47, 0xF8}},
      {"a block size past the end", 0x4404, {0x00, 0x00, 0x08, 0x00}},
      {"a used size above the block size", 0x3008, {0x00, 0x00, 0x04, 0x01}},
      {"a used size below the block head", 0x3008, {0x00, 0x00, 0x00, 0x0F}},
      {"more entries than the used size holds", 0x3002, {0x00, 0x02}},
      {"fewer entries than the used size holds", 0x3002, {0x00, 0x00}},
      {"an entry longer than the used size", 0x3010, {0x00, 0x11}},
      {"an entry shorter than its pairs", 0x3010, {0x00, 0x0F}},
      {"a key longer than its entry", 0x3012, {0x40}},
      {"more pairs than the entry holds", 0x3019, {0x02}},
      {"fewer pairs than the entry holds", 0x3019, {0x00}},
      {"a pair length of 0", 0x301A, {0x00}},
      {"a pair longer than its entry", 0x301A, {0x08}},
      {"an implicit key length longer than the entry", 0x3400, {0x0C}},
      {"a block in the unused reading column", 0x50 + 4 * 11, {0x00, 0x00, 0x30, 0x00}},
      {"a block in an unused kanji column", 0x9B0 + 4 * 9, {0x00, 0x00, 0x30, 0x00}},
  };
  for (const Damage& d : damages) {
    std::vector<uint8_t> f = load_fixture("fixtures/mode0.hex");
    if (d.cut != 0) f.resize(d.cut);
    std::copy(d.bytes.begin(), d.bytes.end(), f.begin() + static_cast<std::ptrdiff_t>(d.at));
    write_bytes(path("bad.dic"), f);
    EXPECT_EQ(d.code, AIDIC_OpenDict(path("bad.dic").c_str(), d.mode)) << d.what;
    EXPECT_EQ(d.code, plat::GetLastError()) << d.what;
    EXPECT_EQ(87u, AIDIC_AddPairWord("ﾔﾏﾀﾞ", "山田", 2)) << d.what << ": a dictionary stayed open";
  }
}

TEST_F(DictTest, TextsThatDoNotConvertAreDroppedAndRewritten) {
  std::vector<uint8_t> f = load_fixture("fixtures/mode0.hex");
  f[0x3412] = 0x4A;  // ﾀﾛｳ's key: an EBCDIC code without half-width character
  f[0x3819] = 0x00;  // ﾔﾏﾀﾞ's only pair 山田: internal code 00B3; the entry goes with it
  write_bytes(path("a.dic"), f);
  ASSERT_EQ(0u, AIDIC_OpenDict(path("a.dic").c_str(), 0));
  EXPECT_EQ((std::vector<std::string>{"2:ｵｶﾞｻﾜﾗ/小笠原"}), enumerate());
  // The damaged lists are written again, without the dropped texts.
  ASSERT_EQ(0u, AIDIC_FlushDict(path("a.dic").c_str()));
  AIDIC_CloseDict();
  const std::vector<uint8_t> g = read_bytes(path("a.dic"));
  EXPECT_EQ(0u, plat::get_be32(g.data() + 0x338));  // both lists are empty now
  EXPECT_EQ(0u, plat::get_be32(g.data() + 0x6E8));
  ASSERT_EQ(0u, AIDIC_OpenDict(path("a.dic").c_str(), 0));
  EXPECT_EQ((std::vector<std::string>{"2:ｵｶﾞｻﾜﾗ/小笠原"}), enumerate());
}

// A block of one entry in reading row 45, column 4 (own key lengths) whose
// key and pair are `key` and `pair` in file code.
std::vector<uint8_t> one_entry_file(const std::vector<uint8_t>& key, const std::vector<uint8_t>& pair) {
  std::vector<uint8_t> f = load_fixture("fixtures/mode0.hex");
  f.resize(0x3000);
  plat::put_be32(f.data() + 0x120, 0);
  plat::put_be32(f.data() + 0x338, 0);
  plat::put_be32(f.data() + 0x6E8, 0);
  plat::put_be32(f.data() + 0x20C4, 0);
  plat::put_be32(f.data() + 0x2158, 0);
  plat::put_be32(f.data() + 0x2224, 0);
  plat::put_be32(f.data() + 80 + 4 * (45 * 12 + 4), 0x3000);
  plat::ByteWriter entry;
  entry.be16(static_cast<uint16_t>(1 + key.size() + 1 + 2 + pair.size()));
  entry.u8(static_cast<uint8_t>(key.size()));
  entry.raw(key.data(), key.size());
  entry.u8(1);
  entry.u8(static_cast<uint8_t>(pair.size() + 1));
  entry.u8(0);
  entry.raw(pair.data(), pair.size());
  plat::ByteWriter block;
  const uint32_t used = static_cast<uint32_t>(16 + entry.size());
  const uint32_t size = (used + 1023) / 1024 * 1024;
  block.u8(0);
  block.u8(0);
  block.be16(1);
  block.be32(size);
  block.be32(used);
  block.be32(0);
  block.raw(entry.bytes().data(), entry.size());
  block.zeros(size - used);
  f.insert(f.end(), block.bytes().begin(), block.bytes().end());
  plat::put_be32(f.data() + 12, static_cast<uint32_t>(f.size()));
  return f;
}

TEST_F(DictTest, LongTextsFromAFile) {
  const std::vector<uint8_t> yamada{0xBB, 0xB3, 0xC5, 0xC4};
  struct Case {
    const char* what;
    std::vector<uint8_t> key, pair;
    size_t reading_length;  // 0 when the entry is dropped
    size_t written_length;  // 0 when the pair is dropped
  };
  const Case cases[] = {
      {"a key of 255 letters", std::vector<uint8_t>(255, 0xC1), yamada, 255, 4},
      {"a pair of 127 kanji", {0xC1}, std::vector<uint8_t>(254, 0xBB), 1, 254},
      // Each voiced code would become two half-width bytes: 510 in all.
      {"a key of 255 voiced codes", std::vector<uint8_t>(255, 0xCA), yamada, 0, 0},
      {"a key of 3 voiced codes", std::vector<uint8_t>(3, 0xCA), yamada, 0, 0},
  };
  for (const Case& c : cases) {
    write_bytes(path("long.dic"), one_entry_file(c.key, c.pair));
    ASSERT_EQ(0u, AIDIC_OpenDict(path("long.dic").c_str(), 0)) << c.what;
    char r[AIDIC_TEXT_BUFFER + 8], w[AIDIC_TEXT_BUFFER + 8];
    uint16_t cls = 0;
    const uint32_t got = AIDIC_GetPairWord(r, w, &cls);
    if (c.reading_length == 0) {
      EXPECT_EQ(16388u, got) << c.what;
    } else {
      ASSERT_EQ(0u, got) << c.what;
      EXPECT_EQ(c.reading_length, std::strlen(r)) << c.what;
      EXPECT_EQ(c.written_length, std::strlen(w)) << c.what;
      // What was read is written back as it was.
      ASSERT_EQ(0u, AIDIC_FlushDict(path("again.dic").c_str())) << c.what;
      AIDIC_CloseDict();
      ASSERT_EQ(0u, AIDIC_OpenDict(path("again.dic").c_str(), 0)) << c.what;
      EXPECT_EQ(1u, AIDIC_GetPairWordCount()) << c.what;
    }
    AIDIC_CloseDict();
  }
}

// Flipped bits anywhere in a small dictionary with texts inside and outside
// the records answer 0, 13 or 16389, and whatever opens hands out texts of at
// most 255 bytes and can be written and read again.
TEST_F(DictTest, BitFlippedFiles) {
  ASSERT_EQ(0u, AIDIC_OpenDict(path("base.dic").c_str(), 0));
  ASSERT_EQ(0u, AIDIC_AddPairWord("ﾔﾏﾀﾞ", "山田", 2));
  ASSERT_EQ(0u, AIDIC_AddPairWord("ﾔﾏﾀﾞ", "山田太郎左衛門", 2));
  ASSERT_EQ(0u, AIDIC_AddPairWord("ｵｶﾞｻﾜﾗ", "小笠原", 2));
  ASSERT_EQ(0u, AIDIC_AddPairWord("ﾀﾛｳ", "太郎", 4));
  ASSERT_EQ(0u, AIDIC_AddPairWord("ﾔﾏﾀﾞｼｮｳｼﾞｶﾌﾞｼｷｶﾞｲｼｬ", "山田商事株式会社", 8));
  ASSERT_EQ(0u, AIDIC_FlushDict(path("base.dic").c_str()));
  AIDIC_CloseDict();
  const std::vector<uint8_t> base = read_bytes(path("base.dic"));

  // The bytes that matter: the kind, the index cells in use and the blocks'
  // used parts.
  std::vector<size_t> live{2, 3};
  for (size_t cell = 80; cell < 11744; cell += 4)
    if (plat::get_be32(base.data() + cell) != 0)
      for (size_t i = 0; i < 4; ++i) live.push_back(cell + i);
  for (size_t b = 12288; b < base.size(); b += plat::get_be32(base.data() + b + 4))
    for (size_t i = 0; i < plat::get_be32(base.data() + b + 8); ++i) live.push_back(b + i);

  std::mt19937 rng(20240517);
  int opened = 0;
  for (int round = 0; round < 800; ++round) {
    std::vector<uint8_t> f = base;
    const int flips = 1 + static_cast<int>(rng() % 3);
    for (int k = 0; k < flips; ++k) f[live[rng() % live.size()]] ^= static_cast<uint8_t>(1u << (rng() % 8));
    write_bytes(path("flip.dic"), f);
    const uint32_t code = AIDIC_OpenDict(path("flip.dic").c_str(), 0);
    ASSERT_TRUE(code == 0 || code == 13 || code == 16389) << round << ": " << code;
    if (code != 0) continue;
    ++opened;
    char r[1024], w[1024];
    uint16_t c = 0;
    AIDIC_ResetPoint();
    while (AIDIC_GetPairWord(r, w, &c) == 0) {
      ASSERT_LE(std::strlen(r), 255u) << round;
      ASSERT_LE(std::strlen(w), 255u) << round;
    }
    const uint32_t count = AIDIC_GetPairWordCount();
    ASSERT_EQ(0u, AIDIC_FlushDict(path("again.dic").c_str())) << round;
    AIDIC_CloseDict();
    ASSERT_EQ(0u, AIDIC_OpenDict(path("again.dic").c_str(), 0)) << round;
    EXPECT_EQ(count, AIDIC_GetPairWordCount()) << round;
    AIDIC_CloseDict();
  }
  EXPECT_GT(opened, 50);  // the flips also reach texts, not only structure
}

}  // namespace
}  // namespace wordlore_test
