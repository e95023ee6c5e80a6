// The name road's speed over the name dictionary the build makes from
// ipadic-common: one full-name field, ﾔﾏﾀﾞ ﾊﾅｺ written 山田 花子, with
// look-alikes behind the right code in every box and the kanji boxes'
// comparisons scripted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/diclist.h"
#include "Moji_Recog/src/handoff.h"
#include "recog/CLASSREAD/core/core.h"

namespace {

std::vector<CMP_CODETBL> g_kana(257), g_kanji;
std::vector<CODETBL_INDEX> g_by_ebcdic(256), g_by_code(65536);
std::map<const void*, std::vector<uint16_t>> g_script;

uint32_t kanji_row(uint16_t c) { return static_cast<uint32_t>(g_by_code[c] - g_kanji.data()); }

// Stands in for the glyph comparison: the codes scripted for these features come first, kept only
// if `codes` lists them (a null `codes` keeps all), then every other listed code that has a kanji
// row. The rank becomes the distance. For script {0xC0EE, 0xBBB3} and list {0xBBB3, 0xC5C4}, the
// output is 0xBBB3 at 0 and 0xC5C4 at 1, cut to `wanted`.
uint32_t compare(const float* features, const uint16_t* codes, DIC_LIST*, uint32_t wanted, CCB_CAND* out,
                 uint32_t) {
  std::vector<uint16_t> result;
  for (uint16_t c : g_script[features]) {
    bool listed = codes == nullptr;
    for (const uint16_t* p = codes; p != nullptr && *p != 0 && !listed; ++p) listed = *p == c;
    if (listed) result.push_back(c);
  }
  for (const uint16_t* p = codes; p != nullptr && *p != 0; ++p)
    if (g_by_code[*p] != nullptr && std::find(result.begin(), result.end(), *p) == result.end()) result.push_back(*p);
  uint32_t n = 0;
  for (; n < result.size() && n < wanted; ++n) out[n] = {kanji_row(result[n]), static_cast<float>(n)};
  return n;
}
const classread::GlyphcoreCalls kScripted{compare, nullptr, nullptr};

// Reads the name dictionary file named by QUORREL_NAME_DIC whole, builds in-memory kana and kanji
// code tables to go with it, and then times one dynamic_entry call per iteration on a full-name
// field of seven kana boxes and five kanji boxes.
void BM_FullNameField(benchmark::State& state) {
  std::ifstream in(QUORREL_NAME_DIC, std::ios::binary);
  std::vector<uint8_t> image{std::istreambuf_iterator<char>(in), {}};
  if (image.empty()) {
    state.SkipWithError("no name dictionary");
    return;
  }
  // Kana entry k-1 stands for byte k (1 .. 255), so a kana candidate's row is its byte minus 1, as
  // the fill below uses.
  for (int k = 1; k < 256; ++k) {
    g_kana[k - 1].jis = static_cast<uint16_t>(0x100 + k);
    g_kana[k - 1].ebcdic = static_cast<uint8_t>(k);
    g_by_ebcdic[k] = &g_kana[k - 1];
  }
  g_kana[0xEA - 1].plain_kana = 0x91;  // ﾀﾞ
  // Rows 0xB0 .. 0xF4 by cells 0xA1 .. 0xFE give 69 × 94 = 6,486 kanji entries, followed by a
  // zeroed terminator that k2_count leaves out.
  g_kanji.reserve(0x2400);
  for (int hi = 0xB0; hi <= 0xF4; ++hi)
    for (int lo = 0xA1; lo <= 0xFE; ++lo) {
      CMP_CODETBL r{};
      r.jis = static_cast<uint16_t>((hi << 8) | lo);
      r.sjis = 1;
      g_kanji.push_back(r);
    }
  g_kanji.push_back(CMP_CODETBL{});
  // The index is built only after every push_back, so its pointers outlive any reallocation. Codes
  // outside the table stay null, and compare skips those.
  for (size_t i = 0; i + 1 < g_kanji.size(); ++i) g_by_code[g_kanji[i].jis] = &g_kanji[i];

  DIC_LIST dic{};
  dic.flags = 1;
  dic.dynamic[0] = image.data();
  dic.map[glyphcore::kDicSlots - 7].size = static_cast<uint32_t>(image.size());
  dic.a4 = reinterpret_cast<const uint8_t*>(g_kana.data());
  dic.a4_count = 255;
  dic.a4_index = g_by_ebcdic.data();
  dic.k2 = reinterpret_cast<const uint8_t*>(g_kanji.data());
  dic.k2_count = static_cast<uint32_t>(g_kanji.size() - 1);
  dic.k2_index = g_by_code.data();
  // Each of the five parameters fits one byte and is stored at an even offset from 34, with the
  // byte after it left zero.
  uint8_t k3[128] = {};
  const uint16_t params[5] = {20, 6, 100, 6, 35};
  for (int i = 0; i < 5; ++i) k3[34 + 2 * i] = static_cast<uint8_t>(params[i]);
  dic.k3 = k3;

  // Kanji 山 田 _ 花 子 behind a look-alike each; kana ﾔ ﾏ ﾀﾞ _ ﾊ ﾅ ｺ.
  const std::vector<std::vector<uint16_t>> kanji_codes = {
      {0xC0EE, 0xBBB3}, {0xCDB3, 0xC5C4}, {}, {0xB2D6, 0xB2DA}, {0xBBD2, 0xBBFA}};
  const std::vector<std::vector<uint8_t>> kana_codes = {{0xA9, 0x81}, {0xA4}, {0xEA, 0x91}, {}, {0x9D},
                                                        {0x95, 0x8A}, {0x8A}};
  std::vector<std::array<float, 120>> features(12);
  std::vector<HKANJI_CHAR> kanji(kanji_codes.size()), kana(kana_codes.size());
  size_t f = 0;
  // A box with no codes keeps only its resolution: no features and no candidates. Any other box
  // takes the next feature array, with a score of 1.0 for each code. Kanji boxes also register
  // their codes as compare's script for those features.
  const auto fill = [&](HKANJI_CHAR& r, bool is_kanji, const auto& codes) {
    r.x_resolution = r.y_resolution = 200;
    if (codes.empty()) return;
    r.features = reinterpret_cast<const uint8_t*>(features[f++].data());
    for (auto c : codes)
      r.raw.cand[r.raw.count++] = {is_kanji ? kanji_row(static_cast<uint16_t>(c)) : static_cast<uint32_t>(c - 1),
                                   1.0f};
    if (is_kanji) g_script[r.features] = std::vector<uint16_t>(codes.begin(), codes.end());
  };
  // The untouched boxes are kept aside and copied back at the start of each iteration, because the
  // call writes its reading into the records.
  std::vector<HKANJI_CHAR> kanji0 = kanji, kana0 = kana;
  for (size_t i = 0; i < kanji.size(); ++i) fill(kanji0[i], true, kanji_codes[i]);
  for (size_t i = 0; i < kana.size(); ++i) fill(kana0[i], false, kana_codes[i]);

  std::vector<uint8_t> work(kHKanjiWorkSize), trace(kHKanjiTraceSize);
  uint8_t regpara[26] = {8, 0, 8, 0, 5, 0, 5, 0, 0, 0, 1, 0};
  char dic0[2048] = {}, dic1[2048] = {}, dic2[4096] = {};
  // The scripted comparison applies only while the loop runs and is removed after it.
  classread::set_glyphcore_calls(&kScripted);
  int32_t result = 0;
  for (auto _ : state) {
    kanji = kanji0;
    kana = kana0;
    HKANJI_DYNAMIC_BLOCK block{};
    block.categories = 0x300;
    block.lists[0] = {static_cast<uint32_t>(kanji.size()), kanji.data()};
    block.lists[1] = {static_cast<uint32_t>(kana.size()), kana.data()};
    block.dic = &dic;
    block.k3 = k3;
    block.work = work.data();
    block.work_size = static_cast<uint32_t>(work.size());
    block.trace = trace.data();
    block.trace_size = static_cast<uint32_t>(trace.size());
    result = classread::dynamic_entry(&block, {regpara, dic0, sizeof dic0, dic1, sizeof dic1, dic2, sizeof dic2});
    benchmark::DoNotOptimize(result);
  }
  classread::set_glyphcore_calls(nullptr);
  // The field counts as read only when the call returns 0 and bit 0 of the flags is set on both 山
  // and 花, the first kanji of each name part.
  if (result != 0 || (kanji[0].flags & 1) == 0 || (kanji[3].flags & 1) == 0) state.SkipWithError("field not read");
}
BENCHMARK(BM_FullNameField)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
