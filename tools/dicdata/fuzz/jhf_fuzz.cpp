// Any text given to the Hershey reader ends in glyphs or a refusal.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/dicdata/hershey.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<dicdata::HersheyGlyph> glyphs;
  std::string why;
  if (dicdata::parse_jhf(std::string_view(reinterpret_cast<const char*>(data), size), glyphs, why)) {
    for (const auto& g : glyphs)
      for (const auto& s : g.strokes)
        for (const auto& p : s)
          if (p.x < -50 || p.x > 44 || p.y < -50 || p.y > 44 || s.empty()) __builtin_trap();
    (void)dicdata::ascii_glyph(glyphs, 'A');
  }
  return 0;
}
