// Any text given to the kanji stroke reader ends in strokes inside the
// character box, or a refusal.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/dicdata/strokes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dicdata::StrokeFile file;
  std::string why;
  if (dicdata::parse_stroke_file(std::string_view(reinterpret_cast<const char*>(data), size), file, why)) {
    for (const auto& c : file.chars) {
      if (c.strokes.empty() || c.strokes.size() > dicdata::kStrokeMaxStrokes) __builtin_trap();
      for (const auto& s : c.strokes)
        for (const auto& p : s)
          if (!(p.x >= dicdata::kStrokeBoxLeft && p.x <= dicdata::kStrokeBoxRight &&
                p.y >= dicdata::kStrokeBoxBottom && p.y <= dicdata::kStrokeBoxTop))
            __builtin_trap();
      if (file.find(c.code) == nullptr) __builtin_trap();
    }
  }
  return 0;
}
