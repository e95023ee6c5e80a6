// Whole scans on the virtual source: output kinds and names, tags and
// pixels read back, counters, callbacks, boxes, transfer counts, injected
// failures, cancels, hopper refills and the post-processing in the loop.
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "outside/HARBORLIB/imfile.h"
#include "platform/files.h"
#include "testkit/pagedefects.h"
#include "twainio/SCANLINK/tests/pagekit.h"
#include "twainio/SCANLINK/tests/pages.h"
#include "twainio/SCANLINK/tests/rig.h"
#include "twainio/SCANLINK/twbitimg.h"
#include "twainio/SCANLINK/twint.h"

namespace {

using testkit::Bitmap;
using twtest::Rig;
using twtest::status_of;

// A feeder source of 2 x 1.5 inch pages at 200 dpi. With a duplex unit its
// loads are sheets of two sides (front and back files in turn).
std::string feeder_script(const std::string& name, const std::string& extra, bool transfer_count, bool duplex) {
  // The script gives a 2 by 1.5 inch layout at 200 dpi (the second entry of the resolution list),
  // which is 400 x 300 pixels, the size of every form_piece. When transfer_count is false the
  // source offers no CAP_XFERCOUNT at all. The extra text goes last, so the caller's failpage,
  // baddib or load lines follow every capability line.
  return "name " + name +
         "\nmanufacturer Korvant\nfamily Test\nprotocol 1 9\nlayout 2 1.5\n"
         "cap ICAP_XRESOLUTION FIX32 enum 100 200 300 current 1 default 1\n"
         "cap ICAP_YRESOLUTION FIX32 enum 100 200 300 current 1 default 1\n"
         "cap ICAP_PIXELTYPE UINT16 enum 0 1 2 current 0 default 0\n"
         "bitdepth 0 1\nbitdepth 1 8\nbitdepth 2 8\n"
         "cap CAP_DUPLEX UINT16 one " + std::string(duplex ? "1\ncap CAP_DUPLEXENABLED BOOL one 0\n" : "0\n") +
         "cap CAP_FEEDERENABLED BOOL one 1\ncap CAP_AUTOFEED BOOL one 1\n" +
         std::string(transfer_count ? "cap CAP_XFERCOUNT INT16 one -1\n" : "") +
         "cap ICAP_BITDEPTHREDUCTION UINT16 one 0\ncap ICAP_BITORDER UINT16 one 1\n" + extra;
}

// Pages of 400 x 300 pixels cut from the rendered form (its Japanese text
// lines among them), told apart by where they were cut.
Bitmap form_piece(int i) {
  const Bitmap form = twtest::rendered_form_page();
  Bitmap piece(400, 300);
  // Page i is cut at (150 + 37i, 2080 + 11i): page 0 at (150, 2080), page 2 at (224, 2102). Each
  // page therefore differs from the others, so a page saved twice, dropped or out of order fails
  // the comparison with rig.pages.
  const int x0 = 150 + 37 * i, y0 = 2080 + 11 * i;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) piece.set(x, y, form.in(x0 + x, y0 + y) && form.get(x0 + x, y0 + y));
  return piece;
}

// These are filled by the plain function-pointer callbacks, which carry no context. The callbacks
// reach the counters through g_counters, and each ScanRig points that at its own Counters.
struct Counters {
  int page_done = 0;
  int all_done = 0;
  std::vector<std::string> bitmap_headers;
};
Counters* g_counters = nullptr;
// This is an optional per-test hook that count_page runs after counting. Each ScanRig resets it to
// null.
void (*g_on_page)() = nullptr;

// The page is counted first, so a hook such as a cancel already sees the new page_done value. When
// a DIB handle exists, its size is recorded as "WxH". InMemoryEachPageIsHandedToThePageCallback
// relies on that record.
void count_page() {
  ++g_counters->page_done;
  if (plat::HGLOBAL dib = TW_GetBitmapHandle()) {
    const BITMAPINFOHEADER h = twtest::header_of(dib);
    g_counters->bitmap_headers.push_back(std::to_string(h.biWidth) + "x" + std::to_string(h.biHeight));
  }
  if (g_on_page) g_on_page();
}
void count_all() { ++g_counters->all_done; }

// A rig with a feeder source, page files p1.pbm.. and the callbacks counted.
struct ScanRig : Rig {
  Counters counters;
  std::vector<Bitmap> pages;
  std::string out;
  bool duplex;
  explicit ScanRig(int n_pages, bool duplex_sheets = false, const std::string& extra = "",
                   bool transfer_count = true, const std::string& loads = "")
      : duplex(duplex_sheets) {
    // The timer is 0 here. Only TheApplicationsMessagesAreDispatchedDuringTheScan sets it to 30,
    // to wait on it.
    sb.set_dword(HKEY_LOCAL_MACHINE, twtest::kScanlinkKey, "TwainTimer", 0);
    std::string load = "load";
    // Pages p1.pbm..pN.pbm are written to the scripts folder and all listed on one load line. A
    // non-empty loads argument replaces that line, as the hopper test does.
    for (int i = 0; i < n_pages; ++i) {
      pages.push_back(form_piece(i));
      const std::string name = "p" + std::to_string(i + 1) + ".pbm";
      pages.back().write_pbm(scripts + "/" + name);
      load += " " + name;
    }
    script("a", feeder_script("Feeder", extra + (loads.empty() ? load + "\n" : loads), transfer_count, duplex));
    out = sb.make_dir("out");
    // Each test builds its rig after the previous one is gone, so the global always points at the
    // counters of the rig still alive.
    g_counters = &counters;
    g_on_page = nullptr;
    TW_SetPageDoneFunc(count_page);
    TW_SetAllDoneFunc(count_all);
  }
  // The callbacks and the pre-processor are cleared because count_page dereferences g_counters. A
  // later scan on a plain Rig would otherwise count into a destroyed object.
  ~ScanRig() {
    TW_SetPageDoneFunc(nullptr);
    TW_SetAllDoneFunc(nullptr);
    TW_SetPagePreProc(nullptr);
    g_on_page = nullptr;
  }
  // This opens the source, then sets 200 dpi and colour type 1. For duplex rigs it also requires
  // TW_SetDuplex(1) to report 1, so a source without duplex makes ready() false instead of
  // scanning single sides.
  bool ready() {
    if (!start_and_open()) return false;
    TW_SetResolution(200);
    TW_SetColorType(1);
    if (duplex && TW_SetDuplex(1) != 1) return false;
    return true;
  }
  // The count of the last scan is read through the library's getter. It stays 0 if the call leaves
  // n untouched.
  int16_t page_count() const {
    int16_t n = 0;
    TW_GetNowPageCount(&n);
    return n;
  }
};

// The result is "" when the tag is absent or its pointer is null, so comparing a missing tag gives
// an ordinary mismatch instead of a crash.
std::string tag_text(TIFF* tif, uint32_t tag) {
  char* text = nullptr;
  return TIFFGetField(tif, tag, &text) == 1 && text ? text : "";
}

// This reads the current directory as a 1-bit image, taking bit x of each scanline with stride 0
// and row 0. Any failed scanline read returns an empty Bitmap, so the comparison fails instead of
// matching a half-read page.
Bitmap tiff_page(TIFF* tif) {
  uint32_t w = 0, h = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  Bitmap b(static_cast<int>(w), static_cast<int>(h));
  std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(tif)));
  for (uint32_t y = 0; y < h; ++y) {
    if (TIFFReadScanline(tif, row.data(), y, 0) != 1) return Bitmap();
    for (uint32_t x = 0; x < w; ++x) b.set(static_cast<int>(x), static_cast<int>(y), plat::bits::get_b(row.data(), 0, x, 0));
  }
  return b;
}

// Each directory becomes one Bitmap, from the first through the last that TIFFReadDirectory
// reaches. A file that cannot be opened gives an empty vector, so size checks fail cleanly.
std::vector<Bitmap> tiff_pages(const std::string& path) {
  std::vector<Bitmap> out;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return out;
  do {
    out.push_back(tiff_page(tif));
  } while (TIFFReadDirectory(tif));
  TIFFClose(tif);
  return out;
}

// Only the top level is listed, with sorted names. A subfolder would appear as a name, and the
// names of the files inside it would not.
std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Scan, AMultiPageTiffOfThreeDuplexSheets) {
  // Six pages on a duplex rig are three sheets, each holding a front and a back file.
  ScanRig rig(6, true);
  ASSERT_TRUE(rig.ready());
  ASSERT_EQ(TW_SetNumberingMode(1), 1);
  ASSERT_EQ(TW_SetNumberingData("INV-00001"), 1);
  const std::string path = rig.out + "/run.tif";
  ASSERT_EQ(TW_ScantoFile(path.c_str(), 0, 0), 1);
  EXPECT_EQ(status_of(), 0);
  EXPECT_EQ(rig.page_count(), 6);
  EXPECT_EQ(rig.counters.page_done, 6);
  EXPECT_EQ(rig.counters.all_done, 1);
  // skipped starts at 9 so that the check proves the getter wrote 0. rest is read but not checked.
  int16_t rest = 0, skipped = 9;
  TW_GetNowPageRest(&rest);
  TW_GetNowSkippedPage(&skipped);
  EXPECT_EQ(skipped, 0);
  // Kind 0 puts every page into the one named file, with no counter names beside it.
  EXPECT_EQ(files_in(rig.out), std::vector<std::string>{"run.tif"});
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  ASSERT_EQ(TIFFNumberOfDirectories(tif), 6);
  // The numbering counter advances per sheet, so both sides of a sheet carry the same number:
  // pages 1 and 2 carry 00001, pages 3 and 4 carry 00002.
  const char* numbers[] = {"00001", "00001", "00002", "00002", "00003", "00003"};
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(TIFFSetDirectory(tif, static_cast<uint16_t>(i)), 1);
    uint16_t compression = 0;
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    EXPECT_EQ(compression, COMPRESSION_CCITTFAX4);
    // The page name records the settings of the scan. DP=1 reflects duplex, and PG runs from 1 to
    // 6.
    EXPECT_EQ(tag_text(tif, TIFFTAG_PAGENAME), "UI=0;BF=0;TH=128;ST=0;PG=" + std::to_string(i + 1) + ";DP=1");
    EXPECT_EQ(tag_text(tif, TIFFTAG_IMAGEDESCRIPTION), std::string("OPALITH#INV-") + numbers[i]);
    EXPECT_EQ(tag_text(tif, TIFFTAG_MODEL), "Feeder");
    EXPECT_EQ(tag_text(tif, TIFFTAG_SOFTWARE), "Korvant Opalith ScanLib");
    // The TIFF date-time form "YYYY:MM:DD HH:MM:SS" is 19 characters. Only its length is checked,
    // since the time varies.
    EXPECT_EQ(tag_text(tif, TIFFTAG_DATETIME).size(), 19u);
    EXPECT_TRUE(tiff_page(tif) == rig.pages[static_cast<size_t>(i)]) << "page " << i + 1;
  }
  TIFFClose(tif);
  char last[300];
  ASSERT_EQ(TW_GetLastFileName(last, sizeof last), 1);
  EXPECT_EQ(std::string(last), path);
}

TEST(Scan, FilesPerPageAreNamedByTheCounter) {
  struct Case {
    // The first file takes the given name. Kind 1 (TIFF) and kind 16 (BMP) each write one file per
    // page.
    const char* first;  // below the output folder
    int kind;
    std::vector<std::string> in_order;  // the files of the pages, in page order
  } cases[] = {
      {"a.tif", 1, {"a.tif", "a0001.tif", "a0002.tif", "a0003.tif", "a0004.tif", "a0005.tif"}},
      {"scan0123.bmp", 16,
       {"scan0123.bmp", "scan0124.bmp", "scan0125.bmp", "scan0126.bmp", "scan0127.bmp", "scan0128.bmp"}},
      {"img9999.tif", 1, {"img9999.tif", "img0000.tif"}},
      // A dot in a folder's name leaves the counter in the file's name.
      {"s.d/page", 16, {"s.d/page", "s.d/page0001"}},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.in_order.size());
    // n = in_order.size() pages on a duplex rig, so every case scans exactly the files it lists.
    ScanRig rig(n, true);
    ASSERT_TRUE(rig.ready());
    // The folder is created in every case, but only the last case writes into it.
    ASSERT_EQ(plat::make_dirs(rig.out + "/s.d"), 0u);
    const std::string path = rig.out + "/" + c.first;
    ASSERT_EQ(TW_ScantoFile(path.c_str(), c.kind, 0), 1) << c.first;
    EXPECT_EQ(rig.counters.page_done, n);
    size_t files = 0;
    // The count is recursive, so files under s.d count too, and any extra file beyond the expected
    // ones fails the check.
    for (const auto& e : std::filesystem::recursive_directory_iterator(rig.out)) files += e.is_regular_file();
    EXPECT_EQ(files, c.in_order.size()) << c.first;
    for (int i = 0; i < n; ++i) {
      const std::string name = rig.out + "/" + c.in_order[static_cast<size_t>(i)];
      if (c.kind == 1) {
        const auto got = tiff_pages(name);
        ASSERT_EQ(got.size(), 1u) << name;
        EXPECT_TRUE(got[0] == rig.pages[static_cast<size_t>(i)]) << name;
        continue;
      }
      std::vector<uint8_t> file;
      ASSERT_EQ(plat::read_file(name, file), 0u) << name;
      // 62 bytes are a 14-byte file header, a 40-byte info header and two 4-byte palette entries.
      ASSERT_GE(file.size(), 62u);
      EXPECT_EQ(file[0], 'B');
      EXPECT_EQ(file[1], 'M');
      // The size field must equal the file's length, the reserved field must be 0, and the bit
      // offset must be 62, right after the two-colour palette.
      EXPECT_EQ(plat::get_le32(file.data() + 2), file.size());
      EXPECT_EQ(plat::get_le32(file.data() + 6), 0u);
      EXPECT_EQ(plat::get_le32(file.data() + 10), 14u + 40 + 8);
      harbor::DibPage page;
      ASSERT_EQ(harbor::read_bmp(file, page), harbor::kImOk);
      Bitmap got(400, 300);
      // The palette may give index 1 as black or as white. one_black records which, and a pixel
      // counts as black when its bit equals one_black.
      const bool one_black = page.info.bmiColors[1].rgbRed == 0;
      for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
          got.set(x, y, plat::bits::get_b(page.bits.data(), harbor::dib_stride(400), x, 299 - y) == one_black);
      EXPECT_TRUE(got == rig.pages[static_cast<size_t>(i)]) << name;
    }
  }
}

TEST(Scan, OutputChecksRefuseBeforeAnythingIsScanned) {
  ScanRig rig(2);
  ASSERT_TRUE(rig.ready());
  const std::string existing = rig.out + "/x.tif";
  // An existing file lets the option that forbids overwriting be tested. After the refusals, the
  // same file is overwritten.
  std::ofstream(existing) << "old";
  const std::string long_path = rig.out + "/" + std::string(300, 'n') + ".tif";
  // This path is exactly 255 characters whatever the output folder's length (out + "/" + 250 -
  // out.size() + ".tif"). The four digits of a counter would make it 259.
  const std::string long_counted = rig.out + "/" + std::string(250 - rig.out.size(), 'n') + ".tif";
  struct Case {
    std::string path;
    int type;
    uint16_t status;
  } cases[] = {
      {existing, 0x100, TWST_FILE},      // option 1 refuses an existing path
      {existing, 0x110, TWST_FILE},      // bit 0x10 ignored
      {rig.out + "/y.tif", 2, TWST_BADARG},
      {rig.out + "/y.tif", 0x200, TWST_BADARG},
      {rig.out + "/none/y.tif", 0, TWST_BADARG},
      {long_path, 0, TWST_BADARG},
      {long_counted, 1, TWST_BADARG},    // no room for the counter
  };
  // The log is emptied so that the MSG_ENABLEDS count covers only the refused calls.
  rig.take_log();
  for (const Case& c : cases) {
    EXPECT_EQ(TW_ScantoFile(c.path.c_str(), c.type, 0), 0) << c.path.size() << " " << c.type;
    EXPECT_EQ(status_of(), c.status) << c.type;
  }
  // No case enabled the source, no all-done callback ran and no file beyond x.tif appeared. Every
  // refusal happened before scanning began.
  EXPECT_EQ(Rig::count(rig.take_log(), "MSG_ENABLEDS"), 0u);
  EXPECT_EQ(rig.counters.all_done, 0);
  EXPECT_EQ(files_in(rig.out), std::vector<std::string>{"x.tif"});
  // Option 0 overwrites it.
  ASSERT_EQ(TW_ScantoFile(existing.c_str(), 0, 0), 1);
  // The overwrite replaced the three bytes "old" with a TIFF of both rig pages.
  EXPECT_EQ(tiff_pages(existing).size(), 2u);
}

TEST(Scan, CompressionTwoGivesPackBits) {
  ScanRig rig(1);
  ASSERT_TRUE(rig.ready());
  ASSERT_EQ(TW_SetCompression(2), 1);
  const std::string path = rig.out + "/p.tif";
  ASSERT_EQ(TW_ScantoFile(path.c_str(), 0, 0), 1);
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  uint16_t compression = 0;
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
  EXPECT_EQ(compression, COMPRESSION_PACKBITS);
  EXPECT_TRUE(tiff_page(tif) == rig.pages[0]);
  TIFFClose(tif);
}

TEST(Scan, ScanPagesStopsASourceThatIgnoresTheTransferCount) {
  // Eight pages on duplex sheets, with no CAP_XFERCOUNT offered by the source.
  ScanRig rig(8, true, "", /*transfer_count=*/false);
  ASSERT_TRUE(rig.ready());
  // Three sheets of two sides make 6 pages, the value the log shows being sent as the transfer
  // count.
  ASSERT_EQ(TW_SetScanPage(3), 1);
  rig.take_log();
  ASSERT_EQ(TW_ScantoFile((rig.out + "/run.tif").c_str(), 0, 0), 1);
  const std::string log = rig.take_log();
  EXPECT_NE(log.find("MSG_SET CAP_XFERCOUNT [ONEVALUE 6]"), std::string::npos) << log;
  EXPECT_EQ(rig.page_count(), 6);
  EXPECT_EQ(Rig::count(log, "DAT_IMAGENATIVEXFER"), 6u);
  // The reset follows the sixth page's end of transfer.
  const size_t sixth = log.rfind("MSG_ENDXFER");
  const size_t reset = log.find("DAT_PENDINGXFERS MSG_RESET");
  ASSERT_NE(reset, std::string::npos);
  EXPECT_GT(reset, sixth);
  EXPECT_EQ(tiff_pages(rig.out + "/run.tif").size(), 6u);
}

TEST(Scan, AFailedTransferKeepsThePagesBefore) {
  // The script's failpage line makes the fourth page's transfer fail. The source reports a paper
  // jam.
  ScanRig rig(6, false, "failpage 4 1 20\n");
  ASSERT_TRUE(rig.ready());
  const std::string path = rig.out + "/run.tif";
  // The call answers 0, yet the file keeps pages 1 to 3 and the all-done callback still runs once.
  EXPECT_EQ(TW_ScantoFile(path.c_str(), 0, 0), 0);
  EXPECT_EQ(status_of(), TWRC_FAILURE);
  EXPECT_EQ(twtest::condition_of(), TWCC_PAPERJAM);
  const auto got = tiff_pages(path);
  ASSERT_EQ(got.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(got[i] == rig.pages[i]) << i;
  EXPECT_EQ(rig.counters.all_done, 1);
  // The source's other pages were discarded, so it could be disabled.
  EXPECT_FALSE(scanlink::session().source_enabled);
  // Closing after the failed scan closes the source, as source_open shows.
  EXPECT_EQ(TW_CloseScanner(), 0);
  EXPECT_FALSE(scanlink::session().source_open);
}

TEST(Scan, ADibLargerThanItsBlockEndsTheScan) {
  // Page 3's header promises twice the rows its block holds: nothing is read
  // through it, it is not saved, and the pages before it stay readable.
  ScanRig rig(5, false, "baddib 3\n");
  ASSERT_TRUE(rig.ready());
  const std::string path = rig.out + "/run.tif";
  EXPECT_EQ(TW_ScantoFile(path.c_str(), 0, 0), 0);
  // The bad page is refused with TWST_SYSTEM. Neither the page counter nor the page callback
  // counts it, so both stay at 2.
  EXPECT_EQ(status_of(), TWST_SYSTEM);
  EXPECT_EQ(rig.page_count(), 2);
  EXPECT_EQ(rig.counters.page_done, 2);
  EXPECT_EQ(rig.counters.all_done, 1);
  const auto got = tiff_pages(path);
  ASSERT_EQ(got.size(), 2u);
  for (size_t i = 0; i < 2; ++i) EXPECT_TRUE(got[i] == rig.pages[i]) << i;
  // The scan ending on the bad page still leaves the source disabled.
  EXPECT_FALSE(scanlink::session().source_enabled);
}

TEST(Scan, WithTheSourcesOwnInterfaceTheSourceEndsTheScan) {
  // The source's dialog is shown: the library applies no settings and asks
  // for no page count; the source closes itself after its last page.
  ScanRig rig(3);
  ASSERT_TRUE(rig.ready());
  const std::string path = rig.out + "/ui.tif";
  // The third argument 1 shows the source's own interface, which the page names record as UI=1.
  ASSERT_EQ(TW_ScantoFile(path.c_str(), 0, 1), 1);
  EXPECT_EQ(status_of(), 0);
  EXPECT_EQ(rig.page_count(), 3);
  EXPECT_EQ(rig.counters.page_done, 3);
  EXPECT_EQ(rig.counters.all_done, 1);
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  ASSERT_EQ(TIFFNumberOfDirectories(tif), 3);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(TIFFSetDirectory(tif, static_cast<uint16_t>(i)), 1);
    // DP=0 because this rig is simplex and ready() enabled no duplex.
    EXPECT_EQ(tag_text(tif, TIFFTAG_PAGENAME), "UI=1;BF=0;TH=128;ST=0;PG=" + std::to_string(i + 1) + ";DP=0");
    EXPECT_TRUE(tiff_page(tif) == rig.pages[static_cast<size_t>(i)]) << "page " << i + 1;
  }
  TIFFClose(tif);
  EXPECT_FALSE(scanlink::session().source_enabled);
  EXPECT_EQ(TW_CloseScanner(), 0);
}

TEST(Scan, CancelFromThePageCallbackDiscardsTheRest) {
  ScanRig rig(5);
  ASSERT_TRUE(rig.ready());
  // Cancelling inside the second page's callback lets that page be saved. The scan then stops
  // before the third.
  g_on_page = [] {
    if (g_counters->page_done == 2) TW_ScanCancel();
  };
  rig.take_log();
  // Kind 1 gives one file per page, so two saved pages leave c.tif and c0001.tif. The call answers
  // 0 with status TWRC_CANCEL.
  EXPECT_EQ(TW_ScantoFile((rig.out + "/c.tif").c_str(), 1, 0), 0);
  EXPECT_EQ(status_of(), TWRC_CANCEL);
  EXPECT_EQ(rig.page_count(), 2);
  EXPECT_EQ(files_in(rig.out), (std::vector<std::string>{"c.tif", "c0001.tif"}));
  // The cancel discards the three pages still pending with exactly one reset.
  EXPECT_EQ(Rig::count(rig.take_log(), "DAT_PENDINGXFERS MSG_RESET"), 1u);
}

TEST(Scan, ClosingFromThePageCallbackLeavesTheSourceOpen) {
  ScanRig rig(3);
  ASSERT_TRUE(rig.ready());
  // The close requested during the scan does not stop it: all three pages are saved and the source
  // stays open afterwards.
  g_on_page = [] { TW_CloseScanner(); };
  EXPECT_EQ(TW_ScantoFile((rig.out + "/c.tif").c_str(), 0, 0), 1);
  EXPECT_EQ(rig.page_count(), 3);
  EXPECT_EQ(tiff_pages(rig.out + "/c.tif").size(), 3u);
  EXPECT_TRUE(scanlink::session().source_open);
}

TEST(Scan, AnEmptyHopperAsksTheUser) {
  // This is the Yes/No question the library shows when the hopper is empty.
  const std::string question =
      "ホッパに用紙がありません。続行しますか？\n\n続行するなら、用紙を補充した後「はい」を押してください。\n"
      "読み取りをやめるなら「いいえ」を押してください。";
  for (const int answer : {plat::IDNO, plat::IDYES}) {
    // The first load is empty, so the hopper question comes at once. The second load holds p1 and
    // p2.
    ScanRig rig(2, false, "", true, "load\nload p1.pbm p2.pbm\n");
    ASSERT_TRUE(rig.ready());
    // Scan mode 0x12 is the setting under which the empty hopper produced the question in this
    // test.
    ASSERT_EQ(TW_SetScanMode(0x12), 1);
    std::vector<plat::MessageBoxRequest> boxes;
    // Only the first Yes/No box gets the loop's answer; every later one gets No. For Yes, Refills
    // is set to 1 in the manager's key before answering. Any other box is answered OK.
    plat::SetMessageBoxHandler([&](const plat::MessageBoxRequest& r) {
      boxes.push_back(r);
      if (r.type & plat::MB_YESNO) {
        if (answer == plat::IDYES && boxes.size() == 1)
          rig.sb.set_dword(HKEY_LOCAL_MACHINE, twtest::kDsmKey, "Refills", 1);
        return boxes.size() == 1 ? answer : plat::IDNO;
      }
      return plat::IDOK;
    });
    // The call answers 1 even when the user says No and nothing was scanned.
    EXPECT_EQ(TW_ScantoFile((rig.out + "/h.tif").c_str(), 0, 0), 1) << answer;
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].text, question);
    EXPECT_EQ(boxes[0].caption, "用紙がありません");
    EXPECT_EQ(boxes[0].type, plat::MB_YESNO | plat::MB_ICONQUESTION);
    EXPECT_EQ(boxes[0].owner, rig.window);
    // No scans nothing, while Yes scans the two pages of the second load.
    EXPECT_EQ(rig.page_count(), answer == plat::IDYES ? 2 : 0) << answer;
    // After the second load the hopper is empty again and the user says No.
    EXPECT_EQ(boxes.size(), answer == plat::IDYES ? 2u : 1u);
  }
}

TEST(Scan, TheSummaryCountsSheetsAndSkippedPages) {
  // Four pages on duplex sheets, the last of which is replaced below.
  ScanRig rig(4, true);
  // The fourth page is blank.
  testkit::speckled_blank_page(400, 300, 0.001, 3).write_pbm(rig.scripts + "/p4.pbm");
  ASSERT_TRUE(rig.ready());
  // Scan mode 0x20 is the setting under which this test's closing summary box appears.
  ASSERT_EQ(TW_SetScanMode(0x20), 1);
  ASSERT_EQ(TW_SetBlankSkip(990), 1);
  ASSERT_EQ(TW_ScantoFile((rig.out + "/s.tif").c_str(), 1, 0), 1);
  // The rig's own handler collects the boxes. Exactly one appears: the summary.
  ASSERT_EQ(rig.boxes.size(), 1u);
  // The counts are padded to five characters: 2 sheets and 3 pages saved, 1 page skipped.
  EXPECT_EQ(rig.boxes[0].text, "読取り枚数は    2 枚です（3 ページ）。\n(    1 ページは空白としてスキップされました)");
  EXPECT_EQ(rig.boxes[0].caption, "読取りの終了");
  EXPECT_EQ(rig.boxes[0].type, plat::MB_OK | plat::MB_ICONINFORMATION);
  // The skipped page used no name.
  EXPECT_EQ(files_in(rig.out), (std::vector<std::string>{"s.tif", "s0001.tif", "s0002.tif"}));
  // The page callback runs only for saved pages, so the skipped blank is not counted.
  EXPECT_EQ(rig.counters.page_done, 3);
  int16_t skipped = 0;
  TW_GetNowSkippedPage(&skipped);
  EXPECT_EQ(skipped, 1);
}

TEST(Scan, TheCounterRunsFrom65535To00000) {
  ScanRig rig(2);
  ASSERT_TRUE(rig.ready());
  ASSERT_EQ(TW_SetNumberingMode(1), 1);
  // The counter starts at its top value.
  ASSERT_EQ(TW_SetNumberingData("INV-65535"), 1);
  const std::string path = rig.out + "/n.tif";
  ASSERT_EQ(TW_ScantoFile(path.c_str(), 0, 0), 1);
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  EXPECT_EQ(tag_text(tif, TIFFTAG_IMAGEDESCRIPTION), "OPALITH#INV-65535");
  ASSERT_EQ(TIFFReadDirectory(tif), 1);
  // The second page wraps to 00000 rather than 65536, still five digits.
  EXPECT_EQ(tag_text(tif, TIFFTAG_IMAGEDESCRIPTION), "OPALITH#INV-00000");
  TIFFClose(tif);
}

TEST(Scan, InMemoryEachPageIsHandedToThePageCallback) {
  ScanRig rig(3);
  ASSERT_TRUE(rig.ready());
  // Rotation 1 turns each page clockwise, so the 400 x 300 pages become 300 x 400, as the recorded
  // headers show.
  ASSERT_EQ(TW_SetRotation(1), 1);
  EXPECT_EQ(TW_ScantoMem(0), 1);
  EXPECT_EQ(rig.counters.bitmap_headers, (std::vector<std::string>{"300x400", "300x400", "300x400"}));
  // After a memory scan the handle holds the last page (index 2), which TW_DeleteBitmap frees and
  // clears.
  ASSERT_NE(TW_GetBitmapHandle(), nullptr);
  EXPECT_TRUE(twtest::page_of(TW_GetBitmapHandle()) == testkit::turned_clockwise(rig.pages[2], 1));
  EXPECT_EQ(TW_DeleteBitmap(), 1);
  EXPECT_EQ(TW_GetBitmapHandle(), nullptr);
}

TEST(Scan, RotationTurnsOddAndEvenPagesOppositeWays) {
  ScanRig rig(2);
  ASSERT_TRUE(rig.ready());
  // Rotation 0x11 turns the first page clockwise and the second counter-clockwise.
  ASSERT_EQ(TW_SetRotation(0x11), 1);
  const std::string path = rig.out + "/r.tif";
  ASSERT_EQ(TW_ScantoFile(path.c_str(), 0, 0), 1);
  const auto got = tiff_pages(path);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got[0] == testkit::turned_clockwise(rig.pages[0], 1));
  EXPECT_TRUE(got[1] == testkit::turned_clockwise(rig.pages[1], -1));
}

TEST(Scan, ARenderedPageIsCleanedOnItsWayToTheFile) {
  // The A4 form turned by 2 degrees, with specks and a streak, as the
  // virtual source delivers it.
  Bitmap page = twtest::rendered_form_page(2.0);
  testkit::add_streaks(page, {1201});
  const auto specks = testkit::add_specks(page, 200, {testkit::SpeckShape::Dot1, testkit::SpeckShape::Dot2}, 21);
  Rig rig;
  rig.sb.set_dword(HKEY_LOCAL_MACHINE, twtest::kScanlinkKey, "TwainTimer", 0);
  page.write_pbm(rig.scripts + "/form.pbm");
  // The layout in inches is the pixel size divided by 200, matching the single 200 dpi resolution.
  // The two loads of the form serve the two scans.
  const std::string size = std::to_string(page.width() / 200.0) + " " + std::to_string(page.height() / 200.0);
  rig.script("a", "name Form Feeder\nprotocol 1 9\nlayout " + size +
                      "\ncap ICAP_XRESOLUTION FIX32 enum 200 current 0\ncap ICAP_YRESOLUTION FIX32 enum 200 current 0\n"
                      "cap ICAP_PIXELTYPE UINT16 enum 0 current 0\ncap CAP_DUPLEX UINT16 one 0\n"
                      "cap CAP_FEEDERENABLED BOOL one 1\nload form.pbm\nload form.pbm\n");
  ASSERT_TRUE(rig.start_and_open());
  // Streak removal and despeckle level 2 are set for both scans. Deskew is added only before the
  // second scan.
  ASSERT_EQ(TW_SetTatesuji(1), 1);
  ASSERT_EQ(TW_SetDespeckle(2), 1);
  const std::string dir = rig.sb.make_dir("out");
  // Without deskew the page is exactly the streak cleared beside the
  // strokes, then the small components removed.
  ASSERT_EQ(TW_ScantoFile((dir + "/clean.tif").c_str(), 0, 0), 1) << std::hex << status_of();
  Bitmap cleared = page;
  // The expected streak removal turns column 1201 black only where a neighbour at 1200 or 1202 is
  // black, then clears the column's other pixels.
  for (int y = 0; y < page.height(); ++y) cleared.set(1201, y, page.get(1200, y) || page.get(1202, y));
  const auto clean = tiff_pages(dir + "/clean.tif");
  ASSERT_EQ(clean.size(), 1u);
  // flood_reference gives the exact expected despeckle result, and each added speck must be white.
  EXPECT_TRUE(clean[0] == twtest::flood_reference(cleared, 2, 2));
  for (const auto& sp : specks) EXPECT_FALSE(clean[0].get(sp.x, sp.y));
  // With deskew the page comes out straight.
  rig.sb.set_dword(HKEY_LOCAL_MACHINE, twtest::kDsmKey, "Refills", 1);
  ASSERT_EQ(TW_SetDeskew(1), 1);
  ASSERT_EQ(TW_ScantoFile((dir + "/straight.tif").c_str(), 0, 0), 1) << std::hex << status_of();
  const auto straight = tiff_pages(dir + "/straight.tif");
  ASSERT_EQ(straight.size(), 1u);
  twtest::OwnedImage rows(straight[0]);
  // The angle starts at 9 so that a call leaving it unset fails the 0.3-degree check.
  double angle = 9;
  EXPECT_EQ(scanlink::img::estimate_skew(rows.rec, nullptr, &angle), 1);
  EXPECT_LT(std::fabs(angle), 0.3);
}

// This window procedure counts the posted message in all_done. The all-done callback is cleared in
// the test, so the counter records only the post.
plat::LRESULT count_posts(plat::HWND, uint32_t message, plat::WPARAM, plat::LPARAM) {
  if (message == plat::WM_USER + 7) ++g_counters->all_done;
  return 0;
}

TEST(Scan, TheApplicationsMessagesAreDispatchedDuringTheScan) {
  ScanRig rig(1);
  ASSERT_TRUE(rig.ready());
  TW_SetAllDoneFunc(nullptr);
  plat::HWND app = plat::CreateWindow(count_posts);
  // The message is posted before the scan. Reading 1 afterwards shows the scan's wait dispatched
  // the application's queue.
  plat::PostMessage(app, plat::WM_USER + 7, 0, 0);
  // One test waits on the timer that lets the source finish.
  rig.sb.set_dword(HKEY_LOCAL_MACHINE, twtest::kScanlinkKey, "TwainTimer", 30);
  EXPECT_EQ(TW_ScantoMem(0), 1);
  EXPECT_EQ(rig.counters.all_done, 1);
  plat::DestroyWindow(app);
}

TEST(Scan, APagePreProcSeesThePageAndMaySkipIt) {
  ScanRig rig(5);
  ASSERT_TRUE(rig.ready());
  ASSERT_EQ(TW_SetScanPage(3), 1);
  // The pre-processor runs for each page before it is saved. Setting *state to 1 skips the page
  // whose call sees PageCount 1.
  TW_SetPagePreProc([](TwainTransfer* t, TwainProperty* p, TwainSpec*, TwainPageState* state) -> uint16_t {
    EXPECT_NE(t->hDib, nullptr);
    EXPECT_NE(t->Info, nullptr);
    if (p->PageCount == 1) *state = 1;
    return 0;
  });
  ASSERT_EQ(TW_ScantoFile((rig.out + "/q.tif").c_str(), 1, 0), 1);
  // Scan page 3 gives three pages. The second is skipped and takes no counter value, so q0001.tif
  // holds the third page.
  EXPECT_EQ(files_in(rig.out), (std::vector<std::string>{"q.tif", "q0001.tif"}));
  EXPECT_TRUE(tiff_pages(rig.out + "/q0001.tif")[0] == rig.pages[2]);
  // A status from it ends the scan.
  TW_SetPagePreProc([](TwainTransfer*, TwainProperty*, TwainSpec*, TwainPageState*) -> uint16_t { return 0x8010; });
  EXPECT_EQ(TW_ScantoMem(0), 0);
  EXPECT_EQ(status_of(), 0x8010);
  EXPECT_FALSE(scanlink::session().source_enabled);
}

TEST(Scan, NoOpenSourceNoScan) {
  Rig rig;
  // Without an open source, both scan calls fail with TWST_NOTOPEN before anything else.
  EXPECT_EQ(TW_ScantoFile("x.tif", 0, 0), 0);
  EXPECT_EQ(status_of(), TWST_NOTOPEN);
  EXPECT_EQ(TW_ScantoMem(0), 0);
  EXPECT_EQ(status_of(), TWST_NOTOPEN);
  char buffer[4] = "abc";
  // A zero buffer length answers 0 and leaves the buffer as it was.
  EXPECT_EQ(TW_GetLastFileName(buffer, 0), 0);
  EXPECT_STREQ(buffer, "abc");
}

}  // namespace
