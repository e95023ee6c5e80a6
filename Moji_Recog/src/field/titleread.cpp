// TITLEREAD bound by name for one pass.
#include "Moji_Recog/src/field/titleread.h"

#include "Moji_Recog/src/ctl/dllbind.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "outside/TITLEREAD/titleread.h"

namespace glyphcore {

TitleReadLife::~TitleReadLife() {
  if (module_ != nullptr) Get_Dll_Function_Address(&module_, nullptr, nullptr);
}

void TitleReadLife::load() {
  if (module_ != nullptr) return;
  initialised_ = false;
  Get_Dll_Function_Address(&module_, kTitleReadLibrary, kTitleReadInitialize);
}

bool TitleReadLife::initialise(const DIC_LIST* dic) {
  // An unloaded or already initialised library returns the current flag at once, so a second call
  // never runs the initialise entry twice.
  if (module_ == nullptr || initialised_) return initialised_;
  const auto init = reinterpret_cast<KATAGAKI_INITIALIZE>(Get_LinkDll_Import_Address(module_, kTitleReadInitialize));
  const char* words = dic != nullptr ? dic->f5_path : nullptr;
  if (init == nullptr || init(words) != 0) {
    // After a failed initialise the handle is null, so handle() gives the recognisers nothing and
    // end() returns at once.
    Get_Dll_Function_Address(&module_, nullptr, nullptr);
    return false;
  }
  initialised_ = true;
  return true;
}

plat::Module TitleReadLife::begin(const DIC_LIST* dic) {
  // begun_ is set before loading, so a failed load or initialise is not retried by later fields of
  // the same pass.
  if (!begun_) {
    begun_ = true;
    load();
    initialise(dic);
  }
  return module_;
}

void TitleReadLife::end(int log_id, bool end_required) {
  if (module_ == nullptr) return;
  // A library that loaded but never initialised is only freed; its end entry is not called.
  if (initialised_) {
    const auto end_fn = reinterpret_cast<KATAGAKI_END>(Get_LinkDll_Import_Address(module_, kTitleReadEnd));
    if (end_fn != nullptr) {
      const int32_t answer = end_fn();
      if (answer != 0) ocr_erset(log_id, kTitleReadEndFailed, answer, 0, nullptr);
    } else if (end_required) {
      ocr_erset(log_id, kTitleReadEndFailed, -1, 0, nullptr);
    }
  }
  initialised_ = false;
  Get_Dll_Function_Address(&module_, nullptr, nullptr);
}

}  // namespace glyphcore
