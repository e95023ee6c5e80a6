// Named shared memory and named mutexes that several processes of one user
// share, as the Win32 kernel objects of those names are shared.
//
//   object_name     the system name of a named object: the caller's name, a
//                   hash of the full resolved path (none for a mutex) and a
//                   hash of the user id, cut to the system's name limit
//   SharedMemory    data bytes behind a checked header, removed after the
//                   last user closes it
//   NamedMutex      a robust, process-shared, re-enterable mutex
//
// Every object starts with a header {magic, header version, data size} that
// is checked against the object before any use; an object of the name that
// fails the check, or that another user owns, is never used and never
// removed. Objects are made owner-only (0600).
//
// Users are counted by shared file locks on the object, which the system
// drops when their process ends: a user that died does not keep an object
// alive, and the last close of a living user removes it.
//
// A mutex's object is kept once made (one page per name and user): removing
// it while another process opens it could leave two processes waiting on
// two different mutexes of one name.
//
// Answers are Win32 error numbers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/export.h"

namespace plat {

// Win32's answer to a release by a thread that does not own the mutex.
inline constexpr uint32_t kErrorNotOwner = 288;

// The system name ("/..." without further slashes, at most the name limit)
// of an object named `name` for `path` (empty: no path part, as for a
// mutex) and the calling user.
PLATFORM_API std::string object_name(const std::string& name, const std::string& path);

class PLATFORM_API SharedMemory {
 public:
  SharedMemory() = default;
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;
  ~SharedMemory();

  // Opens the object `name` for `path` that a process of this user made.
  // 0; 2 when there is none; 5 when another user owns it; 13 when its header
  // does not check; other Win32 numbers for what the system refused.
  uint32_t open(const std::string& name, const std::string& path);
  // Makes the object with `size` zeroed data bytes: 0. When another process
  // made it first, opens that object instead and answers 183 (as the Win32
  // call does), with that object's size; the open's failures otherwise.
  uint32_t create(const std::string& name, const std::string& path, size_t size);

  // A writable mapping of the data (null when not open) and its size.
  void* data() const { return data_; }
  size_t size() const { return size_; }
  bool is_open() const { return fd_ >= 0; }

  // The flag that the maker sets once the data is filled in.
  bool complete() const;
  void set_complete();

  // Ends this user's use; the last user's close removes the object.
  void close();

 private:
  QUORREL_HIDDEN uint32_t attach(const std::string& sys_name);

  int fd_ = -1;
  void* base_ = nullptr;
  size_t mapped_ = 0;
  void* data_ = nullptr;
  size_t size_ = 0;
  std::string sys_name_;
};

class PLATFORM_API NamedMutex {
 public:
  NamedMutex() = default;
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;
  ~NamedMutex();

  // Makes the mutex `name` of this user or opens it: 0; 5 when another user
  // owns an object of the name; 13 when its header does not check.
  uint32_t open(const std::string& name);
  // 0 when this thread obtained the mutex (also from an owner that died, and
  // again when this thread already owns it); kWaitTimeout (258) when
  // `milliseconds` ran out; another Win32 number when it cannot be had.
  uint32_t wait(uint32_t milliseconds);
  // Gives up one wait's ownership: 0, or 288 when this thread does not own it.
  uint32_t release();
  bool is_open() const { return state_ != nullptr; }
  // Ends this user's use (the object stays).
  void close();

 private:
  void* state_ = nullptr;
  size_t mapped_ = 0;
};

// Removes the object of the mutex `name` of this user. Only for a caller that
// knows nobody uses the name any more (tests cleaning up their own names).
PLATFORM_API void remove_named_mutex(const std::string& name);

}  // namespace plat
