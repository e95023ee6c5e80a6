// Starting another program: posix_spawnp over an argument vector.
//
// A child that nobody waits for is reaped by a small detached thread, so
// that a program started "without waiting" leaves no zombie behind and the
// caller's own SIGCHLD handling stays untouched.
#include "platform/process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "platform/errors.h"

extern char** environ;

namespace plat {

namespace {

uint32_t fail(uint32_t code) {
  SetLastError(code);
  return code;
}

}  // namespace

uint32_t start_process(const std::string& program, const std::vector<std::string>& args, bool wait,
                       uint32_t* exit_code) {
  if (program.empty()) return fail(87);
  std::vector<std::string> owned;
  owned.reserve(args.size() + 1);
  owned.push_back(program);
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(owned.size() + 1);
  for (std::string& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  // glibc's posix_spawnp reports a failed exec (not found, not executable)
  // as its result, so no pipe of our own is needed to learn of it.
  const int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    if (rc == ENOENT || rc == ENOTDIR) return fail(2);
    if (rc == EACCES || rc == ENOEXEC || rc == EPERM) return fail(5);
    if (rc == ENOMEM || rc == EAGAIN) return fail(8);
    return fail(win32_from_errno(rc));
  }
  if (!wait) {
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    return 0;
  }
  int status = 0;
  pid_t got;
  while ((got = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (got < 0) return fail(win32_from_errno(errno));
  if (exit_code) {
    if (WIFEXITED(status))
      *exit_code = static_cast<uint32_t>(WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
      *exit_code = 128u + static_cast<uint32_t>(WTERMSIG(status));
    else
      *exit_code = 0;
  }
  return 0;
}

}  // namespace plat
