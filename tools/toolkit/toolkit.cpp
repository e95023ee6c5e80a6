// Messages and input/output checks shared by the command-line programs.
#include "tools/toolkit/toolkit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/files.h"

namespace tk {

void say(const char* tool, const std::string& message) { std::fprintf(stderr, "%s: %s\n", tool, message.c_str()); }

int bad_argument(const char* tool, const std::string& what, const char* usage, int status) {
  std::fprintf(stderr, "%s: bad argument: %s\n%s\n", tool, what.c_str(), usage);
  return status;
}

void report(const char* tool, const std::string& what, uint32_t code, plat::ErrorSubject subject) {
  say(tool, what + ": " + plat::error_message(code, subject));
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool output_is_input(const char* tool, const std::string& output, std::initializer_list<std::string> inputs) {
  for (const std::string& in : inputs) {
    if (in.empty() || !same_file(output, in)) continue;
    say(tool, "output " + output + " is the input " + in + "; refused, nothing written");
    return true;
  }
  return false;
}

namespace {

namespace fs = std::filesystem;

// Where a write of `path` lands, as one text: the writer's file, in its
// folder with the folder's links and `..` resolved as far as it exists.
std::string output_place(const std::string& path) {
  const fs::path file = plat::written_file(path);
  const fs::path parent = file.has_parent_path() ? file.parent_path() : fs::path(".");
  std::error_code ec;
  const fs::path folder = fs::weakly_canonical(parent, ec);
  if (ec) return fs::absolute(file, ec).lexically_normal().string();
  return (folder / file.filename()).string();
}

}  // namespace

bool same_output(const std::string& a, const std::string& b) {
  return same_file(a, b) || output_place(a) == output_place(b);
}

bool output_is_output(const char* tool, const std::string& output, const std::string& other) {
  if (output.empty() || other.empty() || !same_output(output, other)) return false;
  say(tool, "output " + output + " is also the output " + other + "; refused, nothing written");
  return true;
}

uint32_t output_obstacle(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  if (S_ISDIR(st.st_mode)) return 5;
  if (S_ISREG(st.st_mode) && ((st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0)) return 5;
  // A FIFO is left to the writer's own open, which answers 233 at once when
  // nobody reads it: opening its write end here to look would hand a reader
  // already waiting an end of file before anything was written.
  return 0;
}

Position position_at(const char* text, uint64_t size, uint64_t offset) {
  Position p;
  if (offset > size) offset = size;
  for (uint64_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++p.line;
      p.column = 1;
    } else {
      ++p.column;
    }
  }
  return p;
}

}  // namespace tk
