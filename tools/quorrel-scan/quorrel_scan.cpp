// quorrel-scan: lists the scanner sources, opens one, prints what it can do
// and its settings, and sets the values given on the command line.
//
//   quorrel-scan [--source INDEX|NAME] [SETTING=VALUE ...]
//
// Settings: resolution, colortype, lightsource, threshold, brightness,
// contrast, duplex, indicators, scanmode, scanpage, scansize, top, bottom,
// left, right (millimetres), sizecenter, rotation, compression, blankskip,
// deskew, despeckle, tatesuji. Output is UTF-8 on standard output; the exit
// status is 0 when the source opened and every setting was taken.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
  std::string source;
  std::vector<std::string> sets;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--source" && i + 1 < argc) {
      source = argv[++i];
    } else if (a == "-h" || a == "--help") {
      std::printf("usage: quorrel-scan [--source INDEX|NAME] [SETTING=VALUE ...]\n");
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
  TW_EndTwain();
  plat::DestroyWindow(window);
  return failed ? 1 : 0;
}
