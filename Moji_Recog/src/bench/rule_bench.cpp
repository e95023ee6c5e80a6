// The rule programs' speed per character: the interpreter with the tests'
// digit program on rendered DejaVu Sans digits at 240 dpi, and the pair
// rules' cached tree against the whole program it was reduced from.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Moji_Recog/src/field/fldrcg.h"
#include "Moji_Recog/src/pair/pair.h"
#include "Moji_Recog/src/recog/elmanks.h"
#include "Moji_Recog/src/tests/ruleprograms.h"
#include "testkit/glyph.h"
#include "tools/ruleasm/ruleasm.h"

namespace {

using namespace glyphcore;

// Assembles the digit program once, splits it into its program and leaf payloads, and renders 0,
// 1, 6 and 7 into zeroed CCBs; each iteration copies one of them into work, taking them in turn,
// so elmanks_run never sees its own earlier changes.
void BM_ElmanksDigit(benchmark::State& state) {
  ruleasm::RuleProgram p;
  std::string error;
  if (!ruleasm::rule_assemble(gctest::kDigitProgram, &p, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::vector<uint8_t> a1 = ruleasm::rule_program_payload(p), a2 = ruleasm::rule_leaf_payload(p);
  testkit::GlyphRenderer r(testkit::Font::DejaVuSans);
  std::vector<std::unique_ptr<CCB>> ccbs;
  for (char32_t d : {U'0', U'1', U'6', U'7'}) {
    const testkit::Glyph g = r.render(d, 11.0, 240);
    auto c = std::make_unique<CCB>();
    std::memset(static_cast<void*>(c.get()), 0, sizeof(CCB));
    c->kind = 0xA0;
    c->category = 0x04;
    // The row stride of 6 bytes matches the to_word_order(6) packing, and the copy stops at the
    // size of the CCB image, cutting off any larger glyph.
    c->image_row_bytes = 6;
    c->norm_box[2] = static_cast<uint16_t>(g.bitmap.width());
    c->norm_box[3] = static_cast<uint16_t>(g.bitmap.height());
    const testkit::PackedImage w = g.bitmap.to_word_order(6);
    std::memcpy(c->image, w.bits.data(), std::min<size_t>(w.bits.size(), sizeof c->image));
    ccbs.push_back(std::move(c));
  }
  CCB work;
  size_t i = 0;
  for (auto _ : state) {
    std::memcpy(static_cast<void*>(&work), ccbs[i++ % ccbs.size()].get(), sizeof(CCB));
    benchmark::DoNotOptimize(elmanks_run(&work, a1, a2));
  }
}
BENCHMARK(BM_ElmanksDigit)->Unit(benchmark::kMicrosecond);

// The pair rules over a balanced tree of 31 counting tests with 32 leaves
// (codes 0x41 .. 0x60): a cached pair's tree against the whole program.
struct PairBench {
  // Each buffer is a 32-byte zero header followed by a payload; dic.a1 and dic.a2 point past the
  // header, while map[1] and map[2] cover the whole buffer.
  std::vector<uint8_t> file_a1, file_a2;
  DIC_LIST dic{};
  std::unique_ptr<FLD_WORK> work = std::make_unique<FLD_WORK>();
  CCB ccb{};
  explicit PairBench(benchmark::State& state) {
    std::vector<uint8_t> codes;
    // Codes run from 0x41 until 32 are held, that is 0x41 to 0x60, one for each leaf of the tree.
    for (int c = 0x41; codes.size() < 32; ++c) codes.push_back(static_cast<uint8_t>(c));
    ruleasm::RuleProgram p;
    std::string error;
    if (!ruleasm::rule_assemble(gctest::balanced_tree(codes), &p, &error)) state.SkipWithError(error.c_str());
    file_a1.assign(32, 0);
    const std::vector<uint8_t> a1 = ruleasm::rule_program_payload(p), a2 = ruleasm::rule_leaf_payload(p);
    file_a1.insert(file_a1.end(), a1.begin(), a1.end());
    file_a2.assign(32, 0);
    file_a2.insert(file_a2.end(), a2.begin(), a2.end());
    std::memset(static_cast<void*>(&dic), 0, sizeof dic);
    dic.a1 = file_a1.data() + 32;
    dic.a2 = file_a2.data() + 32;
    dic.map[1] = {file_a1.data(), nullptr, nullptr, static_cast<uint32_t>(file_a1.size())};
    dic.map[2] = {file_a2.data(), nullptr, nullptr, static_cast<uint32_t>(file_a2.size())};
    std::memset(static_cast<void*>(work.get()), 0, sizeof(FLD_WORK));
    dic.field_work = work.get();
    std::memset(static_cast<void*>(&ccb), 0, sizeof ccb);
    ccb.kind = 0xA0;
    ccb.category = 0x1F;
    ccb.image_row_bytes = 6;
    ccb.norm_box[2] = ccb.norm_box[3] = 8;
    // The cell is 8 by 8 (norm_box), with its pattern in byte 1 of rows 1 to 6 at the 6-byte
    // stride.
    for (int y = 1; y < 7; ++y) ccb.image[y * 6 + 1] = y == 1 || y == 6 ? 0x3C : 0x42;  // a ring
    ccb.dic = &dic;
    // The two decided codes are the first and the last leaf code of the tree.
    ccb.decided_count = 2;
    ccb.decided[0] = {0x41, 1};
    ccb.decided[1] = {0x60, 2};
  }
  // Each iteration starts from a fresh copy of ccb with state and decided_count reset and
  // strictness 5, and passes the untouched ccb as the last argument, so no result carries over to
  // the next iteration.
  template <class Engine>
  void run(benchmark::State& state, Engine engine) {
    CCB copy;
    for (auto _ : state) {
      std::memcpy(static_cast<void*>(&copy), &ccb, sizeof copy);
      copy.state = 0;
      copy.decided_count = 0;
      copy.strictness = 5;
      benchmark::DoNotOptimize(engine(&copy, dic.a1, dic.a2, &ccb));
    }
  }
};

// Both benchmarks build the same PairBench and differ only in the engine: pair_check here, elmanks
// in BM_WholeProgram.
void BM_PairCached(benchmark::State& state) {
  PairBench b(state);
  b.run(state, pair_check);
}
BENCHMARK(BM_PairCached)->Unit(benchmark::kMicrosecond);

void BM_WholeProgram(benchmark::State& state) {
  PairBench b(state);
  b.run(state, elmanks);
}
BENCHMARK(BM_WholeProgram)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
