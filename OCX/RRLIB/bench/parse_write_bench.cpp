// Parsing and writing a result of 960 fields (ten characters of three
// candidates each): the size of a dense form page.
#include <benchmark/benchmark.h>

#include <string>

#include "OCX/RRLIB/RcgResult.h"

namespace {

// Builds a result text of the given number of fields, each with a post-check and ten characters of
// three candidates each.
std::string make_result(int fields) {
  std::string t = "<DOCUMENT TYPE=OPALITH-PAGE SPEC=02.10>\n<CLASS LABEL=\"BENCH\" SID=\"0001\">\n";
  for (int f = 1; f <= fields; ++f) {
    // The vertical position repeats every 100 fields: f=1 gives 50, f=99 gives 3970, and f=100
    // gives 10 again.
    const int y = 10 + (f % 100) * 40;
    t += "<FIELD NAME=\"F" + std::to_string(f) + "\" SEQ=" + std::to_string(f) +
         " TYPE=RECOG STATUS=OK L=100 R=500 U=" + std::to_string(y) + " D=" + std::to_string(y + 30) + ">\r\n";
    t += "<POST CHK=\"LEN(F" + std::to_string(f) + ")=10\" MUKO=FALSE></POST>\r\n";
    for (int c = 0; c < 10; ++c) {
      const int x = 100 + c * 40;
      // Characters sit 40 apart and are 38 wide; the first candidate's trail byte rises with c, so
      // the ten characters differ.
      t += "<CHAR L=" + std::to_string(x) + " R=" + std::to_string(x + 38) + " U=" + std::to_string(y) +
           " D=" + std::to_string(y + 30) + " STATUS=OK CAT=NUM CODE=S_JIS> [\x82" + static_cast<char>(0x4F + c) +
           "]" + std::to_string(c) + "[\x82\x60]" + std::to_string(100 + c) + "[\x82\x61]" +
           std::to_string(200 + c) + "</CHAR>\r\n";
    }
    t += "</FIELD>\n";
  }
  return t;
}

// Built once on first use and shared by every benchmark, so building the text is never timed.
const std::string& text960() {
  static const std::string text = make_result(960);
  return text;
}

void BM_Parse960(benchmark::State& state) {
  for (auto _ : state) {
    // Constructed and destroyed inside the loop, so freeing the tree is timed along with parsing.
    CRcgResult result;
    short line, column;
    if (result.Analyze(text960().c_str(), &line, &column) != 0) state.SkipWithError("parse failed");
  }
  // Counts the text's bytes once per iteration, so the report gives parsing throughput.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text960().size()));
}

void BM_WriteText960(benchmark::State& state) {
  // Parsed once outside the timed loop, so only the writing is measured.
  CRcgResult result;
  short line, column;
  result.Analyze(text960().c_str(), &line, &column);
  for (auto _ : state) {
    String out;
    result.WriteString(&out);
    // Uses the written length so that the write cannot be optimised away.
    benchmark::DoNotOptimize(out.GetLength());
  }
}

void BM_WritePacked960(benchmark::State& state) {
  CRcgResult result;
  short line, column;
  result.Analyze(text960().c_str(), &line, &column);
  for (auto _ : state) {
    Bstring out;
    result.WriteStream(&out);
    benchmark::DoNotOptimize(out.GetLength());
  }
}

// Times one full cycle: parsing, then both writers on the same result.
void BM_ParseAndWrite960(benchmark::State& state) {
  for (auto _ : state) {
    CRcgResult result;
    short line, column;
    result.Analyze(text960().c_str(), &line, &column);
    String out;
    result.WriteString(&out);
    Bstring packed;
    result.WriteStream(&packed);
    benchmark::DoNotOptimize(out.GetLength() + packed.GetLength());
  }
}

// Elements of other kinds that are never closed: each is passed over by
// looking its closing tag up, not by scanning the rest of the text.
void BM_ParseUnclosedElements(benchmark::State& state) {
  std::string text = "<DOCUMENT TYPE=OPALITH-PAGE SPEC=02.10>\n<CLASS LABEL=\"BENCH\">\n";
  // Numbered names make 20000 different tags, and none of them is ever closed.
  for (int i = 0; i < 20000; ++i) text += "<MEMO" + std::to_string(i) + ">\n";
  for (auto _ : state) {
    CRcgResult result;
    short line, column;
    if (result.Analyze(text.c_str(), &line, &column) != 0) state.SkipWithError("parse failed");
  }
}

BENCHMARK(BM_Parse960)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseUnclosedElements)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteText960)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePacked960)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndWrite960)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main, which runs the benchmarks registered above.
BENCHMARK_MAIN();
