// Scanner types: the known-scanner table (with the registry's KnownScanner
// entries merged in), the forced type, and the type exports.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "twainio/SCANLINK/twint.h"

namespace scanlink {

namespace {

constexpr const char* kScanlinkKey = "SOFTWARE\\Korvant\\Quorrel\\SCANLINK";
constexpr size_t kNameBytes = 64;
constexpr int kRows = 9;

struct KnownRow {
  char name[kNameBytes];
  int16_t type;
};

// An empty name ends the table; the last row always stays empty.
KnownRow (&table())[kRows] {
  static KnownRow rows[kRows] = {
      {"Korvant R4410A", 1},
      {"Norbeck ND-RX20S", 2},
      // Ahead of the next row, whose name is a prefix of this one.
      {"KORVANT TWAIN32(FENN210)", 2},
      {"KORVANT TWAIN32", 3},
      {"CFM Twain32 (Canon)", 4},
      {"", 0},
      {"", 0},
      {"", 0},
      {"", 0},
  };
  return rows;
}

int16_t g_forced_type = 0;

// Entries "type:name;" replace the first row of their type or fill the
// first empty row; text after the last ';' and entries without ':' count
// for nothing.
void merge_known_scanners() {
  // The value counts for its first 511 bytes: a longer one is cut there
  // rather than dropped, so its leading entries still take effect.
  uint32_t type = 0;
  uint32_t size = 0;
  if (plat::reg_get_value(HKEY_LOCAL_MACHINE, kScanlinkKey, "KnownScanner", &type, nullptr, &size) != 0 ||
      type != REG_SZ)
    return;
  std::vector<char> text(size + 1, 0);
  if (plat::reg_get_value(HKEY_LOCAL_MACHINE, kScanlinkKey, "KnownScanner", &type, text.data(), &size) != 0 ||
      type != REG_SZ)
    return;
  text[std::min<uint32_t>(size, 511)] = 0;
  const std::string all(text.data());
  size_t start = 0;
  for (size_t end = all.find(';'); end != std::string::npos; start = end + 1, end = all.find(';', start)) {
    const std::string entry = all.substr(start, end - start);
    const size_t colon = entry.find(':');
    if (colon == std::string::npos) continue;
    const int16_t t = static_cast<int16_t>(std::atoi(entry.substr(0, colon).c_str()));
    KnownRow(&rows)[kRows] = table();
    for (int r = 0; r < kRows; ++r) {
      if (rows[r].name[0] != 0 && rows[r].type != t) continue;
      if (r < kRows - 1) {
        std::memset(rows[r].name, 0, kNameBytes);
        std::strncpy(rows[r].name, entry.c_str() + colon + 1, kNameBytes - 1);
        rows[r].type = t;
      }
      break;
    }
  }
}

}  // namespace

void model_reset_forced_type() { g_forced_type = 0; }

int model_scanner_type() {
  if (g_forced_type != 0) return g_forced_type;
  char product[sizeof(TW_STR32) + 1] = {};
  std::memcpy(product, session().ds.ProductName, sizeof(TW_STR32));
  merge_known_scanners();
  for (const KnownRow& row : table()) {
    if (row.name[0] == 0) break;
    if (std::strncmp(product, row.name, std::strlen(row.name)) == 0) return row.type;
  }
  return 0;
}

}  // namespace scanlink

using namespace scanlink;

SCANLINK_API int16_t TW_GetScannerType(int16_t* out) { return get_now(spec().ScannerType, out); }

SCANLINK_API uint16_t TW_SetScannerType(int32_t type) {
  if (type < 0 || type > 5) return set_status(TWST_BADARG);
  g_forced_type = static_cast<int16_t>(type);
  return set_status(0);
}
