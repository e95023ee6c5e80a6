// The log file's check and its text (see logview.h).
#include "tools/quorrel-log/logview.h"

#include <cstring>
#include <ctime>

#include "common/VeskShare/log_area.h"
#include "platform/text.h"

namespace qlog {

namespace {

// An area is 8192 bytes: the header, then kSpace bytes of records. Record offsets in the header
// count from the end of the header, so with a 36-byte header kSpace is 8156.
constexpr size_t kArea = 8192;
constexpr size_t kHeader = basekit::kAreaHeaderSize;
constexpr size_t kSpace = kArea - kHeader;

using basekit::load_u16;
using basekit::load_u32;

// Needs `len` of at least 8, which walk ensures. At most 24 data bytes are printed in hex,
// followed by " ..." when there are more. Every data byte goes into the text column, with bytes
// below 0x20 and 0x7F shown as '.', and bytes from 0x80 kept so the Shift-JIS conversion can join
// them.
void show_record(std::FILE* out, const uint8_t* r, size_t len, MessageText message) {
  const uint16_t module = load_u16(r + 2);
  const uint32_t tick = load_u32(r + 4);
  std::fprintf(out, "    tick %10u  module 0x%03x  %4zu bytes:", tick, module, len - 8);
  std::string text;
  for (size_t i = 8; i < len; ++i) {
    if (i - 8 < 24) std::fprintf(out, " %02x", r[i]);
    text += (r[i] >= 0x20 && r[i] != 0x7F) ? static_cast<char>(r[i]) : '.';
  }
  if (len - 8 > 24) std::fprintf(out, " ...");
  std::fprintf(out, "  |%s|\n", plat::sjis_to_utf8(text).c_str());
  if (message != nullptr && len - 8 >= 4) {
    const uint32_t code = load_u32(r + 8);
    // Only a code whose top two bits are 2 or 3 is looked up.
    if ((code >> 30) >= 2) {
      char words[512] = {};
      message(code, words, sizeof words);
      std::fprintf(out, "      %08x: %s\n", code, plat::sjis_to_utf8(words).c_str());
    }
  }
}

// Walks records from `from` to the end mark or area end; stops at `stop`.
void walk(std::FILE* out, const uint8_t* area, size_t from, size_t stop, bool until_stop, MessageText message) {
  size_t off = from;
  // A whole 8-byte head must fit. A length under 8 is the end mark and also stops a zero length
  // from looping forever. A length running past the record space ends the walk too.
  while (off + 8 <= kSpace) {
    if (until_stop && off == stop) return;
    const uint16_t len = load_u16(area + kHeader + off);
    if (len < 8 || off + len > kSpace) return;
    show_record(out, area + kHeader + off, len, message);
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
  // Size 0 is the only other value accepted.
  if (h.size != 0 && h.size != kArea) {
    std::snprintf(buf, sizeof buf, "area size is %u, not %zu (or 0 before the first record)", h.size, kArea);
    return buf;
  }
  // -1 means the records have not wrapped.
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

void show_area(std::FILE* out, int n, const uint8_t* a, MessageText message) {
  const basekit::AreaHeader h = basekit::read_area_header(a);
  const time_t created = static_cast<time_t>(h.created);
  char when[32] = "-";
  if (created != 0) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", std::gmtime(&created));
  std::fprintf(out, "area %d: size %u, created %s UTC (tick %u), oldest %d, next %u\n", n, h.size, when, h.created_tick,
              h.oldest, h.next);
  if (h.size == 0) return;
  // Never wrapped: records run from 0 up to next. Wrapped: from oldest to the area's end, then
  // from 0 up to next. With oldest 0 the first walk already began at 0, so the second is skipped.
  // For example, with oldest 3000 and next 2990, the walks cover 3000 to the end, then 0 to 2990.
  if (h.oldest < 0) {
    walk(out, a, 0, h.next, true, message);
  } else {
    walk(out, a, static_cast<size_t>(h.oldest), 0, false, message);  // from the oldest to the end of the records
    if (h.oldest != 0) walk(out, a, 0, h.next, true, message);
  }
}

}  // namespace


// The size must be exactly 24576 bytes. Areas are checked in order and only the first fault is
// reported.
std::string log_fault(const uint8_t* bytes, size_t size) {
  if (size != kLogFileSize)
    return std::to_string(size) + " bytes, a log file has " + std::to_string(kLogFileSize);
  for (int a = 0; a < 3; ++a) {
    const std::string fault = header_fault(bytes + a * kArea);
    if (!fault.empty()) return "area " + std::to_string(a) + ": " + fault;
  }
  return std::string();
}

// Nothing is checked here. walk trusts oldest and next to lie in the record space, so the bytes
// must pass log_fault first.
void show_log(const uint8_t* bytes, std::FILE* out, MessageText message) {
  for (int a = 0; a < 3; ++a) show_area(out, a, bytes + a * kArea, message);
}

}  // namespace qlog
