// Free-pitch fields read through the recognition library's field driver
// with the real LOOSEHAND, CLASSREAD and TITLEREAD stand-in over the built
// dictionary set: one plain line, one full name and one address line of
// eight kanji in the handwriting font. The time is per field. When the
// build made the address dictionaries, the context opens them through the
// built Opalith.ini, as an installation does.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Moji_Recog/src/fieldrcg.h"
#include "Moji_Recog/src/tests/setcontext.h"
#include "recog/KanjiFP/tests/driverpage.h"
#include "testkit/glyph.h"

namespace {

// The real libraries, from their own build folder.
void use_library_folder() {
  const std::string dir = (std::filesystem::temp_directory_path() / "loosehand_driver_bench").string();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  for (const char* lib : {"libloosehand.so", "libclassread.so", "libtitleread.so"})
    std::filesystem::create_symlink(std::string(QUORREL_LIB_FOLDER) + "/" + lib, dir + "/" + lib);
  setenv("QUORREL_LIB_DIR", dir.c_str(), 1);
}

void BM_FreePitchField(benchmark::State& state) {
  use_library_folder();
  const bool addresses = std::filesystem::exists(QUORREL_BUILT_INI);
  gctest::SetContext set(QUORREL_DICT_DIR, addresses ? QUORREL_BUILT_INI : "");
  if (!set.ok()) {
    state.SkipWithError(set.error().c_str());
    return;
  }
  const testkit::GlyphRenderer font(testkit::Font::Kiloji);
  const auto kanji = loosehand::test::k2_kanji(*set.dic(), font, 8, 61);
  const auto category = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto page = loosehand::test::free_page(kanji, font, category);
    state.ResumeTiming();
    benchmark::DoNotOptimize(field_rcg_cntl(page->list.data(), set.dic(), page->ccbs.get(), page->results(),
                                            page->result_bytes, nullptr));
  }
}
// Plain (address and name bits), full name (both name bits), address.
BENCHMARK(BM_FreePitchField)->Arg(0x8500)->Arg(0x8300)->Arg(0x8400)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
