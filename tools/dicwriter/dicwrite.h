// The dictionary writer: writes recognition dictionary members and install
// lists in their stored formats, and checks a written set the way the
// recognition library will check it when it installs and opens it.
//
// Index
//   class tables   class_row_write, class_row_read, class_table_bytes
//   other members  code_table_bytes, class_records_bytes, ClassRecord
//   members        member_bytes, write_member
//   install list   ListMember, install_list_text, write_install_list
//   sets           SampleOptions, sample_ank_rows, sample_kanji_rows, write_sample_set
//   checks         check_set
//   codes          jis_to_sjis
//
// It is the base of the dictionary builder: the builder computes templates
// and class tables, this library gives them their stored form.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "diclist.h"

namespace dicw {

// JIS X 0208 (high bit set on both bytes, or not) to Shift-JIS.
uint16_t jis_to_sjis(uint16_t jis);

// One class-table row in its 64 stored bytes, and back.
void class_row_write(const CMP_CODETBL& row, uint8_t* out64);
CMP_CODETBL class_row_read(const uint8_t* in64);
// The rows followed by the terminator row.
std::vector<uint8_t> class_table_bytes(std::span<const CMP_CODETBL> rows);

// The 928-byte character-code table: the built-in defaults (reject codes,
// output values = the codes) with the given kind bits per one-byte code.
std::vector<uint8_t> code_table_bytes(const uint8_t (&hand_kinds)[256],
                                      const uint8_t (&print_kinds)[256]);

// A class record of the handwritten-ANK class records (A5, AC).
struct ClassRecord {
  uint16_t key = 0;       // category mask
  uint16_t flags = 0;     // bit 0: classify by dictionary features
  uint16_t pass = 0;
  uint16_t word14 = 0;
  float threshold = 0.0f;
  float margin = 0.0f;
};
// The class-record member: header (flags bit 0 valid, count), records at
// +16, and room up to the end of the string area (3840 bytes).
std::vector<uint8_t> class_records_bytes(std::span<const ClassRecord> records);

// A member file: the 32-byte header and the payload.
std::vector<uint8_t> member_bytes(const std::string& name, std::span<const uint8_t> payload);
// Writes the member into the folder under its name; 0 or a Windows error.
// Names outside the member table are refused (87).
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
uint32_t write_install_list(const std::string& folder, const std::string& text);

// The generated sample tables: digits, capital letters and the katakana
// a .. ko with their one-byte, ANK, JIS and Shift-JIS codes; and a few
// kanji by JIS code.
std::vector<CMP_CODETBL> sample_ank_rows();
std::vector<CMP_CODETBL> sample_kanji_rows(std::span<const uint16_t> jis_codes);
// The JIS codes of the default kanji sample (one, middle, mountain, river,
// rice field).
std::vector<uint16_t> sample_kanji_codes();

struct SampleOptions {
  std::string key = "Sample";
  std::string title = "Sample dictionaries";
  long open_flag = 1;
  std::vector<uint16_t> kanji = sample_kanji_codes();
};
// Writes an install list and the members B1, A3, A4, A5, T2, K2 and N2
// built from the sample tables; 0 or a Windows error (87, with nothing
// written, for a key or title that cannot stand in an install list).
uint32_t write_sample_set(const std::string& folder, const SampleOptions& options);

// Checks the install list of a folder and every member it names that is
// present: one finding per fault ("LEXDICA4.dic: checksum ..."); empty when
// the set would install and open.
std::vector<std::string> check_set(const std::string& folder);

}  // namespace dicw
