// CLASSREAD and LOOSEHAND bound by name: parameter-block writers, loading
// with the stored blocks, and the presence tests.
#include "Moji_Recog/src/ctl/recognisers.h"

#include "platform/errors.h"

namespace glyphcore {
namespace {

void* bind(plat::Module* slot, const char* library, const char* entry, const REGPARA_ROW* table) {
  if (slot == nullptr || *slot != nullptr) return nullptr;
  void* f = Get_Dll_Function_Address(slot, library, entry);
  if (f == nullptr) return nullptr;
  // A block that cannot be read keeps the library's own defaults; the
  // recogniser is used all the same.
  const uint32_t before = plat::GetLastError();
  DLL_RegPara_Read(*slot, table);
  plat::SetLastError(before);
  return f;
}

bool present(const char* library, const char* entry) {
  plat::Module slot = nullptr;
  const bool found = Get_Dll_Function_Address(&slot, library, entry) != nullptr;
  if (slot != nullptr) Get_Dll_Function_Address(&slot, nullptr, nullptr);
  return found;
}

}  // namespace

uint32_t classread_regpara_write(HKEY root, const char* settings_path) {
  return DLL_RegPara_Operate(root, settings_path, 'W', nullptr, kClassreadLibrary, kClassreadEntry,
                             kClassReadRegPara);
}

uint32_t loosehand_regpara_write(HKEY root, const char* settings_path) {
  return DLL_RegPara_Operate(root, settings_path, 'W', nullptr, kLoosehandLibrary, kLoosehandEntry,
                             kLooseHandRegPara);
}

void* classread_bind(plat::Module* slot) { return bind(slot, kClassreadLibrary, kClassreadEntry, kClassReadRegPara); }

void* loosehand_bind(plat::Module* slot) { return bind(slot, kLoosehandLibrary, kLoosehandEntry, kLooseHandRegPara); }

bool classread_present() { return present(kClassreadLibrary, kClassreadEntry); }

bool loosehand_present() { return classread_present() && present(kLoosehandLibrary, kLoosehandEntry); }

}  // namespace glyphcore
