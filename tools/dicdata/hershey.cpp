// .jhf reader: records are read character by character, line breaks inside a
// record skipped, every character checked before it becomes a coordinate.
#include "tools/dicdata/hershey.h"

#include "tools/dicdata/readfile.h"

namespace dicdata {
namespace {

// Reads the characters of one record, skipping line breaks.
class RecordText {
 public:
  // Holds a view of the whole text and a read position; every method moves that one position
  // forward, so calls must follow the record's order.
  explicit RecordText(std::string_view t) : t_(t) {}
  // Line breaks are skipped first, so a file that ends in newlines or blank lines counts as
  // finished.
  bool at_end() {
    while (pos_ < t_.size() && (t_[pos_] == '\n' || t_[pos_] == '\r')) ++pos_;
    return pos_ >= t_.size();
  }
  // Line breaks are passed over here as well, which lets a record's coordinate pairs continue on
  // the next line, even with one pair split across two lines.
  bool next(char& c) {
    while (pos_ < t_.size() && (t_[pos_] == '\n' || t_[pos_] == '\r')) ++pos_;
    if (pos_ >= t_.size()) return false;
    c = t_[pos_++];
    return true;
  }
  // Within the current line only (the header never wraps).
  bool field(size_t width, int& value) {
    // Leading blanks are allowed, so the five columns "   42" give 42. A blank after a digit, or
    // any other non-digit inside the width, is refused, and an all-blank field fails because
    // digits stays false.
    value = 0;
    bool digits = false;
    for (size_t i = 0; i < width; ++i) {
      if (pos_ >= t_.size() || t_[pos_] == '\n' || t_[pos_] == '\r') return false;
      const char c = t_[pos_++];
      if (c == ' ' && !digits) continue;
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
      digits = true;
    }
    return digits;
  }
  // Leaves the position on the '\n', which the next at_end or next call then skips.
  void end_line() {
    while (pos_ < t_.size() && t_[pos_] != '\n') ++pos_;
  }
  // Counts from 1 the line breaks before the current position, so 1 means the first line.
  size_t line() const {
    size_t n = 1;
    for (size_t i = 0; i < pos_ && i < t_.size(); ++i) n += t_[i] == '\n';
    return n;
  }

 private:
  std::string_view t_;
  size_t pos_ = 0;
};

// Only these characters may be coordinates; minus 'R' they span -50 (' ') to 44 ('~').
bool printable(char c) { return c >= 0x20 && c <= 0x7E; }

}  // namespace

bool parse_jhf(std::string_view text, std::vector<HersheyGlyph>& out, std::string& why) {
  out.clear();
  RecordText r(text);
  while (!r.at_end()) {
    // Taken before the record is read, so an error names the line where the record begins.
    const size_t line = r.line();
    auto fail = [&](const std::string& what) {
      why = "record at line " + std::to_string(line) + ": " + what;
      out.clear();
      return false;
    };
    if (out.size() >= kJhfMaxGlyphs) return fail("more than " + std::to_string(kJhfMaxGlyphs) + " records");
    HersheyGlyph g;
    int pairs = 0;
    // The count includes the bounds pair, so a count below 1 leaves no bounds.
    if (!r.field(5, g.number) || !r.field(3, pairs)) return fail("bad number or count");
    if (pairs < 1) return fail("no bounds");
    char a = 0, b = 0;
    if (!r.next(a) || !r.next(b) || !printable(a) || !printable(b)) return fail("bad bounds");
    g.left = a - 'R', g.right = b - 'R';
    Stroke current;
    // Starts at 1 because the bounds were the first counted pair. A pen lift only closes a
    // non-empty stroke, so repeated lifts never leave empty strokes.
    for (int i = 1; i < pairs; ++i) {
      if (!r.next(a) || !r.next(b)) return fail("the count runs past the end of the file");
      if (!printable(a) || !printable(b)) return fail("a coordinate outside the printable range");
      if (a == ' ' && b == 'R') {
        if (!current.empty()) g.strokes.push_back(std::move(current));
        current.clear();
        continue;
      }
      current.push_back({a - 'R', b - 'R'});
    }
    if (!current.empty()) g.strokes.push_back(std::move(current));
    // Anything after the counted pairs on the record's last line is ignored.
    r.end_line();
    out.push_back(std::move(g));
  }
  return true;
}

bool read_jhf(const std::string& path, std::vector<HersheyGlyph>& out, std::string& error) {
  out.clear();
  return read_and_parse(path, uint64_t{4} << 20, out, error, [](std::span<const uint8_t> b, auto& o, std::string& why) {
    return parse_jhf(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()), o, why);
  });
}

const HersheyGlyph* ascii_glyph(const std::vector<HersheyGlyph>& glyphs, char c) {
  // Negative chars are refused here too; 'A' (0x41) picks index 33.
  if (c < 0x20 || c > 0x7E) return nullptr;
  const size_t i = static_cast<size_t>(c - 0x20);
  return i < glyphs.size() ? &glyphs[i] : nullptr;
}

}  // namespace dicdata
