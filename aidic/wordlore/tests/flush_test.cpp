// Flushes: which blocks are rewritten, growth of a block, dates, a failed
// copy, a failed write, and flushes in a row that move blocks back.
#include <gtest/gtest.h>

#include <dirent.h>

#include <set>
#include <string>
#include <vector>

#include "aidic/wordlore/aidic.h"
#include "aidic/wordlore/aidic_dict.h"
#include "control/common/code_cnv.h"
#include "aidic/wordlore/tests/fixture.h"
#include "platform/bytes.h"
#include "platform/errors.h"

namespace wordlore_test {
namespace {

constexpr size_t kBlocks = 12288;

uint32_t reading_offset(const std::vector<uint8_t>& f, int row, int col) {
  return plat::get_be32(f.data() + 80 + 4 * static_cast<size_t>(row * 12 + col));
}
uint32_t kanji_offset(const std::vector<uint8_t>& f, int group, int col) {
  return plat::get_be32(f.data() + 2480 + 4 * static_cast<size_t>(group * 12 + col));
}

// Offsets of the 1024-byte pieces where two files of one size differ.
std::set<size_t> differing_pieces(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  std::set<size_t> out;
  EXPECT_EQ(a.size(), b.size());
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    if (a[i] != b[i]) out.insert(i / 1024 * 1024);
  return out;
}

// A kanji (Shift-JIS) for the n-th internal code from 0xB0A1 on.
std::string kanji(int n) {
  const unsigned short code = static_cast<unsigned short>(0xB0A1 + (n / 94) * 0x100 + n % 94);
  const unsigned short sjis = code_KanjiCodeToSjis(code);
  return std::string{static_cast<char>(sjis >> 8), static_cast<char>(sjis & 0xFF)};
}

std::vector<std::string> listing_of(const std::string& file, uint32_t mode = 0) {
  AIDIC_CloseDict();
  EXPECT_EQ(0u, AIDIC_OpenDict(file.c_str(), mode));
  std::vector<std::string> out = enumerate();
  AIDIC_CloseDict();
  return out;
}

TEST_F(DictTest, OneAddedPairRewritesOnlyItsTwoBlocks) {
  const std::string file = path("a.dic");
  ASSERT_EQ(0u, AIDIC_OpenDict(file.c_str(), 0));
  ASSERT_EQ(0u, AIDIC_AddPairWord("ｱｵｷ", "青木", 2));
  ASSERT_EQ(0u, AIDIC_AddPairWord("ﾔﾏﾀﾞ", "山田", 2));
  ASSERT_EQ(0u, AIDIC_AddPairWord("ﾔﾏﾓﾄ", "山本", 2));
  ASSERT_EQ(0u, AIDIC_AddPairWord("ﾀﾛｳ", "太郎", 4));
  ASSERT_EQ(0u, AIDIC_FlushDict(file.c_str()));
  AIDIC_CloseDict();

  // Padding that the writer never makes, in a block that stays: it survives
  // only if that block is not rewritten.
  std::vector<uint8_t> before = read_bytes(file);
  const uint32_t taro = kanji_offset(before, 130, 5);
  ASSERT_GT(taro, 0u);
  before[taro + 1000] = 0x5A;
  write_bytes(file, before);

  ASSERT_EQ(0u, AIDIC_OpenDict(file.c_str(), 0));
  ASSERT_EQ(0u, AIDIC_AddPairWord("ﾔﾏﾓﾄ", "山田", 2));  // reading row 35 col 2, group 123 col 1
  ASSERT_EQ(0u, AIDIC_FlushDict(file.c_str()));
  const std::vector<uint8_t> after = read_bytes(file);

  EXPECT_EQ((std::set<size_t>{reading_offset(before, 35, 2), kanji_offset(before, 123, 1)}),
            differing_pieces(before, after));
  EXPECT_EQ(0x5A, after[taro + 1000]);
  EXPECT_EQ((std::vector<std::string>{"2:ｱｵｷ/青木", "2:ﾔﾏﾀﾞ/山田", "2:ﾔﾏﾓﾄ/山本", "2:ﾔﾏﾓﾄ/山田", "4:ﾀﾛｳ/太郎"}),
            listing_of(file));
}

// One surname list of 2-byte readings holding `pairs` written forms.
void fill_first_list(int pairs) {
  for (int i = 0; i < pairs; ++i) ASSERT_EQ(0u, AIDIC_AddPairWord("ｱｲ", kanji(i).c_str(), 2)) << i;
}

TEST_F(DictTest, AListPast1008BytesOfEntriesGets2048AndMovesTheRest) {
  const std::string file = path("g.dic");
  ASSERT_EQ(0u, AIDIC_OpenDict(file.c_str(), 0));
  fill_first_list(250);  // 5 + 4 * 250 = 1005 bytes of entries
  ASSERT_EQ(0u, AIDIC_AddPairWord("ﾔﾏﾀﾞ", "山田", 2));
  ASSERT_EQ(0u, AIDIC_FlushDict(file.c_str()));
  AIDIC_CloseDict();
  std::vector<uint8_t> before = read_bytes(file);
  ASSERT_EQ(kBlocks, reading_offset(before, 0, 0));
  EXPECT_EQ(1024u, plat::get_be32(before.data() + kBlocks + 4));
  const uint32_t yamada = reading_offset(before, 35, 2);
  ASSERT_EQ(kBlocks + 1024, yamada);

  ASSERT_EQ(0u, AIDIC_OpenDict(file.c_str(), 0));
  ASSERT_EQ(0u, AIDIC_AddPairWord("ｱｲ", kanji(250).c_str(), 2));  // 1009 bytes of entries
  ASSERT_EQ(0u, AIDIC_FlushDict(file.c_str()));
  const std::vector<uint8_t> after = read_bytes(file);
  EXPECT_EQ(2048u, plat::get_be32(after.data() + kBlocks + 4));
  EXPECT_EQ(16u + 1009u, plat::get_be32(after.data() + kBlocks + 8));
  // The next block moved by 1024 bytes, whole.
  EXPECT_EQ(yamada + 1024, reading_offset(after, 35, 2));
  EXPECT_TRUE(std::equal(before.begin() + yamada, before.begin() + yamada + 1024, after.begin() + yamada + 1024));
  EXPECT_EQ(before.size() + 1024, after.size());
  EXPECT_EQ(after.size(), plat::get_be32(after.data() + 12));
  EXPECT_EQ(252u, listing_of(file).size());
}

TEST_F(DictTest, BlocksMovedBackAreWrittenAgain) {
  // Grow a list, flush, shrink it, flush again to the same file: the list
  // after it returns to the place it was first read from, where the file now
  // holds the grown list's bytes, so it must be written again.
  const std::string file = path("b.dic");
  ASSERT_EQ(0u, AIDIC_OpenDict(file.c_str(), 0));
  fill_first_list(250);
  ASSERT_EQ(0u, AIDIC_AddPairWord("ﾔﾏﾀﾞ", "山田", 2));
  ASSERT_EQ(0u, AIDIC_FlushDict(file.c_str()));
  AIDIC_CloseDict();

  ASSERT_EQ(0u, AIDIC_OpenDict(file.c_str(), 0));
  ASSERT_EQ(0u, AIDIC_AddPairWord("ｱｲ", kanji(250).c_str(), 2));
  ASSERT_EQ(0u, AIDIC_FlushDict(file.c_str()));
  ASSERT_EQ(0u, AIDIC_RemovePairWord("ｱｲ", kanji(250).c_str(), 2));
  ASSERT_EQ(0u, AIDIC_FlushDict(file.c_str()));
  AIDIC_CloseDict();
  const std::vector<std::string> listing = listing_of(file);
  ASSERT_EQ(251u, listing.size());
  EXPECT_EQ("2:ﾔﾏﾀﾞ/山田", listing.back());
}

TEST_F(DictTest, ADayLaterKeepsTheCreationDate) {
  const std::string file = path("d.dic");
  ASSERT_EQ(0u, AIDIC_OpenDict(file.c_str(), 0));
  ASSERT_EQ(0u, AIDIC_AddPairWord("ﾔﾏﾀﾞ", "山田", 2));
  ASSERT_EQ(0u, AIDIC_FlushDict(file.c_str()));
  set_date({24, 5, 18});
  ASSERT_EQ(0u, AIDIC_FlushDict(file.c_str()));
  std::vector<uint8_t> f = read_bytes(file);
  EXPECT_EQ((std::vector<uint8_t>{24, 5, 17, 24, 5, 18}), std::vector<uint8_t>(f.begin() + 4, f.begin() + 10));

  // Across a year end, through a reopened file.
  AIDIC_CloseDict();
  set_date({25, 1, 1});
  ASSERT_EQ(0u, AIDIC_OpenDict(file.c_str(), 0));
  ASSERT_EQ(0u, AIDIC_FlushDict(file.c_str()));
  f = read_bytes(file);
  EXPECT_EQ((std::vector<uint8_t>{24, 5, 17, 25, 1, 1}), std::vector<uint8_t>(f.begin() + 4, f.begin() + 10));
}

TEST_F(DictTest, AFlushToAnotherPathCopiesUnchangedBlocks) {
  std::vector<uint8_t> fixture = load_fixture("fixtures/mode0.hex");
  fixture[0x3400 + 1000] = 0x77;  // padding in ﾀﾛｳ's block
  write_bytes(path("a.dic"), fixture);
  ASSERT_EQ(0u, AIDIC_OpenDict(path("a.dic").c_str(), 0));
  ASSERT_EQ(0u, AIDIC_AddPairWord("ﾔﾏﾀﾞ", "八田", 2));  // a new kanji list: later blocks move
  ASSERT_EQ(0u, AIDIC_FlushDict(path("b.dic").c_str()));
  const std::vector<uint8_t> b = read_bytes(path("b.dic"));
  EXPECT_EQ(0x77, b[0x3400 + 1000]);              // copied, not rewritten
  EXPECT_EQ(fixture, read_bytes(path("a.dic")));  // the opened file is untouched
  EXPECT_EQ(4u, listing_of(path("b.dic")).size());
  EXPECT_EQ(3u, listing_of(path("a.dic")).size());
}

TEST_F(DictTest, AFailedCopyStillGivesACompleteFile) {
  write_bytes(path("a.dic"), load_fixture("fixtures/mode0.hex"));
  // The target holds another dictionary's bytes, which must not show through.
  std::vector<uint8_t> junk(0x5000, 0xEE);
  write_bytes(path("b.dic"), junk);
  ASSERT_EQ(0u, AIDIC_OpenDict(path("a.dic").c_str(), 0));
  wordlore::set_copy_source([](const std::string&, std::vector<uint8_t>&) { return 5u; });
  ASSERT_EQ(0u, AIDIC_FlushDict(path("b.dic").c_str()));
  EXPECT_EQ(load_fixture("fixtures/mode0.hex"), undated(read_bytes(path("b.dic"))));
  EXPECT_EQ(3u, listing_of(path("b.dic")).size());
}

TEST_F(DictTest, TheSameNameInOtherCaseIsAnotherFile) {
  write_bytes(path("a.dic"), load_fixture("fixtures/mode0.hex"));
  ASSERT_EQ(0u, AIDIC_OpenDict(path("a.dic").c_str(), 0));
  ASSERT_EQ(0u, AIDIC_AddPairWord("ｱｵｷ", "青木", 2));
  ASSERT_EQ(0u, AIDIC_FlushDict(path("A.dic").c_str()));
  EXPECT_EQ(4u, listing_of(path("A.dic")).size());
  EXPECT_EQ(3u, listing_of(path("a.dic")).size());
}

TEST_F(DictTest, AFailedWriteLeavesTheOldFile) {
  const std::string file = path("a.dic");
  write_bytes(file, load_fixture("fixtures/mode0.hex"));
  const std::vector<uint8_t> old = read_bytes(file);
  ASSERT_EQ(0u, AIDIC_OpenDict(file.c_str(), 0));
  ASSERT_EQ(0u, AIDIC_AddPairWord("ｱｵｷ", "青木", 2));
  size_t pieces = 0;
  wordlore::set_write_check([&pieces](size_t offset, size_t) {
    ++pieces;
    return offset >= 8192 ? 112u : 0u;  // the disk fills part-way
  });
  EXPECT_EQ(112u, AIDIC_FlushDict(file.c_str()));
  EXPECT_EQ(112u, plat::GetLastError());
  EXPECT_EQ(3u, pieces);
  EXPECT_EQ(old, read_bytes(file));
  // Nothing is left beside it.
  std::vector<std::string> names;
  DIR* d = opendir(path("").c_str());
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.' || (e->d_name[1] != '\0' && e->d_name[1] != '.')) names.push_back(e->d_name);
  closedir(d);
  EXPECT_EQ((std::vector<std::string>{"a.dic"}), names);

  // The dictionary stays open and a later flush succeeds.
  wordlore::set_write_check(nullptr);
  EXPECT_EQ(0u, AIDIC_FlushDict(file.c_str()));
  EXPECT_EQ(4u, listing_of(file).size());
}

}  // namespace
}  // namespace wordlore_test
