// Lines of trw-image's reports: printf-style formatting and a status code
// with its message text.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "pagematch/trw.h"
#include "platform/text.h"

namespace trwimage {

inline std::string format(const char* f, auto... args) {
  char buf[256];
  std::snprintf(buf, sizeof buf, f, args...);
  return buf;
}

inline std::string status_text(uint32_t code) {
  char text[512];
  Get_trw_Message(code, text, sizeof text);
  return format("0x%08X ", code) + plat::sjis_to_utf8(text);
}

}  // namespace trwimage
