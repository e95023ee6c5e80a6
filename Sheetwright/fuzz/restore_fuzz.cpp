// The editor's dictionary restore under libFuzzer: any bytes as the
// positioning dictionary file read at start. The input is copied into a
// buffer exactly as long as the file, so a read past it is a fault; bytes
// fewer than the header says must be refused before the matcher sees them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Sheetwright/Positioning.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> file(data, data + size);
  sheetwright::PositioningMatcher matcher;
  std::vector<TRW_FLDRECT> entries;
  TRW_STATUS code = 0;
  const uint32_t rc = sheetwright::RestoreStoredEntries(matcher, file.data(), file.size(), entries, &code);
  const bool short_file = size < 16 || sheetwright::StoredDictionaryLength(file.data()) > size;
  if ((rc == sheetwright::kStoredDictShort) != short_file) __builtin_trap();
  if (rc == sheetwright::kStoredDictRefused && code == 0) __builtin_trap();
  volatile uint32_t sum = 0;
  for (const TRW_FLDRECT& e : entries) sum = sum + static_cast<uint32_t>(e.left + e.bottom + e.kind);
  return 0;
}
