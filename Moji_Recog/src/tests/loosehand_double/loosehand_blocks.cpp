// The LOOSEHAND double's parameter block, its size export and its load
// record.
//
// Built as libloosehand.so into a folder of its own, which a test names in
// QUORREL_LIB_DIR. It appends "loosehand load" and "loosehand unload" to
// the file named in QUORREL_TEST_DOUBLE_LOG. Every export here is weak: a
// scripted double's own definitions take their places; the entry here
// answers 1 ("not handled") and notes "loosehand call".
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Moji_Recog/src/handoff.h"
#include "Moji_Recog/src/tests/double_log.h"

namespace {

void note(const char* what) { gctest::double_log(std::string("loosehand ") + what); }

__attribute__((constructor)) void loaded() { note("load"); }
__attribute__((destructor)) void unloaded() { note("unload"); }

}  // namespace

#define DOUBLE_EXPORT __attribute__((visibility("default"), weak))

extern "C" {

// One 32-bit parameter word, default 1.
DOUBLE_EXPORT uint8_t Vesk_HKanji_Free_RegPara[4] = {1, 0, 0, 0};
DOUBLE_EXPORT uint32_t Vesk_HKanji_Free_SizeRegPara(void) { return sizeof Vesk_HKanji_Free_RegPara; }

// Declared as the recognition library binds it (HKanjiFreeFn).
DOUBLE_EXPORT int32_t Vesk_HKanji_Free(HKANJI_FREE_BLOCK*) {
  note("call");
  return 1;
}

}  // extern "C"
