// Stored formats of the recognition dictionaries: the 32-byte header of every
// member file this system makes, the member table, the install list
// LEXDICP1.ipl and the checks a member must pass before it is used.
//
// The library checks members when it opens them and when it installs them;
// the dictionary writer (tools/dicwriter) writes and checks the same formats
// through these routines, so both sides agree on every byte.
//
// Index
//   member header   DicMemberHeader, dic_header_read, dic_header_write, dic_crc32
//   member table    DicMemberRow, dic_member_table, dic_find_member
//   member checks   dic_validate_member, dic_validate_payload
//   install list    InstallList, ipl_parse, ipl_find_value
//
// Member file (little-endian):
//   +0   u32   magic 0x43494451 (the bytes "QDIC")
//   +4   12    member name, NUL-padded (LEXDICxx.dic is exactly 12 bytes)
//   +16  u16   format version (1)
//   +18  u16   0
//   +20  u32   payload size: the file size minus 32
//   +24  u32   CRC-32 (IEEE, as zlib) of the payload
//   +28  u32   0
//   +32        payload: what the slot of the member points at
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace glyphcore {

// Status codes of dictionary handling.
inline constexpr uint32_t kDicBadArgument = 0xE0002840;  // not a member; empty folder
inline constexpr uint32_t kDicLimit = 0xE0002841;        // a path or value beyond its limit; truncated
inline constexpr uint32_t kDicMalformed = 0xE0002845;    // malformed list or member
inline constexpr uint32_t kDicOpenTwice = 0xE0002846;

inline constexpr uint32_t kDicMagic = 0x43494451;
inline constexpr uint16_t kDicVersion = 1;
inline constexpr size_t kDicHeaderSize = 32;
inline constexpr size_t kDicNameField = 12;

struct DicMemberHeader {
  uint32_t magic = kDicMagic;
  char name[kDicNameField] = {};
  uint16_t version = kDicVersion;
  uint16_t reserved18 = 0;
  uint32_t payload_size = 0;
  uint32_t checksum = 0;
  uint32_t reserved28 = 0;
};

uint32_t dic_crc32(const uint8_t* data, size_t size);
// The header's stored bytes, field by field.
void dic_header_write(const DicMemberHeader& header, uint8_t (&out)[kDicHeaderSize]);
DicMemberHeader dic_header_read(const uint8_t (&in)[kDicHeaderSize]);

// What a member slot holds.
enum class DicSlotKind : uint8_t {
  None,        // the install list itself
  Mapped,      // a dictionary of ours, mapped with its header skipped
  PathOnly,    // LEXDICF5.dic: the slot keeps the file's path
  Dynamic,     // a restricted-vocabulary dictionary in its own format
};
// What a member's payload must look like to be used.
enum class DicContent : uint8_t {
  Any,          // any non-empty payload
  CodeTable,    // the 928-byte character-code table (B1)
  ClassTable,   // CMP_CODETBL rows ended by a terminator row (A4, AB, T2, K2, N2)
  ClassRecords, // class records (A5)
};

struct DicMemberRow {
  const char* name;
  int slot;  // index of the member in the context's slot list, -1 for none
  DicSlotKind kind;
  DicContent content;
};
inline constexpr int kDicSlots = 33;  // members with a slot: 26 of ours and DYNAMIC0..6
// The rows of the member table: the install list first, then every member
// in slot order (row i + 1 has slot i).
const std::vector<DicMemberRow>& dic_member_table();
// Exact, case-sensitive search; null when the name is not a member.
const DicMemberRow* dic_find_member(std::string_view name);

// Checks a whole member file as read or mapped: header fields, the member
// name it claims, the real size against the stored payload size, the
// checksum and the payload's own form. 0, kDicLimit (truncated: shorter than
// the header, or than the payload it announces) or kDicMalformed.
uint32_t dic_validate_member(const DicMemberRow& row, const uint8_t* bytes, size_t size);
// The payload's own form alone (no header).
uint32_t dic_validate_payload(DicContent content, const uint8_t* payload, size_t size);

// ---------------------------------------------------------------------------
// Install list LEXDICP1.ipl
// ---------------------------------------------------------------------------
// A directive's state after parsing.
enum class IplState : uint8_t { Missing, Ok, Malformed };

struct IplMember {
  std::string name;
  std::string comment;
};
struct InstallList {
  IplState key_state = IplState::Missing;
  std::string key;
  IplState title_state = IplState::Missing;
  std::string title;
  IplState flag_state = IplState::Missing;
  long open_flag = 0;
  // Every "Member" line in file order; a line whose value is malformed
  // makes `members_ok` false.
  std::vector<IplMember> members;
  bool members_ok = true;
};

// Parses the text (lines ended by LF, a CR before it allowed; a last line
// without LF is never read). Never fails: every finding is in the result.
InstallList ipl_parse(const uint8_t* data, size_t size);

// The value of the first line that begins with the keyword in double quotes:
// 0 with `out` set, kDicMalformed when there is none or it has no value,
// kDicLimit when the value is longer than 258 bytes.
uint32_t ipl_find_value(const uint8_t* data, size_t size, std::string_view keyword,
                        std::string& out);

}  // namespace glyphcore
