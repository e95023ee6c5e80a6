// pagerun-sample: drives the page library from the command line.
//
//   pagerun-sample [--install SOURCE INSTALL] (--page FILE [--source NAME] |
//                  --pbm FILE --rotation N) [--write-pbm OUT] [--align PNG]
//                  [--recognise OUT] [--assume ID OUT] [--template OUT]
//                  DEFINITION...
//
// Installs a dictionary set first when asked (SOURCE holds its install list,
// INSTALL is where its members are copied), opens the library with the
// definitions, opens the page from a BMP or TIFF file (or hands over a PBM
// page with its rotation), reports each call's result, last code and message
// (UTF-8) and the block's page fields with the page's black-pixel count,
// writes the page as PBM on request, and closes everything. With --align it
// aligns the page to the first form by the full pass, prints the method, the
// result, the edge positioning record or the grid's presence, and writes the
// working page as PNG with the form's reading rectangles converted onto it.
// --recognise reads the page (the form chosen by the library), --assume
// reads it as the form of the sheet ID given, --template writes the first
// form's empty result; each prints the document as VERDICTLIB parses it, in
// UTF-8: every field's name, status, box and value, and every mark's state.
// Exits 1 when a call failed, 2 for bad arguments.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Moji_Recog/src/diclist.h"
#include "OCX/RRLIB/RcgResult.h"
#include "common/VeskShare/basekit.h"
#include "control/APIs/pgctl.h"
#include "control/APIs/pgctx.h"
#include "control/common/cnvimgadr.h"
#include "control/match/adjadrs.h"
#include "outside/INKKANJI/inkkanji.h"
#include "platform/bitimage.h"
#include "platform/files.h"
#include "platform/text.h"
#include "testkit/bitdraw.h"
#include "tools/toolkit/toolkit.h"
#include "tools/trw-image/pbm.h"

namespace {

constexpr const char* kTool = "pagerun-sample";
constexpr const char* kUsage =
    "usage: pagerun-sample [--install SOURCE INSTALL] (--page FILE [--source NAME] | --pbm FILE --rotation N)\n"
    "                      [--write-pbm OUT] [--align PNG] [--recognise OUT] [--assume ID OUT]\n"
    "                      [--template OUT] DEFINITION...";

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

const char* method_name(uint32_t method) {
  switch (method) {
    case 1: return "sheet matching";
    case 2: return "sheet edges";
    case 4: return "base marks";
    default: return "other";
  }
}

// Aligns the page to the form in slot 0 by the full pass and shows where its
// reading rectangles land.
void align_page(PGCTL_LIBRARY* block, const std::string& png) {
  PGCTL_CONTEXT* ctx = block->context;
  const CTBFMT_HEAD* form = ctx->forms.Get(0);
  if (!form) {
    tk::say(kTool, "no form to align to");
    g_failed = true;
    return;
  }
  const CTBFMT_FSHT* fsht = form->head_Get_fshtcp();
  const uint32_t method = fsht ? fsht->fsht_Get_pagercg() : 1;
  std::printf("  method: %u (%s)\n", method, method_name(method));
  int32_t slot = 0;
  const bool ok = pgctl::adjadrs(ctx, 2, &slot) != 0;
  report("align", ok);
  if (!ok) return;
  if ((Q4vaGetError() & 0xF000FFFFu) == 0x60002200u) std::printf("  the page was turned to fit the form\n");
  const EDGE_POSREC* edge = ctx->has_edge_record ? &ctx->edge_record : nullptr;
  if (edge) {
    const EDGE_REFSET* sets[] = {&edge->form, &edge->page};
    const char* names[] = {"form", "page"};
    for (int i = 0; i < 2; ++i)
      std::printf("  edge record, %s: scale %.4f x %.4f, origin (%d, %d), skew %d\n", names[i], sets[i]->x_scale,
                  sets[i]->y_scale, sets[i]->origin_x, sets[i]->origin_y, sets[i]->skew);
  }
  std::printf("  position grid: %s\n", ctx->position_grid ? "yes" : "no");
  CImage* work = ctx->work_page.get();
  work->Swap(CImage::kOrderByte);
  testkit::RgbImage img(static_cast<int>(work->GetWidth()), static_cast<int>(work->GetHeight()));
  for (uint32_t y = 0; y < work->GetHeight(); ++y)
    for (uint32_t x = 0; x < work->GetWidth(); ++x)
      if (plat::bits::get_b(work->GetBits(), work->GetBytesPerLine(), x, y)) img.set(static_cast<int>(x), static_cast<int>(y), 0, 0, 0);
  form = ctx->forms.Get(slot);
  int drawn = 0;
  for (const CTBFMT_FIELD* f = form->head_Get_fieldfcp(); f; f = f->fld_Get_np()) {
    for (const CTBFMT_RECT* r = f->fld_Get_rectfp(); r; r = r->rect_Get_np()) {
      const CNV_RECT in{r->rect_Get_leftx(), r->rect_Get_lefty(), r->rect_Get_rightx(), r->rect_Get_righty()};
      CNV_RECT out{};
      if (!pgctl::cnvimgadr_rect(in, &out, static_cast<const TRW_POSGRID*>(ctx->position_grid), edge, work)) {
        report("convert", false);
        continue;
      }
      img.line(out.left, out.top, out.right, out.top, 1, 255, 0, 0);
      img.line(out.right, out.top, out.right, out.bottom, 1, 255, 0, 0);
      img.line(out.right, out.bottom, out.left, out.bottom, 1, 255, 0, 0);
      img.line(out.left, out.bottom, out.left, out.top, 1, 255, 0, 0);
      ++drawn;
    }
  }
  if (!img.write_png(png)) {
    tk::say(kTool, png + ": cannot be written");
    g_failed = true;
    return;
  }
  std::printf("  reading rectangles drawn: %d, written: %s\n", drawn, png.c_str());
}

const char* status_name(unsigned status) {
  switch (status) {
    case 0: return "OK";
    case 1: return "REJECT";
    case 2: return "LOGERR";
    default: return "?";
  }
}

// The result document as VERDICTLIB reads it.
void print_result(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (plat::read_file(path, bytes) != 0) {
    tk::say(kTool, path + ": cannot be read");
    g_failed = true;
    return;
  }
  const std::string text(bytes.begin(), bytes.end());
  CRcgResult result;
  short line = 0, column = 0;
  const long rc = result.Analyze(text.c_str(), &line, &column);
  std::printf("  parsed: %ld", rc);
  if (rc != 0) {
    // A template whose BMP image field carries an empty SRC is one such
    // document: the page library writes it, the review side refuses it.
    std::printf(" at line %d, column %d\n", line, column);
    return;
  }
  std::printf("\n");
  CRRPage* page = result.m_pages.GetAt(0);
  if (page == nullptr) return;
  for (int i = 0; i <= page->m_fields.GetTail(); ++i) {
    CRRField* f = page->m_fields.GetAt(i);
    if (f == nullptr) continue;
    XY2 box{};
    f->GetXy2(&box);
    String value;
    f->GetText(&value);
    std::printf("  %-12s %-6s L=%d R=%d U=%d D=%d  \"%s\"\n", plat::sjis_to_utf8(static_cast<const char*>(*f->GetName())).c_str(),
                status_name(f->GetStatus()), box.l, box.r, box.u, box.d,
                plat::sjis_to_utf8(static_cast<const char*>(value)).c_str());
    IndexedTable<CRRMark>* marks = f->GetMarks();
    for (int k = 0; k <= marks->GetTail(); ++k) {
      const CRRMark* m = marks->GetAt(k);
      if (m == nullptr) continue;
      std::printf("    mark \"%s\" %s%s\n", plat::sjis_to_utf8(static_cast<const char*>(*m->GetMarkStr())).c_str(),
                  m->GetCheck() ? "checked" : "not checked", m->GetStatus() == 1 ? ", rejected" : "");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string install_src, install_dst, page, source, pbm, write_pbm, align_png, recognise_out, assume_id,
      assume_out, template_out;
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
    } else if (a == "--align") {
      if (!value(align_png)) return tk::bad_argument(kTool, "--align needs a PNG file", kUsage, 2);
    } else if (a == "--recognise") {
      if (!value(recognise_out)) return tk::bad_argument(kTool, "--recognise needs a file", kUsage, 2);
    } else if (a == "--assume") {
      if (!value(assume_id) || !value(assume_out))
        return tk::bad_argument(kTool, "--assume needs a sheet ID and a file", kUsage, 2);
    } else if (a == "--template") {
      if (!value(template_out)) return tk::bad_argument(kTool, "--template needs a file", kUsage, 2);
    } else if (a.starts_with("--")) {
      return tk::bad_argument(kTool, "unknown option " + a, kUsage, 2);
    } else {
      definitions.push_back(a);
    }
  }
  if (page.empty() == pbm.empty()) return tk::bad_argument(kTool, "give one of --page and --pbm", kUsage, 2);
  if (!pbm.empty() && rotation < 0) return tk::bad_argument(kTool, "--pbm needs --rotation", kUsage, 2);
  for (const std::string* out : {&write_pbm, &recognise_out, &assume_out, &template_out})
    if (!out->empty() && tk::output_is_input(kTool, *out, {page, pbm})) return 2;

  if (!install_src.empty()) {
    // The printed-kanji stand-in's member goes along, when the set has one.
    const uint32_t rc =
        Vesk_MojiRecog_Install(install_src.c_str(), install_dst.c_str(), inkkanji::kInstallFiles, 'C', 0);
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
    if (!align_png.empty()) align_page(block, align_png);
    if (!recognise_out.empty()) {
      const bool ok = Q4vaRecogPage(block, recognise_out.c_str()) != 0;
      report("Q4vaRecogPage", ok);
      if (ok) print_result(recognise_out);
    }
    if (!assume_out.empty()) {
      const bool ok = Q4vaRecogPageAssumeFormat(block, assume_id.c_str(), assume_out.c_str()) != 0;
      report("Q4vaRecogPageAssumeFormat", ok);
      if (ok) print_result(assume_out);
    }
    report("Q4vaClosePage", Q4vaClosePage(block) != 0);
  }
  if (!template_out.empty()) {
    const bool ok = Q4vaMakeTemplate(block, template_out.c_str()) != 0;
    report("Q4vaMakeTemplate", ok);
    if (ok) print_result(template_out);
  }
  report("Q4vaCloseLibrary", Q4vaCloseLibrary(block) != 0);
  return g_failed ? 1 : 0;
}
