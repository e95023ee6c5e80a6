// Resolution.
#include "twainio/SCANLINK/twint.h"

namespace scanlink {

// Shared by the GetNow exports: writes the value through out when out is not null, sets status 0
// and also returns the value.
int16_t get_now(int16_t value, int16_t* out) {
  if (out) *out = value;
  set_status(0);
  return value;
}

// The status for a capability the source lacks is TWRC_FAILURE with condition TWCC_BADCAP; the 0
// is for the caller to return.
int not_supported() {
  set_status(TWRC_FAILURE, TWCC_BADCAP);
  return 0;
}

}  // namespace scanlink

using namespace scanlink;

SCANLINK_API int TW_SetResolution(int32_t value) {
  const int16_t v = static_cast<int16_t>(value);
  if (!in_list(v, spec().Resolutions, spec().ResolutionCount)) return set_status(TWST_BADARG), 0;
  // One value sets both axes.
  property().XResolution = property().YResolution = v;
  set_status(0);
  return 1;
}
SCANLINK_API int16_t TW_GetNowResolution(int16_t* out) {
  // Reports only the X resolution, cut to 16 bits.
  return get_now(static_cast<int16_t>(property().XResolution), out);
}
SCANLINK_API int16_t TW_CapResolution(int16_t* list, int16_t* count, int16_t maximum) {
  return cap_list(spec().Resolutions, spec().ResolutionCount, list, count, maximum);
}
SCANLINK_API int16_t TW_CapResolutionCnt() {
  set_status(0);
  return spec().ResolutionCount;
}
SCANLINK_API int16_t TW_CapResolutionList(int16_t index) {
  return cap_entry(spec().Resolutions, spec().ResolutionCount, index);
}
