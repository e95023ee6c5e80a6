// Speed of bringing the layout dictionary in step when it learns the
// largest set its list holds: 120 definitions without a sheet ID, each
// with an A4 blank form at 200 dpi beside it, into a new dictionary.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Sheetaudit/src/SheetauditDoc.h"
#include "platform/files.h"
#include "testkit/formgen.h"
#include "testkit/imagefiles.h"
#include "testkit/sandbox.h"

namespace {

// Each form is written as a .lyt definition and a .tif blank form with the same stem, so the
// sandbox holds 240 files.
constexpr int kForms = 120;
constexpr int kDpi = 200;
constexpr int kG4 = 4;   // libtiff's COMPRESSION_CCITTFAX4

// Collects error texts instead of showing dialogs, so the load check below can see whether any
// definition failed to load.
class SilentUi : public sheetaudit::SheetauditUi {
 public:
  void ShowWait() override {}
  void CloseWait() override {}
  void ShowError(const std::string& text) override { errors.push_back(text); }
  void Redraw() override {}
  std::vector<std::string> errors;
};

// Form i: a table whose rows, columns and place vary with i, so that no
// two layouts are alike.
bool write_form(const std::string& dir, int i, std::vector<std::string>& paths) {
  const std::string stem = "form" + std::to_string(i);
  // Titles run F1000 to F1119, all four digits, so sorting by title byte by byte puts the
  // definitions back in i order.
  std::string t = "<FMT_VER VER=3>\r\n<FMT_UNIT X=200 Y=200>\r\n<IMG SRC=\"" + stem + ".tif\">\r\n<SHEET SRC=\"" +
                  stem + ".skl\">\r\n<FMT_BODY TITLE=\"F" + std::to_string(1000 + i) +
                  "\">\r\n<FMT_SHT ID_RCG=PATTERN PAGE_RCG=PATTERN>\r\n"
                  "<FIELD NAME=\"NO\" SEQ=1 TYPE=RECOG RCG_TYPE=HAND_ANK CAT=NUM>\r\n"
                  "\t<RECT U=300 D=350 L=300 R=500 TYPE=FIX_HAND_ANK COLS=4>\r\n\t</RECT>\r\n</FIELD>\r\n";
  const std::string path = dir + "/" + stem + ".lyt";
  std::ofstream(path, std::ios::binary) << t;
  paths.push_back(path);

  // An A4 page of 210 by 297 mm.
  testkit::FormCanvas c(210.0, 297.0, kDpi);
  const double x = 10 + (i % 7) * 4;
  const double y = 20 + (i % 11) * 6;
  // For example, i = 7 gives x = 10, y = 62, 4 columns of 40 mm and 4 rows of 16 mm.
  const int ncols = 2 + i % 5;
  const int nrows = 3 + (i / 5) % 8;
  const double cw = 160.0 / ncols;
  const double rh = 12.0 + (i % 3) * 4;
  for (int k = 0; k <= ncols; ++k) c.vline(x + k * cw, y, nrows * rh, 3);
  for (int k = 0; k <= nrows; ++k) c.hline(x, y + k * rh, 160, 3);
  c.hline(20, 250 + (i % 13) * 2, 40 + i % 90, 3);
  testkit::TiffPage page{testkit::Bitmap::from_byte_order(c.bits(), c.stride(), c.width(), c.height()), kDpi, kDpi,
                         kG4, true, ""};
  // False when the TIFF cannot be written, and the benchmark then skips before any timing.
  return testkit::write_tiff_file(dir + "/" + stem + ".tif", {page});
}

void BM_UpdateLearns120Forms(benchmark::State& state) {
  testkit::Sandbox sb;
  const std::string dir = sb.make_dir("forms");
  std::vector<std::string> paths;
  for (int i = 0; i < kForms; ++i) {
    if (!write_form(dir, i, paths)) {
      state.SkipWithError("blank form not written");
      return;
    }
  }
  sheetaudit::CSheetauditDoc doc;
  SilentUi ui;
  doc.LoadDefinitions(paths, ui);
  // The count must be exactly kForms and no error may have been collected; otherwise the timed
  // update would measure fewer definitions.
  if (doc.GetCount() != kForms || !ui.errors.empty()) {
    state.SkipWithError("definitions not loaded");
    return;
  }
  (void)doc.CheckDefinitions();
  const std::string dic = dir + "/layout.dic";
  char message[512] = {};
  for (auto _ : state) {
    // Deleting the dictionary outside the timed part makes each iteration build a new dictionary
    // instead of finding one already in step.
    state.PauseTiming();
    (void)plat::delete_file(dic);
    state.ResumeTiming();
    // Anything but 1 is a failure whose text is in message; it ends the loop and marks the run
    // skipped.
    if (doc.UpdateLayoutDictionary(dic, message, sizeof message) != 1) {
      state.SkipWithError(message);
      break;
    }
  }
  state.counters["forms"] = kForms;
}
// Three iterations, reported in milliseconds.
BENCHMARK(BM_UpdateLearns120Forms)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
