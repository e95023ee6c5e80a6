// Type 3 (FENN driver): the information block, vendor scan area and
// duplex, the centred frame, the endorser and its record's export.
//
// The 256-byte information block (DG_CONTROL / 0x8001 / MSG_GET), read by
// offset:
//   +12  5 bytes   the model series ("X7720": a feeder)
//   +22 10 bytes   option letters ('e': an endorser)
#include <algorithm>
#include <cstring>

#include "twainio/SCANLINK/twmodel.h"

namespace scanlink {

// The caller must pass at least 32 bytes. The series must match all five bytes at offset 12, and
// an 'e' anywhere in the ten bytes from offset 22 marks an endorser.
FennInfo read_fenn_info(const uint8_t* block) {
  FennInfo info;
  info.feeder = std::memcmp(block + 12, "X7720", 5) == 0;
  info.endorser = std::memchr(block + 22, 'e', 10) != nullptr;
  return info;
}

namespace {

constexpr uint16_t kInfoTriplet = 0x8001;
constexpr size_t kInfoBytes = 256;
constexpr uint16_t kCapDuplex = 0x8001, kCapWidth = 0x8002, kCapHeight = 0x8003;

void spec_init(int) {
  TwainSpec& sp = spec();
  const int standard = standard_duplex();
  if (standard >= 0) {
    sp.DuplexSupported = static_cast<int16_t>(standard);
  } else if (set_one(kCapDuplex, TWTY_BOOL, 1) == TWRC_SUCCESS) {
    sp.DuplexSupported = 129;
    set_one(kCapDuplex, TWTY_BOOL, 0);
  } else {
    sp.DuplexSupported = 0;
  }
  // Zeroed, so bytes the source leaves unwritten compare as 0. If the read fails, the feeder and
  // endorser fields are left as they were.
  uint8_t block[kInfoBytes] = {};
  if (vendor_triplet(kInfoTriplet, MSG_GET, block) == TWRC_SUCCESS) {
    const FennInfo info = read_fenn_info(block);
    if (info.feeder) sp.FeederFlags = 1;
    if (info.endorser) sp.EndorserSupported = 129;
  }
}

void property_init(int) {
  TwainProperty& p = property();
  p.NumberingPosition = 10.0;
  p.Duplex = 0;
}

uint16_t layout(int) {
  const TwainSpec& sp = spec();
  const TwainProperty& p = property();
  // Centring needs a feed mode other than 0 and SizeCenter on; when it is on, the paper-size path
  // is skipped.
  const bool centred = p.FeedMode != 0 && p.SizeCenter != 0;
  if (sp.SizesSupported != 0 && !centred && in_list(p.SourceSizeCode, sp.Sizes, sp.SizeCount) &&
      set_one(ICAP_SUPPORTEDSIZES, TWTY_UINT16, static_cast<uint32_t>(p.SourceSizeCode)) == TWRC_SUCCESS)
    return TWRC_SUCCESS;
  // With feed mode 0, only width and height go out through the model's capabilities, each capped
  // at the physical size; their results are not checked.
  if (p.FeedMode == 0) {
    set_fix32(kCapWidth, std::min(p.Right - p.Left, sp.PhysicalWidth));
    set_fix32(kCapHeight, std::min(p.Bottom - p.Top, sp.PhysicalHeight));
    return TWRC_SUCCESS;
  }
  double left = p.Left, right = p.Right;
  if (centred) {
    const double width = right - left;
    // Example: an 8.5-inch-wide area on a 12-inch path runs from (12 - 8.5) / 2 = 1.75 to 10.25
    // inches; top and bottom are kept.
    left = (sp.PhysicalWidth - width) / 2;
    right = left + width;
  }
  return set_frame(left, p.Top, right, p.Bottom);
}

uint16_t apply_extra(int) {
  const TwainSpec& sp = spec();
  const TwainProperty& p = property();
  // The endorser is passed the numbering text, a flag for numbering mode 2 and the type-3 record.
  if (sp.EndorserSupported) send_endorser(p.NumberingData, p.NumberingMode == 2, fenn_endorser_record());
  // The duplex capability is sent when the support field is 0 or carries bit 0x80; its result is
  // ignored.
  if (sp.DuplexSupported == 0 || (sp.DuplexSupported & 0x80)) set_one(kCapDuplex, TWTY_BOOL, p.Duplex ? 1 : 0);
  return 0;
}

}  // namespace

const ModelModule& fenn_module() {
  static const ModelModule m{spec_init, property_init, layout, apply_extra, nullptr, nullptr, nullptr};
  return m;
}

}  // namespace scanlink

using namespace scanlink;

SCANLINK_API uint8_t* TW_GetFENNEndorsorDefault() {
  set_status(0);
  // Answers the library's own record after clearing the status.
  return fenn_endorser_record();
}
