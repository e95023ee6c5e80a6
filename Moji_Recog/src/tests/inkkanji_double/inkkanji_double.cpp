// Recording test double of INKKANJI, the printed-kanji reader.
//
// Built as libinkkanji.so into a folder of its own, which a test names in
// QUORREL_LIB_DIR. It appends what happens to it to the file named in
// QUORREL_TEST_DOUBLE_LOG, one line each: "load", "unload", and
// "call <fields>" with the number of field records in the list it is given.
// It answers the number in QUORREL_TEST_DOUBLE_ANSWER (0 when unset); with
// answer 0 it first writes one candidate, the code 0xB0A1, into every CCB of
// each printed-kanji field (kind 0x50) of the list.
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "Moji_Recog/src/fldfmt.h"
#include "Moji_Recog/src/handoff.h"
#include "Moji_Recog/src/tests/double_log.h"

namespace {

void note(const char* what, int n = -1) {
  gctest::double_log(n < 0 ? std::string(what) : std::string(what) + " " + std::to_string(n));
}

__attribute__((constructor)) void loaded() { note("load"); }
__attribute__((destructor)) void unloaded() { note("unload"); }

}  // namespace

extern "C" __attribute__((visibility("default"))) uint32_t Vesk_InkKanji_Main(FLDFMT** list) {
  int fields = 0;
  for (FLDFMT** p = list; p != nullptr && *p != nullptr; ++p) ++fields;
  note("call", fields);
  const char* a = std::getenv("QUORREL_TEST_DOUBLE_ANSWER");
  const uint32_t answer = a != nullptr ? static_cast<uint32_t>(std::strtoul(a, nullptr, 0)) : 0;
  if (answer != 0 || list == nullptr) return answer;
  for (FLDFMT** p = list; *p != nullptr; ++p) {
    FLDFMT* f = *p;
    if ((f->kind & 0xFC) != 0x50 || f->first_ccb == nullptr) continue;
    for (uint16_t i = 0; i < f->positions; ++i) {
      CCB& c = f->first_ccb[i];
      c.state = static_cast<uint16_t>((c.state & ~0x8000) | 0x0010);
      c.decided_count = 1;
      c.decided[0] = {0xB0A1, 0};
    }
  }
  return 0;
}

// The double's entry has the type the recognition library binds it by.
static_assert(std::is_same_v<decltype(&Vesk_InkKanji_Main), InkKanjiMainFn>);
