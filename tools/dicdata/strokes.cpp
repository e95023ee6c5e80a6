// medians.tsv reader: one line at a time, each number parsed with
// from_chars and checked against the box before it is kept.
#include "tools/dicdata/strokes.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "tools/dicdata/readfile.h"

namespace dicdata {
namespace {

// The whole text must be one number: from_chars must stop at its end, so "12x" fails, and
// infinities or NaN are refused even when they parse.
bool parse_number(std::string_view s, double& v) {
  if (s.empty()) return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

// Splits at the first comma. A bad point's echo is cut to 32 characters so a long line does not
// flood the message. Bounds are inclusive, so x = 1024 or y = -124 pass.
bool parse_point(std::string_view s, StrokePointF& p, std::string& why) {
  const size_t comma = s.find(',');
  if (comma == std::string_view::npos || !parse_number(s.substr(0, comma), p.x) ||
      !parse_number(s.substr(comma + 1), p.y)) {
    why = "bad point \"" + std::string(s.substr(0, 32)) + "\"";
    return false;
  }
  if (p.x < kStrokeBoxLeft || p.x > kStrokeBoxRight || p.y < kStrokeBoxBottom || p.y > kStrokeBoxTop) {
    why = "point " + std::string(s) + " outside the character box";
    return false;
  }
  return true;
}

bool parse_stroke(std::string_view s, std::vector<StrokePointF>& out, std::string& why) {
  // Items are split on single blanks; runs of blanks give empty items, which are skipped. The
  // point limit is checked before each parse, so the 257th point fails.
  while (!s.empty()) {
    const size_t blank = s.find(' ');
    const std::string_view item = s.substr(0, blank);
    s = blank == std::string_view::npos ? std::string_view() : s.substr(blank + 1);
    if (item.empty()) continue;
    if (out.size() >= kStrokeMaxPoints) {
      why = "a stroke of more than " + std::to_string(kStrokeMaxPoints) + " points";
      return false;
    }
    StrokePointF p;
    if (!parse_point(item, p, why)) return false;
    out.push_back(p);
  }
  // A stroke of only blanks, or the empty text after a trailing ';', is an error.
  if (out.empty()) {
    why = "an empty stroke";
    return false;
  }
  return true;
}

// The line must start with one well-formed UTF-8 code point followed at once by a TAB.
bool parse_line(std::string_view line, StrokeChar& c, std::string& why) {
  const size_t n = decode_utf8(line, c.code);
  if (n == 0) {
    why = "the character is not UTF-8";
    return false;
  }
  if (line.size() <= n || line[n] != '\t') {
    why = "no TAB after the character";
    return false;
  }
  std::string_view rest = line.substr(n + 1);
  // Each ';' starts another stroke; the limit is checked before one is added, so a 65th stroke
  // fails.
  while (true) {
    const size_t semi = rest.find(';');
    if (c.strokes.size() >= kStrokeMaxStrokes) {
      why = "more than " + std::to_string(kStrokeMaxStrokes) + " strokes";
      return false;
    }
    c.strokes.emplace_back();
    if (!parse_stroke(rest.substr(0, semi), c.strokes.back(), why)) return false;
    if (semi == std::string_view::npos) break;
    rest = rest.substr(semi + 1);
  }
  return true;
}

}  // namespace

// Checks the lead byte, the length and each continuation byte, then refuses overlong forms (below
// min), values above 0x10FFFF and surrogates. For E5 B7 9D, v = 5, then (5 << 6) | 0x37 = 0x177,
// then (0x177 << 6) | 0x1D = 0x5DDD, which is at least 0x800, so 3 is returned.
size_t decode_utf8(std::string_view s, char32_t& code) {
  code = 0;
  if (s.empty()) return 0;
  const auto b0 = static_cast<uint8_t>(s[0]);
  size_t len = 0;
  char32_t v = 0, min = 0;
  if (b0 < 0x80) return code = b0, 1;
  if ((b0 & 0xE0) == 0xC0) len = 2, v = b0 & 0x1F, min = 0x80;
  else if ((b0 & 0xF0) == 0xE0) len = 3, v = b0 & 0x0F, min = 0x800;
  else if ((b0 & 0xF8) == 0xF0) len = 4, v = b0 & 0x07, min = 0x10000;
  else return 0;
  if (s.size() < len) return 0;
  for (size_t i = 1; i < len; ++i) {
    const auto b = static_cast<uint8_t>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    v = (v << 6) | (b & 0x3F);
  }
  // C0 80 decodes to 0, below its min of 0x80, so it is refused.
  if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  code = v;
  return len;
}

// Binary search, relying on chars being sorted by code with no duplicates, as parse_stroke_file
// leaves them.
const StrokeChar* StrokeFile::find(char32_t code) const {
  const auto it = std::lower_bound(chars.begin(), chars.end(), code,
                                   [](const StrokeChar& c, char32_t k) { return c.code < k; });
  return it != chars.end() && it->code == code ? &*it : nullptr;
}

bool parse_stroke_file(std::string_view text, StrokeFile& out, std::string& why) {
  out.chars.clear();
  size_t line_no = 0;
  // Blank lines are skipped but still counted, and a trailing CR is dropped, so CRLF files parse.
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    auto fail = [&](const std::string& what) {
      why = "line " + std::to_string(line_no) + ": " + what;
      out.chars.clear();
      return false;
    };
    if (out.chars.size() >= kStrokeMaxChars) return fail("too many characters");
    StrokeChar c;
    std::string what;
    if (!parse_line(line, c, what)) return fail(what);
    out.chars.push_back(std::move(c));
  }
  // Sorting after reading lets find use binary search; duplicates then sit side by side, so one
  // pass finds them.
  std::stable_sort(out.chars.begin(), out.chars.end(),
                   [](const StrokeChar& a, const StrokeChar& b) { return a.code < b.code; });
  for (size_t i = 1; i < out.chars.size(); ++i)
    if (out.chars[i].code == out.chars[i - 1].code) {
      why = "the character U+" + std::to_string(static_cast<uint32_t>(out.chars[i].code)) + " is listed twice";
      out.chars.clear();
      return false;
    }
  return true;
}

bool read_stroke_file(const std::string& path, StrokeFile& out, std::string& error) {
  out.chars.clear();
  // The size limit handed to the read step is 64 MiB.
  return read_and_parse(path, uint64_t{64} << 20, out, error, [](std::span<const uint8_t> b, auto& o, std::string& why) {
    return parse_stroke_file(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()), o, why);
  });
}

}  // namespace dicdata
