// Rotation, compression, blank-page skipping, deskew, speck removal and
// vertical-streak removal: settings the library applies to the pages itself.
#include "twainio/SCANLINK/twint.h"

using namespace scanlink;

namespace {
// Stores a value the caller has already checked, sets status 0 and answers 1, which is the success
// form of each setter here.
int stored(int16_t& field, int16_t v) {
  field = v;
  set_status(0);
  return 1;
}
}  // namespace

SCANLINK_API int TW_SetRotation(int32_t value) {
  const int16_t v = static_cast<int16_t>(value);
  // Only the low four bits are checked: 4 is rejected, but 0x13 passes because 0x13 & 0xF is 3, so
  // the higher bits are stored with it.
  if ((v & 0xF) > 3) return set_status(TWST_BADARG), 0;
  return stored(property().Rotation, v);
}
SCANLINK_API int TW_SetCompression(int32_t value) {
  const int16_t v = static_cast<int16_t>(value);
  if (v < 0 || v > 3) return set_status(TWST_BADARG), 0;
  return stored(property().Compression, v);
}
SCANLINK_API int TW_SetBlankSkip(int32_t value) {
  int16_t v = static_cast<int16_t>(value);
  // Values above 1000 per mille are capped at 1000; negative values are stored unchanged.
  if (v > 1000) v = 1000;
  return stored(property().BlankSkip, v);
}
// Deskew and streak removal store any value unchecked.
SCANLINK_API int TW_SetDeskew(int32_t value) { return stored(property().Deskew, static_cast<int16_t>(value)); }
SCANLINK_API int TW_SetTatesuji(int32_t value) { return stored(property().Tatesuji, static_cast<int16_t>(value)); }
SCANLINK_API int TW_SetDespeckle(int32_t value) {
  const int16_t v = static_cast<int16_t>(value);
  // Always rejected when the source offers no speck removal; otherwise 0 up to DespeckleMax
  // inclusive.
  if (!spec().DespeckleSupported || v < 0 || v > spec().DespeckleMax) return set_status(TWST_BADARG), 0;
  return stored(property().Despeckle, v);
}
SCANLINK_API int16_t TW_GetNowRotation(int16_t* out) { return get_now(property().Rotation, out); }
SCANLINK_API int16_t TW_GetNowCompression(int16_t* out) { return get_now(property().Compression, out); }
SCANLINK_API int16_t TW_GetNowBlankSkip(int16_t* out) { return get_now(property().BlankSkip, out); }
SCANLINK_API int16_t TW_GetNowDeskew(int16_t* out) { return get_now(property().Deskew, out); }
SCANLINK_API int16_t TW_GetNowDespeckle(int16_t* out) { return get_now(property().Despeckle, out); }
SCANLINK_API int16_t TW_GetNowTatesuji(int16_t* out) { return get_now(property().Tatesuji, out); }
