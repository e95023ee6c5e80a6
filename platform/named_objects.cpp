// Named shared memory and named mutexes over POSIX shared memory.
//
//   object_name         caller's name, path hash, user hash, cut to fit
//   open_checked        opens an object of this user, waits out its making
//   SharedMemory        header + data; users counted by shared flock()s
//   NamedMutex          header + robust, process-shared, recursive mutex
//
// Object layout (native, only ever read by this file on this machine):
//   +0  u32 magic       written last by the maker, so a half-made object
//                       never checks
//   +4  u32 header version
//   +8  u64 data size   (shared memory: the data bytes; mutex: the size of
//                        the mutex record)
//   +16 u32 complete flag (shared memory only)
//   +64 the data, or the mutex
#include "platform/named_objects.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/errors.h"

namespace plat {
namespace {

constexpr uint32_t kMemoryMagic = 0x4D485351;  // "QSHM"
constexpr uint32_t kMutexMagic = 0x58544D51;   // "QMTX"
constexpr uint32_t kHeaderVersion = 1;
constexpr size_t kHeaderSize = 64;
constexpr size_t kMutexObjectSize = 4096;
// How long an opener waits for a maker to finish its header before it takes
// the object for one that does not check.
constexpr int kMakingWaitMs = 200;

struct Header {
  uint32_t magic;
  uint32_t version;
  uint64_t size;
  uint32_t complete;
};
static_assert(sizeof(Header) <= kHeaderSize);
static_assert(kHeaderSize + sizeof(pthread_mutex_t) <= kMutexObjectSize);

uint64_t fnv1a(const void* data, size_t size) {
  uint64_t h = 0xcbf29ce484222325ull;
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) {
    h ^= p[i];
    h *= 0x100000001b3ull;
  }
  return h;
}

std::string hex64(uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

// The full path of `path` with links resolved; for a file that does not
// exist yet, its folder's resolved path and its own name; else the path
// made absolute as written.
std::string resolved_path(const std::string& path) {
  if (char* r = ::realpath(path.c_str(), nullptr)) {
    std::string out(r);
    std::free(r);
    return out;
  }
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  if (char* r = ::realpath(folder.c_str(), nullptr)) {
    std::string out(r);
    std::free(r);
    if (out != "/") out += '/';
    out += leaf;
    return out;
  }
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return path;
  std::string out(cwd);
  out += '/';
  out += path;
  return out;
}

void sleep_ms(int ms) {
  timespec ts{0, ms * 1000000L};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

Header* header_of(void* base) { return static_cast<Header*>(base); }

uint32_t load_magic(const Header* h) { return __atomic_load_n(&h->magic, __ATOMIC_ACQUIRE); }

// Opens the existing object `sys_name` of this user read-write and, for
// shared memory, takes a user's shared lock on it; maps it once its maker
// has written the header. 0 with `fd`, `base` and `mapped` set; 2 when there
// is none (also when it went while we opened it, so that a caller may make
// it anew); 5 when another user owns it; 13 when it does not check.
uint32_t open_checked(const std::string& sys_name, bool counted, int& fd, void*& base, size_t& mapped) {
  for (int waited = 0;; ++waited) {
    const int f = ::shm_open(sys_name.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (f < 0) return win32_from_errno(errno);
    struct stat st {};
    if (::fstat(f, &st) != 0 || st.st_uid != ::geteuid()) {
      ::close(f);
      return kErrorAccessDenied;
    }
    if (counted) {
      while (::flock(f, LOCK_SH) != 0) {
        if (errno != EINTR) {
          const uint32_t e = win32_from_errno(errno);
          ::close(f);
          return e;
        }
      }
      // Its last user removed it while we opened it.
      if (::fstat(f, &st) != 0 || st.st_nlink == 0) {
        ::close(f);
        return kErrorFileNotFound;
      }
    }
    const bool sized = static_cast<uint64_t>(st.st_size) >= kHeaderSize;
    void* b = sized ? ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, f, 0)
                    : MAP_FAILED;
    if (sized && b == MAP_FAILED) {
      const uint32_t e = win32_from_errno(errno);
      ::close(f);
      return e;
    }
    if (sized && load_magic(header_of(b)) != 0) {
      fd = f;
      base = b;
      mapped = static_cast<size_t>(st.st_size);
      return 0;
    }
    // Not made yet, or never will be: wait a little for its maker.
    if (sized) ::munmap(b, static_cast<size_t>(st.st_size));
    ::close(f);
    if (waited >= kMakingWaitMs) return kErrorInvalidData;
    sleep_ms(1);
  }
}

// Makes `sys_name` owner-only and sized, or answers EEXIST's 183 when it is
// there already. The caller writes the header and the magic last.
uint32_t make_object(const std::string& sys_name, uint64_t total, bool counted, int& fd, void*& base) {
  if (total > static_cast<uint64_t>(SIZE_MAX / 2) || total > static_cast<uint64_t>(INT64_MAX))
    return kErrorNotEnoughMemory;
  const int f = ::shm_open(sys_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (f < 0) return errno == EEXIST ? kErrorAlreadyExists : win32_from_errno(errno);
  uint32_t e = 0;
  if (::fchmod(f, 0600) != 0 || (counted && ::flock(f, LOCK_SH) != 0) ||
      ::ftruncate(f, static_cast<off_t>(total)) != 0)
    e = win32_from_errno(errno);
  void* b = MAP_FAILED;
  if (e == 0) {
    b = ::mmap(nullptr, static_cast<size_t>(total), PROT_READ | PROT_WRITE, MAP_SHARED, f, 0);
    if (b == MAP_FAILED) e = win32_from_errno(errno);
  }
  if (e != 0) {
    // Nobody can have used it: it never checked.
    ::shm_unlink(sys_name.c_str());
    ::close(f);
    return e == kErrorAlreadyExists ? kErrorNotSupported : e;
  }
  fd = f;
  base = b;
  return 0;
}

}  // namespace

std::string object_name(const std::string& name, const std::string& path) {
  std::string tail;
  if (!path.empty()) {
    const std::string full = resolved_path(path);
    tail += ".p";
    tail += hex64(fnv1a(full.data(), full.size()));
  }
  const uid_t uid = ::geteuid();
  tail += ".u";
  tail += hex64(fnv1a(&uid, sizeof uid));
  // A name is one folder entry: a slash in the caller's name is no folder.
  std::string head;
  for (const char c : name) head += (c == '/' || c == '\0') ? '_' : c;
  const size_t room = NAME_MAX - tail.size();
  if (head.size() > room) head.resize(room);
  return "/" + head + tail;
}

// ---------------------------------------------------------------------------
// SharedMemory

SharedMemory::~SharedMemory() { close(); }

uint32_t SharedMemory::attach(const std::string& sys_name) {
  const Header* h = header_of(base_);
  if (h->version != kHeaderVersion || load_magic(h) != kMemoryMagic || h->size != mapped_ - kHeaderSize) {
    // Not ours to use or to remove.
    ::munmap(base_, mapped_);
    ::close(fd_);
    fd_ = -1;
    base_ = nullptr;
    mapped_ = 0;
    return kErrorInvalidData;
  }
  sys_name_ = sys_name;
  data_ = static_cast<char*>(base_) + kHeaderSize;
  size_ = static_cast<size_t>(h->size);
  return 0;
}

uint32_t SharedMemory::open(const std::string& name, const std::string& path) {
  close();
  const std::string sys_name = object_name(name, path);
  const uint32_t e = open_checked(sys_name, true, fd_, base_, mapped_);
  if (e != 0) return e;
  return attach(sys_name);
}

uint32_t SharedMemory::create(const std::string& name, const std::string& path, size_t size) {
  close();
  const std::string sys_name = object_name(name, path);
  // An object that its last user removes while we open it is made anew.
  for (int tries = 0; tries < 100; ++tries) {
    const uint32_t e = make_object(sys_name, kHeaderSize + static_cast<uint64_t>(size), true, fd_, base_);
    if (e == 0) {
      mapped_ = kHeaderSize + size;
      Header* h = header_of(base_);
      h->version = kHeaderVersion;
      h->size = size;
      __atomic_store_n(&h->complete, 0u, __ATOMIC_RELEASE);
      __atomic_store_n(&h->magic, kMemoryMagic, __ATOMIC_RELEASE);
      sys_name_ = sys_name;
      data_ = static_cast<char*>(base_) + kHeaderSize;
      size_ = size;
      return 0;
    }
    if (e != kErrorAlreadyExists) return e;
    const uint32_t o = open(name, path);
    if (o == 0) return kErrorAlreadyExists;
    if (o != kErrorFileNotFound) return o;
  }
  return kErrorSharingViolation;
}

bool SharedMemory::complete() const {
  return base_ != nullptr && __atomic_load_n(&header_of(base_)->complete, __ATOMIC_ACQUIRE) != 0;
}

void SharedMemory::set_complete() {
  if (base_ != nullptr) __atomic_store_n(&header_of(base_)->complete, 1u, __ATOMIC_RELEASE);
}

void SharedMemory::close() {
  if (fd_ < 0) return;
  if (base_ != nullptr) ::munmap(base_, mapped_);
  // The last user is the one that can hold the object alone. The
  // conversion may drop our shared lock first; another user that closes at
  // the same time then removes it instead.
  struct stat st {};
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd_, &st) == 0 && st.st_nlink > 0)
    ::shm_unlink(sys_name_.c_str());
  ::close(fd_);
  fd_ = -1;
  base_ = nullptr;
  mapped_ = 0;
  data_ = nullptr;
  size_ = 0;
  sys_name_.clear();
}

// ---------------------------------------------------------------------------
// NamedMutex

namespace {

pthread_mutex_t* mutex_of(void* base) {
  return reinterpret_cast<pthread_mutex_t*>(static_cast<char*>(base) + kHeaderSize);
}

}  // namespace

NamedMutex::~NamedMutex() { close(); }

uint32_t NamedMutex::open(const std::string& name) {
  close();
  const std::string sys_name = object_name(name, "");
  for (int tries = 0; tries < 100; ++tries) {
    int fd = -1;
    void* base = nullptr;
    uint32_t e = make_object(sys_name, kMutexObjectSize, false, fd, base);
    if (e == 0) {
      ::close(fd);
      Header* h = header_of(base);
      h->version = kHeaderVersion;
      h->size = sizeof(pthread_mutex_t);
      pthread_mutexattr_t attr;
      pthread_mutexattr_init(&attr);
      pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
      pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
      pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
      const int r = pthread_mutex_init(mutex_of(base), &attr);
      pthread_mutexattr_destroy(&attr);
      if (r != 0) {
        ::munmap(base, kMutexObjectSize);
        ::shm_unlink(sys_name.c_str());
        return win32_from_errno(r);
      }
      __atomic_store_n(&h->magic, kMutexMagic, __ATOMIC_RELEASE);
      state_ = base;
      mapped_ = kMutexObjectSize;
      return 0;
    }
    if (e != kErrorAlreadyExists) return e;
    size_t mapped = 0;
    e = open_checked(sys_name, false, fd, base, mapped);
    if (e == kErrorFileNotFound) continue;
    if (e != 0) return e;
    ::close(fd);
    const Header* h = header_of(base);
    if (h->version != kHeaderVersion || load_magic(h) != kMutexMagic || h->size != sizeof(pthread_mutex_t) ||
        mapped != kMutexObjectSize) {
      ::munmap(base, mapped);
      return kErrorInvalidData;
    }
    state_ = base;
    mapped_ = mapped;
    return 0;
  }
  return kErrorSharingViolation;
}

uint32_t NamedMutex::wait(uint32_t milliseconds) {
  if (state_ == nullptr) return kErrorInvalidHandle;
  pthread_mutex_t* m = mutex_of(state_);
  int r;
  if (milliseconds == 0xFFFFFFFFu) {
    r = pthread_mutex_lock(m);
  } else {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000L;
    }
    r = pthread_mutex_clocklock(m, CLOCK_MONOTONIC, &deadline);
  }
  // An owner that died counts as released: what it guarded is the caller's
  // to check, as after a Win32 abandoned wait.
  if (r == EOWNERDEAD) r = pthread_mutex_consistent(m);
  if (r == 0) return 0;
  if (r == ETIMEDOUT) return kWaitTimeout;
  return win32_from_errno(r);
}

uint32_t NamedMutex::release() {
  if (state_ == nullptr) return kErrorInvalidHandle;
  const int r = pthread_mutex_unlock(mutex_of(state_));
  if (r == 0) return 0;
  return r == EPERM ? kErrorNotOwner : win32_from_errno(r);
}

void NamedMutex::close() {
  if (state_ == nullptr) return;
  ::munmap(state_, mapped_);
  state_ = nullptr;
  mapped_ = 0;
}

void remove_named_mutex(const std::string& name) { ::shm_unlink(object_name(name, "").c_str()); }

}  // namespace plat
