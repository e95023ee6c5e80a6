// The PNM page reader.
#include "twainio/sources/common/pnm.h"

#include <cctype>

#include "platform/files.h"

namespace twsrc {

// A one-channel page returns its sample as it is; colour uses integer weights of 299, 587 and 114
// thousandths with 500 added for rounding, e.g. (255,0,0) gives (76245+500)/1000 = 76.
uint8_t Page::gray(int x, int y) const {
  if (channels == 1) return at(x, y);
  const unsigned v = (299u * at(x, y, 0) + 587u * at(x, y, 1) + 114u * at(x, y, 2) + 500u) / 1000u;
  return static_cast<uint8_t>(v > 255 ? 255 : v);
}

namespace {

struct Reader {
  const uint8_t* p;
  size_t n;
  size_t at = 0;
  // Whitespace and '#' comments, each running to the newline, may alternate any number of times
  // before the next token.
  void skip_space() {
    for (;;) {
      while (at < n && std::isspace(p[at])) ++at;
      if (at < n && p[at] == '#') {
        while (at < n && p[at] != '\n') ++at;
        continue;
      }
      return;
    }
  }
  // Digits accumulate in 64 bits and fail as soon as the value passes max, so a long digit run
  // cannot overflow; no digit at the cursor also fails.
  bool number(uint32_t& v, uint32_t max) {
    skip_space();
    if (at >= n || !std::isdigit(p[at])) return false;
    uint64_t x = 0;
    while (at < n && std::isdigit(p[at])) {
      x = x * 10 + (p[at++] - '0');
      if (x > max) return false;
    }
    v = static_cast<uint32_t>(x);
    return true;
  }
};

// Limits checked before anything is allocated, e.g. a 20000 by 20000 grey page (400 million
// samples) is refused by the sample limit.
constexpr uint32_t kMaxSide = 20000;
constexpr uint64_t kMaxSamples = 200u * 1000u * 1000u;

}  // namespace

bool read_pnm(const uint8_t* data, size_t size, Page& page) {
  // The second byte picks the kind: 1 to 3 plain, 4 to 6 raw; 1 and 4 are bitmaps, 3 and 6 colour.
  if (!data || size < 3 || data[0] != 'P' || data[1] < '1' || data[1] > '6') return false;
  const int kind = data[1] - '0';
  Reader r{data, size, 2};
  uint32_t w = 0, h = 0, maxval = 1;
  if (!r.number(w, kMaxSide) || !r.number(h, kMaxSide) || w == 0 || h == 0) return false;
  const bool bitmap = kind == 1 || kind == 4;
  // A bitmap header has no maxval, so it stays 1.
  if (!bitmap && (!r.number(maxval, 65535) || maxval == 0)) return false;
  const int channels = (kind == 3 || kind == 6) ? 3 : 1;
  const uint64_t count = static_cast<uint64_t>(w) * h * channels;
  if (count > kMaxSamples) return false;
  const bool raw = kind >= 4;
  // Raw data starts after exactly one whitespace byte.
  if (raw) {
    if (r.at >= size || !std::isspace(data[r.at])) return false;
    ++r.at;
    // Raw bitmap rows are padded to whole bytes, e.g. a width of 10 needs 2 bytes a row; grey and
    // colour samples take two bytes when maxval passes 255.
    const uint64_t need = bitmap ? static_cast<uint64_t>((w + 7) / 8) * h
                                 : count * (maxval > 255 ? 2 : 1);
    if (size - r.at < need) return false;
  } else {
    // Every plain sample takes at least one byte (a bit) or a digit and the
    // space before it, so a header that claims more than the file can hold
    // is refused before its samples are allocated.
    const uint64_t least = bitmap ? count : 2 * count;
    if (size - r.at < least) return false;
  }
  Page out;
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(h);
  out.channels = channels;
  out.bilevel = bitmap;
  out.samples.resize(count);
  if (bitmap) {
    const size_t stride = (w + 7) / 8;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        bool black;
        if (raw) {
          black = (data[r.at + y * stride + x / 8] >> (7 - x % 8)) & 1;
        } else {
          r.skip_space();
          if (r.at >= size || (data[r.at] != '0' && data[r.at] != '1')) return false;
          black = data[r.at++] == '1';
        }
        out.samples[static_cast<size_t>(y) * w + x] = black ? 0 : 255;
      }
  } else {
    for (uint64_t i = 0; i < count; ++i) {
      uint32_t v = 0;
      if (raw) {
        if (maxval > 255) {
          // Two-byte samples are read most significant byte first.
          v = (static_cast<uint32_t>(data[r.at]) << 8) | data[r.at + 1];
          r.at += 2;
        } else {
          v = data[r.at++];
        }
      } else if (!r.number(v, 65535)) {
        return false;
      }
      // Values above maxval are clamped, then scaled to 0..255 with rounding, e.g. maxval 1023 and
      // v 512 give (130560+511)/1023 = 128.
      if (v > maxval) v = maxval;
      out.samples[i] = static_cast<uint8_t>((v * 255u + maxval / 2) / maxval);
    }
  }
  // The caller's page changes only on success; every failure above leaves it untouched.
  page = std::move(out);
  return true;
}

bool read_pnm_file(const std::string& path, Page& page) {
  std::vector<uint8_t> bytes;
  // The file is read with a 256 MiB cap; any nonzero result is a failure.
  if (plat::read_file(path, bytes, 256u * 1024u * 1024u) != 0) return false;
  return read_pnm(bytes.data(), bytes.size(), page);
}

}  // namespace twsrc
