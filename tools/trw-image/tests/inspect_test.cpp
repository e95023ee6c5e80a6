// trw-image inspect on the matcher's golden dictionary: the report a person
// reads, the images it writes, and the files it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/trw-image/inspect.h"
#include "tools/trw-image/pbm.h"
#include "platform/files.h"
#include "testkit/sandbox.h"

namespace {

// The matcher's tests keep the golden dictionary (the tests run in this
// folder).
const std::string kGolden = "../../../pagematch/tests/golden/dict_small.bin";

// Runs inspect on the golden dictionary, writing into a subfolder that does not exist yet. It
// checks report fragments, the 64 x 48 form image, and that each named image file was made.
TEST(Inspect, ReportsAndWritesTheImages) {
  testkit::Sandbox sb;
  const std::string dir = sb.make_dir("out") + "/images";  // made on demand
  std::string out, err;
  ASSERT_EQ(trwimage::inspect_dictionary(kGolden, dir, out, err), 0) << err;
  EXPECT_EQ(err, "");
  // Each fragment is searched anywhere in the report, so line order and extra lines do not matter.
  for (const char* want : {"header: \"SKELD \" 1 16, length word 3392", "   0 form image        offset    256 length    252",
                           "64 x 48, 200 x 200 dpi, mode 242, 220 coded bytes", "3 anchors, entries of 20 bytes",
                           "8 x 6 cells, mode 225", "4 x 3 half-cells, 576 patch bytes", "3 frame lines, runs 7 + 3",
                           "2 labels, kinds 2 and 1", "cells 8 x 6, coarse map 4 x 3", "field regions 3",
                           "fields: 5", "  2: 16,26 - 23,33 kind 0x82"})
    EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
  trwimage::Pbm form;
  std::string error;
  ASSERT_TRUE(trwimage::read_pbm(dir + "/form.pbm", form, error)) << error;
  EXPECT_EQ(form.width, 64);
  EXPECT_EQ(form.height, 48);
  for (const char* f : {"quarter.pbm", "coarse.pbm", "erased.pbm", "coarse-form.pbm", "coarse-lineless.pbm",
                        "anchor0.pbm", "anchor2.pbm"})
    EXPECT_TRUE(plat::file_exists(dir + "/" + f)) << f;
}

// Three damaged copies must each give 3 with a known message in err, and a missing file must give
// 2.
TEST(Inspect, RefusesDamagedFiles) {
  testkit::Sandbox sb;
  const std::string dir = sb.make_dir("in");
  std::vector<uint8_t> good;
  ASSERT_EQ(plat::read_file(kGolden, good), 0u);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int rc;
    const char* message;
  };
  // Dropping the last 10 bytes leaves fewer bytes than the length word asks for; changing the
  // first byte breaks the magic, which the restore rejects with the status code checked below.
  std::vector<uint8_t> magic = good, shorter(good.begin(), good.end() - 10);
  magic[0] = 'X';
  const Case cases[] = {
      {"bad magic", magic, 3, "0xE2852440"},
      {"shorter than its length word", shorter, 3, "shorter than its header says"},
      {"tiny", {1, 2, 3}, 3, "shorter than its header says"},
  };
  for (const Case& c : cases) {
    const std::string path = dir + "/d.bin";
    // Each case overwrites the same file.
    ASSERT_EQ(plat::write_file_atomic(path, c.bytes.data(), c.bytes.size()), 0u);
    std::string out, err;
    EXPECT_EQ(trwimage::inspect_dictionary(path, "", out, err), c.rc) << c.what;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
  }
  std::string out, err;
  // A missing file is a read error (2); its message is not checked.
  EXPECT_EQ(trwimage::inspect_dictionary(dir + "/missing.bin", "", out, err), 2);
}

}  // namespace
