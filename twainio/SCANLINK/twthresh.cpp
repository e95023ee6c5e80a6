// Threshold, brightness, contrast and the floating threshold.
#include "twainio/SCANLINK/twint.h"

namespace scanlink {
namespace {

// A ranged setting of a feature: the feature first, then the range.
int set_ranged(int32_t value, int16_t support, int low, int high, int16_t& field) {
  // Support is checked before the range, so an out-of-range value for an unsupported feature
  // reports that the feature isn't supported. The value is cut to 16 bits before the range test,
  // so 65541 becomes 5 and is accepted as 5.
  if (!support) return not_supported();
  const int16_t v = static_cast<int16_t>(value);
  if (v < low || v > high) return set_status(TWST_BADARG), 0;
  field = v;
  set_status(0);
  return 1;
}

}  // namespace
}  // namespace scanlink

using namespace scanlink;

SCANLINK_API int TW_SetThreshold(int32_t v) {
  // 0 to 255 is the range apply_property scales from into the source's own threshold range.
  return set_ranged(v, spec().ThresholdSupported, 0, 255, property().Threshold);
}
SCANLINK_API int TW_SetBrightness(int32_t v) {
  // Brightness and contrast use -1000 to 1000, which apply_property maps onto the ranges probed
  // from the source.
  return set_ranged(v, spec().BrightnessSupported, -1000, 1000, property().Brightness);
}
SCANLINK_API int TW_SetContrast(int32_t v) {
  return set_ranged(v, spec().ContrastSupported, -1000, 1000, property().Contrast);
}
SCANLINK_API int TW_SetFloatingThreshold(int32_t v) {
  // Only 0, 1 or 2 are accepted.
  return set_ranged(v, spec().FloatingThresholdSupported, 0, 2, property().FloatingThreshold);
}
SCANLINK_API int16_t TW_GetNowThreshold(int16_t* out) { return get_now(property().Threshold, out); }
SCANLINK_API int16_t TW_GetNowBrightness(int16_t* out) { return get_now(property().Brightness, out); }
SCANLINK_API int16_t TW_GetNowContrast(int16_t* out) { return get_now(property().Contrast, out); }
SCANLINK_API int16_t TW_GetNowFloatingThreshold(int16_t* out) { return get_now(property().FloatingThreshold, out); }
