// Capability negotiation at open: what the records say a scripted source
// can do, and the conversions underneath.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "twainio/SCANLINK/tests/rig.h"
#include "twainio/SCANLINK/twint.h"

namespace {

using twtest::Rig;
using twtest::status_of;

// A source with the given capability lines beside the essentials.
std::string source(const std::string& caps, const std::string& protocol = "1 9") {
  // Every script gets a name, the given protocol, an 8.5 by 11 layout and a one-value CAP_DUPLEX
  // of 0; callers append the resolution and pixel-type lines each test needs.
  return "name Probe\nprotocol " + protocol +
         "\nlayout 8.5 11\n"
         "cap CAP_DUPLEX UINT16 one 0\n" +
         caps;
}

// A single resolution of 200 on both axes, plus a pixel type of 0 below, appended wherever a test
// does not vary them.
const std::string kRes = "cap ICAP_XRESOLUTION FIX32 enum 200 current 0\ncap ICAP_YRESOLUTION FIX32 enum 200 current 0\n";
const std::string kBw = "cap ICAP_PIXELTYPE UINT16 enum 0 current 0\n";

std::vector<int16_t> list_of(int16_t (*cap)(int16_t*, int16_t*, int16_t)) {
  // count starts at -1, so a capability function that never writes it fails the equality check
  // below; 64 slots bound the list.
  int16_t items[64], count = -1;
  const int16_t n = cap(items, &count, 64);
  EXPECT_EQ(n, count);
  return std::vector<int16_t>(items, items + count);
}

TEST(Capabilities, ResolutionsAllowedOnBothAxes) {
  struct Case {
    const char* what;
    std::string caps;
    std::vector<int16_t> expected;
  } cases[] = {
      {"range and enumeration",
       "cap ICAP_XRESOLUTION FIX32 range 50 1200 50 current 200\ncap ICAP_YRESOLUTION FIX32 enum 200 300 400\n",
       {200, 300, 400}},
      {"range with step 0",
       "cap ICAP_XRESOLUTION FIX32 range 100 360 0 current 200\ncap ICAP_YRESOLUTION FIX32 range 75 600 0 current 200\n",
       {100, 120, 150, 200, 240, 300, 360}},
      {"one value", "cap ICAP_XRESOLUTION FIX32 one 300\ncap ICAP_YRESOLUTION FIX32 range 75 600 75\n", {300}},
      {"off the step",
       "cap ICAP_XRESOLUTION FIX32 range 100 600 100 current 200\ncap ICAP_YRESOLUTION UINT16 enum 150 200 600\n",
       {200, 600}},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.script("p", source(c.caps + kBw));
    ASSERT_TRUE(rig.start_and_open()) << c.what << " " << status_of();
    // The allowed list holds what both axes accept. A range with step 0 yields the listed
    // resolutions lying inside both ranges. In the last case 150 is dropped because it falls off
    // the X range's step of 100, even though the Y list is UINT16 and the X range FIX32.
    EXPECT_EQ(c.expected, list_of(&TW_CapResolution)) << c.what;
    // The count function must agree with the list's length.
    EXPECT_EQ(static_cast<int16_t>(c.expected.size()), TW_CapResolutionCnt());
  }
}

TEST(Capabilities, ColourTypesFromPixelTypesAndDepths) {
  struct Case {
    const char* what;
    std::string caps;
    std::vector<int16_t> expected;
  } cases[] = {
      {"RGB depths 8 and 24", "cap ICAP_PIXELTYPE UINT16 enum 0 1 2\nbitdepth 0 1\nbitdepth 1 8\nbitdepth 2 8 24\n",
       {1, 4, 8}},
      {"RGB depth 24 only", "cap ICAP_PIXELTYPE UINT16 enum 0 1 2\nbitdepth 0 1\nbitdepth 1 8\nbitdepth 2 24\n",
       {1, 4}},
      {"no bit depth", "cap ICAP_PIXELTYPE UINT16 enum 0 1 2\n", {1, 4}},
      {"grey depths 4 and 8", "cap ICAP_PIXELTYPE UINT16 enum 1\nbitdepth 1 4 8\n", {4}},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.script("p", source(kRes + c.caps));
    ASSERT_TRUE(rig.start_and_open()) << c.what;
    EXPECT_EQ(c.expected, list_of(&TW_CapColorType)) << c.what;
  }
  // No colour type at all fails the open with a capability failure.
  Rig rig;
  // Pixel type 3 alone yields no colour type: TW_StartTwain still returns 1, but TW_OpenScanner
  // returns 0 and the status reads 0x8005.
  rig.script("p", source(kRes + "cap ICAP_PIXELTYPE UINT16 enum 3\n"));
  ASSERT_EQ(1, TW_StartTwain(rig.window));
  EXPECT_EQ(0, TW_OpenScanner());
  EXPECT_EQ(0x8005, status_of());
}

TEST(Capabilities, RangesLightSourcesSizesAndDuplex) {
  struct Case {
    const char* what;
    std::string caps;
    std::string protocol;
    int16_t threshold_support, threshold_min, threshold_max;
    std::vector<int16_t> lights;
    std::vector<int16_t> sizes;
    bool duplex_asked;
    int16_t duplex;
  } cases[] = {
      {"threshold range", "cap ICAP_THRESHOLD FIX32 range 10 200 1 current 100\n", "1 9", 1, 10, 200, {}, {}, true, 0},
      {"threshold enumeration", "cap ICAP_THRESHOLD FIX32 enum 10 100 current 1\n", "1 9", 0, 0, 255, {}, {}, true, 0},
      {"light sources", "cap ICAP_LIGHTSOURCE UINT16 enum 0 3 4 6 5 2 current 2\n", "1 9", 0, 0, 255, {1, 7, 8, 4}, {}, true, 0},
      {"paper sizes", "cap ICAP_SUPPORTEDSIZES UINT16 enum 0 1 8 3 14 11\n", "1 9", 0, 0, 255, {}, {1, 3, 11}, true, 0},
      {"protocol 1.6", "", "1 6", 0, 0, 255, {}, {}, false, 0},
      {"duplex unit", "cap CAP_DUPLEX UINT16 one 1\ncap CAP_DUPLEXENABLED BOOL one 0\n", "1 7", 0, 0, 255, {}, {}, true, 1},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.script("p", source(kRes + kBw + c.caps, c.protocol));
    ASSERT_TRUE(rig.start_and_open()) << c.what;
    // TW_GetTwainSpec exposes what the open recorded. A threshold range sets ThresholdSupported
    // and its bounds; an enumeration leaves 0 with bounds 0 to 255.
    const TwainSpec& sp = *TW_GetTwainSpec();
    EXPECT_EQ(c.threshold_support, sp.ThresholdSupported) << c.what;
    EXPECT_EQ(c.threshold_min, sp.ThresholdMin) << c.what;
    EXPECT_EQ(c.threshold_max, sp.ThresholdMax) << c.what;
    // Six offered light sources come out as four codes and six paper sizes as three, so some
    // offered values are dropped.
    EXPECT_EQ(c.lights, list_of(&TW_CapLightSource)) << c.what;
    EXPECT_EQ(c.sizes, list_of(&TW_CapSupportedSizes)) << c.what;
    EXPECT_EQ(c.sizes.empty() ? 0 : 1, sp.SizesSupported) << c.what;
    // CAP_DUPLEX is queried exactly once, except under protocol 1.6, where the log shows no query;
    // only a duplex unit of 1 sets DuplexSupported.
    EXPECT_EQ(c.duplex_asked ? 1u : 0u, Rig::count(rig.take_log(), "MSG_GET CAP_DUPLEX ")) << c.what;
    EXPECT_EQ(c.duplex, sp.DuplexSupported) << c.what;
  }
}

TEST(Capabilities, ThresholdReadsPerPropertyMode) {
  struct Case {
    int mode;
    int16_t threshold;
  } cases[] = {{1, 128}, {0, 197}};
  for (const Case& c : cases) {
    Rig rig;
    rig.script("p", source(kRes + kBw + "cap ICAP_THRESHOLD FIX32 range 0 100 1 current 78\n"));
    TW_SetPropertyMode(c.mode);
    ASSERT_TRUE(rig.start_and_open());
    int16_t out = -1;
    // Mode 1 yields 128. Mode 0 scales the source's current 78 on 0 to 100 into 197, the same
    // result as the matching scale case below.
    EXPECT_EQ(c.threshold, TW_GetNowThreshold(&out)) << c.mode;
    EXPECT_EQ(c.threshold, out);
  }
  EXPECT_EQ(1, TW_SetPropertyMode(0));
  EXPECT_EQ(0, TW_SetPropertyMode(1));
}

TEST(Capabilities, ContainersAreReadWithinTheirBlocks) {
  // Loads the fake source module, whose containers claim more items than their blocks hold.
  Rig rig("TWDS_FAKE.DLL");
  ASSERT_TRUE(rig.start_and_open()) << std::hex << status_of();
  const TwainSpec& sp = *TW_GetTwainSpec();
  // An enumeration claiming 1000 items gives the three its block holds.
  EXPECT_EQ((std::vector<int16_t>{1, 3, 11}), list_of(&TW_CapSupportedSizes));
  // Five claimed, two held on one axis: only those two can be allowed.
  EXPECT_EQ((std::vector<int16_t>{200, 300}), list_of(&TW_CapResolution));
  // Blocks too small for their container type read as another type.
  EXPECT_EQ(0, sp.LightSourceCount);
  EXPECT_EQ(1, sp.LightSourceSupported);
  EXPECT_EQ(0, sp.DuplexSupported);
  EXPECT_EQ(0, sp.ThresholdSupported);
  // With no usable range, the threshold falls back to the same 0 to 255 that an enumeration gives.
  EXPECT_EQ(255, sp.ThresholdMax);
}

TEST(Conversions, FixedPointScalingAndUnits) {
  struct Fix {
    double value;
    int16_t whole;
    uint16_t frac;
  } fixes[] = {{2.75, 2, 0xC000}, {-1.5, -2, 0x8000}, {-0.5, -1, 0x8000}, {0, 0, 0}, {200, 200, 0}};
  for (const Fix& f : fixes) {
    const TW_FIX32 x = scanlink::double_to_fix(f.value);
    EXPECT_EQ(f.whole, x.Whole) << f.value;
    EXPECT_EQ(f.frac, x.Frac) << f.value;
    // Each pair converts back to exactly its value.
    EXPECT_EQ(f.value, scanlink::fix_to_double(TW_FIX32{f.whole, f.frac}));
  }
  struct Scale {
    double value, low, high, dev_low, dev_high;
    int expected;
  } scales[] = {
      {200, 0, 255, 0, 100, 78},     {78, 0, 100, 0, 255, 197},   {50, 0, 255, 0, 255, 50},
      {-1000, -1000, 1000, -100, 100, -100}, {0, -1000, 1000, -100, 100, 0}, {1000, -1000, 1000, -100, 100, 100}, {7, 10, 5, 0, 100, 7},
      {300, 0, 255, 0, 100, 100},
  };
  // Maps the value from low..high onto dev_low..dev_high as an int: 200 of 255 becomes 78 of 100,
  // and 78 of 100 becomes 197 of 255. 300, past the high end, clamps to 100, and reversed bounds
  // (10 down to 5) return the value unchanged.
  for (const Scale& s : scales)
    EXPECT_EQ(s.expected, scanlink::scale(s.value, s.low, s.high, s.dev_low, s.dev_high)) << s.value;
  EXPECT_NEAR(215.9, scanlink::mm_from_inches(8.5), 1e-9);
  EXPECT_NEAR(1.0, scanlink::inches_from_mm(25.4), 1e-12);
  EXPECT_EQ(2.0, scanlink::inches_from_pixels(400, 200));
  // A resolution of 0 yields 0.
  EXPECT_EQ(0.0, scanlink::inches_from_pixels(400, 0));
  const uint8_t items[] = {0xFF, 0x80, 0x01, 0x00};
  EXPECT_EQ(-1, scanlink::item_value(items, TWTY_INT8, 0));
  EXPECT_EQ(255, scanlink::item_value(items, TWTY_UINT8, 0));
  // The two bytes 0xFF 0x80 read little-endian as 0x80FF, which is -32513 as a signed 16-bit
  // value.
  EXPECT_EQ(-32513, scanlink::item_value(items, TWTY_INT16, 0));
  EXPECT_EQ(1, scanlink::item_value(items, TWTY_BOOL, 1));
  // An item type of 8 yields 0.
  EXPECT_EQ(0, scanlink::item_value(items, 8, 0));
}

}  // namespace
