// Golden files: compare bytes with a committed file, show the first difference.
//
//   EXPECT_TRUE(testkit::matches_golden("golden/minimal.txt", bytes));
//
// Paths are relative to the test's working directory (the test folder).
// With QUORREL_UPDATE_GOLDEN=1 in the environment the golden file is written
// from the actual bytes instead, and the check passes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace testkit {

std::vector<uint8_t> read_bytes(const std::string& path);
void write_bytes(const std::string& path, std::string_view bytes);

::testing::AssertionResult matches_golden(const std::string& path, std::string_view actual);
inline ::testing::AssertionResult matches_golden(const std::string& path,
                                                 const std::vector<uint8_t>& actual) {
  return matches_golden(path, std::string_view(reinterpret_cast<const char*>(actual.data()), actual.size()));
}

// The first difference of two byte strings, with offsets, line and a few bytes
// of context in hex (empty when equal).
std::string first_difference(std::string_view expected, std::string_view actual);

}  // namespace testkit
