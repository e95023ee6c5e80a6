// Files: stored-path resolution, whole reads, atomic replacement, mappings.
#include "files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>

#include "errors.h"
#include "home.h"
#include "registry.h"
#include "text.h"

namespace plat {
namespace {

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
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

}  // namespace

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

uint32_t resolve_path(std::string_view stored, std::string& out) {
  // `\` counts as `/`, but not as the second byte of a two-byte character
  // (表 is 0x95 0x5C).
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
      return kErrorPathNotFound;
    }
    std::string rest = p.substr(2);
    while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
    out = folder;
    if (!out.empty() && out.back() != '/') out += '/';
    out += rest;
    return 0;
  }
  out = std::move(p);
  return 0;
}

uint32_t read_file(const std::string& path, std::vector<uint8_t>& out) {
  out.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return win32_from_errno(errno);
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const uint32_t e = win32_from_errno(errno);
    ::close(fd);
    return e;
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return kErrorAccessDenied;
  }
  try {
    out.resize(static_cast<size_t>(st.st_size));
  } catch (const std::bad_alloc&) {
    ::close(fd);
    out.clear();
    return kErrorNotEnoughMemory;
  }
  size_t got = 0;
  while (got < out.size()) {
    const ssize_t r = ::read(fd, out.data() + got, out.size() - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      const uint32_t e = win32_from_errno(errno);
      ::close(fd);
      out.clear();
      return e;
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  out.resize(got);
  ::close(fd);
  return 0;
}

uint32_t write_file_atomic(const std::string& path, const void* data, size_t size, bool sync) {
  AtomicFile f;
  if (uint32_t e = f.open(path)) return e;
  if (uint32_t e = f.write(data, size)) return e;
  return f.commit(sync);
}

AtomicFile::~AtomicFile() { abort(); }

uint32_t AtomicFile::open(const std::string& path) {
  abort();
  path_ = path;
  const size_t slash = path.rfind('/');
  const std::string stem = folder_of(path) + "/." + path.substr(slash == std::string::npos ? 0 : slash + 1) + ".";
  // A file that replaces another keeps its permissions; a new file gets the
  // usual ones, which the kernel applies (the process's umask is never
  // changed: other threads create files at the same time).
  struct stat st {};
  const bool replacing = ::stat(path.c_str(), &st) == 0;
  static std::atomic<uint32_t> counter{0};
  int e = EEXIST;
  for (int attempt = 0; attempt < 100 && e == EEXIST; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "%d.%u.%u", static_cast<int>(getpid()), counter.fetch_add(1),
                  static_cast<unsigned>(random_word()));
    temp_ = stem + suffix;
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    e = fd_ < 0 ? errno : 0;
  }
  if (fd_ < 0) {
    temp_.clear();
    // A missing folder is a bad path, as Windows reports it.
    return error_ = e == ENOENT ? kErrorPathNotFound : win32_from_errno(e);
  }
  if (replacing) fchmod(fd_, st.st_mode & 07777);
  error_ = 0;
  return 0;
}

uint32_t AtomicFile::write(const void* data, size_t size) {
  if (fd_ < 0) return error_ ? error_ : kErrorInvalidHandle;
  if (error_ != 0) return error_;
  error_ = write_all(fd_, data, size);
  return error_;
}

uint32_t AtomicFile::commit(bool sync) {
  if (fd_ < 0) return error_ ? error_ : kErrorInvalidHandle;
  uint32_t e = error_;
  if (e == 0 && sync && fsync(fd_) != 0) e = win32_from_errno(errno);
  if (::close(fd_) != 0 && e == 0) e = win32_from_errno(errno);
  fd_ = -1;
  if (e == 0 && ::rename(temp_.c_str(), path_.c_str()) != 0) e = win32_from_errno(errno);
  if (e != 0) ::unlink(temp_.c_str());
  temp_.clear();
  error_ = e;
  return e;
}

void AtomicFile::abort() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

uint32_t move_file_replace(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : win32_from_errno(errno);
}

uint32_t delete_file(const std::string& path) {
  return ::unlink(path.c_str()) == 0 ? 0 : win32_from_errno(errno);
}

bool file_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

uint32_t make_dirs(const std::string& path) {
  if (path.empty()) return kErrorPathNotFound;
  std::string cur;
  size_t pos = 0;
  while (pos <= path.size()) {
    const size_t next = path.find('/', pos);
    const std::string part = path.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
    cur += part;
    if (!cur.empty() && ::mkdir(cur.c_str(), 0777) != 0 && errno != EEXIST) return win32_from_errno(errno);
    if (next == std::string::npos) break;
    cur += '/';
    pos = next + 1;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kErrorPathNotFound;
  return 0;
}

MappedFile::~MappedFile() { close(); }

uint32_t MappedFile::open(const std::string& path) {
  close();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return win32_from_errno(errno);
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const uint32_t e = win32_from_errno(errno);
    ::close(fd);
    return e;
  }
  if (!S_ISREG(st.st_mode)) {  // a folder or device: Windows refuses to open it
    ::close(fd);
    return kErrorAccessDenied;
  }
  if (st.st_size == 0) {
    ::close(fd);
    return kErrorInvalidData;
  }
  void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  const int err = errno;
  ::close(fd);
  if (p == MAP_FAILED) return win32_from_errno(err);
  data_ = static_cast<const uint8_t*>(p);
  size_ = static_cast<size_t>(st.st_size);
  return 0;
}

void MappedFile::close() {
  if (data_ != nullptr) munmap(const_cast<uint8_t*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
}

uint32_t FileLock::lock(const std::string& path) {
  unlock();
  fd_ = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ < 0) return win32_from_errno(errno);
  while (flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      const uint32_t e = win32_from_errno(errno);
      unlock();
      return e;
    }
  }
  return 0;
}

void FileLock::unlock() {
  if (fd_ >= 0) ::close(fd_);  // closing drops the lock
  fd_ = -1;
}

std::string state_folder() {
  std::string dir;
  if (const char* s = std::getenv("QUORREL_STATE"); s != nullptr && *s != '\0') {
    dir = s;
  } else {
    dir = home_based("XDG_STATE_HOME", ".local/state", "quorrel");
  }
  make_dirs(dir);
  return dir;
}

std::string executable_path() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace plat
