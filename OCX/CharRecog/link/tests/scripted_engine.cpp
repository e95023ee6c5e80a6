// The scripted test engine (see scripted_engine.h for its script).
#include "OCX/CharRecog/link/tests/scripted_engine.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "OCX/CharRecog/link/engineframe.h"
#include "platform/registry.h"

namespace {

// Both paths are set beside the script only when a script is named; without one they stay empty
// and append then records nothing, so an unscripted engine leaves no .bytes or .info file.
std::string g_bytes_path;
std::string g_info_path;
// Filled by "result" steps in script order and consumed by on_frame, one file per STARTRCG.
std::deque<std::string> g_result_files;
// Keyword to its queued answers; serve sends and drops the front one for each frame whose keyword
// matches, so two "answer SETFMT" lines answer the first two SETFMT frames in order.
std::map<std::string, std::deque<std::string>> g_answers;
// Set by "ignore-quit"; serve still answers QUIT, then hangs instead of exiting.
bool g_ignore_quit = false;

// The file is opened in append mode on every call, so bytes and info lines from the whole run
// accumulate in order.
void append(const std::string& path, const void* data, size_t n) {
  if (path.empty()) return;
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
}

void info(const std::string& line) {
  const std::string l = line + "\n";
  append(g_info_path, l.data(), l.size());
}

// pause returns after any handled signal, so the loop keeps the process here until a signal ends
// it.
[[noreturn]] void hang() {
  for (;;) pause();
}

// Reads exactly n bytes; false at the end of input.
bool read_exact(void* data, size_t n) {
  // Each chunk is recorded as soon as it is read, so .bytes also holds a frame cut short by the
  // end of input; EINTR retries, and 0 from read (the end of input) or an error returns false.
  char* p = static_cast<char*>(data);
  while (n > 0) {
    const ssize_t r = read(0, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    append(g_bytes_path, p, static_cast<size_t>(r));
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

// Any failed write exits with 4; with SIGPIPE ignored, a host that closed its end shows up here as
// a write error.
void write_exact(const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t w = write(1, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) std::_Exit(4);
    p += w;
    n -= static_cast<size_t>(w);
  }
}

// A frame's head alone: the tests' cut and oversized frames follow it with
// fewer or more bytes than a frame holds.
void write_length(size_t n) {
  uint8_t head[readpanel::kFrameHead];
  readpanel::PutEngineFrameLength(head, n);
  write_exact(head, sizeof head);
}

void reply(const std::string& text) {
  // The whole frame, head, text and terminator, goes out in one write_exact call.
  const std::string frame = readpanel::EncodeEngineFrame(text);
  write_exact(frame.data(), frame.size());
}

// One frame: its text without the terminator. False at the end of input.
bool frame(std::string* text) {
  // The length comes from the head and covers the terminator, which is dropped only when it is
  // present; a length of 0 gives empty text without a second read.
  uint8_t head[readpanel::kFrameHead];
  if (!read_exact(head, readpanel::kFrameHead)) return false;
  const size_t n = readpanel::EngineFrameLength(head);
  std::string t(n, '\0');
  if (n > 0 && !read_exact(t.data(), n)) return false;
  if (!t.empty() && t.back() == '\0') t.pop_back();
  *text = t;
  return true;
}

// Text up to the first blank, or all of it: "SETIMG page.tif" gives "SETIMG", "QUIT" gives "QUIT".
std::string keyword_of(const std::string& text) {
  const size_t blank = text.find(' ');
  return blank == std::string::npos ? text : text.substr(0, blank);
}

// What every frame does besides its answer: STARTRCG writes the canned
// result and records the registry's ProductCode.
void on_frame(const std::string& text) {
  if (keyword_of(text) != "STARTRCG") return;
  // The note reads -1 when the value cannot be read or is not a DWORD.
  uint32_t type = 0, value = 0, size = sizeof value;
  const uint32_t rc = plat::reg_get_value(HKEY_LOCAL_MACHINE, plat::kFamilyKey, "ProductCode", &type, &value, &size);
  info("ProductCode " + std::to_string(rc == 0 && type == REG_DWORD ? static_cast<int64_t>(value) : -1));
  if (g_result_files.empty()) return;
  // Everything after the first blank: "STARTRCG out.NOT" names "out.NOT".
  const std::string path = text.substr(text.find(' ') + 1);
  // Each queued file serves one STARTRCG; the last serves every later one.
  const std::string file = g_result_files.front();
  if (g_result_files.size() > 1) g_result_files.pop_front();
  std::ifstream in(file, std::ios::binary);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // The target is truncated first, so it ends up an exact copy of the queued file.
  out << in.rdbuf();
}

// on_frame runs before the answer is written, so the ProductCode note and result file exist by the
// time the host reads the reply.
[[noreturn]] void serve() {
  for (;;) {
    std::string text;
    if (!frame(&text)) std::exit(0);
    on_frame(text);
    const std::string key = keyword_of(text);
    auto it = g_answers.find(key);
    if (it != g_answers.end() && !it->second.empty()) {
      reply(it->second.front());
      it->second.pop_front();
    } else {
      reply("READY 00000000");
    }
    // QUIT is answered before the engine exits or hangs, so the host always gets a reply to read.
    if (key == "QUIT") {
      if (g_ignore_quit) hang();
      std::exit(0);
    }
  }
}

// Writes "args" with each argument after a blank (for example "args -IPC"), then "fds" with the
// open descriptors in ascending order, leaving out the dot entries and the descriptor opendir
// itself holds.
void record_start(int argc, char** argv) {
  std::string args = "args";
  for (int i = 1; i < argc; ++i) args += std::string(" ") + argv[i];
  std::string fds = "fds";
  if (DIR* d = opendir("/proc/self/fd")) {
    std::vector<int> list;
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      const int fd = std::atoi(e->d_name);
      if (fd != dirfd(d)) list.push_back(fd);
    }
    closedir(d);
    std::sort(list.begin(), list.end());
    for (int fd : list) fds += " " + std::to_string(fd);
  }
  info(args);
  info(fds);
}

}  // namespace

int main(int argc, char** argv) {
  // A host that went away must not kill the engine silently in a test.
  signal(SIGPIPE, SIG_IGN);
  // A missing or empty variable leaves no steps, so the engine records nothing and goes straight
  // to serve.
  const char* script = std::getenv(scripted_engine::kScriptVariable);
  std::vector<std::string> steps;
  if (script != nullptr && script[0] != '\0') {
    g_bytes_path = std::string(script) + scripted_engine::kBytesSuffix;
    g_info_path = std::string(script) + scripted_engine::kInfoSuffix;
    std::ifstream in(script);
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#') continue;
      steps.push_back(line);
    }
  }
  record_start(argc, argv);
  for (const std::string& step : steps) {
    std::istringstream s(step);
    std::string op;
    s >> op;
    // Returns the step after skip_words blanks, trailing blanks kept: in "answer SETSCNR READY
    // 00000000", rest(2) is "READY 00000000"; with too few blanks it is empty, so "answer SETSCNR
    // " queues an empty answer.
    auto rest = [&](size_t skip_words) {
      size_t at = 0;
      for (size_t w = 0; w < skip_words; ++w) {
        at = step.find(' ', at);
        if (at == std::string::npos) return std::string();
        ++at;
      }
      return step.substr(at);
    };
    // Reaching the end of input here ends the engine with 0 instead of running the remaining
    // steps.
    if (op == "frame") {
      std::string text;
      if (!frame(&text)) return 0;
      on_frame(text);
    } else if (op == "reply") {
      reply(rest(1));
    } else if (op == "cut") {
      size_t n = 0;
      s >> n;
      const std::string text = rest(2);
      write_length(text.size() + 1);
      write_exact(text.c_str(), std::min(n, text.size() + 1));
    } else if (op == "big") {
      size_t n = 0;
      s >> n;
      write_length(n);
      write_exact(std::string(n, 'A').data(), n);
    } else if (op == "sleep") {
      int ms = 0;
      s >> ms;
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    } else if (op == "exit") {
      // _Exit ends at once with the code, without flushing or running exit handlers.
      int code = 0;
      s >> code;
      std::_Exit(code);
    } else if (op == "close-input") {
      close(0);
      info("input closed");
    } else if (op == "close-output") {
      close(1);
    } else if (op == "hang") {
      hang();
    } else if (op == "result") {
      g_result_files.push_back(rest(1));
    } else if (op == "answer") {
      std::string key;
      s >> key;
      g_answers[key].push_back(rest(2));
    } else if (op == "ignore-quit") {
      g_ignore_quit = true;
    } else if (op == "serve") {
      serve();
    } else {
      std::fprintf(stderr, "scripted engine: unknown step: %s\n", step.c_str());
      return 99;
    }
  }
  // The script ran out without ending the process, so the well-behaved loop takes over.
  serve();
}
