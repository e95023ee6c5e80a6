// pagerun-heldout: reads pages that the held-out generator draws (fonts no
// dictionary is trained on, held-back real digits, marks drawn as pen
// strokes, a scan model of its own) through the page API and prints how
// they read, level by level.
//
//   pagerun-heldout --install SET INSTALL --blank BLANK --definition DEF
//                   [--pages N] [--first K] [--levels 1,2,3] [--dpi 200,240,300] [--seed S] [--verbose]
//                   [--write DIR] [--assume]
//
// Installs the dictionary set, opens the library over the definition and,
// for each level, draws N pages (the K-th on, 0 by default) at 200, 240 and 300 dpi in turn (or at the
// resolutions --dpi names), hands each over in memory to a library opened
// over the definition scaled to the page's resolution (written to the state
// folder), reads it with the form chosen by the library and compares the
// document with what was drawn. The settings come from the registry store
// the environment names (import the seed settings first).
//
// Per level it prints: pages read and refused (with the codes), refused
// pages that the full alignment pass would have aligned, field boxes of the
// document more than 3 dots from where the scan truly put the field; per
// field kind the
// fields right, the characters right, the fields rejected, those failing
// the post-check (the generator's amounts do not add up) and the fields
// wrong but flagged OK; for marks the marks right, missed and falsely seen.
// The library holds one form, so a page is never read as another.
// --assume reads every page as the form of its sheet ID without the
// sheet-ID pass (as Q4vaRecogPageAssumeFormat does), so the fields of a
// page whose ID the pass cannot read are still weighed; the sheet-ID field
// then holds the assumed text and is left out of the figures.
// --verbose prints a line per page and field; --write DIR writes each page
// as a G4 TIFF and a PNG with a text of what it holds ("field NAME KIND TEXT" and
// "mark NAME k 0|1"), and each real digit drawn as a grey image of its own
// (PAGE-digitK-LABEL.pgm), for quorrel-classify to read alone. Exits 1 when a call fails outright, 2 on bad
// arguments.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <span>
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
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/text.h"
#include "tools/dicbuild/sources/sources.h"
#include "tools/pagerun-heldout/heldoutpage.h"
#include "tools/pagerun-sample/samplepage.h"
#include "tools/toolkit/toolkit.h"

namespace {

constexpr const char* kTool = "pagerun-heldout";
constexpr const char* kUsage =
    "usage: pagerun-heldout --install SET INSTALL --blank BLANK --definition DEF\n"
    "                       [--pages N] [--first K] [--levels 1,2,3] [--dpi 200,240,300] [--seed S] [--verbose]\n"
    "                       [--write DIR] [--assume]";

using heldout::FieldKind;

// Full-width katakana as the result writes them, and the half-width forms
// the generator draws, in the same order (voiced marks stand alone).
constexpr char32_t kHalfKana[] = U"ｦｧｨｩｪｫｬｭｮｯｰｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜﾝﾞﾟ";
constexpr char32_t kFullKana[] = U"ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン゛゜";
constexpr char32_t kVoiced[] = U"ガギグゲゴザジズゼゾダヂヅデドバビブベボ";
constexpr char32_t kHalfVoiced[] = U"パピプペポ";

std::u32string to_u32(const std::string& utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t v = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (int k = 1; k < n && i + k < utf8.size(); ++k) v = (v << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out += v;
    i += static_cast<size_t>(n);
  }
  return out;
}

// A field's text in the generator's terms: digits as ASCII, katakana
// half-width, blanks of either width dropped.
std::u32string normalised(const std::string& sjis) {
  std::u32string out;
  for (char32_t c : to_u32(plat::sjis_to_utf8(sjis))) {
    if (c == U' ' || c == U'\u3000') continue;
    if (c >= U'０' && c <= U'９') {
      out += U'0' + (c - U'０');
      continue;
    }
    if (const char32_t* v = std::char_traits<char32_t>::find(kVoiced, std::size(kVoiced) - 1, c)) {
      (void)v;
      c -= 1;
      for (size_t k = 0; kFullKana[k]; ++k)
        if (kFullKana[k] == c) out += kHalfKana[k];
      out += U'ﾞ';
      continue;
    }
    if (std::char_traits<char32_t>::find(kHalfVoiced, std::size(kHalfVoiced) - 1, c)) {
      c -= 2;
      for (size_t k = 0; kFullKana[k]; ++k)
        if (kFullKana[k] == c) out += kHalfKana[k];
      out += U'ﾟ';
      continue;
    }
    bool mapped = false;
    for (size_t k = 0; kFullKana[k]; ++k)
      if (kFullKana[k] == c) {
        out += kHalfKana[k];
        mapped = true;
      }
    if (!mapped) out += c;
  }
  return out;
}

struct KindTally {
  int fields = 0, right = 0, rejected = 0, logerr = 0, wrong_ok = 0, chars = 0, chars_right = 0, chars_blank = 0;
  int marks = 0, marks_right = 0, missed = 0, false_marks = 0;
};

struct LevelTally {
  int pages = 0, read = 0, refused = 0, refused_aligned = 0;
  int fields_placed = 0, misplaced = 0;  // fields whose box lies more than 3 dots off
  int worst_place = 0;
  std::map<uint32_t, int> codes;
  std::map<FieldKind, KindTally> kinds;
};

struct Options {
  std::string install_src, install_dst, blank, definition, write_dir;
  int pages = 24;
  int first = 0;  // the index of the first page drawn: a page repeats from its index and seed
  std::vector<int> levels{1, 2, 3};
  uint32_t seed = 1;
  bool verbose = false;
  bool assume = false;  // read with the form assumed, the sheet ID unweighed
  std::vector<int> resolutions{200, 240, 300};
};

// Whether the full pass aligns the page now open; when it does, *worst is
// how far the sheet-ID field's rectangle lands from where the scan put it.
bool aligns(PGCTL_LIBRARY* block, const heldout::Form& form, const heldout::HeldOutPage& page, int* worst) {
  PGCTL_CONTEXT* ctx = block->context;
  int32_t slot = 0;
  const bool ok = pgctl::adjadrs(ctx, 2, &slot) != 0;
  *worst = -1;
  for (const heldout::FormField& f : form.fields) {
    if (!ok || f.kind != FieldKind::kSheetId) continue;
    const heldout::Box& b = f.boxes.front();
    const heldout::Box want = heldout::page_box(form, page.scan, b);
    // The definition the library holds is scaled to the page.
    auto at = [&](int v) { return static_cast<int32_t>(std::lround(static_cast<double>(v) * page.dpi / form.dpi)); };
    const CNV_RECT in{at(b.left), at(b.top), at(b.right), at(b.bottom)};
    CNV_RECT out{};
    if (!pgctl::cnvimgadr_rect(in, &out, static_cast<const TRW_POSGRID*>(ctx->position_grid),
                               ctx->has_edge_record ? &ctx->edge_record : nullptr, ctx->work_page.get()))
      continue;
    *worst = std::max({std::abs(out.left - want.left), std::abs(out.right - want.right), std::abs(out.top - want.top),
                       std::abs(out.bottom - want.bottom)});
  }
  ctx->work_page.reset();
  vm_free(ctx->position_grid);
  ctx->position_grid = nullptr;
  return ok;
}

bool set_page(PGCTL_LIBRARY* block, const testkit::Bitmap& image, int dpi, std::vector<uint8_t>& keep) {
  const size_t stride = (static_cast<size_t>(image.width()) + 31) / 32 * 4;
  testkit::PackedImage bytes = image.to_byte_order(stride);
  keep = std::move(bytes.bits);
  block->bits = keep.data();
  block->width = static_cast<uint32_t>(image.width());
  block->height = static_cast<uint32_t>(image.height());
  block->bytes_per_line = static_cast<uint32_t>(stride);
  block->rotation = 0;
  block->x_resolution = block->y_resolution = static_cast<uint32_t>(dpi);
  block->bits_per_pixel = 1;
  block->source_name[0] = 0;
  return Q4vaSetPage(block) != 0;
}

// A field's status: rejected (1), failing the post-check (2), or OK while
// it reads other than drawn.
void tally_status(KindTally& k, unsigned status, bool right) {
  if (status == 1) ++k.rejected;
  else if (status == 2) ++k.logerr;
  else if (!right) ++k.wrong_ok;
}

// Compares the document with the page's truth, field by field.
void score(const std::string& result_path, const heldout::Form& form, const heldout::HeldOutPage& page,
           LevelTally& tally, bool verbose, bool assumed) {
  std::vector<uint8_t> bytes;
  if (plat::read_file(result_path, bytes) != 0) return;
  const std::string text(bytes.begin(), bytes.end());
  CRcgResult result;
  short line = 0, column = 0;
  if (result.Analyze(text.c_str(), &line, &column) != 0) return;
  CRRPage* rp = result.m_pages.GetAt(0);
  if (rp == nullptr) return;
  std::map<std::string, CRRField*> by_name;
  for (int i = 0; i <= rp->m_fields.GetTail(); ++i)
    if (CRRField* f = rp->m_fields.GetAt(i)) by_name[static_cast<const char*>(*f->GetName())] = f;
  for (const heldout::FieldTruth& t : page.fields) {
    if (assumed && t.kind == FieldKind::kSheetId) continue;
    KindTally& k = tally.kinds[t.kind];
    auto it = by_name.find(t.name);
    CRRField* f = it == by_name.end() ? nullptr : it->second;
    ++k.fields;
    if (f == nullptr) continue;
    const unsigned status = f->GetStatus();
    // Where the document puts the field against where the scan put it.
    XY2 got_box{};
    f->GetXy2(&got_box);
    const heldout::Box truth_box = heldout::page_box(form, page.scan, t.area);
    const int off = std::max({std::abs(got_box.l - truth_box.left), std::abs(got_box.r - truth_box.right),
                              std::abs(got_box.u - truth_box.top), std::abs(got_box.d - truth_box.bottom)});
    ++tally.fields_placed;
    tally.worst_place = std::max(tally.worst_place, off);
    if (off > 3) {
      ++tally.misplaced;
      if (verbose)
        std::printf("    %s: placed %d dots off (L=%d R=%d U=%d D=%d, truly %d %d %d %d)\n", plat::sjis_to_utf8(t.name).c_str(),
                    off, got_box.l, got_box.r, got_box.u, got_box.d, truth_box.left, truth_box.right, truth_box.top,
                    truth_box.bottom);
    }
    if (!t.marked.empty()) {
      IndexedTable<CRRMark>* marks = f->GetMarks();
      bool all = true;
      for (size_t m = 0; m < t.marked.size(); ++m) {
        const CRRMark* mk = marks->GetAt(static_cast<int>(m));
        const bool seen = mk != nullptr && mk->GetCheck();
        ++k.marks;
        if (seen == t.marked[m]) ++k.marks_right;
        else if (seen) ++k.false_marks, all = false;
        else ++k.missed, all = false;
      }
      if (all) ++k.right;
      tally_status(k, status, all);
      if (verbose && !all)
        std::printf("    %s: marks read other than drawn (status %u)\n", plat::sjis_to_utf8(t.name).c_str(), status);
      continue;
    }
    String value;
    f->GetText(&value);
    const std::u32string got = normalised(static_cast<const char*>(value));
    const std::u32string want = to_u32(plat::sjis_to_utf8(t.text));
    // Handwritten digits place by place, a cell each (a cell the document
    // leaves blank is a rejected digit and does not move the ones after
    // it); printed fields, which the readers may justify, in order with
    // their blanks dropped, each character missing counted as left blank.
    const std::u32string placed = to_u32(plat::sjis_to_utf8(static_cast<const char*>(value)));
    const bool by_cell = t.kind == FieldKind::kHandDigits;
    for (size_t c = 0; c < want.size(); ++c) {
      ++k.chars;
      const char32_t at = c < placed.size() ? placed[c] : U' ';
      const char32_t read = at >= U'０' && at <= U'９' ? U'0' + (at - U'０') : at;
      if (by_cell ? read == want[c] : c < got.size() && got[c] == want[c]) ++k.chars_right;
      if (by_cell && (at == U'\u3000' || at == U' ')) ++k.chars_blank;
    }
    if (!by_cell && got.size() < want.size()) k.chars_blank += static_cast<int>(want.size() - got.size());
    const bool right = got == want;
    if (right) ++k.right;
    tally_status(k, status, right);
    if (verbose && !right) {
      std::printf("    %s: drawn \"%s\", read \"%s\" (status %u)\n", plat::sjis_to_utf8(t.name).c_str(),
                  plat::sjis_to_utf8(t.text).c_str(), plat::sjis_to_utf8(static_cast<const char*>(value)).c_str(), status);
    }
  }
}

double percent(int a, int b) { return b == 0 ? 0.0 : 100.0 * a / b; }

void print_level(int level, const LevelTally& t) {
  std::printf("level %d: pages %d, read %d, refused %d (aligned by the full pass: %d)\n", level, t.pages, t.read,
              t.refused, t.refused_aligned);
  for (const auto& [code, n] : t.codes) std::printf("  refused with %08x: %d\n", code, n);
  std::printf("  field boxes more than 3 dots from where the scan put them: %d of %d (worst %d)\n", t.misplaced,
              t.fields_placed, t.worst_place);
  for (const auto& [kind, k] : t.kinds) {
    if (kind == FieldKind::kCheckMarks || kind == FieldKind::kRoundMarks)
      std::printf("  %-18s fields %3d right %3d (%.1f %%)  marks %4d right %4d (%.2f %%) missed %d false %d  rejected %d  wrong but OK %d\n",
                  heldout::kind_name(kind), k.fields, k.right, percent(k.right, k.fields), k.marks, k.marks_right,
                  percent(k.marks_right, k.marks), k.missed, k.false_marks, k.rejected, k.wrong_ok);
    else
    {
      std::printf("  %-18s fields %3d right %3d (%.1f %%)  characters %4d right %4d (%.2f %%)  rejected %d (%.1f %%)  post-check failed %d  wrong but OK %d\n",
                  heldout::kind_name(kind), k.fields, k.right, percent(k.right, k.fields), k.chars, k.chars_right,
                  percent(k.chars_right, k.chars), k.rejected, percent(k.rejected, k.fields), k.logerr, k.wrong_ok);
      if (kind != FieldKind::kPrintedKana)
        std::printf("  %-18s characters left blank (rejected) %d (%.2f %%)\n", "", k.chars_blank, percent(k.chars_blank, k.chars));
    }
  }
}

bool parse(int argc, char** argv, Options& o, std::string& bad) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--install") {
      if (!value(o.install_src) || !value(o.install_dst)) return bad = "--install needs two folders", false;
    } else if (a == "--blank") {
      if (!value(o.blank)) return bad = "--blank needs a file", false;
    } else if (a == "--definition") {
      if (!value(o.definition)) return bad = "--definition needs a file", false;
    } else if (a == "--write") {
      if (!value(o.write_dir)) return bad = "--write needs a folder", false;
    } else if (a == "--pages") {
      if (!value(v) || std::atoi(v.c_str()) <= 0) return bad = "--pages needs a number", false;
      o.pages = std::atoi(v.c_str());
    } else if (a == "--first") {
      if (!value(v) || std::atoi(v.c_str()) < 0 || (v[0] < '0' || v[0] > '9')) return bad = "--first needs a number", false;
      o.first = std::atoi(v.c_str());
    } else if (a == "--seed") {
      if (!value(v)) return bad = "--seed needs a number", false;
      o.seed = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
    } else if (a == "--levels") {
      if (!value(v)) return bad = "--levels needs a list", false;
      o.levels.clear();
      for (char c : v)
        if (c >= '1' && c <= '3') o.levels.push_back(c - '0');
        else if (c != ',') return bad = "--levels takes 1, 2 and 3", false;
    } else if (a == "--dpi") {
      if (!value(v)) return bad = "--dpi needs a list", false;
      o.resolutions.clear();
      for (size_t at = 0; at < v.size();) {
        const int d = std::atoi(v.c_str() + at);
        if (d != 200 && d != 240 && d != 300) return bad = "--dpi takes 200, 240 and 300", false;
        o.resolutions.push_back(d);
        at = v.find(',', at);
        at = at == std::string::npos ? v.size() : at + 1;
      }
    } else if (a == "--verbose") {
      o.verbose = true;
    } else if (a == "--assume") {
      o.assume = true;
    } else {
      return bad = "unknown argument " + a, false;
    }
  }
  if (o.install_src.empty() || o.blank.empty() || o.definition.empty())
    return bad = "give --install, --blank and --definition", false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::string bad;
  if (!parse(argc, argv, o, bad)) return tk::bad_argument(kTool, bad, kUsage, 2);

  heldout::Form form;
  std::string error;
  if (!heldout::load_form(o.definition, o.blank, form, error)) {
    tk::say(kTool, error);
    return 1;
  }
  dicdata::DigitSet digits;
  const bool have_digits = dicdata::read_digits(dicbuild::default_mnist_folder(), digits, error);
  if (!have_digits) tk::say(kTool, error + " (handwritten-digit fields are left empty)");
  const heldout::Generator gen(form, have_digits ? &digits : nullptr);

  const char* further[] = {inkkanji::kMemberName, nullptr};
  if (const uint32_t rc = Vesk_MojiRecog_Install(o.install_src.c_str(), o.install_dst.c_str(), further, 'C', 0); rc != 0) {
    std::fprintf(stderr, "%s: the dictionary set does not install: %08x\n", kTool, rc);
    return 1;
  }
  // One library per resolution, over the definition scaled to it.
  std::vector<uint8_t> def_bytes;
  if (plat::read_file(o.definition, def_bytes) != 0) {
    tk::say(kTool, o.definition + ": cannot be read");
    return 1;
  }
  const std::string def_text(def_bytes.begin(), def_bytes.end());
  std::map<int, PGCTL_LIBRARY*> blocks;
  for (int dpi : o.resolutions) {
    const std::string path = plat::state_folder() + "/pagerun-heldout-" + std::to_string(dpi) + ".def";
    const std::string text = heldout::scaled_definition(def_text, form.dpi, dpi);
    if (plat::write_file_atomic(path, text.data(), text.size(), false) != 0) {
      tk::say(kTool, path + ": cannot be written");
      return 1;
    }
    const char* paths[] = {path.c_str()};
    PGCTL_LIBRARY* block = Q4vaOpenLibrary(nullptr, 1, paths);
    if (block == nullptr) {
      std::fprintf(stderr, "%s: the library does not open over %s: %08x\n", kTool, path.c_str(), Q4vaGetError());
      return 1;
    }
    blocks[dpi] = block;
  }
  const std::string result_path = plat::state_folder() + "/pagerun-heldout-result.txt";
  int failed = 0;
  if (o.assume) std::printf("every page read as the form of its sheet ID: the sheet-ID pass is not run\n");
  for (int level : o.levels) {
    LevelTally tally;
    for (int n = o.first; n < o.first + o.pages; ++n) {
      heldout::PageRequest req;
      req.level = level;
      req.dpi = o.resolutions[static_cast<size_t>(n) % o.resolutions.size()];
      req.seed = o.seed * 100000u + static_cast<uint32_t>(level * 1000 + n);
      const heldout::HeldOutPage page = gen.page(req);
      ++tally.pages;
      if (o.verbose)
        std::printf("level %d page %d: %d dpi, turned %.2f, shifted %.1f %.1f mm, scale %.4f x %.4f\n", level, n,
                    page.dpi, page.scan.angle, page.scan.shift_x, page.scan.shift_y, page.scan.scale_x,
                    page.scan.scale_y);
      if (!o.write_dir.empty()) {
        const std::string stem = o.write_dir + "/level" + std::to_string(level) + "-" + std::to_string(n);
        (void)sample_page::write_g4_page(page.image, page.dpi, (stem + ".tif").c_str());
        (void)page.image.write_png(stem + ".png");
        std::string truth;
        for (const heldout::FieldTruth& t : page.fields) {
          truth += "field " + plat::sjis_to_utf8(t.name) + " " + heldout::kind_name(t.kind) + " " + plat::sjis_to_utf8(t.text) + "\n";
          for (size_t m = 0; m < t.marked.size(); ++m)
            truth += "mark " + plat::sjis_to_utf8(t.name) + " " + std::to_string(m) + (t.marked[m] ? " 1\n" : " 0\n");
        }
        (void)plat::write_file_atomic(stem + ".txt", truth.data(), truth.size(), false);
        // The real digits drawn, each as its own grey image (paper white),
        // to be read alone against the same dictionaries.
        for (const heldout::FieldTruth& t : page.fields)
          for (size_t k = 0; k < t.digit_images.size(); ++k) {
            const std::span<const uint8_t> ink = digits.image(t.digit_images[k]);
            const int rows = static_cast<int>(digits.images.rows), cols = static_cast<int>(digits.images.cols);
            std::string pgm = "P5\n" + std::to_string(cols) + " " + std::to_string(rows) + "\n255\n";
            for (uint8_t v : ink) pgm.push_back(static_cast<char>(255 - v));
            const std::string name = stem + "-digit" + std::to_string(k) + "-" + t.text.substr(k, 1) + ".pgm";
            (void)plat::write_file_atomic(name, pgm.data(), pgm.size(), false);
          }
      }
      PGCTL_LIBRARY* block = blocks[page.dpi];
      std::vector<uint8_t> keep;
      if (!set_page(block, page.image, page.dpi, keep)) {
        std::fprintf(stderr, "%s: the page is not taken: %08x\n", kTool, Q4vaGetError());
        ++failed;
        continue;
      }
      const int read = o.assume ? Q4vaRecogPageAssumeFormat(block, form.sheet_id.c_str(), result_path.c_str())
                                : Q4vaRecogPage(block, result_path.c_str());
      if (read != 0) {
        ++tally.read;
        score(result_path, form, page, tally, o.verbose, o.assume);
      } else {
        const uint32_t code = Q4vaGetError();
        ++tally.refused;
        ++tally.codes[code];
        Q4vaClosePage(block);
        int off = -1;
        const bool aligned = set_page(block, page.image, page.dpi, keep) && aligns(block, form, page, &off);
        if (aligned) ++tally.refused_aligned;
        if (o.verbose)
          std::printf("    refused: %08x%s, its sheet-ID rectangle %d dots from where the scan put it\n", code,
                      aligned ? " (the full pass aligns it)" : "", off);
      }
      Q4vaClosePage(block);
    }
    print_level(level, tally);
    std::fflush(stdout);
  }
  for (auto& [dpi, block] : blocks) Q4vaCloseLibrary(block);
  return failed != 0 ? 1 : 0;
}
