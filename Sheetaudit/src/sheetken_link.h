// The checker's way to the layout-identification library SHEETKEN: load,
// the seven entries it calls, unload. The shipped link loads "SHEETKEN.DLL"
// by name for one update; tests put a double behind the same interface.
#pragma once
#include <cstdint>
#include <memory>

#include "outside/SHEETKEN/sheetken.h"

namespace sheetaudit {

class SheetkenLink {
 public:
  virtual ~SheetkenLink() = default;
  // 0 when the library and all seven entries were found; else the Windows
  // error (126 the library, 127 an entry) and nothing stays loaded.
  virtual uint32_t Load() = 0;
  virtual void Unload() = 0;

  virtual uint32_t loadparam(KSH_PARAM* param) = 0;
  virtual uint32_t restrdict(const void* file_image, void** dict, const KSH_PARAM* param) = 0;
  virtual uint32_t list(const void* dict, KSH_LIST* list, const KSH_PARAM* param) = 0;
  virtual uint32_t remove(void** dict, const char* title, const KSH_PARAM* param) = 0;
  virtual uint32_t regist(void** dict, const TRW_IMAGE* image, const char* title, void* work,
                          const KSH_PARAM* param) = 0;
  virtual uint32_t compdict(const void* dict, void** file_image, const KSH_PARAM* param) = 0;
  virtual int32_t message(uint32_t code, char* buffer, int32_t size, void* work) = 0;
};

// The link that loads libsheetken.so through the platform's loader.
std::unique_ptr<SheetkenLink> MakeLibrarySheetken();

}  // namespace sheetaudit
