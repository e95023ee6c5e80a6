// Light sources: the library's codes over the TWAIN values.
#include "twainio/SCANLINK/twint.h"

namespace scanlink {

// Maps a TWAIN light source to the library's code: red, green and blue are the single bits 1, 2
// and 4, white is their sum 7, and infrared is 8; any other value gives 0.
int light_code(int twls) {
  switch (twls) {
    case TWLS_RED: return 1;
    case TWLS_GREEN: return 2;
    case TWLS_BLUE: return 4;
    case TWLS_WHITE: return 7;
    case TWLS_IR: return 8;
    default: return 0;
  }
}

// The reverse of light_code for the single-bit codes; 7, 0 and any other code all give TWLS_WHITE.
int twls_from_code(int code) {
  switch (code) {
    case 1: return TWLS_RED;
    case 2: return TWLS_GREEN;
    case 4: return TWLS_BLUE;
    case 8: return TWLS_IR;
    default: return TWLS_WHITE;
  }
}

}  // namespace scanlink

using namespace scanlink;

SCANLINK_API int TW_SetLightSource(int32_t value) {
  const int16_t v = static_cast<int16_t>(value);
  const TwainSpec& sp = spec();
  // The value, cut to 16 bits, must be in the spec's list and the capability must be supported;
  // otherwise the property is left as it was and TWST_BADARG is set.
  if (!sp.LightSourceSupported || !in_list(v, sp.LightSources, sp.LightSourceCount))
    return set_status(TWST_BADARG), 0;
  property().LightSource = v;
  set_status(0);
  return 1;
}
SCANLINK_API int16_t TW_GetNowLightSource(int16_t* out) { return get_now(property().LightSource, out); }
SCANLINK_API int16_t TW_CapLightSource(int16_t* list, int16_t* count, int16_t maximum) {
  const TwainSpec& sp = spec();
  // An unsupported capability is passed with a count of 0.
  return cap_list(sp.LightSources, sp.LightSourceSupported ? sp.LightSourceCount : 0, list, count, maximum);
}
SCANLINK_API int16_t TW_CapLightSourceCnt() {
  set_status(0);
  return spec().LightSourceCount;
}
SCANLINK_API int16_t TW_CapLightSourceList(int16_t index) {
  const TwainSpec& sp = spec();
  return cap_entry(sp.LightSources, sp.LightSourceSupported ? sp.LightSourceCount : 0, index);
}
