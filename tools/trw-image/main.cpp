// trw-image: applies the sheet matcher's exported image operations to a PBM
// (P4) file, so that a person can look at what each one does.
//
//   trw-image rot90 TURNS        in.pbm out.pbm
//   trw-image redor FACTOR       in.pbm out.pbm     (2 or 4)
//   trw-image edge-horz MODE     in.pbm out.pbm     (0-2)
//   trw-image edge-vert MODE     in.pbm out.pbm     (0-2)
//   trw-image edge-all MODE      in.pbm out.pbm     (0-1)
//   trw-image smooth             in.pbm out.pbm
//   trw-image noisecut X Y       in.pbm out.pbm
//   trw-image inspect dictionary [out-folder]
//   trw-image lines [--dpi N] form.pbm out.png
//   trw-image linematch [--dpi N] form.pbm page.pbm out.png
//   trw-image features [--dpi N] form.pbm out.png
//   trw-image makedict [--dpi N] form.pbm fields.txt out.dic
//   trw-image match [--dpi N] dict page.pbm dropout.pbm overlay.png
//   trw-image imcan [--dpi N] dict page.pbm X1 Y1 X2 Y2 out.pbm
//   trw-image deskew DEGREES in.pbm out.pbm
//
// smooth and noisecut take "--rect x1,y1,x2,y2" before the file names.
// inspect validates and restores a positioning dictionary file, prints its
// header, directory, section heads, counts and field list on standard
// output, and writes its decoded images as PBM files into the folder.
// lines prints the form's line dictionary (lines and labels, half
// resolution) and draws them over the form; linematch prints the status and
// the pairs of the page matched against that dictionary and draws the pairs
// over the page. features prints the feature pass's code, its cell counts
// and windows, and draws cell classes, candidate cells and windows over the
// form; makedict writes the positioning dictionary of the form and its
// field list (see maketool.h), which inspect then shows. All four take the
// images' resolution from --dpi (200). match, imcan and deskew: see
// matchtool.h.
// Messages go to standard error; a bad argument is named (a mode out of its
// range, a rectangle that is not four numbers). Exit status: 0 done, 1
// usage, 2 file error (also an output that is the input), 3 the operation
// failed (its status code and text are shown).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/trw-image/inspect.h"
#include "tools/trw-image/istool.h"
#include "tools/trw-image/linetool.h"
#include "tools/trw-image/maketool.h"
#include "tools/trw-image/matchtool.h"
#include "tools/trw-image/pbm.h"
#include "platform/memory.h"
#include "platform/text.h"
#include "tools/toolkit/toolkit.h"
#include "pagematch/trw.h"

namespace {

constexpr const char* kTool = "trw-image";
constexpr const char* kUsage =
    "usage: trw-image rot90 TURNS | redor FACTOR | edge-horz MODE | edge-vert MODE |\n"
    "                 edge-all MODE | smooth | noisecut X Y\n"
    "                 [--rect x1,y1,x2,y2] in.pbm out.pbm\n"
    "       trw-image inspect dictionary [out-folder]\n"
    "       trw-image lines [--dpi N] form.pbm out.png\n"
    "       trw-image linematch [--dpi N] form.pbm page.pbm out.png\n"
    "       trw-image features [--dpi N] form.pbm out.png\n"
    "       trw-image makedict [--dpi N] form.pbm fields.txt out.dic\n"
    "       trw-image match [--dpi N] dict page.pbm dropout.pbm overlay.png\n"
    "       trw-image isearch [--dpi N] dict page.pbm overlay.png\n"
    "       trw-image imcan [--dpi N] dict page.pbm X1 Y1 X2 Y2 out.pbm\n"
    "       trw-image deskew DEGREES in.pbm out.pbm";

int bad(const std::string& what) { return tk::bad_argument(kTool, what, kUsage, 1); }

// The operations, the names of their numeric arguments and the values each
// one takes (inclusive).
struct Operation {
  const char* name;
  int count;
  const char* arg_name;
  int32_t low, high;
};
constexpr Operation kOperations[] = {
    {"rot90", 1, "TURNS", -1000000, 1000000}, {"redor", 1, "FACTOR", 2, 4},
    {"edge-horz", 1, "MODE", 0, 2},           {"edge-vert", 1, "MODE", 0, 2},
    {"edge-all", 1, "MODE", 0, 1},            {"smooth", 0, "", 0, 0},
    {"noisecut", 2, "X Y", -1000000, 1000000},
};

bool to_int(const char* s, int32_t& v) {
  char* end = nullptr;
  const long n = std::strtol(s, &end, 10);
  if (end == s || *end != 0 || n < -1000000 || n > 1000000) return false;
  v = static_cast<int32_t>(n);
  return true;
}

bool to_rect(const char* s, TRW_RECT& r) {
  int32_t v[4];
  std::string text(s);
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t comma = text.find(',', start);
    if ((i < 3) != (comma != std::string::npos)) return false;
    if (!to_int(text.substr(start, comma - start).c_str(), v[i])) return false;
    start = comma + 1;
  }
  r = TRW_RECT{v[0], v[1], v[2], v[3]};
  return true;
}

int failed(const char* op, uint32_t code) {
  char text[512];
  Get_trw_Message(code, text, sizeof text);
  std::fprintf(stderr, "trw-image: %s failed: 0x%08X %s\n", op, code, plat::sjis_to_utf8(text).c_str());
  return 3;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "inspect") == 0) {
    if (argc < 3) return bad("inspect needs a dictionary");
    if (argc > 4) return bad(std::string("unexpected ") + argv[4]);
    std::string out, err;
    const int rc = trwimage::inspect_dictionary(argv[2], argc == 4 ? argv[3] : "", out, err);
    std::fputs(out.c_str(), stdout);
    if (!err.empty()) std::fprintf(stderr, "trw-image: %s", err.c_str());
    return rc;
  }
  // The views that read images at a resolution: [--dpi N], the inputs, then
  // the one output.
  struct View {
    const char* name;
    size_t files;
    const char* need;
  };
  static constexpr View kViews[] = {{"lines", 2, "lines needs form.pbm out.png"},
                                    {"linematch", 3, "linematch needs form.pbm page.pbm out.png"},
                                    {"features", 2, "features needs form.pbm out.png"},
                                    {"makedict", 3, "makedict needs form.pbm fields.txt out"},
                                    {"match", 4, "match needs dict page.pbm dropout.pbm overlay.png"},
                                    {"isearch", 3, "isearch needs dict page.pbm overlay.png"},
                                    {"imcan", 7, "imcan needs dict page.pbm X1 Y1 X2 Y2 out.pbm"}};
  for (const View& view : kViews) {
    if (argc < 2 || std::strcmp(argv[1], view.name) != 0) continue;
    std::vector<const char*> rest(argv + 2, argv + argc);
    int32_t dpi = 200;
    if (!rest.empty() && std::strcmp(rest[0], "--dpi") == 0) {
      if (rest.size() < 2 || !to_int(rest[1], dpi) || dpi < 50 || dpi > 1200)
        return bad(std::string("--dpi ") + (rest.size() < 2 ? "" : rest[1]) + " (50 to 1200)");
      rest.erase(rest.begin(), rest.begin() + 2);
    }
    const size_t want = view.files;
    if (rest.size() < want) return bad(view.need);
    if (rest.size() > want) return bad(std::string("unexpected ") + rest[want]);
    const char* target = rest[want - 1];
    if (want >= 3 ? tk::output_is_input(kTool, target, {rest[0], rest[1]}) : tk::output_is_input(kTool, target, {rest[0]}))
      return 2;
    if (want == 4 && tk::output_is_input(kTool, rest[2], {rest[0], rest[1]})) return 2;
    std::string out, err;
    const std::string name = view.name;
    int rc;
    if (name == "lines")
      rc = trwimage::show_lines(rest[0], target, dpi, out, err);
    else if (name == "linematch")
      rc = trwimage::show_linematch(rest[0], rest[1], target, dpi, out, err);
    else if (name == "features")
      rc = trwimage::show_features(rest[0], target, dpi, out, err);
    else if (name == "match")
      rc = trwimage::show_match(rest[0], rest[1], rest[2], target, dpi, out, err);
    else if (name == "isearch")
      rc = trwimage::show_isearch(rest[0], rest[1], target, dpi, out, err);
    else if (name == "imcan") {
      int32_t v[4];
      for (int i = 0; i < 4; ++i)
        if (!to_int(rest[2 + i], v[i])) return bad(std::string("coordinate ") + rest[2 + i] + " (a whole number)");
      rc = trwimage::cut_out(rest[0], rest[1], TRW_RECT{v[0], v[1], v[2], v[3]}, target, dpi, out, err);
    }
    else
      rc = trwimage::make_dictionary(rest[0], rest[1], target, dpi, out, err);
    std::fputs(out.c_str(), stdout);
    if (!err.empty()) std::fprintf(stderr, "trw-image: %s", err.c_str());
    return rc;
  }
  if (argc >= 2 && std::strcmp(argv[1], "deskew") == 0) {
    if (argc < 5) return bad("deskew needs DEGREES in.pbm out.pbm");
    if (argc > 5) return bad(std::string("unexpected ") + argv[5]);
    char* end = nullptr;
    const double degrees = std::strtod(argv[2], &end);
    if (end == argv[2] || *end != 0 || !(std::fabs(degrees) <= 45.0))
      return bad(std::string("DEGREES ") + argv[2] + " (-45 to 45)");
    if (tk::output_is_input(kTool, argv[4], {argv[3]})) return 2;
    std::string out, err;
    const int rc = trwimage::deskew_page(degrees, argv[3], argv[4], out, err);
    std::fputs(out.c_str(), stdout);
    if (!err.empty()) std::fprintf(stderr, "trw-image: %s", err.c_str());
    return rc;
  }
  if (argc < 2) return bad("no operation");
  const std::string op = argv[1];
  const Operation* oper = nullptr;
  for (const Operation& o : kOperations)
    if (op == o.name) oper = &o;
  if (oper == nullptr) return bad("unknown operation " + op);
  std::vector<const char*> rest(argv + 2, argv + argc);

  // Numeric arguments of the operation.
  const size_t nargs = static_cast<size_t>(oper->count);
  if (rest.size() < nargs) return bad(op + " needs " + oper->arg_name);
  int32_t a[2] = {0, 0};
  for (size_t i = 0; i < nargs; ++i) {
    const std::string name = nargs == 1 ? oper->arg_name : (i == 0 ? "X" : "Y");
    if (!to_int(rest[i], a[i]) || a[i] < oper->low || a[i] > oper->high) {
      std::string range = std::to_string(oper->low) + " to " + std::to_string(oper->high);
      if (op == "redor") range = "2 or 4";
      return bad(name + " " + rest[i] + " of " + op + " (" + range + ")");
    }
  }
  if (op == "redor" && a[0] == 3) return bad(std::string("FACTOR 3 of redor (2 or 4)"));
  rest.erase(rest.begin(), rest.begin() + static_cast<long>(nargs));
  TRW_RECT rect{0, 0, 0, 0};
  bool has_rect = false;
  if (!rest.empty() && std::strcmp(rest[0], "--rect") == 0) {
    if (op != "smooth" && op != "noisecut") return bad("--rect is for smooth and noisecut only");
    if (rest.size() < 2) return bad("--rect needs x1,y1,x2,y2");
    if (!to_rect(rest[1], rect)) return bad(std::string("rectangle ") + rest[1] + " (x1,y1,x2,y2: four whole numbers)");
    has_rect = true;
    rest.erase(rest.begin(), rest.begin() + 2);
  }
  if (rest.size() < 2) return bad("needs in.pbm and out.pbm");
  if (rest.size() > 2) return bad(std::string("unexpected ") + rest[2]);
  if (tk::output_is_input(kTool, rest[1], {rest[0]})) return 2;

  trwimage::Pbm pbm;
  std::string error;
  if (!trwimage::read_pbm(rest[0], pbm, error)) {
    std::fprintf(stderr, "trw-image: %s\n", error.c_str());
    return 2;
  }
  TRW_IMAGE img{pbm.bits.data(), pbm.width, pbm.height, pbm.bytes, 200, 200};
  const TRW_RECT* r = has_rect ? &rect : nullptr;
  const char* out = rest[1];

  if (op == "rot90") {
    TRW_IMAGE dst{};
    const int32_t st = TRW_image_rot90(&img, &dst, a[0]);
    if (st != 0) {
      std::fprintf(stderr, "trw-image: rot90 failed: %d\n", st);
      return 3;
    }
    const bool ok = trwimage::write_pbm(out, dst.bits, dst.width, dst.height, dst.bytes, error);
    vm_free(dst.bits);
    if (!ok) std::fprintf(stderr, "trw-image: %s\n", error.c_str());
    return ok ? 0 : 2;
  }
  if (op == "redor") {
    TRW_IMAGE dst{};
    const uint32_t st = TRW_ImgRedOr(&dst, &img, a[0]);
    if (st != TRW_OK) return failed("redor", st);
    const bool ok = trwimage::write_pbm(out, dst.bits, dst.width, dst.height, dst.bytes, error);
    std::free(dst.bits);
    if (!ok) std::fprintf(stderr, "trw-image: %s\n", error.c_str());
    return ok ? 0 : 2;
  }

  uint32_t st = 0;
  if (op == "edge-horz")
    st = TRW_edge_horz(&img, a[0]);
  else if (op == "edge-vert")
    st = TRW_edge_vert(&img, a[0]);
  else if (op == "edge-all")
    st = TRW_edge_all(&img, a[0]);
  else if (op == "smooth")
    st = TRW_smooth(&img, r);
  else
    st = TRW_noisecut_xy(&img, r, a[0], a[1]);
  if (st != TRW_OK) return failed(op.c_str(), st);
  if (!trwimage::write_pbm(out, img.bits, img.width, img.height, img.bytes, error)) {
    std::fprintf(stderr, "trw-image: %s\n", error.c_str());
    return 2;
  }
  return 0;
}
