// The cost of one sample of each source, so the builder's time budget can be
// planned: printed digits, handwritten digits (fonts and Hershey strokes),
// kanji (fonts and stroke centre lines), real digits.
#include <benchmark/benchmark.h>

#include "tools/dicbuild/sources/sources.h"

namespace {

dicbuild::SampleRequest request(dicbuild::SampleKind kind, std::vector<uint16_t> classes) {
  dicbuild::SampleRequest r;
  r.kind = kind;
  r.classes = std::move(classes);
  r.per_class = 10;
  return r;
}

template <class Source>
void run(benchmark::State& state, const dicbuild::SampleRequest& r, Source source) {
  size_t samples = 0;
  for (auto _ : state) {
    const std::vector<dicbuild::Sample> s = source(r);
    samples += s.size();
    benchmark::DoNotOptimize(s.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(samples));
}

void BM_PrintedDigits(benchmark::State& state) {
  run(state, request(dicbuild::SampleKind::kPrintedAnk, {0x30, 0x31, 0x32, 0x33, 0x34}), dicbuild::printed_samples);
}
void BM_HandwrittenDigits(benchmark::State& state) {
  run(state, request(dicbuild::SampleKind::kHandwrittenAnk, {0x30, 0x31, 0x32, 0x33, 0x34}),
      dicbuild::handwriting_samples);
}
void BM_HandwrittenKanji(benchmark::State& state) {
  // 東 京 都 大 阪: fonts and stroke centre lines.
  run(state, request(dicbuild::SampleKind::kKanji, {0x938C, 0x8B9E, 0x9373, 0x91E5, 0x8DE3}),
      dicbuild::handwriting_samples);
}
void BM_RealDigits(benchmark::State& state) {
  dicbuild::SampleRequest r = request(dicbuild::SampleKind::kHandwrittenAnk, {0x37});
  run(state, r, [](const dicbuild::SampleRequest& q) { return dicbuild::mnist_samples(dicbuild::default_mnist_folder(), q); });
}

BENCHMARK(BM_PrintedDigits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandwrittenDigits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandwrittenKanji)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealDigits)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
