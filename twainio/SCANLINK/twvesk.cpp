// Type 1 (Vesk scanners): the information block, vendor capabilities for
// the scan area, light colour, duplex, black frame and the feed, unload and
// trace extensions, the endorser, the unload step, and the type-1 exports.
//
// The 74-byte information block (DG_CONTROL / 0x8065 / MSG_GET), little-
// endian, read by offset:
//   +28 u16  non-zero: an endorser is fitted
//   +38 u32  non-zero: a duplex unit is fitted
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/bytes.h"
#include "twainio/SCANLINK/twmodel.h"

namespace scanlink {

namespace {

// Vendor triplet that reads the information block described above.
constexpr uint16_t kInfoTriplet = 0x8065;
constexpr size_t kInfoBytes = 74;
constexpr size_t kInfoEndorser = 28;
constexpr size_t kInfoDuplex = 38;
constexpr uint16_t kCapWidth = 0x8002, kCapHeight = 0x8003, kCapLight = 0x80CA, kCapDuplex = 0x8001,
                   kCapBlackFrame = 0x80CE, kCapUnload = 0x80C8, kCapTrace = 0x806B, kCapFeed = 0x80CF;
constexpr uint16_t kUnloadTriplet = 0x80C8;
// Room for the forced endorser text; one byte always stays zero as its terminator.
constexpr size_t kForcedBytes = 40;

// Type-1 settings with no field in the shared property record. property_init puts them back to
// these defaults.
struct Extensions {
  int16_t auto1_filter = 1, auto1_smoothing = 0, auto1_gamma = 0, auto1_threshold = 3;
  int16_t preread = 1, feedmode = 0, unload = 0, trace = 0;
  char forced[kForcedBytes] = {};
};
Extensions& ext() {
  static Extensions e;
  return e;
}

}  // namespace

VeskInfo read_vesk_info(const uint8_t* block) {
  // A non-zero value at either offset counts as fitted; the block must be at least 42 bytes long.
  return VeskInfo{plat::get_le16(block + kInfoEndorser) != 0, plat::get_le32(block + kInfoDuplex) != 0};
}

namespace {

void spec_init(int) {
  TwainSpec& sp = spec();
  uint8_t block[kInfoBytes] = {};
  // A failed read leaves a zeroed block, so neither the endorser nor the duplex unit is reported.
  if (vendor_triplet(kInfoTriplet, MSG_GET, block) != TWRC_SUCCESS) std::memset(block, 0, sizeof block);
  const VeskInfo info = read_vesk_info(block);
  // The value 129 has the 0x80 bit set. sends() in the generic apply step skips values with that
  // bit, and it tests the others against exactly 1, so this module sends these features itself in
  // apply_extra.
  sp.BlackFrameSupported = sp.DespeckleSupported = sp.FloatingThresholdSupported = 129;
  sp.DespeckleMax = 5;
  sp.EndorserSupported = info.endorser ? 129 : 0;
  const int standard = standard_duplex();
  // A non-negative answer from standard_duplex wins; otherwise the information block's duplex flag
  // decides.
  sp.DuplexSupported = static_cast<int16_t>(standard >= 0 ? standard : (info.duplex ? 129 : 0));
  // Setting 0x80 makes LayoutSupported differ from 1, so fill_property skips reading the frame
  // from the source.
  sp.LayoutSupported = static_cast<int16_t>(sp.LayoutSupported | 0x80);
  sp.LightSourceSupported = 129;
  sp.LightSourceCount = 7;
  // Light codes 1 to 7, the codes light_colour maps through its table.
  for (int i = 0; i < 7; ++i) sp.LightSources[i] = static_cast<int16_t>(i + 1);
  // Only bit 0 is set. apply_property turns scan mode 2 into feed 0 without asking the source, so
  // it enables the feeder and auto-feed.
  sp.FeederFlags = 1;
}

// Runs after the generic fill_property, so these values replace what was read from the source.
void property_init(int) {
  TwainProperty& p = property();
  p.FloatingThreshold = 0;
  p.Despeckle = 0;
  p.LightSource = 2;
  p.Duplex = 0;
  p.BlackFrame = 0;
  p.NumberingPosition = 100.0;
  ext() = Extensions{};
}

// The paper code is tried first. If the source doesn't list it or rejects it, the frame's width
// and height are sent as vendor capabilities, each clipped to the physical size; no origin is
// sent.
uint16_t layout(int) {
  const TwainSpec& sp = spec();
  const TwainProperty& p = property();
  if (sp.SizesSupported != 0 && in_list(p.SourceSizeCode, sp.Sizes, sp.SizeCount) &&
      set_one(ICAP_SUPPORTEDSIZES, TWTY_UINT16, static_cast<uint32_t>(p.SourceSizeCode)) == TWRC_SUCCESS)
    return TWRC_SUCCESS;
  set_fix32(kCapWidth, std::min(p.Right - p.Left, sp.PhysicalWidth));
  set_fix32(kCapHeight, std::min(p.Bottom - p.Top, sp.PhysicalHeight));
  return TWRC_SUCCESS;
}

uint16_t light_colour(int code, int color_type) {
  static constexpr uint16_t kByCode[] = {0, 0x8004, 0x8002, 0x8006, 0x8001, 0x8005, 0x8003, 0x8007};
  // Codes 1 to 7 go through the table. Any other code picks one of two values by colour type, so
  // light source 0 still sends a value.
  if (code >= 1 && code <= 7) return kByCode[code];
  return color_type == 1 ? 0x8002 : 0x8007;
}

// The endorser is sent first, then each vendor capability in turn. Results are ignored and 0 is
// always returned, so apply_property never fails at this step.
uint16_t apply_extra(int) {
  const TwainSpec& sp = spec();
  const TwainProperty& p = property();
  if (sp.EndorserSupported) send_endorser(p.NumberingData, p.NumberingMode == 2, vesk_endorser_record());
  set_one(kCapLight, TWTY_UINT16, light_colour(p.LightSource, p.ColorType));
  // Duplex is sent here only when the generic step won't send it, that is when support is 0 or
  // carries the 0x80 bit.
  if (sp.DuplexSupported == 0 || (sp.DuplexSupported & 0x80)) set_one(kCapDuplex, TWTY_BOOL, p.Duplex ? 1 : 0);
  set_one(kCapBlackFrame, TWTY_UINT16, p.BlackFrame ? 128 : 0);
  set_one(kCapUnload, TWTY_BOOL, static_cast<uint32_t>(ext().unload));
  set_one(kCapTrace, TWTY_UINT16, static_cast<uint32_t>(ext().trace));
  // Feed mode 1 sends 64, 2 sends 128, and any other value sends 0.
  set_one(kCapFeed, TWTY_UINT16, ext().feedmode == 1 ? 64 : ext().feedmode == 2 ? 128 : 0);
  return 0;
}

// The unload triplet is sent with four zero bytes; its result is ignored.
void send_unload() {
  uint8_t zero[4] = {};
  vendor_triplet(kUnloadTriplet, MSG_SET, zero);
}

// After each sheet while the unload extension is on: the forced text is
// printed once, as the sheet leaves.
void unload_sheet() {
  Extensions& e = ext();
  // The endorser is armed with the forced text, the sheet is unloaded, then the endorser is
  // cleared and the text erased, so the text prints on that one sheet only.
  if (!e.unload) return;
  const bool text = e.forced[0] != 0;
  if (text) send_endorser(e.forced, true, vesk_endorser_record());
  send_unload();
  if (text) {
    send_endorser(nullptr, false, vesk_endorser_record());
    std::memset(e.forced, 0, sizeof e.forced);
  }
}

// The type-1 exports need a type-1 scanner, then a value in range.
int set_ext(int32_t value, int32_t low, int32_t high, int16_t& field, bool as_flag) {
  // The scanner type is checked before the range. With as_flag set, any non-zero value is stored
  // as 1. Otherwise the value is cut to 16 bits, which the INT16 bounds of the callers keep from
  // changing it.
  if (spec().ScannerType != 1) return not_supported();
  if (value < low || value > high) return set_status(TWST_BADARG), 0;
  field = static_cast<int16_t>(as_flag ? (value != 0 ? 1 : 0) : value);
  set_status(0);
  return 1;
}

}  // namespace

const ModelModule& vesk_module() {
  // Slot order is spec init, property init, layout, apply extra, two empty slots, then the
  // per-sheet step.
  static const ModelModule m{spec_init, property_init, layout, apply_extra, nullptr, nullptr, unload_sheet};
  return m;
}

}  // namespace scanlink

using namespace scanlink;

// Flags take any value: 0 is off, anything else on.
SCANLINK_API int TW_SetAuto1Filter(int32_t v) { return set_ext(v, INT32_MIN, INT32_MAX, ext().auto1_filter, true); }
SCANLINK_API int TW_SetAuto1Smoothing(int32_t v) {
  return set_ext(v, INT32_MIN, INT32_MAX, ext().auto1_smoothing, true);
}
// Gamma takes 0 to 3 and the threshold 0 to 7, checked before storing.
SCANLINK_API int TW_SetAuto1Gamma(int32_t v) { return set_ext(v, 0, 3, ext().auto1_gamma, false); }
SCANLINK_API int TW_SetAuto1Threshold(int32_t v) { return set_ext(v, 0, 7, ext().auto1_threshold, false); }
SCANLINK_API int TW_SetExtFeedmode(int32_t v) { return set_ext(v, 0, 2, ext().feedmode, false); }
SCANLINK_API int TW_SetExtTrace(int32_t v) { return set_ext(v, 0, 2, ext().trace, false); }
SCANLINK_API int TW_SetExtPreread(int32_t v) { return set_ext(v, INT16_MIN, INT16_MAX, ext().preread, false); }
// Unload is stored as given, not folded to 0 or 1. apply_extra sends it as a bool, and
// unload_sheet treats any non-zero value as on.
SCANLINK_API int TW_SetExtUnload(int32_t v) { return set_ext(v, INT16_MIN, INT16_MAX, ext().unload, false); }
SCANLINK_API int16_t TW_GetNowAuto1Filter(int16_t* out) { return get_now(ext().auto1_filter, out); }
SCANLINK_API int16_t TW_GetNowAuto1Smoothing(int16_t* out) { return get_now(ext().auto1_smoothing, out); }
SCANLINK_API int16_t TW_GetNowAuto1Gamma(int16_t* out) { return get_now(ext().auto1_gamma, out); }
SCANLINK_API int16_t TW_GetNowAuto1Threshold(int16_t* out) { return get_now(ext().auto1_threshold, out); }
SCANLINK_API int16_t TW_GetNowExtFeedmode(int16_t* out) { return get_now(ext().feedmode, out); }
SCANLINK_API int16_t TW_GetNowExtPreread(int16_t* out) { return get_now(ext().preread, out); }
SCANLINK_API int16_t TW_GetNowExtUnload(int16_t* out) { return get_now(ext().unload, out); }
SCANLINK_API int16_t TW_GetNowExtTrace(int16_t* out) { return get_now(ext().trace, out); }

SCANLINK_API uint16_t TW_ExtUnload() {
  // Sends the unload triplet whatever the scanner type, and ignores its result.
  send_unload();
  return set_status(0);
}

SCANLINK_API uint8_t* TW_GetVeskEndorsorDefault() {
  set_status(0);
  return vesk_endorser_record();
}

// The forced text is always cleared first. New text is kept only while the unload extension is on,
// so with unload off the call succeeds but leaves the text empty. Longer text is cut to 39 bytes.
SCANLINK_API int TW_ForceNumbering(const char* text) {
  if (spec().ScannerType != 1) return not_supported();
  Extensions& e = ext();
  std::memset(e.forced, 0, sizeof e.forced);
  if (text && *text && e.unload) std::strncpy(e.forced, text, sizeof e.forced - 1);
  set_status(0);
  return 1;
}
