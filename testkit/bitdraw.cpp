// Bit images drawn as text, packed into either pixel order, and written as
// PNG or PBM for a person to look at.
#include "testkit/bitdraw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <stdexcept>

#include "platform/bitimage.h"

namespace testkit {

namespace pb = plat::bits;

Bitmap Bitmap::from_text(std::initializer_list<const char*> rows) {
  return from_text(std::vector<std::string>(rows.begin(), rows.end()));
}

// The width is that of the longest row, and shorter rows stay white past their end. Only '#', 'X',
// '1' and '@' make a black pixel; any other character is white. For example, {"#.", "X"} gives a
// 2x2 image with (0,0) and (0,1) black.
Bitmap Bitmap::from_text(const std::vector<std::string>& rows) {
  int w = 0;
  for (const std::string& r : rows) w = std::max(w, static_cast<int>(r.size()));
  Bitmap b(w, static_cast<int>(rows.size()));
  for (int y = 0; y < b.h_; ++y) {
    const std::string& r = rows[static_cast<size_t>(y)];
    for (int x = 0; x < static_cast<int>(r.size()); ++x) {
      const char c = r[static_cast<size_t>(x)];
      b.set(x, y, c == '#' || c == 'X' || c == '1' || c == '@');
    }
  }
  return b;
}

// A stride of 0 means rows are packed with no padding, and the stride comes from
// pb::bytes_per_row(width).
Bitmap Bitmap::from_byte_order(const uint8_t* bits, size_t stride, int width, int height) {
  if (stride == 0) stride = pb::bytes_per_row(width);
  Bitmap b(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) b.set(x, y, pb::get_b(bits, stride, x, y));
  return b;
}

Bitmap Bitmap::from_word_order(const uint8_t* bits, size_t stride, int width, int height) {
  if (stride == 0) stride = pb::word_order_stride(width);
  Bitmap b(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) b.set(x, y, pb::get_w(bits, stride, x, y));
  return b;
}

// A given seed always yields the same image. Each pixel is black when a draw from [0,1) falls
// below `black`, so 0 gives all white and 1 gives all black.
Bitmap Bitmap::random(int width, int height, double black, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Bitmap b(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) b.set(x, y, u(rng) < black);
  return b;
}

// Both corners are inclusive and are swapped when given in reverse. The rectangle is then clipped
// to the image, and one lying wholly outside leaves the loop empty.
void Bitmap::fill_rect(int x0, int y0, int x1, int y1, bool black) {
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, w_ - 1);
  y1 = std::min(y1, h_ - 1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) set(x, y, black);
}

size_t Bitmap::count_black() const { return static_cast<size_t>(std::count(px_.begin(), px_.end(), 1)); }

// A stride of 0 picks the smallest valid stride, and a smaller one throws. The buffer starts
// zeroed, so only black pixels need writing.
PackedImage Bitmap::to_byte_order(size_t stride) const {
  PackedImage p;
  p.width = w_;
  p.height = h_;
  p.stride = stride ? stride : pb::bytes_per_row(w_);
  if (p.stride < pb::bytes_per_row(w_)) throw std::invalid_argument("stride too small");
  p.bits.assign(p.stride * static_cast<size_t>(h_), 0);
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x)
      if (get(x, y)) pb::set_b(p.bits.data(), p.stride, x, y, true);
  return p;
}

// Word order also needs an even stride, so a stride that is odd or too small throws.
PackedImage Bitmap::to_word_order(size_t stride) const {
  PackedImage p;
  p.width = w_;
  p.height = h_;
  p.stride = stride ? stride : pb::word_order_stride(w_);
  if (p.stride < pb::word_order_stride(w_) || p.stride % 2 != 0) throw std::invalid_argument("bad stride");
  p.bits.assign(p.stride * static_cast<size_t>(h_), 0);
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x)
      if (get(x, y)) pb::set_w(p.bits.data(), p.stride, x, y, true);
  return p;
}

// Gives rows in the form from_text reads back, with '#' for black and '.' for white.
std::vector<std::string> Bitmap::to_text() const {
  std::vector<std::string> rows;
  for (int y = 0; y < h_; ++y) {
    std::string r;
    for (int x = 0; x < w_; ++x) r += get(x, y) ? '#' : '.';
    rows.push_back(r);
  }
  return rows;
}

namespace {

// Bitwise CRC-32 as PNG uses it. The mask 0u-(crc&1) is all ones when the low bit is set, which
// applies the polynomial without a branch. A nonzero `crc` continues an earlier sum.
uint32_t crc32(const uint8_t* p, size_t n, uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Writes a 32-bit value in big-endian order, as PNG requires.
void put32(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The length counts only the data, but the CRC covers the 4-byte type plus the data.
void chunk(std::string& out, const char* type, const std::string& data) {
  put32(out, static_cast<uint32_t>(data.size()));
  std::string body(type, 4);
  body += data;
  out += body;
  put32(out, crc32(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
}

}  // namespace

namespace {

// A PNG of 8-bit samples: colour type 0 (grey) or 2 (RGB), `raw` holding
// each row behind its filter byte.
bool write_png_rows(const std::string& path, int w, int h, char colour_type, const std::string& raw) {
  // Uncompressed deflate (stored blocks): simple and always valid.
  std::string z = "\x78\x01";
  // Writes stored blocks of at most 65535 bytes, each with LEN and its complement NLEN in
  // little-endian order. A first byte of 1 marks the last block. The do-while makes one block even
  // for empty data. For example, 70000 bytes become blocks of 65535 and 4465.
  size_t pos = 0;
  do {
    const size_t n = std::min<size_t>(65535, raw.size() - pos);
    const bool last = pos + n == raw.size();
    z += static_cast<char>(last ? 1 : 0);
    z += static_cast<char>(n & 0xFF);
    z += static_cast<char>(n >> 8);
    z += static_cast<char>(~n & 0xFF);
    z += static_cast<char>((~n >> 8) & 0xFF);
    z.append(raw, pos, n);
    pos += n;
  } while (pos < raw.size());
  // The Adler-32 sum of the uncompressed bytes closes the zlib stream, in big-endian order.
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  put32(z, (b << 16) | a);

  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  put32(ihdr, static_cast<uint32_t>(w));
  put32(ihdr, static_cast<uint32_t>(h));
  // The IHDR fields are bit depth 8, then the colour type, then compression, filter and interlace
  // methods all 0.
  ihdr += '\x08';
  ihdr += colour_type;
  ihdr += std::string("\x00\x00\x00", 3);
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", z);
  chunk(png, "IEND", "");
  // Returns false when the file cannot be opened, or when the write or the close fails.
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

bool Bitmap::write_png(const std::string& path) const {
  std::string raw;
  for (int y = 0; y < h_; ++y) {
    // Each row starts with filter byte 0 (none) and then holds one grey sample per pixel, with
    // black as 0 and white as 255.
    raw += '\0';
    for (int x = 0; x < w_; ++x) raw += get(x, y) ? '\0' : '\xff';
  }
  return write_png_rows(path, w_, h_, '\x00', raw);
}

void RgbImage::set(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
  // Points outside the image are ignored, so dot and line can draw past the edges.
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
  uint8_t* p = &rgb_[(static_cast<size_t>(y) * w_ + x) * 3];
  p[0] = r;
  p[1] = g;
  p[2] = b;
}

// Draws a filled disc of pixels within `radius`; a radius of 0 sets a single pixel.
void RgbImage::dot(int x, int y, int radius, uint8_t r, uint8_t g, uint8_t b) {
  for (int dy = -radius; dy <= radius; ++dy)
    for (int dx = -radius; dx <= radius; ++dx)
      if (dx * dx + dy * dy <= radius * radius) set(x + dx, y + dy, r, g, b);
}

void RgbImage::line(int x0, int y0, int x1, int y1, int radius, uint8_t r, uint8_t g, uint8_t b) {
  // Places n+1 dots along the longer axis, with positions truncated by integer division. For
  // example, (0,0) to (4,2) gives n=4 and y values 0,0,1,1,2.
  const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
  for (int k = 0; k <= n; ++k)
    dot(x0 + (n ? (x1 - x0) * k / n : 0), y0 + (n ? (y1 - y0) * k / n : 0), radius, r, g, b);
}

bool RgbImage::write_png(const std::string& path) const {
  std::string raw;
  raw.reserve(static_cast<size_t>(h_) * (static_cast<size_t>(w_) * 3 + 1));
  for (int y = 0; y < h_; ++y) {
    raw += '\0';
    raw.append(reinterpret_cast<const char*>(&rgb_[static_cast<size_t>(y) * w_ * 3]), static_cast<size_t>(w_) * 3);
  }
  return write_png_rows(path, w_, h_, '\x02', raw);
}

bool Bitmap::write_pbm(const std::string& path) const {
  // Writes a binary PBM header followed by the packed byte-order rows at their default stride; in
  // PBM a set bit is black.
  const PackedImage p = to_byte_order();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::fprintf(f, "P4\n%d %d\n", w_, h_);
  const bool ok = std::fwrite(p.bits.data(), 1, p.bits.size(), f) == p.bits.size();
  return std::fclose(f) == 0 && ok;
}

// Returns an empty string when the images match. A size mismatch is reported on its own. Otherwise
// the first 10 differing pixels are listed in row order, followed by the total count.
std::string describe_difference(const Bitmap& expected, const Bitmap& actual) {
  std::ostringstream o;
  if (expected.width() != actual.width() || expected.height() != actual.height()) {
    o << "size " << expected.width() << "x" << expected.height() << " expected, " << actual.width() << "x"
      << actual.height() << " actual";
    return o.str();
  }
  int count = 0;
  for (int y = 0; y < expected.height(); ++y)
    for (int x = 0; x < expected.width(); ++x)
      if (expected.get(x, y) != actual.get(x, y)) {
        if (count < 10) o << "(" << x << "," << y << ") expected " << expected.get(x, y) << "; ";
        ++count;
      }
  if (count == 0) return std::string();
  o << count << " pixels differ";
  return o.str();
}

// The centre lies midway between the outer pixels: a width of 5 gives 2.0, and a width of 4 gives
// 1.5.
CentreTurn::CentreTurn(int width, int height, double degrees)
    : cos_(std::cos(degrees * 3.14159265358979323846 / 180.0)),
      sin_(std::sin(degrees * 3.14159265358979323846 / 180.0)),
      mx_((width - 1) / 2.0),
      my_((height - 1) / 2.0) {}

// Each page pixel is mapped back onto the sheet and takes the nearest sheet pixel, so the result
// has no holes. Pixels that map outside the sheet stay white.
Bitmap CentreTurn::page_of(const Bitmap& sheet) const {
  Bitmap page(sheet.width(), sheet.height());
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) {
      // Page to sheet: the inverse turn.
      const double dx = x - mx_, dy = y - my_;
      const int sx = static_cast<int>(std::lround(mx_ + cos_ * dx - sin_ * dy));
      const int sy = static_cast<int>(std::lround(my_ + sin_ * dx + cos_ * dy));
      if (sheet.in(sx, sy) && sheet.get(sx, sy)) page.set(x, y);
    }
  return page;
}

// Applies the forward turn, the inverse of the mapping page_of uses, so a sheet point lands where
// page_of shows it.
void CentreTurn::place(double x, double y, int& page_x, int& page_y) const {
  const double dx = x - mx_, dy = y - my_;
  page_x = static_cast<int>(std::lround(mx_ + cos_ * dx + sin_ * dy));
  page_y = static_cast<int>(std::lround(my_ - sin_ * dx + cos_ * dy));
}

Bitmap turned_clockwise(const Bitmap& b, int quarter_turns) {
  Bitmap out = b;
  // The turn count is reduced to 0..3, negatives included, so -1 gives 3. Each step swaps width
  // and height and moves (x,y) to (height-1-y, x).
  for (int t = 0; t < ((quarter_turns % 4) + 4) % 4; ++t) {
    Bitmap r(out.height(), out.width());
    for (int y = 0; y < out.height(); ++y)
      for (int x = 0; x < out.width(); ++x)
        if (out.get(x, y)) r.set(out.height() - 1 - y, x);
    out = r;
  }
  return out;
}

}  // namespace testkit
