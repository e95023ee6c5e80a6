// Recording test double of the outside printed cutter TYPECUTR.
//
// Built twice as libtypecutr.so, each into a folder of its own that a test
// names in QUORREL_LIB_DIR: one reporting version 3.1.10.2 (the last one
// that needs the widened category), one reporting 3.1.10.3
// (TYPECUTR_DOUBLE_VERSION gives the last part). Each call of the entry
// appends one line to the file that QUORREL_TEST_TYPECUTR_LOG names:
//   "cut version=N category=XXXX count=N block=BBBBBBBB"
// (the version's last part, the first CCB's category as the call sees it,
// the context's positions, and the first four bytes of the parameter block
// as they are at the call). The answer comes from
// QUORREL_TEST_TYPECUTR_ANSWER (a decimal number, 0 when unset); the CCBs
// are left as they came.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "Moji_Recog/src/fldfmt.h"
#include "Moji_Recog/src/typeanks_ctx.h"
#include "platform/module.h"

QUORREL_FILE_VERSION(3, 1, 10, TYPECUTR_DOUBLE_VERSION);

#define DOUBLE_API extern "C" __attribute__((visibility("default")))

extern "C" {
__attribute__((visibility("default"))) uint8_t wf_KK_WinTaCut_RegPara[8] = {'T', 'C', 'D', 'B', 5, 6, 7, 8};
}
DOUBLE_API uint32_t wf_KK_WinTaCut_SizeRegPara() { return sizeof wf_KK_WinTaCut_RegPara; }

DOUBLE_API int32_t WinTypeAnk_Main(glyphcore::TYPEANKS_CTX* c) {
  if (const char* log = std::getenv("QUORREL_TEST_TYPECUTR_LOG")) {
    if (FILE* f = std::fopen(log, "a")) {
      const uint8_t* b = wf_KK_WinTaCut_RegPara;
      const unsigned category = c != nullptr && c->ccbs != nullptr ? c->ccbs[0].category : 0xFFFFu;
      std::fprintf(f, "cut version=%d category=%04X count=%u block=%02X%02X%02X%02X\n", TYPECUTR_DOUBLE_VERSION,
                   category, c != nullptr ? unsigned{c->count} : 0u, b[0], b[1], b[2], b[3]);
      std::fclose(f);
    }
  }
  const char* answer = std::getenv("QUORREL_TEST_TYPECUTR_ANSWER");
  return answer != nullptr ? static_cast<int32_t>(std::strtol(answer, nullptr, 10)) : 0;
}

// The double's entry has the type the recognition library binds it by.
static_assert(std::is_same_v<decltype(&WinTypeAnk_Main), WinTypeAnkMainFn>);
