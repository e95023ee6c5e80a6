// Golden-file comparison.
#include "testkit/golden.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/files.h"

namespace testkit {

// A missing or unreadable file yields an empty vector, so callers cannot tell it apart from an
// empty file.
std::vector<uint8_t> read_bytes(const std::string& path) {
  std::vector<uint8_t> out;
  // A file that cannot be read reads as empty; the comparison then says so.
  if (plat::read_file(path, out) != 0) out.clear();
  return out;
}

// Opening with trunc means a shorter new golden fully replaces a longer old one, with no stale
// trailing bytes left behind.
void write_bytes(const std::string& path, std::string_view bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string first_difference(std::string_view expected, std::string_view actual) {
  const size_t n = std::min(expected.size(), actual.size());
  size_t i = 0;
  while (i < n && expected[i] == actual[i]) ++i;
  if (i == n && expected.size() == actual.size()) return std::string();
  // The line number counts newlines in the expected bytes before the difference. For "ab\ncd"
  // against "ab\nce", i is 4 and the line is 2.
  size_t line = 1;
  for (size_t k = 0; k < i; ++k)
    if (expected[k] == '\n') ++line;
  auto hex = [](std::string_view s, size_t at) {
    std::ostringstream o;
    // Context runs from up to 8 bytes before the difference to 15 after, with the differing byte
    // in brackets. When the string ends exactly at i, no bracket is shown.
    const size_t from = at > 8 ? at - 8 : 0;
    for (size_t k = from; k < std::min(s.size(), at + 16); ++k) {
      char buf[8];
      std::snprintf(buf, sizeof buf, k == at ? "[%02x]" : "%02x ", static_cast<unsigned char>(s[k]));
      o << buf;
    }
    return o.str();
  };
  std::ostringstream o;
  o << "first difference at byte " << i << " (line " << line << "); expected size " << expected.size()
    << ", actual size " << actual.size() << "\n  expected: " << hex(expected, i) << "\n  actual:   "
    << hex(actual, i);
  return o.str();
}

::testing::AssertionResult matches_golden(const std::string& path, std::string_view actual) {
  // Only the exact value "1" switches to writing. Writing skips the comparison entirely and always
  // reports success.
  if (const char* u = std::getenv("QUORREL_UPDATE_GOLDEN"); u != nullptr && std::string(u) == "1") {
    write_bytes(path, actual);
    return ::testing::AssertionSuccess() << "golden file written: " << path;
  }
  std::vector<uint8_t> expected;
  if (plat::read_file(path, expected) != 0)
    return ::testing::AssertionFailure() << "golden file missing: " << path
                                         << " (run with QUORREL_UPDATE_GOLDEN=1 to write it)";
  const std::string_view e(reinterpret_cast<const char*>(expected.data()), expected.size());
  const std::string diff = first_difference(e, actual);
  if (diff.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << path << ": " << diff;
}

}  // namespace testkit
