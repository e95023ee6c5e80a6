// Free-pitch fields read through the recognition library's field driver
// with the real LOOSEHAND, CLASSREAD and TITLEREAD stand-in over the built
// dictionary set: one plain line and one full name of eight kanji, and one
// address of twelve on three lines, in the handwriting font. The time is
// per field. When the
// build made the address dictionaries, the context opens them through the
// built Opalith.ini, as an installation does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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
  const auto category = static_cast<uint32_t>(state.range(0));
  const bool address = (category & 0x300) == 0;
  const auto kanji = loosehand::test::k2_kanji(*set.dic(), font, address ? 12 : 8, 61);
  std::vector<std::vector<uint16_t>> lines;
  if (address) {
    for (size_t at = 0; at < kanji.size(); at += 4)
      lines.emplace_back(kanji.begin() + static_cast<long>(at),
                         kanji.begin() + static_cast<long>(std::min(at + 4, kanji.size())));
  } else {
    lines.push_back(kanji);
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto page = loosehand::test::free_page_lines(lines, font, category);
    state.ResumeTiming();
    benchmark::DoNotOptimize(field_rcg_cntl(page->list.data(), set.dic(), page->ccbs.get(), page->results(),
                                            page->result_bytes, nullptr));
  }
}
// Plain (address and name bits), full name (both name bits), address on
// three lines.
BENCHMARK(BM_FreePitchField)->Arg(0x8500)->Arg(0x8300)->Arg(0x8400)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
