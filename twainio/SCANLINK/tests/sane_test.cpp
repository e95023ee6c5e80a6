// The SANE source on SANE's test backend, configured as a frontend on a
// machine without a scanner would: a configuration folder of the test's own
// (named by SANE_CONFIG_DIR) that loads only the test backend, with three
// devices, no daemon and no network backend.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tiffio.h>

#include "outside/HARBORLIB/imfile.h"
#include "platform/files.h"

#include "platform/bitimage.h"
#include "platform/bytes.h"
#include "platform/dib.h"
#include "twainio/SCANLINK/tests/rig.h"
#include "twainio/sources/common/pnm.h"

namespace {

using twtest::Rig;

// Derives from Rig and builds a SANE configuration folder inside the sandbox. dll.conf names only
// the test backend, and test.conf sets three devices, 8-bit grey, a 0–200 geometry with a default
// scan area of 80 x 100 and the chosen test picture. The constructor then points SANE_CONFIG_DIR
// at that folder.
struct SaneRig : Rig {
  std::string config;
  explicit SaneRig(const std::string& modules, const std::string& picture = "Grid") : Rig(modules) {
    config = sb.make_dir("sane");
    std::ofstream(config + "/dll.conf") << "test\n";
    // The values read back in OpensWithTheDevicesCapabilities come from here: geometry_max 200 is
    // the physical width in millimetres, and tl_x, br_x and br_y are the scan area's left, right
    // and bottom.
    std::ofstream(config + "/test.conf") << "number_of_devices 3\n"
                                            "mode Gray\n"
                                            "depth 8\n"
                                            "resolution_min 1.0\n"
                                            "resolution_max 1200.0\n"
                                            "resolution_quant 1.0\n"
                                            "resolution 50.0\n"
                                            "geometry_min 0.0\n"
                                            "geometry_max 200.0\n"
                                            "geometry_quant 1.0\n"
                                            "tl_x 0.0\n"
                                            "tl_y 0.0\n"
                                            "br_x 80.0\n"
                                            "br_y 100.0\n"
                                            "test-picture \"" + picture + "\"\n";
    // The last argument 1 overwrites any value from outside. This runs in the constructor, before
    // any test calls TW_StartTwain. Commands run through std::system inherit the environment, so
    // the scanimage oracle reads this same configuration.
    setenv("SANE_CONFIG_DIR", config.c_str(), 1);
  }
  // A derived destructor runs before Rig's, so the session is ended while SANE_CONFIG_DIR still
  // names the folder. Rig's destructor then calls TW_EndTwain once more.
  ~SaneRig() {
    TW_EndTwain();
    unsetenv("SANE_CONFIG_DIR");
  }
};

// Names of all listed sources in index order. Each buffer is zeroed, 40 bytes, and its size is
// passed to TW_GetScannerName. The count is cast to int16_t to match the index type that call
// takes.
std::vector<std::string> listed() {
  std::vector<std::string> out;
  for (int16_t i = 0; i < static_cast<int16_t>(TW_GetScannerCount()); ++i) {
    char buf[40] = {};
    TW_GetScannerName(i, buf, sizeof buf);
    out.push_back(buf);
  }
  return out;
}

// Answers -1 when no source has exactly this name. The callers hand that value to TW_SelectScanner
// and assert that it succeeds.
int16_t index_of(const std::string& name) {
  const std::vector<std::string> names = listed();
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int16_t>(i);
  return -1;
}

// Builds a TWON_ONEVALUE container in a GHND block, copies the item in and sends MSG_SET. It
// expects return code 0 and prints the capability in hex on failure. The container block is freed
// here after the call, whatever the result.
void set_one(uint16_t cap, uint16_t type, uint32_t value) {
  TW_CAPABILITY c{cap, TWON_ONEVALUE, plat::GlobalAlloc(plat::GHND, sizeof(TW_ONEVALUE))};
  TW_ONEVALUE one;
  one.ItemType = type;
  one.Item = value;
  std::memcpy(plat::GlobalLock(c.hContainer), &one, sizeof one);
  plat::GlobalUnlock(c.hContainer);
  EXPECT_EQ(0u, TW_CallTwain(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &c)) << std::hex << cap;
  plat::GlobalFree(c.hContainer);
}

// Loads the virtual and the SANE module together, with one script for the virtual source.
TEST(SaneSource, ListsTheTestDevicesAfterTheVirtualSources) {
  SaneRig rig("TWDS_VIRTUAL.DLL;TWDS_SANE.DLL");
  rig.script("a", twtest::base_script("zz virtual"));
  ASSERT_EQ(1, TW_StartTwain(rig.window));
  // The manager's order: the virtual source, then the SANE devices.
  const std::string log = rig.take_log();
  // The manager's GETFIRST should name the virtual source and a later GETNEXT the first test
  // device. Comparing the two log positions checks that order.
  const size_t virt = log.find("MSG_GETFIRST \"zz virtual\"");
  const size_t sane0 = log.find("MSG_GETNEXT \"test:0\"");
  ASSERT_NE(std::string::npos, virt) << log;
  ASSERT_NE(std::string::npos, sane0) << log;
  EXPECT_LT(virt, sane0);
  EXPECT_NE(std::string::npos, log.find("\"test:2\""));
  // One virtual source plus the three devices that test.conf asks for.
  EXPECT_EQ(4, TW_GetScannerCount());
  for (const char* n : {"test:0", "test:1", "test:2", "zz virtual"}) EXPECT_GE(index_of(n), 0) << n;
}

TEST(SaneSource, OpensWithTheDevicesCapabilities) {
  SaneRig rig("TWDS_SANE.DLL");
  ASSERT_EQ(1, TW_StartTwain(rig.window));
  ASSERT_EQ(1, TW_SelectScanner(0, index_of("test:0")));
  ASSERT_EQ(1, TW_OpenScanner()) << std::hex << twtest::status_of();
  const TwainSpec& sp = *TW_GetTwainSpec();
  // The expected colour types 1, 4 and 8 are the same values open_for_scans is given for bilevel,
  // grey and colour further down.
  EXPECT_EQ(11, sp.ResolutionCount);
  EXPECT_EQ((std::vector<int16_t>{1, 4, 8}), std::vector<int16_t>(sp.ColorTypes, sp.ColorTypes + sp.ColorTypeCount));
  double mm = 0;
  TW_CapPhysicalWidth(&mm);
  EXPECT_NEAR(200.0, mm, 0.001);
  EXPECT_EQ(0, sp.DuplexSupported);
  EXPECT_EQ(0, sp.SizeCount);
  EXPECT_EQ(0, sp.ThresholdSupported);
  EXPECT_NEAR(80.0, TW_GetNowScanRight(nullptr), 0.001);
  EXPECT_NEAR(100.0, TW_GetNowScanBottom(nullptr), 0.001);
  EXPECT_NEAR(0.0, TW_GetNowScanLeft(nullptr), 0.001);
}

// Runs one enable, answering each page's DIB bytes.
std::vector<std::vector<uint8_t>> scan(Rig& rig, std::vector<uint16_t>& left) {
  std::vector<std::vector<uint8_t>> pages;
  TW_USERINTERFACE ui{0, 0, rig.window};
  EXPECT_EQ(0u, TW_CallTwain(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui));
  plat::MSG msg;
  while (plat::PeekMessage(&msg, true)) {
    TW_EVENT ev{&msg, 0};
    if (TW_CallTwain(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &ev) != TWRC_DSEVENT || ev.TWMessage != MSG_XFERREADY)
      continue;
    // The guard caps one run at 50 transfers. A run also ends when a transfer does not return
    // TWRC_XFERDONE, or when MSG_ENDXFER reports no pages left. `left` gains one count per
    // finished transfer.
    for (int guard = 0; guard < 50; ++guard) {
      TW_HANDLE h = nullptr;
      const uint32_t rc = TW_CallTwain(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &h);
      EXPECT_EQ(TWRC_XFERDONE, rc);
      if (rc != TWRC_XFERDONE) break;
      auto* p = static_cast<const uint8_t*>(plat::GlobalLock(h));
      pages.emplace_back(p, p + plat::GlobalSize(h));
      plat::GlobalUnlock(h);
      plat::GlobalFree(h);
      TW_PENDINGXFERS pending;
      EXPECT_EQ(0u, TW_CallTwain(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending));
      left.push_back(pending.Count);
      if (pending.Count == 0) break;
    }
  }
  // Disabling happens after the queue is drained, whether or not any page came.
  EXPECT_EQ(0u, TW_CallTwain(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui));
  return pages;
}

TEST(SaneSource, BilevelGridEqualsWhatScanimageWrites) {
  SaneRig rig("TWDS_SANE.DLL");
  const std::string pnm = rig.sb.make_dir("out") + "/grid.pbm";
  const std::string cmd = "scanimage -d test:0 --mode Gray --depth 1 --resolution 200 --test-picture Grid "
                          "--format=pnm > '" + pnm + "' 2>/dev/null";
  // The oracle is scanimage on the same device and options, written as a PBM file.
  ASSERT_EQ(0, std::system(cmd.c_str()));
  twsrc::Page expected;
  ASSERT_TRUE(twsrc::read_pnm_file(pnm, expected));
  ASSERT_EQ(1, TW_StartTwain(rig.window));
  ASSERT_EQ(1, TW_SelectScanner(0, index_of("test:0")));
  ASSERT_EQ(1, TW_OpenScanner());
  set_one(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_BW);
  set_one(ICAP_XRESOLUTION, TWTY_FIX32, 200);
  std::vector<uint16_t> left;
  const auto pages = scan(rig, left);
  ASSERT_EQ(1u, pages.size());
  const std::vector<uint8_t>& dib = pages[0];
  plat::ByteReader r(dib.data(), dib.size());
  BITMAPINFOHEADER h;
  ASSERT_TRUE(plat::read_bitmap_info_header(r, h));
  ASSERT_EQ(1, h.biBitCount);
  ASSERT_EQ(expected.width, h.biWidth);
  ASSERT_EQ(expected.height, h.biHeight);
  const uint8_t* palette = dib.data() + 40;
  const uint8_t* bits = palette + 8;
  // Each DIB row is rounded up to whole 32-bit words: a width of 1 takes 4 bytes and a width of 33
  // takes 8.
  const size_t stride = ((static_cast<size_t>(h.biWidth) + 31) / 32) * 4;
  int differ = 0;
  for (int y = 0; y < h.biHeight; ++y) {
    // DIB rows are stored bottom first, so the row seen at y lies at height-1-y.
    const uint8_t* row = bits + stride * (h.biHeight - 1 - y);
    for (int x = 0; x < h.biWidth; ++x) {
      // The most significant bit is the leftmost pixel; the bit picks palette entry 0 or 1.
      const int index = (row[x / 8] >> (7 - x % 8)) & 1;
      // The entry's first byte is checked against the oracle's sample at the same pixel.
      if (palette[index * 4] != expected.at(x, y)) ++differ;
    }
    // Nothing past the width: no padding bits of the backend.
    for (int x = h.biWidth; x < static_cast<int>(stride * 8); ++x) EXPECT_EQ(0, (row[x / 8] >> (7 - x % 8)) & 1);
  }
  EXPECT_EQ(0, differ);
}

TEST(SaneSource, FeederGivesTenPagesThenNone) {
  SaneRig rig("TWDS_SANE.DLL");
  ASSERT_EQ(1, TW_StartTwain(rig.window));
  ASSERT_EQ(1, TW_SelectScanner(0, index_of("test:0")));
  ASSERT_EQ(1, TW_OpenScanner());
  // Sets resolution 25 and turns the feeder on, then expects the backend's ten pages and a final
  // pending count of 0.
  set_one(ICAP_XRESOLUTION, TWTY_FIX32, 25);
  set_one(CAP_FEEDERENABLED, TWTY_BOOL, 1);
  std::vector<uint16_t> left;
  const auto pages = scan(rig, left);
  EXPECT_EQ(10u, pages.size());
  ASSERT_FALSE(left.empty());
  EXPECT_EQ(0, left.back());
  // Asking enables the feeder again, which is how a refill reaches the
  // device: the test backend's feeder is full again.
  int16_t loaded = -1;
  // After the run the feeder reads as loaded again, as the comment above explains.
  EXPECT_EQ(1, TW_GetNowFeederLoaded(&loaded));
}

// --- whole scans ---------------------------------------------------------------

// What scanimage writes for the test backend with these options.
twsrc::Page scanimage(SaneRig& rig, const std::string& options, const std::string& name) {
  // Each oracle gets its own folder named after `name`, so successive calls do not overwrite one
  // another. Resolution is always 200, to match open_for_scans.
  const std::string pnm = rig.sb.make_dir("oracle-" + name) + "/page.pnm";
  const std::string cmd = "scanimage -d test:0 --resolution 200 " + options + " --format=pnm > '" + pnm +
                          "' 2>/dev/null";
  EXPECT_EQ(0, std::system(cmd.c_str())) << cmd;
  twsrc::Page page;
  EXPECT_TRUE(twsrc::read_pnm_file(pnm, page)) << cmd;
  return page;
}

// Opens test:0 for whole scans at 200 dpi from the feeder.
bool open_for_scans(SaneRig& rig, int color_type) {
  // TwainTimer is written to the registry before the session starts. The steps short-circuit, so
  // the first failing one makes the function answer false.
  rig.sb.set_dword(HKEY_LOCAL_MACHINE, twtest::kScanlinkKey, "TwainTimer", 0);
  if (TW_StartTwain(rig.window) != 1 || TW_SelectScanner(0, index_of("test:0")) != 1 || TW_OpenScanner() != 1)
    return false;
  return TW_SetResolution(200) == 1 && TW_SetColorType(color_type) == 1;
}

// The samples of every directory of a TIFF file, rows top first.
struct TiffPage {
  uint32_t width = 0, height = 0;
  uint16_t photometric = 0, samples = 0, bits = 0;
  std::vector<std::vector<uint8_t>> rows;
};
// Reads every directory of the file; a file that will not open gives an empty vector. A failed
// scanline read stops that directory's rows, so rows.size() can be smaller than height.
std::vector<TiffPage> read_tiff(const std::string& path) {
  std::vector<TiffPage> out;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return out;
  do {
    TiffPage p;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &p.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &p.height);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &p.photometric);
    // When the tag is absent, the defaulted reads give TIFF's defaults for samples per pixel and
    // bits per sample.
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &p.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &p.bits);
    for (uint32_t y = 0; y < p.height; ++y) {
      std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(tif)));
      if (TIFFReadScanline(tif, row.data(), y, 0) != 1) break;
      p.rows.push_back(std::move(row));
    }
    out.push_back(std::move(p));
  } while (TIFFReadDirectory(tif));
  TIFFClose(tif);
  return out;
}

// Pixels of a bilevel page (1 black) that differ from the oracle's.
int bilevel_differences(const TiffPage& page, const twsrc::Page& oracle) {
  // Answers -1 on a size mismatch, using the rows actually read rather than the stored height.
  if (static_cast<int>(page.width) != oracle.width || static_cast<int>(page.rows.size()) != oracle.height) return -1;
  int differ = 0;
  for (int y = 0; y < oracle.height; ++y)
    for (int x = 0; x < oracle.width; ++x)
      differ += plat::bits::get_b(page.rows[static_cast<size_t>(y)].data(), 0, x, 0) != (oracle.at(x, y) < 128);
  return differ;
}

TEST(SaneScan, ThreeBilevelPagesEqualWhatScanimageWrites) {
  SaneRig rig("TWDS_SANE.DLL");
  const twsrc::Page oracle = scanimage(rig, "--mode Gray --depth 1 --test-picture Grid", "bw");
  ASSERT_TRUE(open_for_scans(rig, 1));
  ASSERT_EQ(TW_SetScanPage(3), 1);
  const std::string dir = rig.sb.make_dir("pages");
  ASSERT_EQ(TW_ScantoFile((dir + "/run.tif").c_str(), 0, 0), 1) << std::hex << twtest::status_of();
  const auto pages = read_tiff(dir + "/run.tif");
  ASSERT_EQ(pages.size(), 3u);
  for (const TiffPage& p : pages) {
    EXPECT_EQ(p.photometric, PHOTOMETRIC_MINISWHITE);
    EXPECT_EQ(bilevel_differences(p, oracle), 0);
  }
  // The same run written as BMP; the names p.bmp, p0001.bmp and p0002.bmp are the files this run
  // is expected to produce.
  ASSERT_EQ(TW_ScantoFile((dir + "/p.bmp").c_str(), 16, 0), 1);
  for (const char* name : {"p.bmp", "p0001.bmp", "p0002.bmp"}) {
    std::vector<uint8_t> file;
    ASSERT_EQ(plat::read_file(dir + "/" + name, file), 0u) << name;
    harbor::DibPage page;
    ASSERT_EQ(harbor::read_bmp(file, page), harbor::kImOk) << name;
    ASSERT_EQ(page.info.bmiHeader.biWidth, oracle.width);
    // When palette entry 1 has red 0, bit 1 is taken as black. The rows are bottom first, hence
    // oracle.height-1-y.
    const bool one_black = page.info.bmiColors[1].rgbRed == 0;
    const size_t stride = harbor::dib_stride(static_cast<uint32_t>(oracle.width));
    int differ = 0;
    for (int y = 0; y < oracle.height; ++y)
      for (int x = 0; x < oracle.width; ++x)
        differ += (plat::bits::get_b(page.bits.data(), stride, x, oracle.height - 1 - y) == one_black) !=
                  (oracle.at(x, y) < 128);
    EXPECT_EQ(differ, 0) << name;
  }
}

TEST(SaneScan, GreyAndColourPagesKeepTheirSamples) {
  struct Case {
    int color_type;
    const char* options;
    uint16_t photometric;
  } cases[] = {
      {4, "--mode Gray --depth 8 --test-picture Grid", PHOTOMETRIC_MINISWHITE},
      {8, "--mode Color --depth 8 --test-picture \"Color pattern\"", PHOTOMETRIC_RGB},
  };
  for (const Case& c : cases) {
    // Each case gets its own rig, because the picture is fixed in test.conf when the rig is built.
    SaneRig rig("TWDS_SANE.DLL", c.color_type == 8 ? "Color pattern" : "Grid");
    const twsrc::Page oracle = scanimage(rig, c.options, std::to_string(c.color_type));
    ASSERT_TRUE(open_for_scans(rig, c.color_type));
    ASSERT_EQ(TW_SetScanPage(1), 1);
    // Post-processing leaves grey and colour pages alone.
    ASSERT_EQ(TW_SetDeskew(1), 1);
    ASSERT_EQ(TW_SetBlankSkip(990), 1);
    const std::string path = rig.sb.make_dir("pages") + "/page.tif";
    ASSERT_EQ(TW_ScantoFile(path.c_str(), 0, 0), 1) << std::hex << twtest::status_of();
    const auto pages = read_tiff(path);
    ASSERT_EQ(pages.size(), 1u);
    const TiffPage& p = pages[0];
    EXPECT_EQ(p.photometric, c.photometric);
    ASSERT_EQ(static_cast<int>(p.width), oracle.width);
    ASSERT_EQ(static_cast<int>(p.rows.size()), oracle.height);
    int differ = 0;
    for (int y = 0; y < oracle.height; ++y)
      for (int x = 0; x < oracle.width; ++x)
        for (int ch = 0; ch < oracle.channels; ++ch) {
          const uint8_t got = p.rows[static_cast<size_t>(y)][static_cast<size_t>(x * oracle.channels + ch)];
          const uint8_t want = oracle.at(x, y, ch);
          // A MINISWHITE grey page stores inverted samples, so an oracle 0 (black) must read 255
          // and 200 must read 55. RGB samples must match exactly.
          differ += got != (c.color_type == 4 ? 255 - want : want);
        }
    EXPECT_EQ(differ, 0) << c.color_type;
  }
}

// Three solid white bilevel pages with blank skipping at 990. Every page should count as scanned
// and as skipped, and no file should be written.
TEST(SaneScan, SolidWhitePagesAreAllSkipped) {
  SaneRig rig("TWDS_SANE.DLL", "Solid white");
  ASSERT_TRUE(open_for_scans(rig, 1));
  ASSERT_EQ(TW_SetScanPage(3), 1);
  ASSERT_EQ(TW_SetBlankSkip(990), 1);
  const std::string dir = rig.sb.make_dir("pages");
  ASSERT_EQ(TW_ScantoFile((dir + "/w.tif").c_str(), 1, 0), 1);
  int16_t pages = 0, skipped = 0;
  TW_GetNowPageCount(&pages);
  TW_GetNowSkippedPage(&skipped);
  EXPECT_EQ(pages, 3);
  EXPECT_EQ(skipped, 3);
  EXPECT_FALSE(plat::file_exists(dir + "/w.tif"));
}

TEST(SaneScan, AllPagesEndAfterTheBackendsTen) {
  SaneRig rig("TWDS_SANE.DLL");
  ASSERT_TRUE(open_for_scans(rig, 1));
  ASSERT_EQ(TW_SetResolution(100), 1);
  // A page count of -1 scans until the source runs out. The test backend's feeder stops after ten
  // pages with status 0.
  ASSERT_EQ(TW_SetScanPage(-1), 1);
  EXPECT_EQ(TW_ScantoMem(0), 1);
  EXPECT_EQ(twtest::status_of(), 0);
  int16_t pages = 0;
  TW_GetNowPageCount(&pages);
  EXPECT_EQ(pages, 10);
}

}  // namespace
