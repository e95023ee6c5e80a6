// The generated page's result text in the form an RRMan hands it back:
// parsed and written again by the result library, so that a test can
// compare what an editor committed with a copy it edits itself. For the
// tests of the controls that link the result library.
#pragma once
#include <string>

#include <gtest/gtest.h>

#include "OCX/RRLIB/RcgResult.h"

namespace ctltest {

inline std::string as_rrman_writes(const std::string& result) {
  CRcgResult parsed;
  short line, column;
  EXPECT_EQ(parsed.Analyze(result.c_str(), &line, &column), 0);
  String written;
  EXPECT_EQ(parsed.WriteString(&written), 0);
  return std::string(written);
}

}  // namespace ctltest
