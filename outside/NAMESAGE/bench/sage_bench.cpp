// The knowledge stand-ins on the lists the build makes beside them: each
// one's first open (load the library, read its list, close, unload), and one
// group's process call.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "outside/NAMESAGE/tests/sagetest.h"
#include "platform/module.h"

namespace {

// One load with its first open: what the first group of a process pays.
void first_open(benchmark::State& state, const char* library, const char* entry, std::vector<uint8_t> block) {
  for (auto _ : state) {
    sagetest::Library lib(library, entry);
    if (!lib.ok() || lib.call(block, 1) != 0) {
      state.SkipWithError("the stand-in does not open (are the word lists built?)");
      return;
    }
    lib.call(block, 2);
  }
}

void BM_NamesageFirstOpen(benchmark::State& state) { first_open(state, "NAMESAGE.dll", "aprknam", std::vector<uint8_t>(80)); }
BENCHMARK(BM_NamesageFirstOpen)->Unit(benchmark::kMillisecond);

void BM_AddrsageFirstOpen(benchmark::State& state) { first_open(state, "ADDRSAGE.dll", "aprkadr", std::vector<uint8_t>(80)); }
BENCHMARK(BM_AddrsageFirstOpen)->Unit(benchmark::kMillisecond);

// PERSONSAGE reads its list at every open; here the whole name list.
void BM_PersonsageOpen(benchmark::State& state) {
  std::vector<uint8_t> block(376);
  const std::string path = plat::library_folder() + "/namesage.lst";
  if (path.size() > 123) {
    state.SkipWithError("the library folder's path is too long for the block");
    return;
  }
  std::copy(path.begin(), path.end(), block.begin() + 80);
  first_open(state, "PERSONSAGE.dll", "aprkper", block);
}
BENCHMARK(BM_PersonsageOpen)->Unit(benchmark::kMillisecond);

// A full name of four kanji with its reading, in mode 2 (every entry and
// every surname and given name that could meet).
void BM_NamesageProcessFullName(benchmark::State& state) {
  sagetest::Library lib("NAMESAGE.dll", "aprknam");
  std::vector<uint8_t> block(80);
  if (!lib.ok() || lib.call(block, 1) != 0) {
    state.SkipWithError("NAMESAGE does not open");
    return;
  }
  const auto work = sagetest::work_buffer(
      sagetest::reading_data(sagetest::field({"ヤ", "マ", "ダ", "タ", "ロ", "ウ"})),
      sagetest::written_data(sagetest::field({"山", "由田", "太", "朗郎"})));
  for (auto _ : state) {
    auto w = work;
    block = sagetest::name_block(2);
    benchmark::DoNotOptimize(lib.call(block, 5, &w));
  }
}
BENCHMARK(BM_NamesageProcessFullName)->Unit(benchmark::kMicrosecond);

// An address with and without its postal code (one code's addresses, or
// all 126,869).
void BM_AddrsageProcess(benchmark::State& state) {
  sagetest::Library lib("ADDRSAGE.dll", "aprkadr");
  std::vector<uint8_t> block(80);
  if (!lib.ok() || lib.call(block, 1) != 0) {
    state.SkipWithError("ADDRSAGE does not open");
    return;
  }
  const auto work = sagetest::work_buffer(
      sagetest::reading_data({}),
      sagetest::written_data(sagetest::field({"東", "京", "都", "千", "代", "由田", "区", "千", "代", "田", "１"})));
  for (auto _ : state) {
    auto w = work;
    std::vector<uint8_t> b(80);
    b[21] = 1;
    if (state.range(0) != 0) std::copy_n("1000001", 7, b.begin() + 16);
    benchmark::DoNotOptimize(lib.call(b, 13, &w));
  }
}
BENCHMARK(BM_AddrsageProcess)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
