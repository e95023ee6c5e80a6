// Addresses of the postal data for the address road's tests: each code
// that names one address written in two-byte kanji and kana with its
// prefecture first, shuffled by a fixed seed.
#pragma once
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "testkit/boxaddress.h"
#include "tools/dicbuild/addrdic/addrdic.h"

namespace crtest {

// Two-byte kanji and kana only, one address per code, a prefecture first.
inline bool plain_address(const std::string& a) {
  if (a.size() < 10 || a.size() > 40 || testkit::prefecture_length(a) == 0) return false;
  for (size_t i = 0; i + 1 < a.size(); i += 2) {
    const uint8_t lead = static_cast<uint8_t>(a[i]);
    if (lead < 0x82 || (lead > 0x83 && lead < 0x88) || lead > 0xEA) return false;
  }
  return (a.size() % 2) == 0;
}

// `count` addresses of the postal entries `zip` (fewer when it has fewer);
// `keep`, when given, refuses further addresses (a Shift-JIS text).
inline std::vector<testkit::AddressSource> address_sources(
    const std::vector<skkzip::ZipEntry>& zip, size_t count,
    const std::function<bool(const std::string&)>& keep = nullptr) {
  std::vector<testkit::AddressSource> all;
  for (const skkzip::ZipEntry& e : zip)
    if (e.addresses.size() == 1 && plain_address(e.addresses[0]) && (!keep || keep(e.addresses[0])))
      all.push_back({e.code, e.addresses[0]});
  std::mt19937 rng(52);
  std::shuffle(all.begin(), all.end(), rng);
  all.resize(std::min(all.size(), count));
  return all;
}

}  // namespace crtest
