// Message texts of the definition model.
//
// Two kinds of code get texts here. File-level codes are what reading and
// writing a definition file return to the caller (0xE3002600.., 0xE3102600..,
// any module number in bits 27-16); record-level codes are the findings the
// reader, the record setters and the checks keep as error records
// (0xC000TTEE, 0x8000TTEE). Every text is a zero-terminated Shift-JIS constant
// with static lifetime; nothing here allocates or keeps state.
//
//   TbmsgRow              one {code, text} row of a table
//   tbmsg_file_rows       the file-level table (14 rows)
//   tbmsg_record_rows     the record-level table (364 rows)
//   tbmsg_file_text       file-level lookup; the general text when absent
//   tbmsg_record_text     record-level lookup; null when absent
//   tbmsg_errmsg          what CTBFMT_HEAD::head_Get_errmsg answers
//   Get_TBFormat_Message  exported: a file-level text into the caller's buffer
#pragma once
#include <cstdint>
#include <span>

#include "templex/templex_export.h"

struct TbmsgRow {
  uint32_t code;
  const char* text;
};

// The tables in their order, without their closing zero rows.
std::span<const TbmsgRow> tbmsg_file_rows();
std::span<const TbmsgRow> tbmsg_record_rows();

// The text of a file-level code, compared with bits 27-16 cleared, so the
// reader's 0xE3002603 and the writer's 0xE3102603 both find 0xE0002603.
// Codes without a row get "予期せぬｴﾗｰが発生しました。". Never null.
[[nodiscard]] const char* tbmsg_file_text(uint32_t code);

// The record-level row whose code has the same low 30 bits as `code` (so
// 0x80001118 and 0xC0001118 find one row), the first such row in table order;
// null when there is none. Codes ending in 0xFF have no rows: callers go
// through tbmsg_errmsg for those.
[[nodiscard]] const char* tbmsg_record_text(uint32_t code);

// The text for a finding, as head_Get_errmsg gives it:
//   1. `detail` off and both severity bits (31-30) set: the one general text
//      "書式定義情報の構文に誤りがあります。";
//   2. low byte 0xFF: "ﾒﾓﾘが不足しているため処理を行うことができません。";
//   3. otherwise tbmsg_record_text(code), which may be null.
// `detail` is the caller's reading of the TBFormat value MSG_DETAIL: true when
// the value could be read and its low 16 bits are not zero.
[[nodiscard]] const char* tbmsg_errmsg(uint32_t code, bool detail);

extern "C" {

// Copies the file-level text of `code` (as tbmsg_file_text) into `buffer` of
// `size` bytes and returns 1, always.
//   - `size` below 2, or a null `buffer`: nothing is written.
//   - Otherwise the whole buffer is zeroed first, then the text is copied
//     whole when it fits with its terminator; when it does not, as many whole
//     characters as fit in `size` - 1 bytes are copied (a double-byte
//     character is never cut in half), so the buffer always ends in a zero.
TEMPLEX_API int32_t Get_TBFormat_Message(uint32_t code, char* buffer, uint32_t size);

}  // extern "C"
