// GetVeskMessage: one lookup per owner of a code, then the copy into the
// caller's buffer by whole characters.
#include "outside/TIDINGS/tidings.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/errtext.h"
#include "platform/module.h"
#include "platform/text.h"
#include "templex/msg/tbmsg.h"

namespace {

using PgctlMessage = int (*)(uint32_t, char*, uint32_t);

struct OwnRow {
  uint32_t code;
  const char* text;
};

constexpr OwnRow kOwnRows[] = {
    {0xE0003214, "ﾚｲｱｳﾄ辞書ﾌｧｲﾙを作成できません。ﾊﾟｽ名に誤りがあります。"},
    {0xE0003215, "ﾚｲｱｳﾄ辞書ﾌｧｲﾙを作成できません。ｱｸｾｽが拒否されました。"},
};

// Copies whole characters of `text` into the zeroed buffer.
void copy_whole(const char* text, char* buffer, int32_t size) {
  std::memset(buffer, 0, static_cast<size_t>(size));
  const size_t room = static_cast<size_t>(size) - 1;
  const size_t len = std::strlen(text);
  size_t n = 0;
  while (n < len) {
    const size_t step =
        (plat::sjis_lead(static_cast<unsigned char>(text[n])) && n + 1 < len) ? 2 : 1;
    if (n + step > room) break;
    n += step;
  }
  std::memcpy(buffer, text, n);
}

// PAGERUN's message entry, loaded once for the process; null when the
// library or the entry is missing.
PgctlMessage pgctl_entry() {
  static std::once_flag once;
  static PgctlMessage entry = nullptr;
  std::call_once(once, [] {
    if (plat::Module m = plat::load_library("PAGERUN.dll")) {
      entry = reinterpret_cast<PgctlMessage>(plat::get_proc(m, "Get_pgctl_Message"));
    }
  });
  return entry;
}

std::string hex_text(uint32_t code) {
  char text[64];
  std::snprintf(text, sizeof text, "ｴﾗｰｺｰﾄﾞ 0x%08X", code);
  return text;
}

std::string text_of(uint32_t code) {
  for (const OwnRow& row : kOwnRows) {
    if ((code & 0xF000FFFF) == row.code) return row.text;
  }
  if (code < 0x10000) return plat::error_message(code);
  const uint32_t module = (code >> 16) & 0xFFF;
  if (module >= 0x100 && module <= 0x1FF) {
    if (PgctlMessage entry = pgctl_entry()) {
      char text[512] = {};
      entry(code, text, sizeof text);
      return text;
    }
    return hex_text(code);
  }
  const uint32_t detail = code & 0xFFFF;
  if (detail >= 0x2600 && detail <= 0x26FF) {
    char text[512] = {};
    Get_TBFormat_Message(code, text, sizeof text);
    return text;
  }
  return hex_text(code);
}

}  // namespace

int32_t GetVeskMessage(uint32_t code, char* buffer, int32_t size) {
  if (buffer == nullptr || size < 2) return 0;
  copy_whole(text_of(code).c_str(), buffer, size);
  return 1;
}
