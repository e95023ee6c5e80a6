// The address word lists' speed over a dictionary shaped like the largest
// prefecture: the level-2 list of 北海道 (a designated city, 35 cities and
// 66 districts) and the level-3 list of a city of 1,000 towns. The names
// are made up; their lengths and front coding are those of real ones.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "recog/CLASSREAD/address/wordlist.h"
#include "recog/CLASSREAD/tests/address_image.h"

namespace {

// Name number i from a small set of characters, two to four of them.
std::string name_of(int i) {
  static const char* const kChars[] = {"山", "川", "田", "中", "本", "野", "原", "北", "南", "東",
                                       "西", "大", "小", "上", "下", "新", "岡", "島", "沢", "松"};
  std::string s;
  int n = 2 + i % 3;
  for (int k = 0; k < n; ++k) {
    s += kChars[i % 20];
    i = i / 20 + k + 1;
  }
  return s;
}

struct Hokkaido {
  crtest::TestDic d;
  std::vector<uint8_t> image;
  Hokkaido() {
    for (int p = 1; p <= 47; ++p) d.prefecture(p, "山県");
    const std::pair<uint32_t, uint16_t> none{0, 0};
    // A city of 1,000 towns (the first of group 3), then 34 of 30.
    std::vector<uint32_t> cities;
    for (int c = 0; c < 35; ++c) {
      const int towns = c == 0 ? 1000 : 30;
      const std::pair<uint32_t, uint16_t> first{static_cast<uint32_t>(d.section[9].size()),
                                                static_cast<uint16_t>(towns)};
      for (int t = 0; t < towns; ++t) d.record(9, name_of(c * 1000 + t), 0, 0, ' ', &none);
      cities.push_back(d.record(8, name_of(50000 + c), 0, 0, ' ', &first));
    }
    const uint32_t sapporo = d.record(4, "札幌", 0, 0, ' ', &none);
    uint32_t districts = 0;
    for (int g = 0; g < 66; ++g) {
      const uint32_t at = d.record(15, name_of(60000 + g), 0, 0, ' ', &none);
      if (g == 0) districts = at;
    }
    d.prefecture(1, "北海道");
    crtest::put16(d.section[0], 20 + 4, static_cast<uint16_t>(sapporo));
    crtest::put16(d.section[0], 22 + 4, 1);
    crtest::put16(d.section[0], 20 + 8, static_cast<uint16_t>(cities[0]));
    crtest::put16(d.section[0], 22 + 8, 35);
    crtest::put16(d.section[0], 20 + 16, static_cast<uint16_t>(districts));
    crtest::put16(d.section[0], 22 + 16, 66);
    image = d.bytes();
  }
};

void level(benchmark::State& state, int level) {
  static const Hokkaido h;
  const classread::AddressDic dic({h.image.data(), static_cast<uint32_t>(h.image.size())});
  auto list = std::make_unique<classread::WordList>();
  classread::Hypothesis hyp;
  hyp.level = level;
  hyp.prefecture = 1;
  hyp.municipality = 2;  // the city of 1,000 towns
  hyp.consumed1 = hyp.consumed2 = 1;
  for (auto _ : state) benchmark::DoNotOptimize(classread::build_word_list(dic, hyp, 0, 0, *list));
  state.counters["entries"] = list->count;
}

void BM_LevelTwoOfHokkaido(benchmark::State& state) { level(state, 2); }
void BM_LevelThreeOfTheLargestCity(benchmark::State& state) { level(state, 3); }
BENCHMARK(BM_LevelTwoOfHokkaido);
BENCHMARK(BM_LevelThreeOfTheLargestCity);

}  // namespace

BENCHMARK_MAIN();
