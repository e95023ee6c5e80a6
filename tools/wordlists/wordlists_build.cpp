// The word-list builder.
#include "tools/wordlists/wordlists_build.h"

#include <map>
#include <set>
#include <tuple>

#include "outside/ADDRSAGE/postal_list.h"
#include "outside/NAMESAGE/name_list.h"
#include "platform/text.h"
#include "tools/namedic/namedic_build.h"

namespace wordlists {
namespace {

// Whether `sjis` is 1 to `limit` two-byte characters, as the lists hold.
bool two_byte_text(std::string_view sjis, size_t limit) {
  // The decoded codes are not needed; only the yes or no of the check is used.
  std::vector<uint16_t> codes;
  return sage::two_byte_codes(sjis, limit, codes);
}

}  // namespace

std::string notice(std::string_view utf8) {
  std::string sjis;
  // The whole string is tried at once. Only when that fails is it converted character by
  // character.
  if (!plat::utf8_to_sjis(utf8, sjis)) {
    sjis.clear();
    // Character by character: a UTF-8 sequence is its lead byte and the
    // continuation bytes after it.
    size_t i = 0;
    while (i < utf8.size()) {
      size_t n = 1;
      while (i + n < utf8.size() && (static_cast<uint8_t>(utf8[i + n]) & 0xC0) == 0x80) ++n;
      std::string one;
      sjis += plat::utf8_to_sjis(utf8.substr(i, n), one) ? one : "?";
      i += n;
    }
  }
  return sage::list_comment(sjis);
}

std::string name_list(const std::vector<ipadic::NameEntry>& entries, std::string_view notice_utf8,
                      NameReport& report) {
  // The report is reset so its counts cover only this call.
  report = NameReport{};
  // A std::tuple set both removes duplicates and sorts lines by class, then reading, then written
  // form, with strings compared byte by byte in Shift-JIS.
  std::set<std::tuple<uint8_t, std::string, std::string>> lines;
  for (const ipadic::NameEntry& entry : entries) {
    const ipadic::NameKind kind = entry.kind();
    if (kind != ipadic::NameKind::kSurname && kind != ipadic::NameKind::kGivenName) continue;
    ++report.entries;
    const uint8_t word_class = kind == ipadic::NameKind::kSurname ? sage::kSurname : sage::kGivenName;
    std::string written;
    // A refused written form counts once per entry, however many readings it has.
    if (!plat::utf8_to_sjis(entry.written, written) || !two_byte_text(written, sage::kMaxNameChars)) {
      ++report.refused;
      continue;
    }
    for (const std::string& reading_utf8 : entry.readings) {
      std::string reading;
      // no_halfwidth counts readings, not entries, so one entry can add several.
      if (!namedic::halfwidth_reading(reading_utf8, reading) || reading.size() > sage::kMaxReadingBytes) {
        ++report.no_halfwidth;
        continue;
      }
      // A line already in the set is ignored, so `distinct` counts lines after merging.
      lines.emplace(word_class, reading, written);
    }
  }
  std::string out = notice(notice_utf8);
  for (const auto& [word_class, reading, written] : lines) {
    out += sage::name_list_line(word_class, reading, written);
    if (word_class == sage::kSurname) ++report.surnames;
  }
  report.distinct = lines.size();
  return out;
}

std::string postal_list(const std::vector<skkzip::ZipEntry>& entries, std::string_view notice_utf8,
                        PostalReport& report) {
  report = PostalReport{};
  std::map<std::string, std::vector<std::string>> codes;
  for (const skkzip::ZipEntry& entry : entries) {
    // operator[] creates the code even when all of its addresses are refused later, which is why
    // empty codes are skipped when writing.
    std::vector<std::string>& addresses = codes[entry.code];
    for (const std::string& a : entry.addresses) {
      if (!two_byte_text(a, sage::kMaxAddressChars)) {
        ++report.refused;
        continue;
      }
      bool seen = false;
      // Duplicates are found by a linear scan, which keeps addresses in first-seen order rather
      // than sorted.
      for (const std::string& b : addresses) seen = seen || a == b;
      if (!seen) addresses.push_back(a);
    }
  }
  std::string out = notice(notice_utf8);
  for (const auto& [code, addresses] : codes) {
    if (addresses.empty()) continue;
    out += sage::postal_list_line(code, addresses);
    ++report.codes;
    report.addresses += addresses.size();
  }
  return out;
}

// Stanzas are split at "\n\n", and only a stanza's first line is tested. The test is a substring
// match, so "SKK-JISYO.zipcode" matches "zipcode/SKK-JISYO.zipcode".
std::string licence_stanza(std::string_view copyright, std::string_view file_name) {
  size_t start = 0;
  while (start < copyright.size()) {
    size_t end = copyright.find("\n\n", start);
    if (end == std::string_view::npos) end = copyright.size();
    const std::string_view stanza = copyright.substr(start, end - start);
    const std::string_view first = stanza.substr(0, stanza.find('\n'));
    if (first.starts_with("Files:") && first.find(file_name) != std::string_view::npos) return std::string(stanza);
    // This skips the empty line. At the last stanza, start becomes size + 2 and the loop ends.
    start = end + 2;
  }
  return {};
}

}  // namespace wordlists
