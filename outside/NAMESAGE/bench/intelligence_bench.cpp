// Knowledge processing of a whole page through the result library against
// the lists the build makes: 20 name groups and 5 address groups, generated
// with a fixed seed; each iteration parses a fresh page (not timed) and runs
// intelligence over it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "OCX/RRLIB/RcgResult.h"
#include "outside/ADDRSAGE/postal_list.h"
#include "outside/NAMESAGE/name_list.h"
#include "platform/module.h"
#include "testkit/knowgen.h"

namespace {

// Writes a 16-bit code as a single byte when it is at most 0xFF, otherwise as two bytes with the
// high byte first; for example, 0x1234 appends 0x12 then 0x34, and 0x41 appends only 0x41.
void append(std::string& out, uint16_t c) {
  if (c > 0xFF) out += static_cast<char>(c >> 8);
  out += static_cast<char>(c);
}

// The page text, or "" when the lists are not built.
std::string page_text() {
  const std::string folder = plat::library_folder();
  sage::NameList names;
  sage::PostalList postal;
  // If either list fails to read, the function returns an empty string, which the benchmark treats
  // as its signal to skip.
  if (sage::read_name_list(folder + "/namesage.lst", names) != 0 ||
      sage::read_postal_list(folder + "/addrsage.lst", postal) != 0)
    return {};
  std::vector<testkit::KnowName> n;
  for (const sage::NameEntry& e : names.entries) {
    testkit::KnowName k;
    for (const uint16_t c : names.written(e)) append(k.written, c);
    // Each reading unit contributes its base byte, followed by its mark byte only when the mark is
    // nonzero.
    for (const sage::ReadUnit& u : names.reading(e)) {
      k.reading += static_cast<char>(u.base);
      if (u.mark != 0) k.reading += static_cast<char>(u.mark);
    }
    k.surname = e.word_class == sage::kSurname;
    n.push_back(k);
  }
  std::vector<testkit::KnowAddress> a;
  for (const sage::PostalCode& p : postal.postal) {
    char code[8];
    // The code is zero-padded to seven digits, so 100001 becomes "0100001"; eight bytes hold the
    // seven digits and the terminator.
    std::snprintf(code, sizeof code, "%07u", p.code);
    for (const sage::PostalAddress& x : postal.of(p.code)) {
      testkit::KnowAddress k{code, ""};
      for (const uint16_t c : postal.text(x)) append(k.address, c);
      a.push_back(k);
    }
  }
  // The fixed seed makes every run generate the same page.
  testkit::KnowGen gen(n, a, 26);
  std::vector<testkit::KnowGroup> groups;
  // The three settings cycle with i, so the 20 name groups repeat one six-step pattern.
  for (int i = 0; i < 20; ++i) groups.push_back(gen.name(i % 3, 1 + i % 2, true, i % 2 == 0));
  for (int i = 0; i < 5; ++i) groups.push_back(gen.address(2, i % 2 == 0));
  return testkit::know_result_text(groups);
}

void BM_IntelligencePage(benchmark::State& state) {
  // Static, so the lists are read and the page text is built only once per process.
  static const std::string text = page_text();
  if (text.empty()) {
    state.SkipWithError("the word lists are not built");
    return;
  }
  for (auto _ : state) {
    // Each iteration parses a fresh result; the parse and the later destruction sit between
    // pauses, so only the intelligence call is timed.
    state.PauseTiming();
    auto result = std::make_unique<CRcgResult>();
    short line = 0, column = 0;
    if (result->Analyze(text.c_str(), &line, &column) != 0) {
      state.SkipWithError("the page does not parse");
      return;
    }
    state.ResumeTiming();
    if (result->m_pages.GetAt(0)->intelligence() != 0) state.SkipWithError("intelligence failed");
    state.PauseTiming();
    result.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_IntelligencePage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
