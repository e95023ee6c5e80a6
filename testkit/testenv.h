// Small helpers that tests of libraries loaded by name share: an
// environment variable set for a scope (the library folder, a double's log
// or answer), and a file read back whole or line by line.
//
//   testkit::Env dir("QUORREL_LIB_DIR", folder);   // unset again at scope end
//   EXPECT_EQ(testkit::slurp(log), "load\nunload\n");
#pragma once
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testkit {

struct Env {
  std::string name;
  Env(const char* n, const std::string& v) : name(n) { setenv(n, v.c_str(), 1); }
  ~Env() { unsetenv(name.c_str()); }
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;
};

// The whole file; empty when it cannot be read.
inline std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The file's lines without their ends; none when it cannot be read.
inline std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

}  // namespace testkit
