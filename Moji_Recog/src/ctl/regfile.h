// File primitives of the recognition library (internal view).
#pragma once
#include <cstdint>
#include <string>

namespace glyphcore {

// The byte size of the mapping behind a handle of File_Mapping, also when
// File_Mapping answered 0 because the mapping existed already; 0 for null.
uint32_t mapping_size(void* mapping_handle);

// A copy that Copy_Files has made but not yet put in its place: a temporary
// file beside the file it is to replace. An installer that copies several
// files makes them all first and renames them into place only when every
// one was made, so a copy that fails replaces none; until it settles, the
// file a copy replaced keeps a second name beside it, so that a later
// failure can put every file back. A copy that is gone before it was put in
// place removes its temporary; one gone after keeps its place and drops the
// old file.
class StagedCopy {
 public:
  StagedCopy() = default;
  ~StagedCopy() {
    discard();
    settle();
  }
  StagedCopy(StagedCopy&& other) noexcept;
  StagedCopy& operator=(StagedCopy&& other) noexcept;
  StagedCopy(const StagedCopy&) = delete;
  StagedCopy& operator=(const StagedCopy&) = delete;

  // Renames the temporary over its file: 0 or the Windows error (the
  // temporary is removed then and the file is as it was). Nothing waits
  // after a copy that had nothing to put in place: 0.
  uint32_t put_in_place();
  // Puts back what the copy put in place replaced: the old file, or no file
  // where there was none. 0 or the Windows error.
  uint32_t take_back();
  // Drops the old file a copy put in place replaced.
  void settle();
  void discard();

 private:
  friend uint32_t copy_beside(const char* source, const char* destination, StagedCopy& copy);
  std::string staged_;  // empty: nothing waits
  std::string target_;
  bool placed_ = false;  // put in place, not yet settled or taken back
  bool had_old_ = false;
  std::string aside_;  // the old file's second name while placed
};

// Copy_Files up to its last step: the copy, with the source's times and
// permissions, waits in `copy`. Equal paths copy nothing; a destination that
// is written through (a device, a pipe) has its bytes at once and nothing
// waits. 0 or the Windows error Copy_Files answers.
uint32_t copy_beside(const char* source, const char* destination, StagedCopy& copy);

}  // namespace glyphcore
