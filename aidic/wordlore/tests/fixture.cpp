/*
 * Carries out the test support the header declares. Hex fixtures become byte images, and files are
 * read and written whole. Dates become clock values for the time seam. Each DictTest starts and
 * ends with the dictionary closed and console output gathered into console_, and TearDown resets
 * the seams to nullptr.
 */
#include "aidic/wordlore/tests/fixture.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

#include "aidic/wordlore/aidic.h"
#include "aidic/wordlore/aidic_dict.h"
#include "platform/console.h"

namespace wordlore_test {

std::vector<uint8_t> load_fixture(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  std::vector<uint8_t> image;
  std::string line;
  while (std::getline(in, line)) {
    // Text after '#' is cut off before parsing, so a line that is only a comment has no colon and
    // is skipped below.
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string head = line.substr(0, colon);
    std::istringstream rest(line.substr(colon + 1));
    if (head == "size") {
      size_t n = 0;
      rest >> std::hex >> n;
      // "size: N" resizes to N, dropping any bytes already set past N; byte lines that come later
      // may grow the image again.
      image.resize(n);
      continue;
    }
    // A head that is not hexadecimal makes std::stoul throw out of the loader.
    size_t at = std::stoul(head, nullptr, 16);
    unsigned v = 0;
    // Bytes fill consecutive offsets, so "10: 01 02" sets 0x10 and 0x11, growing the image as
    // needed.
    while (rest >> std::hex >> v) {
      if (at >= image.size()) image.resize(at + 1);
      image[at++] = static_cast<uint8_t>(v);
    }
  }
  return image;
}

std::vector<uint8_t> undated(std::vector<uint8_t> bytes) {
  // Shorter images are cleared only as far as they reach.
  for (size_t i = 4; i < 10 && i < bytes.size(); ++i) bytes[i] = 0;
  return bytes;
}

std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

uint32_t seconds_of(Date d) {
  tm t{};
  // tm_year counts from 1900, so year 24 gives 124, that is 2024; noon with tm_isdst -1 leaves a
  // daylight shift unable to move the date.
  t.tm_year = 100 + d.year;
  t.tm_mon = d.month - 1;
  t.tm_mday = d.day;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  return static_cast<uint32_t>(mktime(&t));
}

std::vector<std::string> enumerate() {
  std::vector<std::string> out;
  AIDIC_ResetPoint();
  char reading[AIDIC_TEXT_BUFFER], written[AIDIC_TEXT_BUFFER];
  uint16_t c = 0;
  // Rewinds first, then collects until the first nonzero answer.
  while (AIDIC_GetPairWord(reading, written, &c) == 0)
    out.push_back(std::to_string(c) + ":" + reading + "/" + written);
  return out;
}

void DictTest::SetUp() {
  // Closing first means no dictionary left open by an earlier test leaks in.
  AIDIC_CloseDict();
  dir_ = sandbox_.make_dir("dict");
  plat::console_attach();
  plat::console_set_sink([this](const std::string& text) { console_ += text; });
  set_date(kToday);
}

void DictTest::TearDown() {
  AIDIC_CloseDict();
  plat::console_set_sink(nullptr);
  plat::console_detach();
  wordlore::set_time_source(nullptr);
  wordlore::set_copy_source(nullptr);
  wordlore::set_write_check(nullptr);
}

void DictTest::set_date(Date d) {
  const uint32_t s = seconds_of(d);
  // The clock seam answers the same seconds on every call until the date is set again.
  wordlore::set_time_source([s] { return s; });
}

}  // namespace wordlore_test
