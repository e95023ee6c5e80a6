// Feed mode, pages wanted, the feeder's state and the page counters.
#include "twainio/SCANLINK/twint.h"

using namespace scanlink;

SCANLINK_API int TW_SetScanMode(int32_t value) {
  const int16_t v = static_cast<int16_t>(value);
  // Only the low three bits are checked: 0x12 passes as feed mode 2 with its flag bits kept in
  // ScanMode, while 0x13 is rejected.
  if ((v & 7) > 2) return set_status(TWST_BADARG), 0;
  TwainProperty& p = property();
  // A source without a document feeder gets 1 for both fields, whatever the value.
  if (spec().FeederFlags & 1) {
    p.ScanMode = v;
    p.FeedMode = static_cast<int16_t>(v & 7);
  } else {
    p.ScanMode = p.FeedMode = 1;
  }
  set_status(0);
  return 1;
}
SCANLINK_API int16_t TW_GetNowScanMode(int16_t* out) { return get_now(property().ScanMode, out); }

SCANLINK_API int TW_SetScanPage(int32_t value) {
  // Any value is cut to 16 bits and stored, with no range check.
  property().ScanPages = static_cast<int16_t>(value);
  set_status(0);
  return 1;
}
SCANLINK_API int16_t TW_GetNowScanPage(int16_t* out) { return get_now(property().ScanPages, out); }

SCANLINK_API int16_t TW_GetNowFeederLoaded(int16_t* out) {
  if (out) *out = 0;
  set_status(0);
  if (!session().source_open) return set_status(TWST_NOTOPEN), 0;
  int16_t answer = 0;
  // The answer stays 0 without a feeder, when the feeder cannot be enabled or when the query
  // fails. Enabling the feeder is left in place.
  if ((spec().FeederFlags & 1) && set_one(CAP_FEEDERENABLED, TWTY_BOOL, 1) == TWRC_SUCCESS) {
    double loaded;
    if (get_number(MSG_GET, CAP_FEEDERLOADED, loaded) == TWRC_SUCCESS) answer = loaded != 0 ? 1 : 2;
  }
  // A failing request answers "unknown" without a failure.
  set_status(0);
  if (out) *out = answer;
  return answer;
}

SCANLINK_API int16_t TW_GetNowPageCount(int16_t* out) { return get_now(property().PageCount, out); }
SCANLINK_API int16_t TW_GetNowPageRest(int16_t* out) { return get_now(property().PagesRest, out); }
SCANLINK_API int16_t TW_GetNowSkippedPage(int16_t* out) { return get_now(property().SkippedPages, out); }
