// Test support for the knowledge dictionary: hand-written byte fixtures,
// file helpers, console capture and a clean dictionary state per test.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testkit/sandbox.h"

namespace wordlore_test {

// A byte image described by a text fixture: lines "OFFSET: BYTES", both in
// hexadecimal, bytes separated by blanks; "size: N" sets the image size;
// "#" starts a comment. Unlisted bytes are 0.
std::vector<uint8_t> load_fixture(const std::string& path);

// A file image with its dates (bytes 4-9) cleared.
std::vector<uint8_t> undated(std::vector<uint8_t> bytes);

std::vector<uint8_t> read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);

// A date as the file stores it: year % 100, month, day.
struct Date {
  uint8_t year, month, day;
};
// Noon local time of the date, as seconds since 1970.
uint32_t seconds_of(Date d);

// Every pair word of the open dictionary, in enumeration order, as
// "class:reading/written".
std::vector<std::string> enumerate();

// Per test: a sandbox, the console captured, the dictionary closed before
// and after, the seams restored, a fixed clock.
class DictTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  const std::string& console() const { return console_; }
  void clear_console() { console_.clear(); }
  void set_date(Date d);

  static constexpr Date kToday{24, 5, 17};

 private:
  testkit::Sandbox sandbox_;
  std::string dir_;
  std::string console_;
};

}  // namespace wordlore_test
