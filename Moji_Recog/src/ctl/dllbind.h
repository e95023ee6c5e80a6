// Binding loaded recognisers by name (internal): a library is loaded into a
// caller's module slot for as long as a batch needs it, its entries are
// found by export name, and its exported parameter blocks travel between
// the library and the registry.
//
// Index
//   binding           Get_Dll_Function_Address, Get_LinkDll_Import_Address
//   parameter blocks  REGPARA_ROW, DLL_RegPara_Operate, DLL_RegPara_Read
//   TYPECUTR          kTypeCutrLibrary, kTypeCutrEntry, kTypeCutrRegPara,
//                     typecutr_regpara_write
//
// Libraries are loaded through the platform's loading by name ("NAME.dll"
// from the system's library folder), never from the default search path.
#pragma once
#include <cstdint>

#include "Moji_Recog/src/glyphcore.h"
#include "platform/module.h"

namespace glyphcore {

// The answer of Get_Dll_Function_Address for a load without an export name.
inline void* const kDllLoadedOnly = reinterpret_cast<void*>(~static_cast<uintptr_t>(0));

// With an empty slot: loads `library` into it and answers the address of
// `export_name`; null when the library does not load; kDllLoadedOnly when no
// export name is given; null, with the library freed and the slot cleared,
// when the export is missing. With a filled slot: frees the library, clears
// the slot and answers null, whatever the other arguments are.
void* Get_Dll_Function_Address(plat::Module* slot, const char* library, const char* export_name);

// The address of an export of a loaded library, or null (also for a null
// module).
void* Get_LinkDll_Import_Address(plat::Module module, const char* export_name);

// One row of a library's parameter-block table: the export holding the
// block (also the registry value's name), the export answering its size in
// bytes (a function without arguments), and the registry type. A row with
// a null data name ends the table.
struct REGPARA_ROW {
  const char* data_export;
  const char* size_export;
  uint32_t type;
};
using RegParaSizeFn = uint32_t (*)();

// Reads (mode 'R') or writes ('W') every block of `table` between the
// library and the registry value of the same name under `root` and
// `key_path`. With a null module the library is loaded by `library` (and
// must have `export_name`) for the call and freed again; a library that does
// not load leaves everything as it is. A row whose two exports are not both
// present, or whose size is 0, is passed over. After a read, the last byte
// of every REG_SZ block is 0, whatever was stored. Answers the thread's last
// error: 0 when every row went well, else the registry error of the last
// row that failed (or the load error).
uint32_t DLL_RegPara_Operate(HKEY root, const char* key_path, int mode, plat::Module module,
                             const char* library, const char* export_name,
                             const REGPARA_ROW* table);

// Reads the blocks of `table` into a loaded library from the library's
// Settings key. 1 when they were read; 0 for a null module or on a
// registry error.
int DLL_RegPara_Read(plat::Module module, const REGPARA_ROW* table);

// TYPECUTR, the outside printed cutter: its library, its entry and its one
// parameter block (the size export's name is this system's own).
inline constexpr const char* kTypeCutrLibrary = "TYPECUTR.dll";
inline constexpr const char* kTypeCutrEntry = "WinTypeAnk_Main";
inline constexpr REGPARA_ROW kTypeCutrRegPara[] = {
    {"wf_KK_WinTaCut_RegPara", "wf_KK_WinTaCut_SizeRegPara", REG_BINARY},
    {nullptr, nullptr, 0}};
// Writes TYPECUTR's block under the Settings path (the parameter
// installation); a cutter that is not installed writes nothing.
uint32_t typecutr_regpara_write(HKEY root, const char* settings_path);

}  // namespace glyphcore
