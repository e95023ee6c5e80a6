// The name list's reader and line writer.
#include "outside/NAMESAGE/name_list.h"

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"

namespace sage {
namespace {

// These two byte values are the only ones reading_units may fold onto the preceding unit.
bool is_mark(uint8_t c) { return c == 0xDE || c == 0xDF; }

}  // namespace

// Packs each byte pair as lead << 8 | trail. It fails on empty text, an odd length, more than
// limit pairs (4 bytes with limit 1 gives 2 > 1), or any pair the platform lead/trail tests
// reject. Because out is cleared first, a failure can leave it holding only some of the codes.
bool two_byte_codes(std::string_view text, size_t limit, std::vector<uint16_t>& out) {
  out.clear();
  if (text.empty() || text.size() % 2 != 0 || text.size() / 2 > limit) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    const uint8_t lead = static_cast<uint8_t>(text[i]);
    const uint8_t trail = static_cast<uint8_t>(text[i + 1]);
    if (!plat::sjis_lead(lead) || !plat::sjis_trail(trail)) return false;
    out.push_back(static_cast<uint16_t>((lead << 8) | trail));
  }
  return true;
}

// Every byte must lie in 0xA1..0xDF. A mark byte joins the previous unit only if that unit has no
// mark yet and its base is not itself a mark. So X, 0xDE, 0xDE yields {X,0xDE} then {0xDE,0}. An
// empty reading returns false.
bool reading_units(std::string_view reading, std::vector<ReadUnit>& out) {
  out.clear();
  for (const char ch : reading) {
    const uint8_t c = static_cast<uint8_t>(ch);
    if (c < 0xA1 || c > 0xDF) return false;
    if (is_mark(c) && !out.empty() && out.back().mark == 0 && !is_mark(out.back().base)) {
      out.back().mark = c;
    } else {
      out.push_back({c, 0});
    }
  }
  return !out.empty();
}

uint32_t parse_name_list(const uint8_t* data, size_t size, NameList& out, size_t* bad_line) {
  std::vector<uint16_t> written;
  std::vector<ReadUnit> units;
  return parse_list_lines(data, size, out, bad_line, [&](std::string_view line) {
    const size_t tab1 = line.find('\t');
    // The first tab must sit at index 1, so the word class is exactly one character, either '2' or
    // '4'.
    if (tab1 != 1 || (line[0] != '2' && line[0] != '4')) return false;
    const size_t tab2 = line.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos) return false;
    const std::string_view reading = line.substr(tab1 + 1, tab2 - tab1 - 1);
    if (reading.size() > kMaxReadingBytes || !reading_units(reading, units)) return false;
    if (!two_byte_codes(line.substr(tab2 + 1), kMaxNameChars, written)) return false;
    NameEntry e;
    e.word_class = static_cast<uint8_t>(line[0] - '0');
    // The offsets are taken before appending, so they point at this line's first code and unit in
    // the arrays shared by all entries. reading_bytes can exceed reading_len when marks were
    // merged.
    e.written_at = static_cast<uint32_t>(out.codes.size());
    // These lengths were bounded by kMaxNameChars and kMaxReadingBytes above before being narrowed
    // to uint8_t.
    e.written_len = static_cast<uint8_t>(written.size());
    e.reading_at = static_cast<uint32_t>(out.units.size());
    e.reading_len = static_cast<uint8_t>(units.size());
    e.reading_bytes = static_cast<uint8_t>(reading.size());
    out.codes.insert(out.codes.end(), written.begin(), written.end());
    out.units.insert(out.units.end(), units.begin(), units.end());
    out.entries.push_back(e);
    return true;
  });
}

uint32_t read_name_list(const std::string& path, NameList& out) { return read_list(path, out, parse_name_list); }

// This is the inverse of one parsed line. The class is written as the single digit '0' +
// word_class, and no field is checked.
std::string name_list_line(uint8_t word_class, std::string_view reading, std::string_view written) {
  std::string line(1, static_cast<char>('0' + word_class));
  line += '\t';
  line += reading;
  line += '\t';
  line += written;
  line += '\n';
  return line;
}

// Prefixes each line with "# ", or with "#" when the line is empty, and drops a trailing '\r'. For
// example, "a\n\nb\n" gives "# a\n#\n# b\n". Empty text still gives "#\n", since start > 0 is
// false there.
std::string list_comment(std::string_view text) {
  std::string out;
  size_t start = 0;
  // Looping while start <= size emits a final line that lacks a newline. The empty piece after a
  // closing newline is skipped by the test below.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!(end == text.size() && line.empty() && start > 0)) {
      out += line.empty() ? "#" : "# ";
      out += line;
      out += '\n';
    }
    start = end + 1;
  }
  return out;
}

}  // namespace sage
