// Bit images for tests, drawn as text.
//
//   auto img = testkit::Bitmap::from_text({
//       "..##..",
//       ".#..#.",
//   });                                      // '#', 'X' or '1' black
//   auto bytes = img.to_byte_order();        // rows of whole bytes
//   auto words = img.to_word_order();        // rows of whole 16-bit words
//
// A Bitmap keeps one bool per pixel, so tests can compare results against a
// naive reference and print the difference as text.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace testkit {

struct PackedImage {
  int width = 0;
  int height = 0;
  size_t stride = 0;  // bytes per row
  std::vector<uint8_t> bits;
};

class Bitmap {
 public:
  Bitmap() = default;
  Bitmap(int width, int height) : w_(width), h_(height), px_(static_cast<size_t>(width) * height, 0) {}

  static Bitmap from_text(std::initializer_list<const char*> rows);
  static Bitmap from_text(const std::vector<std::string>& rows);
  // stride 0: the tightest stride of the order (bytes, or 16-bit words).
  static Bitmap from_byte_order(const uint8_t* bits, size_t stride, int width, int height);
  static Bitmap from_word_order(const uint8_t* bits, size_t stride, int width, int height);
  // Random pixels with the given chance of black, from a fixed seed.
  static Bitmap random(int width, int height, double black, uint32_t seed);

  int width() const { return w_; }
  int height() const { return h_; }
  bool get(int x, int y) const { return px_[static_cast<size_t>(y) * w_ + x] != 0; }
  void set(int x, int y, bool black = true) { px_[static_cast<size_t>(y) * w_ + x] = black; }
  bool in(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }
  void fill_rect(int x0, int y0, int x1, int y1, bool black = true);  // inclusive, clipped
  size_t count_black() const;

  PackedImage to_byte_order(size_t stride = 0) const;
  PackedImage to_word_order(size_t stride = 0) const;
  std::vector<std::string> to_text() const;
  // Writes a PNG (8-bit grey) for a person to look at.
  bool write_png(const std::string& path) const;
  // Writes a PBM (P4) file.
  bool write_pbm(const std::string& path) const;

  bool operator==(const Bitmap& o) const { return w_ == o.w_ && h_ == o.h_ && px_ == o.px_; }

 private:
  int w_ = 0;
  int h_ = 0;
  std::vector<uint8_t> px_;
};

// The bitmap turned by `quarter_turns` clockwise quarter turns (any integer;
// negative turns counter-clockwise), pixel by pixel: the reference that
// turns of packed images are held against.
Bitmap turned_clockwise(const Bitmap& b, int quarter_turns);

// A small turn of a whole sheet about its centre, as a skewed scan gives it.
// Positive degrees turn clockwise as the page is seen (y grows downward).
// Each page pixel takes the sheet pixel nearest to where the turn brings it
// from; pixels from off the sheet are white.
class CentreTurn {
 public:
  CentreTurn(int width, int height, double degrees);
  Bitmap page_of(const Bitmap& sheet) const;
  // Where the sheet position (x, y), in pixels, lands on the page, rounded.
  void place(double x, double y, int& page_x, int& page_y) const;

 private:
  double cos_, sin_, mx_, my_;
};

// A colour image for overlays that a person looks at: 3 bytes a pixel
// (red, green, blue), rows top to bottom, white to begin with.
class RgbImage {
 public:
  RgbImage(int width, int height) : w_(width), h_(height), rgb_(static_cast<size_t>(width) * height * 3, 0xFF) {}
  int width() const { return w_; }
  int height() const { return h_; }
  // Points outside the image are ignored.
  void set(int x, int y, uint8_t r, uint8_t g, uint8_t b);
  // A disc of radius `radius` around (x, y), and a straight stroke.
  void dot(int x, int y, int radius, uint8_t r, uint8_t g, uint8_t b);
  void line(int x0, int y0, int x1, int y1, int radius, uint8_t r, uint8_t g, uint8_t b);
  bool write_png(const std::string& path) const;

 private:
  int w_;
  int h_;
  std::vector<uint8_t> rgb_;
};

// A readable description of where two bitmaps differ (empty when equal).
std::string describe_difference(const Bitmap& expected, const Bitmap& actual);

}  // namespace testkit
