// The library's exports: the entry, which reads with GLYPHCORE's
// classifier and callbacks, and the parameter word with its size.
#include "recog/KanjiFP/loosehand.h"

#include <type_traits>

#include "recog/KanjiFP/ctl/control.h"

extern "C" {

LOOSEHAND_API uint32_t Vesk_HKanji_Free_RegPara = 1;

LOOSEHAND_API uint32_t Vesk_HKanji_Free_SizeRegPara(void) { return sizeof Vesk_HKanji_Free_RegPara; }

// The recognition library binds the entry by name as its hand-off declares
// it: the two must stay one type.
static_assert(std::is_same_v<decltype(&Vesk_HKanji_Free), HKanjiFreeFn>);

LOOSEHAND_API int32_t Vesk_HKanji_Free(HKANJI_FREE_BLOCK* block) {
  return loosehand::free_control(block, loosehand::glyphcore_entries(), Vesk_HKanji_Free_RegPara != 0 ? 1u : 0u);
}

}  // extern "C"
