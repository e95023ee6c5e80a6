// A double of the address-rest analyser, built as libtitleread.so in a
// folder of its own. QUORREL_TEST_TITLEREAD names its answer: "empty" (no
// element), "fail" (code 13), "free-fails" (the list freed, then code 87),
// otherwise the first node of each column, in one element per character.
// Every element it makes is freed by its list entry.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "outside/TITLEREAD/titleread.h"

namespace {

const char* mode() {
  const char* m = std::getenv("QUORREL_TEST_TITLEREAD");
  return m != nullptr ? m : "";
}

}  // namespace

#define DOUBLE_EXPORT __attribute__((visibility("default")))

extern "C" {
DOUBLE_EXPORT int32_t Vesk_KATAGAKI_Analyse(HKANJI_LATNODE* first, HKANJI_LATANSWER** answer) {
  *answer = nullptr;
  if (std::strcmp(mode(), "empty") == 0) return 0;
  if (std::strcmp(mode(), "fail") == 0) return 13;
  HKANJI_LATANSWER** tail = answer;
  int column = -1;
  for (HKANJI_LATNODE* n = first; n != nullptr; n = n->next) {
    if (n->start == column) continue;
    column = n->start;
    auto* e = static_cast<HKANJI_LATANSWER*>(std::calloc(1, sizeof(HKANJI_LATANSWER)));
    e->text = static_cast<uint16_t*>(std::calloc(2, sizeof(uint16_t)));
    e->text[0] = n->code != 0 ? n->code : 1;
    e->nodes[0] = n->index;
    e->count = 1;
    *tail = e;
    tail = &e->next;
  }
  return 0;
}

DOUBLE_EXPORT int32_t Vesk_KATAGAKI_Freelist(HKANJI_LATANSWER** answer) {
  for (HKANJI_LATANSWER* e = *answer; e != nullptr;) {
    HKANJI_LATANSWER* next = e->next;
    std::free(e->text);
    std::free(e);
    e = next;
  }
  *answer = nullptr;
  return std::strcmp(mode(), "free-fails") == 0 ? 87 : 0;
}
}
