// Reader of SKK's postal-code dictionary.
#include "tools/skkzip/skkzip.h"

#include "platform/files.h"
#include "platform/text.h"

namespace skkzip {
namespace {

constexpr const char* kCharset = "EUC-JISX0213";

// Calls fn(line) for each line of `text` (LF, a CR before it dropped).
template <typename Fn>
void each_line(std::string_view text, Fn fn) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    fn(line);
    start = end + 1;
  }
}

bool comment_or_blank(std::string_view line) { return line.empty() || line.starts_with(";"); }

}  // namespace

bool parse_line(std::string_view line, ZipEntry& out) {
  out = ZipEntry{};
  if (line.size() < 10 || line[7] != ' ' || line[8] != '/' || line.back() != '/') return false;
  for (size_t i = 0; i < 7; ++i)
    if (line[i] < '0' || line[i] > '9') return false;
  out.code = std::string(line.substr(0, 7));
  // '/' and ';' are never the second byte of a Shift-JIS character, so the
  // bytes split safely.
  std::string_view rest = line.substr(9, line.size() - 10);
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find('/', start);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view address = rest.substr(start, end - start);
    if (const size_t semi = address.find(';'); semi != std::string_view::npos) address = address.substr(0, semi);
    if (address.empty()) return false;
    out.addresses.emplace_back(address);
    start = end + 1;
  }
  return !out.addresses.empty();
}

uint32_t read_zipcodes(const std::string& path, std::vector<ZipEntry>& out, ReadReport* report) {
  out.clear();
  ReadReport local;
  ReadReport& r = report != nullptr ? *report : local;
  r = ReadReport{};
  std::vector<uint8_t> bytes;
  if (const uint32_t e = plat::read_file(path, bytes)) return e;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto take = [&](std::string_view sjis_line) {
    if (comment_or_blank(sjis_line)) return;
    ZipEntry entry;
    if (parse_line(sjis_line, entry)) {
      out.push_back(std::move(entry));
    } else {
      ++r.bad_lines;
    }
  };
  // The whole file in one conversion; when a character has no CP932 form,
  // line by line, so that only the lines holding one are lost.
  std::string sjis;
  if (plat::charset_to_sjis(text, kCharset, sjis)) {
    each_line(sjis, take);
    return 0;
  }
  each_line(text, [&](std::string_view euc_line) {
    if (comment_or_blank(euc_line)) return;
    std::string line;
    if (!plat::charset_to_sjis(euc_line, kCharset, line)) {
      ++r.unconverted;
      return;
    }
    take(line);
  });
  return 0;
}

}  // namespace skkzip
