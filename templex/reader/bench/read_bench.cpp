// Reading speed: a definition of 960 fields (the most a form holds), each a
// handwritten ANK field of one rectangle with four columns and a character
// category, read from memory and from a file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "platform/files.h"
#include "templex/tbformat.h"

namespace {

// Builds the text once per benchmark: FMT_VER, FMT_UNIT, IMG, SHEET and FMT_BODY header tags, then
// 960 FIELD blocks, every line ending in CRLF.
std::string definition_960() {
  std::string t =
      "$ 960 fields\r\n"
      "<FMT_VER VER=3>\r\n<FMT_UNIT X=200 Y=200>\r\n<IMG SRC=\"form.tif\">\r\n"
      "<SHEET SRC=\"form.skl\">\r\n<FMT_BODY TITLE=\"bench\">\r\n";
  // Even with four-digit coordinates, one formatted FIELD block is under 200 bytes, so 256 bytes
  // holds it.
  char line[256];
  for (int i = 0; i < 960; ++i) {
    // Fields sit in a grid of 20 per row over 48 rows. For i = 25, x = 10 + 5*70 = 360 and y = 10
    // + 1*30 = 40, giving U=40 D=65 L=360 R=420.
    const int x = 10 + (i % 20) * 70, y = 10 + (i / 20) * 30;
    std::snprintf(line, sizeof(line),
                  "<FIELD NAME=\"F%03d\" SEQ=%d TYPE=RECOG RCG_TYPE=HAND_ANK CAT=NUM:HYP KOHO=5 "
                  "THRES=5>\r\n\t<RECT U=%d D=%d L=%d R=%d TYPE=FIX_HAND_ANK COLS=4>\r\n"
                  "\t</RECT>\r\n</FIELD>\r\n",
                  i, i + 1, y, y + 25, x, x + 60);
    t += line;
  }
  return t;
}

void BM_ReadText960(benchmark::State& state) {
  const std::string t = definition_960();
  // head_Text_search reads between a begin and an end byte pointer, so the string's bytes are
  // passed as unsigned.
  const auto* p = reinterpret_cast<const unsigned char*>(t.data());
  for (auto _ : state) {
    CTBFMT_HEAD head;
    const int32_t rc = head.head_Text_search(p, p + t.size());
    // A nonzero answer, or a field count other than 960, marks the run failed.
    if (rc != 0 || head.head_Get_fldcnt() != 960) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(rc);
  }
}
BENCHMARK(BM_ReadText960)->Unit(benchmark::kMillisecond);

void BM_ReadFile960(benchmark::State& state) {
  const std::string path = plat::state_folder() + "/bench960.def";
  const std::string t = definition_960();
  // The file is written once, before the timed loop, so each iteration measures only opening and
  // reading it.
  if (plat::write_file_atomic(path, t.data(), t.size(), false) != 0) {
    state.SkipWithError("cannot write the definition");
    return;
  }
  for (auto _ : state) {
    CTBFMT_HEAD head;
    const int32_t rc = head.head_Make_Class(path.c_str(), nullptr);
    if (rc != 0) state.SkipWithError("read failed");
  }
  // The file is removed after timing, and a failed removal also marks the run failed.
  if (plat::delete_file(path) != 0) state.SkipWithError("the file could not be removed");
}
BENCHMARK(BM_ReadFile960)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
