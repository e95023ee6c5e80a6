// Image readers. PNG goes through libpng's simplified interface, which
// reports every damage as a failed call; Netpbm is parsed here, its header
// numbers bounded before the raster is touched.
#include "tools/dicdata/image.h"

#include <png.h>

#include <algorithm>
#include <cstring>

#include "tools/dicdata/readfile.h"

namespace dicdata {
namespace {

// Both sides and the pixel count are bounded, the product taken in 64 bits: 16384 x 16384 passes
// the side test but exceeds the 64 Mi pixel limit, so it is refused.
bool size_ok(uint64_t w, uint64_t h, std::string& why) {
  if (w == 0 || h == 0 || w > kImageMaxSide || h > kImageMaxSide || w * h > kImageMaxPixels) {
    why = "image size " + std::to_string(w) + " x " + std::to_string(h) + " out of range";
    return false;
  }
  return true;
}

// Netpbm header tokens: numbers separated by white space and comments.
class PnmHeader {
 public:
  explicit PnmHeader(std::span<const uint8_t> b) : b_(b) {}
  // Reads an unsigned decimal after blanks and comments. Refusing once v passes 10^9 keeps v * 10
  // far from overflow, so a number of more than about ten digits fails; no digits at all also
  // fails.
  bool number(uint64_t& v) {
    skip_space();
    v = 0;
    size_t digits = 0;
    while (pos_ < b_.size() && b_[pos_] >= '0' && b_[pos_] <= '9') {
      if (v > 1000000000) return false;
      v = v * 10 + (b_[pos_++] - '0');
      ++digits;
    }
    return digits > 0;
  }
  // The single white-space byte that ends a binary header.
  bool end_binary_header() {
    // Binary rasters start right after exactly one white-space byte; skip_space here would also
    // swallow raster bytes equal to blanks or '#'.
    if (pos_ >= b_.size() || !space(b_[pos_])) return false;
    ++pos_;
    return true;
  }
  // A '#' comment runs to the end of its line, and comments may appear between raster values too.
  void skip_space() {
    while (pos_ < b_.size()) {
      if (b_[pos_] == '#') {
        while (pos_ < b_.size() && b_[pos_] != '\n') ++pos_;
      } else if (space(b_[pos_])) {
        ++pos_;
      } else {
        break;
      }
    }
  }
  size_t pos() const { return pos_; }
  void advance(size_t n) { pos_ += n; }
  uint8_t byte_at(size_t i) const { return b_[i]; }
  size_t left() const { return b_.size() - pos_; }
  bool at_end() const { return pos_ >= b_.size(); }
  // Reads one character per bit, so a plain bitmap row written "0110" without blanks gives four
  // pixels.
  bool bit_token(uint8_t& bit) {
    skip_space();
    if (pos_ >= b_.size() || (b_[pos_] != '0' && b_[pos_] != '1')) return false;
    bit = b_[pos_++] - '0';
    return true;
  }

 private:
  static bool space(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
  std::span<const uint8_t> b_;
  size_t pos_ = 0;
};

}  // namespace

// The simplified interface needs the struct zeroed and its version set. begin_read parses only the
// header, so the size is checked before the pixel buffer is allocated.
bool parse_png(std::span<const uint8_t> bytes, InkImage& out, std::string& why) {
  out = InkImage{};
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
    why = std::string("not a readable PNG: ") + image.message;
    png_image_free(&image);
    return false;
  }
  if (!size_ok(image.width, image.height, why)) {
    png_image_free(&image);
    return false;
  }
  // Asks libpng to convert any colour type to grey plus alpha, two bytes per pixel.
  image.format = PNG_FORMAT_GA;
  std::vector<uint8_t> ga(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, ga.data(), 0, nullptr) == 0) {
    why = std::string("damaged PNG: ") + image.message;
    png_image_free(&image);
    return false;
  }
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.ink.resize(static_cast<size_t>(out.width) * out.height);
  for (size_t i = 0; i < out.ink.size(); ++i) {
    // Darkness scaled by opacity and rounded: opaque black gives 255, anything fully transparent
    // 0, and grey 0 with alpha 128 gives (255 x 128 + 127) / 255 = 128.
    const unsigned grey = ga[2 * i], alpha = ga[2 * i + 1];
    out.ink[i] = static_cast<uint8_t>(((255 - grey) * alpha + 127) / 255);
  }
  return true;
}

bool parse_pnm(std::span<const uint8_t> bytes, InkImage& out, std::string& why) {
  out = InkImage{};
  // Accepts P1, P2, P4 and P5 only; P3 and P6 hold colour.
  if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] < '1' || bytes[1] > '5' || bytes[1] == '3') {
    why = "not a PBM or PGM file";
    return false;
  }
  const char kind = static_cast<char>(bytes[1]);
  // The header reader sees the bytes after the two-byte magic, so its positions are offsets from
  // byte 2.
  PnmHeader h(bytes.subspan(2));
  // maxval stays 1 for bitmaps, which declare no grey maximum.
  uint64_t w = 0, ht = 0, maxval = 1;
  if (!h.number(w) || !h.number(ht)) {
    why = "bad header";
    return false;
  }
  if (!size_ok(w, ht, why)) return false;
  if ((kind == '2' || kind == '5') && (!h.number(maxval) || maxval == 0 || maxval > 65535)) {
    why = "bad grey maximum";
    return false;
  }
  const size_t n = static_cast<size_t>(w * ht);
  std::vector<uint8_t> ink(n);
  // Grey maps to ink inversely, rounded: with maxval 255, v = 128 gives 255 - 128 = 127. The min
  // clamps two-byte P5 samples above maxval.
  auto grey_ink = [&](uint64_t v) { return static_cast<uint8_t>(255 - (std::min(v, maxval) * 255 + maxval / 2) / maxval); };
  if (kind == '1' || kind == '2') {
    for (size_t i = 0; i < n; ++i) {
      if (kind == '1') {
        uint8_t bit = 0;
        // A set bit is ink in a bitmap, so bits map to 255 or 0.
        if (!h.bit_token(bit)) return why = "the raster ends early", false;
        ink[i] = bit ? 255 : 0;
      } else {
        uint64_t v = 0;
        if (!h.number(v) || v > maxval) return why = "bad or missing grey value", false;
        ink[i] = grey_ink(v);
      }
    }
  } else {
    if (!h.end_binary_header()) return why = "bad header end", false;
    // Adds back the two magic bytes so base indexes the whole buffer.
    const size_t base = h.pos() + 2;
    if (kind == '4') {
      // Rows are padded to whole bytes, most significant bit first: a width of 10 takes 2 bytes a
      // row. The length check comes before any indexing.
      const uint64_t stride = (w + 7) / 8;
      if (stride * ht > h.left()) return why = "the raster is shorter than its size says", false;
      for (size_t y = 0; y < ht; ++y)
        for (size_t x = 0; x < w; ++x)
          ink[y * w + x] = (bytes[base + y * stride + x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
    } else {
      // A maximum above 255 means two-byte big-endian samples.
      const uint64_t sample = maxval > 255 ? 2 : 1;
      if (sample * n > h.left()) return why = "the raster is shorter than its size says", false;
      for (size_t i = 0; i < n; ++i) {
        const uint64_t v = sample == 2 ? (uint64_t{bytes[base + 2 * i]} << 8) | bytes[base + 2 * i + 1] : bytes[base + i];
        ink[i] = grey_ink(v);
      }
    }
  }
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(ht);
  out.ink = std::move(ink);
  return true;
}

bool parse_image(std::span<const uint8_t> bytes, InkImage& out, std::string& why) {
  // The eight-byte PNG signature selects libpng; anything else goes to the Netpbm reader, which
  // refuses an unknown magic.
  if (bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0) return parse_png(bytes, out, why);
  return parse_pnm(bytes, out, why);
}

bool read_image(const std::string& path, InkImage& out, std::string& error) {
  out = InkImage{};
  // The size limit handed to the read step is 256 MiB.
  return read_and_parse(path, uint64_t{256} << 20, out, error, parse_image);
}

}  // namespace dicdata
