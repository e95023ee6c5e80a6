// The CLASSREAD double's parameter blocks, their size exports and its load
// record.
//
// The four blocks carry the recogniser's documented sizes (26, 2048, 2048
// and 4096 bytes) and defaults of the double's own, so that a test sees
// them written under the Settings key and read back from it. The double
// appends "classread load" and "classread unload" to the file named in
// QUORREL_TEST_DOUBLE_LOG. Its entry here is a stand-by that answers 1
// ("not handled") and notes "classread call": a scripted entry defined
// elsewhere in the double takes its place.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Moji_Recog/src/handoff.h"
#include "Moji_Recog/src/tests/double_log.h"

namespace {

void note(const char* what) { gctest::double_log(std::string("classread ") + what); }

__attribute__((constructor)) void loaded() { note("load"); }
__attribute__((destructor)) void unloaded() { note("unload"); }

}  // namespace

#define DOUBLE_EXPORT __attribute__((visibility("default")))

extern "C" {

// 13 16-bit parameters: 8, 8, 5, 5, 0, 1, 0, 0, the override flag 0 and
// two pairs.
DOUBLE_EXPORT uint8_t Vesk_HKanji_Dynamic_RegPara[26] = {8, 0, 8, 0, 5, 0, 5, 0, 0, 0, 1, 0, 0,
                                                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
DOUBLE_EXPORT char Vesk_HKanji_Dynamic_RegDic0[2048] = "double groups";
DOUBLE_EXPORT char Vesk_HKanji_Dynamic_RegDic1[2048] = "double wildcards";
DOUBLE_EXPORT char Vesk_HKanji_Dynamic_RegDic2[4096] = "double block patterns";

DOUBLE_EXPORT uint32_t Vesk_HKanji_Dynamic_SizeRegPara(void) { return sizeof Vesk_HKanji_Dynamic_RegPara; }
DOUBLE_EXPORT uint32_t Vesk_HKanji_Dynamic_SizeRegDic0(void) { return sizeof Vesk_HKanji_Dynamic_RegDic0; }
DOUBLE_EXPORT uint32_t Vesk_HKanji_Dynamic_SizeRegDic1(void) { return sizeof Vesk_HKanji_Dynamic_RegDic1; }
DOUBLE_EXPORT uint32_t Vesk_HKanji_Dynamic_SizeRegDic2(void) { return sizeof Vesk_HKanji_Dynamic_RegDic2; }

// Declared as the recognition library binds it (HKanjiDynamicFn), so that
// its call through the bound address has the entry's own type.
DOUBLE_EXPORT __attribute__((weak)) int32_t Vesk_HKanji_Dynamic(HKANJI_DYNAMIC_BLOCK*) {
  note("call");
  return 1;
}

}  // extern "C"
