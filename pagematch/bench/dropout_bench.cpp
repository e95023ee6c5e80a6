// Speed of the dropout passes on the A4 application form at 200 and 400 dpi:
// the filled page, scanned with a skew of 1 degree, matched whole, and the
// dropout passes alone over the mesh that match left in the dictionary.
#include <benchmark/benchmark.h>

#include <vector>

#include "pagematch/reform/dropout.h"
#include "pagematch/tests/matchfixture.h"
#include "testkit/scangen.h"

namespace {

struct Prepared {
  std::vector<uint8_t> blob;
  testkit::Scan scan;
};

// The form's dictionary and its filled, skewed scan at `dpi`, made once.
const Prepared& prepared(int dpi) {
  static std::vector<std::pair<int, Prepared>> made;
  for (const auto& m : made)
    if (m.first == dpi) return m.second;
  const testkit::AppForm& f = pmtest::app_form(dpi);
  pmtest::MadeDict d(f.canvas, f.fields);
  Prepared p;
  if (!TRW_FAILED(d.make_features()) && !TRW_FAILED(d.make_dict()) && d.blob.p != nullptr) {
    const auto* b = static_cast<const uint8_t*>(d.blob.p);
    p.blob.assign(b, b + d.blob_size());
  }
  p.scan = pmtest::scan_of(testkit::fill_application_form(f, 7), pmtest::ScanCase{"skew", 0, 0, 1.0, 1, 1, 0});
  made.emplace_back(dpi, std::move(p));
  return made.back().second;
}

// Arg: resolution.
void BM_MatchWithDropout(benchmark::State& state) {
  const Prepared& p = prepared(static_cast<int>(state.range(0)));
  pmtest::RestoredBlock r(p.blob);
  if (r.status != 0) state.SkipWithError("restore failed");
  const pmtest::PageImage page = pmtest::PageImage::of(p.scan);
  TRW_PARAM prm = pmtest::default_param();
  for (auto _ : state) {
    TRW_IMAGE rec = page.rec;
    pmtest::MatchOut m;
    pmtest::run_match(&m, &rec, r.dict, &prm);
    if (TRW_FAILED(m.status)) state.SkipWithError("match failed");
  }
}
BENCHMARK(BM_MatchWithDropout)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);

// Arg: resolution. The dropout passes alone, over the mesh of one match.
void BM_DropoutPasses(benchmark::State& state) {
  const Prepared& p = prepared(static_cast<int>(state.range(0)));
  pmtest::RestoredBlock r(p.blob);
  if (r.status != 0) state.SkipWithError("restore failed");
  pmtest::PageImage page = pmtest::PageImage::of(p.scan);
  TRW_PARAM prm = pmtest::default_param();
  {
    TRW_IMAGE rec = page.rec;
    pmtest::MatchOut m;
    pmtest::run_match(&m, &rec, r.dict, &prm);
    if (TRW_FAILED(m.status)) state.SkipWithError("match failed");
  }
  // The mesh as the match left it in the dictionary, and the parameters as
  // the match adjusts them for the page.
  const TrwDictView v(r.dict);
  TRW_MESH mesh;
  mesh.cols = v.coarse_cols();
  mesh.rows = v.coarse_rows();
  std::vector<MESH_NODE> nodes(static_cast<size_t>(mesh.cols) * mesh.rows);
  const uint8_t* e = v.at(v.coarse_entries());
  for (size_t i = 0; i < nodes.size(); ++i, e += 8)
    nodes[i] = MESH_NODE{static_cast<int16_t>(plat::get_le16(e)), static_cast<int16_t>(plat::get_le16(e + 2)), 0, 0,
                         plat::get_le16(e + 6)};
  mesh.nodes = nodes.data();
  mesh.ref = v.native(v.coarse_form());
  mesh.content = v.native(v.coarse_lineless());
  prm.wakusen_para[3] -= static_cast<int8_t>(prm.waku_lenhosei);
  prm.waku_byte267 = 1;
  prm.waku_nbrdist = 0;
  prm.waku_skew = 0.0175f;
  std::vector<uint8_t> out;
  for (auto _ : state) {
    out = page.bits;
    TRW_IMAGE drop = page.rec;
    drop.bits = out.data();
    if (trw::run_dropout_passes(r.dict, mesh, &page.rec, &drop, &prm) != 0) state.SkipWithError("passes failed");
  }
}
BENCHMARK(BM_DropoutPasses)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
