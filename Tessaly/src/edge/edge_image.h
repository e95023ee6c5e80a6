// Reading the page as 16-bit words, for every search stage.
//
// The page is word order (platform/bitimage.h): dot x of a line is bit
// (15 - x mod 16) of word x div 16. The searches test whole words and the
// platform's masks of them; single dots go through the platform accessors.
#pragma once
#include <cstdint>

#include "platform/bitimage.h"

namespace rimfind {

class PageWords {
 public:
  PageWords(const uint8_t* bits, int words_per_line, int height)
      : bits_(bits), words_(words_per_line), height_(height) {}

  int words() const { return words_; }
  int height() const { return height_; }
  int width_dots() const { return words_ * 16; }
  // The word; 0xFFFF (backing) outside the image.
  uint16_t word(int w, int y) const {
    if (w < 0 || w >= words_ || y < 0 || y >= height_) return 0xFFFF;
    return plat::bits::get_word(bits_, stride(), w, y);
  }
  // The dot; black outside the image.
  bool dot(int x, int y) const {
    if (x < 0 || x >= width_dots() || y < 0 || y >= height_) return true;
    return plat::bits::get_w(bits_, stride(), x, y);
  }
  size_t stride() const { return static_cast<size_t>(words_) * 2; }
  const uint8_t* bits() const { return bits_; }

 private:
  const uint8_t* bits_;
  int words_;
  int height_;
};

}  // namespace rimfind
