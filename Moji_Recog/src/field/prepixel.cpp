// Outside cleaning of field images through PREPIXEL.
//
// PREPIXEL serves the page library as well, so it gets the page library's
// forms, which its own header declares: the matcher's image record over
// bits in byte order, the box of the whole image as {left, top, right,
// bottom} (inclusive), and the 16-byte smoothing block. The entries are
// bound by name through the types of that header, so that the call is the
// one the library defines. The field image is in word order: the two bytes
// of every word are exchanged for the calls and exchanged back afterwards.
#include "Moji_Recog/src/ctl/dllbind.h"
#include "Moji_Recog/src/field/fldpost.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "outside/PREPIXEL/prepixel.h"
#include "platform/bitimage.h"

namespace glyphcore {
namespace {

constexpr int kLogPrepixel = 0x8720;
constexpr const char* kLibrary = "PREPIXEL.DLL";
constexpr const char* kNoiseCut = "_IPP_img_noisecut@16";
constexpr const char* kSmooth = "_IPP_img_smooth@12";

using NoiseCutFn = IPP_img_noisecut_fn;
using SmoothFn = IPP_img_smooth_fn;

bool field_asks(const FLDFMT& f) {
  return f.smoothing != 0 || (f.noise_width != 0 && f.noise_height != 0);
}

// Loads the library into `slot` with the entries it has; false when it
// does not load or has neither.
bool bind(plat::Module* slot, NoiseCutFn* cut, SmoothFn* smooth) {
  *cut = reinterpret_cast<NoiseCutFn>(Get_Dll_Function_Address(slot, kLibrary, kNoiseCut));
  if (*cut != nullptr)
    *smooth = reinterpret_cast<SmoothFn>(Get_LinkDll_Import_Address(*slot, kSmooth));
  else
    *smooth = reinterpret_cast<SmoothFn>(Get_Dll_Function_Address(slot, kLibrary, kSmooth));
  return *slot != nullptr;
}

}  // namespace

int fld_prepixel_asks(const FLDFMT& field) {
  if (!field_asks(field)) return 0;
  plat::Module slot = nullptr;
  NoiseCutFn cut = nullptr;
  SmoothFn smooth = nullptr;
  const bool loaded = bind(&slot, &cut, &smooth);
  if (slot != nullptr) Get_Dll_Function_Address(&slot, nullptr, nullptr);
  return loaded ? 1 : 0;
}

uint32_t fld_prepixel(const FLDFMT& field, uint16_t* bits, uint32_t row_bytes, uint32_t width,
                      uint32_t height, uint16_t x_resolution, uint16_t y_resolution,
                      uint32_t x_size, uint32_t y_size) {
  ocr_log(7, kLogPrepixel, 0, 0);
  plat::Module slot = nullptr;
  NoiseCutFn cut = nullptr;
  SmoothFn smooth = nullptr;
  if (bits == nullptr || width == 0 || height == 0 || !bind(&slot, &cut, &smooth)) {
    ocr_log(0, kLogPrepixel, 0x80, 0);
    return 0;
  }
  uint8_t* bytes = reinterpret_cast<uint8_t*>(bits);
  const size_t size = static_cast<size_t>(row_bytes) * height;
  plat::bits::word_to_byte_order(bytes, size);
  TRW_IMAGE image{bytes, static_cast<int32_t>(width), static_cast<int32_t>(height),
                  static_cast<int32_t>(row_bytes), x_resolution, y_resolution};
  IPP_BOX box{0, 0, static_cast<int32_t>(width) - 1, static_cast<int32_t>(height) - 1};
  auto noise_cut = [&] {
    if (cut != nullptr && x_size != 0 && y_size != 0)
      cut(&image, &box, static_cast<int32_t>(x_size), static_cast<int32_t>(y_size));
  };
  auto smoothing = [&] {
    if (smooth == nullptr || field.smoothing == 0) return;
    IPP_SMOOTH block{field.smoothing_param, static_cast<uint32_t>(field.smoothing - 1u), x_size, y_size};
    smooth(&image, &box, &block);
    // In mode 0 the library chooses the sizes, and the noise cut follows them.
    if (block.mode == 0) {
      x_size = block.x_size;
      y_size = block.y_size;
    }
  };
  if ((field.noise_order & 1) != 0) {
    noise_cut();
    smoothing();
  } else {
    smoothing();
    noise_cut();
  }
  plat::bits::byte_to_word_order(bytes, size);
  Get_Dll_Function_Address(&slot, nullptr, nullptr);
  ocr_log(0, kLogPrepixel, 0x80, 0);
  return 0;
}

}  // namespace glyphcore
