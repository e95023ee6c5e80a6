// Files: stored-path resolution, whole reads, atomic replacement, mappings.
//
//   UniqueFd        every descriptor here is owned, so no failure path closes
//   resolve_path    stored path text to a Linux path, kept inside its drive
//   read_file       any readable kind of file to its end, with a cap; a FIFO
//                   without a writer answers at once
//   AtomicFile      temporary file and rename for regular files, write-through
//                   for devices and FIFOs, read-only files refused
//   MappedFile      a mapping, or the content read where none can be had
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>

#include "platform/errors.h"
#include "platform/home.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace plat {
namespace {

// What every exported call of this file answers: the number, left also as
// the thread's last error when it is a failure, as the Win32 file calls
// leave it. A library that answers only its own codes can thus still let
// its caller say what the system refused.
uint32_t answer(uint32_t e) {
  if (e != 0) SetLastError(e);
  return e;
}

uint32_t write_all(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t w = ::write(fd, p, size);
    if (w < 0) {
      if (errno == EINTR) continue;
      return win32_from_errno(errno);
    }
    p += w;
    size -= static_cast<size_t>(w);
  }
  return 0;
}

// write_all for a pipe or FIFO whose reader may be gone: the write answers
// 109 (broken pipe) instead of a signal ending the process that hosts the
// library. The signal is held for this thread only, and one it raised is
// taken back before the old mask returns.
uint32_t write_all_to_pipe(int fd, const void* data, size_t size) {
  sigset_t pipe_signal, old;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &old);
  sigset_t pending;
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  const uint32_t e = write_all(fd, data, size);
  if (e == kErrorBrokenPipe && !was_pending) {
    const timespec none{0, 0};
    while (sigtimedwait(&pipe_signal, nullptr, &none) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return e;
}

// A word that differs between processes and calls, for temporary names.
uint32_t random_word() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(ts.tv_nsec) ^ static_cast<uint32_t>(ts.tv_sec * 2654435761u);
}

std::string home_based(const char* xdg_var, const char* fallback_rel, const char* leaf) {
  if (const char* x = std::getenv(xdg_var); x != nullptr && *x != '\0') return std::string(x) + "/" + leaf;
  return user_home() + "/" + fallback_rel + "/" + leaf;
}

// Opens without ever waiting: a FIFO opens at once whether or not anyone is
// at its other end, and a terminal never becomes the controlling one. The
// descriptor is blocking again once the caller knows what it has.
uint32_t open_at_once(const std::string& path, int access, UniqueFd& fd, struct stat& st) {
  fd.reset(::open(path.c_str(), access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return win32_from_errno(errno);
  if (fstat(fd.get(), &st) != 0) return win32_from_errno(errno);
  return 0;
}

uint32_t make_blocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return win32_from_errno(errno);
  return 0;
}

// A FIFO with a name in a file system, as opposed to a pipe between
// processes (the shell's `|`, reached as /dev/stdin), which always has its
// writer or has had it.
bool is_named_fifo(int fd) {
  struct statfs fs {};
  return fstatfs(fd, &fs) != 0 || fs.f_type != PIPEFS_MAGIC;
}

// Reads from `fd` to its end, appending to `out`; 8 once more than `limit`
// bytes are there (out then empty). `hint` is the size the file reports.
uint32_t read_to_end(int fd, uint64_t limit, uint64_t hint, std::vector<uint8_t>& out) {
  // One byte of room past the limit tells a content of exactly `limit`
  // bytes from a longer one.
  const uint64_t most = limit == UINT64_MAX ? limit : limit + 1;
  try {
    size_t got = out.size();
    out.resize(static_cast<size_t>(std::min<uint64_t>(most, std::max<uint64_t>(got, hint) + 1)));
    for (;;) {
      if (got == out.size()) {
        if (got >= most) break;
        out.resize(static_cast<size_t>(std::min<uint64_t>(most, std::max<uint64_t>(2 * got, 65536))));
      }
      const ssize_t r = ::read(fd, out.data() + got, out.size() - got);
      if (r < 0) {
        if (errno == EINTR) continue;
        const uint32_t e = win32_from_errno(errno);
        out.clear();
        return e;
      }
      if (r == 0) break;
      got += static_cast<size_t>(r);
    }
    if (got > limit) {
      out.clear();
      out.shrink_to_fit();
      return kErrorNotEnoughMemory;
    }
    out.resize(got);
  } catch (const std::bad_alloc&) {
    out.clear();
    out.shrink_to_fit();
    return kErrorNotEnoughMemory;
  }
  return 0;
}

// Reads what an open descriptor (from open_at_once) holds, whatever kind of
// file it is: read_file's answers.
uint32_t read_opened(UniqueFd& fd, const struct stat& st, uint64_t limit, std::vector<uint8_t>& out) {
  out.clear();
  if (S_ISDIR(st.st_mode)) return kErrorAccessDenied;
  if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > limit) return kErrorNotEnoughMemory;
  if (S_ISFIFO(st.st_mode) && is_named_fifo(fd.get())) {
    // Nobody has it open for writing when a read finds its end before any
    // data; waiting for a writer would hang the reader for good.
    uint8_t first[512];
    ssize_t r;
    do r = ::read(fd.get(), first, sizeof first);
    while (r < 0 && errno == EINTR);
    if (r == 0) return kErrorPipeNotConnected;
    if (r < 0 && errno != EAGAIN) return win32_from_errno(errno);
    if (r > 0) {
      if (static_cast<uint64_t>(r) > limit) return kErrorNotEnoughMemory;
      out.assign(first, first + r);
    }
  }
  if (uint32_t e = make_blocking(fd.get())) {
    out.clear();
    return e;
  }
  return read_to_end(fd.get(), limit, S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0, out);
}

// The file a replacement writes: a symbolic link's file (the link itself
// stays), else the path. A link that names a file not yet made is followed
// to that name.
std::string replaced_file(const std::string& path, bool exists) {
  if (exists) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real != nullptr) {
      std::string out(real);
      std::free(real);
      return out;
    }
    return path;
  }
  std::string cur = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(cur.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(cur.c_str(), buf, sizeof buf - 1);
    if (n <= 0) break;
    const std::string target(buf, static_cast<size_t>(n));
    cur = target[0] == '/' ? target : folder_before_slash(cur) + "/" + target;
  }
  return cur;
}

// Write permission as the read-only attribute gives it: a file whose owner
// may not write it is read-only for everyone, root included.
bool may_replace(const std::string& path, const struct stat& st) {
  return (st.st_mode & S_IWUSR) != 0 && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

constexpr std::string_view kTempPrefix = ".quorrel-tmp.";

// The pid in a temporary's name ".quorrel-tmp.<pid>.<n>.<r>.<leaf>" when it
// belongs to `leaf`, else 0. A writer that writes its temporary through a
// library replacing files the same way leaves a temporary of a temporary
// when it is killed; that one belongs to `leaf` too (its outer pid names it).
pid_t temp_owner(std::string_view name, std::string_view leaf) {
  if (name.substr(0, kTempPrefix.size()) != kTempPrefix) return 0;
  name.remove_prefix(kTempPrefix.size());
  uint64_t numbers[3] = {};
  for (uint64_t& n : numbers) {
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), n);
    if (ec != std::errc() || end == name.data() || end == name.data() + name.size() || *end != '.') return 0;
    name.remove_prefix(static_cast<size_t>(end - name.data()) + 1);
  }
  if (numbers[0] == 0 || numbers[0] > INT32_MAX) return 0;
  if (name != leaf && temp_owner(name, leaf) == 0) return 0;
  return static_cast<pid_t>(numbers[0]);
}

// Removes the temporaries of `leaf` that this user's writers left in
// `folder` when their process ended before commit. A live process's (or
// another user's) temporary is never touched.
void remove_stale_temporaries(const std::string& folder, const std::string& leaf) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* e = ::readdir(dir)) {
    const pid_t pid = temp_owner(e->d_name, leaf);
    if (pid == 0 || pid == getpid()) continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != geteuid())
      continue;
    ::unlinkat(dirfd(dir), e->d_name, 0);
  }
  ::closedir(dir);
}

}  // namespace

void close_descriptor(int fd) { ::close(fd); }

std::string user_home() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  passwd entry {};
  passwd* found = nullptr;
  std::vector<char> buf(16384);
  if (getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/')
    return found->pw_dir;
  return "/tmp/quorrel-" + std::to_string(getuid());
}

namespace {

// The part of a drive path below the drive, made plain: empty and `.` parts
// go, `..` takes back one part and stops at the drive's root. A trailing `/`
// stays (it names a folder).
std::string inside_drive(std::string_view rest) {
  std::vector<std::string_view> parts;
  size_t pos = 0;
  while (pos <= rest.size()) {
    const size_t next = std::min(rest.find('/', pos), rest.size());
    const std::string_view part = rest.substr(pos, next - pos);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    pos = next + 1;
  }
  std::string out;
  for (const std::string_view part : parts) {
    if (!out.empty()) out += '/';
    out += part;
  }
  if (!out.empty() && !rest.empty() && rest.back() == '/') out += '/';
  return out;
}

}  // namespace

uint32_t resolve_path(std::string_view stored, std::string& out) {
  // `\` counts as `/`, but not as the second byte of a two-byte character
  // (表 is 0x95 0x5C). No second byte is ever `/` or `.`.
  std::string p(stored);
  for (size_t i = 0; i < p.size(); ++i) {
    if (sjis_lead(static_cast<uint8_t>(p[i]))) {
      ++i;
      continue;
    }
    if (p[i] == '\\') p[i] = '/';
  }
  if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
    const char letter[2] = {static_cast<char>(std::toupper(static_cast<unsigned char>(p[0]))), '\0'};
    const std::string key = std::string(kFamilyKey) + "\\DriveMap";
    const std::string folder = reg_get_string(HKEY_LOCAL_MACHINE, key.c_str(), letter, "");
    if (folder.empty()) {
      out.clear();
      return answer(kErrorPathNotFound);
    }
    out = folder;
    if (out.back() != '/') out += '/';
    out += inside_drive(std::string_view(p).substr(2));
    return 0;
  }
  out = std::move(p);
  return 0;
}

uint32_t read_file(const std::string& path, std::vector<uint8_t>& out, uint64_t limit) {
  out.clear();
  UniqueFd fd;
  struct stat st {};
  if (uint32_t e = open_at_once(path, O_RDONLY, fd, st)) return answer(e);
  return answer(read_opened(fd, st, limit, out));
}

uint32_t write_file_atomic(const std::string& path, const void* data, size_t size, bool sync) {
  AtomicFile f;
  if (uint32_t e = f.open(path)) return e;
  if (uint32_t e = f.write(data, size)) return e;
  return f.commit(sync);
}

AtomicFile::~AtomicFile() { abort(); }

std::string written_file(const std::string& path) {
  struct stat st {};
  return replaced_file(path, ::stat(path.c_str(), &st) == 0);
}

uint32_t AtomicFile::open(const std::string& path) { return answer(open_target(path)); }

uint32_t AtomicFile::open_target(const std::string& path) {
  abort();
  error_ = 0;
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return error_ = win32_from_errno(errno);
  if (exists && S_ISDIR(st.st_mode)) return error_ = kErrorAccessDenied;
  if (exists && !S_ISREG(st.st_mode)) {
    // A device, FIFO or socket is written through: renaming a file over it
    // would put a plain file in the place of /dev/null or of a pipe.
    fd_.reset(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd_) {
      const int err = errno;
      return error_ = (err == ENXIO && S_ISFIFO(st.st_mode)) ? kErrorPipeNotConnected : win32_from_errno(err);
    }
    if (uint32_t e = make_blocking(fd_.get())) {
      fd_.reset();
      return error_ = e;
    }
    path_ = path;
    return 0;
  }
  if (exists && !may_replace(path, st)) return error_ = kErrorAccessDenied;

  path_ = replaced_file(path, exists);
  const std::string folder = folder_before_slash(path_);
  const std::string leaf = name_after_slash(path_);
  remove_stale_temporaries(folder, leaf);
  // A file that replaces another keeps its permissions; a new file gets the
  // usual ones, which the kernel applies (the process's umask is never
  // changed: other threads create files at the same time).
  static std::atomic<uint32_t> counter{0};
  int e = EEXIST;
  for (int attempt = 0; attempt < 100 && e == EEXIST; ++attempt) {
    temp_ = folder + "/" + std::string(kTempPrefix) + std::to_string(getpid()) + "." +
            std::to_string(counter.fetch_add(1)) + "." + std::to_string(random_word()) + "." + leaf;
    fd_.reset(::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    e = fd_ ? 0 : errno;
  }
  if (!fd_) {
    temp_.clear();
    // A missing folder is a bad path, as Windows reports it.
    return error_ = e == ENOENT ? kErrorPathNotFound : win32_from_errno(e);
  }
  if (exists) fchmod(fd_.get(), st.st_mode & 07777);
  return 0;
}

uint32_t AtomicFile::write(const void* data, size_t size) {
  if (!fd_) return answer(error_ ? error_ : kErrorInvalidHandle);
  if (error_ != 0) return answer(error_);
  // Only a target written through can be a pipe.
  error_ = temp_.empty() ? write_all_to_pipe(fd_.get(), data, size) : write_all(fd_.get(), data, size);
  return answer(error_);
}

uint32_t AtomicFile::commit(bool sync) {
  if (!fd_) return answer(error_ ? error_ : kErrorInvalidHandle);
  uint32_t e = error_;
  const bool through = temp_.empty();
  if (e == 0 && sync && !through && fsync(fd_.get()) != 0) e = win32_from_errno(errno);
  if (::close(fd_.release()) != 0 && e == 0) e = win32_from_errno(errno);
  if (!through) {
    if (e == 0 && ::rename(temp_.c_str(), path_.c_str()) != 0) e = win32_from_errno(errno);
    if (e != 0) ::unlink(temp_.c_str());
  }
  temp_.clear();
  error_ = e;
  return answer(e);
}

uint32_t AtomicFile::stage(std::string& staged, std::string& target, bool sync) {
  if (!fd_) return answer(error_ ? error_ : kErrorInvalidHandle);
  if (temp_.empty()) {
    fd_.reset();
    return answer(error_ = kErrorAccessDenied);
  }
  uint32_t e = error_;
  if (e == 0 && sync && fsync(fd_.get()) != 0) e = win32_from_errno(errno);
  if (::close(fd_.release()) != 0 && e == 0) e = win32_from_errno(errno);
  if (e != 0) {
    ::unlink(temp_.c_str());
  } else {
    staged = temp_;
    target = path_;
  }
  temp_.clear();
  error_ = e;
  return answer(e);
}

void AtomicFile::abort() {
  fd_.reset();
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

uint32_t move_file_replace(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : answer(win32_from_errno(errno));
}

uint32_t delete_file(const std::string& path) {
  return ::unlink(path.c_str()) == 0 ? 0 : answer(win32_from_errno(errno));
}

bool file_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

uint32_t make_dirs(const std::string& path) {
  if (path.empty()) return answer(kErrorPathNotFound);
  std::string cur;
  size_t pos = 0;
  while (pos <= path.size()) {
    const size_t next = path.find('/', pos);
    const std::string part = path.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
    cur += part;
    if (!cur.empty() && ::mkdir(cur.c_str(), 0777) != 0 && errno != EEXIST) return answer(win32_from_errno(errno));
    if (next == std::string::npos) break;
    cur += '/';
    pos = next + 1;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return answer(kErrorPathNotFound);
  return 0;
}

MappedFile::~MappedFile() { close(); }

uint32_t MappedFile::open(const std::string& path, uint64_t limit) { return answer(open_view(path, limit)); }

uint32_t MappedFile::open_view(const std::string& path, uint64_t limit) {
  close();
  UniqueFd fd;
  struct stat st {};
  if (uint32_t e = open_at_once(path, O_RDONLY, fd, st)) return e;
  if (S_ISDIR(st.st_mode)) return kErrorAccessDenied;  // Windows refuses to open a folder
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (p != MAP_FAILED) {
      data_ = static_cast<const uint8_t*>(p);
      size_ = static_cast<size_t>(st.st_size);
      mapped_ = true;
      return 0;
    }
  }
  // What cannot be mapped (a pipe, a device, a procfs file that says it is
  // empty, a file system without mappings) is read instead.
  if (uint32_t e = read_opened(fd, st, limit, read_)) return e;
  if (read_.empty()) return kErrorInvalidData;
  data_ = read_.data();
  size_ = read_.size();
  return 0;
}

void MappedFile::close() {
  if (mapped_) munmap(const_cast<uint8_t*>(data_), size_);
  mapped_ = false;
  read_.clear();
  read_.shrink_to_fit();
  data_ = nullptr;
  size_ = 0;
}

uint32_t FileLock::lock(const std::string& path) {
  unlock();
  fd_.reset(::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600));
  if (!fd_) return answer(win32_from_errno(errno));
  while (flock(fd_.get(), LOCK_EX) != 0) {
    if (errno != EINTR) {
      const uint32_t e = win32_from_errno(errno);
      unlock();
      return answer(e);
    }
  }
  return 0;
}

uint32_t FileLock::try_lock(const std::string& path) {
  unlock();
  fd_.reset(::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600));
  if (!fd_) return answer(win32_from_errno(errno));
  while (flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) {
      const uint32_t e = errno == EWOULDBLOCK ? kErrorLockViolation : win32_from_errno(errno);
      unlock();
      return answer(e);
    }
  }
  return 0;
}

void FileLock::unlock() { fd_.reset(); }  // closing drops the lock

std::string state_folder() {
  std::string dir;
  if (const char* s = std::getenv("QUORREL_STATE"); s != nullptr && *s != '\0') {
    dir = s;
  } else {
    dir = home_based("XDG_STATE_HOME", ".local/state", "quorrel");
  }
  (void)make_dirs(dir);  // a folder that cannot be made fails the open of the file in it
  return dir;
}

uint32_t create_unique_file(const std::string& folder, const std::string& prefix, std::string& path,
                            UniqueFd& fd) {
  std::string name = folder + "/" + prefix + "XXXXXX";
  // mkostemp creates with O_EXCL and mode 0600, retrying names that exist.
  const int made = ::mkostemp(name.data(), O_CLOEXEC);
  if (made < 0) {
    const uint32_t error = win32_from_errno(errno);
    SetLastError(error);
    return error;
  }
  fd.reset(made);
  path = name;
  return 0;
}

uint32_t create_new_file(const std::string& path, UniqueFd& fd) {
  const int made = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (made < 0) {
    const uint32_t error = errno == EEXIST ? kErrorFileExists : win32_from_errno(errno);
    SetLastError(error);
    return error;
  }
  fd.reset(made);
  return 0;
}

std::string executable_path() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace plat
