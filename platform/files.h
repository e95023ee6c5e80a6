// Files: stored-path resolution, whole-file reads, atomic replacement,
// read-only mappings, the state folder and the executable's path.
//
// Every call answers a Win32 error number (0 success); a failing call also
// leaves its number as the thread's last error (GetLastError), as the Win32
// file calls do, so that the caller of a library that answers only its own
// codes can still say what the system refused. A call that succeeds leaves
// the last error as it was.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/export.h"

namespace plat {

// Closes a descriptor, retrying nothing (a close that fails has still
// released it).
PLATFORM_API void close_descriptor(int fd);

// An owned file descriptor: closed when it goes, so no failure path needs a
// close of its own. -1 holds nothing.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) close_descriptor(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// The Linux path for a path text taken from a stored file or a setting:
// `\` counts as `/` (never the second byte of a two-byte character); a path
// that starts with a drive letter ("C:\x") is resolved through the `DriveMap`
// setting (HKEY_LOCAL_MACHINE `SOFTWARE\Korvant\Quorrel\DriveMap`, value
// named by the letter, holding the folder); an unmapped drive answers 3 (path
// not found). Below a drive the path is made plain: `.` parts and empty parts
// go, and `..` stops at the mapped folder as it stops at a drive's root, so a
// stored path never names anything outside its drive.
[[nodiscard]] PLATFORM_API uint32_t resolve_path(std::string_view stored, std::string& out);

// The most read_file and MappedFile take by default: 256 MB.
inline constexpr uint64_t kDefaultReadLimit = uint64_t{256} << 20;

// Reads a whole file into `out`: a regular file, a procfs file (whose size
// says 0), a pipe, a FIFO, a character device or `/dev/stdin`, each read to
// its end. Answers 0; 5 for a folder; 8 when the content passes `limit`
// bytes (nothing is kept); 233 at once for a named FIFO that has no writer
// (opening never waits for one); else the error of the open or read. `out`
// is empty on every failure.
[[nodiscard]] PLATFORM_API uint32_t read_file(const std::string& path, std::vector<uint8_t>& out,
                                              uint64_t limit = kDefaultReadLimit);

// Writes `size` bytes to `path` as one replacement (see AtomicFile).
// `sync` also forces the data to the disk before the rename (for files that
// must survive a crash, not only a failed write).
[[nodiscard]] PLATFORM_API uint32_t write_file_atomic(const std::string& path, const void* data,
                                                      size_t size, bool sync = true);

// A file written piece by piece that replaces its target only on commit().
// Destroying an uncommitted AtomicFile removes the temporary file.
//
// What the target is decides how it is replaced:
//   missing or a regular file   written to a temporary file in the same
//                               folder (named ".quorrel-tmp.<pid>.<n>.<r>.<name>")
//                               and renamed over it on commit, so a failure
//                               never leaves a partial file where a good one
//                               was; a replaced file keeps its permissions
//   a symbolic link             the file it names is replaced; the link stays
//   a regular file that the     5, also for root (as replacing a read-only
//   caller may not write        file fails), and the file is left alone
//   a folder                    5
//   a device, FIFO or socket    opened and written through, never renamed
//                               over; a FIFO without a reader answers 233 at
//                               once
// open() also removes the temporaries that earlier writers of the same
// target left when their process ended before commit.
class PLATFORM_API AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  [[nodiscard]] uint32_t open(const std::string& path);
  [[nodiscard]] uint32_t write(const void* data, size_t size);
  [[nodiscard]] uint32_t commit(bool sync = true);
  // Ends the writing as commit() does but leaves the renaming to the caller,
  // who must make several files take their places in an order of its own:
  // the temporary is closed and kept, `staged` receives its path and
  // `target` the file it is to replace (rename it with move_file_replace, or
  // delete it). A target written through cannot wait: 5.
  [[nodiscard]] uint32_t stage(std::string& staged, std::string& target, bool sync = true);
  void abort();
  // The file being written, for a writer that must open it again by name
  // (a TIFF library seeks and reads back what it wrote): the temporary, or
  // the target itself when it is written through. Empty when not open.
  // Whatever is written there is what commit() puts in place.
  std::string writing_path() const {
    if (!fd_) return std::string();
    return temp_.empty() ? path_ : temp_;
  }

 private:
  QUORREL_HIDDEN uint32_t open_target(const std::string& path);

  UniqueFd fd_;
  std::string path_;   // what commit renames over (the link's file for a link)
  std::string temp_;   // empty when writing through
  uint32_t error_ = 0;
};

// The file that writing `path` (AtomicFile, write_file_atomic) makes or
// replaces: an existing file's real path (links followed), the name that a
// link to a file not yet made leads to, else `path` as given. Lets a caller
// tell beforehand whether two paths it will write end in one file.
PLATFORM_API std::string written_file(const std::string& path);

// Renames `from` over `to` (replacing it); deletes a file.
[[nodiscard]] PLATFORM_API uint32_t move_file_replace(const std::string& from, const std::string& to);
[[nodiscard]] PLATFORM_API uint32_t delete_file(const std::string& path);
PLATFORM_API bool file_exists(const std::string& path);
[[nodiscard]] PLATFORM_API uint32_t make_dirs(const std::string& path);

// A read-only view of a whole file: a plain read-only mapping of a regular
// file, and for what cannot be mapped (a pipe, a device, a procfs file) the
// content read as read_file reads it, with the same `limit`. An empty file
// is refused with 13 (there is nothing to view); a folder with 5.
class PLATFORM_API MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  [[nodiscard]] uint32_t open(const std::string& path, uint64_t limit = kDefaultReadLimit);
  void close();
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  QUORREL_HIDDEN uint32_t open_view(const std::string& path, uint64_t limit);

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  bool mapped_ = false;          // data_ is a mapping (else it points into read_)
  std::vector<uint8_t> read_;
};

// An exclusive lock on a lock file, shared by every process that locks the
// same path; held until unlock() or destruction. The file is made if needed.
class PLATFORM_API FileLock {
 public:
  FileLock() = default;
  ~FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Waits for the lock; answers 0 or a Win32 error number.
  [[nodiscard]] uint32_t lock(const std::string& path);
  // Takes the lock only when nobody holds it: 33 when another holder has it.
  [[nodiscard]] uint32_t try_lock(const std::string& path);
  void unlock();

 private:
  UniqueFd fd_;
};

// Makes a new file in `folder` whose name is `prefix` followed by six
// characters chosen so that no file of that name exists, created
// exclusively (never an existing file, never through a link) with
// owner-only permission, open for reading and writing. Answers 0 with the
// path in `path` and the descriptor in `fd`, or the error of the create
// (nothing is made then).
[[nodiscard]] PLATFORM_API uint32_t create_unique_file(const std::string& folder, const std::string& prefix,
                                                       std::string& path, UniqueFd& fd);

// Creates `path` as a new empty file, exclusively (never an existing file,
// never through a link) with owner-only permission, open for reading and
// writing. Answers 0 with the descriptor in `fd`, 80 when a file of that
// name exists, or the error of the create.
[[nodiscard]] PLATFORM_API uint32_t create_new_file(const std::string& path, UniqueFd& fd);

// The folder for log and temporary files: `QUORREL_STATE`, else
// `$XDG_STATE_HOME/quorrel` (or `~/.local/state/quorrel`); created on demand.
PLATFORM_API std::string state_folder();
// The full path of the running program.
PLATFORM_API std::string executable_path();

}  // namespace plat
