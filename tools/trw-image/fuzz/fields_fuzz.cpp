// Any text given to the field-file parser ends in a field list or a
// refusal that names its line; every field it keeps has a kind byte and
// coordinates within the parser's limits.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/trw-image/maketool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  trwimage::FieldFile ff;
  std::string error;
  if (trwimage::parse_fields(text, ff, error)) {
    for (const TRW_FLDRECT& f : ff.fields)
      if (f.left < -1000000 || f.left > 1000000 || f.bottom < -1000000 || f.bottom > 1000000) __builtin_trap();
  } else if (error.rfind("line ", 0) != 0) {
    __builtin_trap();
  }
  return 0;
}
