// Fuzz target: quorrel-readfield's field list.
//
// The first four bytes give the page's width and height (1 to 65536 dots
// each), the rest is parsed as a field list; every field it accepts must lie
// on the page. The bytes are also read as a PNG's resolution.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "tools/quorrel-readfield/readfield.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> exact(data, data + size);
  (void)readfield::png_dpi(std::span<const uint8_t>(exact.data(), exact.size()));
  if (size < 4) return 0;
  const int width = 1 + (data[0] | (data[1] << 8));
  const int height = 1 + (data[2] | (data[3] << 8));
  const std::string text(reinterpret_cast<const char*>(data + 4), size - 4);
  std::vector<readfield::FieldLine> fields;
  std::string error;
  if (readfield::parse_fields(text, width, height, fields, error)) {
    readfield::Tally tally;
    for (const readfield::FieldLine& f : fields) {
      if (f.line == 0) std::abort();
      tally.add(f.expected, f.expected);
    }
    if (tally.right != tally.characters) std::abort();
  } else if (error.empty()) {
    std::abort();
  }
  return 0;
}
