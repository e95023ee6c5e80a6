// Fuzzes the knowledge stand-ins' list readers: the first input byte picks
// the name list or the postal list, the rest is the file. A list that parses
// is walked once, as the matchers walk it.
#include <cstddef>
#include <cstdint>

#include "outside/ADDRSAGE/postal_list.h"
#include "outside/NAMESAGE/name_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool postal = (data[0] & 1) != 0;
  size_t sum = 0;
  if (postal) {
    sage::PostalList list;
    if (sage::parse_postal_list(data + 1, size - 1, list) == 0) {
      for (const sage::PostalCode& p : list.postal)
        for (const sage::PostalAddress& a : list.of(p.code)) {
          const auto text = list.text(a);
          sum += text.size() + a.prefecture + a.city;
          if (a.city > text.size() || a.prefecture > text.size()) __builtin_trap();
        }
    }
  } else {
    sage::NameList list;
    if (sage::parse_name_list(data + 1, size - 1, list) == 0) {
      for (const sage::NameEntry& e : list.entries) {
        for (const uint16_t c : list.written(e)) sum += c;
        for (const sage::ReadUnit& u : list.reading(e)) sum += u.base + u.mark;
      }
    }
  }
  static volatile size_t sink;
  sink = sum;
  return 0;
}
