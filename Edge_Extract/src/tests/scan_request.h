// Requests over generated scans, shared by the tests.
#pragma once
#include <cstring>

#include "rimfind.h"
#include "testkit/scangen.h"

namespace rimfind_test {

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

}  // namespace rimfind_test
