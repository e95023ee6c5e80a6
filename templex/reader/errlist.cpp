// The definition error list: one row per error record, in the reading form
// (with the text line) or the writing form, as a Shift-JIS text with CR LF
// line ends, written so that a failure never leaves a partial list in place
// of a complete one.
#include <cstdio>
#include <new>
#include <string>

#include "platform/files.h"
#include "templex/reader/reader_internal.h"
#include "templex/reader/tbreader.h"

namespace tbreader {

namespace {

constexpr const char* kHeadReading = "| 行位置 |  詳細  |   ﾌｨｰﾙﾄﾞ名 または 知識処理名   | ｴﾗｰﾒｯｾｰｼﾞ";
constexpr const char* kHeadWriting = "|  詳細  |   ﾌｨｰﾙﾄﾞ名 または 知識処理名   | ｴﾗｰﾒｯｾｰｼﾞ";
constexpr const char* kRuleReading =
    "+--------+--------+--------------------------------+"
    "--------------------------------------------------------------------------------------------";
constexpr const char* kRuleWriting =
    "+--------+--------------------------------+"
    "--------------------------------------------------------------------------------------------";

// The name column: exactly 32 bytes, the name cut before a double-byte
// character that would not fit whole, then blanks.
std::string name_field(const char* name) {
  const std::string n = name ? name : "";
  size_t i = 0;
  while (i < n.size()) {
    const size_t w = is_lead(static_cast<unsigned char>(n[i])) && i + 1 < n.size() ? 2 : 1;
    if (i + w > 32) break;
    i += w;
  }
  std::string out = n.substr(0, i);
  out.append(32 - i, ' ');
  return out;
}

// Lines end in CR LF, the line feeds inside a message too.
void put_line(std::string& out, const std::string& line) {
  for (char c : line) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  out += "\r\n";
}

int32_t open_code(uint32_t e) {
  switch (e) {
    case 2: case 3: case 123: case 161: case 206: return code(0xE4BC2611u);
    case 5: return code(0xE4BC2610u);
    case 39: case 112: return code(0xC4BC0070u);
    default: return code(0xE4BC2612u);
  }
}

int32_t write_code(uint32_t e) {
  return (e == 39 || e == 112) ? code(0xC4BC0070u) : code(0xE4BC2612u);
}

}  // namespace

std::string head_Make_ErrList(const CTBFMT_HEAD& head, int mode) {
  const bool reading = mode == 0 && head.head_Get_TextLine() != 0;
  std::string out;
  put_line(out, reading ? kHeadReading : kHeadWriting);
  put_line(out, reading ? kRuleReading : kRuleWriting);
  char prefix[32];
  for (const CTBFMT_ERR* e = head.head_Get_errfcp(); e; e = e->err_Get_np()) {
    const char* msg = CTBFMT_HEAD::head_Get_errmsg(e->err_Get_code());
    if (!msg) continue;
    const auto c = static_cast<unsigned int>(e->err_Get_code());
    if (reading) {
      std::snprintf(prefix, sizeof(prefix), " %8d %.8x ", static_cast<int>(e->err_Get_TextLine()),
                    c);
    } else {
      std::snprintf(prefix, sizeof(prefix), " %.8x ", c);
    }
    put_line(out, prefix + name_field(e->err_Get_constname()) + " " + msg);
  }
  return out;
}

int32_t err_Out_file(const CTBFMT_HEAD& head, const char* path, int mode) {
  if (!path || !*path) return code(0xE4BC2611u);
  try {
    std::string resolved;
    if (plat::resolve_path(path, resolved) != 0) return code(0xE4BC2611u);
    const std::string bytes = head_Make_ErrList(head, mode);
    plat::AtomicFile file;
    if (uint32_t e = file.open(resolved)) return open_code(e);
    if (uint32_t e = file.write(bytes.data(), bytes.size())) return write_code(e);
    if (uint32_t e = file.commit(false)) return write_code(e);
    return 0;
  } catch (const std::bad_alloc&) {
    // The list could not be built: nothing was written.
    return code(0xE4BC2612u);
  }
}

}  // namespace tbreader
