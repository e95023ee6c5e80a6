// idx readers: the committed ten digits, and damaged files that must give an
// error naming the file.
#include "tools/dicdata/idx.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/bytes.h"
#include "platform/files.h"
#include "testkit/sandbox.h"

namespace {

// A failed read is recorded as a non-fatal failure and the empty vector is still returned, so the
// damage loop goes on to later cases.
std::vector<uint8_t> load(const std::string& path) {
  std::vector<uint8_t> b;
  EXPECT_EQ(plat::read_file(path, b), 0u) << path;
  return b;
}

// ASSERT in a void helper returns only from save; the calling test carries on after a failed
// write.
void save(const std::string& path, const std::vector<uint8_t>& b) {
  ASSERT_EQ(plat::write_file_atomic(path, b.data(), b.size(), false), 0u);
}

TEST(Idx, ReadsTheTenDigits) {
  dicdata::DigitSet d;
  std::string error;
  ASSERT_TRUE(dicdata::read_digit_files("data/ten-digits-images", "data/ten-digits-labels", d, error)) << error;
  ASSERT_EQ(d.size(), 10u);
  EXPECT_EQ(d.images.rows, 28u);
  EXPECT_EQ(d.images.cols, 28u);
  // Labels must be 0 to 9 in file order, so image i is the digit i.
  for (uint8_t i = 0; i < 10; ++i) EXPECT_EQ(d.labels[i], i);
  // The 1's column of dots: its centre dot at row 5, column 10 is full ink.
  EXPECT_EQ(d.image(1)[5 * 28 + 14], 255);
  // The top-left corner is paper, 0.
  EXPECT_EQ(d.image(1)[0], 0);
}

// Damage done to a good images file or labels file, and a word of the error.
struct Damage {
  const char* name;
  bool labels;                                   // damage the labels file
  // A captureless lambda, held as a plain function pointer, that damages the loaded bytes in
  // place.
  void (*edit)(std::vector<uint8_t>&);
  const char* says;
};

// Edits work on fixed header bytes: byte 3 of the leading big-endian word, the count at 4, and for
// images rows at 8 and columns at 12; "label ten" writes 10 at byte 12 of the labels file.
const Damage kDamage[] = {
    {"image magic", false, [](std::vector<uint8_t>& b) { b[3] = 0x01; }, "magic"},
    {"label magic", true, [](std::vector<uint8_t>& b) { b[3] = 0x03; }, "magic"},
    {"image count too big", false, [](std::vector<uint8_t>& b) { plat::put_be32(&b[4], 11); }, "size"},
    {"image count huge", false, [](std::vector<uint8_t>& b) { plat::put_be32(&b[4], 0xFFFFFFFF); }, "range"},
    {"rows huge", false, [](std::vector<uint8_t>& b) { plat::put_be32(&b[8], 0x40000000); }, "range"},
    {"columns zero", false, [](std::vector<uint8_t>& b) { plat::put_be32(&b[12], 0); }, "range"},
    {"images truncated", false, [](std::vector<uint8_t>& b) { b.pop_back(); }, "size"},
    {"images with a trailing byte", false, [](std::vector<uint8_t>& b) { b.push_back(0); }, "size"},
    {"header cut", false, [](std::vector<uint8_t>& b) { b.resize(10); }, "short"},
    {"empty images", false, [](std::vector<uint8_t>& b) { b.clear(); }, "short"},
    {"label ten", true, [](std::vector<uint8_t>& b) { b[8 + 4] = 10; }, "above 9"},
    {"label count too big", true, [](std::vector<uint8_t>& b) { plat::put_be32(&b[4], 11); }, "size"},
    {"labels for fewer images", true,
     [](std::vector<uint8_t>& b) {
       // Dropping one label and setting the count to 9 keeps the labels file consistent with
       // itself, so the error must come from comparing it with the 10 images.
       b.pop_back();
       plat::put_be32(&b[4], 9);
     },
     "9 labels for 10 images"},
};

// Each case starts from fresh copies of both good files, damages one, saves both under the names
// read_digits looks for, and expects an error that begins with the damaged file's path, holds the
// case's word, and leaves the set empty.
TEST(Idx, DamagedFilesGiveAnErrorNamingTheFile) {
  testkit::Sandbox sb;
  const std::string dir = sb.make_dir("idx");
  for (const Damage& d : kDamage) {
    std::vector<uint8_t> images = load("data/ten-digits-images"), labels = load("data/ten-digits-labels");
    d.edit(d.labels ? labels : images);
    save(dir + "/" + dicdata::kDigitImagesFile, images);
    save(dir + "/" + dicdata::kDigitLabelsFile, labels);
    dicdata::DigitSet set;
    std::string error;
    EXPECT_FALSE(dicdata::read_digits(dir, set, error)) << d.name;
    const std::string file = dir + "/" + (d.labels ? dicdata::kDigitLabelsFile : dicdata::kDigitImagesFile);
    // rfind(x, 0) == 0 is a prefix test: the path followed by ": " must open the message.
    EXPECT_EQ(error.rfind(file + ": ", 0), 0u) << d.name << ": " << error;
    EXPECT_NE(error.find(d.says), std::string::npos) << d.name << ": " << error;
    EXPECT_EQ(set.size(), 0u) << d.name;
  }
}

TEST(Idx, AMissingFileIsNamed) {
  dicdata::DigitSet set;
  std::string error;
  // The images file exists and the labels file does not, so the message must name the labels path.
  EXPECT_FALSE(dicdata::read_digit_files("data/ten-digits-images", "data/no-such-labels", set, error));
  EXPECT_EQ(error.rfind("data/no-such-labels: cannot be read", 0), 0u) << error;
}

}  // namespace
