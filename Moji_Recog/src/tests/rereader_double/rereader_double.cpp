// Recording test double of the printed re-reader REREADER.
//
// Built as librereader.so into a folder of its own, which a test names in
// QUORREL_LIB_DIR. Each call of the entry appends one line to the file that
// QUORREL_TEST_REREADER_LOG names:
//   "read first=XX count=N strictness=S copy=XX block=BBBBBBBB"
// (the CCB's first code, its candidate count, the copy's strictness and
// first code, and the first four bytes of the parameter block as they are
// at the call). The verdict comes from QUORREL_TEST_REREADER_ANSWER: a hex
// code becomes the copy's single candidate, "reject" rejects the copy,
// "fail" answers 0x1234; unset, the CCB's own first code is answered.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "Moji_Recog/src/fldfmt.h"
#include "Moji_Recog/src/tagen/tagen.h"

#define DOUBLE_API extern "C" __attribute__((visibility("default")))

extern "C" {
__attribute__((visibility("default"))) uint8_t Type_ANKS_ReRecog_RegPara_J[16] = {'R', 'R', 'D', 'B', 1, 2, 3, 4};
}
DOUBLE_API uint32_t Type_ANKS_ReRecog_SizeRegPara_J() { return sizeof Type_ANKS_ReRecog_RegPara_J; }

DOUBLE_API uint32_t Type_ANKS_ReRecog_J(CCB* copy, const uint8_t* /*a1*/, const uint8_t* /*a2*/,
                                        CCB* ccb) {
  const uint8_t first = static_cast<uint8_t>(ccb->decided[0].code);
  if (const char* log = std::getenv("QUORREL_TEST_REREADER_LOG")) {
    if (FILE* f = std::fopen(log, "a")) {
      const uint8_t* b = Type_ANKS_ReRecog_RegPara_J;
      std::fprintf(f, "read first=%02X count=%u strictness=%u copy=%u block=%02X%02X%02X%02X\n", first,
                   ccb->decided_count, copy->strictness, copy->decided_count, b[0], b[1], b[2], b[3]);
      std::fclose(f);
    }
  }
  const char* answer = std::getenv("QUORREL_TEST_REREADER_ANSWER");
  const std::string a = answer != nullptr ? answer : "";
  if (a == "fail") return 0x1234;
  if (a == "reject") {
    copy->state |= 0x8000;
    return 0;
  }
  const uint8_t code = a.empty() ? first : static_cast<uint8_t>(std::strtoul(a.c_str(), nullptr, 16));
  copy->decided_count = 1;
  copy->decided[0].code = code;
  copy->decided[0].score = 1;
  return 0;
}

// The double's entry has the type the recognition library binds it by.
static_assert(std::is_same_v<decltype(&Type_ANKS_ReRecog_J), glyphcore::RuleEngineFn>);
