// quorrel-log: shows a log file of the support library as text.
//
//   quorrel-log FILE...
//
// A log file is the three trace areas of one thread (8192 bytes each, a
// 36-byte header then records {u16 length, u16 module, u32 tick, data}).
// Records are listed oldest first; data is shown in hex and as text.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"

namespace {

constexpr size_t kArea = 8192;
constexpr size_t kHeader = 36;

uint32_t u32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void show_record(const uint8_t* r, size_t len) {
  const uint16_t module = u16(r + 2);
  const uint32_t tick = u32(r + 4);
  std::printf("    tick %10u  module 0x%03x  %4zu bytes:", tick, module, len - 8);
  std::string text;
  for (size_t i = 8; i < len; ++i) {
    if (i - 8 < 24) std::printf(" %02x", r[i]);
    text += (r[i] >= 0x20 && r[i] != 0x7F) ? static_cast<char>(r[i]) : '.';
  }
  if (len - 8 > 24) std::printf(" ...");
  std::printf("  |%s|\n", plat::sjis_to_utf8(text).c_str());
}

// Walks records from `from` to the end mark or area end; stops at `stop`.
void walk(const uint8_t* area, size_t from, size_t stop, bool until_stop) {
  size_t off = from;
  while (off + 8 <= kArea - kHeader) {
    if (until_stop && off == stop) return;
    const uint16_t len = u16(area + kHeader + off);
    if (len < 8 || off + len > kArea - kHeader) return;
    show_record(area + kHeader + off, len);
    off += len;
  }
}

void show_area(int n, const uint8_t* a) {
  const uint32_t size = u32(a + 4);
  const time_t created = static_cast<time_t>(u32(a + 8));
  char when[32] = "-";
  if (created != 0) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", std::gmtime(&created));
  const int32_t oldest = static_cast<int32_t>(u32(a + 16));
  const uint32_t next = u32(a + 20);
  std::printf("area %d: size %u, created %s UTC (tick %u), oldest %d, next %u\n", n, size, when, u32(a + 12),
              oldest, next);
  if (size == 0) return;
  if (oldest < 0) {
    walk(a, 0, next, true);
  } else {
    walk(a, static_cast<size_t>(oldest), 0, false);  // from the oldest to the end of the records
    if (static_cast<size_t>(oldest) != 0) walk(a, 0, next, true);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: quorrel-log FILE...\n", stderr);
    return 2;
  }
  int rc = 0;
  for (int i = 1; i < argc; ++i) {
    std::vector<uint8_t> bytes;
    if (plat::read_file(argv[i], bytes) != 0 || bytes.size() != 3 * kArea) {
      std::fprintf(stderr, "quorrel-log: %s: not a log file of %zu bytes\n", argv[i], 3 * kArea);
      rc = 1;
      continue;
    }
    std::printf("%s\n", argv[i]);
    for (int a = 0; a < 3; ++a) show_area(a, bytes.data() + a * kArea);
  }
  return rc;
}
