// The definition model: the definition file handle (CTBFMT_LYTINF).
//
// One record group of the model; templex/tbformat.h includes them all.
#pragma once
#include "templex/tbformat/head.h"

// Holds at most one definition, read from a file and owned by the handle.
// Handles cannot be copied: two copies would delete one definition twice.
class TEMPLEX_API CTBFMT_LYTINF {
 public:
  CTBFMT_LYTINF();
  ~CTBFMT_LYTINF();
  CTBFMT_LYTINF(const CTBFMT_LYTINF&) = delete;
  CTBFMT_LYTINF& operator=(const CTBFMT_LYTINF&) = delete;

  // Reads the definition file `path` into a new header and holds it whatever
  // the reading answered; answers the reading's code (0 read without
  // findings). With a definition already held: 0, and nothing changes (close
  // first). No memory for the header: 0x800010FF.
  int32_t lytinf_Open(const char* path);
  // Replaces the file names of the IMG record (when `image` is not null) and
  // of the SHEET record (when `sheet` is not null). 1 on success; 0 when
  // nothing is held, a record is missing, or a name is refused by the file
  // name rules (a refused image name leaves the sheet name unchanged).
  int lytinf_Chg_ImgAndSheet(const char* image, const char* sheet);
  // Writes the held definition to `path` after the whole-definition check;
  // 1 when written, 0 when nothing is held or the check or the write failed
  // (no error list is written; the old file stays on every failure).
  int lytinf_Write(const char* path);
  // Deletes the held definition; then nothing is held.
  void lytinf_Close();
  // The held CTBFMT_HEAD, or null. It stays owned by the handle.
  void* lytinf_Get_headp() const { return headp_; }

 private:
  CTBFMT_HEAD* headp_;
  [[maybe_unused]] uint32_t valid_;  // set to 1 by the constructor; nothing reads it
};
