// ADDRSAGE's postal list: reader, line writer and the parts of an address.
#include "outside/ADDRSAGE/postal_list.h"

#include <algorithm>
#include <array>

#include "outside/NAMESAGE/name_list.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"

namespace sage {
namespace {

constexpr uint16_t kTo = 0x9373;     // 都
constexpr uint16_t kDo = 0x93B9;     // 道
constexpr uint16_t kFu = 0x957B;     // 府
constexpr uint16_t kKen = 0x8CA7;    // 県
constexpr uint16_t kShi = 0x8E73;    // 市
constexpr uint16_t kKu = 0x8BE6;     // 区
constexpr uint16_t kGun = 0x8C53;    // 郡
constexpr uint16_t kMachi = 0x92AC;  // 町
constexpr uint16_t kMura = 0x91BA;   // 村
constexpr uint16_t kHi = 0x93FA;     // 日

// The prefectures whose name does not end in 県 and could not be told by
// their last character alone (京都府 holds 都).
constexpr std::array<std::array<uint16_t, 3>, 4> kThreeCharacter = {{
    {0x966B, 0x8A43, kDo},   // 北海道
    {0x938C, 0x8B9E, kTo},   // 東京都
    {0x8B9E, kTo, kFu},      // 京都府
    {0x91E5, 0x8DE3, kFu},   // 大阪府
}};

size_t find(std::span<const uint16_t> a, uint16_t c, size_t from, size_t to) {
  for (size_t i = from; i < std::min(to, a.size()); ++i)
    if (a[i] == c) return i;
  return a.size();
}

uint8_t prefecture_end(std::span<const uint16_t> a) {
  for (const auto& p : kThreeCharacter)
    if (a.size() >= 3 && std::equal(p.begin(), p.end(), a.begin())) return 3;
  const size_t ken = find(a, kKen, 2, 4);
  return ken < a.size() ? static_cast<uint8_t>(ken + 1) : 0;
}

// The city part after the prefecture, which ends at `p`. The city's own
// name takes at least one character, so the search starts one past `p`.
uint8_t city_end(std::span<const uint16_t> a, size_t p) {
  const size_t n = a.size();
  const size_t shi = find(a, kShi, p + 1, p + 6);
  const size_t ku = find(a, kKu, p + 1, p + 6);
  const size_t gun = find(a, kGun, p + 1, n);
  if (gun < n && gun < shi && gun < ku) {
    // A district and its town or village.
    size_t town = std::min(find(a, kMachi, gun + 2, n), find(a, kMura, gun + 2, n));
    return static_cast<uint8_t>((town < n ? town : gun) + 1);
  }
  if (shi < n && shi < ku) {
    size_t end = shi + 1;
    // 四日市市 and 廿日市市 hold 市 in their names; 市川市市川 does not.
    if (end < n && a[end] == kShi && a[shi - 1] == kHi) ++end;
    // A designated city's ward.
    const size_t ward = find(a, kKu, end + 1, end + 4);
    return static_cast<uint8_t>(ward < n ? ward + 1 : end);
  }
  if (ku < n) return static_cast<uint8_t>(ku + 1);
  const size_t town = std::min(find(a, kMachi, p + 1, n), find(a, kMura, p + 1, n));
  return town < n ? static_cast<uint8_t>(town + 1) : 0;
}

}  // namespace

void address_parts(std::span<const uint16_t> address, uint8_t& prefecture, uint8_t& city) {
  prefecture = prefecture_end(address);
  city = prefecture == 0 ? 0 : city_end(address, prefecture);
}

std::span<const PostalAddress> PostalList::of(uint32_t code) const {
  const auto it = std::lower_bound(postal.begin(), postal.end(), code,
                                   [](const PostalCode& p, uint32_t c) { return p.code < c; });
  if (it == postal.end() || it->code != code) return {};
  return {addresses.data() + it->first, it->count};
}

uint32_t parse_postal_list(const uint8_t* data, size_t size, PostalList& out, size_t* bad_line) {
  std::vector<uint16_t> codes;
  return parse_list_lines(data, size, out, bad_line, [&](std::string_view line) {
    if (line.size() < 9 || line[7] != '\t') return false;
    uint32_t code = 0;
    for (size_t i = 0; i < 7; ++i) {
      if (line[i] < '0' || line[i] > '9') return false;
      code = code * 10 + static_cast<uint32_t>(line[i] - '0');
    }
    if (!out.postal.empty() && out.postal.back().code >= code) return false;
    PostalCode entry{code, static_cast<uint32_t>(out.addresses.size()), 0};
    size_t start = 8;
    while (start <= line.size()) {
      size_t end = line.find('\t', start);
      if (end == std::string_view::npos) end = line.size();
      if (!two_byte_codes(line.substr(start, end - start), kMaxAddressChars, codes)) return false;
      PostalAddress a;
      a.at = static_cast<uint32_t>(out.codes.size());
      a.length = static_cast<uint8_t>(codes.size());
      address_parts(codes, a.prefecture, a.city);
      out.codes.insert(out.codes.end(), codes.begin(), codes.end());
      out.addresses.push_back(a);
      ++entry.count;
      start = end + 1;
    }
    out.postal.push_back(entry);
    return true;
  });
}

uint32_t read_postal_list(const std::string& path, PostalList& out) { return read_list(path, out, parse_postal_list); }

std::string postal_list_line(std::string_view code, const std::vector<std::string>& addresses) {
  std::string line(code);
  for (const std::string& a : addresses) {
    line += '\t';
    line += a;
  }
  line += '\n';
  return line;
}

}  // namespace sage
