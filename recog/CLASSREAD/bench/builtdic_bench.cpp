// The address word lists' speed over the dictionary the builder makes from
// the whole postal data: the level-2 list of 北海道 and the level-3 list of
// the city with the most towns.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "recog/CLASSREAD/address/wordlist.h"
#include "tools/dicbuild/addrdic/addrdic.h"

namespace {

struct Built {
  addrdic::AddressImages images;
  classread::Hypothesis largest;  // level 3 of the city with the most towns
  uint32_t largest_entries = 0;
  Built() {
    std::vector<skkzip::ZipEntry> zip;
    std::string error;
    if (skkzip::read_zipcodes(QUORREL_SKK_ZIPCODE, zip) != 0 || !addrdic::build_address_images(zip, images, error))
      return;
    const classread::AddressDic d = dic();
    auto list = std::make_unique<classread::WordList>();
    classread::Hypothesis h;
    h.consumed1 = h.consumed2 = 1;
    h.level = 3;
    for (h.prefecture = 1; h.prefecture <= 47; ++h.prefecture)
      for (h.municipality = 1; classread::build_word_list(d, h, 0, 0, *list) >= 0 && list->count > 0; ++h.municipality)
        if (list->kind == 21 && list->count > largest_entries) {
          largest_entries = list->count;
          largest = h;
        }
  }
  classread::AddressDic dic() const {
    return classread::AddressDic({images.address.data(), static_cast<uint32_t>(images.address.size())});
  }
};

void run(benchmark::State& state, const classread::Hypothesis& h) {
  static const Built b;
  if (b.images.address.empty()) {
    state.SkipWithError("no postal data: scripts/setup installs skkdic-extra");
    return;
  }
  const classread::AddressDic dic = b.dic();
  auto list = std::make_unique<classread::WordList>();
  const classread::Hypothesis hyp = h.level == 0 ? b.largest : h;
  for (auto _ : state) benchmark::DoNotOptimize(classread::build_word_list(dic, hyp, 0, 0, *list));
  state.counters["entries"] = list->count;
}

void BM_BuiltLevelTwoOfHokkaido(benchmark::State& state) {
  classread::Hypothesis h;
  h.level = 2;
  h.prefecture = 1;
  h.consumed1 = 1;
  run(state, h);
}
void BM_BuiltLevelThreeOfTheCityWithMostTowns(benchmark::State& state) { run(state, classread::Hypothesis{0}); }
BENCHMARK(BM_BuiltLevelTwoOfHokkaido);
BENCHMARK(BM_BuiltLevelThreeOfTheCityWithMostTowns);

}  // namespace

BENCHMARK_MAIN();
