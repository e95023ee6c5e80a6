// The definition files the recognition control hands to its engine: the
// path list of SetFormat, the checks of definition files and the positioning
// dictionaries they name, the packed definition file (".kpf") split into
// temporary definition and dictionary files, the unique temporary names
// used for that and for a recognition run, and their deletion.
//
// Results are Windows error numbers (0 success) unless a function says it
// answers the control's codes. Plain C++, no Qt.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

namespace readpanel {

// The control's codes these steps answer.
inline constexpr uint32_t kBadArgument = 75;
inline constexpr uint32_t kDefinitionNotOpened = 781;
inline constexpr uint32_t kDefinitionMalformed = 782;
inline constexpr uint32_t kDictionaryNotOpened = 783;

// The longest path the engine and the control take, without terminator.
inline constexpr size_t kMaxPath = 260;
// The longest list entry, without terminator.
inline constexpr size_t kMaxEntry = 258;

// Copies the entry at `cursor` (entries are separated by ';') into `entry`
// and moves `cursor` past the ';' that ends it, or onto the terminating
// NUL. A Shift-JIS lead byte and the byte after it are copied whole, so a
// ';' that is a second byte separates nothing. Answers 0, or 75 when the
// entry is longer than 258 bytes (a cut path would name another file); the
// cursor has then still moved past the entry.
uint32_t NextListEntry(const char*& cursor, std::string& entry);

// The number of entries of a path list: one more than its separating ';'.
size_t CountListEntries(const char* list);

// The folder of a path: up to and including its last '/', '\' or ':'
// (empty without one).
std::string PathFolder(const std::string& path);
// What follows the folder.
std::string PathFileName(const std::string& path);

// Checks each definition file in order: it must open (else 781); the first
// line beginning with "<SHEET " must carry SRC="..." (else 782), and that
// positioning dictionary, taken in the definition's folder under the
// platform's path rules, must open for reading (else 783). A definition
// without such a line passes. Answers the control's code of the first
// failing file, or 0.
uint32_t CheckDefinitionFiles(const std::vector<std::string>& paths);

// A packed definition file, all integers u32 little-endian:
//
//   offset   size  content
//   0        4     H, length of the leading block
//   4        H     leading block (not interpreted)
//   4+H      4     N, number of records (as i32; 0 or less: none)
//   8+H      ...   N records: D (4), D bytes of definition text,
//                  S (4), S bytes of positioning dictionary
//
// Every length word and block lies inside the file, else it is malformed
// (13). Lengths are checked in 64-bit arithmetic before they are used.
class PackedFile {
 public:
  // Maps `path` read-only. 0, 13 for a file shorter than 4 bytes or whose
  // count lies outside it, or the error of the open.
  uint32_t OpenPackedFile(const std::string& path);
  // The number of records; 13 when the rest of the file cannot hold that
  // many (every record takes at least 8 bytes), checked before the caller
  // allocates anything for them.
  uint32_t Count(uint32_t& count) const;
  // Writes every record to temporary files "opal%04x.lyt" and
  // "opal%04x.skl" in `folder` (the state folder when empty), appending each
  // path to its list as soon as its file exists; each definition is then
  // rewritten so that its SHEET names its temporary dictionary by file
  // name, its IMG name kept. 0, or the error of the failing step: 13 for a
  // block outside the file or a definition that cannot be rewritten, 80 no
  // free temporary name, 112 disk full. Files already written stay listed.
  uint32_t SplitPackedFile(const std::string& folder, std::vector<std::string>& definitions,
                           std::vector<std::string>& dictionaries);
  void ClosePackedFile();

 private:
  plat::MappedFile file_;
  uint64_t count_at_ = 0;  // offset of N
  bool open_ = false;
};

// Creates a new empty file `folder` + prefix + four lower-case hexadecimal
// digits + extension, taking the first number from 0000 on whose name is
// free, exclusively with owner-only permission, and closes it again.
// `folder` empty means the state folder. Answers 0 with `path` set; 80 when
// every number is taken or the name would pass 260 bytes; else the error of
// the create (a folder that cannot hold files fails at once).
uint32_t MakeUniqueTempFile(const std::string& folder, const char* prefix, const char* extension,
                            std::string& path);
// The same in the state folder.
uint32_t MakeUniqueTempFile(const char* prefix, const char* extension, std::string& path);

// Deletes every file of both lists and empties them.
void DeleteTemporaryDefinitions(std::vector<std::string>& definitions, std::vector<std::string>& dictionaries);

// The control's code for a failed split: 13 gives 782, 80 gives 322,
// 112 gives 61, 8 gives 7, anything else 769.
uint32_t SplitErrorCode(uint32_t error);

}  // namespace readpanel
