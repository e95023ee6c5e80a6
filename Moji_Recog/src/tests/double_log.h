// The log that the recording doubles of libraries loaded by name append to:
// the file QUORREL_TEST_DOUBLE_LOG names, one line per event (a load, an
// unload, a call and what it found). Nothing is written when it is unset,
// so a double loaded outside a test stays silent.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

namespace gctest {

// The log opened for appending, or null.
inline FILE* double_log_open() {
  const char* path = std::getenv("QUORREL_TEST_DOUBLE_LOG");
  if (path == nullptr || *path == '\0') return nullptr;
  return std::fopen(path, "a");
}

// Appends one line.
inline void double_log(const std::string& line) {
  if (FILE* f = double_log_open()) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

}  // namespace gctest
