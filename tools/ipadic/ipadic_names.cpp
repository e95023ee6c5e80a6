// Reader of the IPA dictionary's name entries.
#include "tools/ipadic/ipadic_names.h"

#include <charconv>

#include "platform/files.h"

namespace ipadic {
namespace {

// The text between `open` and the next `close` after it, from `from` on;
// `end` receives the position after `close`.
bool between(std::string_view s, std::string_view open, std::string_view close, size_t from,
             std::string_view& out, size_t& end) {
  // The close is searched only after the open, so a close inside the open text is not matched; on
  // failure out and end are unchanged. E.g. "(読み {a/b})" with "(読み " and ")" gives "{a/b}".
  const size_t a = s.find(open, from);
  if (a == std::string_view::npos) return false;
  const size_t b = s.find(close, a + open.size());
  if (b == std::string_view::npos) return false;
  out = s.substr(a + open.size(), b - a - open.size());
  end = b + close.size();
  return true;
}

// Empty parts are dropped, so repeated, leading or trailing separators add nothing: "a  b " splits
// on ' ' into {"a", "b"}, and an empty text into no parts.
std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t at = s.find(sep, start);
    const std::string_view part = s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
    if (!part.empty()) out.emplace_back(part);
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return out;
}

}  // namespace

// Only the last two part-of-speech words count: the second to last must be 人名, and the last picks
// surname, given name or general; fewer than two words give kOther.
NameKind NameEntry::kind() const {
  const size_t n = part_of_speech.size();
  if (n < 2 || part_of_speech[n - 2] != "人名") return NameKind::kOther;
  const std::string& last = part_of_speech[n - 1];
  if (last == "姓") return NameKind::kSurname;
  if (last == "名") return NameKind::kGivenName;
  if (last == "一般") return NameKind::kGeneral;
  return NameKind::kOther;
}

// The three fields are found in this order, each search starting where the last ended, so a line
// holding them in another order fails; on failure out may be partly filled.
bool parse_entry(std::string_view line, NameEntry& out) {
  std::string_view pos, head, reading;
  size_t at = 0;
  if (!between(line, "(品詞 (", ")", 0, pos, at)) return false;
  if (!between(line, "(見出し語 (", ")", at, head, at)) return false;
  if (!between(line, "(読み ", ")", at, reading, at)) return false;

  out.part_of_speech = split(pos, ' ');
  // The headword's last space splits written form from cost, e.g. "山田 3000" gives 山田 and 3000; a
  // space at 0 would leave no written form, and the cost must be an integer filling the rest.
  const size_t space = head.rfind(' ');
  if (space == std::string_view::npos || space == 0) return false;
  out.written = std::string(head.substr(0, space));
  const std::string_view cost = head.substr(space + 1);
  const auto parsed = std::from_chars(cost.data(), cost.data() + cost.size(), out.cost);
  if (parsed.ec != std::errc() || parsed.ptr != cost.data() + cost.size()) return false;

  // A braced reading lists alternatives split on '/', e.g. "{やまだ/やまた}" gives two; any other text
  // is one reading.
  if (reading.size() >= 2 && reading.front() == '{' && reading.back() == '}') {
    out.readings = split(reading.substr(1, reading.size() - 2), '/');
  } else {
    out.readings = {std::string(reading)};
  }
  return !out.part_of_speech.empty() && !out.written.empty() && !out.readings.empty() &&
         !out.readings.front().empty();
}

// out is cleared and the bad count zeroed first, so a read failure returns its code with no
// entries.
uint32_t read_entries(const std::string& path, std::vector<NameEntry>& out, size_t* bad_lines) {
  out.clear();
  if (bad_lines != nullptr) *bad_lines = 0;
  std::vector<uint8_t> bytes;
  if (const uint32_t e = plat::read_file(path, bytes)) return e;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Lines end in LF with an optional CR; a last line without LF is still read.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = end + 1;
    // Blank lines are skipped without counting as bad lines.
    if (line.empty()) continue;
    NameEntry entry;
    if (parse_entry(line, entry)) {
      out.push_back(std::move(entry));
    } else if (bad_lines != nullptr) {
      ++*bad_lines;
    }
  }
  return 0;
}

}  // namespace ipadic
