// Kanji stroke centre lines (medians.tsv of the shared kanji-strokes data).
//
//   dicdata::StrokeFile file;
//   if (!dicdata::read_stroke_file(path, file, error)) ...
//   const dicdata::StrokeChar* c = file.find(U'川');   // its strokes in writing order
//
// One line per character, UTF-8: the character, a TAB, then its strokes in
// writing order separated by ';'; each stroke is points "x,y" separated by
// blanks. Coordinates lie in a 1024 x 1024 box whose y axis points up: x runs
// 0 to 1024, y from -124 (bottom) to 900 (top). Every count and coordinate
// is checked; a damaged line is an error naming its line.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dicdata {

inline constexpr double kStrokeBoxLeft = 0, kStrokeBoxRight = 1024;
inline constexpr double kStrokeBoxBottom = -124, kStrokeBoxTop = 900;
inline constexpr size_t kStrokeMaxStrokes = 64;     // the densest kanji has 30
inline constexpr size_t kStrokeMaxPoints = 256;     // per stroke; the data has at most 24
inline constexpr size_t kStrokeMaxChars = 100000;

struct StrokePointF {
  double x = 0, y = 0;
};

struct StrokeChar {
  char32_t code = 0;
  std::vector<std::vector<StrokePointF>> strokes;  // each of one point or more
};

struct StrokeFile {
  std::vector<StrokeChar> chars;  // sorted by code, no code twice
  const StrokeChar* find(char32_t code) const;
};

// Parse the text; false with `why` (no file name) naming the first damaged
// line. `out` is empty on failure.
[[nodiscard]] bool parse_stroke_file(std::string_view text, StrokeFile& out, std::string& why);
// Read and parse a file; `error` = "<path>: <what is wrong>".
[[nodiscard]] bool read_stroke_file(const std::string& path, StrokeFile& out, std::string& error);

// Decodes one UTF-8 character at the front of `s`; answers its length (0
// when the bytes are not well-formed UTF-8).
size_t decode_utf8(std::string_view s, char32_t& code);

}  // namespace dicdata
