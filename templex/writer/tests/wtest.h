// Helpers for the writer tests: a sandbox per test, definitions read from
// text, files written and read back, trees compared, and work done in a child
// process (so a test can lower its rights or its file-size limit).
#pragma once
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "templex/tbformat.h"
#include "testkit/golden.h"
#include "testkit/sandbox.h"

namespace wtest {

inline uint32_t U(int32_t c) { return static_cast<uint32_t>(c); }

// Local time is UTC in these tests, so the date comment is fixed.
inline void utc() {
  setenv("TZ", "UTC", 1);
  tzset();
}

// 2026-12-14 09:05 UTC.
inline constexpr uint32_t kWhen = 1797239100u;

inline std::string slurp(const std::string& path) {
  const auto b = testkit::read_bytes(path);
  return std::string(b.begin(), b.end());
}

class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    utc();
    dir_ = sandbox_.make_dir("work");
  }
  std::string path(const std::string& leaf) const { return dir_ + "/" + leaf; }

  // Reads a definition text given in UTF-8 source form (Shift-JIS in the
  // binary) through a file, as every caller reads one.
  std::unique_ptr<CTBFMT_HEAD> read_text(std::string_view text, int32_t* rc = nullptr,
                                         const std::string& leaf = "in.def") {
    testkit::write_bytes(path(leaf), text);
    return read_file(path(leaf), rc);
  }
  static std::unique_ptr<CTBFMT_HEAD> read_file(const std::string& p, int32_t* rc = nullptr) {
    auto h = std::make_unique<CTBFMT_HEAD>();
    const int32_t r = h->head_Make_Class(p.c_str(), nullptr);
    if (rc) *rc = r;
    return h;
  }

  testkit::Sandbox sandbox_;
  std::string dir_;
};

// The lines of a text whose line ends are CR LF, without them.
inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t e = text.find("\r\n", start);
    if (e == std::string::npos) e = text.size();
    out.push_back(text.substr(start, e - start));
    start = e + 2;
  }
  return out;
}

// A tree dump without what legitimately differs between two reads of the
// same definition from different texts: record numbers (the sheet-ID field
// is written first, so numbers follow the written order), the field-number
// lists of knowledge records (their joined names stay) and the text line.
inline std::string tree(CTBFMT_HEAD& h) {
  static const std::regex numbers(R"( (no|textline)=\d+| (zipno|yomino|knjno)=\[[0-9,]*\])");
  return std::regex_replace(h.head_Dump_Tree(), numbers, "");
}

// Runs `work` in a child process and answers its result (0..255), or -1 when
// the child did not end normally.
inline int in_child(const std::function<int()>& work) {
  const pid_t pid = fork();
  if (pid == 0) _exit(work() & 0xFF);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// In a child: give up root rights (a read-only folder does not stop root).
inline bool drop_rights() {
  if (geteuid() != 0) return true;
  return setgid(65534) == 0 && setuid(65534) == 0;
}

// In a child: a disk that is full after `bytes` bytes of any one file.
inline void limit_file_size(rlim_t bytes) {
  signal(SIGXFSZ, SIG_IGN);
  rlimit lim{bytes, bytes};
  setrlimit(RLIMIT_FSIZE, &lim);
}

}  // namespace wtest
