// Fuzzes the knowledge stand-ins' list readers, and their matchers over
// work buffers. The first input byte picks:
//   0 the name list (the rest is the file)
//   1 the postal list
//   2 a work buffer, matched against small lists in every name mode and
//     as an address, with and without a postal code
// A list that parses is walked once, as the matchers walk it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "outside/ADDRSAGE/addr_match.h"
#include "outside/ADDRSAGE/postal_list.h"
#include "outside/NAMESAGE/name_list.h"
#include "outside/NAMESAGE/name_match.h"

namespace {

volatile size_t g_sink;

void walk_postal(const uint8_t* data, size_t size) {
  sage::PostalList list;
  if (sage::parse_postal_list(data, size, list) != 0) return;
  size_t sum = 0;
  for (const sage::PostalCode& p : list.postal)
    for (const sage::PostalAddress& a : list.of(p.code)) {
      const auto text = list.text(a);
      if (a.city > text.size() || a.prefecture > text.size()) __builtin_trap();
      sum += text.size();
    }
  g_sink = sum;
}

void walk_names(const uint8_t* data, size_t size) {
  sage::NameList list;
  if (sage::parse_name_list(data, size, list) != 0) return;
  size_t sum = 0;
  for (const sage::NameEntry& e : list.entries) {
    for (const uint16_t c : list.written(e)) sum += c;
    for (const sage::ReadUnit& u : list.reading(e)) sum += u.base + u.mark;
  }
  g_sink = sum;
}

// 山田/ﾔﾏﾀﾞ, 田中/ﾀﾅｶ, 太郎/ﾀﾛｳ and an address, written as bytes.
const std::string kNames =
    "2\t\xD4\xCF\xC0\xDE\t\x8E\x52\x93\x63\n2\t\xC0\xC5\xB6\t\x93\x63\x92\x86\n4\t\xC0\xDB\xB3\t\x91\xBE\x98\x59\n";
const std::string kPostal = "1000001\t\x93\x8C\x8B\x9E\x93\x73\x90\xE7\x91\xE3\x93\x63\x8B\xE6\n";

void match(const uint8_t* data, size_t size) {
  // The caller's buffer always holds the header's total + 3 bytes.
  if (size < 8 || size < 3u + (data[1] | (data[2] << 8))) return;
  static sage::NameList names;
  static sage::PostalList postal;
  static const bool ready =
      sage::parse_name_list(reinterpret_cast<const uint8_t*>(kNames.data()), kNames.size(), names) == 0 &&
      sage::parse_postal_list(reinterpret_cast<const uint8_t*>(kPostal.data()), kPostal.size(), postal) == 0;
  if (!ready) __builtin_trap();
  const unsigned char code[7] = {'1', '0', '0', '0', '0', '0', '1'};
  const unsigned char none[7] = {};
  for (int round = 0; round < 5; ++round) {
    std::vector<uint8_t> work(data, data + size);
    sage::WorkBuffer buffer;
    if (!buffer.parse(work.data())) return;
    if (round < 3) {
      sage::correct_name(names, static_cast<sage::NameMode>(round), buffer);
    } else {
      sage::correct_address(postal, round == 3 ? code : none, buffer);
    }
    // Nothing outside the parts' counts changes, and the counts stay.
    const size_t rc = work[4] | (work[5] << 8);
    for (size_t i = 0; i < 8 && i < size; ++i)
      if (i < 6 && work[i] != data[i]) __builtin_trap();
    if (work[6 + rc] != data[6 + rc] || work[7 + rc] != data[7 + rc]) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  switch (data[0] % 3) {
    case 0: walk_names(data + 1, size - 1); break;
    case 1: walk_postal(data + 1, size - 1); break;
    default: match(data + 1, size - 1); break;
  }
  return 0;
}
