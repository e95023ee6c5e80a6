// PBM, PGM and PPM pages (plain and raw forms), read into 8-bit samples:
// one per pixel for bilevel and grey pages (a PBM's black is 0, its white
// 255), three (red, green, blue) for colour.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace twsrc {

struct Page {
  int width = 0;
  int height = 0;
  int channels = 0;     // 1 or 3
  bool bilevel = false;  // from a PBM
  std::vector<uint8_t> samples;  // rows top first, `channels` bytes a pixel
  uint8_t at(int x, int y, int c = 0) const {
    return samples[(static_cast<size_t>(y) * width + x) * channels + c];
  }
  // Luminance of a pixel, 0..255.
  uint8_t gray(int x, int y) const;
};

// False for a file that is not a well-formed PNM page (sizes are checked
// before anything is allocated).
bool read_pnm(const uint8_t* data, size_t size, Page& page);
bool read_pnm_file(const std::string& path, Page& page);

}  // namespace twsrc
