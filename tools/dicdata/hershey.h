// Hershey stroke fonts (.jhf, as in Debian's hershey-fonts-data).
//
//   std::vector<dicdata::HersheyGlyph> glyphs;
//   if (!dicdata::read_jhf("/usr/share/hershey-fonts/rowmans.jhf", glyphs, error)) ...
//   const dicdata::HersheyGlyph* g = dicdata::ascii_glyph(glyphs, '7');
//
// A glyph is a record: columns 1-5 its number, 6-8 its count of coordinate
// pairs (the first pair being its left and right bounds), then the pairs, two
// characters each, every coordinate being the character's code minus 'R';
// the pair " R" lifts the pen. y grows downwards. A long record may continue
// on the next lines. In the ASCII fonts the n-th record (from 0) draws the
// character 0x20 + n.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dicdata {

struct StrokePoint {
  int x = 0, y = 0;
  bool operator==(const StrokePoint&) const = default;
};
using Stroke = std::vector<StrokePoint>;

struct HersheyGlyph {
  int number = 0;
  int left = 0, right = 0;       // horizontal bounds
  std::vector<Stroke> strokes;   // pen-down runs, each of one point or more
};

// The most records a .jhf file may hold (the largest Debian file has 193).
inline constexpr size_t kJhfMaxGlyphs = 4096;

// Parse a .jhf text; false with `why` (no file name) when a record is
// damaged: a bad header, a count that runs past the end, a coordinate
// character outside the printable range. `out` is empty on failure.
[[nodiscard]] bool parse_jhf(std::string_view text, std::vector<HersheyGlyph>& out, std::string& why);
// Read and parse a file; `error` = "<path>: <what is wrong>".
[[nodiscard]] bool read_jhf(const std::string& path, std::vector<HersheyGlyph>& out, std::string& error);

// The glyph of a printable ASCII character in an ASCII font; nullptr when
// the font has no record for it.
const HersheyGlyph* ascii_glyph(const std::vector<HersheyGlyph>& glyphs, char c);

}  // namespace dicdata
