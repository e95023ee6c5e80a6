// The dictionary writer: writes recognition dictionary members and install
// lists in their stored formats, and checks a written set the way the
// recognition library will check it when it installs and opens it.
//
// Index
//   class tables   class_row, class_row_write, class_row_read, class_table_bytes
//   other members  code_table_bytes, class_records_bytes, ClassRecord
//   members        member_bytes, write_member
//   install list   ListMember, install_list_text, write_install_list
//   sets           SetMember, write_set
//   checks         check_set, check_list
//   codes          jis_to_sjis
//
// It is the one home of every stored dictionary form that the library reads
// (beside dicfile.h, whose readers and serializers it uses), and the base of
// the dictionary builder and of the tests' own sets: they choose templates
// and class tables, this library gives them their stored form.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/diclist.h"

namespace dicw {

// JIS X 0208 (high bit set on both bytes, or not) to Shift-JIS.
uint16_t jis_to_sjis(uint16_t jis);

// One class-table row in its 64 stored bytes, and back.
void class_row_write(const CMP_CODETBL& row, uint8_t* out64);
CMP_CODETBL class_row_read(const uint8_t* in64);
// A first row of its class for a one-byte code, its ANK code and JIS code
// (Shift-JIS and the high-bit JIS form filled in), variant 1.
CMP_CODETBL class_row(uint8_t ebcdic, uint8_t ank, uint16_t jis, uint32_t template_offset);
// The rows followed by the terminator row.
std::vector<uint8_t> class_table_bytes(std::span<const CMP_CODETBL> rows);

// The 928-byte character-code table: the library's built-in head and
// output values (dic_code_table) with the given kind bits per one-byte code.
std::vector<uint8_t> code_table_bytes(const uint8_t (&hand_kinds)[256],
                                      const uint8_t (&print_kinds)[256]);

// A class record of the handwritten-ANK class records (A5, AC).
using ClassRecord = glyphcore::DicClassRecord;
// The class-record member: header (flags bit 0 valid, count), records at
// +16, and room up to the end of the string area (3840 bytes).
std::vector<uint8_t> class_records_bytes(std::span<const ClassRecord> records);

// A member file: the 32-byte header and the payload.
std::vector<uint8_t> member_bytes(const std::string& name, std::span<const uint8_t> payload);
// Writes the member into the folder under its name; 0 or a Windows error.
// Names outside the member table are refused (87), and so is a payload that
// does not hold its member's form (13): nothing is written then.
uint32_t write_member(const std::string& folder, const std::string& name,
                      std::span<const uint8_t> payload);

struct ListMember {
  std::string name;
  std::string comment;  // empty: no comment
};
// Whether a text can stand between the quotes of an install-list line: at
// most 258 bytes, without a double quote, CR, LF or NUL. A value holding
// one of them would be read back cut short, or not at all.
bool list_value_ok(const std::string& value);
// Whether a text can be a set's "Key": a value as above naming one registry
// key (not empty, no backslash or slash).
bool list_key_ok(const std::string& key);
// A member comment: the rest of one line (no CR, LF or NUL).
bool list_comment_ok(const std::string& comment);

// The install list text (Shift-JIS is the caller's; lines end in CR LF).
// The values must pass the checks above (write_sample_set and the command
// line check them before anything is written).
std::string install_list_text(const std::string& key, const std::string& title, long open_flag,
                              std::span<const ListMember> members);
// Writes the folder's install list when its check (check_list) finds
// nothing; else answers 13 with the findings and writes nothing, so a good
// list is never replaced by one the check rejects.
uint32_t write_install_list(const std::string& folder, const std::string& text,
                            std::vector<std::string>* findings = nullptr);

// A set in one call: checks the key, the title and every member name and
// comment against the list's rules, then writes the members in order and
// the install list naming them. 0 or a Windows error (87, with nothing
// written, for a value that cannot stand in an install list).
struct SetMember {
  std::string name;
  std::vector<uint8_t> payload;
  std::string comment;
};
uint32_t write_set(const std::string& folder, const std::string& key, const std::string& title,
                   long open_flag, std::span<const SetMember> members);

// Checks the install list of a folder and every member it names: one
// finding per fault ("LEXDICA4.dic: checksum ..."); empty when the set
// would install and open. Faults: a directive missing, malformed or given
// twice (only the first counts), an Open Flag other than 0 or 1, a member
// listed twice, a name outside the member table, a member file that is
// missing, a folder, unreadable, empty or not of its form.
std::vector<std::string> check_set(const std::string& folder);
// The same checks for a list text not yet written, against the folder's
// members.
std::vector<std::string> check_list(const std::string& folder, const uint8_t* data, size_t size);

}  // namespace dicw
