// Colour types: a pixel type with a bit depth.
#include "twainio/SCANLINK/twint.h"

namespace scanlink {

namespace {
// One row per colour type: the TWAIN pixel type and bit depth it stands for.
struct ColorRow {
  int pixel_type, bit_depth, color_type;
};
constexpr ColorRow kColors[] = {{TWPT_BW, 1, 1}, {TWPT_GRAY, 8, 4}, {TWPT_RGB, 8, 8}};
}  // namespace

// Both fields must match exactly; e.g. TWPT_GRAY at 8 bits gives 4, and TWPT_GRAY at 4 bits gives
// 0.
int color_type_of(int pixel_type, int bit_depth) {
  for (const ColorRow& r : kColors)
    if (r.pixel_type == pixel_type && r.bit_depth == bit_depth) return r.color_type;
  return 0;
}

// The first row with the colour type fills both outputs; for a type not in the table it returns
// false and leaves the outputs untouched.
bool pixel_type_of_color(int color_type, int& pixel_type, int& bit_depth) {
  for (const ColorRow& r : kColors)
    if (r.color_type == color_type) {
      pixel_type = r.pixel_type;
      bit_depth = r.bit_depth;
      return true;
    }
  return false;
}

int default_bit_depth(int pixel_type) {
  switch (pixel_type) {
    case TWPT_BW: return 1;
    case TWPT_GRAY: return 8;
    case TWPT_RGB: return 24;
    // Any pixel type not named gives 0.
    default: return 0;
  }
}

}  // namespace scanlink

using namespace scanlink;

SCANLINK_API int TW_SetColorType(int32_t value) {
  const int16_t v = static_cast<int16_t>(value);
  const TwainSpec& sp = spec();
  TwainProperty& p = property();
  // The colour type must be in the spec's list; nothing changes otherwise.
  if (!in_list(v, sp.ColorTypes, sp.ColorTypeCount)) return set_status(TWST_BADARG), 0;
  p.ColorType = v;
  int pt = 0, depth = 0;
  // The pixel type and depth follow only when the source lists that pixel type, and the depth also
  // needs BitDepthSupported. For example, SetColorType(4) sets TWPT_GRAY and 8 bits.
  if (pixel_type_of_color(v, pt, depth) && in_list(static_cast<int16_t>(pt), sp.PixelTypes, sp.PixelTypeCount)) {
    p.PixelType = static_cast<int16_t>(pt);
    if (sp.BitDepthSupported) p.BitDepth = static_cast<int16_t>(depth);
  }
  set_status(0);
  return 1;
}
SCANLINK_API int16_t TW_GetNowColorType(int16_t* out) { return get_now(property().ColorType, out); }
SCANLINK_API int16_t TW_CapColorType(int16_t* list, int16_t* count, int16_t maximum) {
  return cap_list(spec().ColorTypes, spec().ColorTypeCount, list, count, maximum);
}
SCANLINK_API int16_t TW_CapColorTypeCnt() {
  set_status(0);
  return spec().ColorTypeCount;
}
SCANLINK_API int16_t TW_CapColorTypeList(int16_t index) {
  return cap_entry(spec().ColorTypes, spec().ColorTypeCount, index);
}
