// The two handwritten-kanji recognisers of this system as the library
// binds them (internal): their file names and entries, the tables of their
// exported parameter blocks, the writers that store those blocks under the
// Settings key, the loads that read the stored blocks back before any call,
// and the presence tests of the availability marking.
//
// Index
//   names      kClassreadLibrary, kClassreadEntry, kClassReadDicList,
//              kLoosehandLibrary, kLoosehandEntry
//   blocks     kClassReadRegPara, kLooseHandRegPara,
//              classread_regpara_write, loosehand_regpara_write
//   loading    classread_bind, loosehand_bind
//   presence   classread_present, loosehand_present
//
// Every library is loaded by name from the system's library folder
// (Get_Dll_Function_Address) and freed by the caller through the same slot.
#pragma once
#include <cstdint>

#include "Moji_Recog/src/ctl/dllbind.h"
#include "Moji_Recog/src/handoff.h"

namespace glyphcore {

// CLASSREAD, the restricted-vocabulary recogniser, and LOOSEHAND, the
// free-pitch recogniser: their library and entry names are the hand-off
// header's; CLASSREAD's dictionary list is looked up at open.
inline constexpr const char* kClassReadDicList = "Vesk_HKanji_Dynamic_Dic_List";

// Their parameter blocks: the registry value of a row is named like its
// data export. CLASSREAD's three text blocks are REG_SZ; a text that fills
// its block is cut so that the block still ends in a NUL.
inline constexpr REGPARA_ROW kClassReadRegPara[] = {
    {"Vesk_HKanji_Dynamic_RegPara", "Vesk_HKanji_Dynamic_SizeRegPara", REG_BINARY},
    {"Vesk_HKanji_Dynamic_RegDic0", "Vesk_HKanji_Dynamic_SizeRegDic0", REG_SZ},
    {"Vesk_HKanji_Dynamic_RegDic1", "Vesk_HKanji_Dynamic_SizeRegDic1", REG_SZ},
    {"Vesk_HKanji_Dynamic_RegDic2", "Vesk_HKanji_Dynamic_SizeRegDic2", REG_SZ},
    {nullptr, nullptr, 0}};
inline constexpr REGPARA_ROW kLooseHandRegPara[] = {
    {"Vesk_HKanji_Free_RegPara", "Vesk_HKanji_Free_SizeRegPara", REG_BINARY},
    {nullptr, nullptr, 0}};

// Write the recogniser's blocks, as its built-in defaults stand, under
// `root` and `settings_path` (the Settings writer calls them when it
// creates the key). A recogniser that does not load, or lacks its entry,
// writes nothing. Answer DLL_RegPara_Operate's result.
uint32_t classread_regpara_write(HKEY root, const char* settings_path);
uint32_t loosehand_regpara_write(HKEY root, const char* settings_path);

// Load the recogniser into an empty `slot` and read its parameter blocks
// from the Settings key, as every pass does before its first call, so that
// a changed setting takes effect at the next batch. Answer the entry's
// address, or null (slot left empty) when the library or entry is missing.
// The caller frees the library with Get_Dll_Function_Address(slot, ...).
void* classread_bind(plat::Module* slot);
void* loosehand_bind(plat::Module* slot);

// Presence tests: true when the library loads and has its entry (it is
// freed again at once). LOOSEHAND counts as present only together with
// CLASSREAD, which it calls.
bool classread_present();
bool loosehand_present();

}  // namespace glyphcore
