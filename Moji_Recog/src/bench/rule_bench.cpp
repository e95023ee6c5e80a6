// The rule-program interpreter's speed per character: the tests' digit
// program on rendered DejaVu Sans digits at 240 dpi.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Moji_Recog/src/recog/elmanks.h"
#include "Moji_Recog/src/tests/ruleprograms.h"
#include "testkit/glyph.h"
#include "tools/ruleasm/ruleasm.h"

namespace {

using namespace glyphcore;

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

}  // namespace

BENCHMARK_MAIN();
