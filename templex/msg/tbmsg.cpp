// Lookups over the message tables of the definition model (tbmsg_tables.cpp)
// and the exported Get_TBFormat_Message.
#include "templex/msg/tbmsg.h"

#include <cstddef>
#include <cstring>

#include "platform/text.h"
#include "templex/msg/tbmsg_tables.h"

namespace {

// Bits a file-level code is compared by: the module number (27-16) varies
// with the layer that reports it, the text does not.
constexpr uint32_t kFileKeyMask = 0xF000FFFFu;
// Bits a record-level code is compared by: a warning of a setter and the same
// finding raised to an error by the reader share their text.
constexpr uint32_t kRecordKeyMask = 0x3FFFFFFFu;
constexpr uint32_t kSeverityError = 0xC0000000u;

const char kUnexpectedText[] = "予期せぬｴﾗｰが発生しました。";
const char kSyntaxText[] = "書式定義情報の構文に誤りがあります。";
const char kMemoryText[] = "ﾒﾓﾘが不足しているため処理を行うことができません。";

std::span<const TbmsgRow> rows_before_zero(const TbmsgRow* rows) {
  std::size_t n = 0;
  while (rows[n].code != 0) ++n;
  return {rows, n};
}

// Length of the longest prefix of `text` (length `len`) that holds only whole
// Shift-JIS characters and is at most `limit` bytes. The walk starts at the
// first byte because a second byte can look like a single-byte character.
std::size_t whole_char_prefix(const char* text, std::size_t len, std::size_t limit) {
  std::size_t at = 0;
  while (at < len) {
    const std::size_t step = plat::sjis_lead(static_cast<uint8_t>(text[at])) ? 2 : 1;
    if (at + step > limit) break;
    at += step;
  }
  return at;
}

}  // namespace

std::span<const TbmsgRow> tbmsg_file_rows() {
  static const std::span<const TbmsgRow> rows = rows_before_zero(kTbmsgFileRows);
  return rows;
}

std::span<const TbmsgRow> tbmsg_record_rows() {
  static const std::span<const TbmsgRow> rows = rows_before_zero(kTbmsgRecordRows);
  return rows;
}

const char* tbmsg_file_text(uint32_t code) {
  const uint32_t key = code & kFileKeyMask;
  for (const TbmsgRow& row : tbmsg_file_rows()) {
    if (row.code == key) return row.text;
  }
  return kUnexpectedText;
}

const char* tbmsg_record_text(uint32_t code) {
  const uint32_t key = code & kRecordKeyMask;
  for (const TbmsgRow& row : tbmsg_record_rows()) {
    if ((row.code & kRecordKeyMask) == key) return row.text;
  }
  return nullptr;
}

const char* tbmsg_errmsg(uint32_t code, bool detail) {
  if (!detail && (code & kSeverityError) == kSeverityError) return kSyntaxText;
  if ((code & 0xFFu) == 0xFFu) return kMemoryText;
  return tbmsg_record_text(code);
}

extern "C" int32_t Get_TBFormat_Message(uint32_t code, char* buffer, uint32_t size) {
  if (size < 2 || buffer == nullptr) return 1;
  std::memset(buffer, 0, size);
  const char* text = tbmsg_file_text(code);
  const std::size_t len = std::strlen(text);
  const std::size_t copy = len < size ? len : whole_char_prefix(text, len, size - 1);
  std::memcpy(buffer, text, copy);
  return 1;
}
