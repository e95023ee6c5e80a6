// Requests over generated scans, shared by the tests.
#pragma once
#include <cstring>

#include "Edge_Extract/src/rimfind.h"
#include "testkit/scangen.h"

namespace rimfind_test {

// A 150 x 110 mm sheet on a 170 x 130 mm scan, turned by `angle_deg`.
inline testkit::Scan small_sheet(double angle_deg) {
  testkit::ScanPlan plan;
  plan.sheet_w_mm = 150;
  plan.sheet_h_mm = 110;
  plan.image_w_mm = 170;
  plan.image_h_mm = 130;
  plan.angle_deg = angle_deg;
  return testkit::render_scan(plan);
}

inline EDGE_REQ request_for(testkit::Scan& scan, uint8_t mode) {
  EDGE_REQ r;
  std::memset(&r, 0, sizeof r);
  r.mode = mode;
  r.image = scan.words.bits.data();
  r.line_bytes = static_cast<uint16_t>(scan.words.stride);
  r.dpi_x = static_cast<uint16_t>(scan.plan.dpi_x);
  r.dpi_y = static_cast<uint16_t>(scan.plan.dpi_y);
  r.width = static_cast<uint16_t>(scan.words.width);
  r.height = static_cast<uint16_t>(scan.words.height);
  r.factor_x = 1.0;
  r.factor_y = 1.0;
  return r;
}

// Vesk_Edge_Main over the scan at 200 dpi both ways with no margin left
// out: the mark sizes and mark distance given (all 0: the edge method). The
// search state goes to `work`, the skew to `skew` when it is asked for; the
// other result words are dropped.
inline uint32_t edge_main(testkit::Scan& scan, EDGE_WORK* work, double markw = 0.0, double markh = 0.0,
                          double lrdist = 0.0, int16_t* skew = nullptr) {
  uint16_t words[8];
  int16_t skew_word;
  return Vesk_Edge_Main(scan.words.bits.data(), static_cast<uint16_t>(scan.words.stride), 200, 200,
                        static_cast<uint16_t>(scan.words.width), static_cast<uint16_t>(scan.words.height),
                        markw, markh, lrdist, 0.0, 0, 0, 0, 0, &words[0], &words[1], &words[2], &words[3],
                        &words[4], &words[5], &words[6], &words[7], skew != nullptr ? skew : &skew_word,
                        work);
}

}  // namespace rimfind_test
