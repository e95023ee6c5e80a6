// pagerun-sample: drives the page library from the command line.
//
//   pagerun-sample [--install SOURCE INSTALL] (--page FILE [--source NAME] |
//                  --pbm FILE --rotation N) [--write-pbm OUT] [--align PNG]
//                  [--recognise OUT] [--assume ID OUT] [--template OUT]
//                  [--brief] [--png PNG] DEFINITION...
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
// --brief prints, for a person, only each field's name, value and status
// (one-byte fields in their half-width form, marks as boxes ticked or not)
// and the calls that failed. --png draws the recognised page with every
// field's box coloured by its status (green OK, red REJECT, orange LOGERR;
// a mark field's marks each, a ticked one drawn thicker).
// Every code is shown with its text from the message library, which asks the
// code's owner (the definition library's codes get their own texts), and a
// failure names the file it concerns; an error list the definition library
// wrote beside a definition is named.
// Exits 1 when a call failed, 2 for bad arguments, among them an output that
// is one of the run's inputs (a definition, the page, the dictionary set, a
// file a definition names, a member of an installed set that recognition
// opens once the install is done, or the settings store) or the same file
// as another output (the install folder's members included); such a refusal
// comes before anything is written.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "Moji_Recog/src/diclist.h"
#include "OCX/RRLIB/RcgResult.h"
#include "common/VeskShare/basekit.h"
#include "control/APIs/pgctl.h"
#include "control/APIs/pgctx.h"
#include "control/common/cnvimgadr.h"
#include "control/match/adjadrs.h"
#include "outside/INKKANJI/inkkanji.h"
#include "outside/TIDINGS/tidings.h"
#include "platform/bitimage.h"
#include "platform/files.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "recog/CLASSREAD/classread.h"
#include "testkit/bitdraw.h"
#include "tools/toolkit/toolkit.h"
#include "tools/trw-image/pbm.h"

namespace {

constexpr const char* kTool = "pagerun-sample";
constexpr const char* kUsage =
    "usage: pagerun-sample [--install SOURCE INSTALL] (--page FILE [--source NAME] | --pbm FILE --rotation N)\n"
    "                      [--write-pbm OUT] [--align PNG] [--recognise OUT] [--assume ID OUT]\n"
    "                      [--template OUT] [--brief] [--png PNG] DEFINITION...";

bool g_failed = false;
bool g_brief = false;

// The text of a code (UTF-8), as the message library gives it.
std::string code_text(uint32_t code) {
  char text[512] = {};
  GetVeskMessage(code, text, sizeof text);
  return plat::sjis_to_utf8(text);
}

// One line per call: its result, the code and the code's text; `code` is
// the thread's last code unless given. A failure then names what it
// concerns (`subject`, "file: NAME" for a file).
void report(const char* call, bool ok, const std::string& subject = {}, uint32_t code = 0, bool given = false) {
  if (!given) code = Q4vaGetError();
  if (!ok) g_failed = true;
  if (g_brief && ok) return;
  std::printf("%-18s %s  code %08x", call, ok ? "ok    " : "failed", code);
  if (code != 0) std::printf("  %s", code_text(code).c_str());
  std::printf("\n");
  if (!ok && !subject.empty()) std::printf("  %s\n", subject.c_str());
}

// When each definition's error list was last written (the minimum for none):
// the definition library writes one beside a definition it finds faults in.
using WriteTimes = std::vector<std::filesystem::file_time_type>;
WriteTimes error_list_times(const std::vector<std::string>& definitions) {
  WriteTimes times;
  for (const std::string& d : definitions) {
    std::error_code ec;
    const auto t = std::filesystem::last_write_time(pgctl::error_list_path(d.c_str()), ec);
    times.push_back(ec ? std::filesystem::file_time_type::min() : t);
  }
  return times;
}

// Names the error lists written since `before`.
void name_error_lists(const std::vector<std::string>& definitions, const WriteTimes& before) {
  const WriteTimes after = error_list_times(definitions);
  for (size_t i = 0; i < definitions.size(); ++i)
    if (after[i] != before[i])
      std::printf("  error list of %s written: %s\n", definitions[i].c_str(),
                  pgctl::error_list_path(definitions[i].c_str()).c_str());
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

// True when the field of that name in the open forms reads one-byte
// characters (its first rectangle is of an ANK kind): the result text holds
// them in their full-width form.
bool one_byte_field(const PGCTL_CONTEXT* ctx, const std::string& name) {
  for (int32_t slot = 0; ctx != nullptr && slot <= ctx->forms.High(); ++slot) {
    const CTBFMT_HEAD* form = ctx->forms.Get(slot);
    for (const CTBFMT_FIELD* f = form ? form->head_Get_fieldfcp() : nullptr; f; f = f->fld_Get_np()) {
      if (name != static_cast<const char*>(f->fld_Get_constname())) continue;
      const CTBFMT_RECT* r = f->fld_Get_rectfp();
      return r != nullptr && (r->rect_Get_type() & (tbf::FIX_HAND_ANK | tbf::FREE_HAND_ANK | tbf::FIX_PRINT_ANK |
                                                     tbf::FREE_PRINT_ANK | tbf::FREE_TRUE_ANK)) != 0;
    }
  }
  return false;
}

// A Shift-JIS text with every character narrowed to its one-byte form where
// it has one, and without trailing blanks.
std::string narrowed(const std::string& sjis) {
  std::string out;
  for (size_t i = 0; i < sjis.size(); ++i) {
    const auto c = static_cast<uint8_t>(sjis[i]);
    if (plat::sjis_lead(c) && i + 1 < sjis.size()) {
      const unsigned wide = (c << 8) | static_cast<uint8_t>(sjis[i + 1]);
      const unsigned narrow = plat::mbctombb(wide);
      if (narrow < 0x100) {
        out += static_cast<char>(narrow);
      } else {
        out += sjis.substr(i, 2);
      }
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// A UTF-8 text padded with blanks to `columns` terminal columns: half-width
// katakana and ASCII take one, other characters of Japanese text two.
std::string padded(const std::string& utf8, size_t columns) {
  size_t width = 0;
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<uint8_t>(utf8[i]);
    const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    uint32_t cp = c;
    if (n == 3 && i + 2 < utf8.size())
      cp = ((c & 0x0Fu) << 12) | ((static_cast<uint8_t>(utf8[i + 1]) & 0x3Fu) << 6) |
           (static_cast<uint8_t>(utf8[i + 2]) & 0x3Fu);
    width += (n == 1 || (cp >= 0xFF61 && cp <= 0xFF9F) || n == 2) ? 1 : 2;
    i += n;
  }
  return width >= columns ? utf8 + " " : utf8 + std::string(columns - width, ' ');
}

// The colour of a field's box by its status.
void status_colour(unsigned status, uint8_t& r, uint8_t& g, uint8_t& b) {
  r = status == 0 ? 0 : 230;
  g = status == 0 ? 170 : status == 2 ? 130 : 0;
  b = 0;
}

// The page as opened (byte order), kept for the drawing of the result.
struct PageCopy {
  std::vector<uint8_t> bits;
  uint32_t width = 0, height = 0, bytes_per_line = 0;
};

void draw_box(testkit::RgbImage& img, const XY2& box, int thick, uint8_t r, uint8_t g, uint8_t b) {
  for (int k = 0; k < thick; ++k) {
    img.line(box.l - k, box.u - k, box.r + k, box.u - k, 0, r, g, b);
    img.line(box.r + k, box.u - k, box.r + k, box.d + k, 0, r, g, b);
    img.line(box.r + k, box.d + k, box.l - k, box.d + k, 0, r, g, b);
    img.line(box.l - k, box.d + k, box.l - k, box.u - k, 0, r, g, b);
  }
}

// The result document as VERDICTLIB reads it.
void print_result(const std::string& path, const PGCTL_CONTEXT* ctx, const PageCopy* page_copy,
                  const std::string& png) {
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
  if (!g_brief || rc != 0) std::printf("  parsed: %ld", rc);
  if (rc != 0) {
    // A template whose BMP image field carries an empty SRC is one such
    // document: the page library writes it, the review side refuses it.
    std::printf(" at line %d, column %d\n", line, column);
    return;
  }
  if (!g_brief) std::printf("\n");
  CRRPage* page = result.m_pages.GetAt(0);
  if (page == nullptr) return;
  std::unique_ptr<testkit::RgbImage> img;
  if (!png.empty() && page_copy != nullptr) {
    img = std::make_unique<testkit::RgbImage>(static_cast<int>(page_copy->width), static_cast<int>(page_copy->height));
    for (uint32_t y = 0; y < page_copy->height; ++y)
      for (uint32_t x = 0; x < page_copy->width; ++x)
        if (plat::bits::get_b(page_copy->bits.data(), page_copy->bytes_per_line, x, y))
          img->set(static_cast<int>(x), static_cast<int>(y), 0, 0, 0);
  }
  for (int i = 0; i <= page->m_fields.GetTail(); ++i) {
    CRRField* f = page->m_fields.GetAt(i);
    if (f == nullptr) continue;
    XY2 box{};
    f->GetXy2(&box);
    String value;
    f->GetText(&value);
    const std::string name = static_cast<const char*>(*f->GetName());
    uint8_t r = 0, g = 0, b = 0;
    status_colour(f->GetStatus(), r, g, b);
    IndexedTable<CRRMark>* marks = f->GetMarks();
    if (img) {
      // A mark field shows its marks' boxes, a ticked one filled at its edge.
      bool any_mark = false;
      for (int k = 0; k <= marks->GetTail(); ++k) {
        const CRRMark* m = marks->GetAt(k);
        if (m == nullptr) continue;
        XY2 mark_box{};
        m->GetXy2(&mark_box);
        uint8_t mr = 0, mg = 0, mb = 0;
        status_colour(m->GetStatus() == 1 ? 1 : f->GetStatus(), mr, mg, mb);
        draw_box(*img, mark_box, m->GetCheck() ? 6 : 3, mr, mg, mb);
        any_mark = true;
      }
      if (!any_mark) draw_box(*img, box, 3, r, g, b);
    }
    if (g_brief) {
      std::string shown = static_cast<const char*>(value);
      if (one_byte_field(ctx, name)) shown = narrowed(shown);
      std::string mark_states;
      for (int k = 0; k <= marks->GetTail(); ++k) {
        const CRRMark* m = marks->GetAt(k);
        if (m == nullptr) continue;
        mark_states += std::string(mark_states.empty() ? "" : " ") + (m->GetCheck() ? "[x]" : "[ ]") +
                       narrowed(static_cast<const char*>(*m->GetMarkStr())) + (m->GetStatus() == 1 ? "?" : "");
      }
      if (!mark_states.empty()) shown = mark_states;
      std::string quoted = "\"";
      quoted += plat::sjis_to_utf8(shown);
      quoted += '"';
      std::printf("  %s%s%s\n", padded(plat::sjis_to_utf8(name), 12).c_str(), padded(quoted, 24).c_str(),
                  status_name(f->GetStatus()));
      continue;
    }
    std::printf("  %-12s %-6s L=%d R=%d U=%d D=%d  \"%s\"\n", plat::sjis_to_utf8(name).c_str(),
                status_name(f->GetStatus()), box.l, box.r, box.u, box.d,
                plat::sjis_to_utf8(static_cast<const char*>(value)).c_str());
    for (int k = 0; k <= marks->GetTail(); ++k) {
      const CRRMark* m = marks->GetAt(k);
      if (m == nullptr) continue;
      std::printf("    mark \"%s\" %s%s\n", plat::sjis_to_utf8(static_cast<const char*>(*m->GetMarkStr())).c_str(),
                  m->GetCheck() ? "checked" : "not checked", m->GetStatus() == 1 ? ", rejected" : "");
    }
  }
  if (img) {
    if (!img->write_png(png)) {
      tk::say(kTool, png + ": cannot be written");
      g_failed = true;
    } else if (!g_brief) {
      std::printf("  page with the fields' boxes written: %s\n", png.c_str());
    }
  }
}

// True, after saying so, when an output is one of the inputs or the same
// file as an output before it. An input is compared by where a write would
// land too: recognition opens a member, a printed-kanji member or an ini
// file whenever it is there, so one not made yet is still read once this
// run has written it.
bool output_meets_another_file(const std::vector<std::string>& inputs,
                               const std::vector<std::string>& outputs) {
  for (size_t i = 0; i < outputs.size(); ++i) {
    if (outputs[i].empty()) continue;
    for (const std::string& in : inputs) {
      if (in.empty() || !tk::same_output(outputs[i], in)) continue;
      tk::say(kTool, "output " + outputs[i] + " is the input " + in + "; refused, nothing written");
      return true;
    }
    for (size_t j = 0; j < i; ++j)
      if (tk::output_is_output(kTool, outputs[i], outputs[j])) return true;
  }
  return false;
}

// The files a definition names, found where the page library looks for
// them: its form image and its matching dictionary beside it, whichever
// method the form is aligned by (a form that reads neither still keeps
// them), and the personal dictionary of its knowledge links as written.
// The definition is read without an error list, so nothing is written
// beside it; one that cannot be read names what was read before the fault,
// and fails as the library opens it.
std::vector<std::string> files_named_by(const std::string& definition) {
  CTBFMT_HEAD form;
  (void)form.head_Make_Class(definition.c_str(), nullptr);
  // The page library cuts the folder from the definition path as it builds
  // the matching dictionary's path: for a form that names no dictionary
  // (and, without a sheet record, is matched) that path is the folder.
  const CTBFMT_HEAD bare;
  const std::string folder = pgctl::dictionary_path(definition.c_str(), bare);
  std::vector<std::string> stored;
  if (const CTBFMT_MODEL* model = form.head_Get_modelcp())
    stored.push_back(folder + static_cast<const char*>(model->model_Get_constsrc()));
  if (const CTBFMT_FTR* ftr = form.head_Get_ftrcp())
    stored.push_back(folder + static_cast<const char*>(ftr->ftr_Get_constsrc()));
  for (const CTBFMT_AI* ai = form.head_Get_aifcp(); ai; ai = ai->ai_Get_np())
    if (ai->ai_Get_prsdiclen() != 0) stored.push_back(static_cast<const char*>(ai->ai_Get_constprsdic()));
  std::vector<std::string> files;
  for (const std::string& text : stored) {
    std::string file;
    if (plat::resolve_path(text, file) != 0) file = text;
    files.push_back(file);
  }
  return files;
}

// The member files of the installed sets that recognition opens once the
// install about to run (if any) is done, as the settings name them: every
// open member of every open set, and the printed-kanji member a set opened
// in full keeps beside them. The install rewrites the set of its key
// (`install_key`) in place: the set then lives in `install_folder`, where
// the members it brings are written, and the members of the set's earlier
// install that it does not bring keep their entries, so recognition opens
// them from the new folder too, as it does a printed-kanji member the new
// set lacks. That set's open flag is taken as 1, whatever the install list
// says. The files the install writes are among these and are the caller's
// to tell apart; the members it switches off in other sets are kept, as
// their files stay where they are.
std::vector<std::string> installed_members(const std::string& install_key, const std::string& install_folder) {
  std::vector<std::string> stored;
  if (!install_key.empty()) stored.push_back(install_folder + "\\" + inkkanji::kMemberName);
  HKEY root{};
  char config[512];
  std::vector<std::string> sets;
  if (Vesk_MojiRecog_GetRegPath_Dictionaries(&root, config, sizeof config) != 0)
    (void)plat::reg_list_keys(root, config, sets);
  for (const std::string& set : sets) {
    const std::string key = std::string(config) + "\\" + set;
    const bool reinstalled = !install_key.empty() && ::strcasecmp(set.c_str(), install_key.c_str()) == 0;
    const uint32_t open = reinstalled ? 1 : plat::reg_get_dword(root, key.c_str(), "Open Flag", 0);
    if (open == 0) continue;
    const std::string folder =
        (reinstalled ? install_folder : plat::reg_get_string(root, key.c_str(), "Install Path", "")) + "\\";
    if (open == 1 && !reinstalled) stored.push_back(folder + inkkanji::kMemberName);
    const std::string members_key = key + "\\Member";
    std::vector<std::string> members;
    if (plat::reg_list_keys(root, members_key.c_str(), members) != 0) continue;
    for (const std::string& member : members) {
      const std::string member_key = members_key + "\\" + member;
      if (plat::reg_get_dword(root, member_key.c_str(), "Open Flag", 0) == 0) continue;
      const std::string name = plat::reg_get_string(root, member_key.c_str(), "File Name", "");
      if (!name.empty()) stored.push_back(folder + name);
    }
  }
  std::vector<std::string> files;
  for (const std::string& path : stored) {
    std::string file;
    if (plat::resolve_path(path, file) == 0) files.push_back(file);
  }
  return files;
}

// The files of the restricted-vocabulary recogniser that opening
// recognition reads: its ini file in the settings folder and the
// dictionaries that file names, as the recogniser itself lists them (the
// recognition library loads it by the same name and maps what it lists).
std::vector<std::string> vocabulary_files() {
  std::vector<std::string> files;
  const std::string ini = plat::private_profile_path("Opalith.ini");
  if (!ini.empty()) files.push_back(ini);
  plat::Module module = plat::load_library("CLASSREAD.dll");
  if (module == nullptr) return files;
  const auto list_fn =
      reinterpret_cast<decltype(&Vesk_HKanji_Dynamic_Dic_List)>(plat::get_proc(module, "Vesk_HKanji_Dynamic_Dic_List"));
  if (char* list = list_fn != nullptr ? list_fn(nullptr) : nullptr) {
    // Names ended by NULs, the list by an empty one, within its 781 bytes.
    constexpr size_t kListBytes = 3 * 260 + 1;
    for (size_t at = 0; at < kListBytes && list[at] != '\0';) {
      const size_t len = strnlen(list + at, kListBytes - at);
      if (at + len >= kListBytes) break;
      std::string file;
      if (plat::resolve_path(std::string(list + at, len), file) == 0) files.push_back(file);
      at += len + 1;
    }
    list_fn(list);
  }
  plat::free_library(module);
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  std::string install_src, install_dst, page, source, pbm, write_pbm, align_png, recognise_out, assume_id,
      assume_out, template_out, result_png;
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
    } else if (a == "--brief") {
      g_brief = true;
    } else if (a == "--png") {
      if (!value(result_png)) return tk::bad_argument(kTool, "--png needs a PNG file", kUsage, 2);
    } else if (a.starts_with("--")) {
      return tk::bad_argument(kTool, "unknown option " + a, kUsage, 2);
    } else {
      definitions.push_back(a);
    }
  }
  if (page.empty() == pbm.empty()) return tk::bad_argument(kTool, "give one of --page and --pbm", kUsage, 2);
  if (!pbm.empty() && rotation < 0) return tk::bad_argument(kTool, "--pbm needs --rotation", kUsage, 2);
  if (!result_png.empty() && recognise_out.empty() && assume_out.empty())
    return tk::bad_argument(kTool, "--png draws a recognised page: give --recognise or --assume", kUsage, 2);
  // What the run reads and what it writes: an output that is an input, or
  // another output, would lose one of them. The install reads its set folder
  // (the list and the members) and writes members of the same names into its
  // own folder; the definitions name files of their forms; recognition opens
  // the installed sets as the install leaves them; the settings are read and
  // written. All of it is known before the first write, so a refusal leaves
  // every file and the settings as they were.
  std::vector<std::string> inputs = definitions;
  inputs.insert(inputs.end(), {page, pbm, install_src});
  std::vector<std::string> outputs = {install_dst, write_pbm,    align_png, recognise_out,
                                      assume_out,  template_out, result_png};
  const size_t installed_from = outputs.size();
  std::string install_key;
  // The install takes both folders as stored paths (`\` for `/`, a mapped
  // drive letter): its files are found where it finds them.
  const auto as_installed = [](const std::string& folder) {
    std::string resolved;
    return plat::resolve_path(folder, resolved) == 0 ? resolved : folder;
  };
  const std::string set_folder = as_installed(install_src), install_folder = as_installed(install_dst);
  if (!install_src.empty()) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(set_folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code kind;
      if (!it->is_regular_file(kind)) continue;
      inputs.push_back(it->path().string());
      outputs.push_back(install_folder + "/" + it->path().filename().string());
    }
    char key[260] = {};
    if (Vesk_MojiRecog_GetIndexValue(install_src.c_str(), "Key", key, sizeof key) == 0) install_key = key;
  }
  for (const std::string& d : definitions)
    for (std::string& named : files_named_by(d)) inputs.push_back(std::move(named));
  // A member the install writes is one of its outputs; every other member
  // recognition opens is read as it is.
  for (std::string& member : installed_members(install_key, install_folder)) {
    const bool written = std::any_of(outputs.begin() + static_cast<std::ptrdiff_t>(installed_from), outputs.end(),
                                     [&](const std::string& out) { return tk::same_output(member, out); });
    if (!written) inputs.push_back(std::move(member));
  }
  for (std::string& file : vocabulary_files()) inputs.push_back(std::move(file));
  // The settings store: every run reads both roots, the install and the
  // opening of the library write them. A store file not made yet is one
  // this run or the next writes, so it is checked as an output; first, so
  // that a refusal names the output given after it.
  for (const HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    std::string store = plat::registry_store_file(root);
    if (plat::file_exists(store)) {
      inputs.push_back(std::move(store));
    } else {
      outputs.insert(outputs.begin(), std::move(store));
    }
  }
  if (output_meets_another_file(inputs, outputs)) return 2;

  if (!install_src.empty()) {
    // The printed-kanji stand-in's member goes along, when the set has one.
    const uint32_t rc =
        Vesk_MojiRecog_Install(install_src.c_str(), install_dst.c_str(), inkkanji::kInstallFiles, 'C', 0);
    // Of a set of some twenty files, the one the install failed on is what
    // to mend, when the library knows it.
    std::string subject = "set folder: " + install_src + ", install folder: " + install_dst;
    char failed[4096];
    if (rc != 0 && Vesk_MojiRecog_GetFailedDictionary(failed, sizeof failed)) subject = "file: " + std::string(failed);
    report("install", rc == 0, subject, rc, true);
    if (rc != 0) return 1;
  }

  std::vector<const char*> paths;
  for (const std::string& d : definitions) paths.push_back(d.c_str());
  const WriteTimes lists_before = error_list_times(definitions);
  PGCTL_LIBRARY* block = Q4vaOpenLibrary(nullptr, static_cast<uint32_t>(paths.size()), paths.data());
  std::string named;
  for (const std::string& d : definitions) named += (named.empty() ? "" : " ") + d;
  // A dictionary file that could not be opened or is damaged is what such a
  // failure concerns, not the definitions.
  char dictionary[4096];
  if (!block && Vesk_MojiRecog_GetFailedDictionary(dictionary, sizeof dictionary))
    named = dictionary;
  report("Q4vaOpenLibrary", block != nullptr, "file: " + named);
  name_error_lists(definitions, lists_before);
  if (!block) return 1;
  if (!g_brief) std::printf("  forms opened: %zu\n", paths.size());

  trwimage::Pbm image;
  bool opened = false;
  if (!page.empty()) {
    opened = Q4vaOpenPage(block, page.c_str(), source.empty() ? nullptr : source.c_str()) != 0;
    report("Q4vaOpenPage", opened, "file: " + page);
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
      report("Q4vaSetPage", opened, "file: " + pbm);
    }
  }
  PageCopy page_copy;
  if (opened && !result_png.empty()) {
    // Recognition may turn the library's working page; the drawing shows the
    // page as it was handed over, where the result's boxes lie.
    page_copy.width = block->width;
    page_copy.height = block->height;
    page_copy.bytes_per_line = block->bytes_per_line;
    page_copy.bits.assign(block->bits, block->bits + static_cast<size_t>(block->bytes_per_line) * block->height);
  }
  if (opened && !g_brief) {
    std::printf("  page: %u x %u dots, %u bytes per line, rotation %u, %u x %u dpi, %u bit per pixel\n",
                block->width, block->height, block->bytes_per_line, block->rotation, block->x_resolution,
                block->y_resolution, block->bits_per_pixel);
    std::printf("  black pixels: %zu\n", black_pixels(*block));
  }
  if (opened) {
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
      report("Q4vaRecogPage", ok, "page: " + (page.empty() ? pbm : page) + ", result: " + recognise_out);
      if (ok) print_result(recognise_out, block->context, &page_copy, result_png);
    }
    if (!assume_out.empty()) {
      const bool ok = Q4vaRecogPageAssumeFormat(block, assume_id.c_str(), assume_out.c_str()) != 0;
      report("Q4vaRecogPageAssumeFormat", ok, "page: " + (page.empty() ? pbm : page) + ", result: " + assume_out);
      if (ok) print_result(assume_out, block->context, &page_copy, result_png);
    }
    report("Q4vaClosePage", Q4vaClosePage(block) != 0);
  }
  if (!template_out.empty()) {
    const bool ok = Q4vaMakeTemplate(block, template_out.c_str()) != 0;
    report("Q4vaMakeTemplate", ok, "file: " + template_out);
    if (ok) print_result(template_out, block->context, nullptr, {});
  }
  report("Q4vaCloseLibrary", Q4vaCloseLibrary(block) != 0);
  return g_failed ? 1 : 0;
}
