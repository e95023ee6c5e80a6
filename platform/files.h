// Files: stored-path resolution, whole-file reads, atomic replacement,
// read-only mappings, the state folder and the executable's path.
//
// Every call answers a Win32 error number (0 success).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "export.h"

namespace plat {

// The Linux path for a path text taken from a stored file or a setting:
// `\` counts as `/`; a path that starts with a drive letter ("C:\x") is
// resolved through the `DriveMap` setting (HKEY_LOCAL_MACHINE
// `SOFTWARE\Korvant\Quorrel\DriveMap`, value named by the letter, holding the
// folder); an unmapped drive answers 3 (path not found).
PLATFORM_API uint32_t resolve_path(std::string_view stored, std::string& out);

PLATFORM_API uint32_t read_file(const std::string& path, std::vector<uint8_t>& out);

// Writes `size` bytes to a temporary file in the same folder and renames it
// over `path`, so a failure never leaves a partial file where a good one was.
// `sync` also forces the data to the disk before the rename (for files that
// must survive a crash, not only a failed write).
PLATFORM_API uint32_t write_file_atomic(const std::string& path, const void* data, size_t size,
                                        bool sync = true);

// A file written piece by piece that replaces its target only on commit().
// Destroying an uncommitted AtomicFile removes the temporary file.
class PLATFORM_API AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  uint32_t open(const std::string& path);
  uint32_t write(const void* data, size_t size);
  uint32_t commit(bool sync = true);
  void abort();

 private:
  int fd_ = -1;
  std::string path_;
  std::string temp_;
  uint32_t error_ = 0;
};

// Renames `from` over `to` (replacing it); deletes a file.
PLATFORM_API uint32_t move_file_replace(const std::string& from, const std::string& to);
PLATFORM_API uint32_t delete_file(const std::string& path);
PLATFORM_API bool file_exists(const std::string& path);
PLATFORM_API uint32_t make_dirs(const std::string& path);

// A plain read-only mapping of a whole file. A 0-byte file is refused with 13
// (there is nothing to map), as a failed mapping is.
class PLATFORM_API MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  uint32_t open(const std::string& path);
  void close();
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// An exclusive lock on a lock file, shared by every process that locks the
// same path; held until unlock() or destruction. The file is made if needed.
class PLATFORM_API FileLock {
 public:
  FileLock() = default;
  ~FileLock() { unlock(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Waits for the lock; answers 0 or a Win32 error number.
  uint32_t lock(const std::string& path);
  void unlock();

 private:
  int fd_ = -1;
};

// The folder for log and temporary files: `QUORREL_STATE`, else
// `$XDG_STATE_HOME/quorrel` (or `~/.local/state/quorrel`); created on demand.
PLATFORM_API std::string state_folder();
// The full path of the running program.
PLATFORM_API std::string executable_path();

}  // namespace plat
