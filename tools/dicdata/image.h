// Character images from files: PNG (any colour type, through libpng) and
// the Netpbm forms P1/P4 (bitmap) and P2/P5 (grey).
//
//   dicdata::InkImage img;
//   if (!dicdata::read_image("seven.png", img, error)) ...   // error names the file
//   img.at(x, y);   // 0 = paper, 255 = full ink
//
// Sizes are checked against kImageMaxSide and kImageMaxPixels before any
// buffer is made; a damaged file is an error, never a crash. Transparent
// pixels count as paper.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace dicdata {

inline constexpr uint32_t kImageMaxSide = 16384;
inline constexpr uint64_t kImageMaxPixels = uint64_t{64} << 20;

struct InkImage {
  int width = 0, height = 0;
  std::vector<uint8_t> ink;  // row by row, 0 = paper, 255 = ink
  uint8_t at(int x, int y) const { return ink[static_cast<size_t>(y) * width + x]; }
};

// Parse PNG bytes / Netpbm bytes; false with `why` (no file name).
[[nodiscard]] bool parse_png(std::span<const uint8_t> bytes, InkImage& out, std::string& why);
[[nodiscard]] bool parse_pnm(std::span<const uint8_t> bytes, InkImage& out, std::string& why);
// Either, chosen by the first bytes.
[[nodiscard]] bool parse_image(std::span<const uint8_t> bytes, InkImage& out, std::string& why);
// Read and parse a file; `error` = "<path>: <what is wrong>".
[[nodiscard]] bool read_image(const std::string& path, InkImage& out, std::string& error);

}  // namespace dicdata
