// Scanner types and model modules on the virtual source impersonating each
// product: the type lookup and KnownScanner, the vendor blocks by byte
// offset, the endorser block, and open, apply and a one-sheet scan of each
// type against a golden triplet log.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/bytes.h"
#include "testkit/golden.h"
#include "twainio/SCANLINK/tests/rig.h"
#include "twainio/SCANLINK/twint.h"
#include "twainio/SCANLINK/twmodel.h"

namespace {

using twtest::Rig;
using twtest::status_of;

// Renders a zero-filled block of size bytes as two lowercase hex digits per byte, high nibble
// first, after setting each listed (offset, value) pair in list order. For example, size 2 with
// {{1, 0xA5}} gives "00a5".
std::string hex_block(size_t size, std::vector<std::pair<size_t, uint8_t>> bytes) {
  std::vector<uint8_t> b(size, 0);
  for (const auto& [at, v] : bytes) b[at] = v;
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t v : b) {
    out += digits[v >> 4];
    out += digits[v & 15];
  }
  return out;
}

// A one-sheet feeder source of the given name, protocol and extra lines.
std::string model_script(const std::string& name, const std::string& protocol, const std::string& extra) {
  // The source script: fixed resolution, pixel type, feeder and transfer caps, then the caller's
  // extra lines, then the page load. The extra lines therefore come after the fixed caps and just
  // before "load page.pbm".
  return "name " + name + "\nmanufacturer Korvant\nfamily Test\nprotocol " + protocol +
         "\nlayout 2 1\n"
         "cap ICAP_XRESOLUTION FIX32 enum 100 200 current 0 default 0\n"
         "cap ICAP_YRESOLUTION FIX32 enum 100 200 current 0 default 0\n"
         "cap ICAP_PIXELTYPE UINT16 enum 0 current 0 default 0\n"
         "cap CAP_DUPLEX UINT16 one 0\ncap CAP_FEEDERENABLED BOOL one 1\ncap CAP_AUTOFEED BOOL one 1\n"
         "cap CAP_XFERCOUNT INT16 one -1\ncap ICAP_BITORDER UINT16 one 1\n"
         "cap ICAP_BITDEPTHREDUCTION UINT16 one 0\n" +
         extra + "load page.pbm\n";
}

// Vendor blocks and custom caps used with "Korvant R4410A" in the golden run. The 74-byte block
// 0x8065 is zero except bytes 28 and 38, which are set to 1.
const std::string kVesk =
    "vendor 0x8065 74 " + hex_block(74, {{28, 1}, {38, 1}}) +
    "\nvendor 0x8003 64\nvendor 0x80C8 4\n"
    "cap 0x8002 FIX32 one 0\ncap 0x8003 FIX32 one 0\ncap 0x80CA UINT16 one 0\ncap 0x8001 BOOL one 0\n"
    "cap 0x80CE UINT16 one 0\ncap 0x80C8 BOOL one 0\ncap 0x806B UINT16 one 0\ncap 0x80CF UINT16 one 0\n";
// Custom caps only, with no vendor blocks, for the "Norbeck ND-RX20S" golden run.
const std::string kPalvine =
    "cap 0x8080 BOOL one 0\ncap 0x8081 UINT16 one 0\ncap 0x8083 FIX32 one 0\ncap 0x8084 FIX32 one 0\n"
    "cap 0x8093 BOOL one 0\ncap 0x8095 UINT16 one 0\n";
// The 256-byte block carries the text "X7720" from offset 12, the same model text that the
// ModelBlocks test reads from that offset.
const std::string kFenn = "vendor 0x8001 256 " +
                          hex_block(256, {{12, 'X'}, {13, '7'}, {14, '7'}, {15, '2'}, {16, '0'}, {25, 'e'}}) +
                          "\nvendor 0x8003 64\ncap 0x8001 BOOL one 0\ncap 0x8002 FIX32 one 0\ncap 0x8003 FIX32 one 0\n";
// Two custom caps, shared by the type-4 and forced type-5 golden runs on the "CFM Twain32 (Canon)"
// name.
const std::string kDr3020 = "cap 0x880A UINT16 one 1\ncap 0x880B BOOL one 0\n";

// Builds a rig whose registry, page file and script "a" are in place before the test calls
// TW_StartTwain.
struct ModelRig : Rig {
  explicit ModelRig(const std::string& name, const std::string& protocol = "1 6", const std::string& extra = "") {
    sb.set_dword(HKEY_LOCAL_MACHINE, twtest::kScanlinkKey, "TwainTimer", 0);
    // A 16 x 2 plain PBM whose rows hold opposite runs of four pixels. This gives every one-sheet
    // scan the same small known image.
    file("page.pbm", "P1\n16 2\n1 1 1 1 0 0 0 0 1 1 1 1 0 0 0 0\n0 0 0 0 1 1 1 1 0 0 0 0 1 1 1 1\n");
    script("a", model_script(name, protocol, extra));
  }
};

// Starts at -1, so the value stays -1 if TW_GetScannerType writes nothing.
int16_t type_after_open() {
  int16_t type = -1;
  TW_GetScannerType(&type);
  return type;
}

// Each case opens a fresh rig and checks the type chosen at open. The cases show these rules: the
// "(FENN210)" name gives 2 while "TWAIN32 3.0" gives 3; the all-lowercase name finds no row and
// gives 0; and a type forced between start and open replaces the 4 the name would give.
TEST(ScannerTypes, TheProductNameGivesTheType) {
  struct Case {
    const char* name;
    int forced;
    int16_t type;
  } cases[] = {
      {"Korvant R4410A", 0, 1},
      {"Norbeck ND-RX20S", 0, 2},
      {"KORVANT TWAIN32(FENN210) 2.1", 0, 2},
      {"KORVANT TWAIN32 3.0", 0, 3},
      {"korvant twain32", 0, 0},
      {"CFM Twain32 (Canon) 1.0", 0, 4},
      {"CFM Twain32 (Canon) 1.0", 5, 5},
  };
  for (const Case& c : cases) {
    ModelRig rig(c.name);
    ASSERT_EQ(TW_StartTwain(rig.window), 1);
    if (c.forced) {
      // Forcing answers 0 on success here, not 1 like the start and open exports.
      ASSERT_EQ(TW_SetScannerType(c.forced), 0);
    }
    ASSERT_EQ(TW_OpenScanner(), 1) << c.name;
    EXPECT_EQ(type_after_open(), c.type) << c.name;
  }
  // Type 6 lies outside the types that can be forced, so the call is refused with TWST_BADARG.
  EXPECT_EQ(TW_SetScannerType(6), TWST_BADARG);
}

TEST(ScannerTypes, KnownScannerEntriesJoinTheTable) {
  // Merged rows stay for the process: this test's names are its own.
  ModelRig rig("ABC Scanner 2");
  // The entry name "ABC Scanner" matches the product "ABC Scanner 2", so the product gets type 4.
  rig.sb.set_string(HKEY_LOCAL_MACHINE, twtest::kScanlinkKey, "KnownScanner", "4:ABC Scanner;1:XYZ");
  ASSERT_EQ(TW_StartTwain(rig.window), 1);
  ASSERT_EQ(TW_OpenScanner(), 1);
  EXPECT_EQ(type_after_open(), 4);
  // Each rig needs its own start and open. Ending the session first lets the next start read that
  // rig's registry.
  TW_EndTwain();
  // "1:XYZ" had no final ';'; row 5's old name is gone.
  for (const char* name : {"XYZ", "CFM Twain32 (Canon)"}) {
    ModelRig other(name);
    ASSERT_EQ(TW_StartTwain(other.window), 1);
    ASSERT_EQ(TW_OpenScanner(), 1);
    EXPECT_EQ(type_after_open(), 0) << name;
    TW_EndTwain();
  }
  // Nine entries of new types fill rows 6-8; the rest find no row.
  ModelRig nine("Type9 unit");
  std::string entries;
  // Builds "6:Type6;7:Type7;...;14:Type14;", which is nine entries.
  for (int t = 6; t <= 14; ++t) entries += std::to_string(t) + ":Type" + std::to_string(t) + ";";
  nine.sb.set_string(HKEY_LOCAL_MACHINE, twtest::kScanlinkKey, "KnownScanner", entries);
  ASSERT_EQ(TW_StartTwain(nine.window), 1);
  ASSERT_EQ(TW_OpenScanner(), 1);
  // The name "Type9 unit" finds no row, because Type9 is among the entries left out.
  EXPECT_EQ(type_after_open(), 0);
  TW_EndTwain();
  // This rig sets no KnownScanner value. The type 8 it gets therefore comes from the rows merged
  // by the previous start.
  ModelRig eight("Type8 unit");
  ASSERT_EQ(TW_StartTwain(eight.window), 1);
  ASSERT_EQ(TW_OpenScanner(), 1);
  EXPECT_EQ(type_after_open(), 8);
  TW_EndTwain();
  // A value longer than 511 bytes counts up to there: its first entry
  // still joins, and the entry cut at byte 511 has lost its ';'.
  std::string long_value = "4:Long Unit;" + std::string(490, 'x') + ";";
  ASSERT_LT(long_value.size(), 511u);
  long_value += "5:Cut Unit;";
  ASSERT_GT(long_value.size(), 511u);
  long_value += std::string(100, 'y') + ";";
  ModelRig longer("Long Unit");
  longer.sb.set_string(HKEY_LOCAL_MACHINE, twtest::kScanlinkKey, "KnownScanner", long_value);
  ASSERT_EQ(TW_StartTwain(longer.window), 1);
  ASSERT_EQ(TW_OpenScanner(), 1);
  EXPECT_EQ(type_after_open(), 4);
  TW_EndTwain();
  ModelRig cut("Cut Unit");
  ASSERT_EQ(TW_StartTwain(cut.window), 1);
  ASSERT_EQ(TW_OpenScanner(), 1);
  // The cut entry joined no row, so "Cut Unit" falls back to 0.
  EXPECT_EQ(type_after_open(), 0);
  TW_EndTwain();
  // Row 5 back as it was, for the tests that run after this one.
  ModelRig back("CFM Twain32 (Canon)");
  // Puts the original name back with type 4, because merged rows outlive this test.
  back.sb.set_string(HKEY_LOCAL_MACHINE, twtest::kScanlinkKey, "KnownScanner", "4:CFM Twain32 (Canon);");
  ASSERT_EQ(TW_StartTwain(back.window), 1);
  ASSERT_EQ(TW_OpenScanner(), 1);
  EXPECT_EQ(type_after_open(), 4);
}

// An all-zero vesk block reports no endorser. With the high bytes of the little-endian words at 28
// and 38 both set, the reader reports both endorser and duplex.
TEST(ModelBlocks, InformationBlocksAreReadByOffset) {
  uint8_t vesk[74] = {};
  EXPECT_FALSE(scanlink::read_vesk_info(vesk).endorser);
  vesk[29] = 0x01;  // high byte of the 16-bit word at 28
  vesk[41] = 0x80;  // high byte of the 32-bit word at 38
  EXPECT_TRUE(scanlink::read_vesk_info(vesk).endorser);
  EXPECT_TRUE(scanlink::read_vesk_info(vesk).duplex);
  // The fenn reader takes the model text from offset 12 and an 'e' at 31. Both flags read true
  // here.
  uint8_t fenn[256] = {};
  std::memcpy(fenn + 12, "X7720", 5);
  fenn[31] = 'e';
  EXPECT_TRUE(scanlink::read_fenn_info(fenn).feeder);
  EXPECT_TRUE(scanlink::read_fenn_info(fenn).endorser);
  // Changing the model text to "X7721" clears the feeder flag. An uppercase 'E' at 31 clears the
  // endorser flag, so only the lowercase letter counts.
  fenn[16] = '1';
  fenn[31] = 'E';
  EXPECT_FALSE(scanlink::read_fenn_info(fenn).feeder);
  EXPECT_FALSE(scanlink::read_fenn_info(fenn).endorser);
}

// The block as hand-laid bytes: 64, zero but for the given bytes.
std::vector<uint8_t> laid(std::vector<std::pair<size_t, std::vector<uint8_t>>> parts) {
  std::vector<uint8_t> b(64, 0);
  for (const auto& [at, bytes] : parts) std::memcpy(b.data() + at, bytes.data(), bytes.size());
  return b;
}
// Returns the string's bytes without its terminating zero. A run copied by laid therefore leaves
// the block's next byte at zero.
std::vector<uint8_t> text(const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s)); }

TEST(Endorser, TheBlockAgainstHandLaidBytes) {
  scanlink::property() = TwainProperty{};
  scanlink::property().NumberingPosition = 100.0;  // 3.937 inches: 3 and 0xEFDF / 65536
  scanlink::spec().ScannerType = 1;
  // The mm-to-inch factor is 1/25.4. The FIX32 result appears in the expected blocks at offset 14
  // as the whole byte, a zero, then the fraction low byte first.
  const TW_FIX32 pos = scanlink::double_to_fix(100.0 * 0.03937007874015748);
  const uint8_t whole = static_cast<uint8_t>(pos.Whole), lo = static_cast<uint8_t>(pos.Frac),
                hi = static_cast<uint8_t>(pos.Frac >> 8);
  // The cases give the 16-bit counter little-endian at 4, for example 42 as {42, 0} and 65535 as
  // {FF, FF}. They give the format text from 23 with the five-digit counter replaced by "%05d".
  // Type 1 upper-cases the text and turns '.' into '+'. When the endorser is off, only the bytes
  // at 2, 6 and 18 remain.
  struct Case {
    const char* text;
    bool on;
    int type;
    std::vector<uint8_t> want;
  } cases[] = {
      {"No-00042", true, 1,
       laid({{0, {1, 0}}, {2, {1, 0}}, {4, {42, 0}}, {6, {1, 0, 0, 1}}, {14, {whole, 0, lo, hi}},
             {18, {0, 0, 0, 1}}, {23, text("NO-%05d")}})},
      {"No.00042", true, 1,
       laid({{0, {1, 0}}, {2, {1, 0}}, {4, {42, 0}}, {6, {1, 0, 0, 1}}, {14, {whole, 0, lo, hi}},
             {18, {0, 0, 0, 1}}, {23, text("NO+%05d")}})},
      {"No-00042", false, 1, laid({{2, {1, 0}}, {6, {1, 0, 0, 1}}, {18, {0, 0, 0, 1}}})},
      // A forced text shorter than a counter: all of it is the prefix.
      {"ok", true, 1,
       laid({{0, {1, 0}}, {2, {1, 0}}, {6, {1, 0, 0, 1}}, {14, {whole, 0, lo, hi}}, {18, {0, 0, 0, 1}},
             {23, text("OK%05d")}})},
      // Type 3 keeps lower case and punctuation, and counts the text.
      {"ab~.65535", true, 3,
       laid({{0, {1, 0}}, {4, {0xFF, 0xFF}}, {6, {0, 0, 0, 1}}, {14, {whole, 0, lo, hi}}, {22, {9}},
             {23, text("ab+.%05ud")}})},
  };
  for (const Case& c : cases) {
    scanlink::spec().ScannerType = static_cast<int16_t>(c.type);
    // Type 1 takes the vesk default record and every other type here takes the fenn one. The
    // record decides which bytes come from the defaults.
    const uint8_t* record = c.type == 1 ? scanlink::vesk_endorser_record() : scanlink::fenn_endorser_record();
    uint8_t block[64];
    // All 64 bytes are compared. Any byte the builder leaves unwritten would show as whatever the
    // stack held.
    scanlink::make_endorser_block(c.text, c.on, record, block);
    EXPECT_EQ(std::vector<uint8_t>(block, block + 64), c.want) << c.text;
  }
}

TEST(Endorser, AnApplicationsFormatIsSubstitutedWithinTheBlock) {
  scanlink::spec().ScannerType = 1;
  // The default record is written in place, which is why a copy is saved first. Every later caller
  // of make_endorser_block with this record would otherwise see the test's formats.
  uint8_t* record = TW_GetVeskEndorsorDefault();
  uint8_t saved[64];
  std::memcpy(saved, record, 64);
  struct Case {
    const char* format;
    std::string want;
  } cases[] = {
      {"%s%n%s", "INV-%n%s"},
      {"%d%%%s%x", "%d%INV-%x"},
      // Without a zero in the record, and longer than the block holds.
      {"%s0123456789012345678901234567890123456789", "INV-012345678901234567890123456789012345"},
  };
  for (const Case& c : cases) {
    // Bytes 23 to 63 are cleared so that a shorter format is zero-terminated in the record. The
    // long third case fills all 41 bytes, which leaves no zero.
    std::memset(record + 23, 0, 41);
    std::memcpy(record + 23, c.format, std::min<size_t>(41, std::strlen(c.format)));
    uint8_t block[64];
    scanlink::make_endorser_block("INV-00007", true, record, block);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block + 23)), c.want) << c.format;
    // Worked case: 41 format bytes hold "%s" and 39 digits. Substitution yields "INV-" and 36
    // digits, which is 40 bytes from 23 to 62, and byte 63 stays zero.
    EXPECT_EQ(block[63], 0);
  }
  // Restores the shared record for the tests that run after this one.
  std::memcpy(record, saved, 64);
}

// Open, apply and a one-sheet scan of each type against its golden log.
TEST(ModelModules, OpenApplyAndScanAgainstGoldenLogs) {
  struct Case {
    const char* golden;
    const char* name;
    std::string extra;
    int forced;
  } cases[] = {
      {"golden/model_type1.log", "Korvant R4410A", kVesk, 0},
      {"golden/model_type2.log", "Norbeck ND-RX20S", kPalvine, 0},
      {"golden/model_type3.log", "KORVANT TWAIN32 3.0", kFenn, 0},
      {"golden/model_type4.log", "CFM Twain32 (Canon)", kDr3020, 0},
      {"golden/model_type5.log", "CFM Twain32 (Canon)", kDr3020, 5},
  };
  for (const Case& c : cases) {
    ModelRig rig(c.name, "1 6", c.extra);
    // The margin values are set for all five cases, so every golden log is made with them present.
    rig.sb.set_dword(HKEY_LOCAL_MACHINE, twtest::kScanlinkKey, "DR3020Xmargin", 40);
    rig.sb.set_dword(HKEY_LOCAL_MACHINE, twtest::kScanlinkKey, "DR3020Ymargin", 20);
    ASSERT_EQ(TW_StartTwain(rig.window), 1);
    // The forced type 5 is the only case set before open. The type-4 case uses the same name
    // unforced.
    if (c.forced) TW_SetScannerType(c.forced);
    ASSERT_EQ(TW_OpenScanner(), 1) << c.name;
    ASSERT_EQ(TW_SetResolution(200), 1);
    // An area of 40 x 20 mm from the top left corner.
    ASSERT_EQ(TW_SetScanRight(40), 1);
    ASSERT_EQ(TW_SetScanBottom(20), 1);
    // Where no endorser is reported, mode 2 is stored as 1, as the numbering export test in the
    // page file tests shows.
    TW_SetNumberingMode(2);
    TW_SetNumberingData("No-00042");
    // Only the unforced type-1 case also sets external unload and a forced text. TW_ForceNumbering
    // is refused on other scanners, as the next test shows.
    if (c.forced == 0 && std::string(c.name) == "Korvant R4410A") {
      ASSERT_EQ(TW_SetExtUnload(1), 1);
      ASSERT_EQ(TW_ForceNumbering("PAID"), 1);
    }
    // On failure, the library status is printed in hex next to the name.
    EXPECT_EQ(TW_ScantoMem(0), 1) << c.name << std::hex << " " << status_of();
    TW_EndTwain();
    // The log is taken after TW_EndTwain, so the closing steps are part of what the golden file
    // must match.
    EXPECT_TRUE(testkit::matches_golden(c.golden, rig.take_log())) << c.name;
  }
}

TEST(ModelModules, TypeOneSettingsNeedATypeOneScanner) {
  // "Generic One" matches no row, so the scanner has type 0.
  ModelRig rig("Generic One");
  ASSERT_TRUE(rig.start_and_open());
  EXPECT_EQ(TW_SetAuto1Gamma(2), 0);
  EXPECT_EQ(status_of(), 1);
  EXPECT_EQ(twtest::condition_of(), 6);  // the scanner lacks the feature
  EXPECT_EQ(TW_ForceNumbering("X"), 0);
  TW_EndTwain();
  ModelRig vesk("Korvant R4410A", "1 6", kVesk);
  ASSERT_TRUE(vesk.start_and_open());
  // Each case gives a setter, its getter, the value passed, the setter's expected result and the
  // value the getter must then return. A refused value leaves the earlier one in place: gamma 4
  // keeps 3, and feed mode 3 keeps 0. Filter 5 is accepted yet reads back as 1.
  struct Case {
    int (*set)(int32_t);
    int16_t (*get)(int16_t*);
    int32_t value;
    int result;
    int16_t stored;
  } cases[] = {
      {TW_SetAuto1Gamma, TW_GetNowAuto1Gamma, 3, 1, 3},          {TW_SetAuto1Gamma, TW_GetNowAuto1Gamma, 4, 0, 3},
      {TW_SetAuto1Threshold, TW_GetNowAuto1Threshold, 7, 1, 7},  {TW_SetAuto1Filter, TW_GetNowAuto1Filter, 5, 1, 1},
      {TW_SetExtFeedmode, TW_GetNowExtFeedmode, 3, 0, 0},        {TW_SetExtTrace, TW_GetNowExtTrace, 2, 1, 2},
      {TW_SetExtPreread, TW_GetNowExtPreread, 5, 1, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.set(c.value), c.result) << c.value;
    // The getters take nullptr as their out pointer and still return the current value.
    EXPECT_EQ(c.get(nullptr), c.stored) << c.value;
  }
  // The spec and property are read straight from the library's records after a type-1 open with
  // the kVesk blocks.
  const TwainSpec& sp = *TW_GetTwainSpec();
  EXPECT_EQ(sp.EndorserSupported, 129);
  EXPECT_EQ(sp.DuplexSupported, 129);
  EXPECT_EQ(sp.BlackFrameSupported, 129);
  EXPECT_EQ(TW_GetTwainProperty()->NumberingPosition, 100.0);
}

}  // namespace
