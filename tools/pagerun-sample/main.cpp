// pagerun-sample: drives the page library from the command line.
//
//   pagerun-sample [--install SOURCE INSTALL] (--page FILE [--source NAME] |
//                  --pbm FILE --rotation N) [--write-pbm OUT] DEFINITION...
//
// Installs a dictionary set first when asked (SOURCE holds its install list,
// INSTALL is where its members are copied), opens the library with the
// definitions, opens the page from a BMP or TIFF file (or hands over a PBM
// page with its rotation), reports each call's result, last code and message
// (UTF-8) and the block's page fields with the page's black-pixel count,
// writes the page as PBM on request, and closes everything. Exits 1 when a
// call failed, 2 for bad arguments.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Moji_Recog/src/diclist.h"
#include "common/VeskShare/basekit.h"
#include "control/APIs/pgctl.h"
#include "platform/bitimage.h"
#include "platform/text.h"
#include "tools/toolkit/toolkit.h"
#include "tools/trw-image/pbm.h"

namespace {

constexpr const char* kTool = "pagerun-sample";
constexpr const char* kUsage =
    "usage: pagerun-sample [--install SOURCE INSTALL] (--page FILE [--source NAME] | --pbm FILE --rotation N)\n"
    "                      [--write-pbm OUT] DEFINITION...";

bool g_failed = false;

// One line per call: its result, the last code and the code's text.
void report(const char* call, bool ok) {
  const uint32_t code = Q4vaGetError();
  char text[512] = {};
  Get_pgctl_Message(code, text, sizeof text);
  std::printf("%-18s %s  code %08x", call, ok ? "ok    " : "failed", code);
  if (code != 0) std::printf("  %s", plat::sjis_to_utf8(text).c_str());
  std::printf("\n");
  if (!ok) g_failed = true;
}

size_t black_pixels(const PGCTL_LIBRARY& b) {
  size_t n = 0;
  for (uint32_t y = 0; y < b.height; ++y)
    for (uint32_t x = 0; x < b.width; ++x) n += plat::bits::get_b(b.bits, b.bytes_per_line, x, y);
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  std::string install_src, install_dst, page, source, pbm, write_pbm;
  long rotation = -1;
  std::vector<std::string> definitions;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    if (a == "--install") {
      if (!value(install_src) || !value(install_dst)) return tk::bad_argument(kTool, "--install needs two folders", kUsage, 2);
    } else if (a == "--page") {
      if (!value(page)) return tk::bad_argument(kTool, "--page needs a file", kUsage, 2);
    } else if (a == "--source") {
      if (!value(source)) return tk::bad_argument(kTool, "--source needs a name", kUsage, 2);
    } else if (a == "--pbm") {
      if (!value(pbm)) return tk::bad_argument(kTool, "--pbm needs a file", kUsage, 2);
    } else if (a == "--rotation") {
      std::string r;
      if (!value(r) || r.size() != 1 || r[0] < '0' || r[0] > '4')
        return tk::bad_argument(kTool, "--rotation needs 0 to 4", kUsage, 2);
      rotation = r[0] - '0';
    } else if (a == "--write-pbm") {
      if (!value(write_pbm)) return tk::bad_argument(kTool, "--write-pbm needs a file", kUsage, 2);
    } else if (a.starts_with("--")) {
      return tk::bad_argument(kTool, "unknown option " + a, kUsage, 2);
    } else {
      definitions.push_back(a);
    }
  }
  if (page.empty() == pbm.empty()) return tk::bad_argument(kTool, "give one of --page and --pbm", kUsage, 2);
  if (!pbm.empty() && rotation < 0) return tk::bad_argument(kTool, "--pbm needs --rotation", kUsage, 2);
  if (!write_pbm.empty() && tk::output_is_input(kTool, write_pbm, {page, pbm})) return 2;

  if (!install_src.empty()) {
    const uint32_t rc = Vesk_MojiRecog_Install(install_src.c_str(), install_dst.c_str(), nullptr, 'C', 0);
    std::printf("%-18s %s  code %08x\n", "install", rc == 0 ? "ok    " : "failed", rc);
    if (rc != 0) return 1;
  }

  std::vector<const char*> paths;
  for (const std::string& d : definitions) paths.push_back(d.c_str());
  PGCTL_LIBRARY* block = Q4vaOpenLibrary(nullptr, static_cast<uint32_t>(paths.size()), paths.data());
  report("Q4vaOpenLibrary", block != nullptr);
  if (!block) return 1;
  std::printf("  forms opened: %zu\n", paths.size());

  trwimage::Pbm image;
  bool opened = false;
  if (!page.empty()) {
    opened = Q4vaOpenPage(block, page.c_str(), source.empty() ? nullptr : source.c_str()) != 0;
    report("Q4vaOpenPage", opened);
  } else {
    std::string error;
    if (!trwimage::read_pbm(pbm, image, error)) {
      tk::say(kTool, pbm + ": " + error);
      g_failed = true;
    } else {
      block->bits = image.bits.data();
      block->width = static_cast<uint32_t>(image.width);
      block->height = static_cast<uint32_t>(image.height);
      block->bytes_per_line = static_cast<uint32_t>(image.bytes);
      block->rotation = static_cast<uint32_t>(rotation);
      block->x_resolution = block->y_resolution = 200;  // PBM files carry no resolution
      block->bits_per_pixel = 1;
      std::snprintf(block->source_name, sizeof block->source_name, "%s", source.c_str());
      opened = Q4vaSetPage(block) != 0;
      report("Q4vaSetPage", opened);
    }
  }
  if (opened) {
    std::printf("  page: %u x %u dots, %u bytes per line, rotation %u, %u x %u dpi, %u bit per pixel\n",
                block->width, block->height, block->bytes_per_line, block->rotation, block->x_resolution,
                block->y_resolution, block->bits_per_pixel);
    std::printf("  black pixels: %zu\n", black_pixels(*block));
    if (!write_pbm.empty()) {
      std::string error;
      if (!trwimage::write_pbm(write_pbm, block->bits, static_cast<int32_t>(block->width),
                               static_cast<int32_t>(block->height), static_cast<int32_t>(block->bytes_per_line),
                               error)) {
        tk::say(kTool, write_pbm + ": " + error);
        g_failed = true;
      } else {
        std::printf("  written: %s\n", write_pbm.c_str());
      }
    }
    report("Q4vaClosePage", Q4vaClosePage(block) != 0);
  }
  report("Q4vaCloseLibrary", Q4vaCloseLibrary(block) != 0);
  return g_failed ? 1 : 0;
}
