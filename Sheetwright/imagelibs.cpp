// The four outside libraries of the image control, loaded by name.
#include "Sheetwright/imagelibs.h"

#include "platform/module.h"

namespace sheetwright {

namespace {

// Looks up `name` in module `m` and casts the address to the function-pointer type `F`. A module
// that failed to load gives null here, so a missing library and a missing export look the same to
// every wrapper below.
template <typename F>
F entry(plat::Module m, const char* name) {
  return m ? reinterpret_cast<F>(plat::get_proc(m, name)) : nullptr;
}

// Holds one module handle per library and one function pointer per entry point, all resolved once
// in the constructor. Each override checks its pointer and, when it is null, returns the failure
// value the interface's callers expect instead of calling through.
class LoadedLibs final : public ImageLibs {
 public:
  // Each library is loaded and then its entries are looked up. When a load fails, every `entry`
  // call on that null handle yields null, so all of that library's calls fail while the other
  // libraries still work.
  LoadedLibs() {
    harbor_ = plat::load_library("HARBORLIB");
    read_ = entry<decltype(&ImReadFile)>(harbor_, "ImReadFile");
    free_ = entry<decltype(&ImDestroyImage)>(harbor_, "ImDestroyImage");
    create_ = entry<decltype(&ImCreateImage)>(harbor_, "ImCreateImage");
    write_ = entry<decltype(&ImWriteFile)>(harbor_, "ImWriteFile");
    tincture_ = plat::load_library("TINCTURE");
    start_ = entry<decltype(&TcStartup)>(tincture_, "TcStartup");
    end_ = entry<decltype(&TcShutdown)>(tincture_, "TcShutdown");
    palette_ = entry<decltype(&TcMakeGreyPalette)>(tincture_, "TcMakeGreyPalette");
    graveline_ = plat::load_library("GRAVELINE");
    reduce_ = entry<decltype(&GlReduceImage)>(graveline_, "GlReduceImage");
    cleanscan_ = plat::load_library("CLEANSCAN");
    init_ = entry<decltype(&call_init_SF)>(cleanscan_, "call_init_SF");
    deskew_ = entry<decltype(&call_DeSkew)>(cleanscan_, "call_DeSkew");
    despeck_ = entry<decltype(&call_DeSpeck)>(cleanscan_, "call_DeSpeck");
    term_ = entry<decltype(&call_term_SF)>(cleanscan_, "call_term_SF");
  }
  // The libraries stay loaded for the run: the display bitmap's destructor
  // lives in GRAVELINE.

  uint32_t Read(const char* path, IM_IMAGE* image, uint32_t type, uint32_t mode, uint32_t* status) override {
    // Without the entry point the read reports failure through `unavailable`: it returns 0 and
    // sets the status.
    if (!read_) return unavailable(status);
    return read_(path, image, type, mode, status);
  }
  uint32_t Free(IM_IMAGE* image, uint32_t* status) override {
    if (!free_) return unavailable(status);
    return free_(image, status);
  }
  uint32_t Create(uint32_t kind, const uint8_t* bits, uint32_t a3, IM_IMAGE* image, int32_t w, int32_t h,
                  const RGBQUAD* pal, uint32_t a8, uint32_t a9, uint32_t xdpi, uint32_t ydpi, uint32_t a12,
                  uint32_t* status) override {
    if (!create_) return unavailable(status);
    return create_(kind, bits, a3, image, w, h, pal, a8, a9, xdpi, ydpi, a12, status);
  }
  uint32_t Write(const char* path, const IM_IMAGE* image, uint32_t type, const IM_WRITE_OPTIONS* options,
                 const IM_RESOLUTION* resolution, const char* const* path_arg, uint32_t* status) override {
    if (!write_) return unavailable(status);
    // The interface takes fewer arguments than the library entry: the library's fifth, sixth and
    // ninth parameters are passed as 0. The const on `path_arg` is cast away because the entry's
    // parameter is `char**`.
    return write_(path, image, type, options, 0, 0, resolution, const_cast<char**>(path_arg), 0, status);
  }
  void PaletteStart() override {
    if (start_) start_();
  }
  void PaletteEnd() override {
    if (end_) end_();
  }
  // When TINCTURE is missing, the output handle is set to null so the caller sees no palette. A
  // null `palette` pointer is left alone.
  void MakePalette(HPALETTE* palette, uint32_t levels, void* work) override {
    if (palette_)
      palette_(palette, levels, work);
    else if (palette)
      *palette = nullptr;
  }
  GlBitmap* Reduce(void* window, const uint8_t* bits, int32_t w, int32_t h, int32_t planes, int32_t code) override {
    // The five trailing library arguments are always 0. A missing GRAVELINE gives a null bitmap.
    return reduce_ ? reduce_(window, bits, w, h, planes, code, 0, 0, 0, 0, 0) : nullptr;
  }
  // Each CLEANSCAN wrapper returns -1 when its entry point could not be resolved.
  int CsInit(void* window) override { return init_ ? init_(window) : -1; }
  int CsDeSkew(const uint8_t* bits, int32_t w, int32_t h, int32_t planes, int32_t xdpi, int32_t ydpi,
               CLEANSCAN_RESULT* r, int32_t black_frame) override {
    return deskew_ ? deskew_(bits, w, h, planes, xdpi, ydpi, r, black_frame) : -1;
  }
  int CsDeSpeck(const uint8_t* bits, int32_t w, int32_t h, int32_t planes, int32_t xdpi, int32_t ydpi,
                CLEANSCAN_RESULT* r, int32_t unused) override {
    return despeck_ ? despeck_(bits, w, h, planes, xdpi, ydpi, r, unused) : -1;
  }
  int CsTerm() override { return term_ ? term_() : -1; }

 private:
  // The status pointer may be null. The returned 0 is the same value the HARBORLIB wrappers give
  // for a failed call.
  static uint32_t unavailable(uint32_t* status) {
    if (status) *status = 14u << 16;  // cannot open
    return 0;
  }

  // Each module handle stays null when its library could not be loaded.
  plat::Module harbor_ = nullptr, tincture_ = nullptr, graveline_ = nullptr, cleanscan_ = nullptr;
  decltype(&ImReadFile) read_ = nullptr;
  decltype(&ImDestroyImage) free_ = nullptr;
  decltype(&ImCreateImage) create_ = nullptr;
  decltype(&ImWriteFile) write_ = nullptr;
  decltype(&TcStartup) start_ = nullptr;
  decltype(&TcShutdown) end_ = nullptr;
  decltype(&TcMakeGreyPalette) palette_ = nullptr;
  decltype(&GlReduceImage) reduce_ = nullptr;
  decltype(&call_init_SF) init_ = nullptr;
  decltype(&call_DeSkew) deskew_ = nullptr;
  decltype(&call_DeSpeck) despeck_ = nullptr;
  decltype(&call_term_SF) term_ = nullptr;
};

}  // namespace

ImageLibs& SystemImageLibs() {
  // The object is created on the first call, once even with several threads, as the language
  // guarantees for a local static. It is never deleted, so no destructor runs at exit and the
  // libraries are never unloaded.
  static LoadedLibs* libs = new LoadedLibs;  // lives for the run
  return *libs;
}

}  // namespace sheetwright
