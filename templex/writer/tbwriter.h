// Writing a definition back as definition text, the certification callbacks
// over a definition, and the definition file handle CTBFMT_LYTINF.
//
// The writing operations and the callbacks belong to the header record; they
// take the header as their first argument and use only its public members,
// so they sit beside the record model. The members CTBFMT_HEAD::head_Make_Text,
// head_Make_Text_Detail, the line writers and the static callbacks PPA_getlist,
// PPA_getailist and PPA_getfield forward to them once the header declares them.
//
//   head_Make_Text         check the whole definition, then write its text
//   head_Make_Text_Detail  write the text without checking
//   head_Make_TextHeader .. head_Make_Text_Ai   one line each (the line writers)
//   head_Make_TextBytes    the bytes head_Make_Text_Detail writes, in memory
//   PPA_getlist, PPA_getailist, PPA_getfield    the certification callbacks
//   CTBFMT_LYTINF          open a definition by path, change its file names,
//                          write it back, close it
#pragma once
#include <cstdint>
#include <string>

#include "outside/PROOFRULE/proofrule.h"
#include "tbformat.h"

namespace tbwriter {

// ---- the definition text -----------------------------------------------------

// Checks the whole definition (head_AllCheck, which rebuilds the error list)
// and writes it to `path` when the check found nothing. Returns:
//   0            written
//   0xE3102600   no findings, but `path` is null or empty
//   0xE3102680   findings: no definition file was touched; the error list
//                was written to `errpath` when that is given and not empty
//   the error list writer's failure code | 0x03100000 when that failed
//   head_Make_Text_Detail's failure code | 0x03100000: 0xE3102602 bad path,
//   0xE3102601 access denied, 0xC3100070 disk full, 0xE3102604 another
//   write failure, 0xC3100008 no memory, or 0x031000nn for another cause nn.
// Every failure leaves a file that was at `path` as it was.
TEMPLEX_API int32_t head_Make_Text(CTBFMT_HEAD& head, const char* path, const char* errpath);

// Writes the definition text of `head` to `path` without checking it. The
// text is Shift-JIS with CR LF line ends; it goes to a temporary file in the
// same folder that replaces `path` only once it is complete. `path` is a
// stored-path text (`\` counts as `/`, drive letters go through DriveMap).
// Returns 0, or: 0xE0002602 bad path (no such folder, unmapped drive, name
// too long), 0xE0002601 access denied, 0xC0000070 disk full, 0xE0002604 any
// other failure while writing or replacing, 0xC0000008 no memory, or the
// cause number of another open failure (1 generic, 2 not found, 4 too many
// open files, 11 sharing violation, ...). The old file stays on every failure.
TEMPLEX_API int32_t head_Make_Text_Detail(CTBFMT_HEAD& head, const char* path);

// The bytes head_Make_Text_Detail writes, with the date comment of `when`
// (seconds since 1970, shown in local time).
TEMPLEX_API std::string head_Make_TextBytes(CTBFMT_HEAD& head, uint32_t when);

// The line writers. Each replaces `buf` with one line ending in a line feed
// (the file gets CR LF), or empties it when the record writes no line. Values
// are spelled as the reader reads them, so every value read survives a
// read-write-read.
TEMPLEX_API void head_Make_TextHeader(CTBFMT_HEAD& head, uint32_t when, std::string& buf);
TEMPLEX_API void head_Make_Text_Body(CTBFMT_HEAD& head, const CTBFMT_BODY* body, std::string& buf);
TEMPLEX_API void head_Make_Text_Ver(CTBFMT_HEAD& head, std::string& buf);
TEMPLEX_API void head_Make_Text_Unit(CTBFMT_HEAD& head, std::string& buf);
TEMPLEX_API void head_Make_Text_Model(CTBFMT_HEAD& head, const CTBFMT_MODEL* model,
                                      std::string& buf);
TEMPLEX_API void head_Make_Text_Ftr(CTBFMT_HEAD& head, const CTBFMT_FTR* ftr, std::string& buf);
TEMPLEX_API void head_Make_Text_Fsht(CTBFMT_HEAD& head, const CTBFMT_FSHT* fsht, std::string& buf);
TEMPLEX_API void head_Make_Text_Extr(CTBFMT_HEAD& head, const CTBFMT_EXTR* extr, std::string& buf);
TEMPLEX_API void head_Make_Text_Uprg(CTBFMT_HEAD& head, const CTBFMT_USRPRG* usrprg,
                                     std::string& buf);
TEMPLEX_API void head_Make_Text_Cmnd(CTBFMT_HEAD& head, const CTBFMT_CMND* cmnd, std::string& buf);
TEMPLEX_API void head_Make_Text_Dcvp(CTBFMT_HEAD& head, const CTBFMT_DCVP* dcvp, std::string& buf);
TEMPLEX_API void head_Make_Text_Pmark(CTBFMT_HEAD& head, const CTBFMT_PMARK* pmark,
                                      std::string& buf);
TEMPLEX_API void head_Make_Text_Field(CTBFMT_HEAD& head, const CTBFMT_FIELD* field,
                                      std::string& buf);
TEMPLEX_API void head_Make_Text_Post(CTBFMT_HEAD& head, const CTBFMT_POST* post, std::string& buf);
TEMPLEX_API void head_Make_Text_Post_End(CTBFMT_HEAD& head, std::string& buf);
TEMPLEX_API void head_Make_Text_Rect(CTBFMT_HEAD& head, const CTBFMT_RECT* rect, std::string& buf);
TEMPLEX_API void head_Make_Text_Char(CTBFMT_HEAD& head, const CTBFMT_CHAR* chr, std::string& buf);
TEMPLEX_API void head_Make_Text_Rect_End(CTBFMT_HEAD& head, std::string& buf);
TEMPLEX_API void head_Make_Text_Dcvf(CTBFMT_HEAD& head, const CTBFMT_DCVF* dcvf, std::string& buf);
TEMPLEX_API void head_Make_Text_Dcvf_End(CTBFMT_HEAD& head, std::string& buf);
TEMPLEX_API void head_Make_Text_Field_End(CTBFMT_HEAD& head, std::string& buf);
TEMPLEX_API void head_Make_Text_Ai(CTBFMT_HEAD& head, const CTBFMT_AI* ai, std::string& buf);

// ---- the certification callbacks ------------------------------------------------
// Registered with PPR_init, each with a CTBFMT_HEAD pointer as its context
// word; their types are those of proofrule.h, so no cast changes a signature.
// Results: 0 success, -9 a null argument, -2 the caller's space is too small,
// -1 (PPA_getfield) no field of that name.

// The field names in list order: copied one after the other, each with its
// NUL, into `buffer` (`size` bytes), with a pointer to each in `names` (room
// for `capacity`). *count is 0 until every name fitted.
TEMPLEX_API long PPA_getlist(void* head, long* count, char** names, long capacity, char* buffer,
                             unsigned int size);

// The linked fields of every knowledge record: its postal-code, reading and
// kanji lists in that order, one entry per field, the list's field count on
// its first entry and 0 on the others. *count is set only on success.
// A name of 34 bytes or more does not fit its slot: the entry holds the
// name cut after its last whole character within 33 bytes, NUL-terminated.
TEMPLEX_API long PPA_getailist(void* head, PPA_AILIST* entries, long* count, long capacity);

// Describes the field `name`: its columns, its method or type keyword and its
// category text; the data text is left empty for the caller's describer.
// The category text holds the category keywords, then the individually
// selected characters in brackets. When they do not fit the 257-byte slot,
// the bracket holds the selected characters that fit whole (a voiced kana
// with its mark counts as one) and is still closed, so the text stays
// readable; the rest are left out.
TEMPLEX_API long PPA_getfield(void* head, char* name, PPR_RCGFLD* field);

}  // namespace tbwriter

// ---- the definition file handle ------------------------------------------------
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
