// quorrel-log: shows a log file of the support library as text.
//
//   quorrel-log FILE...
//
// A log file is the three trace areas of one thread (8192 bytes each, a
// 36-byte header then records {u16 length, u16 module, u32 tick, data}; the
// layout is in common/VeskShare/log_area.h). Each area's header is checked
// before anything is decoded, and what is wrong with it is said. Records are
// listed oldest first; data is shown in hex and as text. A record whose
// data begins with a warning or error code (the page API's and the editor's
// failure records do) also shows the code's message text from the message
// library.
// Exit status: 0 every file shown, 1 a file that cannot be read or is not a
// log file, 2 usage.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "common/VeskShare/log_area.h"
#include "outside/TIDINGS/tidings.h"
#include "platform/files.h"
#include "platform/text.h"
#include "tools/toolkit/toolkit.h"

namespace {

constexpr const char* kTool = "quorrel-log";
constexpr size_t kArea = 8192;
constexpr size_t kHeader = basekit::kAreaHeaderSize;
constexpr size_t kSpace = kArea - kHeader;

using basekit::load_u16;
using basekit::load_u32;

void show_record(const uint8_t* r, size_t len) {
  const uint16_t module = load_u16(r + 2);
  const uint32_t tick = load_u32(r + 4);
  std::printf("    tick %10u  module 0x%03x  %4zu bytes:", tick, module, len - 8);
  std::string text;
  for (size_t i = 8; i < len; ++i) {
    if (i - 8 < 24) std::printf(" %02x", r[i]);
    text += (r[i] >= 0x20 && r[i] != 0x7F) ? static_cast<char>(r[i]) : '.';
  }
  if (len - 8 > 24) std::printf(" ...");
  std::printf("  |%s|\n", plat::sjis_to_utf8(text).c_str());
  if (len - 8 >= 4) {
    const uint32_t code = load_u32(r + 8);
    if ((code >> 30) >= 2) {
      char message[512] = {};
      GetVeskMessage(code, message, sizeof message);
      std::printf("      %08x: %s\n", code, plat::sjis_to_utf8(message).c_str());
    }
  }
}

// Walks records from `from` to the end mark or area end; stops at `stop`.
void walk(const uint8_t* area, size_t from, size_t stop, bool until_stop) {
  size_t off = from;
  while (off + 8 <= kSpace) {
    if (until_stop && off == stop) return;
    const uint16_t len = load_u16(area + kHeader + off);
    if (len < 8 || off + len > kSpace) return;
    show_record(area + kHeader + off, len);
    off += len;
  }
}

// What is wrong with an area's header; empty when it can be decoded.
std::string header_fault(const uint8_t* a) {
  const basekit::AreaHeader h = basekit::read_area_header(a);
  char buf[160];
  if (h.reserved != 0) {
    std::snprintf(buf, sizeof buf, "reserved word at byte 0 is 0x%08x, not 0", h.reserved);
    return buf;
  }
  for (size_t i = 24; i < kHeader; ++i) {
    if (a[i] != 0) {
      std::snprintf(buf, sizeof buf, "reserved byte %zu is 0x%02x, not 0", i, a[i]);
      return buf;
    }
  }
  if (h.size != 0 && h.size != kArea) {
    std::snprintf(buf, sizeof buf, "area size is %u, not %zu (or 0 before the first record)", h.size, kArea);
    return buf;
  }
  if (h.oldest < -1 || (h.oldest >= 0 && static_cast<size_t>(h.oldest) >= kSpace)) {
    std::snprintf(buf, sizeof buf, "oldest record offset %d lies outside the record space (0 to %zu, or -1)",
                  h.oldest, kSpace - 1);
    return buf;
  }
  if (h.next > kSpace) {
    std::snprintf(buf, sizeof buf, "next record offset %u lies outside the record space (0 to %zu)", h.next, kSpace);
    return buf;
  }
  return std::string();
}

void show_area(int n, const uint8_t* a) {
  const basekit::AreaHeader h = basekit::read_area_header(a);
  const time_t created = static_cast<time_t>(h.created);
  char when[32] = "-";
  if (created != 0) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", std::gmtime(&created));
  std::printf("area %d: size %u, created %s UTC (tick %u), oldest %d, next %u\n", n, h.size, when, h.created_tick,
              h.oldest, h.next);
  if (h.size == 0) return;
  if (h.oldest < 0) {
    walk(a, 0, h.next, true);
  } else {
    walk(a, static_cast<size_t>(h.oldest), 0, false);  // from the oldest to the end of the records
    if (h.oldest != 0) walk(a, 0, h.next, true);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return tk::bad_argument(kTool, "no log file", "usage: quorrel-log FILE...", 2);
  int rc = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string file = argv[i];
    std::vector<uint8_t> bytes;
    if (const uint32_t e = plat::read_file(file, bytes)) {
      tk::report(kTool, "cannot read " + file, e);
      rc = 1;
      continue;
    }
    if (bytes.size() != 3 * kArea) {
      tk::say(kTool, file + ": not a log file: " + std::to_string(bytes.size()) + " bytes, a log file has " +
                         std::to_string(3 * kArea));
      rc = 1;
      continue;
    }
    std::string fault;
    for (int a = 0; a < 3 && fault.empty(); ++a) {
      fault = header_fault(bytes.data() + a * kArea);
      if (!fault.empty()) fault = "area " + std::to_string(a) + ": " + fault;
    }
    if (!fault.empty()) {
      tk::say(kTool, file + ": not a log file: " + fault);
      rc = 1;
      continue;
    }
    std::printf("%s\n", file.c_str());
    for (int a = 0; a < 3; ++a) show_area(a, bytes.data() + a * kArea);
  }
  return rc;
}
