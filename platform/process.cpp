// Starting another program: posix_spawnp over an argument vector, and a
// child spoken to over two stream sockets (posix_spawn with file actions).
//
// A child that nobody waits for is reaped by a small detached thread, so
// that a program started "without waiting" leaves no zombie behind and the
// caller's own SIGCHLD handling stays untouched.
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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

namespace {

uint32_t spawn_error(int rc) {
  switch (rc) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EACCES: case EPERM: case EISDIR: return 5;
    case ENOEXEC: return 193;
    case ENOMEM: case EAGAIN: return 8;
    case EMFILE: case ENFILE: return 4;
    default: return win32_from_errno(rc);
  }
}

// A close-on-exec copy of `fd` at 3 or above, so that placing the child's
// standard descriptors never lands on one of the caller's own ends.
int above_standard(int fd) {
  if (fd > 2) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  close(fd);
  return moved;
}

void close_if_open(int fd) {
  if (fd >= 0) close(fd);
}

}  // namespace

uint32_t start_piped_process(const std::string& path, const std::vector<std::string>& args, PipedChild* child) {
  if (child == nullptr) return fail(87);
  *child = PipedChild{};
  if (path.empty()) return fail(87);

  // [0] the caller's end, [1] the child's end of each stream.
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  auto close_all = [&] {
    for (int fd : {in[0], in[1], out[0], out[1]}) close_if_open(fd);
  };
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0 ||
      socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, out) != 0) {
    const int e = errno;
    close_all();
    return fail(spawn_error(e));
  }
  for (int* fd : {&in[0], &in[1], &out[0], &out[1]}) {
    *fd = above_standard(*fd);
    if (*fd < 0) {
      const int e = errno;
      close_all();
      return fail(spawn_error(e));
    }
  }
  // Each stream goes one way only.
  shutdown(in[0], SHUT_RD);
  shutdown(out[0], SHUT_WR);

  std::vector<std::string> owned;
  owned.reserve(args.size() + 1);
  owned.push_back(path);
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(owned.size() + 1);
  for (std::string& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    close_all();
    return fail(8);
  }
  int rc = posix_spawn_file_actions_adddup2(&actions, in[1], 0);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // A closed descriptor 2 would be taken by the next file the child opens.
  if (rc == 0 && fcntl(2, F_GETFD) < 0)
    rc = posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Whatever the caller holds without close-on-exec stays out of the child.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // The child starts with default signal handling, whatever the caller set.
  posix_spawnattr_t attr;
  bool attr_made = false;
  if (rc == 0) {
    rc = posix_spawnattr_init(&attr);
    attr_made = rc == 0;
  }
  if (rc == 0) {
    sigset_t none;
    sigset_t pipe_only;
    sigemptyset(&none);
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &pipe_only);
    rc = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  pid_t pid = -1;
  if (rc == 0) rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (attr_made) posix_spawnattr_destroy(&attr);
  close_if_open(in[1]);
  close_if_open(out[1]);
  in[1] = out[1] = -1;
  if (rc != 0) {
    close_all();
    return fail(spawn_error(rc));
  }
  child->pid = pid;
  child->input = in[0];
  child->output = out[0];
  return 0;
}

uint32_t stream_write(int fd, const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE || errno == ECONNRESET) return fail(kErrorBrokenPipe);
      return fail(win32_from_errno(errno));
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return 0;
}

uint32_t stream_read(int fd, void* data, size_t n) {
  char* p = static_cast<char*>(data);
  while (n > 0) {
    const ssize_t r = read(fd, p, n);
    if (r < 0) {
      if (errno == EINTR) continue;
      if (errno == ECONNRESET || errno == EPIPE) return fail(kErrorBrokenPipe);
      return fail(win32_from_errno(errno));
    }
    if (r == 0) return fail(kErrorBrokenPipe);
    p += r;
    n -= static_cast<size_t>(r);
  }
  return 0;
}

void stream_close(int* fd) {
  if (fd == nullptr || *fd < 0) return;
  close(*fd);
  *fd = -1;
}

uint32_t wait_process(int pid, uint32_t timeout_ms, uint32_t* exit_code) {
  if (pid <= 0) return fail(87);
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
  auto pause = std::chrono::microseconds(200);
  for (;;) {
    int status = 0;
    const pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) {
      uint32_t code = 0;
      if (WIFEXITED(status))
        code = static_cast<uint32_t>(WEXITSTATUS(status));
      else if (WIFSIGNALED(status))
        code = 128u + static_cast<uint32_t>(WTERMSIG(status));
      if (exit_code) *exit_code = code;
      return 0;
    }
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(87);
    }
    const auto now = clock::now();
    if (now >= deadline) return fail(258);
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now);
    std::this_thread::sleep_for(pause < left ? pause : left);
    if (pause < std::chrono::milliseconds(10)) pause *= 2;
  }
}

uint32_t kill_process(int pid) {
  if (pid <= 0) return fail(87);
  if (kill(pid, SIGKILL) != 0) return fail(87);
  return 0;
}

}  // namespace plat
