// Binding loaded recognisers by name and moving their parameter blocks
// between the library and the registry.
#include "Moji_Recog/src/ctl/dllbind.h"

#include <cctype>

#include "Moji_Recog/src/diclist.h"
#include "platform/errors.h"

namespace glyphcore {

// The slot works as a toggle: a call on an empty slot loads the library into it, and a later call
// on the same, now filled, slot frees it again, which is how callers release a library once their
// batch is done.
void* Get_Dll_Function_Address(plat::Module* slot, const char* library, const char* export_name) {
  if (slot == nullptr) return nullptr;
  if (*slot != nullptr) {
    plat::free_library(*slot);
    *slot = nullptr;
    return nullptr;
  }
  if (library == nullptr) return nullptr;
  plat::Module m = plat::load_library(library);
  if (m == nullptr) return nullptr;
  *slot = m;
  // Every non-null answer leaves the slot filled, so a caller need only test for null;
  // kDllLoadedOnly keeps a load without an export name from reading as a failure.
  if (export_name == nullptr) return kDllLoadedOnly;
  void* f = plat::get_proc(m, export_name);
  if (f == nullptr) {
    plat::free_library(m);
    *slot = nullptr;
  }
  return f;
}

void* Get_LinkDll_Import_Address(plat::Module module, const char* export_name) {
  if (module == nullptr || export_name == nullptr) return nullptr;
  return plat::get_proc(module, export_name);
}

uint32_t DLL_RegPara_Operate(HKEY root, const char* key_path, int mode, plat::Module module,
                             const char* library, const char* export_name,
                             const REGPARA_ROW* table) {
  plat::SetLastError(0);
  plat::Module own = nullptr;
  if (module == nullptr) {
    // Loading into the local slot means that only a library loaded here is freed at the end; a
    // module passed in stays loaded.
    if (Get_Dll_Function_Address(&own, library, export_name) == nullptr) return plat::GetLastError();
    module = own;
  }
  // Missing exports are not errors of the table: only registry results count.
  uint32_t last = 0;
  for (const REGPARA_ROW* row = table; row != nullptr && row->data_export != nullptr; ++row) {
    void* data = Get_LinkDll_Import_Address(module, row->data_export);
    auto size_fn = reinterpret_cast<RegParaSizeFn>(Get_LinkDll_Import_Address(module, row->size_export));
    if (data == nullptr || size_fn == nullptr) continue;
    const uint32_t block = size_fn();
    if (block == 0) continue;
    // Reg_Operate takes the size by pointer, so it gets a copy, and block keeps the export's own
    // size for the terminator write below.
    uint32_t size = block;
    const uint32_t rc = Reg_Operate(root, key_path, row->data_export, row->type, data, &size, mode);
    // Only the latest failing row's code is kept: a later failure replaces it, and a later success
    // leaves it as it is.
    if (rc != 0) last = rc;
    // A stored text that fills its block exactly would leave the block
    // without its terminator, and the recogniser reads it as a C string.
    if (std::toupper(mode) == 'R' && (row->type == REG_SZ || row->type == REG_EXPAND_SZ))
      static_cast<char*>(data)[block - 1] = '\0';
  }
  if (own != nullptr) Get_Dll_Function_Address(&own, nullptr, nullptr);
  // The thread's last error is set to the answer, so callers that read either one see the same
  // code.
  plat::SetLastError(last);
  return last;
}

int DLL_RegPara_Read(plat::Module module, const REGPARA_ROW* table) {
  if (module == nullptr) return 0;
  HKEY root{};
  char path[520];
  if (Vesk_MojiRecog_GetRegPath_Parameters(&root, path, sizeof path) == 0) return 0;
  return DLL_RegPara_Operate(root, path, 'R', module, nullptr, nullptr, table) == 0 ? 1 : 0;
}

uint32_t typecutr_regpara_write(HKEY root, const char* settings_path) {
  return DLL_RegPara_Operate(root, settings_path, 'W', nullptr, kTypeCutrLibrary, kTypeCutrEntry,
                             kTypeCutrRegPara);
}

}  // namespace glyphcore
