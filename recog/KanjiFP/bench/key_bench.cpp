// Key search and word recognition on one address line at 300 dpi
// (山形県米沢市, drawn glyph by glyph in the held-out font), with the
// template classifier for the characters and templates of the drawn words.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "Moji_Recog/src/dicfile.h"
#include "recog/KanjiFP/key/key.h"
#include "recog/KanjiFP/tests/drawnline.h"
#include "recog/KanjiFP/tests/templatecls.h"
#include "recog/KanjiFP/word/word.h"

namespace {

using namespace loosehand;

// 47 prefectures, an entry nobody descends from, two cities of prefecture 6.
std::vector<uint8_t> word_list() {
  std::vector<uint8_t> b;
  // Each entry is kWordEntryBytes of zeros with the id at byte 0, the kind at 36, the parent at 38
  // and the codes from 44 on, two bytes each.
  auto add = [&](uint16_t id, uint16_t kind, uint16_t parent, std::vector<uint16_t> codes) {
    std::vector<uint8_t> e(kWordEntryBytes, 0);
    // Low byte first, so 0x00B0 lands as {0xB0, 0x00}.
    auto put = [&](size_t at, uint16_t v) {
      e[at] = static_cast<uint8_t>(v);
      e[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    put(0, id), put(36, kind), put(38, parent);
    for (size_t k = 0; k < codes.size(); ++k) put(44 + 2 * k, codes[k]);
    b.insert(b.end(), e.begin(), e.end());
  };
  // Ids 1 to 47 have kind 0, parent 0 and one code each; p = 6 gives 0xB0A6.
  for (uint16_t p = 1; p <= 47; ++p) add(p, 0, 0, {static_cast<uint16_t>(0xB0A0 + p)});
  add(49, 1, 47, {0xC2E7});
  // Ids 50 and 51 are kind 1 with parent 6; id 48 is never added.
  add(50, 1, 6, {0xCAC6, 0xC2F4});
  add(51, 1, 6, {0xBCF2, 0xC5C4});
  b.insert(b.end(), kWordEntryBytes, 0);
  return b;
}

void BM_KeysAndWordsOfAnAddressLine(benchmark::State& state) {
  loosehand::test::DrawnLine d(U"山形県米沢市", 300);
  loosehand::test::TemplateClassifier classifier(d.field);
  const std::vector<uint8_t> list = word_list();
  // The box runs from glyph `from`'s left to glyph `to`'s right, and its top and bottom start at 1
  // << 20 and -1, so the loop shrinks them to the glyphs' joint vertical extent.
  auto norm_of = [&](int from, int to) {
    int32_t box[4] = {d.boxes[static_cast<size_t>(from)][0], 1 << 20, d.boxes[static_cast<size_t>(to)][2], -1};
    for (int g = from; g <= to; ++g)
      box[1] = std::min(box[1], d.boxes[static_cast<size_t>(g)][1]),
      box[3] = std::max(box[3], d.boxes[static_cast<size_t>(g)][3]);
    std::vector<uint8_t> n(512);
    if (Kf_norm(d.lines.image(), box, n.data()) != 0) state.SkipWithError("no word image");
    return n;
  };
  // Glyphs 0 to 1 and 3 to 4; glyph 2 is in neither image.
  const std::vector<uint8_t> first = norm_of(0, 1), second = norm_of(3, 4);
  classifier.word_template(6, first.data());
  classifier.word_template(7, second.data());
  classifier.word_template(50, second.data());
  classifier.word_template(51, first.data());
  const std::vector<uint8_t> e3 = loosehand::test::key_entry(loosehand::test::key_class_list(),
                                                             loosehand::test::drawn_key_params());
  const uint8_t e4[16] = {0, 0, 0, 0, 50, 0, 0, 0, 5, 0, 0, 0, 30, 0, 0, 0};
  const uint8_t body[4] = {};
  DIC_LIST& context = classifier.context();
  // Both point at a local zero body, so they are reset to null before the function returns.
  context.f1 = context.f3 = body;
  // The size is the list plus the dictionary header.
  context.map[glyphcore::dic_find_member("LEXDICF2.dic")->slot].size =
      static_cast<uint32_t>(list.size() + glyphcore::kDicHeaderSize);
  HKANJI_KEYPARAM kp{1, 1, 0, 1, 0x7FFF};
  HKANJI_WORDPARAM wp{};
  wp.option = 1;
  wp.first_line = wp.last_line = 1;
  wp.end_x = 0x7FFF;
  wp.word_list = list.data();
  HKANJI_STAGE stage = d.lines.stage();
  stage.entry = e3.data();
  stage.body = body;
  stage.context = &context;
  // One stage serves the key search and then the word stage, so param and entry are set again on
  // every pass.
  for (auto _ : state) {
    HKANJI_KEY keys[kKeyResults];
    stage.param = &kp;
    stage.entry = e3.data();
    const int n = K_keymoji(&stage, keys);
    stage.param = &wp;
    stage.entry = e4;
    HKANJI_WORD word{};
    // The read counts only when word 50 comes second.
    if (n <= 0 || Kf_wordctl(&stage, keys, n, &word) != 0 || word.ids[1] != 50)
      state.SkipWithError("the line was not read");
    benchmark::DoNotOptimize(word);
  }
  context.f1 = context.f3 = nullptr;
}
BENCHMARK(BM_KeysAndWordsOfAnAddressLine)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
