// Speed of the dictionary container around testkit's A4 form at 400 dpi: the
// restore a page API pays once per form, the writer the editor pays on save,
// and the Modified Huffman code of the form image alone.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "pagematch/tests/dictfixture.h"
#include "platform/memory.h"

namespace {

struct A4 {
  pmtest::DictContent d;
  void* blob = nullptr;
  uint32_t total = 0;
  A4() {
    pmtest::a4_content(d, 400);
    if (trw::dict_write(&d.c, &blob, &total) != 0) std::abort();
  }
  ~A4() { vm_free(blob); }
};

A4& a4() {
  static A4 page;
  return page;
}

void BM_RestoreA4(benchmark::State& state) {
  A4& p = a4();
  for (auto _ : state) {
    TRW_DICT* dict = nullptr;
    if (trw_restrdict(p.blob, &dict) != 0) state.SkipWithError("restore failed");
    vm_free(dict);
  }
  state.counters["blob_bytes"] = p.total;
}
BENCHMARK(BM_RestoreA4)->Unit(benchmark::kMillisecond);

void BM_WriteA4(benchmark::State& state) {
  A4& p = a4();
  for (auto _ : state) {
    void* blob = nullptr;
    uint32_t total = 0;
    if (trw::dict_write(&p.d.c, &blob, &total) != 0) state.SkipWithError("write failed");
    vm_free(blob);
  }
}
BENCHMARK(BM_WriteA4)->Unit(benchmark::kMillisecond);

void BM_EncodeFormMH(benchmark::State& state) {
  A4& p = a4();
  for (auto _ : state) {
    trw::IML_CODE* code = nullptr;
    trw::iml_encode(&p.d.form.rec, &code, trw::kImlMH);
    trw::iml_free(code);
  }
}
BENCHMARK(BM_EncodeFormMH)->Unit(benchmark::kMillisecond);

void BM_DecodeFormMH(benchmark::State& state) {
  A4& p = a4();
  trw::IML_CODE* code = nullptr;
  trw::iml_encode(&p.d.form.rec, &code, trw::kImlMH);
  for (auto _ : state) {
    TRW_IMAGE img{};
    trw::iml_decode(code, &img);
    std::free(img.bits);
  }
  state.counters["coded_bytes"] = code->length;
  trw::iml_free(code);
}
BENCHMARK(BM_DecodeFormMH)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
