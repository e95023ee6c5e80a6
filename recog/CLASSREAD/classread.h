// CLASSREAD, the restricted-vocabulary recogniser (libclassread.so, loaded
// by the recognition library as "CLASSREAD.dll"). It reads handwritten
// name and address fields whose characters the recognition library has
// cut and described, matching the whole field against its dictionaries
// instead of taking each character's best class alone.
//
// Index
//   entry        Vesk_HKanji_Dynamic
//   dictionaries Vesk_HKanji_Dynamic_Dic_List
//   blocks       Vesk_HKanji_Dynamic_RegPara, _RegDic0, _RegDic1, _RegDic2
//                and their size functions
//
// The blocks are process-wide: the recognition library overwrites them
// from the registry after each load, and calls never overlap.
#pragma once
#include <cstdint>

#include "Moji_Recog/src/handoff.h"
#include "platform/export.h"

#if defined(CLASSREAD_BUILD)
#define CLASSREAD_API QUORREL_EXPORT
#else
#define CLASSREAD_API QUORREL_IMPORT
#endif

extern "C" {

// Reads one field group. Answers 0 when the group was read and the decided
// codes and candidates are written into its character records; 1 when the
// group is not handled here (the caller keeps its own reading): a context
// that is not open or lacks its class indexes or parameter area, kind
// flags naming both or neither kind, a missing dictionary, or a field that
// could not be read; a negative value on error. The block's work area and
// trace buffer are cleared first; the trace ring ends with the call's
// status code. With RegPara word 8 set, an address call overwrites the
// block's prefecture masks.
CLASSREAD_API int32_t Vesk_HKanji_Dynamic(HKANJI_DYNAMIC_BLOCK* block);

// With null: a new 781-byte list (C heap) of the dictionary files named by
// keys "DICN", "DICA" and "DICZ" of section "TDIC" of "Opalith.ini", each
// name NUL-terminated, in that order, then one more NUL; null when no key
// names a file or memory runs out. With a list it returned: frees it and
// answers null.
CLASSREAD_API char* Vesk_HKanji_Dynamic_Dic_List(char* list);

// RegPara: 13 little-endian i16 (26 bytes), defaults 8, 8, 5, 5, 0, 1, 0, 0,
// 0, 0, 0, 0, 0. RegDic0 (2,048 bytes): groups of characters matched as one.
// RegDic1 (2,048): classes of the block-number patterns. RegDic2 (4,096):
// the block-number patterns. The texts are Shift-JIS, items separated by
// the full-width space, zero-filled.
CLASSREAD_API extern uint8_t Vesk_HKanji_Dynamic_RegPara[26];
CLASSREAD_API extern char Vesk_HKanji_Dynamic_RegDic0[2048];
CLASSREAD_API extern char Vesk_HKanji_Dynamic_RegDic1[2048];
CLASSREAD_API extern char Vesk_HKanji_Dynamic_RegDic2[4096];
CLASSREAD_API uint32_t Vesk_HKanji_Dynamic_SizeRegPara(void);  // 26
CLASSREAD_API uint32_t Vesk_HKanji_Dynamic_SizeRegDic0(void);  // 2048
CLASSREAD_API uint32_t Vesk_HKanji_Dynamic_SizeRegDic1(void);  // 2048
CLASSREAD_API uint32_t Vesk_HKanji_Dynamic_SizeRegDic2(void);  // 4096

}  // extern "C"
