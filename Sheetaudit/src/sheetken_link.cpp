// SHEETKEN loaded by name: every entry is looked up before any is called,
// so a library that lacks one fails like a library that is missing.
#include "Sheetaudit/src/sheetken_link.h"

#include "platform/module.h"

namespace sheetaudit {
namespace {

// Holds the library handle and one function pointer per entry. The forwarding methods call through
// their pointers without checking them, so each call needs a prior Load that returned 0.
class LibrarySheetken final : public SheetkenLink {
 public:
  ~LibrarySheetken() override { Unload(); }

  uint32_t Load() override {
    // Unloading first lets Load run again on the same object without keeping the earlier handle.
    Unload();
    module_ = plat::load_library("SHEETKEN.DLL");
    if (module_ == nullptr) return 126;
    // The && chain stops at the first entry not found and leaves the later pointers as they were.
    // Unload then drops the library, so no partly bound library stays loaded.
    const bool all = find(loadparam_, "KSH_loadparam") && find(restrdict_, "KSH_restrdict") &&
                     find(list_, "KSH_list") && find(delete_, "KSH_delete") && find(regist_, "KSH_regist") &&
                     find(compdict_, "KSH_compdict") && find(message_, "Get_KSH_Message");
    if (!all) {
      Unload();
      // 127 marks a missing entry and 126 a missing library, as the interface documents.
      return 127;
    }
    return 0;
  }

  void Unload() override {
    if (module_ != nullptr) plat::free_library(module_);
    module_ = nullptr;
  }

  uint32_t loadparam(KSH_PARAM* p) override { return loadparam_(p); }
  uint32_t restrdict(const void* f, void** d, const KSH_PARAM* p) override { return restrdict_(f, d, p); }
  uint32_t list(const void* d, KSH_LIST* l, const KSH_PARAM* p) override { return list_(d, l, p); }
  // The interface calls this remove, but the library entry behind it is KSH_delete.
  uint32_t remove(void** d, const char* t, const KSH_PARAM* p) override { return delete_(d, t, p); }
  uint32_t regist(void** d, const TRW_IMAGE* i, const char* t, void* w, const KSH_PARAM* p) override {
    return regist_(d, i, t, w, p);
  }
  uint32_t compdict(const void* d, void** f, const KSH_PARAM* p) override { return compdict_(d, f, p); }
  int32_t message(uint32_t c, char* b, int32_t s, void* w) override { return message_(c, b, s, w); }

 private:
  // Casts the looked-up address to the exact pointer type of the declared library function, so
  // each call through it uses that function's signature.
  template <typename Fn>
  bool find(Fn& fn, const char* name) {
    fn = reinterpret_cast<Fn>(plat::get_proc(module_, name));
    return fn != nullptr;
  }

  plat::Module module_ = nullptr;
  decltype(&KSH_loadparam) loadparam_ = nullptr;
  decltype(&KSH_restrdict) restrdict_ = nullptr;
  decltype(&KSH_list) list_ = nullptr;
  decltype(&KSH_delete) delete_ = nullptr;
  decltype(&KSH_regist) regist_ = nullptr;
  decltype(&KSH_compdict) compdict_ = nullptr;
  decltype(&Get_KSH_Message) message_ = nullptr;
};

}  // namespace

// The returned link is not loaded yet; callers must run Load before they call any entry.
std::unique_ptr<SheetkenLink> MakeLibrarySheetken() { return std::make_unique<LibrarySheetken>(); }

}  // namespace sheetaudit
