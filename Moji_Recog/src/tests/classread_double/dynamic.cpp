// The restricted-vocabulary recogniser's entry in its test double:
// `Vesk_HKanji_Dynamic` checks the block it is handed and decides the
// characters of its first list as the test scripts.
//
// With QUORREL_TEST_DOUBLE_LOG set it appends, for each call, one line
// telling what it found in the block (the double's load and unload lines
// come from classread_blocks.cpp):
//   dynamic <n1> <n2> <n3> <n4> cat=<hex> k3=<0|1> work=<hex> trace=<n>
//           title=<0|1> words=<hex>,<hex> recs=<ok|bad>
// ("recs=ok" when every record has bit 31 of its flags and its CCB).
// QUORREL_TEST_HKANJI_ANSWER is its answer (0 when unset); for an answer
// other than 0 and 1 it writes "CLASSREAD TRACE" into the trace buffer.
// QUORREL_TEST_HKANJI_SCRIPT decides list 1, record by record, entries
// separated by '|': empty leaves the record, "R" before the entry adds the
// reject bit, "M" the bit carried to CCB +13, "S<hex>" is a single code,
// else a ',' list of class-row indexes (distances 100, 200, ...).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Moji_Recog/src/fldfmt.h"
#include "Moji_Recog/src/handoff.h"
#include "Moji_Recog/src/tests/double_log.h"

namespace {

void note(const std::string& line) { gctest::double_log(line); }


void decide(HKANJI_CHAR& r, std::string entry) {
  if (entry.empty()) return;
  r.flags |= kHkResults;
  while (!entry.empty() && (entry[0] == 'R' || entry[0] == 'M')) {
    r.flags |= entry[0] == 'R' ? kHkReject : kHkMarked;
    entry.erase(0, 1);
  }
  if (!entry.empty() && entry[0] == 'S') {
    r.flags |= kHkSingle;
    r.codes = (r.codes & 0xFFFF0000u) | (std::strtoul(entry.c_str() + 1, nullptr, 16) & 0xFFFF);
    return;
  }
  std::memset(&r.raw, 0, sizeof r.raw);
  size_t at = 0;
  uint32_t n = 0;
  while (at < entry.size() && n < 20) {
    size_t end = entry.find(',', at);
    if (end == std::string::npos) end = entry.size();
    r.raw.cand[n] = {static_cast<uint32_t>(std::strtoul(entry.substr(at, end - at).c_str(), nullptr, 0)),
                     100.0f * static_cast<float>(n + 1)};
    ++n;
    at = end + 1;
  }
  r.raw.count = n;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t Vesk_HKanji_Dynamic(HKANJI_DYNAMIC_BLOCK* block) {
  if (block == nullptr) return -1;
  bool records_ok = true;
  for (const HKANJI_LIST& l : block->lists)
    for (uint32_t i = 0; i < l.count; ++i)
      if ((l.records[i].flags & kHkFirst) == 0 || l.records[i].ccb == nullptr) records_ok = false;
  char line[256];
  std::snprintf(line, sizeof line, "dynamic %u %u %u %u cat=%X k3=%d work=%X trace=%u title=%d words=%X,%X recs=%s",
                block->lists[0].count, block->lists[1].count, block->lists[2].count, block->lists[3].count,
                block->categories, block->dic != nullptr && block->k3 != nullptr && block->k3 == block->dic->k3 ? 1 : 0, block->work_size,
                block->trace_size, block->titleread != nullptr ? 1 : 0, block->restrict_word1, block->restrict_word2,
                records_ok ? "ok" : "bad");
  note(line);
  const char* a = std::getenv("QUORREL_TEST_HKANJI_ANSWER");
  const auto answer = static_cast<int32_t>(a != nullptr ? std::strtol(a, nullptr, 0) : 0);
  if (answer != 0 && answer != 1) {
    std::snprintf(static_cast<char*>(block->trace), block->trace_size, "CLASSREAD TRACE");
    return answer;
  }
  if (answer != 0) return answer;
  const char* s = std::getenv("QUORREL_TEST_HKANJI_SCRIPT");
  const std::string script = s != nullptr ? s : "";
  size_t at = 0;
  for (uint32_t i = 0; i < block->lists[0].count && at <= script.size(); ++i) {
    size_t end = script.find('|', at);
    if (end == std::string::npos) end = script.size();
    decide(block->lists[0].records[i], script.substr(at, end - at));
    at = end + 1;
  }
  return 0;
}
