// Duplex, the source's indicators, black-frame output and the endorser flag.
#include "twainio/SCANLINK/twint.h"

namespace scanlink {
namespace {

// Stores the value, cut to 16 bits, only when the spec reports the feature. Otherwise it changes
// nothing and answers through not_supported. On success it clears the status and answers 1.
int set_flag(int32_t value, int16_t support, int16_t& field) {
  if (!support) return not_supported();
  field = static_cast<int16_t>(value);
  set_status(0);
  return 1;
}

// 0 without the feature, else 1 on and 2 off.
int16_t on_off(int16_t support, int16_t on, int16_t* out) {
  return get_now(static_cast<int16_t>(!support ? 0 : on ? 1 : 2), out);
}

}  // namespace
}  // namespace scanlink

using namespace scanlink;

SCANLINK_API int TW_SetDuplex(int32_t v) { return set_flag(v, spec().DuplexSupported, property().Duplex); }
SCANLINK_API int TW_SetIndicators(int32_t v) { return set_flag(v, spec().IndicatorsSupported, property().Indicators); }
SCANLINK_API int TW_SetBlackFrame(int32_t v) { return set_flag(v, spec().BlackFrameSupported, property().BlackFrame); }
SCANLINK_API int16_t TW_CapDuplex(int16_t* out) { return on_off(spec().DuplexSupported, property().Duplex, out); }
SCANLINK_API int16_t TW_CapBlackFrame(int16_t* out) {
  return on_off(spec().BlackFrameSupported, property().BlackFrame, out);
}
// Unlike on_off, a scanner without indicators answers 1. The answer is 0 only when the feature
// exists and indicators have been set to 0.
SCANLINK_API int16_t TW_CapIndicators(int16_t* out) {
  return get_now(static_cast<int16_t>(spec().IndicatorsSupported && !property().Indicators ? 0 : 1), out);
}
// Answers whether the scanner has an endorser, not the NumberingMode setting held in the property
// record.
SCANLINK_API int16_t TW_CapNumberingMode(int16_t* out) {
  return get_now(static_cast<int16_t>(spec().EndorserSupported ? 1 : 0), out);
}
