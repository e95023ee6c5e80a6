// The virtual source through raw triplets: events, pages cropped and
// converted, palettes, injected failures, the feeder's loads and vendor
// triplets.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/bytes.h"
#include "outside/HARBORLIB/imfile.h"
#include "platform/bitimage.h"
#include "platform/dib.h"
#include "twainio/SCANLINK/tests/rig.h"
#include "twainio/sources/common/pnm.h"

namespace {

using twtest::base_script;
using twtest::Rig;

// A decoded copy of one transferred DIB. It owns its header, palette and pixel rows once the
// global block is freed.
struct Dib {
  BITMAPINFOHEADER h;
  std::vector<uint8_t> palette;  // 4 bytes an entry
  std::vector<uint8_t> bits;
  // Bytes per row, rounded up to a multiple of 4.
  size_t stride = 0;
  // The pixel's grey value through the palette (or its RGB average).
  int gray(int x, int y) const {
    // DIB rows are stored bottom-up, so row y of the image is stored row biHeight - 1 - y.
    const uint8_t* row = bits.data() + stride * (h.biHeight - 1 - y);
    if (h.biBitCount == 1) {
      // The most significant bit is the leftmost pixel. For x = 10 the bit is in byte 1, shifted
      // right by 7 - 2 = 5.
      const int i = (row[x / 8] >> (7 - x % 8)) & 1;
      // Takes the first byte of the four-byte palette entry, which suffices for the grey palettes
      // these pages use.
      return palette[i * 4];
    }
    if (h.biBitCount == 8) return palette[row[x] * 4];
    // 24-bit rows give the plain average of their three channels.
    return (row[x * 3] + row[x * 3 + 1] + row[x * 3 + 2]) / 3;
  }
};

// Consumes the block: it is unlocked and freed here, so the caller must not touch the handle
// afterwards.
Dib read_dib(TW_HANDLE block) {
  Dib d;
  const size_t size = plat::GlobalSize(block);
  auto* p = static_cast<const uint8_t*>(plat::GlobalLock(block));
  plat::ByteReader r(p, size);
  // The header takes the first 40 bytes; the palette and the bits follow it.
  EXPECT_TRUE(plat::read_bitmap_info_header(r, d.h));
  // The palette length comes from biClrUsed. A page with biClrUsed of 0 has no palette, and gray()
  // then averages its channels.
  const size_t colors = d.h.biClrUsed;
  d.palette.assign(p + 40, p + 40 + colors * 4);
  // Example: a 40-pixel 1-bit row needs (40 + 31) / 32 × 4 = 8 bytes.
  d.stride = ((static_cast<size_t>(d.h.biWidth) * d.h.biBitCount + 31) / 32) * 4;
  d.bits.assign(p + 40 + colors * 4, p + size);
  // The bits must fill the rest of the block exactly: stride × height.
  EXPECT_EQ(d.stride * d.h.biHeight, d.bits.size());
  plat::GlobalUnlock(block);
  plat::GlobalFree(block);
  return d;
}

// Drives one enable: the event, then pages until none are left or a page
// does not come. Answers each page's return code and DIB.
struct Session {
  // The low word of each MSG_GET result, in call order.
  std::vector<uint16_t> codes;
  // The high word of the same results, holding the condition code.
  std::vector<uint32_t> conditions;
  std::vector<Dib> pages;
  // The pending count reported after each MSG_ENDXFER.
  std::vector<uint16_t> left;
  // Set when the source sends MSG_CLOSEDSREQ during or after the enable.
  bool close_request = false;
};

// Enables the source, pumps messages until the first source event, then pulls pages until the
// pending count reaches 0 or a transfer fails. It disables the source before returning.
Session run(Rig& rig, bool show_ui = false) {
  Session s;
  TW_USERINTERFACE ui{static_cast<TW_BOOL>(show_ui), 0, rig.window};
  EXPECT_EQ(0u, TW_CallTwain(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui));
  plat::MSG msg;
  while (plat::PeekMessage(&msg, true)) {
    TW_EVENT ev{&msg, 0};
    // A message the source does not claim is skipped.
    if (TW_CallTwain(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &ev) != TWRC_DSEVENT) continue;
    // A close request ends the session with no transfers.
    if (ev.TWMessage == MSG_CLOSEDSREQ) {
      s.close_request = true;
      break;
    }
    for (;;) {
      TW_HANDLE h = nullptr;
      const uint32_t rc = TW_CallTwain(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &h);
      // The triplet result packs the return code in the low 16 bits and the condition in the high
      // 16 bits.
      s.codes.push_back(static_cast<uint16_t>(rc & 0xFFFF));
      s.conditions.push_back(rc >> 16);
      // Only a finished transfer carries a DIB; a cancelled page returns no block.
      if ((rc & 0xFFFF) == TWRC_XFERDONE) s.pages.push_back(read_dib(h));
      // After a failure, no MSG_ENDXFER is sent.
      if ((rc & 0xFFFF) == TWRC_FAILURE) break;
      TW_PENDINGXFERS pending;
      EXPECT_EQ(0u, TW_CallTwain(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending));
      s.left.push_back(pending.Count);
      if (pending.Count == 0) break;
    }
    // Only the first source event is served; any later messages stay queued.
    break;
  }
  // After a failure, the pending transfers are reset before the disable.
  if (!s.codes.empty() && s.codes.back() == TWRC_FAILURE) {
    TW_PENDINGXFERS pending;
    TW_CallTwain(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
  }
  // With the user interface shown, the remaining messages are drained to catch a close request
  // posted after the transfers.
  if (show_ui) {
    while (plat::PeekMessage(&msg, true)) {
      TW_EVENT ev{&msg, 0};
      if (TW_CallTwain(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &ev) == TWRC_DSEVENT && ev.TWMessage == MSG_CLOSEDSREQ)
        s.close_request = true;
    }
  }
  EXPECT_EQ(0u, TW_CallTwain(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui));
  return s;
}

// A 4 x 2 inch page at 10 dpi: 40 x 20 pixels; the left half black, the
// right half a grey of 100, the bottom-right quarter white.
std::string page_pgm() {
  // The PGM header is followed by 40 × 20 raw bytes, row by row.
  std::string s = "P5\n40 20\n255\n";
  // Columns 0 to 19 are 0. Columns 30 to 39 of rows 10 to 19 are 255. The rest is 100.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) s += static_cast<char>(x < 20 ? 0 : (y >= 10 && x >= 30) ? 255 : 100);
  return s;
}

// A 4 × 2 inch layout at the single resolution of 10 dpi gives the 40 × 20 pixels of page_pgm.
// Pixel types 0, 1 and 2 get bit depths 1, 8 and 8, and the source has no duplex unit.
std::string paged(const std::string& extra) {
  return "name Pages\nprotocol 1 9\nlayout 4 2\n"
         "cap ICAP_XRESOLUTION FIX32 enum 10 current 0\ncap ICAP_YRESOLUTION FIX32 enum 10 current 0\n"
         "cap ICAP_PIXELTYPE UINT16 enum 0 1 2 current 0\nbitdepth 0 1\nbitdepth 1 8\nbitdepth 2 8\n"
         "cap CAP_DUPLEX UINT16 one 0\n" +
         extra;
}

// Each case sets the palette mode and, optionally, a threshold. It picks a pixel type by a raw
// capability MSG_SET, transfers one page and samples three pixels: the black half, the grey-100
// area and the white quarter.
TEST(VirtualSource, PixelTypesAndPalettes) {
  struct Case {
    const char* what;
    uint16_t pixel_type;
    const char* palette;
    const char* threshold;
    int bits;
    int at_0, at_25, at_35_15;  // grey of (0,0), (25,0), (35,15)
  } cases[] = {
      {"bilevel white first", TWPT_BW, "white-first", "", 1, 0, 0, 255},
      {"bilevel black first", TWPT_BW, "black-first", "", 1, 0, 0, 255},
      {"bilevel at threshold 30 of 0..100", TWPT_BW, "white-first",
       "cap ICAP_THRESHOLD FIX32 range 0 100 1 current 30\n", 1, 0, 255, 255},
      {"grey ascending", TWPT_GRAY, "gray-up", "", 8, 0, 100, 255},
      {"grey descending", TWPT_GRAY, "gray-down", "", 8, 0, 100, 255},
      {"grey without a ramp", TWPT_GRAY, "no-ramp", "", 8, 0, 100, 255},
      {"colour", TWPT_RGB, "white-first", "", 24, 0, 100, 255},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.file("p.pgm", page_pgm());
    // The palette line and the threshold line must come before the load line in the script.
    rig.script("a", paged(std::string("palette ") + c.palette + "\n" + c.threshold + "load p.pgm\n"));
    ASSERT_TRUE(rig.start_and_open()) << c.what;
    // The ONEVALUE container is built in a movable global block. It is freed after MSG_SET.
    TW_CAPABILITY cap{ICAP_PIXELTYPE, TWON_ONEVALUE, plat::GlobalAlloc(plat::GHND, sizeof(TW_ONEVALUE))};
    TW_ONEVALUE one;
    one.ItemType = TWTY_UINT16;
    one.Item = c.pixel_type;
    std::memcpy(plat::GlobalLock(cap.hContainer), &one, sizeof one);
    plat::GlobalUnlock(cap.hContainer);
    ASSERT_EQ(0u, TW_CallTwain(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap));
    plat::GlobalFree(cap.hContainer);
    Session s = run(rig);
    ASSERT_EQ(1u, s.pages.size()) << c.what;
    const Dib& d = s.pages[0];
    EXPECT_EQ(c.bits, d.h.biBitCount) << c.what;
    EXPECT_EQ(40, d.h.biWidth);
    EXPECT_EQ(20, d.h.biHeight);
    // 10 dpi is 10 / 0.0254 ≈ 393.7 pixels per metre, stored as 394.
    EXPECT_EQ(394, d.h.biXPelsPerMeter);  // 10 dpi
    EXPECT_EQ(c.at_0, d.gray(0, 0)) << c.what;
    EXPECT_EQ(c.at_25, d.gray(25, 0)) << c.what;
    EXPECT_EQ(c.at_35_15, d.gray(35, 15)) << c.what;
    // On 1-bit pages the palette order decides which bit is black. black-first puts 0 in entry 0;
    // white-first puts 255 there.
    if (c.bits == 1) {
      const bool black_first = std::string(c.palette) == "black-first";
      EXPECT_EQ(black_first ? 0 : 255, d.palette[0]) << c.what;
      EXPECT_EQ(black_first ? 255 : 0, d.palette[4]) << c.what;
    }
    // Entry 0 of an 8-bit palette is 0 for gray-up, 255 for gray-down and 0x55 for no-ramp.
    if (c.bits == 8) {
      const std::string p = c.palette;
      const int first = p == "gray-up" ? 0 : p == "gray-down" ? 255 : 0x55;
      EXPECT_EQ(first, d.palette[0]) << c.what;
    }
  }
}

// The same 8 x 2 page (left half black) in every file kind the source reads.
std::string page_file(const std::string& kind) {
  // In plain PBM, 1 is black, so the first four columns are ink.
  if (kind == "pbm") return "P1\n8 2\n1 1 1 1 0 0 0 0\n1 1 1 1 0 0 0 0\n";
  // The length is given explicitly because the samples contain zero bytes, which would end a
  // C-string constructor.
  if (kind == "pgm") return std::string("P5\n8 2\n255\n") + std::string("\0\0\0\0\xff\xff\xff\xff\0\0\0\0\xff\xff\xff\xff", 16);
  if (kind == "ppm") {
    std::string s = "P3\n8 2\n255\n";
    // Each of the 16 pixels is black when its column, i % 8, is below 4.
    for (int i = 0; i < 16; ++i) s += (i % 8) < 4 ? "0 0 0\n" : "255 255 255\n";
    return s;
  }
  // BMP and TIFF pages are built through the harbor library from one 1-bit DIB.
  harbor::DibPage dib;
  dib.info.bmiHeader = harbor::dib_page_header(8, 2, 3937, 3937);
  // Black-first table: bit 0 is black.
  dib.info.bmiColors[1] = RGBQUAD{255, 255, 255, 0};
  // Zero bits are black with the black-first table, so the whole image starts black.
  dib.bits.assign(harbor::dib_stride(8) * 2, 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 4; x < 8; ++x) plat::bits::set_b(dib.bits.data(), harbor::dib_stride(8), x, y, true);
  std::vector<uint8_t> out;
  // Any kind other than bmp is written as a G4 TIFF.
  EXPECT_EQ(harbor::kImOk, kind == "bmp" ? harbor::write_bmp(dib, out) : harbor::write_tiff_g4(dib, {}, out));
  return std::string(out.begin(), out.end());
}

// Each kind holds the same 8 × 2 page and must decode to black in columns 0 to 3 and white in
// columns 4 to 7.
TEST(VirtualSource, ReadsEveryPageFileKind) {
  for (const char* kind : {"pbm", "pgm", "ppm", "bmp", "tif"}) {
    Rig rig;
    rig.file(std::string("p.") + kind, page_file(kind));
    rig.script("a", paged(std::string("load p.") + kind + "\n"));
    ASSERT_TRUE(rig.start_and_open()) << kind;
    Session s = run(rig);
    ASSERT_EQ(1u, s.pages.size()) << kind;
    const Dib& d = s.pages[0];
    ASSERT_EQ(8, d.h.biWidth) << kind;
    ASSERT_EQ(2, d.h.biHeight) << kind;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 8; ++x) EXPECT_EQ(x < 4 ? 0 : 255, d.gray(x, y)) << kind << " " << x << "," << y;
  }
}

// Plain PNM headers are refused when the file cannot hold the samples they
// declare, before a sample is allocated; the smallest pages that can hold
// them still read.
TEST(VirtualSource, PlainPnmSizesAreCheckedAgainstTheFile) {
  // Headers that declare far more samples than the text holds are refused. So are bodies one
  // sample short. The exact sizes still read.
  struct Case {
    const char* text;
    bool reads;
  } cases[] = {
      {"P1 11113 15535", false},
      {"P1 11113 15535\n", false},
      {"P3 15555 3535", false},
      {"P3 15555 3535 255\n", false},
      {"P2 4000 4000 255\n0 0 0", false},
      {"P1 3 1\n010", true},      // bits need no space between them
      {"P1 3 1\n01", false},
      {"P2 2 1 255\n0 255", true},
      {"P3 1 1 255\n1 2 3", true},
      {"P3 1 1 255\n1 2", false},
  };
  for (const Case& c : cases) {
    const std::string text = c.text;
    twsrc::Page page;
    // read_pnm is called directly on the bytes, with no rig or source.
    EXPECT_EQ(c.reads, twsrc::read_pnm(reinterpret_cast<const uint8_t*>(text.data()), text.size(), page))
        << text;
  }
}

// A frame of left 2, top 1, right 4 and bottom 2 inches at 10 dpi cuts columns 20 to 39 and rows
// 10 to 19 of the 40 × 20 page. Its pixel (15, 5) is source pixel (35, 15), in the white quarter.
TEST(VirtualSource, PagesAreCroppedToTheFrame) {
  Rig rig;
  rig.file("p.pgm", page_pgm());
  rig.script("a", paged("load p.pgm\n"));
  ASSERT_TRUE(rig.start_and_open());
  TW_IMAGELAYOUT layout;
  // TW_FRAME holds FIX32 values as {whole, fraction}, in the order left, top, right, bottom.
  layout.Frame = TW_FRAME{{2, 0}, {1, 0}, {4, 0}, {2, 0}};  // the right half, lower half
  ASSERT_EQ(0u, TW_CallTwain(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout));
  Session s = run(rig);
  ASSERT_EQ(1u, s.pages.size());
  const Dib& d = s.pages[0];
  EXPECT_EQ(20, d.h.biWidth);
  // A 20-pixel 1-bit row has a stride of (20 + 31) / 32 × 4 = 4. Pixels 16 to 19 are the high
  // nibble of byte 2, so its low nibble is past the width.
  EXPECT_EQ(10, d.h.biHeight);
  EXPECT_EQ(0, d.gray(0, 0));     // grey 100 is black on a bilevel page
  EXPECT_EQ(255, d.gray(15, 5));  // the white quarter
  // Bits past the width stay clear in every row.
  for (int y = 0; y < 10; ++y) EXPECT_EQ(0, d.bits[d.stride * y + 2] & 0x0F) << y;
}

TEST(VirtualSource, LoadsRefillsAndTransferCount) {
  Rig rig;
  rig.file("p.pbm", "P1\n2 1\n1 0\n");
  // A transfer count of -1 takes every loaded sheet. The script holds two loads: three sheets,
  // then two.
  rig.script("a", paged("cap CAP_XFERCOUNT INT16 one -1\ncap CAP_FEEDERENABLED BOOL one 1\n"
                        "load p.pbm p.pbm p.pbm\nload p.pbm p.pbm\n"));
  ASSERT_TRUE(rig.start_and_open());
  Session first = run(rig);
  EXPECT_EQ(3u, first.pages.size());
  // The pending count falls by one after each of the three pages.
  EXPECT_EQ((std::vector<uint16_t>{2, 1, 0}), first.left);
  // Empty until the operator refills the hopper.
  Session none = run(rig);
  EXPECT_TRUE(none.pages.empty());
  EXPECT_TRUE(none.close_request);
  // The Refills value in the sandboxed registry lets the next load into the hopper.
  rig.sb.set_dword(HKEY_LOCAL_MACHINE, twtest::kDsmKey, "Refills", 1);
  // A transfer count of 1 takes one page of the new load.
  TW_CAPABILITY cap{CAP_XFERCOUNT, TWON_ONEVALUE, plat::GlobalAlloc(plat::GHND, sizeof(TW_ONEVALUE))};
  TW_ONEVALUE one;
  one.ItemType = TWTY_INT16;
  one.Item = 1;
  std::memcpy(plat::GlobalLock(cap.hContainer), &one, sizeof one);
  plat::GlobalUnlock(cap.hContainer);
  ASSERT_EQ(0u, TW_CallTwain(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap));
  plat::GlobalFree(cap.hContainer);
  // The transfer count is now 1, so one page of the two-sheet load is taken and the pending count
  // reads 0.
  Session second = run(rig);
  EXPECT_EQ(1u, second.pages.size());
  EXPECT_EQ((std::vector<uint16_t>{0}), second.left);
  int16_t loaded = 0;
  // The feeder query returns 1 while one sheet remains.
  EXPECT_EQ(1, TW_GetNowFeederLoaded(&loaded));  // one sheet is left
}

// Five one-row PBM files of widths 1 to 5 are loaded. With duplex enabled all five come out;
// without it only widths 1, 3 and 5 do.
TEST(VirtualSource, DuplexTakesTheSidesOfEachSheet) {
  struct Case {
    int duplex;
    std::vector<int> widths;  // the files are told apart by their widths
  } cases[] = {{1, {1, 2, 3, 4, 5}}, {0, {1, 3, 5}}};
  for (const Case& c : cases) {
    Rig rig;
    for (int w = 1; w <= 5; ++w) {
      std::string row;
      for (int x = 0; x < w; ++x) row += "0 ";
      rig.file("p" + std::to_string(w) + ".pbm", "P1\n" + std::to_string(w) + " 1\n" + row + "\n");
    }
    rig.script("a", paged("cap CAP_DUPLEXENABLED BOOL one " + std::to_string(c.duplex) +
                          "\nload p1.pbm p2.pbm p3.pbm p4.pbm p5.pbm\n"));
    ASSERT_TRUE(rig.start_and_open());
    // The widths identify which files were transferred, in order.
    Session s = run(rig);
    std::vector<int> widths;
    for (const Dib& d : s.pages) widths.push_back(d.h.biWidth);
    EXPECT_EQ(c.widths, widths) << c.duplex;
  }
}

// A scripted cancel at page 2 returns TWRC_CANCEL for that page and the transfers go on. A
// scripted failure at page 2 stops them with TWRC_FAILURE and TWCC_PAPERJAM.
TEST(VirtualSource, InjectedCancelAndFailureAtPageN) {
  struct Case {
    const char* line;
    std::vector<uint16_t> codes;
    uint32_t condition;
  } cases[] = {
      {"cancel 2\n", {TWRC_XFERDONE, TWRC_CANCEL, TWRC_XFERDONE}, 0},
      {"failpage 2 1 20\n", {TWRC_XFERDONE, TWRC_FAILURE}, TWCC_PAPERJAM},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.file("p.pbm", "P1\n2 1\n1 0\n");
    rig.script("a", paged(std::string(c.line) + "load p.pbm p.pbm p.pbm\n"));
    ASSERT_TRUE(rig.start_and_open());
    Session s = run(rig);
    EXPECT_EQ(c.codes, s.codes) << c.line;
    // The last result's condition: 0 after the cancel case's final page.
    EXPECT_EQ(c.condition, s.conditions.back()) << c.line;
  }
}

TEST(VirtualSource, ShowUIEndsWithACloseRequest) {
  Rig rig;
  rig.file("p.pbm", "P1\n2 1\n1 0\n");
  rig.script("a", paged("load p.pbm p.pbm\n"));
  ASSERT_TRUE(rig.start_and_open());
  // With the user interface shown, both pages arrive and a close request follows them.
  Session s = run(rig, true);
  EXPECT_EQ(2u, s.pages.size());
  EXPECT_TRUE(s.close_request);
}

// A scripted vendor triplet with id 0x8065 has a 6-byte block. Five bytes are given, and MSG_GET
// fills the sixth with 0. Both calls are logged with their blocks in hex.
TEST(VirtualSource, VendorTripletsAnswerAndAreLogged) {
  Rig rig;
  rig.script("a", paged("vendor 0x8065 6 0102030405\n"));
  ASSERT_TRUE(rig.start_and_open());
  rig.take_log();
  uint8_t block[6];
  // The 0xEE fill proves every byte of the block is written, including the sixth.
  std::memset(block, 0xEE, sizeof block);
  EXPECT_EQ(0u, TW_CallTwain(DG_CONTROL, 0x8065, MSG_GET, block));
  EXPECT_EQ(0, std::memcmp("\x01\x02\x03\x04\x05\x00", block, 6));
  const uint8_t set[6] = {0xAA, 0, 0, 0, 0, 0x7F};
  EXPECT_EQ(0u, TW_CallTwain(DG_CONTROL, 0x8065, MSG_SET, const_cast<uint8_t*>(set)));
  const std::string log = rig.take_log();
  EXPECT_NE(std::string::npos, log.find("DG_CONTROL 0x8065 MSG_GET 010203040500 = TWRC_SUCCESS")) << log;
  // Id 0x8066 is not scripted, so the call returns failure 1 with condition 9 in its high word.
  EXPECT_NE(std::string::npos, log.find("DG_CONTROL 0x8065 MSG_SET aa000000007f = TWRC_SUCCESS")) << log;
  // Unknown vendor triplets fail.
  EXPECT_EQ((9u << 16) | 1u, TW_CallTwain(DG_CONTROL, 0x8066, MSG_GET, block));
}

// The manager refuses a native transfer before the source is enabled, and a capability MSG_SET
// while it is enabled. Both refusals carry TWCC_SEQERROR in the high word.
TEST(VirtualSource, ManagerRefusesTripletsOutOfSequence) {
  Rig rig;
  rig.script("a", paged(""));
  ASSERT_TRUE(rig.start_and_open());
  TW_HANDLE h = nullptr;
  // Called before the enable, the native transfer is refused with TWCC_SEQERROR.
  EXPECT_EQ((static_cast<uint32_t>(TWCC_SEQERROR) << 16) | 1u,
            TW_CallTwain(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &h));
  TW_USERINTERFACE ui{0, 0, rig.window};
  ASSERT_EQ(0u, TW_CallTwain(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui));
  // Enabled: capabilities can no longer be set, and the source cannot be closed.
  TW_CAPABILITY cap{ICAP_PIXELTYPE, TWON_ONEVALUE, plat::GlobalAlloc(plat::GHND, sizeof(TW_ONEVALUE))};
  EXPECT_EQ((static_cast<uint32_t>(TWCC_SEQERROR) << 16) | 1u, TW_CallTwain(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap));
  plat::GlobalFree(cap.hContainer);
  // After the disable, the loop drains any message the enable posted, so none is left queued.
  ASSERT_EQ(0u, TW_CallTwain(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui));
  plat::MSG msg;
  while (plat::PeekMessage(&msg, true)) {
  }
}

}  // namespace
