// QUAYSIDE over dictionaries the builder makes: hand-written postal lines
// whose paths and texts are known, the whole postal data, and damaged
// images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "outside/QUAYSIDE/quayside.h"
#include "tools/dicbuild/addrdic/addrdic.h"

namespace {

skkzip::ZipEntry entry(const char* code, std::vector<std::string> addresses) { return {code, std::move(addresses)}; }

// A few codes of each kind of municipality, data order as in the postal
// data (codes ascending).
std::vector<skkzip::ZipEntry> fixture() {
  return {
      entry("0485600", {"北海道虻田郡真狩村"}),
      entry("0485601", {"北海道虻田郡真狩村緑岡"}),
      entry("0600000", {"北海道札幌市中央区"}),
      entry("0600042", {"北海道札幌市中央区大通西"}),
      entry("0613601", {"北海道石狩郡当別町"}),
      entry("0613602", {"北海道石狩郡当別町太美町"}),
      entry("1000000", {"東京都千代田区"}),
      entry("1000001", {"東京都千代田区千代田"}),
      entry("1000100", {"東京都大島町"}),
      entry("1000101", {"東京都大島町元町"}),
      entry("1006001", {"東京都千代田区霞が関霞が関ビル１階"}),
      entry("1006002", {"東京都千代田区霞が関霞が関ビル２階"}),
      entry("1920000", {"東京都八王子市"}),
      entry("1920001", {"東京都八王子市戸吹町"}),
      entry("1920003", {"東京都八王子市上川町", "東京都八王子市下川町"}),
      entry("1920004", {"東京都八王子市上川町", "東京都千代田区千代田"}),
  };
}

struct Built {
  addrdic::AddressImages images;
  Built(const std::vector<skkzip::ZipEntry>& zip) {
    std::string error;
    EXPECT_TRUE(addrdic::build_address_images(zip, images, error)) << error;
  }
  const uint8_t* address() const { return images.address.data(); }
  const uint8_t* zip() const { return images.zip.data(); }
};

std::vector<uint32_t> path_of(const char* code, const Built& b) {
  uint32_t path[kQuaysidePathWords];
  const int32_t n = ZipToAddressPath(code, path, 16, b.address(), b.zip());
  if (n <= 0) return {};
  return std::vector<uint32_t>(path, path + n);
}

// The path's text back in Shift-JIS-free form: the internal codes.
addrdic::Word text_of(std::vector<uint32_t> path, const uint8_t* address_dic) {
  path.push_back(0);
  uint16_t text[kQuaysideAddressCodes];
  if (AddressPathToAddress(path.data(), text, address_dic, 0) == 0) return {};
  addrdic::Word w;
  for (size_t i = 0; text[i] != 0; ++i) w.push_back(text[i]);
  return w;
}

std::string zips_of(std::vector<uint32_t> path, const Built& b, int32_t size = 512) {
  path.push_back(0);
  std::vector<char> text(static_cast<size_t>(size));
  const int32_t n = AddressPathToZip(path.data(), text.data(), size, b.address(), b.zip());
  return n > 0 ? std::string(text.data()) : std::string();
}

TEST(Quayside, CodesGiveTheirPathAndTheAddressTheDataSays) {
  const Built b(fixture());
  const struct {
    const char* code;
    std::vector<uint32_t> path;
    const char* text;
  } cases[] = {
      // Designated city first in Hokkaido's list, then the districts in
      // data order; a district's village and town with their unit.
      {"0600042", {1, 1, 1, 1}, "北海道札幌市中央区大通西"},
      {"0600000", {1, 1, 1}, "北海道札幌市中央区"},
      {"0485601", {1, 2, 1, 1}, "北海道虻田郡真狩村緑岡"},
      {"0613602", {1, 3, 1, 1}, "北海道石狩郡当別町太美町"},
      {"0613601", {1, 3, 1}, "北海道石狩郡当別町"},
      // A special ward, a town without a district (its own unit kept), a city.
      {"1000001", {13, 1, 1}, "東京都千代田区千代田"},
      {"1000000", {13, 1}, "東京都千代田区"},
      {"1000101", {13, 2, 1}, "東京都大島町元町"},
      {"1920001", {13, 3, 1}, "東京都八王子市戸吹町"},
      // Two towns of one city share the city.
      {"1920003", {13, 3}, "東京都八王子市"},
      // Two prefectures share only the prefecture.
      {"1920004", {13}, "東京都"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(path_of(c.code, b), c.path);
    EXPECT_EQ(text_of(c.path, b.address()), addrdic::word_of(c.text));
  }
  // A floor's code, an unknown code and texts that are no code.
  for (const char* code : {"1006001", "0000000", "9999999", "123456", "12345678", "12a4567", ""}) {
    uint32_t path[kQuaysidePathWords] = {7};
    EXPECT_EQ(ZipToAddressPath(code, path, 16, b.address(), b.zip()), 0) << code;
  }
  EXPECT_EQ(b.images.report.floor_codes, 2u);
}

TEST(Quayside, PathsGiveTheCodesBelowThemAsFarAsTheyFit) {
  const Built b(fixture());
  EXPECT_EQ(zips_of({13, 3}, b), "1920000,1920001,1920003,1920004");
  EXPECT_EQ(zips_of({13}, b), "1000000,1000001,1000100,1000101,1920000,1920001,1920003,1920004");
  EXPECT_EQ(zips_of({1, 3, 1}, b), "0613601,0613602");
  EXPECT_EQ(zips_of({13, 1, 1}, b), "1000001,1920004");
  // Two codes need 16 bytes with the NUL; 15 hold one.
  EXPECT_EQ(zips_of({13, 3}, b, 16), "1920000,1920001");
  EXPECT_EQ(zips_of({13, 3}, b, 15), "1920000");
  EXPECT_EQ(zips_of({13, 3}, b, 7), "");
  // Paths that leave the lists.
  for (const std::vector<uint32_t>& p : std::vector<std::vector<uint32_t>>{{48}, {13, 9}, {13, 3, 7}, {1, 1, 1, 1, 1}}) {
    EXPECT_EQ(zips_of(p, b), "");
    EXPECT_TRUE(text_of(p, b.address()).empty());
  }
}

// Every truncation and every flipped byte of both images: each entry
// answers its failure or a well-formed result, never a fault.
TEST(Quayside, DamagedImagesAreAnsweredWithoutAFault) {
  const Built b(fixture());
  const char* codes[] = {"0600042", "0485601", "1000101", "1920003"};
  auto exercise = [&](const std::vector<uint8_t>& address, const std::vector<uint8_t>& zip) {
    for (const char* code : codes) {
      uint32_t path[kQuaysidePathWords] = {};
      const int32_t n = ZipToAddressPath(code, path, 16, address.data(), zip.data());
      ASSERT_TRUE(n >= 0 && n <= 5);
      if (n == 0) path[0] = 13, path[1] = 3;
      uint16_t text[kQuaysideAddressCodes];
      if (AddressPathToAddress(path, text, address.data(), 0) != 0) {
        ASSERT_LT(std::find(text, text + kQuaysideAddressCodes, 0) - text, static_cast<long>(kQuaysideAddressCodes));
      }
      char list[64];
      if (AddressPathToZip(path, list, sizeof list, address.data(), zip.data()) > 0) {
        ASSERT_LT(std::strlen(list), sizeof list);
      }
    }
  };
  auto state_size = [](std::vector<uint8_t>& v) {
    const uint32_t n = static_cast<uint32_t>(v.size());
    v[4] = static_cast<uint8_t>(n >> 24), v[5] = static_cast<uint8_t>(n >> 16), v[6] = static_cast<uint8_t>(n >> 8),
    v[7] = static_cast<uint8_t>(n);
  };
  for (int which = 0; which < 2; ++which) {
    const std::vector<uint8_t>& good = which == 0 ? b.images.address : b.images.zip;
    for (size_t len = 8; len < good.size(); len += 3) {
      std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(len));
      state_size(cut);
      exercise(which == 0 ? cut : b.images.address, which == 0 ? b.images.zip : cut);
    }
    for (size_t at = 0; at < good.size(); ++at) {
      std::vector<uint8_t> bad = good;
      bad[at] ^= static_cast<uint8_t>(0x80 >> (at % 8));
      // The caller binds the service only when the stated size fits.
      if (((uint32_t{bad[4]} << 24) | (uint32_t{bad[5]} << 16) | (uint32_t{bad[6]} << 8) | bad[7]) > bad.size())
        continue;
      exercise(which == 0 ? bad : b.images.address, which == 0 ? b.images.zip : bad);
    }
  }
  // Null images.
  uint32_t path[kQuaysidePathWords] = {13, 0};
  uint16_t text[kQuaysideAddressCodes];
  char list[16];
  EXPECT_EQ(ZipToAddressPath("1000000", path, 16, nullptr, nullptr), 0);
  EXPECT_EQ(AddressPathToAddress(path, text, nullptr, 0), 0);
  EXPECT_EQ(AddressPathToZip(path, list, sizeof list, nullptr, nullptr), 0);
}

// Postal codes drawn with a fixed seed from the whole data: each gives the
// address the data says (the part its addresses share), and its path's
// codes list it.
TEST(Quayside, TheWholePostalDataReadsBack) {
  std::vector<skkzip::ZipEntry> zip;
  ASSERT_EQ(skkzip::read_zipcodes(QUORREL_SKK_ZIPCODE, zip), 0u)
      << QUORREL_SKK_ZIPCODE << " is missing: scripts/setup installs skkdic-extra";
  const Built b(zip);
  ASSERT_EQ(b.images.report.designated_missing, 0u);
  std::mt19937 pick(51);
  size_t checked = 0, exact = 0;
  while (checked < 1000) {
    const skkzip::ZipEntry& e = zip[std::uniform_int_distribution<size_t>(0, zip.size() - 1)(pick)];
    std::vector<addrdic::Word> addresses;
    for (const std::string& a : e.addresses) addresses.push_back(addrdic::word_of(a));
    const std::vector<uint32_t> path = path_of(e.code.c_str(), b);
    if (path.empty()) {
      // Only codes the builder left out are unknown: floors and addresses
      // it could not place.
      EXPECT_TRUE(b.images.report.floor_codes + b.images.report.refused > 0) << e.code;
      continue;
    }
    ++checked;
    const addrdic::Word text = text_of(path, b.address());
    ASSERT_FALSE(text.empty()) << e.code;
    if (addresses.size() == 1) {
      EXPECT_EQ(text, addresses[0]) << e.code;
      exact += text == addresses[0];
    }
    for (const addrdic::Word& a : addresses)
      EXPECT_TRUE(a.size() >= text.size() && std::equal(text.begin(), text.end(), a.begin())) << e.code;
    const std::string list = zips_of(path, b, 1 << 17);
    EXPECT_NE(("," + list + ",").find("," + e.code + ","), std::string::npos) << e.code;
  }
  EXPECT_GT(exact, 500u);
}

}  // namespace
