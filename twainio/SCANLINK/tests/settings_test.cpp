// The setting exports, the capability exports and the apply step.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "testkit/golden.h"
#include "twainio/SCANLINK/tests/rig.h"
#include "twainio/SCANLINK/twint.h"

namespace {

using twtest::base_script;
using twtest::condition_of;
using twtest::Rig;
using twtest::status_of;

// Each case builds a fresh rig whose base script gets the case's extra capability lines, opens the
// source, calls one exported setter and checks three things: its return value, the status word and
// the condition left behind. The threshold cases show the split. With the capability scripted, 300
// falls outside its range and is refused with status 0x8001 and no condition. Without the
// capability, both 300 and 100 fail with status 1 and condition 6 (TWCC_BADCAP in the header
// test).
TEST(Settings, ChecksAgainstWhatTheSourceCanDo) {
  // Declares ICAP_THRESHOLD as a FIX32 range 0 to 255, step 1, current 128. Only the cases that
  // append it give the source threshold support.
  const std::string with = "cap ICAP_THRESHOLD FIX32 range 0 255 1 current 128\n";
  struct Case {
    const char* what;
    std::string extra;
    // Every setter under test shares this shape: it takes an int32_t and returns 1 on acceptance,
    // 0 on refusal.
    int (*set)(int32_t);
    int32_t value;
    int result;
    // The values status_of and condition_of must report after the call; an accepted value leaves 0
    // and 0.
    uint16_t status, condition;
  } cases[] = {
      {"threshold 300 with support", with, &TW_SetThreshold, 300, 0, 0x8001, 0},
      {"threshold 300 without", "", &TW_SetThreshold, 300, 0, 1, 6},
      {"threshold 100 without", "", &TW_SetThreshold, 100, 0, 1, 6},
      {"threshold 100 with", with, &TW_SetThreshold, 100, 1, 0, 0},
      {"brightness without", "", &TW_SetBrightness, 0, 0, 1, 6},
      {"duplex without a unit", "", &TW_SetDuplex, 1, 0, 1, 6},
      {"resolution offered", "", &TW_SetResolution, 300, 1, 0, 0},
      {"resolution not offered", "", &TW_SetResolution, 250, 0, 0x8001, 0},
      {"resolution in the low bits", "", &TW_SetResolution, 0x10000 + 300, 1, 0, 0},
      {"colour type offered", "", &TW_SetColorType, 4, 1, 0, 0},
      {"colour type not offered", "", &TW_SetColorType, 2, 0, 0x8001, 0},
      {"light source without", "", &TW_SetLightSource, 7, 0, 0x8001, 0},
      {"scan mode 3", "", &TW_SetScanMode, 3, 0, 0x8001, 0},
      {"rotation 4", "", &TW_SetRotation, 4, 0, 0x8001, 0},
      {"rotation 0x13", "", &TW_SetRotation, 0x13, 1, 0, 0},
      {"compression 4", "", &TW_SetCompression, 4, 0, 0x8001, 0},
      {"despeckle 6", "", &TW_SetDespeckle, 6, 0, 0x8001, 0},
      {"despeckle 5", "", &TW_SetDespeckle, 5, 1, 0, 0},
      {"scan size not in the table", "", &TW_SetScanSize, 8, 0, 0x8001, 0},
      {"scan size letter", "", &TW_SetScanSize, 3, 1, 0, 0},
  };
  for (const Case& c : cases) {
    // A new rig per case, so no stored setting or status word carries over from the previous case.
    Rig rig;
    rig.script("a", base_script("One", c.extra));
    ASSERT_TRUE(rig.start_and_open()) << c.what;
    // The "resolution in the low bits" case passes 0x10000 + 300 and expects it to pass as 300, so
    // only the low 16 bits of the argument are judged.
    EXPECT_EQ(c.result, c.set(c.value)) << c.what;
    EXPECT_EQ(c.status, status_of()) << c.what;
    EXPECT_EQ(c.condition, condition_of()) << c.what;
  }
}

// Each setter's value is read back through its getter and, where it reaches the exported property
// record, through that record.
TEST(Settings, StoredValuesReadBack) {
  Rig rig;
  rig.script("a", base_script("One"));
  ASSERT_TRUE(rig.start_and_open());
  EXPECT_EQ(1, TW_SetBlankSkip(5000));
  // The setter accepted 5000 yet the stored value reads back 1000. The getter accepts a null out
  // pointer.
  EXPECT_EQ(1000, TW_GetNowBlankSkip(nullptr));
  EXPECT_EQ(1, TW_SetResolution(400));
  int16_t out = 0;
  // The getter both returns the value and writes it through the pointer it is given.
  EXPECT_EQ(400, TW_GetNowResolution(&out));
  EXPECT_EQ(400, out);
  // Setting the resolution also writes the record's YResolution, as a double.
  EXPECT_EQ(400.0, TW_GetTwainProperty()->YResolution);
  EXPECT_EQ(0, TW_SetColorType(8));  // colour comes at 24 bits only
  EXPECT_EQ(1, TW_SetColorType(4));
  EXPECT_EQ(4, TW_GetNowColorType(nullptr));
  // Colour type 4 is stored in the record's PixelType as TWPT_GRAY.
  EXPECT_EQ(TWPT_GRAY, TW_GetTwainProperty()->PixelType);
  EXPECT_EQ(0, TW_SetScanSize(1));  // A4 is longer than the source
  EXPECT_EQ(1, TW_SetScanSize(3));
  EXPECT_EQ(3, TW_GetNowScanSize(nullptr));
  // Size 3 is the letter size of the case table. Its right edge is 8.5 in × 25.4 = 215.9 mm.
  EXPECT_NEAR(215.9, TW_GetNowScanRight(nullptr), 1e-9);
  // A custom edge leaves no paper size.
  EXPECT_EQ(0, TW_SetScanLeft(-1.0));
  EXPECT_EQ(0x8001, status_of());
  // A valid custom left edge is accepted and resets the size code to 0, as the next line reads.
  EXPECT_EQ(1, TW_SetScanLeft(10.0));
  EXPECT_EQ(0, TW_GetNowScanSize(nullptr));
  double mm = 0;
  // Edges are read back in millimetres, both as the return value and through the pointer.
  EXPECT_NEAR(10.0, TW_GetNowScanLeft(&mm), 1e-9);
  EXPECT_NEAR(10.0, mm, 1e-9);
  // 11 in × 25.4 = 279.4 mm, so a bottom of 280 is refused.
  EXPECT_EQ(0, TW_SetScanBottom(280.0));  // past 11 inches
  // The physical width reads 215.9 mm, the 8.5-inch width of the base script's source.
  EXPECT_NEAR(215.9, TW_CapPhysicalWidth(&mm), 1e-9);
  EXPECT_NEAR(215.9, mm, 1e-9);
  // Indicators: supported nowhere here, so the flag reads 1.
  EXPECT_EQ(1, TW_CapIndicators(nullptr));
  // The base script declares no duplex unit, so the duplex flag reads 0.
  EXPECT_EQ(0, TW_CapDuplex(nullptr));
  EXPECT_EQ(0, TW_CapNumberingMode(nullptr));
  // Index -1 is refused with status 0x8001, and so is an index equal to the count.
  EXPECT_EQ(0, TW_CapResolutionList(-1));
  EXPECT_EQ(0x8001, status_of());
  EXPECT_EQ(0, TW_CapResolutionList(TW_CapResolutionCnt()));
  EXPECT_EQ(0x8001, status_of());
  // Index 0 gives the first listed resolution, 100.
  EXPECT_EQ(100, TW_CapResolutionList(0));
}

// A scan mode set between StartTwain and the open is accepted but not kept: it reads back 1. The
// open fills the records from the source and replaces it.
TEST(Settings, ScanModeBeforeAnyOpen) {
  Rig rig;
  rig.script("a", base_script("One"));
  ASSERT_EQ(1, TW_StartTwain(rig.window));
  // The records are still clear: no feeder bit.
  EXPECT_EQ(1, TW_SetScanMode(2));
  EXPECT_EQ(1, TW_GetNowScanMode(nullptr));
  ASSERT_EQ(1, TW_OpenScanner());
  // Once the source is open, its feeder flags read 3.
  EXPECT_EQ(3, TW_GetTwainSpec()->FeederFlags);
  EXPECT_EQ(2, TW_GetNowScanMode(nullptr));  // the fill's feed mode
  // 0x12 is accepted and reads back whole, while the record's FeedMode stays 2.
  EXPECT_EQ(1, TW_SetScanMode(0x12));
  EXPECT_EQ(0x12, TW_GetNowScanMode(nullptr));
  EXPECT_EQ(2, TW_GetTwainProperty()->FeedMode);
}

// Size code 257 is judged against the source's layout width. An 8.5 × 14 inch source refuses it;
// an 11.69 × 16.54 inch one accepts it. A scripted supported-sizes list does not make the 8.5-inch
// source accept it.
TEST(Settings, PaperSizesAgainstTheSourcesWidth) {
  struct Case {
    const char* layout;
    const char* sizes;
    int result;
  } cases[] = {
      {"layout 8.5 14\n", "", 0},
      {"layout 11.69 16.54\n", "", 1},
      {"layout 8.5 14\n", "cap ICAP_SUPPORTEDSIZES UINT16 enum 0 1 current 0\n", 0},  // 257 is never a source's code
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.script("a", base_script("One", std::string(c.layout) + c.sizes));
    ASSERT_TRUE(rig.start_and_open());
    EXPECT_EQ(c.result, TW_SetScanSize(257)) << c.layout;
    // Acceptance leaves status 0; refusal leaves 0x8001.
    EXPECT_EQ(c.result ? 0 : 0x8001, status_of());
  }
  Rig rig;
  // From this enumeration the count reads 2, with code 3 at index 1.
  rig.script("a", base_script("One", "cap ICAP_SUPPORTEDSIZES UINT16 enum 0 1 3 current 0\n"));
  ASSERT_TRUE(rig.start_and_open());
  const int16_t n = TW_CapSupportedSizeCnt();
  EXPECT_EQ(2, n);
  EXPECT_EQ(3, TW_CapSupportedSizeList(1));
  // An index equal to the count is refused with status 0x8001.
  EXPECT_EQ(0, TW_CapSupportedSizeList(n));
  EXPECT_EQ(0x8001, status_of());
  // A size the source lists is sent as its code.
  EXPECT_EQ(1, TW_SetScanSize(1));
  EXPECT_EQ(1, TW_GetTwainProperty()->SourceSizeCode);
}

// Before any open, the feeder query fails with status 0x8004. With one sheet loaded it reads 1.
// After that sheet is transferred it reads 2. Each answer is returned and also written through the
// pointer.
TEST(Settings, FeederLoadedAsksTheSource) {
  Rig rig;
  rig.file("p.pbm", "P1\n1 1\n0\n");
  rig.script("a", base_script("Feeder", "load p.pbm\n"));
  // A second source, NoFeeder, whose CAP_FEEDERENABLED reads 1 and which accepts only 0 for it.
  rig.script("b", base_script("NoFeeder", "cap CAP_FEEDERENABLED BOOL one 1\naccept CAP_FEEDERENABLED 0\n"));
  ASSERT_EQ(1, TW_StartTwain(rig.window));
  int16_t out = -1;
  EXPECT_EQ(0, TW_GetNowFeederLoaded(&out));
  EXPECT_EQ(0x8004, status_of());
  ASSERT_EQ(1, TW_OpenScanner());
  EXPECT_EQ(1, TW_GetNowFeederLoaded(&out));
  EXPECT_EQ(1, out);
  // The load goes out: the hopper is empty.
  TW_USERINTERFACE ui{0, 0, rig.window};
  // Enabled without the user interface. The source then posts a message that the next lines hand
  // back to it as an event.
  ASSERT_EQ(0u, TW_CallTwain(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui));
  TW_PENDINGXFERS pending;
  plat::MSG msg;
  ASSERT_TRUE(plat::PeekMessage(&msg, true));
  TW_EVENT ev{&msg, 0};
  // The posted message is recognised as a source event, which starts the transfer.
  ASSERT_EQ(TWRC_DSEVENT, TW_CallTwain(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &ev));
  TW_HANDLE dib = nullptr;
  // The native transfer gives a DIB handle that the caller must free with GlobalFree.
  ASSERT_EQ(TWRC_XFERDONE, TW_CallTwain(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib));
  plat::GlobalFree(dib);
  // Ends the transfer before disabling the source.
  ASSERT_EQ(0u, TW_CallTwain(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending));
  ASSERT_EQ(0u, TW_CallTwain(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui));
  EXPECT_EQ(2, TW_GetNowFeederLoaded(&out));
  EXPECT_EQ(2, out);
  // A source whose feeder cannot be enabled answers "unknown" without a failure.
  ASSERT_EQ(1, TW_SelectScanner(0, 1));
  ASSERT_EQ(1, TW_OpenScanner());
  EXPECT_EQ(0, TW_GetNowFeederLoaded(&out));
  // Status 0: the "unknown" answer records no failure.
  EXPECT_EQ(0, status_of());
}

// Every setter is called against a source scripting threshold, light source, duplex, indicators
// and feeder capabilities. apply_property's triplet traffic is then compared with a golden log.
TEST(Apply, GenericSourceGetsTheSettings) {
  Rig rig;
  rig.script("a", base_script("Generic",
                              "cap ICAP_THRESHOLD FIX32 range 0 100 1 current 50\n"
                              "cap ICAP_LIGHTSOURCE UINT16 enum 0 1 2 4 current 3\n"
                              "cap CAP_DUPLEX UINT16 one 1\n"
                              "cap CAP_DUPLEXENABLED BOOL one 0\n"
                              "cap CAP_INDICATORS BOOL one 1\n"
                              "cap CAP_FEEDERLOADED BOOL one 1\n"));
  ASSERT_TRUE(rig.start_and_open());
  // Edges in millimetres: 25.4, 12.7, 203.2 and 254.0 are 1, 0.5, 8 and 10 inches.
  ASSERT_EQ(1, TW_SetScanLeft(25.4));
  ASSERT_EQ(1, TW_SetScanTop(12.7));
  ASSERT_EQ(1, TW_SetScanRight(203.2));
  ASSERT_EQ(1, TW_SetScanBottom(254.0));
  ASSERT_EQ(1, TW_SetResolution(300));
  ASSERT_EQ(1, TW_SetColorType(4));
  ASSERT_EQ(1, TW_SetThreshold(200));
  ASSERT_EQ(1, TW_SetLightSource(2));
  ASSERT_EQ(1, TW_SetDuplex(1));
  ASSERT_EQ(1, TW_SetIndicators(0));
  ASSERT_EQ(1, TW_SetScanMode(2));
  // Discards the log of the open and the setters, so the golden file holds only what
  // apply_property sends.
  rig.take_log();
  // apply_property returns the status word; 0 means every setting was applied.
  ASSERT_EQ(0, scanlink::apply_property());
  const std::string log = rig.take_log();
  EXPECT_TRUE(testkit::matches_golden("golden/apply_generic.log", log));
}

TEST(Apply, FrameIsClampedWithinTheToleranceAndRefusedPastIt) {
  struct Case {
    double extra;
    uint16_t status;
    const char* frame;
  } cases[] = {
      {0.1, 0, "[0.00000 0.00000 8.49998 11.00000]"},
      {0.3, 0x8001, nullptr},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.script("a", base_script("Generic"));
    ASSERT_TRUE(rig.start_and_open());
    // The record's edges are written directly, so the setters' own edge checks are bypassed.
    TwainProperty& p = *TW_GetTwainProperty();
    p.Left = 0;
    p.Top = 0;
    p.Right = 8.5 + c.extra;
    p.Bottom = 10;
    // Drains the log of the open, so the search below sees only apply_property's triplets.
    rig.take_log();
    EXPECT_EQ(c.status, scanlink::apply_property()) << c.extra;
    const std::string log = rig.take_log();
    // The clamped case looks for the frame that was actually sent, with both right and bottom set
    // a little inside 8.5 and 10.
    if (c.frame) {
      EXPECT_NE(std::string::npos, log.find(std::string("DAT_IMAGELAYOUT MSG_SET [0.00000 0.00000 8.49998 9.99998]")))
          << log;
    } else {
      EXPECT_EQ(std::string::npos, log.find("DAT_IMAGELAYOUT MSG_SET")) << log;
    }
  }
}

}  // namespace
