// Loading the field property pages for a selection of 960 handwritten ANKS
// fields (the model's limit), each of one rectangle with four character
// records: the comparisons across the selection and the category backup;
// and applying the pages to them.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/msgbox.h"
#include "testkit/imagefiles.h"

namespace {

struct Scratch {
  std::string folder;
  Scratch() {
    char dir[] = "/tmp/sheetwright-fieldprop-bench.XXXXXX";
    if (mkdtemp(dir)) folder = dir;
    setenv("QUORREL_REGISTRY", (folder + "/registry").c_str(), 1);
    setenv("QUORREL_STATE", (folder + "/state").c_str(), 1);
  }
  ~Scratch() {
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
};

// 24 columns by 40 rows of fields on an A4 page at 200 dpi.
std::string definition_text() {
  std::string t =
      "<FMT_VER VER=3>\r\n<FMT_UNIT X=200 Y=200>\r\n<IMG SRC=\"bench.tif\">\r\n<SHEET SRC=\"bench.skl\">\r\n"
      "<FMT_SHT ID_RCG=EDGE PAGE_RCG=EDGE>\r\n"
      "<EXTRACT SX=0 SY=0 SKEW=8192 CNV_SX=5 CNV_SY=20 SWDTH=1600 SHIGH=2300>\r\n";
  for (int i = 0; i < 960; ++i) {
    const int l = 10 + (i % 24) * 68, u = 10 + (i / 24) * 56;
    t += "<FIELD NAME=\"F" + std::to_string(i + 1) + "\" SEQ=" + std::to_string(i + 1) +
         " TYPE=RECOG RCG_TYPE=HAND_ANK CAT=NUM>\r\n";
    t += "\t<RECT U=" + std::to_string(u) + " D=" + std::to_string(u + 50) + " L=" + std::to_string(l) +
         " R=" + std::to_string(l + 60) + " TYPE=FIX_HAND_ANK COLS=4>\r\n";
    for (int c = 0; c < 4; ++c) t += "\t\t<CHAR CAT=NUM>\r\n";
    t += "\t</RECT>\r\n</FIELD>\r\n";
  }
  return t;
}

void BM_LoadPagesFor960Fields(benchmark::State& state) {
  static Scratch scratch;
  testkit::Bitmap page(1654, 2339);
  testkit::write_tiff_file(scratch.folder + "/bench.tif", {{page, 200, 200, COMPRESSION_CCITTFAX4, true, ""}});
  std::ofstream(scratch.folder + "/bench.lyt", std::ios::binary) << definition_text();
  plat::SetMessageBoxHandler([](const plat::MessageBoxRequest&) { return sheetwright::IDOK; });
  sheetwright::CSheetwrightApp app;
  app.m_CommandArgs = {scratch.folder + "/bench.tif", scratch.folder + "/bench.lyt", scratch.folder + "/bench.skl"};
  sheetwright::ViewHost host;
  sheetwright::CSheetwrightView view(app, host);
  view.OnInitialUpdate();
  for (auto& f : view.m_FieldList) f->m_bSelected = 1;
  if (view.m_FieldList.size() != 960) state.SkipWithError("the definition did not open");
  for (auto _ : state) {
    view.m_pCatBackup = std::make_unique<sheetwright::CAT_BACKUP>();
    int32_t kind = 0;
    uint16_t mode = 0;
    benchmark::DoNotOptimize(view.LoadFieldPages(kind, mode));
    if (kind != 1 || view.m_pCatBackup->chars.size() != 3840) state.SkipWithError("unexpected load");
  }
}
BENCHMARK(BM_LoadPagesFor960Fields)->Unit(benchmark::kMillisecond);

// OK with "数字" turned on (and off again on every other round, so each
// round writes) over the same 960 fields: the category backup, then each
// field's categories and character records.
void BM_ApplyDigitsTo960Fields(benchmark::State& state) {
  static Scratch scratch;
  testkit::Bitmap page(1654, 2339);
  testkit::write_tiff_file(scratch.folder + "/apply.tif", {{page, 200, 200, COMPRESSION_CCITTFAX4, true, ""}});
  std::ofstream(scratch.folder + "/apply.lyt", std::ios::binary) << definition_text();
  plat::SetMessageBoxHandler([](const plat::MessageBoxRequest&) { return sheetwright::IDOK; });
  sheetwright::CSheetwrightApp app;
  app.m_CommandArgs = {scratch.folder + "/apply.tif", scratch.folder + "/apply.lyt", scratch.folder + "/apply.skl"};
  sheetwright::ViewHost host;
  sheetwright::CSheetwrightView view(app, host);
  view.OnInitialUpdate();
  for (auto& f : view.m_FieldList) f->m_bSelected = 1;
  if (view.m_FieldList.size() != 960) state.SkipWithError("the definition did not open");
  int32_t digits = 0;
  for (auto _ : state) {
    view.m_pCatBackup = std::make_unique<sheetwright::CAT_BACKUP>();
    int32_t kind = 0;
    uint16_t mode = 0;
    view.LoadFieldPages(kind, mode);
    view.m_PropSheet.SetKindPages(kind, mode);
    view.m_PropSheet.m_HandPage1.m_nAlpha = 1;
    view.m_PropSheet.m_HandPage1.m_nNum = digits;
    if (view.ApplyFieldPages() != 0) state.SkipWithError("the apply was refused");
    digits = digits ? 0 : 1;
  }
}
BENCHMARK(BM_ApplyDigitsTo960Fields)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
