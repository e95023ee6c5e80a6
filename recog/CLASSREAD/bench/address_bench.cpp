// Reading boxed address fields over the dictionaries built from the postal
// data, with 8 scripted candidates a box and the postal-code service and
// rest analyser stand-ins: a 20-box address with its prefecture, one of 20
// boxes without it, and a field read from its postal code alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/module.h"
#include "recog/CLASSREAD/tests/address_fixture.h"
#include "tools/dicbuild/addrdic/addrdic.h"

namespace {

using namespace crtest;

struct Built {
  std::vector<uint8_t> address, zip;
  bool ok = false;
};

const Built& built() {
  static const Built b = [] {
    Built out;
    std::vector<skkzip::ZipEntry> zip;
    if (skkzip::read_zipcodes(QUORREL_SKK_ZIPCODE, zip) != 0) return out;
    addrdic::AddressImages images;
    std::string error;
    if (!addrdic::build_address_images(zip, images, error)) return out;
    out.address = std::move(images.address);
    out.zip = std::move(images.zip);
    out.ok = true;
    return out;
  }();
  return b;
}

// The right code first, then seven look-alikes.
std::vector<AddrBox> boxes(const std::string& text, uint32_t category) {
  return text_boxes(text, category,
                    {code_of("木"), code_of("本"), code_of("未"), code_of("末"), code_of("大"), code_of("太"),
                     code_of("犬")});
}

void read_field(benchmark::State& state, const std::vector<AddrBox>& main, const std::vector<AddrBox>& postal) {
  const Built& b = built();
  if (!b.ok) {
    state.SkipWithError("the postal data is not installed (skkdic-extra)");
    return;
  }
  setenv("QUORREL_LIB_DIR", CLASSREAD_LIB_DIR, 1);
  plat::Module analyser = plat::load_library("TITLEREAD.dll");
  AddrScripted scripted;
  AddrField f;
  f.shipped_blocks(CLASSREAD_LIB_DIR);
  setenv("QUORREL_LIB_DIR", CLASSREAD_LIB_DIR, 1);
  f.titleread = analyser;
  int32_t result = 0;
  f.prepare(b.address, main, postal, &b.zip);
  const std::vector<HKANJI_CHAR> records = f.main, postal_records = f.postal;
  for (auto _ : state) {
    // The records as the recognition library hands them over, then the call.
    state.PauseTiming();
    std::copy(records.begin(), records.end(), f.main.begin());
    std::copy(postal_records.begin(), postal_records.end(), f.postal.begin());
    state.ResumeTiming();
    result = classread::dynamic_entry(&f.b->block, f.blocks());
    benchmark::DoNotOptimize(result);
  }
  state.counters["result"] = result;
  if (analyser != nullptr) plat::free_library(analyser);
}

std::vector<AddrBox> join(std::initializer_list<std::vector<AddrBox>> parts) {
  std::vector<AddrBox> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

void BM_AddressWithPrefecture(benchmark::State& state) {
  read_field(state,
             join({boxes("神奈川県", kAD1), boxes("横浜市中区山元町", kADR), boxes("１－２－３", kADB),
                   boxes("山田様", kADK)}),
             {});
}
BENCHMARK(BM_AddressWithPrefecture)->Unit(benchmark::kMillisecond);

void BM_AddressWithoutPrefecture(benchmark::State& state) {
  read_field(state,
             join({boxes("横浜市中区山元町", kADR), boxes("１丁目２番３号", kADB), boxes("中村様方荘", kADK)}), {});
}
BENCHMARK(BM_AddressWithoutPrefecture)->Unit(benchmark::kMillisecond);

void BM_PostalCodeRoad(benchmark::State& state) {
  std::vector<AddrBox> empty(12);
  for (AddrBox& e : empty) e.empty = true;
  std::vector<AddrBox> postal;
  for (char c : std::string("2310851")) {
    AddrBox d;
    d.digit = c;
    postal.push_back(d);
  }
  read_field(state, empty, postal);
}
BENCHMARK(BM_PostalCodeRoad)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
