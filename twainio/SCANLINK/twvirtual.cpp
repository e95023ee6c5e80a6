// The capability record and the settings record: filled from the source at
// open, applied to it before a scan.
#include <cmath>
#include <cstring>

#include "twainio/SCANLINK/twint.h"

namespace scanlink {

namespace {

// The two records every other part of this module reads and writes through spec() and property().
TwainSpec g_spec;
TwainProperty g_property;
// Non-zero makes fill_property override the source's threshold with 128.
int g_mode = 1;

// The eleven resolutions that can be offered; allowed arrays are indexed the same way.
constexpr int16_t kCandidates[] = {75, 100, 120, 150, 200, 240, 300, 360, 400, 480, 600};

// Which candidate resolutions the source's container allows.
uint16_t allowed_resolutions(uint16_t cap, bool allowed[11]) {
  // Every flag starts false, so a failed query allows nothing. The container is freed whether or
  // not the lock succeeds.
  TW_CAPABILITY c;
  const uint16_t rc = get_container(MSG_GET, cap, c);
  for (int i = 0; i < 11; ++i) allowed[i] = false;
  if (rc != TWRC_SUCCESS) return rc;
  const size_t size = plat::GlobalSize(c.hContainer);
  const auto* p = static_cast<const uint8_t*>(plat::GlobalLock(c.hContainer));
  if (p) {
    uint16_t type;
    if (c.ConType == TWON_ENUMERATION && size >= kTwEnumerationHeader) {
      uint32_t n;
      std::memcpy(&type, p + offsetof(TW_ENUMERATION, ItemType), 2);
      std::memcpy(&n, p + offsetof(TW_ENUMERATION, NumItems), 4);
      const size_t isz = tw_item_size(type);
      const uint32_t inside = isz ? static_cast<uint32_t>((size - kTwEnumerationHeader) / isz) : 0;
      // The item count is clamped to the items that fit in the handle's size, and an unknown item
      // type (size 0) allows nothing.
      if (n > inside) n = inside;
      for (uint32_t k = 0; k < n; ++k) {
        // Candidates must equal an item exactly.
        const double v = item_value(p + kTwEnumerationHeader, type, k);
        for (int i = 0; i < 11; ++i)
          if (v == kCandidates[i]) allowed[i] = true;
      }
    } else if (c.ConType == TWON_ONEVALUE && size >= sizeof(TW_ONEVALUE)) {
      std::memcpy(&type, p + offsetof(TW_ONEVALUE, ItemType), 2);
      const double v = item_value(p + offsetof(TW_ONEVALUE, Item), type, 0);
      for (int i = 0; i < 11; ++i)
        if (v == kCandidates[i]) allowed[i] = true;
    } else if (c.ConType == TWON_RANGE && size >= sizeof(TW_RANGE)) {
      std::memcpy(&type, p + offsetof(TW_RANGE, ItemType), 2);
      const double min = item_value(p + offsetof(TW_RANGE, MinValue), type, 0);
      const double max = item_value(p + offsetof(TW_RANGE, MaxValue), type, 0);
      const double step = item_value(p + offsetof(TW_RANGE, StepSize), type, 0);
      for (int i = 0; i < 11; ++i) {
        const double v = kCandidates[i];
        // For example, min 50, max 600 and step 50 allow 100, 150, 200, 300, 400 and 600. For 75,
        // the offset 25 leaves a remainder of 25, so it is not allowed.
        if (v < min || v > max) continue;
        // A step of 0 leaves every value between the ends.
        if (step <= 0 || std::fabs(std::remainder(v - min, step)) < 1e-6) allowed[i] = true;
      }
    }
    plat::GlobalUnlock(c.hContainer);
  }
  plat::GlobalFree(c.hContainer);
  return TWRC_SUCCESS;
}

// Records TWST_CAPFAIL together with the source's condition code.
uint16_t capfail() { return set_status(TWST_CAPFAIL, condition()); }

}  // namespace

TwainSpec& spec() { return g_spec; }
TwainProperty& property() { return g_property; }
int property_mode() { return g_mode; }

int scale(double value, double low, double high, double dev_low, double dev_high) {
  // Identical ranges, or a source range whose high end is below its low end, return the value
  // truncated. Otherwise both ranges count their integer steps inclusively: 128 from 0..255 onto
  // 0..100 gives 128 / 256 * 101 = 50.5, truncated to 50, then clamped to the target range.
  if ((low == dev_low && high == dev_high) || high < low) return static_cast<int>(value);
  double r = (value - low) / (high - low + 1) * (dev_high - dev_low + 1) + dev_low;
  r = std::trunc(r);
  if (r < dev_low) r = dev_low;
  if (r > dev_high) r = dev_high;
  return static_cast<int>(r);
}

uint16_t fill_spec() {
  Session& s = session();
  TwainSpec& sp = g_spec;
  // The record is zeroed first, so a failure leaves an empty spec. Units are set to inches before
  // the physical size is read, so sizes are kept in inches.
  std::memset(&sp, 0, sizeof sp);
  if (!s.source_open) return set_status(TWST_NOTOPEN);
  if (set_one(ICAP_UNITS, TWTY_UINT16, TWUN_INCHES) != TWRC_SUCCESS) return capfail();
  if (get_number(MSG_GET, ICAP_PHYSICALWIDTH, sp.PhysicalWidth) != TWRC_SUCCESS) return capfail();
  if (get_number(MSG_GET, ICAP_PHYSICALHEIGHT, sp.PhysicalHeight) != TWRC_SUCCESS) return capfail();
  // Sizes: only codes of the paper table.
  int16_t sizes[64];
  int16_t n = 0;
  // Up to 64 codes are read. A failed query leaves sizes unsupported instead of failing the open,
  // and codes missing from the paper table are dropped.
  if (get_list(ICAP_SUPPORTEDSIZES, sizes, n, 64) == TWRC_SUCCESS) {
    double w, h;
    for (int i = 0; i < n; ++i)
      if (size_lookup(sizes[i], w, h)) sp.Sizes[sp.SizeCount++] = sizes[i];
  }
  sp.SizesSupported = sp.SizeCount > 0 ? 1 : 0;
  sp.LayoutSupported = 1;
  if (set_one(ICAP_UNITS, TWTY_UINT16, TWUN_INCHES) != TWRC_SUCCESS) return capfail();
  bool ax[11], ay[11];
  if (allowed_resolutions(ICAP_XRESOLUTION, ax) != TWRC_SUCCESS) return capfail();
  if (allowed_resolutions(ICAP_YRESOLUTION, ay) != TWRC_SUCCESS) return capfail();
  // A resolution is offered only when both axes allow it.
  for (int i = 0; i < 11; ++i)
    if (ax[i] && ay[i]) sp.Resolutions[sp.ResolutionCount++] = kCandidates[i];
  if (get_list(ICAP_PIXELTYPE, sp.PixelTypes, sp.PixelTypeCount, 8) != TWRC_SUCCESS) return capfail();
  double current_depth = 0, current_type = 0;
  // Bit depth counts as supported when its current value can be read.
  sp.BitDepthSupported = get_number(MSG_GETCURRENT, ICAP_BITDEPTH, current_depth) == TWRC_SUCCESS ? 1 : 0;
  // Colour types: every pixel type with each of its depths.
  if (get_number(MSG_GETCURRENT, ICAP_PIXELTYPE, current_type) != TWRC_SUCCESS) return capfail();
  // Each pixel type is set on the source in turn so its depths can be listed, keeping at most 16
  // colour types. A depth the source won't accept is skipped.
  for (int i = 0; i < sp.PixelTypeCount && sp.ColorTypeCount < 16; ++i) {
    const int pt = sp.PixelTypes[i];
    if (set_one(ICAP_PIXELTYPE, TWTY_UINT16, static_cast<uint32_t>(pt)) != TWRC_SUCCESS) return capfail();
    int16_t depths[8];
    int16_t dn = 0;
    if (sp.BitDepthSupported) {
      if (get_list(ICAP_BITDEPTH, depths, dn, 8) != TWRC_SUCCESS) return capfail();
    } else {
      depths[0] = static_cast<int16_t>(default_bit_depth(pt));
      dn = 1;
    }
    for (int k = 0; k < dn && sp.ColorTypeCount < 16; ++k) {
      const int ct = color_type_of(pt, depths[k]);
      if (!ct) continue;
      if (sp.BitDepthSupported &&
          set_one(ICAP_BITDEPTH, TWTY_UINT16, static_cast<uint32_t>(depths[k])) != TWRC_SUCCESS)
        continue;
      sp.ColorTypes[sp.ColorTypeCount++] = static_cast<int16_t>(ct);
    }
  }
  // Puts back the pixel type and depth that were current before the probe; the results are
  // ignored.
  set_one(ICAP_PIXELTYPE, TWTY_UINT16, static_cast<uint32_t>(current_type));
  if (sp.BitDepthSupported) set_one(ICAP_BITDEPTH, TWTY_UINT16, static_cast<uint32_t>(current_depth));
  // A source with no usable colour type fails the open.
  if (sp.ColorTypeCount == 0) return capfail();
  // Duplex: a failing request fails the open for a source of protocol 1.7 on.
  const int protocol = s.ds.ProtocolMajor * 256 + s.ds.ProtocolMinor;
  if (protocol > 0x106) {
    double duplex;
    if (get_number(MSG_GET, CAP_DUPLEX, duplex) != TWRC_SUCCESS) return capfail();
    sp.DuplexSupported = (duplex == 1 || duplex == 2) ? 1 : 0;
  }
  // These defaults stand unless probe_range finds a range on the source.
  sp.ThresholdMin = 0;
  sp.ThresholdMax = 255;
  probe_range(ICAP_THRESHOLD, TWTY_FIX32, sp.ThresholdSupported, sp.ThresholdMin, sp.ThresholdMax);
  sp.ContrastMin = sp.BrightnessMin = -1000;
  sp.ContrastMax = sp.BrightnessMax = 1000;
  probe_range(ICAP_CONTRAST, TWTY_FIX32, sp.ContrastSupported, sp.ContrastMin, sp.ContrastMax);
  probe_range(ICAP_BRIGHTNESS, TWTY_FIX32, sp.BrightnessSupported, sp.BrightnessMin, sp.BrightnessMax);
  sp.FeederFlags = 3;
  int16_t dummy_min = 0, dummy_max = 0;
  probe_range(CAP_INDICATORS, TWTY_BOOL, sp.IndicatorsSupported, dummy_min, dummy_max);
  sp.LightSourceSupported = 1;
  double light;
  // If the current light source can't be read, light is unsupported. If the list then fails, the
  // open fails. Entries for which light_code returns 0 are dropped.
  if (get_number(MSG_GETCURRENT, ICAP_LIGHTSOURCE, light) != TWRC_SUCCESS) {
    sp.LightSourceSupported = 0;
  } else {
    int16_t ls[12];
    int16_t ln = 0;
    if (get_list(ICAP_LIGHTSOURCE, ls, ln, 12) != TWRC_SUCCESS) return capfail();
    for (int i = 0; i < ln; ++i)
      if (const int code = light_code(ls[i])) sp.LightSources[sp.LightSourceCount++] = static_cast<int16_t>(code);
  }
  sp.DespeckleSupported = 1;
  sp.DespeckleMax = 5;
  // The model's spec init, called last together with the scanner type, may turn these on or
  // replace any generic value above.
  sp.BlackFrameSupported = sp.EndorserSupported = sp.FloatingThresholdSupported = 0;
  sp.ScannerType = static_cast<int16_t>(model_scanner_type());
  model_spec_init();
  return set_status(0);
}

// Reads flags from g_spec, so fill_spec must run first. Each feature is read only when its flag is
// exactly 1, so values marked with 0x80 by a model are skipped.
uint16_t fill_property() {
  Session& s = session();
  TwainProperty& p = g_property;
  const TwainSpec& sp = g_spec;
  std::memset(&p, 0, sizeof p);
  if (!s.source_open) return set_status(TWST_NOTOPEN);
  if (set_one(ICAP_UNITS, TWTY_UINT16, TWUN_INCHES) != TWRC_SUCCESS) return set_status(TWST_CAPFAIL);
  if (sp.LayoutSupported == 1) {
    TW_IMAGELAYOUT layout;
    if (send_to_source(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout) != TWRC_SUCCESS) return status();
    p.Left = fix_to_double(layout.Frame.Left);
    p.Top = fix_to_double(layout.Frame.Top);
    p.Right = fix_to_double(layout.Frame.Right);
    p.Bottom = fix_to_double(layout.Frame.Bottom);
  }
  double v;
  if (sp.SizesSupported == 1) {
    if (get_number(MSG_GETCURRENT, ICAP_SUPPORTEDSIZES, v) != TWRC_SUCCESS) return status();
    p.SourceSizeCode = p.SizeCode = static_cast<int16_t>(v);
  }
  if (get_number(MSG_GETCURRENT, ICAP_XRESOLUTION, p.XResolution) != TWRC_SUCCESS) return status();
  if (get_number(MSG_GETCURRENT, ICAP_YRESOLUTION, p.YResolution) != TWRC_SUCCESS) return status();
  if (get_number(MSG_GETCURRENT, ICAP_PIXELTYPE, v) != TWRC_SUCCESS) return status();
  p.PixelType = static_cast<int16_t>(v);
  if (sp.BitDepthSupported) {
    if (get_number(MSG_GETCURRENT, ICAP_BITDEPTH, v) != TWRC_SUCCESS) return status();
    p.BitDepth = static_cast<int16_t>(v);
  } else {
    p.BitDepth = static_cast<int16_t>(default_bit_depth(p.PixelType));
  }
  p.ColorType = static_cast<int16_t>(color_type_of(p.PixelType, p.BitDepth));
  // A pixel type and depth with no colour type are switched to colour type 1 on the source.
  if (!p.ColorType) {
    TW_SetColorType(1);
    p.ColorType = 1;
  }
  if (sp.ThresholdSupported == 1) {
    if (get_number(MSG_GETCURRENT, ICAP_THRESHOLD, v) != TWRC_SUCCESS) return status();
    p.Threshold = static_cast<int16_t>(scale(v, sp.ThresholdMin, sp.ThresholdMax, 0, 255));
  }
  if (sp.ContrastSupported == 1) {
    if (get_number(MSG_GETCURRENT, ICAP_CONTRAST, v) != TWRC_SUCCESS) return status();
    p.Contrast = static_cast<int16_t>(scale(v, sp.ContrastMin, sp.ContrastMax, -1000, 1000));
  }
  if (sp.BrightnessSupported == 1) {
    if (get_number(MSG_GETCURRENT, ICAP_BRIGHTNESS, v) != TWRC_SUCCESS) return status();
    p.Brightness = static_cast<int16_t>(scale(v, sp.BrightnessMin, sp.BrightnessMax, -1000, 1000));
  }
  p.LightSource = 0;
  if (sp.LightSourceSupported == 1) {
    if (get_number(MSG_GETCURRENT, ICAP_LIGHTSOURCE, v) != TWRC_SUCCESS) return status();
    const int code = light_code(static_cast<int>(v));
    // A light source with no code is stored as 7.
    p.LightSource = static_cast<int16_t>(code ? code : 7);
  }
  if (sp.DuplexSupported == 1 && get_number(MSG_GET, CAP_DUPLEXENABLED, v) != TWRC_SUCCESS) return status();
  if (sp.IndicatorsSupported == 1 && get_number(MSG_GET, CAP_INDICATORS, v) != TWRC_SUCCESS) return status();
  // With a non-zero property mode, the threshold read above is replaced by 128.
  if (g_mode != 0) p.Threshold = 128;
  p.Duplex = 0;
  p.Indicators = 1;
  // Scan mode 2 is used when feeder bit 0 is set, and 1 otherwise; apply_property resolves it.
  p.ScanMode = (sp.FeederFlags & 1) ? 2 : 1;
  p.ScanPages = -1;
  model_property_init();
  return set_status(0);
}

bool frame_fits(double right, double bottom) {
  // 5 mm is 5 / 25.4 inches. Only the right and bottom edges are tested, and both must be
  // positive.
  constexpr double kTolerance = 0.1968503937007874;  // 5 mm
  return right > 0 && bottom > 0 && right <= g_spec.PhysicalWidth + kTolerance &&
         bottom <= g_spec.PhysicalHeight + kTolerance;
}

uint16_t set_frame(double left, double top, double right, double bottom) {
  // Strict ordering is needed on both axes. TWSS_NONE is sent first so that the source uses the
  // frame rather than a paper size.
  if (!(left < right) || !(top < bottom) || !frame_fits(right, bottom)) return set_status(TWST_BADARG);
  set_one(ICAP_SUPPORTEDSIZES, TWTY_UINT16, TWSS_NONE);
  TW_IMAGELAYOUT layout;
  constexpr double kUnit = 1.0 / 65536;
  layout.Frame.Left = double_to_fix(left);
  layout.Frame.Top = double_to_fix(top);
  // Each far edge is clipped to the physical size, then one fix32 unit is taken off. A right edge
  // of 8.5 on an 8.5-inch bed is sent as 8.5 - 1/65536.
  layout.Frame.Right = double_to_fix(std::fmin(right, g_spec.PhysicalWidth) - kUnit);
  layout.Frame.Bottom = double_to_fix(std::fmin(bottom, g_spec.PhysicalHeight) - kUnit);
  return send_to_source(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout);
}

namespace {

uint16_t generic_layout() {
  const TwainSpec& sp = g_spec;
  const TwainProperty& p = g_property;
  // The paper code is used only when the source lists it and centring is off.
  if (sp.SizesSupported == 1 && !p.SizeCenter && in_list(p.SourceSizeCode, sp.Sizes, sp.SizeCount)) {
    if (set_one(ICAP_SUPPORTEDSIZES, TWTY_UINT16, static_cast<uint32_t>(p.SourceSizeCode)) == TWRC_SUCCESS)
      return TWRC_SUCCESS;
  }
  if (sp.LayoutSupported != 1) return set_status(TWST_CAPFAIL);
  double left = p.Left, right = p.Right;
  if (p.SizeCenter) {
    const double width = right - left;
    // Centring moves the frame horizontally: a 6-inch frame on an 8.5-inch bed starts at 1.25 and
    // ends at 7.25. Top and bottom are unchanged.
    left = (sp.PhysicalWidth - width) / 2;
    right = left + width;
  }
  return set_frame(left, p.Top, right, p.Bottom);
}

// Support must be non-zero without the 0x80 bit, which marks a feature that the model sends
// itself.
bool sends(int16_t support) { return support != 0 && !(support & 0x80); }

}  // namespace

uint16_t apply_property() {
  Session& s = session();
  const TwainSpec& sp = g_spec;
  const TwainProperty& p = g_property;
  if (!s.source_open) return set_status(TWST_NOTOPEN);
  set_one(ICAP_UNITS, TWTY_UINT16, TWUN_INCHES);
  // Mode 2 chooses the feed: with no feeder bit 0 it becomes 1; with no bit 1 it becomes 0.
  // Otherwise the feeder is enabled. If that fails, or the source reports nothing loaded, the feed
  // becomes 1. A failed loaded query gives 0.
  int feed = p.ScanMode & 7;
  if (feed == 2) {
    if (!(sp.FeederFlags & 1))
      feed = 1;
    else if (!(sp.FeederFlags & 2))
      feed = 0;
  }
  if (feed == 2) {
    if (set_one(CAP_FEEDERENABLED, TWTY_BOOL, 1) != TWRC_SUCCESS) {
      feed = 1;
    } else {
      double loaded;
      feed = (get_number(MSG_GET, CAP_FEEDERLOADED, loaded) == TWRC_SUCCESS && loaded == 0) ? 1 : 0;
    }
  }
  // Scanner type 0 uses the generic layout; any other type uses the model's layout step. A layout
  // failure stops the apply.
  const uint16_t layout_rc = sp.ScannerType == 0 ? generic_layout() : model_layout();
  if (layout_rc != TWRC_SUCCESS) return status();
  if (set_fix32(ICAP_XRESOLUTION, p.XResolution) != TWRC_SUCCESS) return status();
  if (set_fix32(ICAP_YRESOLUTION, p.YResolution) != TWRC_SUCCESS) return status();
  if (set_one(ICAP_PIXELTYPE, TWTY_UINT16, static_cast<uint32_t>(p.PixelType)) != TWRC_SUCCESS) return status();
  if (sp.BitDepthSupported &&
      set_one(ICAP_BITDEPTH, TWTY_UINT16, static_cast<uint32_t>(p.BitDepth)) != TWRC_SUCCESS)
    return status();
  if (p.PixelType == TWPT_BW) set_one(ICAP_BITDEPTHREDUCTION, TWTY_UINT16, TWBR_THRESHOLD);
  set_one(ICAP_BITORDER, TWTY_UINT16, TWBO_MSBFIRST);
  // The 0..255 and ±1000 values are scaled back into the ranges probed from the source; failures
  // are ignored.
  if (sp.ThresholdSupported == 1)
    set_fix32(ICAP_THRESHOLD, scale(p.Threshold, 0, 255, sp.ThresholdMin, sp.ThresholdMax));
  if (sp.ContrastSupported == 1)
    set_fix32(ICAP_CONTRAST, scale(p.Contrast, -1000, 1000, sp.ContrastMin, sp.ContrastMax));
  if (sp.BrightnessSupported == 1)
    set_fix32(ICAP_BRIGHTNESS, scale(p.Brightness, -1000, 1000, sp.BrightnessMin, sp.BrightnessMax));
  if (sends(sp.LightSourceSupported))
    set_one(ICAP_LIGHTSOURCE, TWTY_UINT16, static_cast<uint32_t>(twls_from_code(p.LightSource)));
  if (sp.DuplexSupported == 1) {
    // A failed duplex request only stops the apply when duplex is on.
    if (set_one(CAP_DUPLEXENABLED, TWTY_BOOL, p.Duplex ? 1 : 0) != TWRC_SUCCESS && p.Duplex) return status();
  }
  if (sp.IndicatorsSupported == 1) set_one(CAP_INDICATORS, TWTY_BOOL, p.Indicators ? 1 : 0);
  // Any feed but 1 enables the feeder and auto-feed; feed 1 turns the feeder off.
  if (feed != 1) {
    set_one(CAP_FEEDERENABLED, TWTY_BOOL, 1);
    set_one(CAP_AUTOFEED, TWTY_BOOL, 1);
  } else {
    set_one(CAP_FEEDERENABLED, TWTY_BOOL, 0);
  }
  // The model's extras go last, after every generic capability.
  if (model_apply_extra() != 0) return status();
  return set_status(0);
}

}  // namespace scanlink

using namespace scanlink;

// Both pointers refer to the module's static records and stay valid for the life of the library.
SCANLINK_API TwainSpec* TW_GetTwainSpec() { return &spec(); }
SCANLINK_API TwainProperty* TW_GetTwainProperty() { return &property(); }
// Returns the previous mode. Any value is stored, and it takes effect at the next fill_property.
SCANLINK_API int TW_SetPropertyMode(int mode) {
  const int old = g_mode;
  g_mode = mode;
  return old;
}
