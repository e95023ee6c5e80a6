// The address and postal-code dictionaries: how addresses are cut into
// their levels, what the builder leaves out, that two runs give the same
// bytes, and what it writes beside them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "testkit/sandbox.h"
#include "testkit/testenv.h"
#include "tools/dicbuild/addrdic/addrdic.h"

namespace {

using addrdic::Word;
using addrdic::word_of;

// own stands for the data's own entries. The cases show which unit character the scan settles on
// when 市, 町 or 郡 also appears inside a name.
TEST(AddressSplit, MunicipalitiesAreTheDataOwnEntries) {
  std::set<Word> own;
  for (const char* a : {"北海道札幌市中央区", "北海道石狩郡当別町", "北海道虻田郡真狩村", "東京都千代田区", "東京都大島町",
                        "東京都八王子市", "三重県四日市市", "北海道余市郡余市町", "秋田県秋田市", "長野県大町市",
                        "千葉県市川市"})
    own.insert(word_of(a));
  const struct {
    const char* address;
    int prefecture, group;
    const char* municipality;
    std::vector<const char*> parts;
    bool own_unit, village;
  } cases[] = {
      {"北海道札幌市中央区大通西", 1, 2, "札幌", {"中央", "大通西"}, false, false},
      {"北海道札幌市中央区", 1, 2, "札幌", {"中央"}, false, false},
      {"北海道石狩郡当別町太美町", 1, 5, "石狩", {"当別", "太美町"}, false, false},
      {"北海道虻田郡真狩村緑岡", 1, 5, "虻田", {"真狩", "緑岡"}, false, true},
      // A district whose name holds 市.
      {"北海道余市郡余市町黒川町", 1, 5, "余市", {"余市", "黒川町"}, false, false},
      {"東京都千代田区千代田", 13, 1, "千代田", {"千代田"}, false, false},
      {"東京都大島町元町", 13, 3, "大島町", {"元町"}, true, false},
      {"東京都八王子市戸吹町", 13, 3, "八王子", {"戸吹町"}, false, false},
      // 市 inside a city's name, a town named like a unit.
      {"三重県四日市市安島", 24, 3, "四日市", {"安島"}, false, false},
      {"千葉県市川市市川", 12, 3, "市川", {"市川"}, false, false},
      {"秋田県秋田市大町", 5, 3, "秋田", {"大町"}, false, false},
      {"長野県大町市大町", 20, 3, "大町", {"大町"}, false, false},
  };
  // Each case gives the expected prefecture, the group, the municipality (with its unit only when
  // own_unit is set) and the parts below it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const addrdic::Split s = addrdic::split_address(word_of(c.address), own);
    EXPECT_EQ(s.prefecture, c.prefecture);
    EXPECT_EQ(s.group, c.group);
    EXPECT_EQ(s.municipality, word_of(c.municipality));
    std::vector<Word> parts;
    for (const char* p : c.parts) parts.push_back(word_of(p));
    EXPECT_EQ(s.parts, parts);
    EXPECT_EQ(s.own_unit, c.own_unit);
    EXPECT_EQ(s.village, c.village);
  }
  // No prefecture, or no municipality the data lists.
  for (const char* a : {"札幌市中央区", "東京都新宿区西新宿", "東京都"})
    EXPECT_EQ(addrdic::split_address(word_of(a), own).prefecture, 0) << a;
}

TEST(AddressDictionaries, TheWholeDataGivesTheSameBytesTwiceAndItsFloorsAreLeftOut) {
  std::vector<skkzip::ZipEntry> zip;
  ASSERT_EQ(skkzip::read_zipcodes(QUORREL_SKK_ZIPCODE, zip), 0u)
      << QUORREL_SKK_ZIPCODE << " is missing: scripts/setup installs skkdic-extra";
  // Two builds from the same entries must give identical images, byte for byte.
  addrdic::AddressImages first, second;
  std::string error;
  ASSERT_TRUE(addrdic::build_address_images(zip, first, error)) << error;
  ASSERT_TRUE(addrdic::build_address_images(zip, second, error)) << error;
  EXPECT_EQ(first.address, second.address);
  EXPECT_EQ(first.zip, second.zip);
  const addrdic::BuildReport& r = first.report;
  EXPECT_EQ(r.designated_missing, 0u);
  // Tokyo's 23 special wards; the designated cities; no subprefecture.
  EXPECT_EQ(r.municipalities[1], 23u);
  EXPECT_EQ(r.municipalities[2], 20u);
  // split_address never answers group 4, so this count stays 0.
  EXPECT_EQ(r.municipalities[4], 0u);
  EXPECT_GT(r.floor_codes, 0u);
  // Same bound as kMaxListEntries; a larger list would have made the build fail.
  EXPECT_LE(r.largest_list, 5116u);
  // Almost every address is placed.
  EXPECT_LT(r.refused * 100, r.addresses);
  // Both images state their size and kind.
  for (const auto& [image, kind] : {std::pair{&first.address, 0xDC02}, std::pair{&first.zip, 0xDC82}}) {
    ASSERT_GT(image->size(), 16u);
    // The kind is in bytes 2-3 and the total size in bytes 4-7, both big-endian.
    EXPECT_EQ(((*image)[2] << 8) | (*image)[3], kind);
    EXPECT_EQ((uint32_t{(*image)[4]} << 24) | (uint32_t{(*image)[5]} << 16) | (uint32_t{(*image)[6]} << 8) | (*image)[7],
              image->size());
  }
}

TEST(AddressDictionaries, TheFilesAndTheIniThatNamesThem) {
  // Both codes fall in one special ward, and the first address is the own entry that lets the
  // second be split. No designated city is present, so designated_missing is nonzero, yet the
  // build succeeds; only the command stops on it.
  const std::vector<skkzip::ZipEntry> zip = {{"1000000", {"東京都千代田区"}}, {"1000001", {"東京都千代田区千代田"}}};
  addrdic::AddressImages images;
  std::string error;
  ASSERT_TRUE(addrdic::build_address_images(zip, images, error)) << error;
  const testkit::Sandbox sb;
  const std::string dir = sb.make_dir("set");
  ASSERT_TRUE(addrdic::write_address_files(images, dir, "/data/names.dic", error)) << error;
  auto read = [](const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  // The paths are written as passed, with CRLF line ends.
  EXPECT_EQ(read(dir + "/Opalith.ini"),
            "[TDIC]\r\nDICN=/data/names.dic\r\nDICA=" + dir + "/ADDRDIC.dic\r\nDICZ=" + dir + "/ZIPDIC.dic\r\n");
  EXPECT_EQ(read(dir + "/ADDRDIC.dic"), std::string(images.address.begin(), images.address.end()));
  EXPECT_EQ(read(dir + "/ZIPDIC.dic"), std::string(images.zip.begin(), images.zip.end()));
  // A folder that was never made cannot be written, so the call answers false.
  EXPECT_FALSE(addrdic::write_address_files(images, dir + "/missing/folder", "/data/names.dic", error));
}

}  // namespace
