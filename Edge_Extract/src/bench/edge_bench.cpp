// The sheet search on generated scans: the edge method over a turned A5
// sheet on its backing, and the sheet area with stripe removal.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Edge_Extract/src/rimfind.h"
#include "testkit/scangen.h"

namespace {

testkit::Scan turned_sheet(int dpi) {
  testkit::ScanPlan plan;
  plan.dpi_x = plan.dpi_y = dpi;
  plan.sheet_w_mm = 210;
  plan.sheet_h_mm = 148;
  plan.corner_x_mm = 12;
  plan.corner_y_mm = 10;
  plan.image_w_mm = 236;
  plan.image_h_mm = 172;
  plan.angle_deg = 0.8;
  plan.noise = 0.001;
  plan.seed = 3;
  plan.marks.push_back({30, 30, 150, 0.4, 0});
  plan.marks.push_back({60, 100, 40, 8, 1.0});
  return testkit::render_scan(plan);
}

void BM_EdgeSearch(benchmark::State& state) {
  const int dpi = static_cast<int>(state.range(0));
  testkit::Scan scan = turned_sheet(dpi);
  for (auto _ : state) {
    EDGE_REQ r;
    std::memset(&r, 0, sizeof r);
    r.mode = 'L';
    r.image = scan.words.bits.data();
    r.line_bytes = static_cast<uint16_t>(scan.words.stride);
    r.dpi_x = r.dpi_y = static_cast<uint16_t>(dpi);
    r.width = static_cast<uint16_t>(scan.words.width);
    r.height = static_cast<uint16_t>(scan.words.height);
    r.factor_x = r.factor_y = 1.0;
    if (Vesk_Edge_Extract(&r) != 1) state.SkipWithError("no sheet found");
    benchmark::DoNotOptimize(r.pos_x);
  }
}
BENCHMARK(BM_EdgeSearch)->Arg(200)->Arg(400)->Unit(benchmark::kMicrosecond);

// The area search writes over the stripes it removes, so each run starts
// from a fresh copy of the scan.
void BM_SheetArea(benchmark::State& state) {
  testkit::Scan scan = turned_sheet(200);
  std::vector<uint8_t> bits(scan.words.bits.size());
  const uint16_t right = static_cast<uint16_t>(scan.words.stride * 8 - scan.words.width);
  for (auto _ : state) {
    std::memcpy(bits.data(), scan.words.bits.data(), bits.size());
    SHEET_AREA area{};
    const uint32_t rc = sheet_img_point(0, bits.data(), static_cast<uint16_t>(scan.words.stride),
                                        static_cast<uint16_t>(scan.words.height), 0, 0, 0, right, 26.35, 2.5,
                                        20.0, 200, 200, 0x000, 0x270, &area);
    if (rc != 0) state.SkipWithError("no sheet area");
    benchmark::DoNotOptimize(area.phases);
  }
}
BENCHMARK(BM_SheetArea)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
