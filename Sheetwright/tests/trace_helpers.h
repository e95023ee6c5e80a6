// Reading the trace records the editor's error reporting leaves in the
// thread's log area 1.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/VeskShare/basekit.h"
#include "platform/bytes.h"

namespace sheetwright::testing {

// The data of the last record of area 1 whose module is `module` (the trace
// location's low 12 bits) and whose data is `length` bytes long; null when
// there is none.
inline const uint8_t* find_trace_record(uint16_t module, uint16_t length) {
  tagVESKTLS* tls = GetVeskTLS();
  if (!tls || !tls->log) return nullptr;
  tagLogAreas* a = tls->log->GetLogAreas();
  const uint8_t* area = a->area[1];
  const size_t size = a->size[1];
  const uint8_t* found = nullptr;
  for (size_t i = 0; i + 8 + length <= size; ++i)
    if (plat::get_le16(area + i) == length + 8 && plat::get_le16(area + i + 2) == module) found = area + i + 8;
  return found;
}

}  // namespace sheetwright::testing
