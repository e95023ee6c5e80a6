// Memory held by a parsed result, per element and against the text's size:
// the smallest pages and fields a text can hold are where fixed-size parts
// of the tree weigh most. Counters: bytes per page or per field, and the
// tree's size as a multiple of the text's (the target is at most 10).
//
// Heap use is read from the allocator (glibc's counters, or the address
// sanitizer's in a sanitizer build, where red zones make figures larger).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>

#include "OCX/RRLIB/RcgResult.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUORREL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORREL_ASAN 1
#endif
#endif
#ifdef QUORREL_ASAN
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

size_t heap_in_use() {
#ifdef QUORREL_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

constexpr const char* kDocument = "<DOCUMENT TYPE=OPALITH-PAGE SPEC=02.10>\n";

// Texts of `n` elements each, from the smallest page to one that carries
// its form and a field.
struct Shape {
  const char* name;
  std::string element;
  bool fields;  // elements are fields of one page (else pages)
};

const Shape kShapes[] = {
    {"bare page", "<PAGE></PAGE>\n", false},
    {"page with its form", "<PAGE><CLASS LABEL=\"A\" SID=\"1\"></PAGE>\n", false},
    {"smallest field", "<FIELD NAME=\"a\" SEQ=1 TYPE=RECOG L=1></FIELD>\n", true},
    {"field of one character",
     "<FIELD NAME=\"a\" SEQ=1 TYPE=RECOG L=1><CHAR L=1 CODE=S_JIS>[\x82\x50]0</CHAR></FIELD>\n", true},
};

void BM_ResultTreeBytes(benchmark::State& state) {
  const Shape& shape = kShapes[state.range(0)];
  const int n = static_cast<int>(state.range(1));
  std::string text = kDocument;
  if (shape.fields) text += "<PAGE>\n";
  for (int i = 0; i < n; ++i) text += shape.element;
  if (shape.fields) text += "</PAGE>\n";
  state.SetLabel(shape.name);
  size_t held = 0;
  for (auto _ : state) {
    const size_t before = heap_in_use();
    auto* result = new CRcgResult;
    short line = 0, column = 0;
    if (result->Analyze(text.c_str(), &line, &column) != 0) state.SkipWithError("parse failed");
    held = heap_in_use() - before;
    delete result;
  }
  state.counters[shape.fields ? "bytes_per_field" : "bytes_per_page"] = static_cast<double>(held) / n;
  state.counters["text_bytes_per_element"] = static_cast<double>(text.size()) / n;
  state.counters["tree_per_text"] = static_cast<double>(held) / static_cast<double>(text.size());
}
BENCHMARK(BM_ResultTreeBytes)
    ->ArgsProduct({{0, 1, 2, 3}, {100000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
