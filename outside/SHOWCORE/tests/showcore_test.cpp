// The display engine stand-in: images expanded into handles from BMP and G4
// TIFF files the test drew, the live count, refusals and their last errors.
#include <gtest/gtest.h>

#include <string>
#include <tiffio.h>
#include <vector>

#include "outside/SHOWCORE/showcore.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "testkit/bitdraw.h"
#include "testkit/imagefiles.h"
#include "testkit/sandbox.h"

namespace {

testkit::Bitmap drawing() {
  testkit::Bitmap b(120, 40);
  b.fill_rect(5, 5, 60, 20);
  b.fill_rect(70, 10, 110, 35);
  return b;
}

TEST(Showcore, ExpandsBmpAndG4TiffIntoHandlesAndReleasesThem) {
  testkit::Sandbox sandbox;
  const std::string dir = sandbox.make_dir("images");
  const std::string bmp = dir + "/field.bmp";
  const std::string tif = dir + "/field.tif";
  ASSERT_TRUE(testkit::write_bytes(bmp, testkit::bmp_bytes(drawing(), 200, 200, false)));
  ASSERT_TRUE(testkit::write_tiff_file(tif, {testkit::TiffPage{drawing(), 200, 200, COMPRESSION_CCITTFAX4, true, ""}}));
  const int32_t before = ts_live_handles();
  void* a = nullptr;
  void* b = nullptr;
  ASSERT_EQ(ts_start(const_cast<char*>(bmp.c_str()), &a), 0);
  ASSERT_EQ(ts_start(const_cast<char*>(tif.c_str()), &b), 0);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(ts_live_handles(), before + 2);
  EXPECT_EQ(ts_end(a), 0);
  EXPECT_EQ(ts_live_handles(), before + 1);
  EXPECT_NE(ts_end(a), 0);  // released already
  EXPECT_EQ(ts_end(b), 0);
  EXPECT_EQ(ts_live_handles(), before);
}

TEST(Showcore, RefusesWhatItCannotReadWithANonZeroLastError) {
  testkit::Sandbox sandbox;
  const std::string dir = sandbox.make_dir("images");
  std::vector<uint8_t> tiff;
  const std::string whole = dir + "/whole.tif";
  ASSERT_TRUE(testkit::write_tiff_file(whole, {testkit::TiffPage{drawing(), 200, 200, COMPRESSION_CCITTFAX4, true, ""}}));
  ASSERT_EQ(plat::read_file(whole, tiff), 0u);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"text.tif", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}},
      {"empty.bmp", {}},
      {"truncated.tif", std::vector<uint8_t>(tiff.begin(), tiff.begin() + static_cast<long>(tiff.size() / 3))},
      {"grey.bmp", testkit::bmp_bytes_deep(16, 16, 8, 200)},
  };
  for (const auto& c : cases) {
    const std::string path = dir + "/" + c.name;
    ASSERT_TRUE(testkit::write_bytes(path, c.bytes));
    void* handle = reinterpret_cast<void*>(0x1);
    plat::SetLastError(0);
    EXPECT_EQ(ts_start(const_cast<char*>(path.c_str()), &handle), -1) << c.name;
    EXPECT_EQ(plat::GetLastError(), plat::kErrorInvalidData) << c.name;
    EXPECT_EQ(handle, reinterpret_cast<void*>(0x1)) << c.name;
  }
  void* handle = nullptr;
  const std::string missing = dir + "/missing.tif";
  EXPECT_EQ(ts_start(const_cast<char*>(missing.c_str()), &handle), -1);
  EXPECT_EQ(ts_start(nullptr, &handle), -1);
  EXPECT_NE(ts_end(nullptr), 0);
  int other = 0;
  EXPECT_NE(ts_end(&other), 0);
}

}  // namespace
