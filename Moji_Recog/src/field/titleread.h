// TITLEREAD's life inside one handwritten-kanji pass (internal): loaded by
// name when the pass starts, initialised once with the context's word list,
// handed to the recognisers as a module handle, ended and freed when the
// pass ends. Its inner working is TITLEREAD's own; the recognisers find its
// analysis entries in the handle themselves.
#pragma once
#include <cstdint>

#include "Moji_Recog/src/diclist.h"
#include "platform/module.h"

namespace glyphcore {

// The library and the entries this library calls itself.
inline constexpr const char* kTitleReadLibrary = "TITLEREAD.DLL";
inline constexpr const char* kTitleReadInitialize = "Vesk_KATAGAKI_Initialize";
inline constexpr const char* kTitleReadEnd = "Vesk_KATAGAKI_End";
// The error recorded when TITLEREAD does not end cleanly.
inline constexpr uint32_t kTitleReadEndFailed = 0xB0070A40;

class TitleReadLife {
 public:
  TitleReadLife() = default;
  // Frees a library still loaded (without ending it).
  ~TitleReadLife();
  TitleReadLife(const TitleReadLife&) = delete;
  TitleReadLife& operator=(const TitleReadLife&) = delete;

  // Loads TITLEREAD.DLL when it has its initialise entry; nothing when it
  // is missing or already loaded.
  void load();
  // Initialises it once per pass with the path of the context's
  // LEXDICF5.dic (null when the context has none); a non-zero answer frees
  // the library for the rest of the pass. Nothing when it is not loaded or
  // was initialised already. True when it is initialised.
  bool initialise(const DIC_LIST* dic);
  // A pass's start at its first field that needs TITLEREAD: load and
  // initialise it once (later calls change nothing, also after a failed
  // start). The handle for the recognisers' blocks.
  plat::Module begin(const DIC_LIST* dic);
  // The handle for the recognisers' blocks: null when TITLEREAD is absent.
  plat::Module handle() const { return module_; }
  bool initialised() const { return initialised_; }
  // Ends the pass: when initialised, calls Vesk_KATAGAKI_End and records a
  // non-zero answer as kTitleReadEndFailed under `log_id` (a missing end
  // entry too when `end_required`); then frees the library.
  void end(int log_id, bool end_required);

 private:
  plat::Module module_ = nullptr;
  bool initialised_ = false;
  bool begun_ = false;
};

}  // namespace glyphcore
