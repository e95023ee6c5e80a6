// Opening and closing the current source.
#include "platform/msgbox.h"
#include "twainio/SCANLINK/twint.h"

namespace scanlink {

bool open_source() {
  Session& s = session();
  // Opening again is a success with no further steps.
  if (s.source_open) return true;
  if (!s.started) return set_status(TWST_NOTOPEN), false;
  if (send_to_manager(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &s.ds) != TWRC_SUCCESS) {
    set_status(TWST_NOTOPEN, 0);
    return false;
  }
  // Marked open before the units are set, so a failure there still leaves the source recorded as
  // open.
  s.source_open = true;
  if (set_one(ICAP_UNITS, TWTY_UINT16, TWUN_INCHES) != TWRC_SUCCESS) {
    set_status(TWST_NOTOPEN, 0);
    return false;
  }
  // Only the first open after caps_stale is set fills spec and property; caps_stale stays set when
  // either fill fails, so the next open tries again. Later opens run the model's open hook
  // instead.
  if (s.caps_stale) {
    if (fill_spec() != 0) return false;
    if (fill_property() != 0) return false;
    s.caps_stale = false;
  } else {
    model_on_open();
  }
  return true;
}

uint16_t close_source() {
  Session& s = session();
  if (s.debug_level > 0) plat::MessageBox(nullptr, "Close DS", "debug", plat::MB_OK);
  if (!s.started) return set_status(TWST_NOTOPEN);
  if (!s.source_open) return set_status(0);
  // An enabled source is not closed; the status is TWST_SYSTEM.
  if (s.source_enabled) return set_status(TWST_SYSTEM, 0);
  // The model's close hook runs while the source is still open.
  model_on_close();
  const uint16_t rc = send_to_manager(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &s.ds);
  // A failed close returns the current status word and keeps source_open set.
  if (rc != TWRC_SUCCESS) return status();
  s.source_open = false;
  s.ds.Id = 0;
  return set_status(0);
}

}  // namespace scanlink

using namespace scanlink;

SCANLINK_API int TW_OpenScanner() {
  if (!open_source()) return 0;
  set_status(0);
  return 1;
}

SCANLINK_API uint16_t TW_CloseScanner() {
  // close_source's result is not passed on: status 0 and a return of 0 in every case.
  close_source();
  set_status(0);
  return 0;
}
