// Matchers for tests: one that keeps the shipped matcher's results but takes
// its feature warnings (a blank test page has no anchor patterns) as
// success, and one that records what the editor hands over and answers
// chosen codes.
#pragma once
#include <vector>

#include "Sheetwright/Positioning.h"

namespace sheetwright::testing {

struct QuietMatcher : PositioningMatcher {
  TRW_STATUS MakeFeatures(TRW_IMAGE* image, void** features, TRW_PARAM* param) override {
    const TRW_STATUS rc = PositioningMatcher::MakeFeatures(image, features, param);
    return (rc >> 28) == 0xA ? 0 : rc;
  }
};

inline QuietMatcher& Quiet() {
  static QuietMatcher matcher;
  return matcher;
}

}  // namespace sheetwright::testing
