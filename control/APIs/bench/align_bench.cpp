// Aligning an A4 page at 300 dpi by its sheet edges and by its base marks,
// and restoring the matching dictionary of an A4 form into shared memory.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Edge_Extract/src/rimfind.h"
#include "control/APIs/pgctx.h"
#include "control/match/adjadrs.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "testkit/formgen.h"
#include "testkit/scangen.h"

namespace {

// This resolution renders every scan and turns each millimetre size below into dots.
constexpr int kDpi = 300;

// The folder is created on construction. If mkdtemp fails, folder stays empty and the destructor
// removes nothing.
struct Scratch {
  std::string folder;
  Scratch() {
    char dir[] = "/tmp/pagerun-align-bench.XXXXXX";
    if (mkdtemp(dir)) folder = dir;
  }
  ~Scratch() {
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
};
// A function-local static creates the folder on first use, shares it among all benchmarks and
// removes it with its files at program exit.
Scratch& scratch() {
  static Scratch s;
  return s;
}

// With marks, the plan starts from a base-mark form whose 5, 150 and 100 are the same millimetre
// values write_definition converts. Either way, the sheet is A4 on a dark backing, with its corner
// 8 mm in.
testkit::ScanPlan plan_for(bool marks) {
  testkit::ScanPlan plan = marks ? testkit::base_mark_form(kDpi, 0, 5, 150, 100) : testkit::ScanPlan{};
  plan.dpi_x = plan.dpi_y = kDpi;
  plan.sheet_w_mm = 210;
  plan.sheet_h_mm = 297;
  plan.backing = true;
  plan.corner_x_mm = plan.corner_y_mm = 8;
  plan.image_w_mm = plan.image_h_mm = 0;
  plan.marks.push_back({30, 60, 80, 15, 0.4});
  return plan;
}

// A definition of the blank, with the extraction record its search finds.
std::string write_definition(bool marks) {
  // The blank is rendered from the plan without turn, extra shift or noise, so the extraction
  // record describes the form as defined.
  const testkit::Scan blank = testkit::render_scan(plan_for(marks));
  EDGE_REQ req;
  // Zeroing the request leaves every field that is not set below at 0.
  std::memset(&req, 0, sizeof req);
  req.mode = 'L';
  req.image = const_cast<uint8_t*>(blank.words.bits.data());
  req.line_bytes = static_cast<uint16_t>(blank.words.stride);
  req.dpi_x = req.dpi_y = kDpi;
  req.width = static_cast<uint16_t>(blank.words.width);
  req.height = static_cast<uint16_t>(blank.words.height);
  req.top_disable = req.bottom_disable = req.left_disable = req.right_disable = 10;
  // The mark size in dots is 5 * 300 / 25.4 = 59.05, truncated to 59. The mark distances come out
  // the same way: 150 mm gives 1771 and 100 mm gives 1181.
  const int mw = static_cast<int>(5 * kDpi / 25.4);
  if (marks) {
    req.markw = req.markh = mw;
    req.lrdist = static_cast<int>(150 * kDpi / 25.4);
    req.ubdist = static_cast<int>(100 * kDpi / 25.4);
  } else {
    // The edge search is given the sheet's size in dots instead of mark sizes.
    req.swdth = static_cast<int>(blank.sheet_width_dots());
    req.shigh = static_cast<int>(blank.sheet_height_dots());
  }
  // The extraction fills sx, sy, skew, pos_x, pos_y and the found_ fields, which the EXTRACT
  // record below copies.
  Vesk_Edge_Extract(&req);
  // snprintf truncates to fit these 256 bytes rather than overrun them.
  char extract[256];
  if (marks)
    std::snprintf(extract, sizeof extract,
                  "<EXTRACT SX=%d SY=%d SKEW=%d CNV_SX=%d CNV_SY=%d MARK_W=%d MARK_H=%d LR_DIST=%d UB_DIST=%d CRT_X=1 CRT_Y=1>",
                  req.sx, req.sy, req.skew, req.pos_x, req.pos_y, mw, mw, req.found_lrdist, req.found_ubdist);
  else
    std::snprintf(extract, sizeof extract,
                  "<EXTRACT SX=%d SY=%d SKEW=%d CNV_SX=%d CNV_SY=%d SWDTH=%d SHIGH=%d CRT_X=1 CRT_Y=1>", req.sx,
                  req.sy, req.skew, req.pos_x, req.pos_y, req.found_swdth, req.found_shigh);
  // The same keyword goes into both ID_RCG and PAGE_RCG, so the sheet is identified and aligned by
  // one method.
  const char* kw = marks ? "BASEMARK" : "EDGE";
  const std::string text = std::string("<FMT_VER VER=3>\r\n<FMT_UNIT X=300 Y=300>\r\n<IMG SRC=\"f.tif\">\r\n") +
                           "<SHEET SRC=\"f.skl\">\r\n<FMT_BODY TITLE=\"bench\">\r\n<FMT_SHT ID_RCG=" + kw +
                           " PAGE_RCG=" + kw + " SID=\"01\">\r\n" + extract +
                           "\r\n<FIELD NAME=\"ID\" SEQ=1 TYPE=RECOG RCG_TYPE=PRINT_ANK_B ID=SID CAT=NUM>\r\n"
                           "\t<RECT U=800 D=960 L=450 R=1300 TYPE=FIX_PRINT_ANK COLS=2>\r\n\t</RECT>\r\n</FIELD>\r\n";
  const std::string path = scratch().folder + (marks ? "/marks.def" : "/edges.def");
  // A benchmark without its definition cannot run, so a failed write stops the program.
  if (plat::write_file_atomic(path, text.data(), text.size(), false) != 0) std::abort();
  return path;
}

// The page is rendered from the blank's plan but turned 0.8 degrees, shifted 3 mm and noised, so
// alignment has real work. The definition is opened once, before timing.
void align(benchmark::State& state, bool marks) {
  const std::string def = write_definition(marks);
  testkit::ScanPlan plan = plan_for(marks);
  plan.angle_deg = 0.8;
  plan.corner_x_mm += 3;
  plan.noise = 0.002;
  const testkit::Scan page = testkit::render_scan(plan);
  auto ctx = std::make_unique<PGCTL_CONTEXT>();
  int32_t slot = 0;
  if (!pgctl::open_one_form(ctx.get(), def.c_str(), 0, &slot)) {
    state.SkipWithError("the definition did not open");
    return;
  }
  for (auto _ : state) {
    // Each pass copies the page into a fresh vm_alloc buffer handed to a new CImage and drops the
    // working page. Every alignment thus starts from the same state, and this setup stays out of
    // the timing.
    state.PauseTiming();
    const size_t size = page.bytes.bits.size();
    auto* bits = static_cast<uint8_t*>(vm_alloc(size));
    std::memcpy(bits, page.bytes.bits.data(), size);
    ctx->page = std::make_unique<CImage>(bits, page.bytes.width, static_cast<uint32_t>(page.bytes.stride),
                                         page.bytes.height, kDpi, kDpi, 0, 0, 0, 1);
    ctx->work_page.reset();
    state.ResumeTiming();
    if (!pgctl::adjadrs(ctx.get(), 2, &slot)) state.SkipWithError("alignment failed");
  }
}

void BM_AlignA4ByEdges(benchmark::State& state) { align(state, false); }
void BM_AlignA4ByBaseMarks(benchmark::State& state) { align(state, true); }

// The dictionary is built once, from an A4 form drawn at 200 dpi, and written to a file. The loop
// then times only the restore.
void BM_RestoreA4DictionaryIntoSharedMemory(benchmark::State& state) {
  testkit::FormCanvas form = testkit::a4_form(200);
  TRW_IMAGE image{const_cast<uint8_t*>(form.bits()), form.width(), form.height(), static_cast<int32_t>(form.stride()),
                  200, 200};
  TRW_PARAM param{};
  trw_loadparam(&param);
  void* features = nullptr;
  void* blob = nullptr;
  if (TRW_FAILED(trw_makeftr(&image, &features, &param)) ||
      TRW_FAILED(trw_makedict2(&image, features, nullptr, nullptr, &blob, &param))) {
    state.SkipWithError("no dictionary");
    return;
  }
  const auto* b = static_cast<const uint8_t*>(blob);
  const std::string path = scratch().folder + "/a4.skl";
  // The blob's length is 16 plus the little-endian 32-bit value at byte 12. A value of 1000
  // therefore writes 1016 bytes.
  if (plat::write_file_atomic(path, b, 16 + plat::get_le32(b + 12), false) != 0) std::abort();
  // Both buffers can be freed here because the loop reads only the file.
  vm_free(blob);
  vm_free(features);
  for (auto _ : state) {
    // The last user's close removes the memory: every pass restores anew.
    std::unique_ptr<pgctl::DictMapping> m = pgctl::adj_restore_dict(path.c_str());
    if (!m) state.SkipWithError("restore failed");
    // DoNotOptimize keeps the restore from being dropped. The mapping is destroyed at the end of
    // each pass, as the comment above relies on.
    benchmark::DoNotOptimize(m.get());
  }
}

BENCHMARK(BM_AlignA4ByEdges)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlignA4ByBaseMarks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestoreA4DictionaryIntoSharedMemory)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
