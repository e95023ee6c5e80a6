// Type 2 (Palvine scanners): the model mode held on while the library has
// the source open, the model's own paper sizes and custom area, dynamic
// threshold and light colour.
#include "twainio/SCANLINK/twmodel.h"

namespace scanlink {

namespace {

// The model's own capability numbers, set through set_one and set_fix32.
constexpr uint16_t kCapModelMode = 0x8080, kCapPaper = 0x8081, kCapWidth = 0x8083, kCapHeight = 0x8084,
                   kCapDynamicThreshold = 0x8093, kCapLight = 0x8095;
// The model's paper sizes in the order of its paper codes: entry i is sent as 0x8001 + i.
constexpr int16_t kSizes[] = {1, 2, 5, 13, 288, 3, 4, 290, 292};
// The paper code for a custom area, sent when SourceSizeCode matches no entry.
constexpr uint16_t kCustom = 0x8080;

void spec_init(int) {
  TwainSpec& sp = spec();
  // The model mode is switched on before the spec is adjusted.
  set_one(kCapModelMode, TWTY_BOOL, 1);
  sp.SizesSupported = static_cast<int16_t>(sp.SizesSupported | 0x80);
  sp.LayoutSupported = static_cast<int16_t>(sp.LayoutSupported | 0x80);
  sp.SizeCount = 9;
  for (int i = 0; i < 9; ++i) sp.Sizes[i] = kSizes[i];
  sp.FloatingThresholdSupported = 129;
  sp.LightSourceSupported = 129;
  sp.LightSourceCount = 3;
  sp.LightSources[0] = 1;
  sp.LightSources[1] = 2;
  sp.LightSources[2] = 4;
  // Defaults in inches, the units set at open, used when the source gave no positive size.
  if (!(sp.PhysicalWidth > 0)) sp.PhysicalWidth = 8.5;
  if (!(sp.PhysicalHeight > 0)) sp.PhysicalHeight = 14.0;
  sp.FeederFlags = 1;
}

void property_init(int) {
  TwainProperty& p = property();
  p.FloatingThreshold = 0;
  p.SourceSizeCode = spec().Sizes[0];
  // Light source code 2 (green).
  p.LightSource = 2;
}

uint16_t layout(int) {
  const TwainSpec& sp = spec();
  const TwainProperty& p = property();
  uint16_t size = kCustom;
  // Example: SourceSizeCode 5 is entry 2, so paper code 0x8003 is sent; a code not in the spec's
  // list keeps kCustom.
  for (int i = 0; i < 9; ++i)
    if (in_list(p.SourceSizeCode, sp.Sizes, sp.SizeCount) && p.SourceSizeCode == kSizes[i])
      size = static_cast<uint16_t>(0x8001 + i);
  uint16_t rc = set_one(kCapPaper, TWTY_UINT16, size);
  if (rc != TWRC_SUCCESS) return rc;
  // For a custom area, the width and height come from the layout edges: Right − Left and Bottom −
  // Top.
  if (size == kCustom) {
    if ((rc = set_fix32(kCapWidth, p.Right - p.Left)) != TWRC_SUCCESS) return rc;
    if ((rc = set_fix32(kCapHeight, p.Bottom - p.Top)) != TWRC_SUCCESS) return rc;
  }
  return TWRC_SUCCESS;
}

uint16_t apply_extra(int) {
  const TwainProperty& p = property();
  if (set_one(kCapDynamicThreshold, TWTY_BOOL, p.FloatingThreshold ? 1 : 0) != TWRC_SUCCESS) return status();
  // The light colour is sent only for colour types 1 and 4 (bilevel and grey in the colour table).
  // Codes 1 (red) and 4 (blue) send 0 and 2; any other code sends 1.
  if (p.ColorType == 1 || p.ColorType == 4) {
    const uint32_t colour = p.LightSource == 1 ? 0 : p.LightSource == 4 ? 2 : 1;
    if (set_one(kCapLight, TWTY_UINT16, colour) != TWRC_SUCCESS) return status();
  }
  return 0;
}

// The result of setting the model mode is not checked in either hook.
void on_open() { set_one(kCapModelMode, TWTY_BOOL, 1); }
void on_close() { set_one(kCapModelMode, TWTY_BOOL, 0); }

}  // namespace

const ModelModule& palvine_module() {
  // This model has no unload step.
  static const ModelModule m{spec_init, property_init, layout, apply_extra, on_open, on_close, nullptr};
  return m;
}

}  // namespace scanlink
