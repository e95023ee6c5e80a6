// quorrel-readfield's field list, PNG resolution and tally.
#include "tools/quorrel-readfield/readfield.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/bytes.h"

namespace readfield {

namespace {

// Takes the whole token as a decimal number in lo..hi inclusive. errno is cleared first so an
// out-of-range value is caught, and any trailing character rejects the token.
bool number(const std::string& s, long lo, long hi, long& out) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (errno != 0 || end == nullptr || *end != '\0' || v < lo || v > hi) return false;
  out = v;
  return true;
}

// "a,b,..." into exactly `n` numbers within 0..limit[i % 2].
bool numbers(const std::string& token, size_t n, const long limit[2], std::vector<long>& out) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(token);
  while (std::getline(in, part, ',')) parts.push_back(part);
  // getline drops an empty last piece, so "1,2,3," would count as three parts; the trailing-comma
  // test rejects it.
  if (parts.size() != n || token.back() == ',') return false;
  for (size_t i = 0; i < n; ++i) {
    long v = 0;
    // Even positions are x values, up to width-1; odd positions are y values, up to height-1.
    if (!number(parts[i], 0, limit[i % 2], v)) return false;
    // Values are appended, not replaced, so the four-corner form gathers all eight numbers in one
    // vector.
    out.push_back(v);
  }
  return true;
}

}  // namespace

bool parse_fields(const std::string& text, int width, int height, std::vector<FieldLine>& out, std::string& error) {
  std::istringstream in(text);
  std::string raw;
  size_t n = 0;
  // On a 640 x 480 page x runs 0 to 639 and y 0 to 479.
  const long limit[2] = {width - 1, height - 1};
  while (std::getline(in, raw)) {
    // n counts every line, blank and comment lines too, so errors name the file's own line.
    ++n;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const size_t hash = raw.find('#');
    if (hash != std::string::npos) raw.resize(hash);
    std::istringstream words(raw);
    std::vector<std::string> w;
    for (std::string t; words >> t;) w.push_back(t);
    if (w.empty()) continue;
    auto fail = [&](const std::string& what) {
      error = "line " + std::to_string(n) + ": " + what;
      return false;
    };
    if (w.size() < 6) return fail("needs ATTRIBUTE TYPE PLACE COLUMNS CATEGORY OUT");
    FieldLine f;
    f.line = n;
    f.spec.attribute = w[0];
    f.spec.rect_type = w[1];
    uint8_t kind = 0;
    uint16_t flags = 0;
    if (!gctest::attribute_bits(w[0], kind, flags)) return fail("unknown attribute " + w[0]);
    if (!gctest::rect_type_bits(w[1], flags)) return fail("unknown rectangle type " + w[1]);
    size_t at = 2;
    // BLACK: the boxes are printed in black, not in a drop-out colour.
    if (w[2] == "BLACK") {
      f.spec.black_frame = true;
      // Removing BLACK keeps the place at index 2 for both forms.
      w.erase(w.begin() + 2);
      if (w.size() < 6) return fail("needs ATTRIBUTE TYPE PLACE COLUMNS CATEGORY OUT");
    }
    std::vector<long> v;
    // Three commas mark the box form left,top,right,bottom. Corners are stored top-left,
    // bottom-left, top-right, bottom-right, so "10,20,110,60" gives (10,20), (10,60), (110,20),
    // (110,60).
    if (std::count(w[2].begin(), w[2].end(), ',') == 3) {
      if (!numbers(w[2], 4, limit, v) || v[2] <= v[0] || v[3] <= v[1])
        return fail("the box is left,top,right,bottom on the page, right of and below its start");
      f.spec.corners[0] = {static_cast<uint16_t>(v[0]), static_cast<uint16_t>(v[1])};
      f.spec.corners[1] = {static_cast<uint16_t>(v[0]), static_cast<uint16_t>(v[3])};
      f.spec.corners[2] = {static_cast<uint16_t>(v[2]), static_cast<uint16_t>(v[1])};
      f.spec.corners[3] = {static_cast<uint16_t>(v[2]), static_cast<uint16_t>(v[3])};
      at = 3;
    } else {
      // Four corners plus COLUMNS CATEGORY OUT need at least nine words.
      if (w.size() < 9) return fail("give a box or four corners");
      for (size_t k = 0; k < 4; ++k)
        if (!numbers(w[2 + k], 2, limit, v)) return fail("a corner is x,y on the page: " + w[2 + k]);
      for (size_t k = 0; k < 4; ++k)
        f.spec.corners[k] = {static_cast<uint16_t>(v[2 * k]), static_cast<uint16_t>(v[2 * k + 1])};
      // The right corners must lie right of the left ones, and the bottom corners below the top
      // ones.
      if (v[4] <= v[0] || v[6] <= v[2] || v[3] <= v[1] || v[7] <= v[5])
        return fail("the corners are top-left, bottom-left, top-right, bottom-right");
      at = 6;
    }
    if (w.size() < at + 3) return fail("needs COLUMNS CATEGORY OUT after the place");
    long columns = 0;
    if (!number(w[at], 1, 136, columns)) return fail("columns are 1 to 136");
    f.spec.columns = static_cast<int>(columns);
    errno = 0;
    char* end = nullptr;
    // The category holds up to 32 hex bits. The low half goes to category and the high half to
    // category2, so 80000000 gives 0 and 0x8000.
    const unsigned long cat = std::strtoul(w[at + 1].c_str(), &end, 16);
    if (errno != 0 || *end != '\0' || cat > 0xFFFFFFFFul) return fail("the category is hexadecimal");
    f.spec.category = static_cast<uint16_t>(cat & 0xFFFF);
    f.spec.category2 = static_cast<uint16_t>(cat >> 16);
    if (w[at + 2].size() != 1 || std::strchr("AEJS", w[at + 2][0]) == nullptr)
      return fail("the output code is A, E, J or S");
    f.spec.out_code = w[at + 2][0];
    if (w.size() > at + 4) return fail("the expected text has no blanks");
    // The expected text is an optional single last word.
    if (w.size() == at + 4) f.expected = w[at + 3];
    out.push_back(std::move(f));
  }
  // A list holding only blank or comment lines is an error.
  if (out.empty()) {
    error = "no field in the list";
    return false;
  }
  return true;
}

int png_dpi(std::span<const uint8_t> bytes) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) return 0;
  size_t at = 8;
  // Each chunk is a 4-byte big-endian length, a 4-byte type, its data and a 4-byte CRC, so it
  // takes 12 bytes beyond its data. The length check keeps the walk inside `bytes`.
  while (bytes.size() - at >= 12) {
    const uint32_t length = plat::get_be32(bytes.data() + at);
    if (length > bytes.size() - at - 12) return 0;
    const uint8_t* type = bytes.data() + at + 4;
    const uint8_t* data = type + 4;
    if (std::memcmp(type, "pHYs", 4) == 0) {
      if (length != 9 || data[8] != 1) return 0;  // unit 1: the metre
      const uint32_t x = plat::get_be32(data);
      // Only the x density is used, in dots per metre: 11811 x 0.0254 = 299.9994, which rounds to
      // 300.
      const double dpi = x * 0.0254;
      return dpi >= 1 && dpi <= 65535 ? static_cast<int>(std::lround(dpi)) : 0;
    }
    // Scanning ends at the image data or the end chunk, since pHYs comes before IDAT in a PNG.
    if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) return 0;
    at += size_t{length} + 12;
  }
  return 0;
}

std::vector<std::string> characters(const std::string& text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<uint8_t>(text[i]);
    // The lead byte gives the UTF-8 length. A stray continuation byte counts alone, and a sequence
    // cut off at the end is shortened.
    size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    n = std::min(n, text.size() - i);
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

// Spaces are ignored on both sides and characters are compared by position. For example, expected
// "AB12" and read "A?1" give A right, ? rejected, 1 right, and the missing fourth substituted; the
// field is wrong but flagged, because it holds '?'.
void Tally::add(const std::string& expected, const std::string& read) {
  std::vector<std::string> e, r;
  for (std::string& c : readfield::characters(expected))
    if (c != " ") e.push_back(std::move(c));
  for (std::string& c : readfield::characters(read))
    if (c != " ") r.push_back(std::move(c));
  ++fields;
  characters += e.size();
  bool all = e.size() == r.size();
  for (size_t i = 0; i < e.size(); ++i) {
    if (i >= r.size()) {
      ++substituted;
      continue;
    }
    if (r[i] == e[i]) {
      ++right;
    } else {
      all = false;
      if (r[i] == "?") {
        ++rejected;
      } else {
        ++substituted;
      }
    }
  }
  // Extra read characters count as substituted, so right, substituted and rejected can add up to
  // more than characters.
  if (r.size() > e.size()) substituted += r.size() - e.size();
  if (all) {
    ++fields_right;
  } else if (std::find(r.begin(), r.end(), "?") == r.end()) {
    ++fields_wrong_unflagged;
  }
}

}  // namespace readfield
