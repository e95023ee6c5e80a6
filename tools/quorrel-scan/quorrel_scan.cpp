// quorrel-scan: lists the scanner sources, opens one, prints what it can do
// and its settings, sets the values given on the command line, and scans.
//
//   quorrel-scan [--source INDEX|NAME] [SETTING=VALUE ...]
//                [--scan PATH [--kind tiff|tiffs|bmp] | --scan-mem]
//
// Settings: resolution, colortype, lightsource, threshold, brightness,
// contrast, duplex, indicators, scanmode, scanpage, scansize, top, bottom,
// left, right (millimetres), sizecenter, rotation, compression, blankskip,
// deskew, despeckle, tatesuji, numberingmode, numbering (the numbering
// string). A scan writes one multi-page TIFF (tiff, the default), one TIFF
// per page (tiffs) or one BMP per page (bmp), or keeps the pages in memory;
// it prints each file written, the counters and the status. The scanner's
// questions (an empty hopper) are asked on the terminal.
//
// Output is UTF-8 on standard output; the exit status is 0 when the source
// opened, every setting was taken and the scan (if any) completed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/msgbox.h"
#include "platform/text.h"
#include "platform/window.h"
#include "twainio/SCANLINK/scanlink.h"

namespace {

void status(const char* what) {
  uint16_t st = 0, cc = 0;
  TW_GetErrorCode(&st, &cc);
  std::printf("  %s: status 0x%04x condition %u last error 0x%x\n", what, st, cc,
              static_cast<unsigned>(TW_GetLastError()));
}

void list(const char* name, int16_t (*cap)(int16_t*, int16_t*, int16_t)) {
  int16_t items[64], count = 0;
  cap(items, &count, 64);
  std::printf("%s:", name);
  for (int i = 0; i < count; ++i) std::printf(" %d", items[i]);
  std::printf("\n");
}

struct IntSetting {
  const char* name;
  int (*set)(int32_t);
};
struct MmSetting {
  const char* name;
  int (*set)(double);
};

const IntSetting kInts[] = {
    {"resolution", TW_SetResolution},   {"colortype", TW_SetColorType},     {"lightsource", TW_SetLightSource},
    {"threshold", TW_SetThreshold},     {"brightness", TW_SetBrightness},   {"contrast", TW_SetContrast},
    {"duplex", TW_SetDuplex},           {"indicators", TW_SetIndicators},   {"scanmode", TW_SetScanMode},
    {"scanpage", TW_SetScanPage},       {"scansize", TW_SetScanSize},       {"sizecenter", TW_SetSizeCenter},
    {"rotation", TW_SetRotation},       {"compression", TW_SetCompression}, {"blankskip", TW_SetBlankSkip},
    {"deskew", TW_SetDeskew},           {"despeckle", TW_SetDespeckle},     {"tatesuji", TW_SetTatesuji},
};
const MmSetting kMms[] = {
    {"top", TW_SetScanTop}, {"bottom", TW_SetScanBottom}, {"left", TW_SetScanLeft}, {"right", TW_SetScanRight}};

// Every file a page went to, as the scan's page callback sees it.
std::vector<std::string> g_files;
void note_page() {
  char name[264] = {};
  if (TW_GetLastFileName(name, sizeof name)) g_files.push_back(name);
}

// The library's boxes on the terminal: the text, then a y/n question when
// the box asks one (no answer counts as No).
int terminal_box(const plat::MessageBoxRequest& r) {
  std::printf("[%s]\n%s\n", plat::sjis_to_utf8(r.caption).c_str(), plat::sjis_to_utf8(r.text).c_str());
  if ((r.type & 0xF) != plat::MB_YESNO && (r.type & 0xF) != plat::MB_YESNOCANCEL) return plat::IDOK;
  std::printf("(y/n) ");
  std::fflush(stdout);
  char line[16] = {};
  if (!std::fgets(line, sizeof line, stdin)) return plat::IDNO;
  return (line[0] == 'y' || line[0] == 'Y') ? plat::IDYES : plat::IDNO;
}

// Scans into `path` by `kind` (or into memory); 0 when the run completed.
int scan(const std::string& path, const std::string& kind, bool memory) {
  int type = 0;
  if (kind == "tiffs") {
    type = 1;
  } else if (kind == "bmp") {
    type = 16;
  } else if (kind != "tiff") {
    std::printf("unknown output kind %s\n", kind.c_str());
    return 1;
  }
  plat::SetMessageBoxHandler(terminal_box);
  TW_SetPageDoneFunc(note_page);
  const int done = memory ? TW_ScantoMem(0) : TW_ScantoFile(path.c_str(), type, 0);
  TW_SetPageDoneFunc(nullptr);
  for (const std::string& f : g_files) std::printf("wrote %s\n", plat::sjis_to_utf8(f).c_str());
  int16_t pages = 0, skipped = 0, rest = 0;
  TW_GetNowPageCount(&pages);
  TW_GetNowSkippedPage(&skipped);
  TW_GetNowPageRest(&rest);
  std::printf("scan %s: pages %d skipped %d rest %d\n", done ? "completed" : "failed", pages, skipped, rest);
  status("scan");
  return done ? 0 : 1;
}

void print_settings() {
  std::printf("settings:\n");
  std::printf("  resolution %d colortype %d lightsource %d threshold %d brightness %d contrast %d\n",
              TW_GetNowResolution(nullptr), TW_GetNowColorType(nullptr), TW_GetNowLightSource(nullptr),
              TW_GetNowThreshold(nullptr), TW_GetNowBrightness(nullptr), TW_GetNowContrast(nullptr));
  std::printf("  area (mm) left %.2f top %.2f right %.2f bottom %.2f scansize %d sizecenter %d\n",
              TW_GetNowScanLeft(nullptr), TW_GetNowScanTop(nullptr), TW_GetNowScanRight(nullptr),
              TW_GetNowScanBottom(nullptr), TW_GetNowScanSize(nullptr), TW_GetNowSizeCenter(nullptr));
  std::printf("  scanmode 0x%x scanpage %d rotation 0x%x compression %d blankskip %d deskew %d despeckle %d "
              "tatesuji %d\n",
              TW_GetNowScanMode(nullptr), TW_GetNowScanPage(nullptr), TW_GetNowRotation(nullptr),
              TW_GetNowCompression(nullptr), TW_GetNowBlankSkip(nullptr), TW_GetNowDeskew(nullptr),
              TW_GetNowDespeckle(nullptr), TW_GetNowTatesuji(nullptr));
  int16_t loaded = 0;
  TW_GetNowFeederLoaded(&loaded);
  std::printf("  feeder loaded %d (1 sheets, 2 empty, 0 unknown)\n", loaded);
}

}  // namespace

int main(int argc, char** argv) {
  std::string source, scan_path, kind = "tiff";
  bool scan_memory = false;
  std::vector<std::string> sets;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--source" && i + 1 < argc) {
      source = argv[++i];
    } else if (a == "--scan" && i + 1 < argc) {
      scan_path = argv[++i];
    } else if (a == "--kind" && i + 1 < argc) {
      kind = argv[++i];
    } else if (a == "--scan-mem") {
      scan_memory = true;
    } else if (a == "-h" || a == "--help") {
      std::printf("usage: quorrel-scan [--source INDEX|NAME] [SETTING=VALUE ...]\n"
                  "                    [--scan PATH [--kind tiff|tiffs|bmp] | --scan-mem]\n");
      return 0;
    } else if (a.find('=') != std::string::npos) {
      sets.push_back(a);
    } else {
      std::fprintf(stderr, "quorrel-scan: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  plat::HWND window = plat::CreateWindow(nullptr);
  if (!TW_StartTwain(window)) {
    std::printf("session not started\n");
    status("TW_StartTwain");
    return 1;
  }
  const int count = TW_GetScannerCount();
  std::printf("sources: %d\n", count);
  for (int16_t i = 0; i < count; ++i) {
    char name[40] = {};
    TW_GetScannerName(i, name, sizeof name);
    std::printf("  %d: %s\n", i, plat::sjis_to_utf8(name).c_str());
  }
  if (!source.empty()) {
    char* end = nullptr;
    long index = std::strtol(source.c_str(), &end, 10);
    if (*end) {
      index = -2;
      for (int16_t i = 0; i < count; ++i) {
        char name[40] = {};
        TW_GetScannerName(i, name, sizeof name);
        if (plat::sjis_to_utf8(name) == source) index = i;
      }
    }
    if (index < 0 || !TW_SelectScanner(0, static_cast<int16_t>(index))) {
      std::printf("no source %s\n", source.c_str());
      TW_EndTwain();
      return 1;
    }
  }
  char current[40] = {};
  TW_GetScannerName(-1, current, sizeof current);
  std::printf("open: %s\n", plat::sjis_to_utf8(current).c_str());
  if (!TW_OpenScanner()) {
    status("TW_OpenScanner");
    TW_EndTwain();
    return 1;
  }
  double mm = 0;
  TW_CapPhysicalWidth(&mm);
  std::printf("physical width (mm): %.3f\n", mm);
  TW_CapPhysicalHeight(&mm);
  std::printf("physical height (mm): %.3f\n", mm);
  list("resolutions", TW_CapResolution);
  list("colour types", TW_CapColorType);
  list("light sources", TW_CapLightSource);
  list("paper sizes", TW_CapSupportedSizes);
  std::printf("duplex %d black frame %d indicators %d numbering %d\n", TW_CapDuplex(nullptr),
              TW_CapBlackFrame(nullptr), TW_CapIndicators(nullptr), TW_CapNumberingMode(nullptr));
  int failed = 0;
  for (const std::string& s : sets) {
    const std::string key = s.substr(0, s.find('='));
    const std::string value = s.substr(s.find('=') + 1);
    int done = -1;
    if (key == "numberingmode") done = TW_SetNumberingMode(static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 0)));
    if (key == "numbering") {
      std::string sjis;
      done = plat::utf8_to_sjis(value, sjis) ? TW_SetNumberingData(sjis.c_str()) : 0;
    }
    for (const IntSetting& i : kInts)
      if (key == i.name) done = i.set(static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 0)));
    for (const MmSetting& m : kMms)
      if (key == m.name) done = m.set(std::strtod(value.c_str(), nullptr));
    if (done < 0) {
      std::printf("unknown setting %s\n", key.c_str());
      ++failed;
      continue;
    }
    std::printf("set %s = %s: %s\n", key.c_str(), value.c_str(), done ? "taken" : "refused");
    status(key.c_str());
    if (!done) ++failed;
  }
  print_settings();
  char numbering[24] = {};
  TW_GetNowNumberingData(numbering, sizeof numbering);
  std::printf("  numbering mode %d string %s\n", TW_GetNowNumberingMode(nullptr), numbering);
  if (!failed && (scan_memory || !scan_path.empty())) failed = scan(scan_path, kind, scan_memory);
  TW_EndTwain();
  plat::DestroyWindow(window);
  return failed ? 1 : 0;
}
