// Reading printed-kanji fields through the field driver and the stand-in:
// twenty boxed and twenty free fields of four kanji at 300 dpi in a held-out
// font. The set is the build's (or the folder QUORREL_BENCH_DICT names, so
// an optimised build can read with the set a test build trained).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Moji_Recog/src/fieldrcg.h"
#include "Moji_Recog/src/tests/fieldpage.h"
#include "Moji_Recog/src/tests/setcontext.h"
#include "outside/INKKANJI/inkkanji.h"
#include "platform/files.h"

namespace {

std::string dict_dir() {
  const char* e = std::getenv("QUORREL_BENCH_DICT");
  return e != nullptr && *e != '\0' ? e : QUORREL_DICT_DIR;
}

void read_fields(benchmark::State& state, bool boxed) {
  static gctest::SetContext set(dict_dir());
  if (!set.ok()) {
    state.SkipWithError(set.error().c_str());
    return;
  }
  std::vector<uint8_t> member;
  if (plat::read_file(dict_dir() + "/" + inkkanji::kMemberName, member) != 0 ||
      plat::write_file_atomic(set.root() + "/dict/" + inkkanji::kMemberName, member.data(), member.size()) != 0) {
    state.SkipWithError("no printed-kanji member beside the set");
    return;
  }
  setenv("QUORREL_LIB_DIR", INKKANJI_LIB_DIR, 1);
  const std::u32string words[] = {U"株式会社", U"東京都港", U"営業部長", U"代表取締", U"鈴木一郎",
                                  U"大阪府堺", U"経理部課", U"山田花子", U"支店住所", U"電話番号"};
  std::vector<gctest::PageField> fields;
  for (int i = 0; i < 20; ++i) {
    gctest::PageField f;
    f.writer = gctest::Writer::Glyphs;
    f.text = words[i % 10];
    f.font = testkit::Font::VlGothic;
    f.points = 10.5;
    f.record.attribute = "PRINT_JPN";
    f.record.rect_type = boxed ? "FIX_HAND_JPN" : "FREE_HAND_JPN";
    f.record.category = 0x8000;
    f.record.out_code = 'S';
    fields.push_back(f);
  }
  std::unique_ptr<gctest::FieldPage> page = gctest::make_page(fields, 300);
  for (auto _ : state) {
    page->reset();
    benchmark::DoNotOptimize(field_rcg_cntl(page->list.data(), set.dic(), page->ccbs.get(), page->results(),
                                            page->result_bytes, nullptr));
  }
  state.counters["per_character"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 80.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BoxedFields(benchmark::State& state) { read_fields(state, true); }
void BM_FreeFields(benchmark::State& state) { read_fields(state, false); }
BENCHMARK(BM_BoxedFields)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeFields)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
