// Types 4 and 5 (DR3020): the model's duplex capabilities, and for type 5
// a black frame around the page, scanned with margins from the registry.
#include <cmath>

#include "platform/registry.h"
#include "twainio/SCANLINK/twmodel.h"

namespace scanlink {

namespace {

constexpr const char* kScanlinkKey = "SOFTWARE\\Korvant\\Quorrel\\SCANLINK";
constexpr uint16_t kCapDuplexUnit = 0x880A, kCapDuplex = 0x880B;
// Each margin is in pixels and becomes inches in layout: at 400 dpi, 80 pixels add 0.2 inch per
// side, so 0.4 inch to the width.
constexpr uint32_t kDefaultMargin = 80;  // pixels

// Duplex support is taken from standard_duplex when it answers 0 or above; below 0, the model's
// duplex-unit capability is read, and a successful non-zero answer gives 129 (extension only),
// anything else 0.
void spec_init(int type) {
  TwainSpec& sp = spec();
  const int standard = standard_duplex();
  if (standard >= 0) {
    sp.DuplexSupported = static_cast<int16_t>(standard);
  } else {
    double unit = 0;
    sp.DuplexSupported = (get_number(MSG_GET, kCapDuplexUnit, unit) == TWRC_SUCCESS && unit != 0) ? 129 : 0;
  }
  sp.FeederFlags = 1;
  // Type 5 sets layout bit 0x80, so the standard layout capability is not sent, and empties the
  // paper-size list.
  if (type == 5) {
    sp.LayoutSupported = static_cast<int16_t>(sp.LayoutSupported | 0x80);
    sp.SizesSupported = 0;
    sp.SizeCount = 0;
    sp.BlackFrameSupported = 129;
  }
}

void property_init(int type) {
  TwainProperty& p = property();
  p.Duplex = 0;
  if (type == 5) p.BlackFrame = 1;
}

// Type 4 sends the paper-size code when sizes go through the standard capability and the code is
// in the list; otherwise, and always for type 5, it sends a frame from the origin.
uint16_t layout(int type) {
  const TwainSpec& sp = spec();
  const TwainProperty& p = property();
  if (type == 4) {
    if (sp.SizesSupported != 0 && !(sp.SizesSupported & 0x80) && in_list(p.SourceSizeCode, sp.Sizes, sp.SizeCount) &&
        set_one(ICAP_SUPPORTEDSIZES, TWTY_UINT16, static_cast<uint32_t>(p.SourceSizeCode)) == TWRC_SUCCESS)
      return TWRC_SUCCESS;
    return set_frame(0, 0, p.Right - p.Left, p.Bottom - p.Top);
  }
  // The frame grows by a margin on each side, so the page's edge shows
  // black against the backing.
  uint32_t xm = kDefaultMargin, ym = kDefaultMargin;
  // The registry margins are used only when the X value reads; a failed X read keeps the default
  // for both, and a failed Y read resets only Y.
  if (plat::reg_read_dword(HKEY_LOCAL_MACHINE, kScanlinkKey, "DR3020Xmargin", xm) == 0) {
    if (plat::reg_read_dword(HKEY_LOCAL_MACHINE, kScanlinkKey, "DR3020Ymargin", ym) != 0) ym = kDefaultMargin;
  } else {
    xm = kDefaultMargin;
  }
  double width = p.Right - p.Left, height = p.Bottom - p.Top;
  // Example: 80 pixels at 200 dpi add 2*80/200 = 0.8 inch. A resolution of 0 or below adds
  // nothing.
  if (p.XResolution > 0) width += 2.0 * xm / p.XResolution;
  if (p.YResolution > 0) height += 2.0 * ym / p.YResolution;
  constexpr double kUnit = 1.0 / 65536;
  // Each size is clamped to one 1/65536-inch step below the physical size.
  if (width >= sp.PhysicalWidth) width = sp.PhysicalWidth - kUnit;
  if (height >= sp.PhysicalHeight) height = sp.PhysicalHeight - kUnit;
  return set_frame(0, 0, width, height);
}

// The model's duplex capability is sent only when the support field is 0 or carries bit 0x80; a
// failed send answers status(), otherwise 0.
uint16_t apply_extra(int) {
  const TwainSpec& sp = spec();
  if (sp.DuplexSupported == 0 || (sp.DuplexSupported & 0x80)) {
    if (set_one(kCapDuplex, TWTY_BOOL, property().Duplex ? 1 : 0) != TWRC_SUCCESS) return status();
  }
  return 0;
}

}  // namespace

const ModelModule& dr3020_module() {
  static const ModelModule m{spec_init, property_init, layout, apply_extra, nullptr, nullptr, nullptr};
  return m;
}

}  // namespace scanlink
