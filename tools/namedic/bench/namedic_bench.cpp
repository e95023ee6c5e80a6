// Opening and flushing the name dictionary built from ipadic-common (about
// 32,000 pair words in some 1,900 blocks).
#include <benchmark/benchmark.h>

#include <string>

#include "aidic/wordlore/aidic.h"
#include "platform/files.h"
#include "testkit/sandbox.h"

namespace {

// Open reads and converts every block; close frees it.
void BM_OpenNameDictionary(benchmark::State& state) {
  for (auto _ : state) {
    if (AIDIC_OpenDict(NAME_DICTIONARY, 0) != 0) {
      state.SkipWithError("the name dictionary does not open");
      return;
    }
    benchmark::DoNotOptimize(AIDIC_GetPairWordCount());
    AIDIC_CloseDict();
  }
}
BENCHMARK(BM_OpenNameDictionary)->Unit(benchmark::kMillisecond);

// A flush to the opened file after one added pair: two blocks and those that
// move are rewritten, the rest copied; the file is synced and renamed.
void BM_FlushNameDictionary(benchmark::State& state) {
  testkit::Sandbox sandbox;
  const std::string file = sandbox.make_dir("bench") + "/names.dic";
  std::vector<uint8_t> bytes;
  if (plat::read_file(NAME_DICTIONARY, bytes) != 0 || plat::write_file_atomic(file, bytes.data(), bytes.size()) != 0 ||
      AIDIC_OpenDict(file.c_str(), 0) != 0) {
    state.SkipWithError("the name dictionary does not open");
    return;
  }
  AIDIC_AddPairWord("ｸｵﾚﾙ", "九織", 2);
  for (auto _ : state) {
    if (AIDIC_FlushDict(file.c_str()) != 0) state.SkipWithError("flush failed");
  }
  AIDIC_CloseDict();
}
BENCHMARK(BM_FlushNameDictionary)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
