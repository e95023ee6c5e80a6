// Files: stored-path resolution, whole reads, atomic replacement, mappings.
#include "files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "errors.h"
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

std::string home_based(const char* xdg_var, const char* fallback_rel, const char* leaf) {
  if (const char* x = std::getenv(xdg_var); x != nullptr && *x != '\0') return std::string(x) + "/" + leaf;
  const char* home = std::getenv("HOME");
  std::string base = (home != nullptr && *home != '\0') ? home : "/tmp";
  return base + "/" + fallback_rel + "/" + leaf;
}

}  // namespace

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
  out.resize(static_cast<size_t>(st.st_size));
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
  temp_ = folder_of(path) + "/." + path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1) +
          ".XXXXXX";
  std::vector<char> name(temp_.begin(), temp_.end());
  name.push_back('\0');
  fd_ = mkstemp(name.data());
  if (fd_ < 0) {
    temp_.clear();
    // A missing folder is a bad path, as Windows reports it.
    return error_ = errno == ENOENT ? kErrorPathNotFound : win32_from_errno(errno);
  }
  temp_.assign(name.data());
  // Keep the permissions of the file being replaced; a new file gets the
  // usual ones.
  struct stat st {};
  mode_t mode = 0666;
  if (::stat(path.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode &= ~mask;
  }
  fchmod(fd_, mode);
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
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const uint32_t e = errno ? win32_from_errno(errno) : kErrorAccessDenied;
    ::close(fd);
    return e;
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
